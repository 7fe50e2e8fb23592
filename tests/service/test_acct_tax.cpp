/*
 * Tests the tax adjustment at two depths. The first class calls the arithmetic directly with
 * tables of JSON number forms and needs no database; the second sends the same kind of amounts
 * through the routes. For the routes, init writes a small set of vouchers whose book profit is
 * known by hand, 21 500 for 2026, and the tests check that profit, add saved adjustments to it and
 * compare the taxable income. A save replaces all the rows of its year, which is why the tests
 * read back items they did not send.
 */
#include "base/money.h"
#include "base/result_codes.h"
#include "service/acct/engine/acct_tax_math.h"
#include "service/acct/store/chart_store.h"
#include "service_harness.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QSqlQuery>
#include <QTest>
#include <QUrlQuery>

// The tax adjustment's arithmetic as tables: the items, the number forms on the wire and the
// taxable income.
class TestAcctTaxMath : public QObject {
    Q_OBJECT

private slots:
    // Fixes the codes and their order, and requires each note to state its basis. The lookup by
    // code is case-sensitive and gives a null pointer for an unknown code; the dereference in the
    // middle is sound because the list comparison above it has already found AFTER_TAX_521.
    void items() {
        QStringList codes;
        for (const accounting::TaxAdjustItem& item : accounting::taxAdjustItems()) {
            codes << item.code;
            QVERIFY2(item.note.contains(u"依据："), qPrintable(item.code));
        }
        QCOMPARE(codes, (QStringList{u"OWNER_SALARY"_qs, u"ENTERTAINMENT_EXCESS"_qs, u"AD_EXCESS"_qs,
                                     u"MIXED_USE"_qs, u"NO_VALID_VOUCHER"_qs, u"AFTER_TAX_521"_qs,
                                     u"OTHER_ADD"_qs, u"OTHER_DEDUCT"_qs}));
        QVERIFY(accounting::taxAdjustItem(u"AFTER_TAX_521"_qs)
                    ->note.startsWith(u"已在账面利润中不扣除，通常填 0"));
        QCOMPARE(accounting::taxAdjustItem(u"other_add"_qs), nullptr);
    }

    // The wire column is JSON text and not a number, so the parser decides between integer, real,
    // string and null just as it would for a request. Each row expects either an amount or a
    // problem, with "" and -1 marking the one that is absent.
    void numberForms_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("wire");
        QTest::addColumn<QString>("amount");  // "" when refused
        QTest::addColumn<int>("problem");     // -1 when read
        QTest::newRow("integer") << "OTHER_ADD"
                                 << "300"
                                 << "300.00" << -1;
        QTest::newRow("real") << "OTHER_ADD"
                              << "300.0"
                              << "300.00" << -1;
        // 300, 300.0 and 3e2 reach the reader as different JSON number forms and must all give
        // 300.00.
        QTest::newRow("exponent") << "OTHER_ADD"
                                  << "3e2"
                                  << "300.00" << -1;
        QTest::newRow("negative add") << "OTHER_ADD"
                                      << "-300"
                                      << "-300.00" << -1;
        QTest::newRow("cents") << "MIXED_USE"
                               << "12.5"
                               << "12.50" << -1;
        // A fraction of a cent is refused, not rounded away to 0.00.
        QTest::newRow("sub-cent") << "MIXED_USE"
                                  << "0.001"
                                  << "" << int(accounting::TaxAmountProblem::subCent);
        // The limit is inclusive and applies to the absolute value: 1000000000 passes, and one
        // cent beyond it on the negative side does not.
        QTest::newRow("1e9") << "OTHER_ADD"
                             << "1000000000"
                             << "1000000000.00" << -1;
        QTest::newRow("above 1e9") << "OTHER_ADD"
                                   << "-1000000000.01"
                                   << "" << int(accounting::TaxAmountProblem::tooLarge);
        // Far beyond what a 64-bit integer can hold, so the range has to be judged before any
        // conversion to one.
        QTest::newRow("huge") << "OTHER_ADD"
                              << "1e300"
                              << "" << int(accounting::TaxAmountProblem::tooLarge);
        QTest::newRow("text") << "OTHER_ADD"
                              << "\"300\""
                              << "" << int(accounting::TaxAmountProblem::notNumber);
        QTest::newRow("null") << "OTHER_ADD"
                              << "null"
                              << "" << int(accounting::TaxAmountProblem::notNumber);
        QTest::newRow("deduction") << "OTHER_DEDUCT"
                                   << "-300.0"
                                   << "-300.00" << -1;
        // Negative zero is a legal JSON number. It must come out as plain 0.00, without a sign,
        // and pass as a deduction.
        QTest::newRow("deduction -0") << "OTHER_DEDUCT"
                                      << "-0.0"
                                      << "0.00" << -1;
        QTest::newRow("deduction 0") << "OTHER_DEDUCT"
                                     << "0"
                                     << "0.00" << -1;
        // One cent above zero is enough to be refused, so the sign rule for deductions has no
        // tolerance.
        QTest::newRow("positive deduction") << "OTHER_DEDUCT"
                                            << "0.01"
                                            << "" << int(accounting::TaxAmountProblem::positiveDeduction);
    }
    void numberForms() {
        QFETCH(QString, code);
        QFETCH(QString, wire);
        QFETCH(QString, amount);
        QFETCH(int, problem);
        const accounting::TaxAmountReading reading =
            accounting::readTaxAdjustAmount(code, Json::parse(wire.toStdString()));
        QCOMPARE(reading.amount ? reading.amount->toFixed(2) : QString(), amount);
        QCOMPARE(reading.problem ? int(*reading.problem) : -1, problem);
        // Ties the sign to the text: an amount that calls itself negative must have a minus in the
        // expected column, which catches a zero that kept its sign.
        if (reading.amount) QVERIFY(!reading.amount->isNegative() || amount.startsWith(u'-'));
    }

    // Adjustments are added with their own signs: 10 000 + 3 000 + 12.50 − 500 = 12 512.50. A loss
    // stays negative and is not raised to zero.
    void income() {
        const std::vector<Money> amounts{Money::fromYuan(3000), Money::fromCents(1250),
                                         Money::fromYuan(-500)};
        QCOMPARE(accounting::taxableIncome(Money::fromYuan(10000), amounts).toFixed(2), u"12512.50"_qs);
        QCOMPARE(accounting::taxableIncome(Money::fromYuan(-2000), {}).toFixed(2), u"-2000.00"_qs);
    }
};

