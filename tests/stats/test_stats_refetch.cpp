#include "base/seam.h"
#include "core/foundation/net/http_service.h"
#include "core/foundation/session/login_manager.h"
#include "core/record/records_changed.h"
#include "core/stats/home_stats.h"
#include "support/await_task.h"
#include "support/fakes.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTest>

namespace {

const QString kStatsRefetchPhone = QStringLiteral("13800138000");
const QString kStatsRefetchListPath = QStringLiteral("/mosstally/record/list/13800138000");
// Wednesday 11 March 2026.
const QDateTime kStatsRefetchNow(QDate(2026, 3, 11), QTime(10, 0));

// A reply that waits until the test releases it: the order of replies is the test's.
class HeldReply : public QNetworkReply {
public:
    HeldReply(const QNetworkRequest& request, QNetworkAccessManager::Operation operation, QObject* parent)
        : QNetworkReply(parent) {
        setRequest(request);
        setUrl(request.url());
        setOperation(operation);
        open(QIODevice::ReadOnly);
    }

    void release(const Json& body) {
        if (isFinished()) return;
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, 200);
        setRawHeader("Content-Type", "application/json; charset=utf-8");
        buffer_ = json::dumpBytes(body);
        emit metaDataChanged();
        emit readyRead();
        setFinished(true);
        emit finished();
    }

    void abort() override {
        if (isFinished()) return;
        setError(OperationCanceledError, QStringLiteral("Operation canceled"));
        emit errorOccurred(OperationCanceledError);
        setFinished(true);
        emit finished();
    }
    qint64 bytesAvailable() const override { return buffer_.size() + QNetworkReply::bytesAvailable(); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        if (buffer_.isEmpty()) return isFinished() ? -1 : 0;
        const qint64 n = qMin<qint64>(maxSize, buffer_.size());
        memcpy(data, buffer_.constData(), size_t(n));
        buffer_.remove(0, n);
        return n;
    }

private:
    QByteArray buffer_;
};

struct Held {
    QString path;
    QUrlQuery query;
    QPointer<HeldReply> reply;
};

// Every request of HttpService waits in `held` until the test releases it.
class HoldingFactory : public NetworkAccessFactory {
public:
    HoldingFactory() : previous_(NetworkAccessFactory::setInstance(this)) {}
    ~HoldingFactory() override { NetworkAccessFactory::setInstance(previous_); }

    QNetworkAccessManager* create() override { return new Manager(held_); }

    QList<Held>& held() { return *held_; }
    // Held requests to `path`, in the order sent.
    QList<Held> to(const QString& path) const {
        QList<Held> out;
        for (const Held& h : *held_)
            if (h.path == path) out.append(h);
        return out;
    }
    // Answers every request still held with an empty list.
    void releaseAll(const Json& data = Json::array()) {
        for (const Held& h : *held_)
            if (h.reply) h.reply->release(envelope(data));
    }

    static Json envelope(const Json& data) {
        Json body = Json::object();
        body["code"] = 1000;
        body["data"] = data;
        return body;
    }

private:
    class Manager : public QNetworkAccessManager {
    public:
        explicit Manager(std::shared_ptr<QList<Held>> held) : held_(std::move(held)) {}

    protected:
        QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice*) override {
            auto* reply = new HeldReply(request, op, this);
            held_->append({request.url().path(), QUrlQuery(request.url()), reply});
            return reply;
        }

    private:
        std::shared_ptr<QList<Held>> held_;
    };

    std::shared_ptr<QList<Held>> held_ = std::make_shared<QList<Held>>();
    NetworkAccessFactory* previous_;
};

Json statsRefetchListRow(qint64 id, const char* date, const char* category) {
    Json row = Json::object();
    row["id"] = id;
    row["category"] = category;
    row["amount"] = 10;
    row["is_expense"] = true;
    row["record_date"] = date;
    row["record_time"] = "09:00";
    return row;
}

QStringList statsRefetchCategories(const QList<RecordEntry>& entries) {
    QStringList out;
    for (const RecordEntry& e : entries) out.append(e.category);
    return out;
}

enum class Change {
    nothing,
    recordsWritten,
    messagePushed,
    ledger,
    filter,
    period,
    chartType,
    nextDay,
    failed
};

}  // namespace

Q_DECLARE_METATYPE(Change)

// The statistics read a period's records again only when something changed since the last read,
// and a read that a newer one overtook never fills the figures, in whatever order the replies
// come.
class TestStatsRefetch : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> environment_;
    FakeClock clock_{kStatsRefetchNow};
    std::optional<ScopedOverride<Clock>> useClock_;
    std::optional<HoldingFactory> network_;
    std::unique_ptr<LoginManager> manager_;
    std::unique_ptr<HomeStats> stats_;

