#pragma once

#include "service/server/log_copy_states.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct KeptStatement;

// One row of a read visited in place (Database::visitRows): its columns as SQLite holds them, each
// read as what the caller knows it to be. Valid only while the visit of that row runs.
class RowView {
public:
    explicit RowView(sqlite3_stmt* statement) : statement_(statement) {}
    qint64 integer(int column) const;
    bool isNull(int column) const;
    // The column's text as UTF-8 ("" for NULL); the bytes live until the visit of the row ends.
    std::string_view text(int column) const;

private:
    sqlite3_stmt* statement_;
};

// The writer's turn and the queue of writes waiting for it, served in the order they came: the
// write that has waited longest goes next, so no save waits while later ones barge past it. A
// write waits either as a thread that runs its own statements once the turn is its (a scoped
// Database::Transaction), or as a work handed whole (Database::Transaction::run), which the thread
// holding the turn may take from the head of the queue and run itself.
class WriterQueue {
public:
    // How many other writes may go before a waiting bulk one: under a stream of saves that never
    // stops, a bulk write (an import's batch) still gets its turn after this many of them.
    static constexpr int kWritesBeforeBulk = 32;

    // One write waiting for the turn, owned by its thread, which waits until it changes.
    struct Waiter {
        enum class State { waiting, turn, taken, done };
        // The work handed whole; null for a thread that runs its own statements.
        const std::function<void()>* work = nullptr;
        // A write that stands alone in its group; one that also gives way to the others (a part of
        // a long write in parts, see Database::Transaction::Grouping::bulk).
        bool alone = false;
        bool bulk = false;
        // A bulk write whose turn came before writes that were waiting too, since enough of them
        // had gone before it.
        bool due = false;
        State state = State::waiting;
        // What the work threw, or why it was not kept; read by its thread once it is done.
        std::exception_ptr error;
        std::condition_variable changed;
    };

    // Waits for the turn, as a thread that runs its own statements (of a write alone in its group,
    // or a bulk one). The turn goes to the writes in the order they came, except that bulk ones
    // wait while another write does: a part of a long write gives way to every write that is not
    // one, wherever the two stand in the queue, until kWritesBeforeBulk of them went before it;
    // then it goes next. True when the turn came to a bulk write that way (due), while others
    // waited.
    bool lock(bool alone = false, bool bulk = false);
    // Hands the turn to the next write (see lock()), or leaves it free.
    void unlock();
    // Queues a work handed whole. True when the turn came to it: its thread then holds the turn
    // and runs it; false once a holder of the turn took it and ended it.
    bool turnOrEnd(Waiter& work);
    // By the holder of the turn: the work at the head of the queue, taken out of it; null when the
    // head is a thread's own write or nothing waits.
    Waiter* takeWork();
    // By the holder of the turn: a work it took is over (its `error` set first); its thread goes on.
    void end(Waiter& work);
    // How many writes other than bulk ones wait for the turn now.
    int waitingBesidesBulk();
    // How many writes wait that join a group begun now: those whose turn comes before the first
    // that stands alone (which ends the group before it begins).
    int joinable();
    // Returns once at least `count` writes (other than bulk ones when `besidesBulk`) wait for the
    // turn (for tests that line writers up).
    void waitUntilWaiting(int count, bool besidesBulk = false);

private:
    std::mutex mutex_;
    bool held_ = false;
    std::deque<Waiter*> waiters_;
    // Writes other than bulk ones that had the turn while a bulk one waited, since a bulk one last
    // had it.
    int passedBulk_ = 0;
    // The write whose turn is next: the first bulk one once kWritesBeforeBulk went before it, else
    // the first that is not bulk, else the first bulk one.
    std::deque<Waiter*>::iterator next();
    // Takes the write at `at` out of the queue as the one whose turn it is, counting what it passed.
    Waiter* take(std::deque<Waiter*>::iterator at);
    std::condition_variable queued_;
};

