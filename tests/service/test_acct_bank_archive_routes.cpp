/*
 * Each case builds its own environment, service, user and ledger, sends requests through small
 * helpers that fill in the phone, ledger id and token, and checks the reply's code, message or
 * serialized data. Where a reply alone can't show what was kept, the case queries the tables
 * directly, so a refusal can also be shown to have stored nothing. State that the routes don't set
 * up here, such as a closed month or an archive record, is written straight into the database. The
 * archive cases also depend on the service's clock, which has to be set before the token is issued
 * and the request sent.
 */
#include "base/result_codes.h"
#include "service/acct/store/archive_store.h"
#include "service_harness.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QSqlQuery>
#include <QTest>
#include <QUrlQuery>

// The bank reconciliation statement and the archive ledger driven in process: what a read answers
// without a statement, the service's own check of a save, one statement per month, closed months,
// the records of a year and destruction around the keep-until day.
class TestAcctBankArchiveRoutes : public QObject {
    Q_OBJECT

private:
    // Declared before service_, so that even without cleanup() the service is destroyed first and
    // the environment outlives it.
    std::unique_ptr<TestEnvironment> environment_;
    std::optional<ServiceHarness> service_;
    ServiceHarness::User user_;
    qint64 ledger_ = 0;

    Database& db() { return service_->db(); }
    // A ledger of 0 stands for the user's own ledger_. Both identity fields are written after the
    // body is taken, so they replace whatever a case put there under the same keys.
    ServiceReply post(const char* path, Json body, qint64 ledger = 0) {
        body["phone"] = user_.phone.toStdString();
        body["ledger_id"] = ledger ? ledger : ledger_;
        return service_->post(QStringLiteral("/mosstally/api/acct/") + QLatin1String(path), body,
                              user_.token);
    }
    ServiceReply get(const char* path, QList<std::pair<QString, QString>> query, qint64 ledger = 0) {
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("phone"), user_.phone);
        q.addQueryItem(QStringLiteral("ledger_id"), QString::number(ledger ? ledger : ledger_));
        for (const auto& [key, value] : query) q.addQueryItem(key, value);
        return service_->get(QStringLiteral("/mosstally/api/acct/") + QLatin1String(path) + u'?' +
                                 q.toString(QUrl::FullyEncoded),
                             user_.token);
    }
    // Drops the reply's code, so a case about a refused read calls get() itself.
    Json statement(int year, int month) {
        return get("bank-reconciliation", {{QStringLiteral("year"), QString::number(year)},
                                           {QStringLiteral("month"), QString::number(month)}})
            .data();
    }
    // The year is fixed at 2026 and the month defaults to March. Balances are passed as Json, so a
    // case can send whole or fractional numbers unchanged.
    ServiceReply saveStatement(Json book, Json bank, Json items, int month = 3) {
        return post("bank-reconciliation", Json{{"year", 2026},
                                                {"month", month},
                                                {"book_balance", book},
                                                {"bank_balance", bank},
                                                {"items", items}});
    }
    // The amount travels as text, unlike the balances, which lets cases send a blank, a leading
    // space or a thousands separator.
    static Json item(const char* type, const char* amount) {
        return Json{{"type", type}, {"amount", amount}};
    }
    // Goes through the store, not a route, and returns the id that destroy() sends as archive_id.
    // The month stays 0 for records that aren't monthly.
    qint64 record(const char* kind, int year, const char* keepUntil, int month = 0) {
        accounting::store::ArchiveRecordRow row;
        row.year = year;
        row.kind = QString::fromLatin1(kind);
        row.month = month;
        row.title = QStringLiteral("%1 档案").arg(kind);
        row.keepUntil = QString::fromLatin1(keepUntil);
        row.createdAt = QStringLiteral("2026-01-05 10:00:00");
        return accounting::store::upsertArchiveRecord(db(), ledger_, row);
    }
    // The reason is blank, yet the request in destroyAroundKeepUntil() succeeds, so a blank reason
    // is no ground for refusal.
    ServiceReply destroy(qint64 id, const char* date = "2026-12-15") {
        return post("archive/destroy", Json{{"archive_id", id},
                                            {"reason", ""},
                                            {"appraisal_conclusion", "确无保存价值"},
                                            {"appraiser", "张三"},
                                            {"appraisal_date", date}});
    }

