// The home screen with a year of many records, by hand (not a test):
//
//     cmake --build build-rel --target bench_stats_year
//     xvfb-run -a build-rel/bin/bench_stats_year [N]      a year of N records (100,000 by default)
//     xvfb-run -a build-rel/bin/bench_stats_year --empty  an account with no records
//
// The real home screen in the application's window, answered by a network manager in the process,
// with the client's logging on at INFO into a log file under a temporary MOSS_TALLY_HOME. With a
// year, its statistics tab shows the year's record list (N rows, about 23 MB of JSON) and day sums
// in year mode with the pie chart (which reads the records). Then each tab of the bar is tapped
// for the first time with a mouse click, "记账" first. Prints:
//   - the longest stall of the event loop from the year's request to the settled view (a 1 ms
//     timer's longest gap) and the time to the first frame painted with the year's figures,
//   - for each tab's first tap: the longest stall from the click until the tab has stood painted
//     for 300 ms, and the time from the click to the tab's first painted frame,
//   - the process's PSS (/proc/self/smaps_rollup) before, at its peak while the year loads, with
//     the year shown, and settled after the period is left for an empty one.
// The stalls and the taps have targets (under 50 ms); the exit code is 1 when one is missed.
// Run it under xvfb-run to paint through a real X server; offscreen otherwise.

#include "base/app_paths.h"
#include "base/logger.h"
#include "base/spawn.h"
#include "bench_targets.h"
#include "core/foundation/net/http_service.h"
#include "core/foundation/session/login_manager.h"
#include "core/stats/home_stats.h"
#include "ui/home/home_page.h"
#include "ui/home/home_tab_bar.h"
#include "ui/kit/navigator.h"
#include "ui/shell/main_app.h"
#include "ui/shell/main_window.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <algorithm>
#include <cstdio>
#include <functional>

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

// A reply answered on the next turn of the event loop, as a socket's would be, its body arriving in
// pieces on turns of their own as a socket's reads hand it over.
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
            deliverPiece();
        });
    }
    void abort() override {}
    qint64 bytesAvailable() const override { return arrived_ - offset_ + QNetworkReply::bytesAvailable(); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        if (offset_ >= arrived_) return isFinished() ? -1 : 0;
        const qint64 n = qMin<qint64>(maxSize, arrived_ - offset_);
        memcpy(data, body_.constData() + offset_, size_t(n));
        offset_ += n;
        return n;
    }

private:
    static constexpr qint64 kPiece = 256 * 1024;

    void deliverPiece() {
        arrived_ = qMin<qint64>(body_.size(), arrived_ + kPiece);
        emit readyRead();
        if (arrived_ < body_.size()) {
            QTimer::singleShot(0, this, [this] { deliverPiece(); });
            return;
        }
        setFinished(true);
        emit finished();
    }

    QByteArray body_;
    qint64 arrived_ = 0;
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

// The longest gap between turns of the event loop, and the PSS peak, sampled every millisecond;
// `onTick` runs on each turn.
struct LoopWatch {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    double peak = 0;
    int ticks = 0;
    std::function<void()> onTick;

    void start() {
        clock.start();
        timer.setInterval(1);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
            if (++ticks % 20 == 0) peak = std::max(peak, pssMiB());
            if (onTick) onTick();
        });
        timer.start();
    }
    // Measures from now on.
    void restart() {
        last = clock.elapsed();
        longest = 0;
    }
};

// Sees the first paint of a widget that `accepts` (when set).
class PaintProbe : public QObject {
public:
    std::function<bool(QWidget*)> accepts;
    bool painted = false;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && accepts && !painted && watched->isWidgetType() &&
            accepts(static_cast<QWidget*>(watched)))
            painted = true;
        return false;
    }
    // Paints of `target` and what it holds.
    void watch(QWidget* target) {
        const QPointer<QWidget> guarded(target);
        painted = false;
        accepts = [guarded](QWidget* widget) {
            return guarded && (widget == guarded || guarded->isAncestorOf(widget));
        };
    }
};