// A statement that failed; the router answers it as "服务暂时不可用" and logs it.
class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The service's one SQLite file, in WAL mode so readers never wait for the writer. A thread that
// reads holds a reader connection from its first statement until it calls releaseThisThread(), at
// the end of each request and as it ends; the connection then waits for the next thread that
// reads, since opening one (which reads the whole schema) costs far more than a statement. Like the
// writer, a reader connection keeps its prepared statements, so a read every request makes is
// parsed once per connection, not once per request. Every statement goes through run() with bound
// parameters; nothing is ever pasted into SQL text. Reads take no lock and see only what was
// committed. A read is never ended by the clock: a read that runs goes on to its end. While it
// reads, it holds the state of the file it began with, and the log cannot be copied back past that
// state; so when the log has grown past its bound and the service's own reads keep it from starting
// over, new reads wait a moment before their first statement until the reads under way have ended
// and the log has started over (see checkpointLoop()).
//
// Every write is a Transaction (a lone statement that is not a read makes one of its own). Writes
// go one at a time, in the order they came, through one writer connection held by the thread whose
// turn it is (WriterQueue). The writer groups them: the first write of a group begins one SQLite
// transaction and takes into it every write already waiting then; each write runs inside a
// savepoint of its own, so one that fails rolls back alone, and the last of the group commits the
// whole group at once (one commit, one write of the log) instead of one commit per write. A write
// is answered as done only after that commit: every write of a group waits for it, and when the
// commit fails each of them fails.
class Database {
    // A reader connection, held by one thread at a time.
    struct Reader;

public:
    static constexpr const char* kFileName = "moss_service.sqlite";
    // How long a statement waits for another connection's write lock before it fails.
    static constexpr int kBusyTimeoutMs = 5000;

    // `busyTimeoutMs`: how long a statement waits for another process's write lock (writers of this
    // process wait for each other in the writer's queue instead).
    explicit Database(int busyTimeoutMs = kBusyTimeoutMs);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens (creating when missing) the file under `dataDir`, switches it to WAL and brings the
    // schema up to date, once, on the calling thread. False with `error` filled when that fails.
    bool open(const QString& dataDir, QString* error);

    // Prepares `sql`, binds `binds` in order and executes it on this thread's connection; throws
    // DatabaseError on failure. A statement that may write, outside a transaction, is a transaction
    // of its own.
    QSqlQuery run(const QString& sql, const QVariantList& binds = {});

    // A read whose rows are taken once, in order (next() only): SQLite hands them over one by one
    // instead of the query keeping every row it passed, so a large list is never held whole.
    QSqlQuery runForwardOnly(const QString& sql, const QVariantList& binds = {});

    // A read of many rows handed to `visit` one by one, in order, straight from SQLite: no copy of
    // a row, no QVariant per value, text as the UTF-8 the file holds. Runs where run() would (this
    // thread's reader, or the writer inside a transaction) on a statement kept by the connection;
    // throws DatabaseError on failure and lets what `visit` throws pass, the statement reset either
    // way.
    void visitRows(const QString& sql, const QVariantList& binds,
                   const std::function<void(const RowView&)>& visit);

    // The first column of the first row, or an invalid QVariant when there is no row.
    QVariant value(const QString& sql, const QVariantList& binds = {});

    // A query of this thread's reader (from runForwardOnly) that stopped with `error`: throws
    // DatabaseError with the error.
    [[noreturn]] void failRead(const QSqlError& error);

    // Gives back the calling thread's reader connection, if it holds one; no query of it may be
    // left in use.
    void releaseThisThread();

    // One read done in parts that may run at once: part(0) … part(count − 1), each once, on the
    // calling thread and on whichever of the service's spare threads (SpareThreads::shared()) are
    // idle now. Each spare thread reads on a reader connection of its own, given back once its
    // parts are done. Returns once every part has ended, rethrowing what the first part (in order)
    // to throw threw.
    //
    // Every part reads the file as it is when its own statements run, so the parts agree with each
    // other only when no write was committed meanwhile. False, the parts' results to be thrown
    // away, when that cannot be vouched for: no part was run because no spare thread is idle, the
    // calling thread is inside a transaction (whose uncommitted work only it sees) or a write is
    // being committed, or writes keep coming (one came while the last read in parts ran, and
    // another since); or a write was committed while the parts ran. True when they read the same
    // state of the file. Under a ReadSnapshot of the calling thread, true only when that state is
    // the snapshot's: no commit began since the snapshot was taken (none is run once one has).
    bool readInParts(int count, const std::function<void(int)>& part);

