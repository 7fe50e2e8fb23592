// A year of many records through the HTTP layer into the statistics tab, by hand (not a test):
//
//     cmake --build build-release --target bench_stats_year && build-release/bin/bench_stats_year [N]
//
// Answers the year's record list (N rows, 100,000 by default, about 23 MB of JSON) and its day sums
// from a network manager in the process, with the client's logging on at INFO into a log file under
// a temporary MOSS_TALLY_HOME, and shows the statistics tab in year mode with the pie chart (which
// reads the records). Prints:
//   - the longest stall of the event loop from the click to the settled view (a 1 ms timer's
//     longest gap),
//   - the time from the click to the first frame painted with the year's figures,
//   - the process's PSS (/proc/self/smaps_rollup) before, at its peak while the year loads, with
//     the year shown, and settled after the period is left for an empty one.
// Run it under xvfb-run to paint through a real X server; offscreen otherwise.

#include "base/app_paths.h"
#include "base/logger.h"
#include "base/spawn.h"
#include "core/foundation/net/http_service.h"
#include "core/foundation/session/login_manager.h"
#include "core/stats/home_stats.h"
#include "ui/shell/main_app.h"
#include "ui/stats/stats_tab.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <algorithm>
#include <cstdio>

namespace {

const QString kPhone = QStringLiteral("13800138000");

// The year's rows as the service writes them: compact, in date order.
QByteArray yearList(int count, int year) {
    const char* const categories[] = {"餐饮", "交通", "购物", "日用", "娱乐", "医疗", "工资", "红包"};
    const char* const notes[] = {"", "公司楼下盖浇饭", "地铁", "和同事聚餐（AA），发票已开", "超市"};
    QByteArray out;
    out.reserve(qsizetype(count) * 240);
    out += R"({"code":1000,"success":true,"message":"ok","data":[)";
    const QDate first(year, 1, 1);
    const int days = first.daysTo(QDate(year, 12, 31)) + 1;
    for (int i = 0; i < count; ++i) {
        const QDate day = first.addDays(qint64(i) * days / count);
        const int minute = (i * 37) % 1440;
        const bool income = i % 9 == 0;
        if (i) out += ',';
        out += QStringLiteral(R"({"id":%1,"category":"%2","amount":%3.%4,"description":"%5","is_expense":%6,)"
                              R"("is_posted":%7,"has_attachment":%8,"ledger":"私人","record_date":"%9",)"
                              R"("record_time":"%10:%11","client_request_id":"rec-1700000000000000-%12"})")
                   .arg(i + 1)
                   .arg(QString::fromUtf8(categories[income ? 6 + i % 2 : i % 6]))
                   .arg(1 + (i * 137) % 900)
                   .arg((i * 7) % 100, 2, 10, QLatin1Char('0'))
                   .arg(QString::fromUtf8(notes[i % 5]))
                   .arg(income ? "false" : "true")
                   .arg(i % 7 ? "true" : "false")
                   .arg(i % 11 ? "false" : "true")
                   .arg(day.toString(Qt::ISODate))
                   .arg(minute / 60, 2, 10, QLatin1Char('0'))
                   .arg(minute % 60, 2, 10, QLatin1Char('0'))
                   .arg(i + 1, 16, 10, QLatin1Char('0'))
                   .toUtf8();
    }
    out += "]}";
    return out;
}

// A reply answered on the next turn of the event loop, as a socket's would be.
class CannedReply : public QNetworkReply {
public:
    CannedReply(const QNetworkRequest& request, QByteArray body, QObject* parent)
        : QNetworkReply(parent), body_(std::move(body)) {
        setRequest(request);
        setUrl(request.url());
        setOperation(QNetworkAccessManager::GetOperation);
        open(QIODevice::ReadOnly);
        QTimer::singleShot(0, this, [this] {
            setAttribute(QNetworkRequest::HttpStatusCodeAttribute, 200);
            setRawHeader("Content-Type", "application/json; charset=utf-8");
            emit metaDataChanged();
            emit readyRead();
            setFinished(true);
            emit finished();
        });
    }
    void abort() override {}
    qint64 bytesAvailable() const override {
        return body_.size() - offset_ + QNetworkReply::bytesAvailable();
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        if (offset_ >= body_.size()) return isFinished() ? -1 : 0;
        const qint64 n = qMin<qint64>(maxSize, body_.size() - offset_);
        memcpy(data, body_.constData() + offset_, size_t(n));
        offset_ += n;
        return n;
    }

private:
    QByteArray body_;
    qint64 offset_ = 0;
};

// The service in the process: the year's list for `year`, empty lists and sums for the rest.
class BenchNetwork : public NetworkAccessFactory {
public:
    BenchNetwork(int rows, int year) : year_(year), list_(yearList(rows, year)) {}
    QNetworkAccessManager* create() override { return new Manager(this); }
    qsizetype listBytes() const { return list_.size(); }
    // Dropped once the year has been handed out, so the bench's own copy is not counted as the
    // client's.
    void forgetList() { list_ = QByteArray(); }

private:
    class Manager : public QNetworkAccessManager {
    public:
        explicit Manager(BenchNetwork* network) : network_(network) {}

