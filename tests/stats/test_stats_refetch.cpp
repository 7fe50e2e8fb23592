/*
 * Checks when the statistics ask the server again and which replies they accept, with the network
 * replaced by replies that the test answers by hand. HoldingFactory installs itself as the network
 * access factory, and requests made through its managers land in one shared list with their path,
 * query and pending reply. A test starts a fetch, picks the held requests by path, answers or
 * aborts them in the order it wants, then awaits the fetch and reads the figures. A fetch stays
 * suspended while its requests are held, so the answers have to come before the await. A fake
 * clock fixes today's date, on which the periods depend.
 */
#include "base/seam.h"
#include "core/foundation/net/http_service.h"
#include "core/foundation/session/login_manager.h"
#include "core/ledger/ledger_type_store.h"
#include "core/record/records_changed.h"
#include "core/stats/home_stats.h"
#include "core/stats/stats_controls.h"
#include "core/ui/failure_text.h"
#include "support/await_task.h"
#include "support/fakes.h"
#include "support/sign_in.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTest>

namespace {

const QString kStatsRefetchPhone = QStringLiteral("13800138000");
const QString kStatsRefetchListPath = QStringLiteral("/mosstally/record/list/13800138000");
const QString kStatsRefetchStatsPath = QStringLiteral("/mosstally/record/stats/13800138000");
const QString kStatsRefetchEarliestPath = QStringLiteral("/mosstally/record/earliest/13800138000");
// Wednesday 11 March 2026.
const QDateTime kStatsRefetchNow(QDate(2026, 3, 11), QTime(10, 0));

// A reply that waits until the test releases it: the order of replies is the test's.
class HeldReply : public QNetworkReply {
public:
    // A reply made by hand has to fill in its own request, URL and operation. It is also opened
    // here, because a QIODevice that is not open refuses to be read.
    HeldReply(const QNetworkRequest& request, QNetworkAccessManager::Operation operation, QObject* parent)
        : QNetworkReply(parent) {
        setRequest(request);
        setUrl(request.url());
        setOperation(operation);
        open(QIODevice::ReadOnly);
    }

    // Does nothing on a reply that has already finished, which lets releaseAll() run over the
    // whole list after some requests were answered one by one.
    void release(const Json& body, int status = 200) {
        if (isFinished()) return;
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
        setRawHeader("Content-Type", "application/json; charset=utf-8");
        // The body is in place before the signals go out, because a directly connected slot may
        // read it at once. The finished state is likewise set before its signal, so isFinished()
        // is already true inside the slots.
        buffer_ = json::dumpBytes(body);
        emit metaDataChanged();
        emit readyRead();
        setFinished(true);
        emit finished();
    }

    // Ends the reply without a status or a body, which the tests use as a lost connection. A later
    // release() has no effect.
    void abort() override {
        if (isFinished()) return;
        setError(OperationCanceledError, QStringLiteral("Operation canceled"));
        emit errorOccurred(OperationCanceledError);
        setFinished(true);
        emit finished();
    }
    // The base count has to be added because QIODevice may already have moved some bytes into its
    // own buffer.
    qint64 bytesAvailable() const override { return buffer_.size() + QNetworkReply::bytesAvailable(); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        // In Qt's terms 0 means that nothing is there yet and -1 that nothing more will come, so
        // an empty buffer ends the stream only once the reply has finished.
        if (buffer_.isEmpty()) return isFinished() ? -1 : 0;
        const qint64 n = qMin<qint64>(maxSize, buffer_.size());
        memcpy(data, buffer_.constData(), size_t(n));
        // Bytes handed out leave the buffer, so bytesAvailable() shrinks with each read and a body
        // read in pieces is not given twice.
        buffer_.remove(0, n);
        return n;
    }

private:
    QByteArray buffer_;
};

// The reply is a guarded pointer because whoever sent the request may delete it after reading. The
// pointer then turns null while path and query can still be inspected.
struct Held {
    QString path;
    QUrlQuery query;
    QPointer<HeldReply> reply;
};

// Every request of HttpService waits in `held` until the test releases it.
class HoldingFactory : public NetworkAccessFactory {
public:
    // Installing happens on construction and the earlier factory comes back on destruction, so
    // factories have to be destroyed in the reverse order of their creation.
    HoldingFactory() : previous_(NetworkAccessFactory::setInstance(this)) {}
    ~HoldingFactory() override { NetworkAccessFactory::setInstance(previous_); }