    // One state of the file for a read of several statements on this thread: while it stands,
    // every statement the thread reads runs in one read transaction of its reader connection, so
    // all of them see the file as it was when the snapshot was made, whatever is committed
    // meanwhile, and so do parts read under it (readInParts) whenever they run. A reply built from
    // them is then a state the data was in, never half of one write and half of the next. No write
    // may begin on the thread while it stands (the thread's reads would not see it): Transaction
    // throws DatabaseError. Inside a transaction (whose statements all go to the writer) or under
    // another snapshot of the thread it does nothing.
    class ReadSnapshot {
    public:
        explicit ReadSnapshot(Database& db);
        ~ReadSnapshot();
        ReadSnapshot(const ReadSnapshot&) = delete;
        ReadSnapshot& operator=(const ReadSnapshot&) = delete;

    private:
        // The thread's reader while the snapshot stands; null when it does nothing.
        Reader* reader_ = nullptr;
        Database* db_ = nullptr;
    };
    // Reader connections no thread holds now (for tests).
    qsizetype idleReaderCount();

    // Opens reader connections ahead of need, on a thread of its own, until `count` are idle, each
    // with the schema read and `statements` prepared: many requests arriving at once then find
    // them ready instead of each opening its own on the request's time. Returns at once.
    void warmReaders(int count, const QStringList& statements);
    // Returns once the readers asked of warmReaders() are open (for tests and benches).
    void waitForWarmReaders();

    // How many transactions the writer has committed (each may hold the writes of several callers).
    quint64 commits() const { return commits_; }
    // How many times the log has been copied into the file off the writer.
    quint64 checkpoints() const { return checkpoints_; }
    // How many reader connections have been opened so far.
    quint64 readersOpened() const { return readersMade_; }
    // Returns once at least `count` writes wait for their turn (for tests that line writers up), or
    // `count` other than bulk ones.
    void waitForQueuedWrites(int count) { writer_.waitUntilWaiting(count); }
    void waitForQueuedWritesBesidesBulk(int count) { writer_.waitUntilWaiting(count, true); }
    // For tests: the log is copied only when copyLogNow() asks (never when the writer is quiet),
    // and bulk writes are held off for it to be copied whole from `restartPages` pages of log.
    void copyLogOnlyWhenAsked(int restartPages);
    void copyLogNow();
    // Returns once bulk writes are held off for the log to be copied whole (for tests).
    void waitForBulkHeldOff();
    // Returns once `count` bulk writes wait for the log to be copied before they queue (for tests).
    void waitForBulkHeld(int count);
    // How many times the copier has ended a round (a copy, and the copy whole when bulk writes wait
    // for it), and a wait until it has ended `count` (for tests).
    quint64 copyRounds();
    void waitForCopyRounds(quint64 count);
    // The clock (milliseconds, moving forward) the waits of reads are measured on: the steady clock
    // unless a test gives another. No read is ever ended by it.
    void setReadClock(std::function<qint64()> clock);
    // How many times new reads were held for the log to start over, and the longest any read waited
    // (milliseconds of the read clock).
    quint64 readHolds();
    qint64 longestReadWaitMs();
    // Returns once new reads are held for the log to start over, and once `count` reads wait for it
    // (for tests).
    void waitForReadsHeld();
    void waitForReadsWaiting(int count);
    // How many reads of the service are under way now: from a read's first statement (or its
    // snapshot's start) to its end (for tests).
    int readsUnderWay() const { return readsUnderWay_; }
    // The copier's state now (for tests).
    LogCopyStates::State copierState() {
        const std::lock_guard<std::mutex> lock(checkpointMutex_);
        return states_.state();
    }
    // For tests: run on the reading thread each time a ReadSnapshot has taken its state of the
    // file, before the read goes on (a test holds the read there while it commits).
    void onSnapshotTaken(std::function<void()> hook) { snapshotTaken_ = std::move(hook); }
    // For tests: run on the reading thread each time a ReadSnapshot is about to take its state, before
    // its first statement (a test holds the read there while it commits).
    void onSnapshotTaking(std::function<void()> hook) { snapshotTaking_ = std::move(hook); }

