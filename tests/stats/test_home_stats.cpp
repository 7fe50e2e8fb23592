#include "base/seam.h"
#include "core/foundation/session/login_manager.h"
#include "core/stats/home_stats.h"
#include "core/ui/failure_text.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/fakes.h"
#include "support/metatypes.h"
#include "support/money_print.h"
#include "support/sign_in.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTest>
#include <numeric>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kHomeStatsPhone = QStringLiteral("13800138000");
const QString kHomeStatsStatsPath = QStringLiteral("/mosstally/record/stats/13800138000");
const QString kHomeStatsListPath = QStringLiteral("/mosstally/record/list/13800138000");
const QString kLoadFailed = QStringLiteral("数据加载失败，请检查网络后重试");
const QString kOptionalFailure = QStringLiteral("首页可选数据操作失败（已忽略）：");
// Wednesday 11 March 2026: week 3 of March (9–15) is today's week.
const QDateTime kHomeStatsNow(QDate(2026, 3, 11), QTime(10, 0));
// The start of every cumulative request while the earliest record date is unknown.
const QString kMinDay = QStringLiteral("2019-01-01");

QDate homeStatsD(const char* text) {
    return QDate::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd"));
}

Money homeStatsM(const char* text) {
    return *Money::parse(QString::fromLatin1(text));
}

Json parse(const char* text) {
    return *json::parse(QByteArray(text));
}

Json homeStatsStatsRow(const char* date, double income, double expense) {
    Json row = Json::object();
    row["date"] = date;
    row["income"] = income;
    row["expense"] = expense;
    return row;
}

Json rows(std::initializer_list<Json> items) {
    Json list = Json::array();
    for (const Json& item : items) list.push_back(item);
    return list;
}

// A row of the record list.
Json homeStatsListRow(qint64 id, const char* date, const char* time, const char* category, double amount,
                      bool isExpense, bool isPosted = true, const char* ledger = "私人") {
    Json row = Json::object();
    row["id"] = id;
    row["category"] = category;
    row["amount"] = amount;
    row["description"] = "";
    row["is_expense"] = isExpense;
    row["is_posted"] = isPosted;
    row["has_attachment"] = false;
    row["ledger"] = ledger;
    if (date) row["record_date"] = date;
    if (time) row["record_time"] = time;
    return row;
}

RecordEntry homeStatsEntry(const char* day, const char* time, const char* category, const char* amount,
                           bool isExpense = true, bool isPosted = true, const char* ledger = "私人") {
    RecordEntry e;
    e.date =
        QDateTime(homeStatsD(day), QTime::fromString(QString::fromLatin1(time), QStringLiteral("HH:mm")));
    e.category = QString::fromUtf8(category);
    e.amount = homeStatsM(amount);
    e.isExpense = isExpense;
    e.isPosted = isPosted;
    e.ledger = QString::fromUtf8(ledger);
    return e;
}

QList<double> homeStatsDoubles(std::initializer_list<double> values) {
    return QList<double>(values);
}

// "-" for a query key that is absent.
QString keyOf(const FakeRequest& request, const QString& key) {
    return request.queryItems.hasQueryItem(key) ? request.queryValue(key) : QStringLiteral("-");
}

QStringList homeStatsCategories(const QList<RecordEntry>& entries) {
    QStringList out;
    for (const RecordEntry& e : entries) out.append(e.category);
    return out;
}

}  // namespace

// The statistics reloads against a scripted service: what each request carries, how the replies
// become the figures in every mode, the fallbacks to the home screen's record list, and the
// mends: the filters apart, a failed fetch with nothing to compute from, an older reload's late
// reply, and malformed replies.
class TestHomeStats : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> environment_;
    FakeClock clock_{kHomeStatsNow};
    std::optional<ScopedOverride<Clock>> useClock_;
    std::unique_ptr<FakeService> service_;
    std::unique_ptr<FakeServiceSettings> settings_;
    std::unique_ptr<LoginManager> manager_;
    std::unique_ptr<HomeStats> stats_;
    std::optional<LogCapture> log_;

    void fetch(std::optional<ChartType> type = std::nullopt) { awaitTask(stats_->fetchChartData(type)); }

    // Stats requests of the shown period (the cumulative ones start at the lower bound).
    QList<FakeRequest> periodStatsRequests() const {
        QList<FakeRequest> out;
        for (const FakeRequest& r : service_->requestsTo(kHomeStatsStatsPath))
            if (r.queryValue(QStringLiteral("start")) != kMinDay) out.append(r);
        return out;
    }
    QList<FakeRequest> cumulativeRequests() const {
        QList<FakeRequest> out;
        for (const FakeRequest& r : service_->requestsTo(kHomeStatsStatsPath))
            if (r.queryValue(QStringLiteral("start")) == kMinDay) out.append(r);
        return out;
    }

    void useLedger(const QString& name, std::optional<qint64> id = std::nullopt, bool shared = false) {
        awaitTask(manager_->updateCurrentLedger(
            name, {.ledgerId = id,
                   .isShared = shared,
                   .permission = shared ? SharePermission::read : SharePermission::none}));
    }

    // The shown period's rows by start day; the cumulative ones and the rest answer [].
    void answerStats(std::function<FakeReply(const QString& start, const FakeRequest&)> byStart) {
        service_->on("GET", kHomeStatsStatsPath, [byStart](const FakeRequest& r) {
            return byStart(r.queryValue(QStringLiteral("start")), r);
        });
    }
    void answerList(std::function<FakeReply(const QString& start, const FakeRequest&)> byStart) {
        service_->on("GET", kHomeStatsListPath, [byStart](const FakeRequest& r) {
            return byStart(r.queryValue(QStringLiteral("start")), r);
        });
    }

