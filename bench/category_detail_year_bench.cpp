// The statistics tab's category detail over a year of a 100,000-record account, through the real
// service and the client's own reading, by hand (not a test):
//
//     cmake --build build-release --target bench_category_detail_year moss_service
//     build-release/bin/bench_category_detail_year [--baseline OTHER_MOSS_SERVICE] [--records N] [--runs N]
//
// Starts moss_service (this build's, over TLS, a fresh data folder), signs one account up, writes N
// records of it (100,000 by default) into the service's file, all in one year (last year), in eight
// categories, nine in ten expenses, nearly nine in ten posted, and opens the detail of the expense
// category "餐饮" in year mode as the statistics tab does (HomeStats::showCategoryDetail): the
// time from the tap to the records in hand (the request, the service's read, the transfer and the
// client's reading of the rows). It also times the request the detail made before it asked for
// its side's posted records only: the whole year's list, read the same way. With --baseline, the
// same account and records on another service (an older build) get the same two requests, run in
// turn with this one's, so that the machine's load falls on both alike. Prints the median and the
// worst of RUNS runs (5 by default) and the machine's load; the target applies to this build's
// detail: its median under 1,000 ms (Release, quiet). Exits 1 on a miss.

#include "base/app_paths.h"
#include "base/logger.h"
#include "bench_run.h"
#include "bench_service.h"
#include "bench_sign_up.h"
#include "bench_targets.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/http_service.h"
#include "core/foundation/net/service_result.h"
#include "core/foundation/session/login_manager.h"
#include "core/record/record_entry_wire.h"
#include "core/stats/home_stats.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

const QString kPhone = QStringLiteral("13600000180");
const QString kCategory = QStringLiteral("餐饮");
constexpr double kTargetMs = 1000;

struct Options {
    QString baseline;
    int records = 100000;
    int runs = 5;
};

QString loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("?");
    return QString::fromLatin1(file.readAll().split(' ').value(0));
}