void runUntil(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

void standFor(qint64 ms) {
    QElapsedTimer standing;
    standing.start();
    runUntil([&] { return standing.elapsed() >= ms; });
}

// `label` padded with spaces to 64 columns as a terminal shows them (a Chinese character takes two),
// so that the lines of BenchTargets, which pads by bytes, stay aligned.
std::string tapLabel(const QString& label) {
    int columns = 0;
    for (const QChar c : label) columns += c.unicode() >= 0x2E80 ? 2 : 1;
    return (label + QString(std::max(0, 64 - columns), u' ')).toStdString();
}

struct TapFigures {
    qint64 stall = 0;
    qint64 painted = -1;
};

// The first tap on tab `index`: a click on its button, then the event loop runs until the tab has
// been painted and stood for 300 ms.
TapFigures tapTab(HomePage& home, int index, LoopWatch& watch, PaintProbe& probe) {
    QCoreApplication::processEvents();
    auto* stack = home.findChild<QStackedWidget*>(QStringLiteral("homeTabStack"));
    HomeTabButton* button = home.tabBar()->button(index);
    // The first frame painted once the tab is the stack's current page (the tab and the bar's new
    // state are painted in one frame), also one made before the click returns.
    probe.painted = false;
    probe.accepts = [stack, index](QWidget*) { return stack->currentIndex() == index; };
    TapFigures figures;
    const qint64 clicked = watch.clock.elapsed();
    watch.onTick = [&] {
        if (probe.painted && figures.painted < 0) figures.painted = watch.clock.elapsed() - clicked;
    };
    watch.restart();
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    // A tab that never paints counts as missed rather than holding the bench.
    QElapsedTimer waiting;
    waiting.start();
    runUntil([&] { return figures.painted >= 0 || waiting.elapsed() > 5000; });
    if (figures.painted < 0) figures.painted = 5000;
    standFor(300);
    watch.onTick = nullptr;
    figures.stall = watch.longest;
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("MOSS_TALLY_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    MainApp::applyApplicationSettings(app);
    const QStringList arguments = app.arguments().mid(1);
    const bool empty = arguments.contains(QStringLiteral("--empty"));
    const int rows = empty ? 0 : arguments.isEmpty() ? 100000 : arguments.constFirst().toInt();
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
    if (empty)
        std::printf("an account with no records\n");
    else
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

    LoopWatch watch;
    watch.start();
    PaintProbe probe;
    app.installEventFilter(&probe);

    // The window first, so that the shell's page factories are in place when the home builds its
    // statistics tab.
    MainWindow window(new QWidget());
    window.resize(420, 860);
    auto* homePage = new HomePage(kPhone, manager);
    probe.watch(homePage);
    window.navigator()->replaceAll(homePage);
    window.show();
    runUntil([&] { return probe.painted; });
    // The start's reads are answered and whatever the home does after its first frame is done.
    watch.restart();
    standFor(1500);
    const qint64 afterStart = watch.longest;
    BenchTargets targets;
    std::printf("longest event-loop stall in the 1.5 s after the first frame: %lld ms\n",
                qlonglong(afterStart));

    HomeStats& stats = homePage->stats();
    const double before = pssMiB();
    double shown = before;
    if (!empty) {
        // Painted with the year's figures: the first paint after the records came.
        bool recordsIn = false;
        QWidget* statsTab = homePage->statsTab();
        // Ends with this block, whose locals it reads: the records tab's own reads change the
        // statistics later, and a paint probe pointed back at this tab then hid the tap's frame.
        const QMetaObject::Connection watchingYear = QObject::connect(&stats, &HomeStats::changed, [&] {
            if (!stats.periodRecords().isEmpty() && !recordsIn) {
                recordsIn = true;
                probe.watch(statsTab);
                statsTab->update();
            }
        });
        stats.setChartType(ChartType::pie);
        stats.period().chartMode = ChartMode::year;
        qint64 paintedAt = -1;
        watch.onTick = [&] {
            if (recordsIn && probe.painted && paintedAt < 0) paintedAt = watch.clock.elapsed();
        };
        const qint64 asked = watch.clock.elapsed();
        watch.restart();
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
        standFor(1000);
        watch.onTick = nullptr;
        QObject::disconnect(watchingYear);
        shown = pssMiB();
        std::printf("records shown: %lld\n", qlonglong(stats.periodRecords().size()));
        std::printf("request to the painted year: %lld ms\n", qlonglong(paintedAt - asked));
        targets.below("longest event-loop stall while the year loads", double(watch.longest), 50);
    }

    // Every other tab's first tap, the records tab first; then back to the statistics.
    for (int index : {int(HomePage::kRecordTab), int(HomePage::kMessageTab), int(HomePage::kAiTab),
                      int(HomePage::kParkTab), int(HomePage::kProfileTab)}) {
        const TapFigures tap = tapTab(*homePage, index, watch, probe);
        const QString label = homePage->tabBar()->button(index)->label();
        targets.below(tapLabel(QStringLiteral("first tap on %1: click to its painted frame").arg(label)),
                      double(tap.painted), 50);
        targets.below(tapLabel(QStringLiteral("first tap on %1: longest event-loop stall").arg(label)),
                      double(tap.stall), 50);
    }
    tapTab(*homePage, HomePage::kChartTab, watch, probe);

    if (!empty) {
        // Leaving the year for an empty one: the year's rows and everything read from them go.
        watch.restart();
        QElapsedTimer stepping;
        stepping.start();
        stats.navigateBack();
        const qint64 stepMs = stepping.elapsed();
        QElapsedTimer standing;
        standing.restart();
        runUntil([&] { return standing.elapsed() > 2000 && stats.periodRecords().isEmpty(); });
        const double settled = pssMiB();
        std::printf("leaving the year: the step itself %lld ms, longest stall %lld ms\n", qlonglong(stepMs),
                    qlonglong(watch.longest));
        std::printf(
            "PSS: before %.1f MiB, peak %.1f MiB, year shown %.1f MiB, settled after leaving %.1f MiB\n",
            before, std::max(watch.peak, shown), shown, settled);
    } else {
        std::printf("PSS: %.1f MiB, peak %.1f MiB\n", pssMiB(), watch.peak);
    }
    app.removeEventFilter(&probe);
    window.navigator()->replaceAll(new QWidget());
    QCoreApplication::processEvents();
    NetworkAccessFactory::setInstance(previous);
    return targets.finish();
}