MOSS_TEST(TestAcctTaxMath, unit)

// GET and POST tax/adjust in process over a hand-made ledger.
class TestAcctTaxRoutes : public QObject {
    Q_OBJECT

private:
    // Must outlive service_, so it is declared first and reset last.
    std::unique_ptr<TestEnvironment> environment_;
    std::optional<ServiceHarness> service_;
    ServiceHarness::User user_;
    qint64 ledger_ = 0;

    Database& db() { return service_->db(); }
    // The rows are the complete set for the year, not a change to it. The year is a Json value, so
    // a caller can send it in any JSON form.
    ServiceReply save(Json rows, Json year = 2026) {
        Json body{{"year", year}, {"rows", std::move(rows)}};
        body["phone"] = user_.phone.toStdString();
        body["ledger_id"] = ledger_;
        return service_->post(u"/mosstally/api/acct/tax/adjust"_qs, body, user_.token);
    }
    // The year is passed as text so that something that is not a number, such as abc, can be sent
    // too.
    ServiceReply read(const QString& year) {
        QUrlQuery q;
        q.addQueryItem(u"phone"_qs, user_.phone);
        q.addQueryItem(u"ledger_id"_qs, QString::number(ledger_));
        q.addQueryItem(u"year"_qs, year);
        return service_->get(u"/mosstally/api/acct/tax/adjust?"_qs + q.toString(QUrl::FullyEncoded),
                             user_.token);
    }
    // A voucher of the ledger with (code, debit, credit) lines in yuan.
    void voucher(const char* day, const char* status, const char* source,
                 std::initializer_list<std::tuple<const char*, qint64, qint64>> lines) {
        // Year and month are stored in columns of their own, so both are taken from the one date
        // to keep them in agreement with it.
        const QDate date = QDate::fromString(QString::fromLatin1(day), Qt::ISODate);
        // Static, so numbering runs on from one test to the next and two vouchers never share a
        // number, though each test starts with a new ledger.
        static int number = 0;
        const qint64 id =
            db().run(
                    u"INSERT INTO acct_vouchers (ledger_id, voucher_no, voucher_date, year, month, status, "
                    "source) VALUES (?, ?, ?, ?, ?, ?, ?)"_qs,
                    {ledger_, u"记-%1"_qs.arg(++number), date.toString(Qt::ISODate), date.year(),
                     date.month(), QString::fromLatin1(status), QString::fromLatin1(source)})
                .lastInsertId()
                .toLongLong();
        // Numbers the lines of this voucher from 0 in the order given. Nothing here compares
        // debits with credits, so a caller has to pass lines that balance.
        int position = 0;
        for (const auto& [code, debit, credit] : lines)
            db().run(
                u"INSERT INTO acct_voucher_entries (voucher_id, position, subject_code, debit_micros, "
                u"credit_micros) "
                "VALUES (?, ?, ?, ?, ?)"_qs,
                {id, position++, QString::fromLatin1(code), Money::fromYuan(debit).micros(),
                 Money::fromYuan(credit).micros()});
    }
    // Returns "missing" when the item is not in the list, which keeps an absent item apart from
    // one whose amount is 0.
    static QString amountOf(const Json& data, const char* code) {
        for (const Json& item : data["list"])
            if (json::text(item, "code") == QLatin1String(code)) return json::text(item, "amount");
        return u"missing"_qs;
    }

private slots:
    // Runs before every test function and every data row, so saved adjustments do not leak between
    // them. The chart is filled before the vouchers that use its codes.
    void init() {
        environment_ = std::make_unique<TestEnvironment>();
        service_.emplace(ServiceHarnessOptions{.standingClock = true});
        QVERIFY2(service_->isOpen(), qPrintable(service_->error()));
        user_ = service_->addUser(QStringLiteral("13800000001"));
        ledger_ = service_->businessLedgerWithFullBooks(user_);
        accounting::store::ensureChart(db(), ledger_, accounting::BookType::full);
        // 2026 by hand: income 50 000, cost 20 000, tax 1 000, expenses 8 000 (one of them a draft,
        // left out), non-operating net +500, 521 of 700 (not deducted), and the carry-forward
        // voucher that closes them (left out). Book profit: 50 000 − 20 000 − 1 000 − 8 000 + 500
        // = 21 500. A 2025 sale stays in 2025.
        voucher("2026-03-01", "POSTED", "manual", {{"102", 50000, 0}, {"501", 0, 50000}});
        voucher("2026-03-02", "POSTED", "manual", {{"502", 20000, 0}, {"102", 0, 20000}});
        // A REVERSED voucher still counts; leaving out its 1 000 of tax would give 22 500.
        voucher("2026-03-03", "REVERSED", "manual", {{"503", 1000, 0}, {"102", 0, 1000}});
        voucher("2026-03-04", "POSTED", "manual", {{"504", 8000, 0}, {"102", 0, 8000}});
        // If drafts counted, the profit would come out at 20 501.
        voucher("2026-03-05", "DRAFT", "manual", {{"504", 999, 0}, {"102", 0, 999}});
        voucher("2026-03-06", "POSTED", "manual", {{"102", 800, 0}, {"511", 0, 800}});
        // 511 is used on both sides, 800 credit here above and 300 debit now, so a calculation
        // that looked at one side alone would miss the net of +500.
        voucher("2026-03-07", "POSTED", "manual", {{"511", 300, 0}, {"102", 0, 300}});
        voucher("2026-03-08", "POSTED", "manual", {{"521", 700, 0}, {"102", 0, 700}});
        // It debits the whole income of 501 back out. Counted, it would turn the profit into 21
        // 500 − 50 000 = −28 500, so the source has to be looked at as well as the status.
        voucher("2026-12-31", "POSTED", "carry_forward", {{"501", 50000, 0}, {"311", 0, 50000}});
        // Balances the year filter: it must give 2025 a profit of 9 000 and leave 2026 alone.
        voucher("2025-06-01", "POSTED", "manual", {{"102", 9000, 0}, {"501", 0, 9000}});
    }
    void cleanup() {
        service_.reset();
        environment_.reset();
    }

