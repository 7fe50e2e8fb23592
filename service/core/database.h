#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>

// A lock handed to its waiters in the order they came: the writer that has waited longest goes
// next, so no save waits while later ones barge past it.
class FifoLock {
public:
    void lock();
    void unlock();

private:
    std::mutex mutex_;
    bool held_ = false;
    std::deque<std::condition_variable*> waiters_;
    const std::condition_variable* handedTo_ = nullptr;
};

// A statement that failed; the router answers it as "服务暂时不可用" and logs it.
class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The service's one SQLite file, in WAL mode so readers never wait for the writer. QtSql
// connections belong to the thread that opened them, so every thread that runs a statement gets a
// connection of its own on first use (named after this object and the thread); a thread that ends
// calls releaseThisThread(). Every statement goes through run() with bound parameters; nothing is
// ever pasted into SQL text. Writes are serialised inside the process by one writer lock (a
// transaction, or a lone statement that is not a read), so a waiting writer wakes as soon as the
// lock is released instead of after SQLite's busy-handler sleeps; reads take no lock.
class Database {
public:
    static constexpr const char* kFileName = "moss_service.sqlite";
    // How long a statement waits for another connection's write lock before it fails.
    static constexpr int kBusyTimeoutMs = 5000;

    // `busyTimeoutMs`: how long a statement waits for another process's write lock (writers of this
    // process wait for each other on the writer lock instead).
    explicit Database(int busyTimeoutMs = kBusyTimeoutMs);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens (creating when missing) the file under `dataDir`, switches it to WAL and brings the
    // schema up to date, once, on the calling thread. False with `error` filled when that fails.
    bool open(const QString& dataDir, QString* error);

    // Prepares `sql`, binds `binds` in order and executes it on this thread's connection; throws
    // DatabaseError on failure. A statement that may write, outside a transaction, holds the writer
    // lock while it runs.
    QSqlQuery run(const QString& sql, const QVariantList& binds = {});

    // A read whose rows are taken once, in order (next() only): SQLite hands them over one by one
    // instead of the query keeping every row it passed, so a large list is never held whole.
    QSqlQuery runForwardOnly(const QString& sql, const QVariantList& binds = {});

    // The first column of the first row, or an invalid QVariant when there is no row.
    QVariant value(const QString& sql, const QVariantList& binds = {});

    // Closes the calling thread's connection, if it has one.
    void releaseThisThread();

    // All-or-nothing work on this thread's connection: commits when commit() is called, rolls back
    // when left without it. It holds the process's writer lock from begin to end and takes SQLite's
    // write lock at once (BEGIN IMMEDIATE), so two writers never both read and then fail to upgrade;
    // the second waits for the first.
    class Transaction {
    public:
        explicit Transaction(Database& db);
        ~Transaction();
        void commit();

    private:
        Database& db_;
        std::unique_lock<FifoLock> writer_;
        bool done_ = false;
    };

private:
    // The writer lock for the calling thread; empty when this thread holds it already.
    std::unique_lock<FifoLock> lockWriter();
    QSqlQuery execute(const QString& sql, const QVariantList& binds, bool forwardOnly = false);

    bool migrate(QString* error);
    QSqlDatabase connection();
    QString connectionName() const;

    QString path_;
    quint64 id_;
    int busyTimeoutMs_;
    FifoLock writer_;
    static std::atomic<quint64> nextId_;
};

// Never a null QString: bound to a statement, a null QString is NULL rather than "".
inline QString notNull(const QString& text) {
    return text.isNull() ? QStringLiteral("") : text;
}
