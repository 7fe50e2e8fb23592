/*
 * Sends voucher requests to a service running inside the test process and checks the code, message
 * and data that come back. Each test and each data row starts from a new environment, service,
 * user and business ledger, and the helpers build their requests for that user and ledger. The
 * database is reached directly to set up a state, such as a posted voucher or a closed month, or
 * to see what was stored. Counts taken over a whole table depend on that fresh start.
 */
#include "base/money.h"
#include "base/result_codes.h"
#include "service_harness.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QTest>
#include <QUrlQuery>

// The voucher routes driven in process: a record's draft is made, renumbered across months,
// refused when it does not balance or is no longer a draft, listed, read and deleted.
class TestAcctVoucherRoutes : public QObject {
    Q_OBJECT

private:
    // Declared before service_ because members are destroyed in reverse order, so the environment
    // outlives the service; cleanup() keeps the same order by hand.
    std::unique_ptr<TestEnvironment> environment_;
    std::optional<ServiceHarness> service_;
    ServiceHarness::User user_;
    qint64 ledger_ = 0;

    Database& db() { return service_->db(); }

    // The query is percent-encoded before it joins the path, so a value with reserved or non-ASCII
    // characters arrives as one parameter.
    ServiceReply get(const QString& path, const QList<std::pair<QString, QString>>& query) {
        QUrlQuery q;
        for (const auto& [key, value] : query) q.addQueryItem(key, value);
        return service_->get(path + u'?' + q.toString(QUrl::FullyEncoded), user_.token);
    }
    ServiceReply post(const QString& path, const Json& body) { return service_->post(path, body, user_.token); }

    // Each call adds a new row and returns its id, so two calls give two separate sources for
    // drafts. The row holds 1 yuan (1000000 millionths) while save() sends 123.45 by default: a
    // draft's amounts come from the entries in the request, not from the record.
    qint64 record() {
        return db().run(QStringLiteral("INSERT INTO records (user_id, ledger_id, category, amount_micros, "
                                       "is_expense, is_posted, record_date, record_time, created_at) VALUES "
                                       "(?, ?, '进货', 1000000, 1, 1, '2026-03-05', '12:00', '2026-03-05 12:00:00')"),
                        {user_.id, ledger_})
            .lastInsertId()
            .toLongLong();
    }
    static Json entry(const char* code, double debit, double credit) {
        return Json{{"summary", "进货"}, {"subject_code", code}, {"debit", debit}, {"credit", credit}};
    }
    // The pair source and source_record_id ties a save to its record: a second save with the same
    // record id addresses the draft already made for it. No voucher id is sent.
    Json saveBody(qint64 recordId, const char* day, Json entries) {
        return Json{{"phone", user_.phone.toStdString()}, {"ledger_id", ledger_}, {"source", "record"},
                    {"source_record_id", recordId}, {"voucher_date", day}, {"entries", std::move(entries)}};
    }
    // The same amount is debited to 121 and credited to 101, so the draft balances whatever amount
    // is passed; a refusal of this save must have another cause.
    ServiceReply save(qint64 recordId, const char* day, double amount = 123.45) {
        return post(QStringLiteral("/mosstally/api/acct/voucher/save"),
                              saveBody(recordId, day, Json::array({entry("121", amount, 0), entry("101", 0, amount)})));
    }
    ServiceReply getVoucher(qint64 id) {
        return get(QStringLiteral("/mosstally/api/acct/voucher"),
                             {{QStringLiteral("phone"), user_.phone},
                              {QStringLiteral("ledger_id"), QString::number(ledger_)},
                              {QStringLiteral("voucher_id"), QString::number(id)}});
    }
    ServiceReply deleteVoucher(qint64 id) {
        return post(QStringLiteral("/mosstally/api/acct/voucher/delete"),
                              Json{{"phone", user_.phone.toStdString()}, {"ledger_id", ledger_}, {"voucher_id", id}});
    }
    ServiceReply list(const QString& status = QString()) {
        QList<std::pair<QString, QString>> query{{QStringLiteral("phone"), user_.phone},
                                                 {QStringLiteral("ledger_id"), QString::number(ledger_)}};
        // An empty status leaves the parameter out of the request altogether, which lists vouchers
        // of every status.
        if (!status.isEmpty()) query.append({QStringLiteral("status"), status});
        return get(QStringLiteral("/mosstally/api/acct/vouchers"), query);
    }
    // Reads the number back through the route, so the tests compare what a client would see.
    QString numberOf(qint64 id) { return json::text(getVoucher(id).data(), "voucher_no"); }

private slots:
    // Qt Test runs this before every test function and every data row. If the service does not
    // open, QVERIFY2 returns at once and the test function is not run, so no test works with an
    // unset user or ledger.
    void init() {
        environment_ = std::make_unique<TestEnvironment>();
        service_.emplace(ServiceHarnessOptions{.standingClock = true});
        QVERIFY2(service_->isOpen(), qPrintable(service_->error()));
        user_ = service_->addUser(QStringLiteral("13800000001"));
        ledger_ = service_->businessLedgerWithFullBooks(user_);
    }
    // The service goes first, while the environment it was started in still exists.
    void cleanup() {
        service_.reset();
        environment_.reset();
    }

