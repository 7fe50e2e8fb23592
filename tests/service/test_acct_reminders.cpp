/*
 * Checks the compliance reminders at two levels. The date and book-type tests call remindersFor
 * directly with a start date and a "today", so the service clock plays no part in them. The
 * marking test goes through the route instead and moves the harness clock between calls to see
 * what changes with the period and what stays.
 */
#include "base/result_codes.h"
#include "service/acct/engine/reminder_rules.h"
#include "service_harness.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QTest>
#include <QUrlQuery>

namespace {

// Gives the due text of the first reminder with this code. The word "absent" keeps a missing
// reminder apart from one that exists without a date, whose due is a dash.
QString dueOf(const std::vector<accounting::Reminder>& list, const char* code) {
    for (const accounting::Reminder& r : list)
        if (r.code == QLatin1String(code)) return r.due;
    return QStringLiteral("absent");
}

}  // namespace

// The compliance reminders: due dates at the edges of quarters and years, which reminders each
// book type gets, and the marking as done through the routes.
class TestAcctReminders : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> environment_;
    // Built in init after environment_ and reset before it in cleanup.
    std::optional<ServiceHarness> service_;
    ServiceHarness::User user_;
    qint64 ledger_ = 0;

    // Takes the body by value, so the phone and ledger id are added to a copy and the caller's
    // object stays as it was.
    ServiceReply post(Json body) {
        body["phone"] = user_.phone.toStdString();
        body["ledger_id"] = ledger_;
        return service_->post(QStringLiteral("/mosstally/api/acct/reminders"), body, user_.token);
    }
    // Returns the list alone, as a copy that outlives the temporary reply. The code is not
    // checked, so a failed call would show up in the caller's size check.
    Json list() {
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("phone"), user_.phone);
        q.addQueryItem(QStringLiteral("ledger_id"), QString::number(ledger_));
        return service_
            ->get(QStringLiteral("/mosstally/api/acct/reminders?") + q.toString(QUrl::FullyEncoded),
                  user_.token)
            .data()["list"];
    }