    // One write, all or nothing: none of it is seen by others before it is committed, and one that
    // fails is undone alone. It comes in two forms, which queue for the same turn and join the same
    // groups:
    //  - Scoped, the usual form: constructed, it waits for the turn; every statement the thread
    //    then runs goes to the writer connection; commit() returns once the write is committed and
    //    throws DatabaseError when it was not; left without commit(), it undoes its own work only.
    //    For any write whose statements run as its code goes (calls that run their own statements
    //    included), and for a write `alone`.
    //  - Handed whole, run(db, work): the write as one function, answered with what it answered
    //    once committed. For a short write that many callers make at once (the record save): the
    //    thread whose turn it is runs the works waiting behind it as well, one after another in its
    //    group, so the turn is not handed from thread to thread for each of them, which costs a
    //    wake-up per write. The work may therefore run on a thread other than its caller's: it runs
    //    statements through `db` only and touches nothing of its thread's own.
    // A transaction never starts inside another on the same thread.
    class Transaction {
    public:
        // `alone`: the work is not grouped with others' (it changes the connection's state for
        // the rest of its transaction, as deferred foreign keys do, or is large enough that others
        // should not wait for its commit); the group before it is committed first.
        // `bulk`: alone, and one part of a long write in parts that gives way (an import's batch):
        // before it queues, it waits while the log is copied into the file whole, which the
        // stream of such parts would otherwise never let happen (see checkpointLoop()).
        enum class Grouping { grouped, alone, bulk };
        explicit Transaction(Database& db, Grouping grouping = Grouping::grouped);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void commit();

        // For a bulk write: whether it should end now for others. True while a write other than a
        // bulk one waits for the turn, unless this one got its turn for having waited too long
        // (see WriterQueue::lock), which then writes its whole part first.
        bool othersWait() const;

        // Runs `work` as one write of the group and answers what it answered once the group is
        // committed; rethrows what `work` threw (its statements undone) and throws DatabaseError
        // when the commit failed.
        template <typename Work>
        static auto run(Database& db, Work&& work) {
            using Result = std::invoke_result_t<Work&>;
            if constexpr (std::is_void_v<Result>) {
                db.runHanded([&] { work(); });
            } else {
                std::optional<Result> result;
                db.runHanded([&] { result.emplace(work()); });
                return std::move(*result);
            }
        }

    private:
        // A bulk write is no longer under way for the copy of the log (once, at its end).
        void endBulk();

        Database& db_;
        std::unique_lock<WriterQueue> writer_;
        Grouping grouping_;
        bool bulk_ = false;
        bool due_ = false;
        bool savepoint_ = false;
        bool done_ = false;
    };

private:
    struct GroupOutcome;

    // Transaction::run(): queues the work and, when the turn comes to it, runs it and the works
    // waiting behind it.
    void runHanded(const std::function<void()>& work);
    // Run by the thread the turn came to with its own work `first`: runs it and the works at the
    // head of the queue in one group, then answers each of them.
    void runHandedWorks(WriterQueue::Waiter& first);
    // Runs one handed work in a savepoint of its own inside the open group; false when undoing it
    // failed, which leaves the group to be rolled back whole.
    bool runHandedWork(WriterQueue::Waiter& work);

    // A read on this thread's reader connection. A read of a few rows runs a kept statement and
    // answers its rows as a copy, the statement reset at once: two answers of one text never share
    // a statement, and no statement left half read holds the connection's view of the file open
    // (which would keep the log from being copied back). A longer read, or a forward-only one,
    // answers from a statement of its own, as the caller reads it.
    QSqlQuery execute(const QString& sql, const QVariantList& binds, bool forwardOnly = false);
    // The reader's kept statement of `sql`, prepared on first use (again after a change of the
    // schema).
    KeptStatement& readerQuery(Reader& reader, const QString& sql);
    // Runs a statement on the writer connection (its caller holds the writer's turn) and answers its
    // rows as a copy that no longer touches the connection, so the answer may outlive the turn.
    QSqlQuery executeOnWriter(const QString& sql, const QVariantList& binds);
    void writerStatement(const char* sql);
    // The writer connection's prepared statement of `sql`, prepared on first use and kept, so a
    // statement every save runs is parsed once.
    KeptStatement& writerQuery(const QString& sql);
    // The group's side of a transaction: joining it (beginning one when none is open) and leaving
    // it, committing the group when this was its last write. joinGroup answers whether the write
    // shares its group (and so needs a savepoint). `kept`: the write was done, so it waits for the
    // group's commit.
    bool joinGroup(Transaction::Grouping grouping);
    std::shared_ptr<GroupOutcome> leaveGroup(bool kept, Transaction::Grouping grouping);
    void endGroup(bool commit = true);
    static void awaitGroup(const std::shared_ptr<GroupOutcome>& outcome);