    // With nothing saved, all eight items are still listed with 0, and the taxable income equals
    // the profit. Amounts are compared as text without trailing zeros, 21500 and not 21500.00.
    void profitAndItems() {
        const ServiceReply reply = read(u"2026"_qs);
        QCOMPARE(reply.code(), codes::kOk);
        QCOMPARE(json::text(reply.data(), "profit"), u"21500"_qs);
        QCOMPARE(json::text(reply.data(), "taxable_income"), u"21500"_qs);
        QCOMPARE(reply.data()["list"].size(), size_t(8));
        QCOMPARE(amountOf(reply.data(), "OTHER_DEDUCT"), u"0"_qs);
        QCOMPARE(json::text(read(u"2025"_qs).data(), "profit"), u"9000"_qs);
        QCOMPARE(read(u"abc"_qs).code(), codes::kInvalidInput);
    }

    void saveAddsAndDeducts() {
        const ServiceReply saved = save(Json::parse(R"([{"code":"OWNER_SALARY","amount":12000},
            {"code":"MIXED_USE","amount":300.0},{"code":"OTHER_DEDUCT","amount":-500.5},{"code":"OTHER_ADD","amount":-0.0}])"));
        QCOMPARE(saved.code(), codes::kOk);
        // 21 500 + 12 000 + 300 − 500.5 + 0 = 33 299.5. The reply drops the trailing zero, while
        // the audit detail below writes two decimals.
        QCOMPARE(json::text(saved.data(), "taxable_income"), u"33299.5"_qs);
        QCOMPARE(amountOf(saved.data(), "OTHER_DEDUCT"), u"-500.5"_qs);
        QCOMPARE(amountOf(read(u"2026"_qs).data(), "OWNER_SALARY"), u"12000"_qs);
        // Read while only the first save has run, because the query picks by action alone.
        QCOMPARE(
            db().value(u"SELECT detail FROM acct_audit_logs WHERE action = 'TAX_ADJUST_SAVE'"_qs).toString(),
            u"year=2026;taxable_income=33299.50"_qs);
        // Rows replace the year: what is left out goes back to 0; −0 for the deduction is 0.
        QCOMPARE(save(Json::parse(R"([{"code":"OTHER_DEDUCT","amount":-0.0}])")).code(), codes::kOk);
        const ServiceReply again = read(u"2026"_qs);
        QCOMPARE(amountOf(again.data(), "OWNER_SALARY"), u"0"_qs);
        QCOMPARE(json::text(again.data(), "taxable_income"), u"21500"_qs);
        // Another year keeps its own amounts.
        QCOMPARE(amountOf(read(u"2025"_qs).data(), "OWNER_SALARY"), u"0"_qs);
    }

