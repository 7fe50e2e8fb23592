/*
 * Seeds a running service with two users' records through its HTTP API, then checks the per-day
 * sums it answers and the home screen figures computed from them. initTestCase() signs both users
 * in, adds two ledgers to the database while the service is stopped, and saves the records that
 * the tests share. A record added to that set therefore shifts expected sums in several tests.
 * aDayPastMoneysRangeIsHeldAtTheLargest() adds more records, but for the second user and in 2019,
 * outside the other tests' ranges. The clock is pinned during each test, which fixes the week and
 * year HomeStats shows.
 */
#include "base/seam.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/http_service.h"
#include "core/foundation/net/service_result.h"
#include "core/foundation/offline/record_request_id.h"
#include "core/foundation/security/password_hasher.h"
#include "core/foundation/session/login_manager.h"
#include "core/ledger/ledger_record_query.h"
#include "core/record/record_entry_wire.h"
#include "core/stats/home_stats.h"
#include "support/await_task.h"
#include "support/fakes.h"
#include "support/money_print.h"
#include "support/service_process.h"
#include "support/service_test_bed.h"
#include "support/sign_in.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

// Two accounts on one service. The second one's 999 and 777 fall on days the first one's tests
// sum, so a query that mixed users would show up in the totals.
const QString kRecordStatsE2ePhone = QStringLiteral("13600000021");
const QString kRecordStatsE2eOtherPhone = QStringLiteral("13600000022");

QDate recordStatsE2eD(const char* text) {
    return QDate::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd"));
}

// The parse result is dereferenced directly, so the text has to be a valid amount. Text rather
// than a double keeps a value such as 1.005 exact, which binary floating point cannot hold.
Money recordStatsE2eM(const char* text) {
    return *Money::parse(QString::fromLatin1(text));
}

// Ledger and category are decoded as UTF-8 because the callers pass Chinese names; date, time and
// amount are plain ASCII.
RecordEntry recordStatsE2eRecord(const char* ledger, const char* day, const char* time, const char* category,
                                 const char* amount, bool isExpense, bool isPosted) {
    RecordEntry e;
    e.ledger = QString::fromUtf8(ledger);
    e.date = QDateTime(recordStatsE2eD(day),
                       QTime::fromString(QString::fromLatin1(time), QStringLiteral("HH:mm")));
    e.category = QString::fromUtf8(category);
    e.amount = recordStatsE2eM(amount);
    e.isExpense = isExpense;
    e.isPosted = isPosted;
    // A new id for every record built: the ten equal purchases of the overflow test differ in
    // nothing else.
    e.clientRequestId = newRecordRequestId();
    return e;
}

// "date income expense" per row, amounts as their shortest decimal text.
QStringList rowTexts(const Json& data) {
    // Rows keep the order of the reply, so comparing with an expected list checks the ascending
    // dates as well as the sums. Both amounts must be readable as Money, since the results are
    // dereferenced.
    QStringList out;
    for (const Json& row : data) {
        out.append(json::text(row, "date") + u' ' + Money::fromJson(row["income"])->toDecimalText() + u' ' +
                   Money::fromJson(row["expense"])->toDecimalText());
    }
    return out;
}

// Lets an expected list stand inside QCOMPARE: commas in bare braces would split the macro's
// arguments, while commas inside a call's parentheses do not.
QList<double> recordStatsE2eDoubles(std::initializer_list<double> values) {
    return QList<double>(values);
}

}  // namespace

// The day sums of "/mosstally/record/stats/{phone}" on moss_service over records saved through
// the API, and the statistics of the home screen computed from them end to end.
class TestRecordStatsE2e : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    std::optional<TestEnvironment> environment_;
    std::unique_ptr<ServiceProcessSettings> settings_;
    QString token_;
    QString otherToken_;
    // 15 March 2026 is a Sunday, so the current week is 9–15 March and a chart of the current year
    // ends with March.
    FakeClock clock_{QDateTime(QDate(2026, 3, 15), QTime(12, 0))};
    std::optional<ScopedOverride<Clock>> useClock_;

    // No token is passed here: HttpService::accessTokenProvider has to be returning the token of
    // the phone's owner before the call.
    void save(const QString& phone, RecordEntry e) {
        const ServiceResult result = awaitTask(callService(
            ServiceMethod::post, QStringLiteral("/mosstally/record/save"), recordSaveBody(phone, e)));
        QVERIFY2(result.isOk(), qPrintable(result.message + result.error));
    }

    // Fixed to the first user's phone, whichever token is given. Queries about the second user's
    // phone call service_.get() themselves.
    ServiceReply stats(const QString& query, const QString& token) {
        return awaitTask(service_.get(
            QStringLiteral("/mosstally/record/stats/") + kRecordStatsE2ePhone + u'?' + query, token));
    }