// Writes `count` records of the account into the service's file, all in `year`, in its ledger
// "私人"; answers how many are posted expenses of kCategory.
int seed(BenchService& service, int count, int year) {
    const QString name = QStringLiteral("seed_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    int mine = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QDir(service.dataDir()).filePath(QStringLiteral("moss_service.sqlite")));
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=60000"));
        if (!db.open()) throw std::runtime_error("the service's file cannot be opened");
        QSqlQuery q(db);
        q.prepare(
            QStringLiteral("SELECT u.id, l.id FROM users u JOIN ledgers l ON l.user_id = u.id "
                           "WHERE u.phone = ? AND l.name = '私人'"));
        q.addBindValue(kPhone);
        if (!q.exec() || !q.next()) throw std::runtime_error("the account is not in the file");
        const qint64 user = q.value(0).toLongLong();
        const qint64 ledger = q.value(1).toLongLong();
        q.finish();
        const QStringList categories{QStringLiteral("餐饮"), QStringLiteral("交通"), QStringLiteral("购物"),
                                     QStringLiteral("日用"), QStringLiteral("娱乐"), QStringLiteral("医疗"),
                                     QStringLiteral("居家"), QStringLiteral("通讯")};
        const QStringList notes{QStringLiteral(""), QStringLiteral("公司楼下盖浇饭"), QStringLiteral("地铁"),
                                QStringLiteral("和同事聚餐（AA），发票已开"), QStringLiteral("超市")};
        QRandomGenerator random(20261218);
        const QDate first(year, 1, 1);
        const int days = first.daysTo(QDate(year, 12, 31)) + 1;
        db.transaction();
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral(
            "INSERT INTO records (user_id, ledger_id, category, amount_micros, description, is_expense, "
            "is_posted, record_date, record_time, client_request_id, created_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        for (int i = 0; i < count; ++i) {
            const QString category = categories[int(random.bounded(categories.size()))];
            const bool expense = random.bounded(10) != 0;
            const bool posted = random.bounded(100) < 87;
            if (category == kCategory && expense && posted) ++mine;
            insert.addBindValue(user);
            insert.addBindValue(ledger);
            insert.addBindValue(category);
            insert.addBindValue(qint64(random.bounded(1, 500000)) * 10000);
            insert.addBindValue(notes[i % notes.size()]);
            insert.addBindValue(expense ? 1 : 0);
            insert.addBindValue(posted ? 1 : 0);
            insert.addBindValue(first.addDays(random.bounded(days)).toString(Qt::ISODate));
            insert.addBindValue(QStringLiteral("%1:%2")
                                    .arg(random.bounded(24), 2, 10, QLatin1Char('0'))
                                    .arg(random.bounded(60), 2, 10, QLatin1Char('0')));
            insert.addBindValue(QStringLiteral("rec-bench-%1").arg(i));
            insert.addBindValue(QStringLiteral("2026-01-01 00:00:00"));
            if (!insert.exec()) throw std::runtime_error(insert.lastError().text().toStdString());
        }
        if (!db.commit()) throw std::runtime_error("the records were not written");
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return mine;
}

// One service with the account and its records, reached by the client.
struct Served {
    QString binary;
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<BenchService> service;
    QString token;
    int mine = 0;
    std::vector<double> detail;
    std::vector<double> whole;
    bool right = true;
};

// Points the client at `served` (its address, its certificate, its token).
void reach(const Served& served) {
    qputenv("MOSS_TALLY_API_BASE", served.service->baseUrl().toUtf8());
    qputenv("MOSS_TALLY_CA_FILE", served.service->certificate().toUtf8());
    HttpService::resetForTesting();
    HttpService::accessTokenProvider = [token = served.token] { return std::optional<QString>(token); };
}

// The detail opened as the tab opens it: from the tap to the records in hand.
QCoro::Task<double> openDetail(Served* served, int year) {
    LoginManager manager;
    HomeStats stats(kPhone, manager);
    stats.period().chartMode = ChartMode::year;
    stats.period().periodOffset = year - StatsPeriod::today().date().year();
    QElapsedTimer timer;
    timer.start();
    stats.showCategoryDetail(kCategory, true);
    while (stats.detailLoading()) co_await qCoro(&stats, &HomeStats::changed);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    const qsizetype shown =
        std::count_if(stats.detailRecords().begin(), stats.detailRecords().end(),
                      [](const RecordEntry& e) { return e.category == kCategory && e.isExpense; });
    served->right = served->right && shown == served->mine;
    co_return ms;
}

// The request the detail made before: the whole year's list, read as it read it.
QCoro::Task<double> wholeYear(Served* served, int year) {
    QElapsedTimer timer;
    timer.start();
    auto rows = std::make_shared<QList<RecordEntry>>();
    const ServiceResult result = co_await callServiceReading(
        ServiceMethod::get, ApiConfig::recordListPath(kPhone), nullptr,
        {.reading = {.missingCode = codes::kUnknown,
                     .codeForm = CodeForm::integerOnly,
                     .strictCode = true,
                     .successFlagCounts = false},
         .query = QueryParams{{QStringLiteral("start"), QStringLiteral("%1-01-01").arg(year)},
                              {QStringLiteral("end"), QStringLiteral("%1-12-31").arg(year)},
                              {QStringLiteral("ledger"), QStringLiteral("私人")}}},
        [rows](const Json& data) { *rows = readRecordRows(data, RecordDaySource::rowRequired()); });
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    served->right = served->right && result.isOk();
    co_return ms;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// `services` outlive the run.
QCoro::Task<int> run(std::vector<Served>* services, Options options) {
    const int year = StatsPeriod::today().date().year() - 1;
    for (Served& served : *services) {
        reach(served);
        served.token = co_await benchSignUp(&*served.service, kPhone);
        served.mine = seed(*served.service, options.records, year);
        reach(served);
        // Warm-up: the first TLS connection and the service's first read of the file.
        co_await wholeYear(&served, year);
    }
    std::printf("load average before: %s\n", qPrintable(loadAverage()));
    for (int n = 0; n < options.runs; ++n) {
        for (Served& served : *services) {
            reach(served);
            served.detail.push_back(co_await openDetail(&served, year));
            served.whole.push_back(co_await wholeYear(&served, year));
        }
    }
    std::printf("load average after: %s\n", qPrintable(loadAverage()));
    for (const Served& served : *services) {
        std::printf("%s: %d records in %d, %d posted expenses of %s\n", qPrintable(served.binary),
                    options.records, year, served.mine, qPrintable(kCategory));
        std::printf("  the detail as it asks now: median %.0f ms, worst %.0f ms\n", median(served.detail),
                    *std::max_element(served.detail.begin(), served.detail.end()));
        std::printf("  the whole year's list, as it asked before: median %.0f ms, worst %.0f ms\n",
                    median(served.whole), *std::max_element(served.whole.begin(), served.whole.end()));
    }
    BenchTargets targets;
    const Served& own = services->front();
    std::string what = "category detail over a year of " + std::to_string(options.records) + " records";
    if (services->size() > 1) {
        char beside[128];
        std::snprintf(beside, sizeof beside, " (baseline, as before: %.0f ms)",
                      median(services->back().whole));
        what += beside;
    }
    targets.below(what, median(own.detail), kTargetMs);
    targets.holds("the detail holds every posted expense of the category", own.right);
    co_return targets.finish();
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    Options options;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--baseline") options.baseline = args[i + 1];
        if (args[i] == u"--records") options.records = args[i + 1].toInt();
        if (args[i] == u"--runs") options.runs = std::max(1, args[i + 1].toInt());
    }
    QTemporaryDir home;
    qputenv("MOSS_TALLY_HOME", QDir(home.path()).filePath(QStringLiteral("home")).toUtf8());
    // The figures, not the client's log, on the terminal.
    Logger::instance().setLevel(LogLevel::warn);
    int code = 1;
    try {
        std::vector<Served> services;
        QStringList binaries{QStringLiteral(MOSS_SERVICE_BINARY)};
        if (!options.baseline.isEmpty()) binaries << options.baseline;
        for (const QString& binary : binaries) {
            Served served;
            served.binary = binary;
            served.folder = std::make_unique<QTemporaryDir>();
            served.service = std::make_unique<BenchService>(binary, served.folder->path());
            services.push_back(std::move(served));
        }
        code = runBench([&services, options] { return run(&services, options); });
    } catch (const std::exception& e) {
        std::printf("%s\n", e.what());
    }
    return code;
}
