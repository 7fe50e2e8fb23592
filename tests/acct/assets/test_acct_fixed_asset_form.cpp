/*
 * Runs table rows and direct calls against the fixed-asset form checks, the disposal type names
 * and the tax adjustment notes, with no service or page involved. The checks return an optional
 * error text, and a helper turns "no error" into a visible marker so that passes and failures fit
 * one table column. A fake clock is installed around each test function because the date rules
 * depend on today. The expected texts are what the user reads, so rewording a message means
 * changing its row too.
 */
#include "core/acct/assets/acct_fixed_asset_form.h"
#include "core/acct/reports/acct_tax_adjust_guide.h"
#include "support/fakes.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Stands for "the check passed" in the error columns. A plain empty string would not tell a
// missing error from an error with empty text.
const QString kAcctFixedAssetFormNone = u"<none>"_s;
QString acctFixedAssetFormOrNone(const std::optional<QString>& text) {
    return text.value_or(kAcctFixedAssetFormNone);
}

}  // namespace

// The fixed-asset form checks and disposal names, and the notes of the tax adjustment table.
class TestAcctFixedAssetForm : public QObject {
    Q_OBJECT

    // Today is 2026-12-14.
    FakeClock clock_;
    // Holds what setInstance returned in init, so that cleanup can put it back and later test
    // classes do not inherit the fake date.
    Clock* realClock_ = nullptr;

private slots:
    void init() { realClock_ = Clock::setInstance(&clock_); }
    void cleanup() { Clock::setInstance(realClock_); }