private slots:
    // The order matters: the ledger inserts look the users up by phone, so both sign-ins come
    // first, and the records name those ledgers, so the saves come after the restart.
    void initTestCase() {
        environment_.emplace();
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        token_ = service_.signIn(kRecordStatsE2ePhone);
        otherToken_ = service_.signIn(kRecordStatsE2eOtherPhone);
        QVERIFY(!token_.isEmpty() && !otherToken_.isEmpty());

        // Ledgers of one's own that no endpoint adds yet.
        awaitTask(service_.stop());
        // INSERT from SELECT adds a row only if a user with that phone exists; an unknown phone
        // would insert nothing.
        const char* addLedger =
            "INSERT INTO ledgers (user_id, name, ledger_type, is_system, created_at) "
            "SELECT id, ?, 'personal', 0, '2026-01-01 00:00:00' FROM users WHERE phone = ?";
        QVERIFY(service_.execWhileStopped(QString::fromUtf8(addLedger),
                                          {QStringLiteral("家庭"), kRecordStatsE2ePhone}));
        QVERIFY(service_.execWhileStopped(QString::fromUtf8(addLedger),
                                          {QStringLiteral("店铺"), kRecordStatsE2eOtherPhone}));
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        // save() goes through callService(), which is not handed service_, so these settings are
        // in place before the first record is saved.
        settings_ = std::make_unique<ServiceProcessSettings>(service_);

        // The lambda reads token_ at each call. Swapping the provider is how this class changes
        // the user it saves as.
        HttpService::accessTokenProvider = [this] { return token_; };
        // Two expenses of 0.1 and 0.2 on one day show whether sums are exact: added as doubles
        // they would give 0.30000000000000004.
        save(kRecordStatsE2ePhone,
             recordStatsE2eRecord("私人", "2026-03-09", "09:00", "餐饮", "0.1", true, true));
        save(kRecordStatsE2ePhone,
             recordStatsE2eRecord("私人", "2026-03-09", "12:00", "餐饮", "0.2", true, true));
        save(kRecordStatsE2ePhone,
             recordStatsE2eRecord("私人", "2026-03-09", "18:00", "工资", "1.005", false, true));
        // This day has an unposted expense and a posted income, so a filter on posted empties one
        // side but keeps the row.
        save(kRecordStatsE2ePhone,
             recordStatsE2eRecord("个体户", "2026-03-10", "10:00", "进货", "50", true, false));
        save(kRecordStatsE2ePhone,
             recordStatsE2eRecord("个体户", "2026-03-10", "11:00", "货款", "200.5", false, true));
        save(kRecordStatsE2ePhone,
             recordStatsE2eRecord("家庭", "2026-03-12", "20:00", "居住", "2000", true, true));
        // The sole record of 15 March is unposted, so the day vanishes under a posted filter. At
        // 23:59 it also tests that the end date counts in full.
        save(kRecordStatsE2ePhone,
             recordStatsE2eRecord("私人", "2026-03-15", "23:59", "红包", "8.8", false, false));
        // Lies outside the week and in the previous year, so it reaches the cumulative figures and
        // the chart over all years but not the week's.
        save(kRecordStatsE2ePhone,
             recordStatsE2eRecord("私人", "2025-12-31", "23:59", "餐饮", "30", true, true));
        // Another user's records on the same days never count.
        HttpService::accessTokenProvider = [this] { return otherToken_; };
        save(kRecordStatsE2eOtherPhone,
             recordStatsE2eRecord("私人", "2026-03-09", "09:00", "餐饮", "999", true, true));
        save(kRecordStatsE2eOtherPhone,
             recordStatsE2eRecord("店铺", "2026-03-10", "09:00", "进货", "777", true, true));
        HttpService::accessTokenProvider = [this] { return token_; };
    }

    // The provider's lambda captures this, so it is cleared before the object goes away. The
    // settings were built from service_ and are released before it stops.
    void cleanupTestCase() {
        HttpService::accessTokenProvider = nullptr;
        settings_.reset();
        environment_.reset();
        awaitTask(service_.stop());
    }

    // QtTest runs init() before each test and data row but not before initTestCase(), so the
    // pinned clock does not cover the seeding.
    void init() { useClock_.emplace(clock_); }
    void cleanup() { useClock_.reset(); }

    // One row per day with records, ascending, each side summed exactly (0.1 + 0.2 is 0.3).
    void daySums_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("rows");
        const QString week = QStringLiteral("start=2026-03-09&end=2026-03-15");
        const QStringList all{"2026-03-09 1.005 0.3", "2026-03-10 200.5 50", "2026-03-12 0 2000",
                              "2026-03-15 8.8 0"};
        QTest::newRow("all own ledgers") << week << all;
        QTest::newRow("全部") << week + QStringLiteral("&ledger=%E5%85%A8%E9%83%A8") << all;
        // The 50 spent on 10 March is unposted and drops to 0, while the 200.5 income keeps that
        // day. 15 March has nothing posted and gets no row.
        QTest::newRow("posted") << week + QStringLiteral("&is_posted=true")
                                << QStringList{"2026-03-09 1.005 0.3", "2026-03-10 200.5 0",
                                               "2026-03-12 0 2000"};
        QTest::newRow("unposted") << week + QStringLiteral("&is_posted=false")
                                  << QStringList{"2026-03-10 0 50", "2026-03-15 8.8 0"};
        QTest::newRow("empty is_posted") << week + QStringLiteral("&is_posted=") << all;
        QTest::newRow("私人") << week + QStringLiteral("&ledger=%E7%A7%81%E4%BA%BA")
                              << QStringList{"2026-03-09 1.005 0.3", "2026-03-15 8.8 0"};
        // Both ends are inclusive: the first and last day of the range each bring their row.
        QTest::newRow("across a year end") << QStringLiteral("start=2025-12-31&end=2026-03-09")
                                           << QStringList{"2025-12-31 0 30", "2026-03-09 1.005 0.3"};
        QTest::newRow("one day") << QStringLiteral("start=2026-03-10&end=2026-03-10")
                                 << QStringList{"2026-03-10 200.5 50"};
        // A reversed range is answered as a success with no rows, not refused.
        QTest::newRow("start after end")
            << QStringLiteral("start=2026-03-15&end=2026-03-09") << QStringList{};
        QTest::newRow("no records") << QStringLiteral("start=2020-01-01&end=2020-12-31") << QStringList{};
    }
    void daySums() {
        QFETCH(QString, query);
        const ServiceReply reply = stats(query, token_);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.code(), 1000);
        QVERIFY(reply.data().is_array());
        // Three members in all, date, income and expense, with the amounts as JSON numbers rather
        // than strings.
        for (const Json& row : reply.data()) {
            QCOMPARE(row.size(), size_t(3));
            QCOMPARE(row.begin().key(), std::string("date"));
            QVERIFY(row["income"].is_number() && row["expense"].is_number());
        }
        QTEST(rowTexts(reply.data()), "rows");
    }

    // The id of an own ledger wins over the name sent with it.
    void ledgerIdScopesTheSums() {
        const qint64 business = service_.ledgerIdOf(kRecordStatsE2ePhone, QStringLiteral("个体户"));
        // The query names 私人 but carries the id of 个体户, and the expected row is the latter's.
        // arg() fills the lowest-numbered marker, so %1 is replaced while the %81 inside the
        // percent-encoded name stays as it is.
        const ServiceReply reply =
            stats(QStringLiteral("start=2026-03-09&end=2026-03-15&ledger=%E7%A7%81%E4%BA%BA&ledger_id=%1")
                      .arg(business),
                  token_);
        QCOMPARE(reply.code(), 1000);
        QCOMPARE(rowTexts(reply.data()), QStringList{"2026-03-10 200.5 50"});
    }

    // Status and code are checked separately because neither settles the case alone: 2003 comes
    // with 400 for bad parameters and with 403 for a foreign phone.
    void refusals_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("code");
        const QString base =
            QStringLiteral("/mosstally/record/stats/") + kRecordStatsE2ePhone + QStringLiteral("?");
        QTest::newRow("no end") << base + "start=2026-03-09" << true << 400 << 2003;
        QTest::newRow("impossible day") << base + "start=2026-02-30&end=2026-03-01" << true << 400 << 2003;
        QTest::newRow("is_posted neither true nor false")
            << base + "start=2026-03-09&end=2026-03-15&is_posted=yes" << true << 400 << 2003;
        QTest::newRow("ledger_id no integer")
            << base + "start=2026-03-09&end=2026-03-15&ledger_id=abc" << true << 400 << 2003;
        // A ledger the user does not own is refused inside a 200 reply, so a caller that looks at
        // the HTTP status alone would miss it.
        QTest::newRow("another user's ledger by name")
            << base + "start=2026-03-09&end=2026-03-15&ledger=%E5%BA%97%E9%93%BA" << true << 200 << 3507;
        QTest::newRow("another user's phone")
            << QStringLiteral("/mosstally/record/stats/") + kRecordStatsE2eOtherPhone +
                   "?start=2026-03-09&end=2026-03-15"
            << true << 403 << 2003;
        QTest::newRow("no token") << base + "start=2026-03-09&end=2026-03-15" << false << 401 << 3107;
    }
    void refusals() {
        QFETCH(QString, path);
        QFETCH(bool, withToken);
        const ServiceReply reply = awaitTask(service_.get(path, withToken ? token_ : QString()));
        QTEST(reply.status, "status");
        QTEST(reply.code(), "code");
    }

    // Ten records near the largest amount one record takes pass a 64-bit sum of millionths: the
    // day answers Money's largest whole yuan and the days after it are still there. (Another user's
    // records, so the other figures stay as they are.)
    void aDayPastMoneysRangeIsHeldAtTheLargest() {
        HttpService::accessTokenProvider = [this] { return otherToken_; };
        // Ten times 999999999999 is 9999999999990 yuan, or about 9.99e18 millionths, above the
        // 64-bit limit of about 9.22e18. Nine such records, about 9.0e18, would still fit.
        for (int i = 0; i < 10; ++i)
            save(kRecordStatsE2eOtherPhone,
                 recordStatsE2eRecord("店铺", "2019-06-01", "10:00", "进货", "999999999999", true, true));
        save(kRecordStatsE2eOtherPhone,
             recordStatsE2eRecord("店铺", "2019-06-01", "11:00", "货款", "0.5", false, true));
        save(kRecordStatsE2eOtherPhone,
             recordStatsE2eRecord("店铺", "2019-06-02", "10:00", "进货", "12.34", true, true));
        HttpService::accessTokenProvider = [this] { return token_; };
        const ServiceReply reply =
            awaitTask(service_.get(QStringLiteral("/mosstally/record/stats/") + kRecordStatsE2eOtherPhone +
                                       QStringLiteral("?start=2019-06-01&end=2019-06-30"),
                                   otherToken_));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.code(), 1000);
        // The 64-bit maximum 9223372036854775807, read as millionths, cut to whole yuan. The
        // income side of the same day keeps its exact 0.5, so the limit applies to each side
        // separately.
        const QString largest = QStringLiteral("9223372036854");
        QCOMPARE(rowTexts(reply.data()), (QStringList{QStringLiteral("2019-06-01 0.5 ") + largest,
                                                      QStringLiteral("2019-06-02 0 12.34")}));
    }

    // The counterpart by id of the refusal by name: a real ledger id of the second user gets the
    // same 3507.
    void anotherUsersLedgerIdIsRefused() {
        const qint64 shop = service_.ledgerIdOf(kRecordStatsE2eOtherPhone, QStringLiteral("店铺"));
        QVERIFY(shop > 0);
        const ServiceReply reply =
            stats(QStringLiteral("start=2026-03-09&end=2026-03-15&ledger_id=%1").arg(shop), token_);
        QCOMPARE(reply.code(), 3507);
    }

    // The home screen's statistics over the real service: the week of 9–15 March in every ledger,
    // first with both filters on posted, then with the expense filter on all.
    void weekFiguresEndToEnd() {
        // Posted sums of the week: income 1.005 + 200.5 = 201.505, expense 0.3 + 2000 = 2000.3.
        // The cumulative expense adds the 30 of 31 December, giving 2030.3.
        LoginManager manager;
        signIn(manager, kRecordStatsE2ePhone, TestSession::tokenOnly(token_));
        awaitTask(manager.updateCurrentLedger(QStringLiteral("全部")));
        HomeStats stats(kRecordStatsE2ePhone, manager);
        awaitTask(stats.fetchChartData());
        QCOMPARE(stats.seriesLabels(), (QStringList{"3/9", "3/10", "3/11", "3/12", "3/13", "3/14", "3/15"}));
        QCOMPARE(stats.incomeSeries(), recordStatsE2eDoubles({1.005, 200.5, 0, 0, 0, 0, 0}));
        QCOMPARE(stats.expenseSeries(), recordStatsE2eDoubles({0.3, 0, 0, 2000, 0, 0, 0}));
        QCOMPARE(stats.periodIncome(), recordStatsE2eM("201.505"));
        QCOMPARE(stats.periodExpense(), recordStatsE2eM("2000.3"));
        QCOMPARE(stats.cumulativeIncome(), recordStatsE2eM("201.505"));
        QCOMPARE(stats.cumulativeExpense(), recordStatsE2eM("2030.3"));
        // Three records on the 9th, two on the 10th and one each on the 12th and 15th. The
        // unposted ones are counted here, although the sums leave them out.
        QCOMPARE(stats.periodRecords().size(), 7);

        // The unposted 50 now joins both expense totals. The income figures must not move, as each
        // side has its own filter.
        stats.setExpenseFilter(StatsFilter::all);
        awaitTask(stats.fetchChartData());
        QCOMPARE(stats.expenseSeries(), recordStatsE2eDoubles({0.3, 50, 0, 2000, 0, 0, 0}));
        QCOMPARE(stats.incomeSeries(), recordStatsE2eDoubles({1.005, 200.5, 0, 0, 0, 0, 0}));
        QCOMPARE(stats.periodExpense(), recordStatsE2eM("2050.3"));
        QCOMPARE(stats.cumulativeExpense(), recordStatsE2eM("2080.3"));
        QCOMPARE(stats.cumulativeIncome(), recordStatsE2eM("201.505"));
    }

    void yearAllAndDayEndToEnd() {
        LoginManager manager;
        signIn(manager, kRecordStatsE2ePhone, TestSession::tokenOnly(token_));
        HomeStats stats(kRecordStatsE2ePhone, manager);

        // 私人 only, both filters on posted.
        stats.period().chartMode = ChartMode::year;
        // January and February appear as zeros though they have no records. The 2000 of 家庭 is
        // absent because this manager has not been switched to 全部.
        awaitTask(stats.fetchChartData());
        QCOMPARE(stats.seriesLabels(), (QStringList{"1月", "2月", "3月"}));
        QCOMPARE(stats.expenseSeries(), recordStatsE2eDoubles({0, 0, 0.3}));
        QCOMPARE(stats.incomeSeries(), recordStatsE2eDoubles({0, 0, 1.005}));

        stats.period().chartMode = ChartMode::all;
        awaitTask(stats.fetchChartData());
        // The 30 from December 2025 and the 0.3 from March 2026 sit in neighbouring slots, the
        // last two of eight, so a slot here is a year rather than a month.
        QCOMPARE(stats.seriesLabels().size(), 8);
        QCOMPARE(stats.expenseSeries(), recordStatsE2eDoubles({0, 0, 0, 0, 0, 0, 30, 0.3}));

        stats.period().chartMode = ChartMode::day;
        stats.period().dayTarget = recordStatsE2eD("2026-03-09");
        awaitTask(stats.fetchChartData());
        // The three 私人 records of 9 March. The two meals merge into one category total of 0.3, and
        // the wage stands alone on the income side.
        QCOMPARE(stats.entries().size(), 3);
        QCOMPARE(stats.expenseSeries(), recordStatsE2eDoubles({0.3}));
        QCOMPARE(stats.expenseCategoryTotals(),
                 (QList<CategoryTotal>{{QStringLiteral("餐饮"), recordStatsE2eM("0.3")}}));
        QCOMPARE(stats.incomeCategoryTotals(),
                 (QList<CategoryTotal>{{QStringLiteral("工资"), recordStatsE2eM("1.005")}}));
    }
};

// Q_OBJECT in a class defined in a .cpp file needs the moc output included in that same file,
// after the class.
MOSS_TEST(TestRecordStatsE2e, e2e)
#include "test_record_stats_e2e.moc"