    protected:
        QNetworkReply* createRequest(Operation, const QNetworkRequest& request, QIODevice*) override {
            const QString path = request.url().path();
            const QString start = QUrlQuery(request.url()).queryItemValue(QStringLiteral("start"));
            QByteArray body = R"({"code":1000,"success":true,"message":"ok","data":[]})";
            if (path.startsWith(QStringLiteral("/mosstally/record/list/")) &&
                start == QStringLiteral("%1-01-01").arg(network_->year_))
                body = network_->list_;
            return new CannedReply(request, body, this);
        }

    private:
        BenchNetwork* network_;
    };

    int year_;
    QByteArray list_;
};

double pssMiB() {
    QFile file(QStringLiteral("/proc/self/smaps_rollup"));
    if (!file.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("Pss:")) return line.mid(4).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// The longest gap between turns of the event loop, and the PSS peak, sampled every millisecond.
struct LoopWatch {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    double peak = 0;
    int ticks = 0;

    void start() {
        clock.start();
        last = 0;
        longest = 0;
        timer.setInterval(1);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
            if (++ticks % 20 == 0) peak = std::max(peak, pssMiB());
        });
        timer.start();
    }
};

void runUntil(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("MOSS_TALLY_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    MainApp::applyApplicationSettings(app);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int year = QDate::currentDate().year();

    bool logReady = false;
    spawn(
        [&]() -> QCoro::Task<> {
            co_await Logger::init(LogLevel::info);
            logReady = true;
        }(),
        QStringLiteral("bench"));
    runUntil([&] { return logReady; });

    BenchNetwork network(rows, year);
    NetworkAccessFactory* previous = NetworkAccessFactory::setInstance(&network);
    std::printf("rows: %d, reply: %.1f MB\n", rows, double(network.listBytes()) / 1e6);

    LoginManager manager;
    bool signedIn = false;
    spawn(
        [&]() -> QCoro::Task<> {
            co_await manager.saveLoginState(kPhone, {.accessToken = QStringLiteral("acc")});
            signedIn = true;
        }(),
        QStringLiteral("bench"));
    runUntil([&] { return signedIn; });

    HomeStats stats(kPhone, manager);
    stats.setChartType(ChartType::pie);
    stats.period().chartMode = ChartMode::year;
    StatsTab tab(stats, {});
    tab.resize(420, 860);
    tab.show();
    runUntil([&] { return tab.isVisible(); });
    QCoreApplication::processEvents();
    const double before = pssMiB();

    // Painted with the year's figures: the first paint after the records came.
    bool recordsIn = false;
    qint64 paintedAt = -1;
    LoopWatch watch;
    struct PaintProbe : QObject {
        std::function<void()> onPaint;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint && onPaint) onPaint();
            return false;
        }
    } probe;
    probe.onPaint = [&] {
        if (recordsIn && paintedAt < 0) paintedAt = watch.clock.elapsed();
    };
    for (QWidget* widget : tab.findChildren<QWidget*>()) widget->installEventFilter(&probe);
    tab.installEventFilter(&probe);
    QObject::connect(&stats, &HomeStats::changed, [&] {
        if (!stats.periodRecords().isEmpty() && !recordsIn) {
            recordsIn = true;
            tab.update();
        }
    });

    watch.start();
    bool loaded = false;
    spawn(
        [&]() -> QCoro::Task<> {
            co_await stats.fetchChartData();
            loaded = true;
        }(),
        QStringLiteral("bench"));
    runUntil([&] { return loaded && paintedAt >= 0; });
    network.forgetList();
    // A second of the view standing, as a user looks at it.
    QElapsedTimer standing;
    standing.start();
    runUntil([&] { return standing.elapsed() > 1000; });
    const qint64 longestLoading = watch.longest;
    const double shown = pssMiB();

    // Leaving the year for an empty one: the year's rows and everything read from them go.
    watch.longest = 0;
    QElapsedTimer stepping;
    stepping.start();
    stats.navigateBack();
    const qint64 stepMs = stepping.elapsed();
    standing.restart();
    runUntil([&] { return standing.elapsed() > 2000 && stats.periodRecords().isEmpty(); });
    const double settled = pssMiB();

    std::printf("records shown: %lld\n", qlonglong(rows));
    std::printf("longest event-loop stall: %lld ms (leaving the year: %lld ms)\n", qlonglong(longestLoading),
                qlonglong(watch.longest));
    std::printf("click to the painted year: %lld ms\n", qlonglong(paintedAt));
    std::printf("the step away itself: %lld ms\n", qlonglong(stepMs));
    std::printf("PSS: before %.1f MiB, peak %.1f MiB, year shown %.1f MiB, settled after leaving %.1f MiB\n",
                before, std::max(watch.peak, shown), shown, settled);
    NetworkAccessFactory::setInstance(previous);
    return 0;
}