private slots:
    void init() {
        environment_.emplace();
        clock_.set(kHomeStatsNow);
        useClock_.emplace(clock_);
        service_ = std::make_unique<FakeService>();
        settings_ = std::make_unique<FakeServiceSettings>(*service_);
        manager_ = std::make_unique<LoginManager>();
        signIn(*manager_, kHomeStatsPhone, TestSession::tokenOnly());
        stats_ = std::make_unique<HomeStats>(kHomeStatsPhone, *manager_);
        service_->on("GET", kHomeStatsStatsPath, FakeReply::envelope(1000, Json::array()));
        service_->on("GET", kHomeStatsListPath, FakeReply::envelope(1000, Json::array()));
        log_.emplace(LogLevel::info);
    }

    void cleanup() {
        log_.reset();
        stats_.reset();
        manager_.reset();
        settings_.reset();
        service_.reset();
        useClock_.reset();
        environment_.reset();
    }

    // The service filters by posted state only when both filters agree; each cumulative request
    // carries its own side's filter; every request carries the ledger keys.
    void requestsCarryFiltersAndLedger_data() {
        QTest::addColumn<QString>("ledger");
        QTest::addColumn<qint64>("ledgerId");
        QTest::addColumn<StatsFilter>("expenseFilter");
        QTest::addColumn<StatsFilter>("incomeFilter");
        QTest::addColumn<QString>("periodPosted");
        // Expense side, income side; one read serves both when the filters agree.
        QTest::addColumn<QStringList>("cumulativePosted");
        QTest::addColumn<QString>("ledgerKey");
        QTest::addColumn<QString>("ledgerIdKey");
        const auto posted = StatsFilter::posted, unposted = StatsFilter::unposted, all = StatsFilter::all;
        QTest::newRow("both posted") << "私人" << qint64(0) << posted << posted << "true"
                                     << QStringList{"true"} << "私人"
                                     << "-";
        QTest::newRow("expense posted, income all")
            << "私人" << qint64(0) << posted << all << "-" << QStringList{"true", "-"} << "私人"
            << "-";
        QTest::newRow("both unposted")
            << "个体户" << qint64(0) << unposted << unposted << "false" << QStringList{"false"} << "个体户"
            << "-";
        QTest::newRow("both all") << "私人" << qint64(0) << all << all << "-" << QStringList{"-"} << "私人"
                                  << "-";
        QTest::newRow("all ledgers") << "全部" << qint64(0) << posted << unposted << "-"
                                     << QStringList{"true", "false"} << "-"
                                     << "-";
        QTest::newRow("shared ledger 17")
            << "家庭" << qint64(17) << posted << posted << "true" << QStringList{"true"} << "家庭"
            << "17";
    }
    void requestsCarryFiltersAndLedger() {
        QFETCH(QString, ledger);
        QFETCH(qint64, ledgerId);
        QFETCH(StatsFilter, expenseFilter);
        QFETCH(StatsFilter, incomeFilter);
        QFETCH(QStringList, cumulativePosted);
        useLedger(ledger, ledgerId > 0 ? std::optional<qint64>(ledgerId) : std::nullopt, ledgerId > 0);
        stats_->setExpenseFilter(expenseFilter);
        stats_->setIncomeFilter(incomeFilter);
        fetch();

        const QList<FakeRequest> period = periodStatsRequests();
        QCOMPARE(period.size(), 1);
        QCOMPARE(period[0].queryValue(QStringLiteral("start")), QStringLiteral("2026-03-09"));
        QCOMPARE(period[0].queryValue(QStringLiteral("end")), QStringLiteral("2026-03-15"));
        QTEST(keyOf(period[0], QStringLiteral("is_posted")), "periodPosted");

        const QList<FakeRequest> cumulative = cumulativeRequests();
        QCOMPARE(cumulative.size(), cumulativePosted.size());
        QStringList sent;
        for (const FakeRequest& r : cumulative) {
            QCOMPARE(r.queryValue(QStringLiteral("end")), QStringLiteral("2026-03-11"));
            sent.append(keyOf(r, QStringLiteral("is_posted")));
        }
        // The two go together; either may arrive first.
        std::sort(sent.begin(), sent.end());
        std::sort(cumulativePosted.begin(), cumulativePosted.end());
        QCOMPARE(sent, cumulativePosted);

        const QList<FakeRequest> list = service_->requestsTo(kHomeStatsListPath);
        QCOMPARE(list.size(), 1);
        QCOMPARE(keyOf(list[0], QStringLiteral("is_posted")), QStringLiteral("-"));
        QCOMPARE(list[0].queryValue(QStringLiteral("start")), QStringLiteral("2026-03-09"));
        for (const FakeRequest& r : service_->requests()) {
            QTEST(keyOf(r, QStringLiteral("ledger")), "ledgerKey");
            QTEST(keyOf(r, QStringLiteral("ledger_id")), "ledgerIdKey");
        }
    }

    void weekFiguresFromTheService() {
        answerStats([](const QString& start, const FakeRequest&) {
            if (start != QStringLiteral("2026-03-09")) return FakeReply::envelope(1000, Json::array());
            return FakeReply::envelope(1000, rows({homeStatsStatsRow("2026-03-10", 0, 8.5),
                                                   homeStatsStatsRow("2026-03-12", 100, 0.1),
                                                   homeStatsStatsRow("2026-03-15", 0.2, 0)}));
        });
        fetch();
        QCOMPARE(stats_->seriesLabels(),
                 (QStringList{"3/9", "3/10", "3/11", "3/12", "3/13", "3/14", "3/15"}));
        QCOMPARE(stats_->incomeSeries(), homeStatsDoubles({0, 0, 0, 100, 0, 0, 0.2}));
        QCOMPARE(stats_->expenseSeries(), homeStatsDoubles({0, 8.5, 0, 0.1, 0, 0, 0}));
        QCOMPARE(stats_->periodIncome(), homeStatsM("100.2"));
        QCOMPARE(stats_->periodExpense(), homeStatsM("8.6"));
        QVERIFY(stats_->chartRevision() > 0);
    }

    // One point per day of a month, per month of a year (to this month in this year), per year
    // since 2019.
    void pointsOfEachMode_data() {
        QTest::addColumn<ChartMode>("mode");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QStringList>("labels");
        QStringList days;
        for (int i = 1; i <= 30; ++i) days.append(QString::number(i) + u'日');
        QTest::newRow("november") << ChartMode::month << -4 << "2025-11-01" << days;
        QTest::newRow("this year") << ChartMode::year << 0 << "2026-01-01"
                                   << QStringList{"1月", "2月", "3月"};
        QTest::newRow("last year") << ChartMode::year << -1 << "2025-01-01"
                                   << QStringList{"1月", "2月", "3月", "4月",  "5月",  "6月",
                                                  "7月", "8月", "9月", "10月", "11月", "12月"};
        QTest::newRow("all") << ChartMode::all << 0 << "2019-01-01"
                             << QStringList{"19年", "20年", "21年", "22年", "23年", "24年", "25年", "26年"};
    }
    void pointsOfEachMode() {
        QFETCH(ChartMode, mode);
        QFETCH(QString, start);
        QFETCH(int, offset);
        stats_->period().chartMode = mode;
        stats_->period().periodOffset = offset;
        answerStats([start](const QString& first, const FakeRequest& r) {
            // The whole history is asked for once more (cumulative); those rows count too.
            if (first != start) return FakeReply::envelope(1000, Json::array());
            if (keyOf(r, QStringLiteral("is_posted")) != QStringLiteral("true"))
                return FakeReply::envelope(1000, Json::array());
            return FakeReply::envelope(
                1000, rows({homeStatsStatsRow("2025-11-30", 1, 2), homeStatsStatsRow("2026-02-14", 3, 4)}));
        });
        fetch();
        QTEST(stats_->seriesLabels(), "labels");
        QCOMPARE(stats_->incomeSeries().size(), stats_->seriesLabels().size());
        QCOMPARE(periodStatsRequests().size() + cumulativeRequests().size(), 2);
    }

    // Each cumulative side reads its own reply: expense from the expense filter's, income from the
    // income filter's. A side that was refused, failed or could not be read leaves no figure on
    // either side, not even one summed from the home list: the failure text stands instead.
    void cumulativeTotals_data() {
        QTest::addColumn<FakeReply>("postedReply");    // answers the expense side (posted)
        QTest::addColumn<FakeReply>("unpostedReply");  // answers the income side (unposted)
        QTest::addColumn<Money>("expense");
        QTest::addColumn<Money>("income");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("logged");
        const FakeReply postedRows = FakeReply::envelope(
            1000,
            rows({homeStatsStatsRow("2024-01-01", 1000, 30), homeStatsStatsRow("2025-01-01", 1000, 0.3)}));
        const FakeReply unpostedRows = FakeReply::envelope(
            1000, rows({homeStatsStatsRow("2024-01-01", 7, 2000), homeStatsStatsRow("2026-01-01", 0.07, 0)}));
        QTest::newRow("both read") << postedRows << unpostedRows << homeStatsM("30.3") << homeStatsM("7.07")
                                   << QString() << false;
        QTest::newRow("expense refused") << FakeReply::envelope(5001) << unpostedRows << Money() << Money()
                                         << refusalCodeText(5001) << true;
        QTest::newRow("income dropped")
            << postedRows << FakeReply::dropped() << Money() << Money() << kLoadFailed << true;
        QTest::newRow("expense malformed")
            << FakeReply::envelope(1000, parse(R"([{"date": "2024-01-01", "expense": "30"}])"))
            << unpostedRows << Money() << Money() << kLoadFailed << true;
    }
    void cumulativeTotals() {
        QFETCH(FakeReply, postedReply);
        QFETCH(FakeReply, unpostedReply);
        stats_->setExpenseFilter(StatsFilter::posted);
        stats_->setIncomeFilter(StatsFilter::unposted);
        stats_->setEntries({homeStatsEntry("2020-01-01", "09:00", "工资", "5", false, false),
                            homeStatsEntry("2026-03-10", "09:00", "餐饮", "2"),
                            homeStatsEntry("2026-03-10", "10:00", "餐饮", "40", true, false),
                            homeStatsEntry("2026-03-10", "11:00", "奖金", "60", false, true)});
        answerStats([&](const QString& start, const FakeRequest& r) {
            if (start != kMinDay) return FakeReply::envelope(1000, Json::array());
            return keyOf(r, QStringLiteral("is_posted")) == QStringLiteral("true") ? postedReply
                                                                                   : unpostedReply;
        });
        fetch();
        QTEST(stats_->cumulativeExpense(), "expense");
        QTEST(stats_->cumulativeIncome(), "income");
        QTEST(stats_->cumulativeFailure(), "failure");
        QTEST(!log_->linesContaining(kOptionalFailure).isEmpty(), "logged");
    }

    // Expense posted, income all: the service sums every record of the period (no "is_posted"),
    // so the series come from the period's records through the two filters, zeros included.
    void filtersApartComputeFromRecords() {
        stats_->setIncomeFilter(StatsFilter::all);
        answerStats([](const QString& start, const FakeRequest&) {
            if (start != QStringLiteral("2026-03-09")) return FakeReply::envelope(1000, Json::array());
            return FakeReply::envelope(1000, rows({homeStatsStatsRow("2026-03-10", 20, 80)}));
        });
        answerList([](const QString&, const FakeRequest&) {
            return FakeReply::envelope(
                1000, rows({homeStatsListRow(1, "2026-03-10", "09:00", "餐饮", 30, true, true),
                            homeStatsListRow(2, "2026-03-10", "10:00", "购物", 50, true, false),
                            homeStatsListRow(3, "2026-03-11", "11:00", "红包", 20, false, false),
                            homeStatsListRow(4, "2026-03-11", "12:00", "餐饮", 9, true, true, "个体户")}));
        });
        fetch();
        QCOMPARE(stats_->seriesLabels().size(), 7);
        QCOMPARE(stats_->expenseSeries(), homeStatsDoubles({0, 30, 0, 0, 0, 0, 0}));
        QCOMPARE(stats_->incomeSeries(), homeStatsDoubles({0, 0, 20, 0, 0, 0, 0}));
        QCOMPARE(stats_->periodExpense(), homeStatsM("30"));
        QCOMPARE(stats_->periodIncome(), homeStatsM("20"));

        // None of the records passes: zeros, not the service's unfiltered 80.
        answerList([](const QString&, const FakeRequest&) {
            return FakeReply::envelope(
                1000, rows({homeStatsListRow(2, "2026-03-10", "10:00", "购物", 50, true, false)}));
        });
        fetch();
        QCOMPARE(stats_->seriesLabels(),
                 (QStringList{"3/9", "3/10", "3/11", "3/12", "3/13", "3/14", "3/15"}));
        QCOMPARE(stats_->expenseSeries(), homeStatsDoubles({0, 0, 0, 0, 0, 0, 0}));
        QCOMPARE(stats_->incomeSeries(), homeStatsDoubles({0, 0, 0, 0, 0, 0, 0}));
        QCOMPARE(stats_->periodExpense(), Money());
    }

    // With the filters agreeing the service's figures are already filtered, and they stay when no
    // record passes or every amount is 0.
    void filtersAgreeingKeepTheServicesFigures() {
        answerStats([](const QString& start, const FakeRequest&) {
            if (start != QStringLiteral("2026-03-09")) return FakeReply::envelope(1000, Json::array());
            return FakeReply::envelope(1000, rows({homeStatsStatsRow("2026-03-10", 0, 80)}));
        });
        answerList([](const QString&, const FakeRequest&) {
            return FakeReply::envelope(
                1000, rows({homeStatsListRow(2, "2026-03-10", "10:00", "购物", 50, true, false),
                            homeStatsListRow(3, "2026-03-11", "10:00", "餐饮", 0, true, true)}));
        });
        fetch();
        QCOMPARE(stats_->expenseSeries(), homeStatsDoubles({0, 80, 0, 0, 0, 0, 0}));
        QCOMPARE(stats_->periodExpense(), homeStatsM("80"));
    }

    // The period's records summed as the service had summed them change nothing: the chart is not
    // made anew when they arrive (a year of them lands seconds after the service's figures).
    void recordsAgreeingWithTheServiceRedrawNothing_data() {
        QTest::addColumn<bool>("agreeing");
        QTest::newRow("the same figures") << true;
        QTest::newRow("other figures") << false;
    }
    void recordsAgreeingWithTheServiceRedrawNothing() {
        QFETCH(bool, agreeing);
        answerStats([](const QString& start, const FakeRequest&) {
            if (start != QStringLiteral("2026-03-09")) return FakeReply::envelope(1000, Json::array());
            return FakeReply::envelope(1000, rows({homeStatsStatsRow("2026-03-10", 0, 80),
                                                   homeStatsStatsRow("2026-03-12", 12.5, 0)}));
        });
        // The list is held until the service's figures are shown.
        answerList([agreeing](const QString&, const FakeRequest&) {
            return FakeReply::envelope(
                       1000,
                       rows({homeStatsListRow(2, "2026-03-10", "10:00", "购物", agreeing ? 50 : 60, true),
                             homeStatsListRow(3, "2026-03-10", "12:00", "餐饮", 30, true),
                             homeStatsListRow(4, "2026-03-12", "09:00", "工资", 12.5, false)}))
                .held(u"records"_s);
        });
        QCoro::Task<> reload = stats_->fetchChartData(ChartType::line);
        QTRY_COMPARE(stats_->expenseSeries(), homeStatsDoubles({0, 80, 0, 0, 0, 0, 0}));
        QTRY_COMPARE(service_->heldCount(u"records"_s), 1);
        const int shown = stats_->chartRevision();
        QTRY_VERIFY((service_->release(u"records"_s), reload.isReady()));
        awaitTask(std::move(reload));
        QCOMPARE(stats_->periodRecords().size(), 3);
        if (agreeing) {
            QCOMPARE(stats_->chartRevision(), shown);
            QCOMPARE(stats_->expenseSeries(), homeStatsDoubles({0, 80, 0, 0, 0, 0, 0}));
        } else {
            QVERIFY(stats_->chartRevision() > shown);
            QCOMPARE(stats_->expenseSeries(), homeStatsDoubles({0, 90, 0, 0, 0, 0, 0}));
        }
        QCOMPARE(stats_->incomeSeries(), homeStatsDoubles({0, 0, 0, 12.5, 0, 0, 0}));
    }

    // A failed period fetch with nothing to compute from shows the empty state, not the previous
    // period's curve under the new title.
    void failedFetchWithoutRecordsClearsTheFigures_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<bool>("logged");
        QTest::newRow("dropped") << FakeReply::dropped() << true;
        QTest::newRow("not JSON") << FakeReply::raw("<html>", "text/html", 502) << true;
        QTest::newRow("refused") << FakeReply::envelope(5001) << false;
        QTest::newRow("without code")
            << FakeReply::json(parse(R"({"data": [{"date": "2026-03-02", "expense": 1}]})")) << false;
    }
    void failedFetchWithoutRecordsClearsTheFigures() {
        QFETCH(FakeReply, reply);
        answerStats([&](const QString& start, const FakeRequest&) {
            if (start == QStringLiteral("2026-03-09"))
                return FakeReply::envelope(1000, rows({homeStatsStatsRow("2026-03-10", 5, 6)}));
            if (start == QStringLiteral("2026-03-02")) return reply;
            return FakeReply::envelope(1000, Json::array());
        });
        fetch();
        QCOMPARE(stats_->periodExpense(), homeStatsM("6"));
        const int revision = stats_->chartRevision();

        stats_->period().navigateBack();
        log_->clear();
        fetch();
        QVERIFY(stats_->seriesLabels().isEmpty());
        QVERIFY(stats_->incomeSeries().isEmpty());
        QVERIFY(stats_->expenseSeries().isEmpty());
        QCOMPARE(stats_->periodIncome(), Money());
        QCOMPARE(stats_->periodExpense(), Money());
        QVERIFY(stats_->chartRevision() > revision);
        QTEST(!log_->linesContaining(kOptionalFailure).isEmpty(), "logged");
    }

    // A malformed reply is a failed fetch: the figures come from the home list, never from part of
    // the reply.
    void malformedReplyFallsBackToTheHomeList_data() {
        QTest::addColumn<Json>("body");
        QTest::newRow("row not an object")
            << parse(R"({"code": 1000, "data": [{"date": "2026-03-10", "expense": 99}, 3]})");
        QTest::newRow("date a number")
            << parse(R"({"code": 1000, "data": [{"date": 20260310, "expense": 99}]})");
        QTest::newRow("amount a text")
            << parse(R"({"code": 1000, "data": [{"date": "2026-03-10", "expense": "99"}]})");
        QTest::newRow("code a text") << parse(
            R"({"code": "1000", "data": [{"date": "2026-03-10", "expense": 99}]})");
        QTest::newRow("code a fraction")
            << parse(R"({"code": 1000.5, "data": [{"date": "2026-03-10", "expense": 99}]})");
        QTest::newRow("data not a list") << parse(R"({"code": 1000, "data": {"date": "2026-03-10"}})");
    }
    void malformedReplyFallsBackToTheHomeList() {
        QFETCH(Json, body);
        stats_->setEntries({homeStatsEntry("2026-03-10", "09:00", "餐饮", "12.5"),
                            homeStatsEntry("2026-03-10", "20:00", "餐饮", "0.5"),
                            homeStatsEntry("2026-03-12", "09:00", "工资", "300", false)});
        answerStats([&](const QString& start, const FakeRequest&) {
            if (start == QStringLiteral("2026-03-09")) return FakeReply::json(body);
            return FakeReply::envelope(1000, Json::array());
        });
        fetch();
        QCOMPARE(stats_->expenseSeries(), homeStatsDoubles({0, 13, 0, 0, 0, 0, 0}));
        QCOMPARE(stats_->incomeSeries(), homeStatsDoubles({0, 0, 0, 300, 0, 0, 0}));
        QCOMPARE(stats_->periodExpense(), homeStatsM("13"));
        QVERIFY(!log_->linesContaining(kOptionalFailure).isEmpty());
    }

    // No service: the week shows the home list's records per day, the other days 0; the failed
    // record read asks for the toast; the cumulative totals show the failure, no figure.
    void unreachableServiceUsesTheHomeList() {
        service_->on("GET", kHomeStatsStatsPath, FakeReply::dropped());
        service_->on("GET", kHomeStatsListPath, FakeReply::dropped());
        stats_->setEntries({homeStatsEntry("2026-03-09", "08:00", "餐饮", "10"),
                            homeStatsEntry("2026-03-11", "23:59", "交通", "2.5"),
                            homeStatsEntry("2026-03-15", "00:00", "工资", "80", false),
                            homeStatsEntry("2026-03-16", "09:00", "餐饮", "7"),
                            homeStatsEntry("2026-03-10", "09:00", "餐饮", "4", true, false),
                            homeStatsEntry("2026-03-10", "09:00", "进货", "600", true, true, "个体户")});
        QSignalSpy toasts(stats_.get(), &HomeStats::toastRequested);
        fetch();
        QCOMPARE(stats_->seriesLabels(),
                 (QStringList{"3/9", "3/10", "3/11", "3/12", "3/13", "3/14", "3/15"}));
        QCOMPARE(stats_->expenseSeries(), homeStatsDoubles({10, 0, 2.5, 0, 0, 0, 0}));
        QCOMPARE(stats_->incomeSeries(), homeStatsDoubles({0, 0, 0, 0, 0, 0, 80}));
        QCOMPARE(stats_->cumulativeExpense(), Money());
        QCOMPARE(stats_->cumulativeIncome(), Money());
        QCOMPARE(stats_->cumulativeFailure(), kLoadFailed);
        QCOMPARE(stats_->periodFailure(), kLoadFailed);
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts[0][0].toString(), kLoadFailed);
    }

    // When the period's records cannot be read, the records of the period shown before (here one
    // year) never stand in for them: the whole history keeps the service's figures.
    void failedRecordReadKeepsTheServicesFigures() {
        stats_->period().chartMode = ChartMode::year;
        answerList([](const QString& start, const FakeRequest&) {
            if (start != QStringLiteral("2026-01-01")) return FakeReply::dropped();
            return FakeReply::envelope(1000,
                                       rows({homeStatsListRow(1, "2026-01-05", "09:00", "餐饮", 5, true)}));
        });
        answerStats([](const QString& start, const FakeRequest& r) {
            if (start != kMinDay || keyOf(r, QStringLiteral("ledger")) != QStringLiteral("私人"))
                return FakeReply::envelope(1000, Json::array());
            return FakeReply::envelope(
                1000, rows({homeStatsStatsRow("2020-06-01", 0, 100), homeStatsStatsRow("2026-01-05", 0, 5)}));
        });
        fetch();
        QCOMPARE(stats_->periodRecords().size(), 1);

        stats_->period().chartMode = ChartMode::all;
        fetch();
        QCOMPARE(stats_->expenseSeries(), homeStatsDoubles({0, 100, 0, 0, 0, 0, 0, 5}));
        QCOMPARE(stats_->periodExpense(), homeStatsM("105"));
    }

    // A reply of an older reload arriving last writes nothing.
    void staleReplyIsDropped() {
        answerStats([](const QString& start, const FakeRequest&) {
            if (start == QStringLiteral("2026-03-09"))
                return FakeReply::envelope(1000, rows({homeStatsStatsRow("2026-03-10", 0, 111)}))
                    .held(u"older"_s);
            if (start == QStringLiteral("2026-03-02"))
                return FakeReply::envelope(1000, rows({homeStatsStatsRow("2026-03-03", 0, 22)}));
            return FakeReply::envelope(1000, Json::array());
        });
        answerList([](const QString& start, const FakeRequest&) {
            if (start == QStringLiteral("2026-03-09"))
                return FakeReply::envelope(
                           1000, rows({homeStatsListRow(9, "2026-03-10", "09:00", "旧", 111, true)}))
                    .held(u"older"_s);
            return FakeReply::envelope(1000, Json::array());
        });
        QCoro::Task<> older = stats_->fetchChartData();
        stats_->period().navigateBack();
        QCoro::Task<> newer = stats_->fetchChartData();
        awaitTask(std::move(newer));
        // The older replies are answered as they come.
        QTRY_VERIFY((service_->release(u"older"_s), older.isReady()));
        awaitTask(std::move(older));
        QCOMPARE(stats_->seriesLabels(), (QStringList{"3/2", "3/3", "3/4", "3/5", "3/6", "3/7", "3/8"}));
        QCOMPARE(stats_->expenseSeries(), homeStatsDoubles({0, 22, 0, 0, 0, 0, 0}));
        QCOMPARE(stats_->periodExpense(), homeStatsM("22"));
        QVERIFY(stats_->periodRecords().isEmpty());
    }

    // Day mode reads the day's records into the shared list first: other days of the current
    // ledger stay, the day's earlier records go, a save still queued stays until a fetched row
    // carries its request id; then the figures come from the service and the list.
    void dayRecordsReplaceTheDayInTheSharedList_data() {
        QTest::addColumn<QString>("ledger");
        QTest::addColumn<bool>("shared");
        QTest::addColumn<QString>("ledgerKey");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("own ledger") << "私人" << false << "私人"
                                    << QStringList{"昨天", "排队", "早餐", "午饭"};
        QTest::newRow("all ledgers") << "全部" << false << "-"
                                     << QStringList{"昨天", "昨天店里", "排队", "早餐", "午饭"};
        QTest::newRow("shared ledger") << "家庭" << true << "家庭" << QStringList{"排队", "早餐", "午饭"};
    }
    void dayRecordsReplaceTheDayInTheSharedList() {
        QFETCH(QString, ledger);
        QFETCH(bool, shared);
        useLedger(ledger, shared ? std::optional<qint64>(17) : std::nullopt, shared);
        stats_->period().chartMode = ChartMode::day;
        stats_->period().dayTarget = homeStatsD("2026-03-09");
        RecordEntry queued = homeStatsEntry("2026-03-09", "07:00", "排队", "4");
        queued.clientRequestId = QStringLiteral("rec-q1");
        RecordEntry uploaded = homeStatsEntry("2026-03-09", "07:30", "已补传", "6");
        uploaded.clientRequestId = QStringLiteral("rec-q2");
        RecordEntry yesterday = homeStatsEntry("2026-03-08", "12:00", "昨天", "1");
        yesterday.id = 1;
        RecordEntry yesterdayShop =
            homeStatsEntry("2026-03-08", "12:00", "昨天店里", "1", true, true, "个体户");
        yesterdayShop.id = 2;
        RecordEntry old = homeStatsEntry("2026-03-09", "06:00", "旧的", "1");
        old.id = 3;
        stats_->setEntries({yesterday, yesterdayShop, queued, old, uploaded});

        service_->on("GET", kHomeStatsListPath, [](const FakeRequest& r) {
            if (r.queryValue(QStringLiteral("date")) != QStringLiteral("2026-03-09"))
                return FakeReply::envelope(1000, Json::array());
            Json breakfast = homeStatsListRow(10, "2026-03-01", "8:5", "早餐", 10, true);
            breakfast["ledger"] = "家庭";
            Json lunch = homeStatsListRow(11, nullptr, nullptr, "午饭", 6, true, false);
            lunch["client_request_id"] = "rec-q2";
            return FakeReply::envelope(1000, rows({breakfast, lunch}));
        });
        answerStats([](const QString& start, const FakeRequest&) {
            if (start != QStringLiteral("2026-03-09")) return FakeReply::envelope(1000, Json::array());
            return FakeReply::envelope(1000, rows({homeStatsStatsRow("2026-03-09", 0, 99)}));
        });
        QSignalSpy replaced(stats_.get(), &HomeStats::entriesReplaced);
        fetch();

        const QList<FakeRequest> day = service_->requestsTo(kHomeStatsListPath);
        QCOMPARE(day.size(), 1);
        QCOMPARE(keyOf(day[0], QStringLiteral("start")), QStringLiteral("-"));
        QTEST(keyOf(day[0], QStringLiteral("ledger")), "ledgerKey");
        QTEST(homeStatsCategories(stats_->entries()), "kept");
        QCOMPARE(replaced.size(), 1);
        // A fetched row takes the requested day whatever its own; its time is read leniently.
        const RecordEntry& breakfast = stats_->entries()[stats_->entries().size() - 2];
        QCOMPARE(breakfast.date, QDateTime(homeStatsD("2026-03-09"), QTime(8, 5)));
        QCOMPARE(stats_->entries().last().date, QDateTime(homeStatsD("2026-03-09"), QTime(0, 0)));
    }

    // The day's curve and categories come from the shared list through the filters (both posted);
    // the unposted lunch counts nowhere.
    void dayFiguresFromTheSharedList() {
        stats_->period().chartMode = ChartMode::day;
        stats_->period().dayTarget = homeStatsD("2026-03-09");
        service_->on(
            "GET", kHomeStatsListPath,
            FakeReply::envelope(1000, rows({homeStatsListRow(10, nullptr, "08:00", "早餐", 10, true),
                                            homeStatsListRow(11, nullptr, "12:00", "午饭", 6, true, false),
                                            homeStatsListRow(12, nullptr, "13:00", "交通", 2.5, true),
                                            homeStatsListRow(13, nullptr, "18:00", "工资", 300, false)})));
        answerStats([](const QString& start, const FakeRequest&) {
            if (start != QStringLiteral("2026-03-09")) return FakeReply::envelope(1000, Json::array());
            return FakeReply::envelope(1000, rows({homeStatsStatsRow("2026-03-09", 300, 12.5)}));
        });
        fetch();
        QCOMPARE(stats_->seriesLabels(), QStringList{"9日"});
        QCOMPARE(stats_->expenseSeries(), homeStatsDoubles({12.5}));
        QCOMPARE(stats_->incomeSeries(), homeStatsDoubles({300}));
        QCOMPARE(stats_->expenseCategoryTotals(),
                 (QList<CategoryTotal>{{"早餐", homeStatsM("10")}, {"交通", homeStatsM("2.5")}}));
        QCOMPARE(stats_->incomeCategoryTotals(), (QList<CategoryTotal>{{"工资", homeStatsM("300")}}));
        QCOMPARE(stats_->periodExpense(), homeStatsM("12.5"));
        QCOMPARE(stats_->periodIncome(), homeStatsM("300"));
    }

    // Every record of the day fails the filters: the categories empty and the totals drop to 0,
    // while the day's curve keeps the service's figures.
    void dayWithNothingPassingKeepsTheServicesCurve() {
        stats_->period().chartMode = ChartMode::day;
        stats_->period().dayTarget = homeStatsD("2026-03-09");
        service_->on("GET", kHomeStatsListPath,
                     FakeReply::envelope(
                         1000, rows({homeStatsListRow(11, nullptr, "12:00", "午饭", 6, true, false)})));
        answerStats([](const QString& start, const FakeRequest&) {
            if (start != QStringLiteral("2026-03-09")) return FakeReply::envelope(1000, Json::array());
            return FakeReply::envelope(1000, rows({homeStatsStatsRow("2026-03-09", 0, 25)}));
        });
        fetch();
        QCOMPARE(stats_->expenseSeries(), homeStatsDoubles({25}));
        QVERIFY(stats_->expenseCategoryTotals().isEmpty());
        QCOMPARE(stats_->periodExpense(), Money());

        // With the filters apart the service's day sums cannot stand: zeros.
        stats_->setIncomeFilter(StatsFilter::all);
        fetch();
        QCOMPARE(stats_->expenseSeries(), homeStatsDoubles({0}));
    }

    // Leaving the line chart for the pie empties the category lists at once and fills them when
    // the period's records arrive; the service's day sums are not asked for.
    void pieReadsRecordsOnly() {
        answerList([](const QString& start, const FakeRequest&) {
            if (start != QStringLiteral("2026-03-09")) return FakeReply::envelope(1000, Json::array());
            return FakeReply::envelope(1000,
                                       rows({homeStatsListRow(1, "2026-03-10", "09:00", "餐饮", 7, true),
                                             homeStatsListRow(2, "2026-03-10", "10:00", "购物", 9, true),
                                             homeStatsListRow(3, "2026-03-12", "10:00", "工资", 50, false)}));
        });
        stats_->setChartType(ChartType::pie);
        fetch();
        QCOMPARE(stats_->expenseCategoryTotals(),
                 (QList<CategoryTotal>{{"购物", homeStatsM("9")}, {"餐饮", homeStatsM("7")}}));

        stats_->setChartType(ChartType::line);
        service_->clearRequests();
        QCoro::Task<> leaving = stats_->fetchChartData(ChartType::pie);
        QVERIFY(stats_->expenseCategoryTotals().isEmpty());
        QVERIFY(stats_->periodRecords().isEmpty());
        awaitTask(std::move(leaving));
        QCOMPARE(stats_->expenseCategoryTotals(),
                 (QList<CategoryTotal>{{"购物", homeStatsM("9")}, {"餐饮", homeStatsM("7")}}));
        QCOMPARE(stats_->incomeCategoryTotals(), (QList<CategoryTotal>{{"工资", homeStatsM("50")}}));
        QCOMPARE(stats_->periodExpense(), homeStatsM("16"));
        QVERIFY(periodStatsRequests().isEmpty());
        // Both filters posted: one read serves both sides.
        QCOMPARE(cumulativeRequests().size(), 1);
    }

    // The compare month comes from its own records; when they cannot be read, from the home list.
    void compareCurve() {
        stats_->period().chartMode = ChartMode::month;
        stats_->period().curveMode = CurveMode::dual;
        answerList([](const QString& start, const FakeRequest&) {
            if (start != QStringLiteral("2026-02-01")) return FakeReply::envelope(1000, Json::array());
            return FakeReply::envelope(
                1000, rows({homeStatsListRow(1, "2026-02-03", "09:00", "餐饮", 7, true),
                            homeStatsListRow(2, "2026-02-28", "23:59", "工资", 3, false),
                            homeStatsListRow(3, "2026-02-28", "23:59", "工资", 1, false, false)}));
        });
        fetch();
        QCOMPARE(stats_->dualIncomeSeries().size(), 28);
        QCOMPARE(stats_->dualExpenseSeries()[2], 7.0);
        QCOMPARE(stats_->dualIncomeSeries()[27], 3.0);
        QCOMPARE(stats_->dualChartRevision(), 1);
        QCOMPARE(stats_->dualPeriodRecords().size(), 3);

        service_->on("GET", kHomeStatsListPath, FakeReply::dropped());
        stats_->setEntries({homeStatsEntry("2026-02-05", "10:00", "交通", "1.5"),
                            homeStatsEntry("2026-03-05", "10:00", "交通", "99")});
        fetch();
        QCOMPARE(stats_->dualExpenseSeries()[4], 1.5);
        QCOMPARE(std::accumulate(stats_->dualExpenseSeries().begin(), stats_->dualExpenseSeries().end(), 0.0),
                 1.5);
        QCOMPARE(stats_->dualChartRevision(), 2);
    }

    // The compare period is clamped to the lower bound before it is fetched; a compare year is
    // cut at this month like the shown one.
    void compareIsClampedAndCut() {
        stats_->period().chartMode = ChartMode::year;
        stats_->period().curveMode = CurveMode::dual;
        stats_->period().dualPeriodOffset = -30;
        fetch();
        QCOMPARE(stats_->period().dualPeriodOffset, -7);
        bool asked = false;
        for (const FakeRequest& r : service_->requestsTo(kHomeStatsListPath))
            asked = asked || (r.queryValue(QStringLiteral("start")) == QStringLiteral("2019-01-01") &&
                              r.queryValue(QStringLiteral("end")) == QStringLiteral("2019-12-31"));
        QVERIFY(asked);
        QCOMPARE(stats_->dualSeriesLabels(), (QStringList{"1月", "2月", "3月"}));
    }

    void failedRecordReadAsksForTheToast_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<int>("toasts");
        QTest::newRow("refused") << FakeReply::envelope(5001) << 0;
        QTest::newRow("dropped") << FakeReply::dropped() << 1;
        QTest::newRow("row without a valid date")
            << FakeReply::envelope(1000, rows({homeStatsListRow(1, "2026-3-x", "09:00", "餐饮", 1, true)}))
            << 1;
    }
    void failedRecordReadAsksForTheToast() {
        QFETCH(FakeReply, reply);
        service_->on("GET", kHomeStatsListPath, reply);
        QSignalSpy toasts(stats_.get(), &HomeStats::toastRequested);
        fetch();
        QTEST(int(toasts.size()), "toasts");
    }

    // A reload whose owner is gone ends quietly when its replies come.
    void ownerGoneMidReload() {
        service_->on(
            "GET", kHomeStatsStatsPath,
            FakeReply::envelope(1000, rows({homeStatsStatsRow("2026-03-10", 1, 2)})).held(u"reload"_s));
        service_->on("GET", kHomeStatsListPath, FakeReply::envelope(1000, Json::array()).held(u"reload"_s));
        QCoro::Task<> reload = stats_->fetchChartData();
        QTRY_VERIFY(service_->heldCount(u"reload"_s) >= 1);
        stats_.reset();
        // The replies are answered as they come.
        QTRY_VERIFY((service_->release(u"reload"_s), reload.isReady()));
        awaitTask(std::move(reload));
        QVERIFY(log_->linesContaining(kOptionalFailure).isEmpty());
    }

    // The detail asks for the records of the shown period, first to last day, with the ledger keys
    // and its side's posted filter; no category.
    void detailAsksForTheShownPeriod_data() {
        QTest::addColumn<ChartMode>("mode");
        QTest::addColumn<int>("step");  // weeks, months or years back; for day mode the day
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::newRow("day") << ChartMode::day << 9 << "2026-03-09"
                             << "2026-03-09";
        // The last week of March stops at the 31st, whatever the calendar week does.
        QTest::newRow("last week of a month") << ChartMode::week << 6 << "2026-03-30"
                                              << "2026-03-31";
        QTest::newRow("month before") << ChartMode::month << -1 << "2026-02-01"
                                      << "2026-02-28";
        QTest::newRow("year before") << ChartMode::year << -1 << "2025-01-01"
                                     << "2025-12-31";
        QTest::newRow("all") << ChartMode::all << 0 << "2024-05-06"
                             << "2026-03-11";
    }
    void detailAsksForTheShownPeriod() {
        QFETCH(ChartMode, mode);
        QFETCH(int, step);
        useLedger(QStringLiteral("家庭"), 17, true);
        StatsPeriod& period = stats_->period();
        period.chartMode = mode;
        period.earliestDate = homeStatsD("2024-05-06");
        if (mode == ChartMode::day) period.dayTarget = QDate(2026, 3, step);
        if (mode == ChartMode::week) period.weekIndex = step;
        if (mode == ChartMode::month || mode == ChartMode::year) period.periodOffset = step;
        stats_->setExpenseFilter(StatsFilter::unposted);
        stats_->setIncomeFilter(StatsFilter::unposted);

        stats_->showCategoryDetail(QStringLiteral("餐饮"), true);
        QVERIFY(stats_->detailLoading());
        QTRY_VERIFY(!stats_->detailLoading());
        const QList<FakeRequest> sent = service_->requestsTo(kHomeStatsListPath);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].queryItems.queryItems().size(), 5);
        QTEST(sent[0].queryValue(QStringLiteral("start")), "start");
        QTEST(sent[0].queryValue(QStringLiteral("end")), "end");
        QCOMPARE(sent[0].queryValue(QStringLiteral("is_posted")), QStringLiteral("false"));
        QCOMPARE(sent[0].queryValue(QStringLiteral("ledger")), QStringLiteral("家庭"));
        QCOMPARE(sent[0].queryValue(QStringLiteral("ledger_id")), QStringLiteral("17"));
    }

    // A detail asks only for the records its side may show: the posted filter of its own side goes
    // with the request (none for "all"), whatever the other side's; a change of that filter while
    // it is open asks again, a change of the other side's does not.
    void detailAsksForItsSidesRecordsOnly_data() {
        QTest::addColumn<bool>("isExpense");
        QTest::addColumn<StatsFilter>("expenseFilter");
        QTest::addColumn<StatsFilter>("incomeFilter");
        QTest::addColumn<QString>("posted");  // "" when not sent
        QTest::addColumn<StatsFilter>("changedTo");
        QTest::addColumn<QString>("postedAfter");
        QTest::newRow("expense, posted")
            << true << StatsFilter::posted << StatsFilter::all << "true" << StatsFilter::all << "";
        QTest::newRow("expense, unposted") << true << StatsFilter::unposted << StatsFilter::posted << "false"
                                           << StatsFilter::posted << "true";
        QTest::newRow("expense, all")
            << true << StatsFilter::all << StatsFilter::unposted << "" << StatsFilter::unposted << "false";
        QTest::newRow("income, posted") << false << StatsFilter::unposted << StatsFilter::posted << "true"
                                        << StatsFilter::unposted << "false";
        QTest::newRow("income, all") << false << StatsFilter::posted << StatsFilter::all << ""
                                     << StatsFilter::posted << "true";
    }
    void detailAsksForItsSidesRecordsOnly() {
        QFETCH(bool, isExpense);
        QFETCH(StatsFilter, expenseFilter);
        QFETCH(StatsFilter, incomeFilter);
        QFETCH(StatsFilter, changedTo);
        stats_->setExpenseFilter(expenseFilter);
        stats_->setIncomeFilter(incomeFilter);
        const auto postedOf = [](const FakeRequest& request) {
            return request.queryItems.hasQueryItem(QStringLiteral("is_posted"))
                       ? request.queryValue(QStringLiteral("is_posted"))
                       : QString();
        };
        stats_->showCategoryDetail(QStringLiteral("餐饮"), isExpense);
        QTRY_VERIFY(!stats_->detailLoading());
        QList<FakeRequest> sent = service_->requestsTo(kHomeStatsListPath);
        QCOMPARE(sent.size(), 1);
        QTEST(postedOf(sent[0]), "posted");

        // The other side's filter: nothing asked again.
        if (isExpense)
            stats_->setIncomeFilter(changedTo);
        else
            stats_->setExpenseFilter(changedTo);
        QCOMPARE(service_->requestsTo(kHomeStatsListPath).size(), 1);
        // Its own side's: asked again with it.
        if (isExpense)
            stats_->setExpenseFilter(changedTo);
        else
            stats_->setIncomeFilter(changedTo);
        QTRY_COMPARE(service_->requestsTo(kHomeStatsListPath).size(), 2);
        QTEST(postedOf(service_->requestsTo(kHomeStatsListPath)[1]), "postedAfter");
    }

    // The detail keeps every row of the reply (all categories, both directions), dated by its own
    // "record_date"; a refusal, a failed read or one row without its date leave it empty, with no
    // toast and nothing logged.
    void detailRecordsOrNothing_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QStringList>("categories");
        const Json good = rows({homeStatsListRow(1, "2026-03-10", "12:10", "餐饮", 35.5, true),
                                homeStatsListRow(2, "2026-03-09", "18:00", "工资", 8000, false, false)});
        QTest::newRow("listed") << FakeReply::envelope(1000, good) << QStringList{"餐饮", "工资"};
        QTest::newRow("refused") << FakeReply::envelope(5001, good) << QStringList{};
        QTest::newRow("no connection") << FakeReply::dropped() << QStringList{};
        QTest::newRow("not a list") << FakeReply::envelope(1000, parse(R"({"a":1})")) << QStringList{};
        QTest::newRow("a row without its date")
            << FakeReply::envelope(1000, rows({homeStatsListRow(1, "2026-03-10", "12:10", "餐饮", 35.5, true),
                                               homeStatsListRow(2, nullptr, "18:00", "餐饮", 8, true)}))
            << QStringList{};
    }
    void detailRecordsOrNothing() {
        QFETCH(FakeReply, reply);
        service_->on("GET", kHomeStatsListPath, reply);
        QSignalSpy toasts(stats_.get(), &HomeStats::toastRequested);
        stats_->showCategoryDetail(QStringLiteral("餐饮"), true);
        QTRY_VERIFY(!stats_->detailLoading());
        QTEST(homeStatsCategories(stats_->detailRecords()), "categories");
        if (!stats_->detailRecords().isEmpty()) {
            QCOMPARE(stats_->detailRecords()[1].date, QDateTime(homeStatsD("2026-03-09"), QTime(18, 0)));
            QVERIFY(!stats_->detailRecords()[1].isPosted);
        }
        QCOMPARE(toasts.size(), 0);
        QVERIFY(log_->linesContaining(kOptionalFailure).isEmpty());
        QCOMPARE(stats_->detailCategory(), std::optional<QString>(QStringLiteral("餐饮")));
    }

    // Fetches that overlap: the one started last fills the detail, whichever answers last; a
    // later refresh keeps the old rows until its own reply and never shows the loading mark.
    void detailLatestFetchWins() {
        service_->on("GET", kHomeStatsListPath, [](const FakeRequest& r) {
            const QString start = r.queryValue(QStringLiteral("start"));
            if (start == QStringLiteral("2026-03-09"))
                return FakeReply::envelope(
                           1000, rows({homeStatsListRow(1, "2026-03-10", "12:10", "本周", 1, true)}))
                    .held(u"slow"_s);
            return FakeReply::envelope(1000,
                                       rows({homeStatsListRow(2, "2026-03-03", "12:10", "上周", 1, true)}));
        });
        QCoro::Task<> slow = stats_->fetchDetailData();
        stats_->period().navigateBack();
        awaitTask(stats_->fetchDetailData());
        QCOMPARE(homeStatsCategories(stats_->detailRecords()), QStringList{"上周"});
        QCOMPARE(service_->release(u"slow"_s), 1);
        awaitTask(std::move(slow));
        QCOMPARE(homeStatsCategories(stats_->detailRecords()), QStringList{"上周"});

        QCoro::Task<> again = stats_->fetchDetailData();
        QVERIFY(!stats_->detailLoading());
        QCOMPARE(homeStatsCategories(stats_->detailRecords()), QStringList{"上周"});
        awaitTask(std::move(again));
    }

    // A period step reloads an open detail for the new period; with the detail closed it does not.
    // Closing empties the list but leaves the loading mark; a mode change clears that too.
    void stepsReloadAnOpenDetail() {
        stats_->setChartType(ChartType::pie);
        // Record list requests of a week sent so far (each is logged as it goes out).
        const auto listsFor = [this](const char* start) {
            int count = 0;
            for (const QString& line : log_->linesContaining(QStringLiteral("发送请求：GET")))
                if (line.contains(QStringLiteral("record/list")) &&
                    line.contains(QStringLiteral("start=") + QLatin1String(start)))
                    ++count;
            return count;
        };
        stats_->showCategoryDetail(QStringLiteral("餐饮"), true);
        QTRY_VERIFY(!stats_->detailLoading());
        stats_->navigateBack();
        // The period's records and the detail's.
        QCOMPARE(listsFor("2026-03-02"), 2);
        QTRY_COMPARE(service_->requestsTo(kHomeStatsListPath).size(), 3);
        // A typed jump (the period dialog) is a step as well.
        const StatsPeriod shown = stats_->period();
        StatsPeriod jumped = shown;
        jumped.navigateBack();
        jumped.navigateBack();
        stats_->setPeriod(jumped);
        QCOMPARE(listsFor("2026-02-23"), 2);
        QTRY_COMPARE(service_->requestsTo(kHomeStatsListPath).size(), 5);
        stats_->period() = shown;

        stats_->hideCategoryDetail();
        QVERIFY(!stats_->detailCategory());
        stats_->navigateBack();
        QCOMPARE(listsFor("2026-03-01"), 1);

        stats_->showCategoryDetail(QStringLiteral("餐饮"), true);
        stats_->hideCategoryDetail();
        QVERIFY(stats_->detailLoading());
        stats_->hideCategoryDetail(true);
        QVERIFY(!stats_->detailLoading());
    }

    // refreshData runs the day check first and starts a reload; a step reloads the new period.
    void refreshAndSteps() {
        int checks = 0;
        stats_->setTodayAnchorCheck([&checks] {
            ++checks;
            return true;
        });
        QSignalSpy changed(stats_.get(), &HomeStats::changed);
        QSignalSpy navigated(stats_.get(), &HomeStats::navigated);
        stats_->refreshData();
        QCOMPARE(checks, 1);
        QVERIFY(changed.size() >= 1);
        QTRY_COMPARE(periodStatsRequests().size(), 1);

        stats_->navigateBack();
        QCOMPARE(checks, 2);
        QCOMPARE(navigated.size(), 1);
        QCOMPARE(stats_->period().navTitle(), QStringLiteral("2026-3 第2周 3/2~3/8"));
        QTRY_COMPARE(periodStatsRequests().size(), 2);
        QCOMPARE(periodStatsRequests().last().queryValue(QStringLiteral("start")),
                 QStringLiteral("2026-03-02"));
        QTRY_COMPARE(service_->requestsTo(kHomeStatsListPath).size(), 2);
    }

    // The current ledger was deleted or its share withdrawn: every read answers 3507, and the
    // session leaves the ledger for "私人" once, tells the service and the screens. A 3507 for a
    // ledger the user has already left changes nothing.
    void missingCurrentLedgerIsLeftForPersonal_data() {
        QTest::addColumn<ChartMode>("mode");
        QTest::newRow("day") << ChartMode::day;
        QTest::newRow("week") << ChartMode::week;
    }
    void missingCurrentLedgerIsLeftForPersonal() {
        QFETCH(ChartMode, mode);
        const QString savePath = QStringLiteral("/mosstally/ledger/current/save");
        service_->on("POST", savePath, FakeReply::envelope(1000));
        const FakeReply gone = FakeReply::envelope(3507, nullptr, QStringLiteral("账本不存在"));
        service_->on("GET", kHomeStatsStatsPath, gone);
        service_->on("GET", kHomeStatsListPath, gone);
        stats_->period().chartMode = mode;
        useLedger(QStringLiteral("家庭"), 17, true);
        QSignalSpy lost(manager_.get(), &LoginManager::currentLedgerLost);
        fetch();

        QTRY_COMPARE(lost.size(), 1);
        QCOMPARE(lost[0][0].toString(), QStringLiteral("家庭"));
        QCOMPARE(manager_->session()->currentLedger, QStringLiteral("私人"));
        QCOMPARE(manager_->session()->currentLedgerShared, false);
        QTRY_COMPARE(service_->countOf("POST", savePath), 1);
        QCOMPARE(json::text(service_->requestsTo(savePath)[0].json(), "ledger"), QStringLiteral("私人"));

        // "私人" itself is never left.
        fetch();
        QCOMPARE(lost.size(), 1);
        QCOMPARE(service_->countOf("POST", savePath), 1);
    }
};

MOSS_TEST(TestHomeStats, unit)
#include "test_home_stats.moc"