private slots:
    void init() {
        environment_ = std::make_unique<TestEnvironment>();
        service_.emplace(ServiceHarnessOptions{.standingClock = true});
        // A failure here makes Qt Test skip the case, so no case runs on a service that didn't
        // open.
        QVERIFY2(service_->isOpen(), qPrintable(service_->error()));
        user_ = service_->addUser(QStringLiteral("13800000001"));
        ledger_ = service_->businessLedgerWithFullBooks(user_);
    }
    void cleanup() {
        service_.reset();
        environment_.reset();
    }

    void readWithoutStatementIsNoStatement() {
        const ServiceReply reply =
            get("bank-reconciliation", {{QStringLiteral("year"), QStringLiteral("2026")},
                                        {QStringLiteral("month"), QStringLiteral("3")}});
        QCOMPARE(reply.code(), codes::kOk);
        // Comparing the dumped text pins the order of the keys and the form of the numbers too.
        // The saved flag is what tells this reply from a stored statement whose balances are zero.
        QCOMPARE(json::dump(reply.data()),
                 QStringLiteral(R"({"book_balance":0,"bank_balance":0,"items":[],"saved":false})"));
        QCOMPARE(get("bank-reconciliation", {{QStringLiteral("year"), QStringLiteral("2026")}}).code(),
                 codes::kInvalidInput);
    }

    void saveOverwritesTheMonth() {
        // Both sides adjust to 9500: the bank's 9800 less the 300 it hasn't paid yet, and the
        // books' 10000 less the 500 they haven't recorded. The leading space in " 500" doesn't
        // stop it counting as a number, and it is read back unchanged.
        QCOMPARE(
            saveStatement(10000, 9800,
                          Json::array({item("企业已付银行未付", "300"), item("银行已付企业未付", " 500")}))
                .code(),
            codes::kOk);
        Json read = statement(2026, 3);
        QCOMPARE(
            json::dump(read),
            QStringLiteral(R"({"book_balance":10000,"bank_balance":9800,"items":[{"type":"企业已付银行未付",)"
                           R"("amount":"300"},{"type":"银行已付企业未付","amount":" 500"}],"saved":true})"));
        // A blank amount adds nothing, so 12.5 still equals 12.5. The two earlier items must be
        // gone afterwards, not merged with this one.
        QCOMPARE(saveStatement(12.5, 12.5, Json::array({item("银行已收企业未收", "")})).code(), codes::kOk);
        read = statement(2026, 3);
        QCOMPARE(json::dump(read["items"]), QStringLiteral(R"([{"type":"银行已收企业未收","amount":""}])"));
        QCOMPARE(json::dump(read["book_balance"]), QStringLiteral("12.5"));
        QCOMPARE(db().value(QStringLiteral("SELECT COUNT(*) FROM acct_bank_reconciliations")).toInt(), 1);
        QVERIFY(!json::isTrue(statement(2026, 4), "saved"));

        // Only the oldest row is examined. Its target id is the month padded to two digits,
        // 2026-03.
        QSqlQuery q =
            db().run(QStringLiteral("SELECT target_type, target_id FROM acct_audit_logs WHERE action = "
                                    "'BANK_RECONCILIATION_SAVE' ORDER BY id"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("bank_reconciliation"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("2026-03"));
    }

    // The bodies leave out year and month, which saveRefusals() adds. An empty message matches any
    // reply, because the comparison is by prefix.
    void saveRefusals_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        // This row and the next fix the tolerance from both sides: a difference of 0.01 is
        // accepted and 0.02 is refused.
        QTest::newRow("gap of 0.01 passes")
            << QByteArray(R"({"book_balance":0.01,"bank_balance":0,"items":[]})") << codes::kOk << QString();
        QTest::newRow("gap of 0.02") << QByteArray(R"({"book_balance":0.02,"bank_balance":0,"items":[]})")
                                     << codes::kInvalidInput
                                     << QStringLiteral("调节后余额不相等（差额 0.02）");
        // The first item is valid, so the message must name item 2, counted from one. "1,200" is
        // refused rather than read as 1200 or cut to 1.
        QTest::newRow("thousands separator")
            << QByteArray(
                   R"({"book_balance":0,"bank_balance":0,"items":[{"type":"银行已收企业未收","amount":"0"},)"
                   R"({"type":"银行已收企业未收","amount":"1,200"}]})")
            << codes::kInvalidInput << QStringLiteral("第 2 条未达账项的金额「1,200」不是数字");
        // The type is checked even when the amount is blank and can't affect the balance.
        QTest::newRow("unknown type")
            << QByteArray(R"({"book_balance":0,"bank_balance":0,"items":[{"type":"x","amount":""}]})")
            << codes::kInvalidInput << QStringLiteral("第 1 条未达账项的类型不正确");
        QTest::newRow("balance as text") << QByteArray(R"({"book_balance":"1","bank_balance":0,"items":[]})")
                                         << codes::kInvalidInput << QString();
        QTest::newRow("items not a list") << QByteArray(R"({"book_balance":0,"bank_balance":0,"items":{}})")
                                          << codes::kInvalidInput << QString();
    }
    void saveRefusals() {
        QFETCH(QByteArray, body);
        QFETCH(int, code);
        QFETCH(QString, message);
        Json sent = *json::parse(body);
        sent["year"] = 2026;
        sent["month"] = 3;
        const ServiceReply reply = post("bank-reconciliation", sent);
        QCOMPARE(reply.code(), code);
        QVERIFY2(reply.message().startsWith(message), qPrintable(reply.message()));
        // init() runs before every data row, so the table starts empty and a refused save must
        // leave it so.
        QCOMPARE(db().value(QStringLiteral("SELECT COUNT(*) FROM acct_bank_reconciliations")).toInt(),
                 code == codes::kOk ? 1 : 0);
    }
    // Blank amounts keep both sides at zero, leaving the number of items as the only ground for
    // refusal: 101 fail, and the same list less one passes.
    void saveRefusesAHundredAndOneItems() {
        Json items = Json::array();
        for (int i = 0; i < 101; ++i) items.push_back(item("银行已收企业未收", ""));
        QCOMPARE(saveStatement(0, 0, items).code(), codes::kInvalidInput);
        items.erase(items.begin());
        QCOMPARE(saveStatement(0, 0, items).code(), codes::kOk);
    }
    void closedMonthRefused() {
        db().run(QStringLiteral(
                     "INSERT INTO acct_periods (ledger_id, year, month, closed) VALUES (?, 2026, 3, 1)"),
                 {ledger_});
        // The statement balances, so only the closed month can refuse it. April, saved next, shows
        // that closing March doesn't reach other months.
        QCOMPARE(saveStatement(0, 0, Json::array()).code(), codes::kPeriodClosed);
        QCOMPARE(saveStatement(0, 0, Json::array(), 4).code(), codes::kOk);
    }
    void otherUsersLedgerRefused() {
        const ServiceHarness::User other = service_->addUser(QStringLiteral("13800000002"));
        const qint64 theirs = service_->businessLedgerWithFullBooks(other);
        QCOMPARE(get("bank-reconciliation",
                     {{QStringLiteral("year"), QStringLiteral("2026")},
                      {QStringLiteral("month"), QStringLiteral("3")}},
                     theirs)
                     .code(),
                 codes::kLedgerNotFound);
        // No record exists and the appraisal fields are absent, yet the answer is about the
        // ledger, so ownership is settled before either of those.
        QCOMPARE(post("archive/destroy", Json{{"archive_id", 1}}, theirs).code(), codes::kLedgerNotFound);
    }

    void recordsOfAYearOrAll() {
        record("VOUCHER", 2024, "2054-12-31");
        record("REPORT_MONTH", 2025, "2035-12-31", 3);
        record("REPORT_MONTH", 2025, "2035-12-31", 3);  // the same record again: not a second one
        const Json all = get("archive/records", {}).data()["list"];
        QCOMPARE(all.size(), size_t(2));
        const Json of2025 =
            get("archive/records", {{QStringLiteral("year"), QStringLiteral("2025")}}).data()["list"];
        QCOMPARE(of2025.size(), size_t(1));
        QCOMPARE(json::text(of2025[0], "kind"), QStringLiteral("REPORT_MONTH"));
        QCOMPARE(json::text(of2025[0], "keep_until"), QStringLiteral("2035-12-31"));
        QCOMPARE(json::text(of2025[0], "status"), QStringLiteral("KEPT"));
        // The fallback of -1 makes a missing count fail instead of passing as zero.
        QCOMPARE(json::integerOr(of2025[0], "attachment_count", -1), 0);
    }

    void destroyAroundKeepUntil() {
        const qint64 id = record("TAX", 2016, "2026-12-14");
        const qint64 permanent = record("REPORT_YEAR", 2016, "9999-12-31");
        // An hour before the keep-until day ends, the record is still protected, although the
        // appraisal date sent is already the 15th: the service's clock decides.
        service_->clock().set(QDateTime(QDate(2026, 12, 14), QTime(23, 0)));
        // Issued again after each move of the clock, so that the token is dated by the new time
        // and not by that of init().
        user_.token = service_->context().tokens.issue(user_.id).accessToken;
        ServiceReply reply = destroy(id);
        QCOMPARE(reply.code(), codes::kInvalidInput);
        QVERIFY(reply.message().startsWith(u"保管期未满（保管至 2026-12-14）"));
        // One minute into the day after keep-until is enough for the request to be accepted.
        service_->clock().set(QDateTime(QDate(2026, 12, 15), QTime(0, 1)));
        user_.token = service_->context().tokens.issue(user_.id).accessToken;
        QCOMPARE(destroy(permanent).message(), QStringLiteral("永久保管的会计档案不得销毁"));
        // The one-digit day breaks the required format. The refusal leaves the record as it was,
        // since the next request for it succeeds.
        QCOMPARE(destroy(id, "2026-12-1").message(),
                 QStringLiteral("鉴定日期格式不正确，请按 yyyy-MM-dd 填写"));
        QCOMPARE(destroy(id).code(), codes::kOk);
        QCOMPARE(json::text(get("archive/records", {}).data()["list"][0], "status"),
                 QStringLiteral("DESTROY_REQUESTED"));
        // A record already requested for destruction can't be requested again, and an unknown id
        // gets a code of its own.
        QCOMPARE(destroy(id).code(), codes::kInvalidInput);
        QCOMPARE(destroy(999).code(), codes::kNotFound);
        // The request changes the record's status and deletes no row. Of the six calls to
        // destroy(), only the accepted one is logged.
        QCOMPARE(db().value(QStringLiteral("SELECT COUNT(*) FROM acct_archive_records")).toInt(), 2);
        QCOMPARE(db().value(QStringLiteral("SELECT COUNT(*) FROM acct_audit_logs WHERE action = "
                                           "'ARCHIVE_DESTROY_REQUEST'"))
                     .toInt(),
                 1);
    }
};

MOSS_TEST(TestAcctBankArchiveRoutes, unit)
#include "test_acct_bank_archive_routes.moc"