    // Copies the log's pages into the database file on a thread and connection of its own, every
    // kCommitsPerCheckpoint commits or kCopyPages pages of log: done by SQLite inside the commit
    // that fills the log, the copy (and its syncs of the log and the file) held up every write
    // waiting behind that commit. Every commit tells the log's length (SQLite's log hook).
    //
    // The log starts over from its beginning only when a write begins with every page of it
    // copied and no reader reading it, which neither a steady stream of bulk writes (imports) nor
    // reads that overlap (each one begun while the one before still reads) ever leave: each copy
    // ends a little behind the writer, or behind the oldest read, and the log would grow without
    // end. So the log is bounded by who holds it. As soon as a commit leaves it kLogRestartPages
    // long, bulk writes wait before they queue, the one under way ends, the rest is copied, and
    // the log is started over in the writer's turn. When reads of the service keep it (a read that
    // holds an older state, or reads still on its end), new reads wait before their first statement
    // until the reads under way have ended (each at its own pace: none is cut short), and the log
    // is copied whole and started over then. When it still does not start over with no read of
    // the service under way, a reader of another process holds it: reads go on, and the bulk
    // writes wait until it lets go, tried again from kLogRetryMs on, less often the longer it
    // lasts. Other writes go on as ever. The states and what moves between them: LogCopyStates.
    //
    // The log's file is cut back to kLogFileKeptBytes when a write starts it over
    // (journal_size_limit), and a longer one to nothing once the writer has been quiet for kQuietMs
    // with the log copied whole, so the disk a long log took comes back.
    void checkpointLoop();
    // What one copy of the log found: its length in pages, and whether every page was copied.
    struct LogCopy {
        int pages = 0;
        bool whole = false;
    };
    // One copy of the log, never waiting for the writer or readers; nothing when the copy failed.
    std::optional<LogCopy> copyLog();
    // In the writer's turn, a copy of the log of SQLite's `mode` that starts it over (RESTART), or
    // also cuts its file to nothing (TRUNCATE): it waits up to kLogRestartWait for readers still
    // reading the log to finish; false when one has not (tried again later).
    bool checkpointInTurn(int mode);
    void noteCommit();
    // SQLite's log hook on the writer connection: the log's length after each commit.
    static int logHook(void* database, sqlite3* db, const char* name, int pages);
    // One round of bringing the log back under its bound (a state of states_ but following): the
    // copy whole and the start over, when the state allows them now. Called and returning with
    // `lock` (checkpointMutex_) held; `copy` is what the round's first copy found.
    void bringLogBack(std::unique_lock<std::mutex>& lock, std::optional<LogCopy>& copy);
    // Moves states_ on, lets the writes and reads it holds or frees know, and logs what the move
    // tells (under checkpointMutex_).
    void moveCopier(LogCopyStates::Event event);
    // A read of the service begins on `reader` (its first statement, or its snapshot): unless the
    // connection reads already, it waits while reads are held, then counts as under way. endRead()
    // ends it.
    void beginRead(Reader& reader);
    void endRead(Reader& reader);
    // For the tests' waits: returns once `ready` holds, looked at under checkpointMutex_ each time
    // the copier's state, a round or the bulk writes held change.
    template <typename Ready>
    void waitForCopier(Ready ready) {
        std::unique_lock<std::mutex> lock(checkpointMutex_);
        bulkMayGo_.wait(lock, ready);
    }
    // A reader connection of its own, opened with the schema read.
    std::unique_ptr<Reader> openReader(quint64 number);
    qint64 readClockMs() const;

