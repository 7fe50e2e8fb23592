#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <stdexcept>

// A statement that failed; the router answers it as "服务暂时不可用" and logs it.
class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The service's one SQLite file. Every statement goes through run() with bound parameters;
// nothing is ever pasted into SQL text.
class Database {
public:
    static constexpr const char* kFileName = "moss_service.sqlite";

    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens (creating when missing) the file under `dataDir` and brings the schema up to date.
    // False with `error` filled when that fails.
    bool open(const QString& dataDir, QString* error);

    // Prepares `sql`, binds `binds` in order and executes it; throws DatabaseError on failure.
    QSqlQuery run(const QString& sql, const QVariantList& binds = {});

    // The first column of the first row, or an invalid QVariant when there is no row.
    QVariant value(const QString& sql, const QVariantList& binds = {});

    // All-or-nothing work: commits when commit() is called, rolls back when left without it.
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

    QString connectionName_;
};