    void draftIsMadeThenReplacedAndRenumberedAcrossMonths() {
        const qint64 first = record();
        const qint64 second = record();
        const ServiceReply made = save(first, "2026-03-05");
        QCOMPARE(made.code(), codes::kOk);
        QCOMPARE(made.data()["created"], true);
        const qint64 id = made.data()["voucher_id"].get<qint64>();
        // With a second draft in March, a fresh number for the first one on its next save would
        // differ from 0001, so the check below can tell a kept number from a new one.
        QCOMPARE(save(second, "2026-03-09").code(), codes::kOk);
        QCOMPARE(numberOf(id), QStringLiteral("记-202603-0001"));

        // Same month: replaced in place, number kept.
        const ServiceReply again = save(first, "2026-03-20", 50);
        QCOMPARE(again.data()["created"], false);
        QCOMPARE(again.data()["voucher_id"].get<qint64>(), id);
        QCOMPARE(numberOf(id), QStringLiteral("记-202603-0001"));
        // Another month: that month's next number.
        QCOMPARE(save(first, "2026-04-01", 50).code(), codes::kOk);
        QCOMPARE(numberOf(id), QStringLiteral("记-202604-0001"));
        QCOMPARE(save(second, "2026-04-02").code(), codes::kOk);
        // After three saves of the same record there are still two entries, with the last date and
        // amount: a save replaces the entries and does not add to them.
        const ServiceReply read = getVoucher(id);
        QCOMPARE(json::text(read.data(), "voucher_date"), QStringLiteral("2026-04-01"));
        QCOMPARE(json::text(read.data(), "status"), QStringLiteral("DRAFT"));
        QCOMPARE(read.data()["entries"].size(), size_t(2));
        QCOMPARE(Money::fromJson(read.data()["entries"][0]["debit"]), std::optional<Money>(Money::fromYuan(50)));
        // The second voucher's id was not kept, so it is taken from the list, where it is expected
        // after the first. If the id is missing, 0 is looked up instead and the number comparison
        // fails.
        const qint64 secondId = json::integer(list().data()["list"][1], "id").value_or(0);
        QCOMPARE(numberOf(secondId), QStringLiteral("记-202604-0002"));
    }