private slots:
    void init() {
        environment_ = std::make_unique<TestEnvironment>();
        service_.emplace(ServiceHarnessOptions{.standingClock = true});
        QVERIFY2(service_->isOpen(), qPrintable(service_->error()));
        user_ = service_->addUser(QStringLiteral("13800000001"));
        ledger_ = service_->businessLedgerWithFullBooks(user_);
        // Sets the ledger's start to March 2026, the same month the direct calls below pass as the
        // start date.
        service_->db().run(
            QStringLiteral("UPDATE acct_profiles SET start_year = 2026, start_month = 3 WHERE ledger_id = ?"),
            {ledger_});
    }
    void cleanup() {
        service_.reset();
        environment_.reset();
    }

    // The dates sit at the edges of periods, where a slip of one day or one year would change the
    // result.
    void dueDates_data() {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("due");
        // Counted from the start date, not from today: 1 March plus 15 days is 16 March.
        QTest::newRow("setup 15 days after the start") << QDate(2026, 3, 2) << "SETUP_BOOKS"
                                                       << "2026-03-16";
        // This row and the next are one day apart. The due date is the 15th of the month after
        // today's quarter, so it jumps from 15 April to 15 July.
        QTest::newRow("prepay, last day of Q1") << QDate(2026, 3, 31) << "IT_PREPAY"
                                                << "2026-04-15";
        QTest::newRow("prepay, first day of Q2") << QDate(2026, 4, 1) << "IT_PREPAY"
                                                 << "2026-07-15";
        // The fourth quarter runs into the next year, so the year must advance along with the
        // month.
        QTest::newRow("prepay, last day of the year") << QDate(2026, 12, 31) << "IT_PREPAY"
                                                      << "2027-01-15";
        // The due date follows the year today falls in, so on 1 January 2027 it is already 31
        // March 2028.
        QTest::newRow("annual settlement, new year's day") << QDate(2027, 1, 1) << "IT_ANNUAL"
                                                           << "2028-03-31";
        // Due on the 10th of the following month; from December that is January of the next year.
        QTest::newRow("monthly report in December") << QDate(2026, 12, 14) << "REPORT_MONTHLY"
                                                    << "2027-01-10";
        QTest::newRow("monthly report in January") << QDate(2027, 1, 31) << "REPORT_MONTHLY"
                                                   << "2027-02-10";
        QTest::newRow("annual report") << QDate(2026, 6, 1) << "REPORT_ANNUAL"
                                       << "2027-01-30";
        QTest::newRow("archives, no date") << QDate(2026, 6, 1) << "ARCHIVE_KEEP"
                                           << "—";
    }
    void dueDates() {
        QFETCH(QDate, today);
        QFETCH(QString, code);
        QFETCH(QString, due);
        // The converted code is a temporary that lives until the whole expression ends, so the
        // pointer stays valid during the call.
        QCOMPARE(dueOf(remindersFor(accounting::BookType::full, QDate(2026, 3, 1), today),
                       code.toLatin1().constData()),
                 due);
    }
    // The lists are compared in order as well as content. The route test relies on that order when
    // it picks a reminder by index.
    void codesByBookType() {
        const auto codes = [](accounting::BookType type) {
            QStringList out;
            for (const accounting::Reminder& r : remindersFor(type, QDate(2026, 3, 1), QDate(2026, 6, 1)))
                out << r.code;
            return out;
        };
        QCOMPARE(codes(accounting::BookType::full),
                 (QStringList{"SETUP_BOOKS", "FILING_METHOD", "IT_PREPAY", "IT_ANNUAL", "REPORT_MONTHLY",
                              "REPORT_ANNUAL", "ARCHIVE_KEEP"}));
        QCOMPARE(codes(accounting::BookType::simple),
                 (QStringList{"SETUP_BOOKS", "FILING_METHOD", "IT_PREPAY", "IT_ANNUAL", "REPORT_ANNUAL",
                              "ARCHIVE_KEEP"}));
        QCOMPARE(codes(accounting::BookType::basic),
                 (QStringList{"SETUP_BOOKS", "FILING_METHOD", "ARCHIVE_KEEP"}));
        // Index 0 is SETUP_BOOKS, as the list above fixes; for basic books its text must name
        // their own kind of register.
        QVERIFY(remindersFor(accounting::BookType::basic, QDate(2026, 3, 1), QDate(2026, 6, 1))[0]
                    .detail.contains(u"粘贴簿"));
    }

    // The service clock decides; a second marking keeps the first time; every marking is audited.
    void markingThroughTheRoutes() {
        service_->clock().set(QDateTime(QDate(2026, 12, 31), QTime(10, 0)));
        // A new token is issued after each move of the clock, so that the login belongs to the new
        // time.
        user_.token = service_->context().tokens.issue(user_.id).accessToken;
        Json read = list();
        QCOMPARE(read.size(), size_t(7));
        // Index 2 is IT_PREPAY in the order for full books. On 31 December the fourth quarter is
        // still running, hence 15 January.
        QCOMPARE(json::text(read[2], "due"), QStringLiteral("2027-01-15"));
        QCOMPARE(json::text(read[2], "status"), QStringLiteral("TODO"));
        QCOMPARE(
            post(Json{{"code", "IT_PREPAY"}, {"title", "经营所得个人所得税预缴申报"}, {"action", "done"}})
                .code(),
            codes::kOk);
        // Two days later a new quarter has begun, and the same code is marked again under another
        // title.
        service_->clock().set(QDateTime(QDate(2027, 1, 2), QTime(10, 0)));
        user_.token = service_->context().tokens.issue(user_.id).accessToken;
        QCOMPARE(post(Json{{"code", "IT_PREPAY"}, {"title", "again"}, {"action", "done"}}).code(),
                 codes::kOk);
        read = list();
        QCOMPARE(json::text(read[2], "status"), QStringLiteral("DONE"));
        // The time of the first marking survives the second one, although the due date has
        // meanwhile moved on to the next quarter.
        QCOMPARE(json::text(read[2], "done_at"), QStringLiteral("2026-12-31 10:00:00"));
        QCOMPARE(json::text(read[2], "due"), QStringLiteral("2027-04-15"));
        // The detail holds the title as sent, so this matches the first marking alone; the second
        // was sent with "again".
        QCOMPARE(service_->db()
                     .value(QStringLiteral(
                         "SELECT COUNT(*) FROM acct_audit_logs WHERE action = 'REMINDER_DONE' AND "
                         "detail = 'code=IT_PREPAY;title=经营所得个人所得税预缴申报'"))
                     .toInt(),
                 1);
        // A null code and an unknown one are refused alike, with title and action otherwise filled
        // in.
        QCOMPARE(post(Json{{"code", nullptr}, {"title", "x"}, {"action", "done"}}).code(),
                 codes::kInvalidInput);
        QCOMPARE(post(Json{{"code", "NOPE"}, {"title", "x"}, {"action", "done"}}).code(),
                 codes::kInvalidInput);
    }
};

MOSS_TEST(TestAcctReminders, unit)
#include "test_acct_reminders.moc"