    // Refusals of content answer HTTP 200 with an error code in the reply. An amount of the wrong
    // JSON type ends in 400 instead, and its empty message column means that the text is not
    // compared.
    void refusals_data() {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("status");
        QTest::newRow("unknown code") << R"([{"code":"BONUS","amount":1}])"
                                      << "未知的调整项：BONUS" << 200;
        QTest::newRow("null code") << R"([{"code":null,"amount":1}])"
                                   << "调整项编码不能为空" << 200;
        QTest::newRow("positive deduction") << R"([{"code":"OTHER_DEDUCT","amount":300}])"
                                            << "「其他纳税调减」是调减项，金额应为负数或 0" << 200;
        QTest::newRow("sub-cent") << R"([{"code":"OTHER_ADD","amount":0.001}])"
                                  << "「其他纳税调增」金额最多保留两位小数" << 200;
        QTest::newRow("too large") << R"([{"code":"OTHER_ADD","amount":1000000000.01}])"
                                   << "「其他纳税调增」金额超出范围（绝对值不能超过 10 亿元）" << 200;
        // A repeated code is refused outright; the amounts are neither summed nor is the last one
        // taken.
        QTest::newRow("twice") << R"([{"code":"OTHER_ADD","amount":1},{"code":"OTHER_ADD","amount":2}])"
                               << "调整项重复：OTHER_ADD" << 200;
        QTest::newRow("text amount") << R"([{"code":"OTHER_ADD","amount":"1"}])"
                                     << "" << 400;
    }
    // Saves 100 for OWNER_SALARY first and expects it to survive. Since a successful save replaces
    // the whole year, a refused one that had already cleared the old rows would show up here as 0.
    void refusals() {
        QFETCH(QString, rows);
        QFETCH(QString, message);
        QFETCH(int, status);
        save(Json::parse(R"([{"code":"OWNER_SALARY","amount":100}])"));
        const ServiceReply reply = save(Json::parse(rows.toStdString()));
        QCOMPARE(reply.code(), codes::kInvalidInput);
        QCOMPARE(reply.status, status);
        if (!message.isEmpty()) QCOMPARE(reply.message(), message);
        // Nothing stored changed.
        QCOMPARE(amountOf(read(u"2026"_qs).data(), "OWNER_SALARY"), u"100"_qs);
    }
};

MOSS_TEST(TestAcctTaxRoutes, unit)

#include "test_acct_tax.moc"
