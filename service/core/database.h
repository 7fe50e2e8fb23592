#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <atomic>
#include <stdexcept>

// A statement that failed; the router answers it as "服务暂时不可用" and logs it.
class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The service's one SQLite file, in WAL mode so readers never wait for the writer. QtSql
// connections belong to the thread that opened them, so every thread that runs a statement gets a
// connection of its own on first use (named after this object and the thread); a thread that ends
// calls releaseThisThread(). Every statement goes through run() with bound parameters; nothing is
// ever pasted into SQL text.
class Database {
public:
    static constexpr const char* kFileName = "moss_service.sqlite";
    // How long a statement waits for another connection's write lock before it fails.
    static constexpr int kBusyTimeoutMs = 5000;

    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens (creating when missing) the file under `dataDir`, switches it to WAL and brings the
    // schema up to date, once, on the calling thread. False with `error` filled when that fails.
    bool open(const QString& dataDir, QString* error);

    // Prepares `sql`, binds `binds` in order and executes it on this thread's connection; throws
    // DatabaseError on failure.
    QSqlQuery run(const QString& sql, const QVariantList& binds = {});

    // The first column of the first row, or an invalid QVariant when there is no row.
    QVariant value(const QString& sql, const QVariantList& binds = {});

    // Closes the calling thread's connection, if it has one.
    void releaseThisThread();

    // All-or-nothing work on this thread's connection: commits when commit() is called, rolls back
    // when left without it. It takes the write lock at once (BEGIN IMMEDIATE), so two writers never
    // both read and then fail to upgrade; the second waits for the first.
    class Transaction {
    public:
        explicit Transaction(Database& db);
        ~Transaction();
        void commit();

    private:
        Database& db_;
        bool done_ = false;
    };

private:
    bool migrate(QString* error);
    QSqlDatabase connection();
    QString connectionName() const;

    QString path_;
    quint64 id_;
    static std::atomic<quint64> nextId_;
};