    bool migrate(QString* error);
    // The calling thread's reader connection: the one it holds, an idle one, or a new one.
    Reader& reader();
    // The reader the calling thread holds; null when it holds none.
    Reader* heldReader() const;
    // The reader the calling thread holds while it reads under a ReadSnapshot; null otherwise.
    Reader* snapshotReader() const;

    QString path_;
    quint64 id_;
    int busyTimeoutMs_;
    // Reader connections no thread holds (at most kIdleReadersKept; more are closed).
    static constexpr qsizetype kIdleReadersKept = 64;
    std::mutex readersMutex_;
    std::vector<std::unique_ptr<Reader>> idleReaders_;
    // The reader connection each thread holds, per database (by its number, which is never reused).
    struct HeldReader {
        quint64 database;
        std::unique_ptr<Reader> reader;
    };
    static thread_local std::vector<HeldReader> heldReaders_;
    // Kept statements per reader connection; a reader's read of more rows than kRowsCopied is not
    // copied.
    static constexpr qsizetype kReaderStatementsKept = 64;
    static constexpr qsizetype kRowsCopied = 128;
    // Counts changes of the schema: a reader whose kept statements were prepared under another count
    // prepares them again. Moved on at the change and again once its transaction has ended, so a
    // statement prepared in between (against the schema before it) does not stay.
    std::atomic<quint64> schemaVersion_{0};
    bool schemaChangedInGroup_ = false;
    std::atomic<quint64> readersMade_{0};
    WriterQueue writer_;
    QSqlDatabase writerConnection_;
    // The writer connection's own SQLite handle: its statements are run on it directly, since
    // QtSql's copies of every bound value, row and column description cost more than SQLite's work
    // in the writer's turn, which every save waits for.
    sqlite3* writerHandle_ = nullptr;
    // Kept statements of the writer connection by their text; touched only by the thread holding
    // the writer's turn.
    static constexpr qsizetype kWriterStatementsKept = 256;
    QHash<QString, std::shared_ptr<KeptStatement>> writerStatements_;
    // The open group, touched only by the thread holding the writer's turn: its outcome, shared with
    // the writes that wait for it, and how many of the writes queued when it began are still to
    // come.
    std::shared_ptr<GroupOutcome> group_;
    int groupLeft_ = 0;
    // How many handed works one thread runs in its turn at most: under a steady stream of saves
    // the turn still ends, and with it the group once no write waiting when it began is left.
    static constexpr std::size_t kHandedWorksPerTurn = 64;
    std::atomic<quint64> commits_{0};
    // Moved on as the writer begins to commit and again once it has: odd while a commit is under
    // way, so a read that finds it even and unchanged afterwards saw no commit land in between.
    std::atomic<quint64> commitTurns_{0};
    // Whether a write was committed while the last read in parts ran, and commitTurns_ as a read
    // last looked at it since.
    std::atomic<bool> partsSpoiled_{false};
    std::atomic<quint64> partsSpoiledAt_{0};
    static constexpr int kCommitsPerCheckpoint = 32;
    // Pages of log since the last copy after which it is copied, however few commits wrote them.
    static constexpr int kCopyPages = 1000;
    // Pages in the log from which bulk writes hold off until it has been copied whole: one more
    // part of a bulk write and the saves meanwhile keep it under 4,000 (about 16 MiB).
    static constexpr int kLogRestartPages = 3000;
    // While bulk writes wait for a copy a reader keeps from the log's end, it is tried again this
    // often (a reader of another process tells nobody when it ends), and after a failed try to
    // start the log over, at last this seldom.
    static constexpr std::chrono::milliseconds kLogRetryMs{20};
    static constexpr std::chrono::milliseconds kLogRetryMostMs{1000};
    // The log's file is cut back to this when a write starts the log over: more than the bound of
    // a log that starts over as it should (about 12 MiB), so that cutting it costs no commit
    // anything then, and less than 16 MiB.
    static constexpr qint64 kLogFileKeptBytes = 14 * 1024 * 1024;
    // A writer quiet this long gets the rest of the log copied and its file cut back.
    static constexpr std::chrono::milliseconds kQuietMs{200};
    // How long a copy that starts the log over waits for readers still reading it, holding the
    // writer's turn: a request's statements end within it, and a save waits no longer (a longer
    // reader makes it try again later).
    static constexpr std::chrono::milliseconds kLogRestartWait{5};
    QSqlDatabase checkpointConnection_;
    std::thread checkpointer_;
    std::mutex checkpointMutex_;
    std::condition_variable checkpointWanted_;
    // Under checkpointMutex_: commits since the last copy, and the log's length then.
    int commitsSinceCheckpoint_ = 0;
    int pagesAtCheckpoint_ = 0;
    int logRestartPages_ = kLogRestartPages;
    // Copies only when copyLogNow() asks (tests), and a copy it asked for.
    bool copiesAsked_ = false;
    bool copyAsked_ = false;
    bool stopping_ = false;
    // Under checkpointMutex_: the copier's state (what waits for the log to start over), and whether
    // a round is under way (for tests). A copy whole waits until no bulk write is under way (queued
    // or holding the turn).
    LogCopyStates states_;
    bool copying_ = false;
    int bulkWrites_ = 0;
    // Bulk writes waiting for the copy before they queue, and the copier's rounds ended.
    int bulkHeld_ = 0;
    quint64 copyRounds_ = 0;
    // Notified when states_ or copying_ (a copy under way, for tests) changes.
    std::condition_variable bulkMayGo_;
    // Reads of the service under way, and whether new ones wait (set only with checkpointMutex_
    // held; a read counts itself and then looks, the copier sets it and then counts, so one of the
    // two always sees the other). Waiting reads wait on readsMayGo_.
    std::atomic<int> readsUnderWay_{0};
    std::atomic<bool> readsHeld_{false};
    std::condition_variable readsMayGo_;
    // Under checkpointMutex_, while reads are held: since when (read clock), the reads that came to
    // wait and when the first of them began to, those waiting now, and when a read under way last
    // ended (steady clock; the hold's start before any). None ending for kHeldReadsStall means one
    // of them waits for something that waits for reads (another request's read): the held reads
    // are let go, and held again that long later. Over all holds: their number and the longest wait.
    qint64 readsHeldAt_ = 0;
    int readsWaitedInHold_ = 0;
    qint64 firstWaitInHold_ = 0;
    int readsWaiting_ = 0;
    std::chrono::steady_clock::time_point lastReadEndedInHold_;
    static constexpr std::chrono::milliseconds kHeldReadsStall{2000};
    quint64 readHolds_ = 0;
    qint64 longestReadWait_ = 0;
    // Under checkpointMutex_: when the log is tried again (another process's reader keeps it, or
    // held reads were let go), how long after a failed try to start the log over the next one comes
    // while another process's reader keeps it (longer each time, as a reader that kept it once is
    // likely to keep it a while, and each such try holds the writer's turn a moment), and since
    // when it keeps it.
    std::chrono::steady_clock::time_point tryAgainAt_;
    std::chrono::milliseconds retryIn_ = kLogRetryMs;
    QElapsedTimer keptFor_;
    std::condition_variable bulkEnded_;
    std::atomic<quint64> checkpoints_{0};
    // Set by the log hook in the writer's turn.
    std::atomic<int> logPages_{0};
    // The longest since the log's file was last cut to nothing, for the line that says so.
    std::atomic<int> longestSinceCut_{0};
    // The checkpointer's connection's own handle, which its copies run on.
    sqlite3* checkpointHandle_ = nullptr;
    // The clock waits of reads are measured on (null: the steady clock).
    std::function<qint64()> readClock_;
    std::function<void()> snapshotTaken_;
    std::function<void()> snapshotTaking_;
    static std::atomic<quint64> nextId_;
    // Opens the readers warmReaders() asked for; stops early when the database closes.
    std::thread warmer_;
    std::atomic<bool> closing_{false};
};

// Never a null QString: bound to a statement, a null QString is NULL rather than "".
inline QString notNull(const QString& text) {
    return text.isNull() ? QStringLiteral("") : text;
}
