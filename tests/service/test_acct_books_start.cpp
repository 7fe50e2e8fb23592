/*
 * Sends requests to the bookkeeping routes of a service running inside the test and checks both
 * the reply and the stored rows around the first month of the books. Before each test, init builds
 * the environment, service, user and ledger that the helpers share through the fields. A test then
 * calls registerBooks, which gives the ledger its start month, before it sends a dated entry.
 * Requests go out through post, and refusals are checked in verifyBeforeStart. Where a route would
 * refuse the needed starting state, rows are written straight to the database.
 */
#include "base/money.h"
#include "base/result_codes.h"
#include "service_harness.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QTest>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace {

// Compared in full with the reply's message, so the year and month in this text must agree with
// start_year and start_month in registerBooks. Moving the start means changing both, and the dates
// in the tests with them.
const QString kBeforeStart = u"账套自 2027 年 6 月启用，此前日期的凭证不能录入"_s;

}  // namespace

// Books that start in June 2027, driven in process: every road that writes a dated entry into
// them (a voucher by hand, a record's draft, submitting and posting, a hand row of the simple
// registers, depreciation and disposal) refuses a day before June 2027 with the closed period's
// code, and takes the start month itself. A fixed asset bought earlier and register entries of
// invoices dated earlier stay allowed.
class TestAcctBooksStart : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> environment_;
    // Filled by init and emptied by cleanup; db(), post and the tests dereference it without
    // checking, so they may run only between the two.
    std::optional<ServiceHarness> service_;
    ServiceHarness::User user_;
    qint64 ledger_ = 0;

    Database& db() { return service_->db(); }

    // Wraps a request in what identifies the caller: phone and ledger_id in the body, the token
    // beside it. The fields of rest are copied last, so a test that passes its own phone or
    // ledger_id replaces the default.
    ServiceReply post(const QString& endpoint, const Json& rest) {
        Json body = Json::object();
        body["phone"] = json::str(user_.phone);
        body["ledger_id"] = ledger_;
        for (auto it = rest.begin(); it != rest.end(); ++it) body[it.key()] = it.value();
        return service_->post(u"/mosstally/api/acct/"_s + endpoint, body, user_.token);
    }
    ServiceReply get(const QString& endpoint, const QList<std::pair<QString, QString>>& query) {
        QUrlQuery q;
        q.addQueryItem(u"phone"_s, user_.phone);
        q.addQueryItem(u"ledger_id"_s, QString::number(ledger_));
        for (const auto& [key, value] : query) q.addQueryItem(key, value);
        return service_->get(u"/mosstally/api/acct/"_s + endpoint + u'?' + q.toString(QUrl::FullyEncoded),
                             user_.token);
    }
    // Must come before any dated entry in a test, since the start of June 2027 is set here. The
    // type is "FULL" for the voucher and asset tests and "SIMPLE" for the register rows.
    void registerBooks(const char* type) {
        const ServiceReply reply = post(u"profile/save"_s, Json{{"enabled", true},
                                                                {"book_type", type},
                                                                {"registered_capital", 1000.0},
                                                                {"monthly_sales", 100.0},
                                                                {"filed", false},
                                                                {"filed_at", ""},
                                                                {"basic_forms", Json::array()},
                                                                {"start_year", 2027},
                                                                {"start_month", 6}});
        QVERIFY2(reply.code() == codes::kOk, qPrintable(reply.message()));
    }
    static Json entry(const char* code, double debit, double credit) {
        return Json{
            {"summary", "更正上月房租"}, {"subject_code", code}, {"debit", debit}, {"credit", credit}};
    }
    // A balanced pair: 100 debited to 504 and 100 credited to 101. With both sides equal, the date
    // is what separates an accepted voucher from a refused one.
    static Json cashPaid() { return Json::array({entry("504", 100, 0), entry("101", 0, 100)}); }
    // A null voucher_id asks for a new voucher. Year and month are taken from the same day as the
    // date, so the three agree: 15 March 2027 sends "2027-03-15", 2027 and 3.
    ServiceReply saveManual(const QDate& day) {
        return post(u"voucher/save"_s, Json{{"voucher_id", nullptr},
                                            {"voucher_date", json::str(day.toString(Qt::ISODate))},
                                            {"year", day.year()},
                                            {"month", day.month()},
                                            {"entries", cashPaid()}});
    }
    // Inserts the record directly, without passing through a route, and returns its row id. The
    // amount is in millionths, so 100000000 is 100, the same sum as the entries of cashPaid.
    qint64 record(const QDate& day) {
        return db()
            .run(
                u"INSERT INTO records (user_id, ledger_id, category, amount_micros, is_expense, is_posted, "
                "record_date, record_time, created_at) VALUES (?, ?, '房租', 100000000, 1, 1, ?, "
                "'12:00', '2027-07-01 12:00:00')"_s,
                {user_.id, ledger_, day.toString(Qt::ISODate)})
            .lastInsertId()
            .toLongLong();
    }
    // Names the record instead of a voucher_id. The date sent is the day argument, independent of
    // the record_date stored in the row, so one record can be sent again with another day.
    ServiceReply saveDraftOfRecord(qint64 recordId, const QDate& day) {
        return post(u"voucher/save"_s, Json{{"source", "record"},
                                            {"source_record_id", recordId},
                                            {"voucher_date", json::str(day.toString(Qt::ISODate))},
                                            {"entries", cashPaid()}});
    }
    // Counts the vouchers of the test's ledger whatever their status, so a zero after a refusal
    // shows that not even a draft was left behind.
    qint64 voucherCount() {
        return db()
            .value(u"SELECT COUNT(*) FROM acct_vouchers WHERE ledger_id = ?"_s, {ledger_})
            .toLongLong();
    }
    // A voucher of the books moved to another day behind the routes' back, as books written before
    // the start was guarded hold them.
    void moveVoucher(qint64 id, const QDate& day) {
        // Date, year and month change together; updating the date alone would leave the voucher in
        // its old month by the other two columns.
        db().run(u"UPDATE acct_vouchers SET voucher_date = ?, year = ?, month = ? WHERE id = ?"_s,
                 {day.toString(Qt::ISODate), day.year(), day.month(), id});
    }
    // Checks the text as well as the code, so a period closed for another reason, with another
    // message, does not pass as a refusal for the start.
    static void verifyBeforeStart(const ServiceReply& reply) {
        QCOMPARE(reply.code(), codes::kPeriodClosed);
        QCOMPARE(reply.message(), kBeforeStart);
    }

