#include "base/money.h"
#include "service/acct/engine/acct_tax_math.h"
#include "support/test_registry.h"

#include <QTest>

using namespace accounting;

// The tax adjustment's arithmetic as tables: the items, the number forms on the wire and the
// taxable income.
class TestAcctTaxMath : public QObject {
    Q_OBJECT

private slots:
    void items() {
        QStringList codes;
        for (const TaxAdjustItem& item : taxAdjustItems()) {
            codes << item.code;
            QVERIFY2(item.note.contains(u"依据："), qPrintable(item.code));
        }
        QCOMPARE(codes, (QStringList{u"OWNER_SALARY"_qs, u"ENTERTAINMENT_EXCESS"_qs, u"AD_EXCESS"_qs,
                                     u"MIXED_USE"_qs, u"NO_VALID_VOUCHER"_qs, u"AFTER_TAX_521"_qs,
                                     u"OTHER_ADD"_qs, u"OTHER_DEDUCT"_qs}));
        QVERIFY(taxAdjustItem(u"AFTER_TAX_521"_qs)->note.startsWith(u"已在账面利润中不扣除，通常填 0"));
        QCOMPARE(taxAdjustItem(u"other_add"_qs), nullptr);
    }

    void numberForms_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("wire");
        QTest::addColumn<QString>("amount");  // "" when refused
        QTest::addColumn<int>("problem");     // -1 when read
        QTest::newRow("integer") << "OTHER_ADD" << "300" << "300.00" << -1;
        QTest::newRow("real") << "OTHER_ADD" << "300.0" << "300.00" << -1;
        QTest::newRow("exponent") << "OTHER_ADD" << "3e2" << "300.00" << -1;
        QTest::newRow("negative add") << "OTHER_ADD" << "-300" << "-300.00" << -1;
        QTest::newRow("cents") << "MIXED_USE" << "12.5" << "12.50" << -1;
        QTest::newRow("sub-cent") << "MIXED_USE" << "0.001" << "" << int(TaxAmountProblem::subCent);
        QTest::newRow("1e9") << "OTHER_ADD" << "1000000000" << "1000000000.00" << -1;
        QTest::newRow("above 1e9") << "OTHER_ADD" << "-1000000000.01" << "" << int(TaxAmountProblem::tooLarge);
        QTest::newRow("huge") << "OTHER_ADD" << "1e300" << "" << int(TaxAmountProblem::tooLarge);
        QTest::newRow("text") << "OTHER_ADD" << "\"300\"" << "" << int(TaxAmountProblem::notNumber);
        QTest::newRow("null") << "OTHER_ADD" << "null" << "" << int(TaxAmountProblem::notNumber);
        QTest::newRow("deduction") << "OTHER_DEDUCT" << "-300.0" << "-300.00" << -1;
        QTest::newRow("deduction -0") << "OTHER_DEDUCT" << "-0.0" << "0.00" << -1;
        QTest::newRow("deduction 0") << "OTHER_DEDUCT" << "0" << "0.00" << -1;
        QTest::newRow("positive deduction") << "OTHER_DEDUCT" << "0.01" << ""
                                            << int(TaxAmountProblem::positiveDeduction);
    }
    void numberForms() {
        QFETCH(QString, code);
        QFETCH(QString, wire);
        QFETCH(QString, amount);
        QFETCH(int, problem);
        const TaxAmountReading reading = readTaxAdjustAmount(code, Json::parse(wire.toStdString()));
        QCOMPARE(reading.amount ? reading.amount->toFixed(2) : QString(), amount);
        QCOMPARE(reading.problem ? int(*reading.problem) : -1, problem);
        if (reading.amount) QVERIFY(!reading.amount->isNegative() || amount.startsWith(u'-'));
    }

    void income() {
        const std::vector<Money> amounts{Money::fromYuan(3000), Money::fromCents(1250), Money::fromYuan(-500)};
        QCOMPARE(taxableIncome(Money::fromYuan(10000), amounts).toFixed(2), u"12512.50"_qs);
        QCOMPARE(taxableIncome(Money::fromYuan(-2000), {}).toFixed(2), u"-2000.00"_qs);
    }
};

MOSS_TEST(TestAcctTaxMath, unit)

#include "test_acct_tax.moc"