    // Each row breaks one rule. The last three have equal totals on both sides, so a check of the
    // totals alone would let them through: 10 against 10 with an unknown code, 10/10 on a single
    // line, and -10 against -10.
    void unbalancedAndUnknownSubjectsAreRefused_data() {
        QTest::addColumn<QByteArray>("entries");
        QTest::newRow("a cent off") << QByteArray(R"([{"summary":"","subject_code":"121","debit":10.01,"credit":0},
                                                    {"summary":"","subject_code":"101","debit":0,"credit":10}])");
        QTest::newRow("one entry") << QByteArray(R"([{"summary":"","subject_code":"121","debit":10,"credit":0}])");
        QTest::newRow("unknown subject") << QByteArray(R"([{"summary":"","subject_code":"121","debit":10,"credit":0},
                                                         {"summary":"","subject_code":"888","debit":0,"credit":10}])");
        QTest::newRow("both sides") << QByteArray(R"([{"summary":"","subject_code":"121","debit":10,"credit":10},
                                                    {"summary":"","subject_code":"101","debit":0,"credit":0}])");
        QTest::newRow("negative") << QByteArray(R"([{"summary":"","subject_code":"121","debit":-10,"credit":0},
                                                  {"summary":"","subject_code":"101","debit":0,"credit":-10}])");
    }
    // A refusal travels in the reply's code while the HTTP status stays 200. The count covers the
    // whole table, so it also shows that no voucher was left behind without its entries.
    void unbalancedAndUnknownSubjectsAreRefused() {
        QFETCH(QByteArray, entries);
        const ServiceReply reply = post(QStringLiteral("/mosstally/api/acct/voucher/save"),
                                           saveBody(record(), "2026-03-05", Json::parse(entries.toStdString())));
        QCOMPARE(reply.code(), codes::kInvalidInput);
        QCOMPARE(reply.status, 200);
        QCOMPARE(db().value(QStringLiteral("SELECT COUNT(*) FROM acct_vouchers")).toInt(), 0);
    }

    void onlyDraftsAreReplacedOrDeleted() {
        const qint64 recordId = record();
        const qint64 id = save(recordId, "2026-03-05").data()["voucher_id"].get<qint64>();
        // The status is set by SQL, so nothing else about the voucher changes and the refusals
        // below depend on it alone. Setting it back to DRAFT later makes the same delete succeed.
        db().run(QStringLiteral("UPDATE acct_vouchers SET status = 'POSTED' WHERE id = ?"), {id});
        const ServiceReply replaced = save(recordId, "2026-03-06");
        QCOMPARE(replaced.code(), codes::kVoucherNotDraft);
        QCOMPARE(replaced.message(), QStringLiteral("该凭证已不是草稿，不能再由流水更新"));
        const ServiceReply deleted = deleteVoucher(id);
        QCOMPARE(deleted.code(), codes::kVoucherNotDraft);
        QCOMPARE(deleted.message(), QStringLiteral("只有草稿凭证可以删除"));
        // The lower-case filter finds the voucher stored as POSTED, so the status parameter is
        // matched without regard to case.
        QCOMPARE(list(QStringLiteral("posted")).data()["total"], 1);
        QCOMPARE(list(QStringLiteral("DRAFT")).data()["total"], 0);

        db().run(QStringLiteral("UPDATE acct_vouchers SET status = 'DRAFT' WHERE id = ?"), {id});
        QCOMPARE(deleteVoucher(id).code(), codes::kOk);
        QCOMPARE(getVoucher(id).code(), codes::kNotFound);
    }

    void closedMonthsRefuseBothWays() {
        const qint64 recordId = record();
        const qint64 id = save(recordId, "2026-03-05").data()["voucher_id"].get<qint64>();
        // April is closed while the voucher sits in March, so this refusal comes from the month
        // the voucher would move into.
        db().run(QStringLiteral("INSERT INTO acct_periods (ledger_id, year, month, closed) VALUES (?, 2026, 4, 1)"),
                 {ledger_});
        QCOMPARE(save(recordId, "2026-04-05").code(), codes::kPeriodClosed);
        // Now March is closed and April open again. The refused save left the voucher in March, so
        // the move to the open month of May is refused because of the month it leaves, which the
        // message names. The update has no WHERE clause and takes in every period row there is.
        db().run(QStringLiteral("UPDATE acct_periods SET month = 3"));
        // Moving out of a closed month changes it too.
        const ServiceReply out = save(recordId, "2026-05-05");
        QCOMPARE(out.code(), codes::kPeriodClosed);
        QCOMPARE(out.message(), QStringLiteral("2026-03 期间已结账，不能再新增或修改其中的凭证和登记"));
        QCOMPARE(deleteVoucher(id).code(), codes::kPeriodClosed);
    }

    // The chart is seeded on first read and listed by code, each subject whole.
    void subjectsListTheSeededChart() {
        const ServiceReply reply = get(QStringLiteral("/mosstally/api/acct/subjects"),
                                          {{QStringLiteral("phone"), user_.phone},
                                           {QStringLiteral("ledger_id"), QString::number(ledger_)}});
        QCOMPARE(reply.code(), codes::kOk);
        const Json& list = reply.data()["list"];
        // The statutory subjects and the extension subjects 103 with 10301–10304.
        QCOMPARE(list.size(), size_t(30));
        QCOMPARE(json::text(list[0], "code"), QStringLiteral("101"));
        QCOMPARE(json::text(list[0], "name"), QStringLiteral("现金"));
        QCOMPARE(json::text(list[2], "code"), QStringLiteral("103"));
        // 103 has subjects below it, so it is not a leaf.
        QCOMPARE(list[2]["is_leaf"], false);
        // 521 in last place shows that codes are ordered as text: ordered as numbers, 10301 to
        // 10304 would come after it.
        QCOMPARE(json::text(list[29], "code"), QStringLiteral("521"));
        QCOMPARE(json::text(list[12], "code"), QStringLiteral("152"));
        QCOMPARE(list[12]["direction"], "CREDIT");
        QCOMPARE(list[12]["is_leaf"], true);
    }

    // Every form of the save that takes entries from the caller keeps whole cents: the manual form
    // refuses a sub-cent amount naming its row, a record's draft is rounded half away from zero.
    void subCentAmountsAreNeverStored_data() {
        QTest::addColumn<QByteArray>("form");
        QTest::addColumn<QByteArray>("entries");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        // Each line's debit and credit as stored, in millionths; "" when nothing was stored.
        QTest::addColumn<QString>("stored");
        // Amounts are passed as text and pasted into the JSON, so the service parses the digits
        // exactly as written here. Leaving out c gives two lines; with it, a third line credits
        // 102.
        const auto lines = [](const char* a, const char* b, const char* c = nullptr) {
            QByteArray text = QByteArray(R"([{"summary":"进货","subject_code":"121","debit":)") + a +
                              R"(,"credit":0},{"summary":"进货","subject_code":"101","debit":0,"credit":)" +
                              b + "}";
            if (c)
                text +=
                    QByteArray(R"(,{"summary":"进货","subject_code":"102","debit":0,"credit":)") + c + "}";
            return text + "]";
        };
        // Balanced as written, but not once each line is rounded: 0.008 becomes 0.01 and each
        // 0.004 becomes 0, leaving 0.01 against nothing. The manual form stops at the first row's
        // decimals, the record form at the lost balance.
        const auto threeCredits = QByteArray(R"([{"summary":"","subject_code":"121","debit":0.008,"credit":0},
            {"summary":"","subject_code":"101","debit":0,"credit":0.004},
            {"summary":"","subject_code":"102","debit":0,"credit":0.004}])");
        QTest::newRow("manual: 0.004 + 0.004 against 0.008")
            << QByteArray("manual") << threeCredits << int(codes::kInvalidInput)
            << QStringLiteral("第 1 行金额最多两位小数") << QString();
        // Row 1 is whole, and rows 2 and 3 both have a sub-cent part; the message names the first
        // of them.
        QTest::newRow("manual: a later row")
            << QByteArray("manual") << lines("100", "99.995", "0.005") << int(codes::kInvalidInput)
            << QStringLiteral("第 2 行金额最多两位小数") << QString();
        QTest::newRow("manual: whole cents")
            << QByteArray("manual") << lines("12.34", "12.34") << int(codes::kOk) << QString()
            << QStringLiteral("12340000/0 0/12340000");
        QTest::newRow("record: rounded alike")
            << QByteArray("record") << lines("123.455", "123.455") << int(codes::kOk) << QString()
            << QStringLiteral("123460000/0 0/123460000");
        // The double nearest to 2.675 lies slightly below it, so rounding the binary value would
        // give 2.67. Expecting 2.68 requires rounding by the decimal digits.
        QTest::newRow("record: 2.675 is 2.68")
            << QByteArray("record") << lines("2.675", "2.675") << int(codes::kOk) << QString()
            << QStringLiteral("2680000/0 0/2680000");
        // The smallest amount that survives rounding: 0.005 becomes 0.01, stored as 10000
        // millionths.
        QTest::newRow("record: half a cent up")
            << QByteArray("record") << lines("0.005", "0.005") << int(codes::kOk) << QString()
            << QStringLiteral("10000/0 0/10000");
        QTest::newRow("record: 0.004 + 0.004 against 0.008")
            << QByteArray("record") << threeCredits << int(codes::kInvalidInput) << QString() << QString();
    }
    void subCentAmountsAreNeverStored() {
        QFETCH(QByteArray, form);
        QFETCH(QByteArray, entries);
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(QString, stored);
        Json body = saveBody(record(), "2026-03-05", Json::parse(entries.toStdString()));
        // Turns the body into the manual form: the link to the record is dropped, a null
        // voucher_id is sent, and year and month are given to match the date. The record row still
        // exists but is not referred to.
        if (form == "manual") {
            body.erase("source");
            body.erase("source_record_id");
            body["voucher_id"] = nullptr;
            body["year"] = 2026;
            body["month"] = 3;
        }
        const ServiceReply reply = post(QStringLiteral("/mosstally/api/acct/voucher/save"), body);
        QCOMPARE(reply.code(), code);
        // An empty message means the row does not check it; the stored amounts are compared for
        // every row.
        if (!message.isEmpty()) QCOMPARE(reply.message(), message);
        // Over an empty table group_concat gives NULL, which reads as an empty string and equals
        // the empty value of the refused rows. The query is not limited to one voucher, so a
        // second save in this test would lengthen the text.
        QCOMPARE(db().value(QStringLiteral("SELECT group_concat(x, ' ') FROM (SELECT debit_micros || '/' || "
                                           "credit_micros AS x FROM acct_voucher_entries ORDER BY position)"))
                     .toString(),
                 stored);
    }

    // Reading is refused as well as writing: the list answers with the same code as the save.
    void booksNotEnabledAnswer3816() {
        db().run(QStringLiteral("UPDATE acct_profiles SET enabled = 0"));
        const ServiceReply reply = save(record(), "2026-03-05");
        QCOMPARE(reply.code(), codes::kAcctNotEnabled);
        QCOMPARE(list().code(), codes::kAcctNotEnabled);
    }
};

MOSS_TEST(TestAcctVoucherRoutes, unit)
#include "test_acct_voucher_routes.moc"