private slots:
    void init() {
        environment_.emplace();
        clock_.set(kStatsRefetchNow);
        useClock_.emplace(clock_);
        network_.emplace();
        manager_ = std::make_unique<LoginManager>();
        awaitTask(manager_->saveLoginState(kStatsRefetchPhone, {.accessToken = QStringLiteral("acc")}));
        stats_ = std::make_unique<HomeStats>(kStatsRefetchPhone, *manager_);
        stats_->setChartType(ChartType::pie);
        stats_->period().chartMode = ChartMode::year;
    }
    void cleanup() {
        stats_.reset();
        manager_.reset();
        if (network_) network_->releaseAll();
        network_.reset();
        useClock_.reset();
        environment_.reset();
    }

    void returnReadsAgainOnlyAfterAChange_data() {
        QTest::addColumn<Change>("change");
        QTest::addColumn<bool>("readsAgain");
        QTest::newRow("nothing changed") << Change::nothing << false;
        QTest::newRow("records written") << Change::recordsWritten << true;
        QTest::newRow("a message pushed") << Change::messagePushed << true;
        QTest::newRow("another ledger") << Change::ledger << true;
        QTest::newRow("another filter") << Change::filter << true;
        QTest::newRow("another period") << Change::period << true;
        QTest::newRow("another chart type") << Change::chartType << true;
        QTest::newRow("a new day") << Change::nextDay << true;
        QTest::newRow("the last read failed") << Change::failed << true;
    }
    void returnReadsAgainOnlyAfterAChange() {
        QFETCH(Change, change);
        QFETCH(bool, readsAgain);
        QCoro::Task<> first = stats_->fetchChartData();
        QCOMPARE(network_->to(kStatsRefetchListPath).size(), 1);
        if (change == Change::failed) {
            network_->to(kStatsRefetchListPath).first().reply->release(Json::array());  // not an envelope
            network_->releaseAll();
        } else {
            network_->releaseAll(Json::array({statsRefetchListRow(1, "2026-03-02", "餐饮")}));
        }
        awaitTask(std::move(first));

        switch (change) {
            case Change::nothing:
            case Change::failed:
                break;
            case Change::recordsWritten:
                emit RecordsChanged::instance().recordsChanged(QStringLiteral("私人"));
                break;
            case Change::messagePushed:
                stats_->markStale();
                break;
            case Change::ledger:
                awaitTask(manager_->updateCurrentLedger(QStringLiteral("个体户"), {}));
                break;
            case Change::filter:
                stats_->setExpenseFilter(StatsFilter::all);
                break;
            case Change::period:
                stats_->period().navigateBack();
                break;
            case Change::chartType:
                stats_->setChartType(ChartType::bar);
                break;
            case Change::nextDay:
                clock_.set(kStatsRefetchNow.addDays(1));
                break;
        }
        stats_->refreshIfChanged();
        QCOMPARE(network_->to(kStatsRefetchListPath).size(), readsAgain ? 2 : 1);
        // Twice in a row: the second return finds nothing new.
        stats_->refreshIfChanged();
        QCOMPARE(network_->to(kStatsRefetchListPath).size(), readsAgain ? 2 : 1);
    }

    // A year read that a step overtook: released after the newer read, or before it, its rows
    // never become the period's.
    void overtakenReadIsDropped_data() {
        QTest::addColumn<bool>("olderLast");
        QTest::newRow("older answers last") << true;
        QTest::newRow("older answers first") << false;
    }
    void overtakenReadIsDropped() {
        QFETCH(bool, olderLast);
        QCoro::Task<> older = stats_->fetchChartData();
        stats_->period().navigateBack();
        QCoro::Task<> newer = stats_->fetchChartData();
        const QList<Held> lists = network_->to(kStatsRefetchListPath);
        QCOMPARE(lists.size(), 2);
        QCOMPARE(lists[0].query.queryItemValue(QStringLiteral("start")), QStringLiteral("2026-01-01"));
        QCOMPARE(lists[1].query.queryItemValue(QStringLiteral("start")), QStringLiteral("2025-01-01"));
        const Json olderRows =
            HoldingFactory::envelope(Json::array({statsRefetchListRow(1, "2026-03-02", "旧")}));
        const Json newerRows =
            HoldingFactory::envelope(Json::array({statsRefetchListRow(2, "2025-03-02", "新")}));
        if (!olderLast) {
            lists[0].reply->release(olderRows);
            QCoreApplication::processEvents();
            QVERIFY(stats_->periodRecords().isEmpty());
        }
        lists[1].reply->release(newerRows);
        network_->releaseAll();
        awaitTask(std::move(newer));
        QCOMPARE(statsRefetchCategories(stats_->periodRecords()), QStringList{QStringLiteral("新")});
        if (olderLast) lists[0].reply->release(olderRows);
        awaitTask(std::move(older));
        QCOMPARE(statsRefetchCategories(stats_->periodRecords()), QStringList{QStringLiteral("新")});
    }

    // An answered POST that writes records is told of once, with the ledger it named; reads and
    // other writes are not.
    void recordWritesAreToldOf() {
        installRecordsChangedHook();
        QStringList told;
        const QMetaObject::Connection connection =
            QObject::connect(&RecordsChanged::instance(), &RecordsChanged::recordsChanged,
                             [&told](const QString& ledger) { told.append(ledger); });
        Json save = Json::object();
        save["ledger"] = "个体户";
        QCoro::Task<HttpReply> saved =
            HttpService::post(QStringLiteral("/mosstally/record/save"), Json(save));
        QCoro::Task<HttpReply> other =
            HttpService::post(QStringLiteral("/mosstally/category/add"), Json(Json::object()));
        QCoro::Task<HttpReply> read = HttpService::get(kStatsRefetchListPath);
        network_->releaseAll();
        awaitTask(std::move(saved));
        awaitTask(std::move(other));
        awaitTask(std::move(read));
        QObject::disconnect(connection);
        QCOMPARE(told, QStringList{QStringLiteral("个体户")});
    }
};

MOSS_TEST(TestStatsRefetch, unit)
#include "test_stats_refetch.moc"