    void fieldChecks_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        // The upper limit is inclusive: 100000000 passes and one cent more is refused.
        QTest::newRow("cost 1e8") << u"cost"_s << u"100000000"_s << kAcctFixedAssetFormNone;
        QTest::newRow("cost above 1e8") << u"cost"_s << u"100000000.01"_s << u"原值不能超过 1 亿元"_s;
        QTest::newRow("cost 0") << u"cost"_s << u"0"_s << u"原值必须大于 0"_s;
        QTest::newRow("cost 12.345") << u"cost"_s << u"12.345"_s << u"原值最多保留两位小数"_s;
        // Blanks around the number are ignored, and a trailing zero still counts as two decimals.
        QTest::newRow("cost 12.30") << u"cost"_s << u" 12.30 "_s << kAcctFixedAssetFormNone;
        // Exponents are refused as "not a number", although a general parser would read 5e-3 as
        // 0.005. The grouping comma in the next row gets the same answer.
        QTest::newRow("cost exponent") << u"cost"_s << u"5e-3"_s << u"原值请填写数字"_s;
        QTest::newRow("cost grouping") << u"cost"_s << u"1,000"_s << u"原值请填写数字"_s;
        QTest::newRow("cost empty") << u"cost"_s << u" "_s << u"请填写原值"_s;
        // Whole years are judged by the text, not the value: 5.0 equals 5 but is still refused.
        QTest::newRow("life 5.0") << u"life"_s << u"5.0"_s << u"折旧年限请填写整数年"_s;
        QTest::newRow("life 0") << u"life"_s << u"0"_s << u"折旧年限至少 1 年"_s;
        QTest::newRow("life 50") << u"life"_s << u"50"_s << kAcctFixedAssetFormNone;
        QTest::newRow("life 51") << u"life"_s << u"51"_s << u"折旧年限不能超过 50 年"_s;
        // Twenty digits do not fit a 64-bit integer. The answer must still be "over 50 years", not
        // "not a whole number".
        QTest::newRow("life of many digits")
            << u"life"_s << u"99999999999999999999"_s << u"折旧年限不能超过 50 年"_s;
        QTest::newRow("life empty") << u"life"_s << u""_s << u"请填写折旧年限"_s;
        // The rate is a percentage from 0 to 100, both ends allowed, unlike the cost, where 0 is
        // refused.
        QTest::newRow("rate 0") << u"rate"_s << u"0"_s << kAcctFixedAssetFormNone;
        QTest::newRow("rate 100") << u"rate"_s << u"100"_s << kAcctFixedAssetFormNone;
        QTest::newRow("rate 5.125") << u"rate"_s << u"5.125"_s << u"预计残值率最多保留两位小数"_s;
        QTest::newRow("rate -1") << u"rate"_s << u"-1"_s << u"预计残值率不能小于 0"_s;
        QTest::newRow("rate 100.5") << u"rate"_s << u"100.5"_s << u"预计残值率不能超过 100"_s;
        QTest::newRow("rate text") << u"rate"_s << u"五"_s << u"预计残值率请填写数字"_s;
        QTest::newRow("date today") << u"date"_s << u"2026-12-14"_s << kAcctFixedAssetFormNone;
        // One day after the fake today. This row and the one before it must move together with the
        // clock's date.
        QTest::newRow("date tomorrow") << u"date"_s << u"2026-12-15"_s << u"启用日期不能晚于今天"_s;
        // The shape is right but February has no 30th, and this gets the same message as a wrongly
        // shaped date.
        QTest::newRow("date 2024-02-30") << u"date"_s << u"2024-02-30"_s << u"启用日期格式应为 yyyy-MM-dd"_s;
        QTest::newRow("date short") << u"date"_s << u"2024-2-3"_s << u"启用日期格式应为 yyyy-MM-dd"_s;
        QTest::newRow("date empty") << u"date"_s << u""_s << u"请填写启用日期"_s;
        // The limit counts characters, not bytes: fifty of these take 150 bytes in UTF-8 and still
        // pass.
        QTest::newRow("name 50") << u"name"_s << QString(50, QChar(0x8F66)) << kAcctFixedAssetFormNone;
        QTest::newRow("name 51") << u"name"_s << QString(51, QChar(0x8F66)) << u"资产名称不能超过 50 字"_s;
        QTest::newRow("name blank") << u"name"_s << u"  "_s << u"请填写资产名称"_s;
    }
    // Picks the check by the row's field name. A new field name needs its own line here, since an
    // unmatched one leaves got empty, which reads as a pass.
    void fieldChecks() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, error);
        std::optional<QString> got;
        if (field == u"cost") got = acctFixedAssetValueError(text);
        if (field == u"life") got = acctFixedAssetLifeError(text);
        if (field == u"rate") got = acctFixedAssetResidualRateError(text);
        if (field == u"date") got = acctFixedAssetDateError(text);
        if (field == u"name") got = acctFixedAssetNameError(text);
        QCOMPARE(acctFixedAssetFormOrNone(got), error);
    }

    // The update form reports one error at a time. With three bad fields the name comes first,
    // then the life, then the rate, although the life is the first argument; each call below mends
    // one field to uncover the next message.
    void wholeForms() {
        QVERIFY(acctFixedAssetFormValid(u"2024-01-01"_s, u"5"_s, u"货车"_s, u"5"_s, u"120000"_s));
        QVERIFY(!acctFixedAssetFormValid(u"2024-01-01"_s, u"5"_s, u"货车"_s, u"5"_s, u"1e5"_s));
        QCOMPARE(acctFixedAssetFormOrNone(acctFixedAssetUpdateFormError(u"0"_s, u""_s, u"-1"_s)),
                 u"请填写资产名称"_s);
        QCOMPARE(acctFixedAssetFormOrNone(acctFixedAssetUpdateFormError(u"0"_s, u"货车"_s, u"-1"_s)),
                 u"折旧年限至少 1 年"_s);
        QCOMPARE(acctFixedAssetFormOrNone(acctFixedAssetUpdateFormError(u"5"_s, u"货车"_s, u"-1"_s)),
                 u"预计残值率不能小于 0"_s);
        QCOMPARE(acctFixedAssetFormOrNone(acctFixedAssetUpdateFormError(u"5"_s, u"货车"_s, u"5"_s)),
                 kAcctFixedAssetFormNone);
    }

    void disposal_data() {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("expense");
        QTest::addColumn<QString>("income");
        QTest::addColumn<QString>("error");
        QTest::newRow("lower-case type passes")
            << u"2026-12-01"_s << u"scrap"_s << u"0"_s << u"0"_s << kAcctFixedAssetFormNone;
        // With all four inputs empty the type is reported first, even though the date is the first
        // argument.
        QTest::newRow("empty type first") << u""_s << u""_s << u""_s << u""_s << u"请选择处置方式"_s;
        QTest::newRow("empty date") << u""_s << u"SELL"_s << u""_s << u""_s << u"请填写处置日期"_s;
        QTest::newRow("bad date") << u"2026-2-1"_s << u"SELL"_s << u""_s << u""_s
                                  << u"处置日期格式应为 yyyy-MM-dd"_s;
        QTest::newRow("tomorrow") << u"2026-12-15"_s << u"DAMAGE"_s << u"0"_s << u"0"_s
                                  << u"处置日期不能晚于今天"_s;
        // Income is checked before expense, the reverse of the argument order, so two empty
        // amounts yield the income message.
        QTest::newRow("empty income before expense")
            << u"2026-12-01"_s << u"SELL"_s << u""_s << u""_s << u"请填写清理收入（不发生可填 0）"_s;
        QTest::newRow("negative expense")
            << u"2026-12-01"_s << u"SELL"_s << u"-1"_s << u"0"_s << u"清理费用不能小于 0"_s;
        QTest::newRow("income exponent")
            << u"2026-12-01"_s << u"SELL"_s << u"0"_s << u"1e3"_s << u"清理收入请填写数字"_s;
        QTest::newRow("income too large")
            << u"2026-12-01"_s << u"SELL"_s << u"0"_s << u"100000001"_s << u"清理收入不能超过 1 亿元"_s;
        QTest::newRow("expense decimals")
            << u"2026-12-01"_s << u"SELL"_s << u"0.001"_s << u"0"_s << u"清理费用最多保留两位小数"_s;
    }
    void disposal() {
        QFETCH(QString, date);
        QFETCH(QString, type);
        QFETCH(QString, expense);
        QFETCH(QString, income);
        QFETCH(QString, error);
        QCOMPARE(acctFixedAssetFormOrNone(acctFixedAssetDisposeFormError(date, type, expense, income)),
                 error);
    }

    // The type is trimmed and matched without regard to case; an unknown one falls back to a
    // general name instead of an empty text.
    void disposalNames() {
        QCOMPARE(acctFixedAssetDisposeTypeText(u" sell "_s), u"出售"_s);
        QCOMPARE(acctFixedAssetDisposeTypeText(u"SCRAP"_s), u"报废"_s);
        QCOMPARE(acctFixedAssetDisposeTypeText(u"damage"_s), u"毁损"_s);
        QCOMPARE(acctFixedAssetDisposeTypeText(u"GIFT"_s), u"其他处置"_s);
    }

    void taxAdjustNotes() {
        const QString deduct = acctTaxAdjustExtraNoteOf(u" other_deduct "_s);
        QVERIFY(deduct.startsWith(u"常见包含（按税法规定可以调减的项目"_s));
        QVERIFY(acctTaxAdjustExtraNoteOf(u"OTHER_ADD"_s).endsWith(u"（依据：35号令第十四条、第十五条）"_s));
        // A code without an extra note gives an empty string, which lets the item note below stand
        // alone.
        QCOMPARE(acctTaxAdjustExtraNoteOf(u"MIXED_USE"_s), QString());
        QVERIFY(acctIsTaxAdjustDeductCode(u"other_deduct"_s));
        QVERIFY(!acctIsTaxAdjustDeductCode(u"OTHER_ADD"_s));

        // The whole phrase with its closing 即可 is replaced, so that word is not doubled, and the
        // extra note follows on a new line.
        QCOMPARE(acctTaxAdjustItemNoteText(u"OTHER_DEDUCT"_s, u"金额按负数填写即可"_s),
                 u"金额填正数即可，系统自动按调减处理\n"_s + deduct);
        // Both wordings are replaced, each where it stands, with the semicolon between them kept.
        QCOMPARE(acctTaxAdjustItemNoteText(u"OTHER_DEDUCT"_s, u"均按负数填写；以负数填写"_s),
                 u"填正数即可，系统自动按调减处理；填正数即可，系统自动按调减处理\n"_s + deduct);
        // Only the deduction item's advice is rewritten.
        QCOMPARE(acctTaxAdjustItemNoteText(u"OTHER_ADD"_s, u"常见包含：罚款；按负数填写"_s),
                 u"常见包含：罚款；按负数填写"_s);
        // With no note of its own the item shows the extra note alone, without a leading line
        // break.
        QCOMPARE(acctTaxAdjustItemNoteText(u"OTHER_DEDUCT"_s, u""_s), deduct);
        // The bracketed API reference at the end is cut before the note is shown.
        QCOMPARE(acctTaxAdjustItemNoteText(u"MIXED_USE"_s, u"按比例（API #3）"_s), u"按比例"_s);
    }
};

MOSS_TEST(TestAcctFixedAssetForm, unit)
#include "test_acct_fixed_asset_form.moc"