    // Managers share ownership of the list, so one that outlives the factory can still append to
    // it.
    QNetworkAccessManager* create() override { return new Manager(held_); }

    QList<Held>& held() { return *held_; }
    // Held requests to `path`, in the order sent.
    QList<Held> to(const QString& path) const {
        // Answered requests stay in the list, so the size of the result counts what was sent since
        // the factory was made, not what is still waiting. The result is a copy: requests sent
        // later do not show up in it.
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

    // Puts the data into the shape that the statistics read as an answered request. A bare list
    // without it counts as a failed read.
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
            // The manager is the parent, so a reply that nobody deletes goes away with it. The
            // upload body is not kept, and tests can look at the path and the query alone.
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

// Amount, kind and hour are the same in each row, so the category is what tells in a test which
// reply a row came from.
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

// What happens between two reads. The failed case differs from the others: it is brought about
// while the first read is answered, not after it.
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

// What can move the earliest record date.
enum class EarliestMover { recordsWritten, ledgerRemoved };

// How a statistics read fails.
enum class StatsFailure { badRequest, ledgerGone, network };

Json statsRefetchDayRow(const char* date, double expense) {
    Json row = Json::object();
    row["date"] = date;
    row["income"] = 0;
    row["expense"] = expense;
    return row;
}

Json statsRefetchEarliest(const char* date) {
    Json data = Json::object();
    data["earliest_record_date"] = date;
    return HoldingFactory::envelope(data);
}

}  // namespace

// These let the enums travel through the test data columns. The macro has to stand at global
// scope, outside the unnamed namespace that holds the enums.
Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(EarliestMover)
Q_DECLARE_METATYPE(StatsFailure)

// The statistics read a period's records again only when something changed since the last read,
// and a read that a newer one overtook never fills the figures, in whatever order the replies
// come.
class TestStatsRefetch : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> environment_;
    FakeClock clock_{kStatsRefetchNow};
    std::optional<ScopedOverride<Clock>> useClock_;
    // Has to exist before the login manager and the statistics are made, and to outlast them, so
    // that their requests end up in its list.
    std::optional<HoldingFactory> network_;
    std::unique_ptr<LoginManager> manager_;
    std::unique_ptr<HomeStats> stats_;

private slots:
    // The clock and the network are replaced before the objects under test are made, so nothing
    // they do sees the real ones. The pie chart in year mode set at the end makes a fetch ask the
    // record list for a whole year, the request that the first two tests count.
    void init() {
        environment_.emplace();
        clock_.set(kStatsRefetchNow);
        useClock_.emplace(clock_);
        network_.emplace();
        manager_ = std::make_unique<LoginManager>();
        signIn(*manager_, kStatsRefetchPhone, TestSession::tokenOnly());
        stats_ = std::make_unique<HomeStats>(kStatsRefetchPhone, *manager_);
        stats_->setChartType(ChartType::pie);
        stats_->period().chartMode = ChartMode::year;
    }
    // Takes things down in the reverse order of init(): the statistics were given a reference to
    // the manager, so they go first. Requests still held are then answered, so that whatever waits
    // on them can finish before the factory is removed. The check covers an init() that stopped
    // before the factory was made.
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
    // Lets a first read finish, applies one change and then acts as if the user came back to the
    // page twice. The request count includes the first read, so 1 means nothing was sent again and
    // 2 means one new read.
    void returnReadsAgainOnlyAfterAChange() {
        QFETCH(Change, change);
        QFETCH(bool, readsAgain);
        QCoro::Task<> first = stats_->fetchChartData();
        // The first request of the process waits for TLS to be prepared off the event loop.
        QTRY_COMPARE(network_->to(kStatsRefetchListPath).size(), 1);
        if (change == Change::failed) {
            // The list reply is the one that makes the read fail; the other requests get a proper
            // empty answer on the next line.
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
                // 12 March still lies in the year 2026, so the period asked for stays the same and
                // the new day by itself has to cause the read.
                clock_.set(kStatsRefetchNow.addDays(1));
                break;
        }
        stats_->refreshIfChanged();
        // The second read is left unanswered here, so the next call also shows that a read under
        // way is not sent once more.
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
    // Starts a read of 2026, steps back and starts one of 2025 before either is answered. Each
    // reply holds one row with its own category, so the categories of the period's records tell
    // which reply was kept.
    void overtakenReadIsDropped() {
        QFETCH(bool, olderLast);
        QCoro::Task<> older = stats_->fetchChartData();
        stats_->period().navigateBack();
        QCoro::Task<> newer = stats_->fetchChartData();
        // Requests are listed in the order sent, so index 0 is the 2026 read and index 1 the 2025
        // read. The start dates checked below confirm this before anything is answered.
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
            // Gives the overtaken reply a chance to be handled while the newer one is still held.
            // The period has to stay empty, not show the rows of 2026 for a moment.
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

    // The earliest record date is read again after a change that can move it; when it moved, the
    // cumulative figures are read again from it, so a record imported before the date known at
    // start counts without a restart.
    void cumulativeFollowsTheEarliestDate_data() {
        QTest::addColumn<EarliestMover>("mover");
        QTest::addColumn<QString>("newEarliest");
        // An empty text in this column means that no second cumulative read may be sent.
        QTest::addColumn<QString>("readAgainFrom");
        QTest::newRow("import of an older record") << EarliestMover::recordsWritten << "2025-12-20"
                                                   << "2025-12-20";
        QTest::newRow("earliest record deleted") << EarliestMover::recordsWritten << "2026-02-01"
                                                 << "2026-02-01";
        QTest::newRow("ledger removed") << EarliestMover::ledgerRemoved << "2026-02-01"
                                        << "2026-02-01";
        QTest::newRow("a year below 1000 is sent with four digits")
            << EarliestMover::recordsWritten << "0024-03-05"
            << "0024-03-05";
        // The service answers with the date already known, so asking again for the earliest date
        // must not lead to new cumulative reads.
        QTest::newRow("a save that does not move it") << EarliestMover::recordsWritten << "2026-01-05"
                                                      << "";
    }
    // Goes through three stages: the earliest date is loaded, the cumulative figure is read from
    // it, and a change then makes the date be asked for again. The answer to that last question
    // decides whether the figure has to be read anew.
    void cumulativeFollowsTheEarliestDate() {
        QFETCH(EarliestMover, mover);
        QFETCH(QString, newEarliest);
        QFETCH(QString, readAgainFrom);
        stats_->setChartType(ChartType::line);
        stats_->period().chartMode = ChartMode::month;
        stats_->period().curveMode = CurveMode::single;
        // Cumulative and period requests go to the same path. What sets the cumulative one apart
        // is its start, which is the earliest record date.
        const auto cumulativeFrom = [this](const QString& start) {
            QList<Held> out;
            for (const Held& h : network_->to(kStatsRefetchStatsPath))
                if (h.query.queryItemValue(QStringLiteral("start")) == start) out.append(h);
            return out;
        };

        stats_->loadEarliestRecordDate();
        QCOMPARE(network_->to(kStatsRefetchEarliestPath).size(), 1);
        network_->to(kStatsRefetchEarliestPath).first().reply->release(statsRefetchEarliest("2026-01-05"));
        // Loading the date returns nothing to await, so the test polls until the reply has been
        // taken in.
        QTRY_COMPARE(stats_->period().earliestDate, std::optional<QDate>(QDate(2026, 1, 5)));

        QCoro::Task<> first = stats_->fetchChartData();
        QCOMPARE(cumulativeFrom(QStringLiteral("2026-01-05")).size(), 1);
        // The cumulative request alone gets a row, and the remaining requests are answered with
        // empty lists, so the 286.99 expected below can have come from no other reply.
        cumulativeFrom(QStringLiteral("2026-01-05"))
            .first()
            .reply->release(
                HoldingFactory::envelope(Json::array({statsRefetchDayRow("2026-01-05", 286.99)})));
        network_->releaseAll();
        awaitTask(std::move(first));
        QCOMPARE(stats_->cumulativeExpense(), *Money::parse(QStringLiteral("286.99")));

        if (mover == EarliestMover::recordsWritten)
            emit RecordsChanged::instance().recordsChanged(QStringLiteral("私人"));
        else
            LedgerTypeStore::invalidate(kStatsRefetchPhone);
        QTRY_COMPARE(network_->to(kStatsRefetchEarliestPath).size(), 2);
        // Taken after the second question for the earliest date was sent but before it is
        // answered, so a request caused by the answer would raise the count.
        const qsizetype statsBefore = network_->to(kStatsRefetchStatsPath).size();
        network_->to(kStatsRefetchEarliestPath)
            .last()
            .reply->release(statsRefetchEarliest(newEarliest.toLatin1().constData()));
        QTRY_COMPARE(stats_->period().earliestDate,
                     std::optional<QDate>(QDate::fromString(newEarliest, QStringLiteral("yyyy-MM-dd"))));
        if (readAgainFrom.isEmpty()) {
            // In this case the date compared above was already right before the reply arrived, so
            // that check passes at once. Events have to run here for the reply to be handled
            // before the counts are compared.
            QCoreApplication::processEvents();
            QCOMPARE(network_->to(kStatsRefetchStatsPath).size(), statsBefore);
            QCOMPARE(stats_->cumulativeExpense(), *Money::parse(QStringLiteral("286.99")));
            return;
        }
        QTRY_COMPARE(cumulativeFrom(readAgainFrom).size(), 1);
        // 40 plus 286.99 gives 326.99. The new sum replaces the old one; adding it on top would
        // give 613.98. Rows are summed as sent, also where 2026-01-05 lies before the new start.
        cumulativeFrom(readAgainFrom)
            .first()
            .reply->release(HoldingFactory::envelope(
                Json::array({statsRefetchDayRow(readAgainFrom.toLatin1().constData(), 40),
                             statsRefetchDayRow("2026-01-05", 286.99)})));
        network_->releaseAll();
        QTRY_COMPARE(stats_->cumulativeExpense(), *Money::parse(QStringLiteral("326.99")));
    }

    // A statistics read that fails after the current ledger was deleted, whatever it fails with,
    // leaves no figure on the totals cards: its failure text stands there, never the sum read
    // before or one summed from the records held.
    void failedReadLeavesNoFigureOnTheCards_data() {
        QTest::addColumn<StatsFailure>("failure");
        QTest::addColumn<bool>("cumulative");
        QTest::addColumn<QString>("text");
        // Crosses three kinds of failure with both kinds of cards, which makes six rows. A bad
        // request shows the message the server sent, a missing ledger shows the text for its code,
        // and a lost connection shows a general text.
        for (const bool cumulative : {false, true}) {
            const char* cards = cumulative ? "cumulative cards" : "period cards";
            QTest::addRow("%s: HTTP 400", cards)
                << StatsFailure::badRequest << cumulative << "请求参数不合法";
            QTest::addRow("%s: ledger gone", cards)
                << StatsFailure::ledgerGone << cumulative << refusalCodeText(codes::kLedgerNotFound);
            QTest::addRow("%s: no connection", cards)
                << StatsFailure::network << cumulative << "数据加载失败，请检查网络后重试";
        }
    }
    // Fills the cards with a good read first, then fails the next one. Without the first step,
    // empty cards could also mean that nothing had been read yet.
    void failedReadLeavesNoFigureOnTheCards() {
        QFETCH(StatsFailure, failure);
        QFETCH(bool, cumulative);
        QFETCH(QString, text);
        awaitTask(manager_->updateCurrentLedger(QStringLiteral("生意"), {}));
        stats_->setChartType(ChartType::line);
        stats_->period().chartMode = ChartMode::month;
        stats_->period().curveMode = CurveMode::single;
        StatsControls controls(*stats_);
        if (cumulative) controls.toggleCumulativeMode();
        // Records the records tab holds: nothing may be summed from them either.
        RecordEntry held;
        held.date = QDateTime(QDate(2026, 3, 2), QTime(9, 0));
        held.category = QStringLiteral("餐饮");
        held.amount = *Money::parse(QStringLiteral("12.50"));
        held.ledger = QStringLiteral("生意");
        stats_->setEntries({held});

        QCoro::Task<> first = stats_->fetchChartData();
        // The same row answers each statistics request, so the cards show 286.99 whether they take
        // the period or the cumulative figure. A sum over the held records would show 12.50
        // instead.
        for (const Held& h : network_->to(kStatsRefetchStatsPath))
            h.reply->release(
                HoldingFactory::envelope(Json::array({statsRefetchDayRow("2026-03-02", 286.99)})));
        network_->releaseAll();
        awaitTask(std::move(first));
        QCOMPARE(controls.statTotals().expense.value, *Money::parse(QStringLiteral("286.99")));
        QVERIFY(controls.statTotals().failure.isEmpty());

        // The ledger is deleted elsewhere; the next read fails.
        LedgerTypeStore::invalidate(kStatsRefetchPhone);
        // Counted after the ledger change, so the part of the list from this index on holds the
        // requests sent by the second fetch.
        const qsizetype before = network_->to(kStatsRefetchStatsPath).size();
        QCoro::Task<> second = stats_->fetchChartData();
        const QList<Held> failing = network_->to(kStatsRefetchStatsPath).mid(before);
        // With nothing to fail, the loop below would do nothing and the test would not reach a
        // failed read at all.
        QVERIFY(!failing.isEmpty());
        for (const Held& h : failing) {
            Json body = Json::object();
            switch (failure) {
                case StatsFailure::badRequest:
                    body["code"] = codes::kInvalidInput;
                    body["message"] = "请求参数不合法";
                    h.reply->release(body, 400);
                    break;
                case StatsFailure::ledgerGone:
                    // This refusal comes with HTTP status 200 and no message, so the code in the
                    // body is all there is to tell it from a good answer.
                    body["code"] = codes::kLedgerNotFound;
                    h.reply->release(body);
                    break;
                case StatsFailure::network:
                    h.reply->abort();
                    break;
            }
        }
        network_->releaseAll();
        awaitTask(std::move(second));
        const StatTotals totals = controls.statTotals();
        QCOMPARE(totals.failure, text);
        // A card without a figure holds a zero amount. All three are checked, since a summary left
        // from the earlier read would be as misleading as a leftover expense.
        QCOMPARE(totals.income.value, Money());
        QCOMPARE(totals.expense.value, Money());
        QCOMPARE(totals.summary.value, Money());
    }

    // An answered POST that writes records is told of once, with the ledger it named; reads and
    // other writes are not.
    void recordWritesAreToldOf() {
        installRecordsChangedHook();
        QStringList told;
        // The connection is kept because the lambda refers to a local list. It has to be cut
        // before the function returns, as the sender is a global object that lives on.
        const QMetaObject::Connection connection =
            QObject::connect(&RecordsChanged::instance(), &RecordsChanged::recordsChanged,
                             [&told](const QString& ledger) { told.append(ledger); });
        Json save = Json::object();
        save["ledger"] = "个体户";
        QCoro::Task<HttpReply> saved =
            HttpService::post(QStringLiteral("/mosstally/record/save"), Json(save));
        // A write to a path that stores no records, and below it a read of records: each shares
        // one trait with the save, yet neither may raise the signal.
        QCoro::Task<HttpReply> other =
            HttpService::post(QStringLiteral("/mosstally/category/add"), Json(Json::object()));
        QCoro::Task<HttpReply> read = HttpService::get(kStatsRefetchListPath);
        network_->releaseAll();
        awaitTask(std::move(saved));
        awaitTask(std::move(other));
        awaitTask(std::move(read));
        QObject::disconnect(connection);
        // The replies carry nothing but empty lists, so the ledger name can have come only from
        // the body of the save request.
        QCOMPARE(told, QStringList{QStringLiteral("个体户")});
    }
};

MOSS_TEST(TestStatsRefetch, unit)
#include "test_stats_refetch.moc"