private slots:
    // Runs before each test, and before each data row of a data-driven one, so no test sees the
    // vouchers of another through the fields. The environment is made before the service that runs
    // in it.
    void init() {
        environment_ = std::make_unique<TestEnvironment>();
        service_.emplace(ServiceHarnessOptions{.standingClock = true});
        QVERIFY2(service_->isOpen(), qPrintable(service_->error()));
        // 10 July 2027 is later than every date the tests send, so none of them is a future date
        // on the service's clock, the accepted June days included.
        service_->clock().set(QDateTime(QDate(2027, 7, 10), QTime(10, 0)));
        user_ = service_->addUser(u"13800000136"_s);
        ledger_ = *ledgers::ownIdByName(db(), user_.id, ledgers::kBusiness);
    }
    // Takes things down in the reverse order of init: the service goes first, while the
    // environment still exists.
    void cleanup() {
        service_.reset();
        environment_.reset();
    }

    // Qt pairs this table with the test of the same name by the _data suffix. 31 May and 1 June
    // stand on either side of the boundary.
    void manualVoucherBeforeTheStartIsRefused_data() {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<bool>("taken");
        QTest::newRow("March of the start year") << QDate(2027, 3, 15) << false;
        QTest::newRow("day before the start") << QDate(2027, 5, 31) << false;
        // November is a later month number than June but in an earlier year, so comparing months
        // alone would let this day through.
        QTest::newRow("year before the books") << QDate(2026, 11, 3) << false;
        QTest::newRow("first day of the start month") << QDate(2027, 6, 1) << true;
    }
    void manualVoucherBeforeTheStartIsRefused() {
        QFETCH(QDate, day);
        QFETCH(bool, taken);
        registerBooks("FULL");
        const ServiceReply reply = saveManual(day);
        if (taken) {
            QVERIFY2(reply.code() == codes::kOk, qPrintable(reply.message()));
            QCOMPARE(voucherCount(), qint64(1));
        } else {
            verifyBeforeStart(reply);
            QCOMPARE(voucherCount(), qint64(0));
        }
    }

    // A draft moved before the start keeps its number and stays a draft: moving it back is refused.
    void draftMovedBeforeTheStartIsRefused() {
        registerBooks("FULL");
        const ServiceReply made = saveManual(QDate(2027, 6, 20));
        QCOMPARE(made.code(), codes::kOk);
        // Passing the voucher_id of the saved draft makes this a change to it, not a new voucher.
        // Year and month are written out to match the new date.
        Json body{{"voucher_id", made.data()["voucher_id"]},
                  {"voucher_date", "2027-04-20"},
                  {"year", 2027},
                  {"month", 4},
                  {"entries", cashPaid()}};
        verifyBeforeStart(post(u"voucher/save"_s, body));
        // No WHERE is needed, as the draft is the only voucher made in this test. The stored day
        // still being 20 June shows that the refused save wrote nothing to it.
        QCOMPARE(db().value(u"SELECT voucher_date FROM acct_vouchers"_s).toString(), u"2027-06-20"_s);
    }

    // The record stays the user's; a day before the start makes no draft, a later day does.
    void recordDraftBeforeTheStartIsNotMade() {
        registerBooks("FULL");
        const qint64 early = record(QDate(2027, 3, 15));
        verifyBeforeStart(saveDraftOfRecord(early, QDate(2027, 3, 15)));
        QCOMPARE(voucherCount(), qint64(0));
        QCOMPARE(db().value(u"SELECT COUNT(*) FROM records WHERE id = ?"_s, {early}).toInt(), 1);

        // A draft made in the books, then its record moved before the start: the draft stays as it was.
        const qint64 late = record(QDate(2027, 6, 2));
        const ServiceReply made = saveDraftOfRecord(late, QDate(2027, 6, 2));
        QCOMPARE(made.code(), codes::kOk);
        // Only the day in the request changes; the records row still holds 2 June. The refusal
        // therefore follows the voucher's date, not the record's.
        verifyBeforeStart(saveDraftOfRecord(late, QDate(2026, 12, 30)));
        QCOMPARE(db().value(u"SELECT voucher_date FROM acct_vouchers"_s).toString(), u"2027-06-02"_s);
    }

    // Vouchers written before the start was guarded are neither submitted nor posted.
    void submitAndPostBeforeTheStartAreRefused() {
        registerBooks("FULL");
        // A failed save yields 0 here, which the check below catches before the ids are used.
        const qint64 draft = json::integerOr(saveManual(QDate(2027, 6, 5)).data(), "voucher_id", 0);
        const qint64 audited = json::integerOr(saveManual(QDate(2027, 6, 6)).data(), "voucher_id", 0);
        QVERIFY(draft > 0 && audited > 0);
        // Submitted while its date is still in June, because after the move this step would be
        // refused too. It leaves the voucher AUDITED, the state from which posting is tried.
        QCOMPARE(post(u"voucher/submit"_s, Json{{"voucher_id", audited}}).code(), codes::kOk);
        moveVoucher(draft, QDate(2027, 3, 5));
        moveVoucher(audited, QDate(2026, 8, 6));

        verifyBeforeStart(post(u"voucher/submit"_s, Json{{"voucher_id", draft}}));
        verifyBeforeStart(post(u"voucher/post"_s, Json{{"voucher_id", audited}}));
        QCOMPARE(db().value(u"SELECT status FROM acct_vouchers WHERE id = ?"_s, {draft}).toString(),
                 u"DRAFT"_s);
        QCOMPARE(db().value(u"SELECT status FROM acct_vouchers WHERE id = ?"_s, {audited}).toString(),
                 u"AUDITED"_s);

        // Back in the books' months they go through.
        moveVoucher(audited, QDate(2027, 6, 6));
        QCOMPARE(post(u"voucher/post"_s, Json{{"voucher_id", audited}}).code(), codes::kOk);
    }

    // The simple books' registers are books: a hand row or a correction dated before the start is
    // refused, the start month takes them.
    void simpleHandRowsBeforeTheStartAreRefused() {
        registerBooks("SIMPLE");
        // Builds a plain hand row for the given day; extra adds or replaces fields, which is how
        // the same row becomes a correction of an earlier one.
        const auto row = [this](const char* day, Json extra = Json::object()) {
            Json body{{"book", "经营收入账"}, {"date", day}, {"summary", "零售"}, {"amount", 300}};
            for (auto it = extra.begin(); it != extra.end(); ++it) body[it.key()] = it.value();
            return post(u"simple-books"_s, body);
        };
        verifyBeforeStart(row("2027-05-31"));
        verifyBeforeStart(row("2026-09-01"));
        const ServiceReply kept = row("2027-06-01");
        QCOMPARE(kept.code(), codes::kOk);
        // The corrected row itself lies in June, so the refusal comes from the date of the
        // correction.
        verifyBeforeStart(row("2027-02-01", Json{{"action", "correct"}, {"correct_of", kept.data()["id"]}}));
        QCOMPARE(row("2027-06-03", Json{{"action", "correct"}, {"correct_of", kept.data()["id"]}}).code(),
                 codes::kOk);
        // The two rows are the one of 1 June and its correction of 3 June; the three refused
        // requests added none.
        QCOMPARE(
            db().value(u"SELECT COUNT(*) FROM acct_register_rows WHERE ledger_id = ?"_s, {ledger_}).toInt(),
            2);
    }

    // An asset bought before the start is taken (its earlier values belong to the openings); its
    // depreciation and disposal before the start month are refused.
    void assetsBeforeTheStart() {
        registerBooks("FULL");
        const ServiceReply added = post(u"fixed-assets"_s, Json{{"name", "货车"},
                                                                {"original_value", 12000},
                                                                {"start_date", "2026-10-10"},
                                                                {"useful_life", 5},
                                                                {"residual_rate", 0.05},
                                                                {"method", "straight_line"}});
        QVERIFY2(added.code() == codes::kOk, qPrintable(added.message()));
        const qint64 asset = json::integerOr(added.data(), "id", 0);

        // The asset was bought in October 2026, so May 2027 and December 2026 both fall after its
        // purchase and are refused for the start of the books alone.
        verifyBeforeStart(post(u"fixed-assets"_s, Json{{"action", "depreciate"}, {"period", "2027-05"}}));
        verifyBeforeStart(post(u"fixed-assets"_s, Json{{"action", "depreciate"}, {"period", "2026-12"}}));
        verifyBeforeStart(post(u"fixed-assets"_s, Json{{"action", "dispose"},
                                                       {"id", asset},
                                                       {"dispose_type", "SELL"},
                                                       {"dispose_date", "2027-05-20"},
                                                       {"income", 100},
                                                       {"expense", 0}}));
        // Counted before the June run, so it covers just the two depreciations and the disposal
        // refused above.
        QCOMPARE(voucherCount(), qint64(0));
        const ServiceReply june =
            post(u"fixed-assets"_s, Json{{"action", "depreciate"}, {"period", "2027-06"}});
        QVERIFY2(june.code() == codes::kOk, qPrintable(june.message()));
    }

    // Register entries of invoices dated before the start are not entries of the books.
    void invoicesBeforeTheStartStayAllowed() {
        registerBooks("FULL");
        // Dated four months before the start, a day on which a voucher or a hand row would be
        // refused; here the reply must be kOk.
        const ServiceReply reply = post(u"invoices"_s, Json{{"date", "2027-02-02"},
                                                            {"no", "G-1"},
                                                            {"amount", 10},
                                                            {"tax", 0},
                                                            {"direction", "开票"},
                                                            {"partner", ""}});
        QVERIFY2(reply.code() == codes::kOk, qPrintable(reply.message()));
    }
};

// Registers the class with the test runner. The .moc include after it is needed because a class
// with Q_OBJECT is defined in a .cpp file, and it must follow the class definition.
MOSS_TEST(TestAcctBooksStart, unit)
#include "test_acct_books_start.moc"
