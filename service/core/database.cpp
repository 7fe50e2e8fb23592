#include "service/core/database.h"

#include "base/log_names.h"
#include "base/logger.h"
#include "service/core/schema.h"

#include <QDir>
#include <QSqlError>
#include <QUuid>

Database::Database()
    : connectionName_(QStringLiteral("moss_service_") + QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

Database::~Database() {
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
        if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(connectionName_);
}

bool Database::open(const QString& dataDir, QString* error) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
    db.setDatabaseName(QDir(dataDir).filePath(QString::fromLatin1(kFileName)));
    // Readers in other processes (tests reading the outbox) may hold a lock for a moment.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) {
        *error = db.lastError().text();
        return false;
    }
    try {
        run(QStringLiteral("PRAGMA foreign_keys = ON"));
    } catch (const DatabaseError& e) {
        *error = QString::fromUtf8(e.what());
        return false;
    }
    return migrate(error);
}

QSqlQuery Database::run(const QString& sql, const QVariantList& binds) {
    QSqlQuery query(QSqlDatabase::database(connectionName_, false));
    if (!query.prepare(sql)) throw DatabaseError(query.lastError().text().toStdString());
    for (const QVariant& bind : binds) query.addBindValue(bind);
    if (!query.exec()) throw DatabaseError(query.lastError().text().toStdString());
    return query;
}

QVariant Database::value(const QString& sql, const QVariantList& binds) {
    QSqlQuery query = run(sql, binds);
    return query.next() ? query.value(0) : QVariant();
}

bool Database::migrate(QString* error) {
    const QList<QStringList> steps = schemaMigrations();
    try {
        const int current = value(QStringLiteral("PRAGMA user_version")).toInt();
        if (current > steps.size()) {
            *error =
                QStringLiteral("数据文件的版本 %1 比本服务支持的 %2 更新").arg(current).arg(steps.size());
            return false;
        }
        for (int version = current; version < steps.size(); ++version) {
            Transaction transaction(*this);
            for (const QString& statement : steps[version]) run(statement);
            // PRAGMA takes no bound parameters; the number is ours.
            run(QStringLiteral("PRAGMA user_version = %1").arg(version + 1));
            transaction.commit();
            Logger::logInfo(
                QStringLiteral("数据结构已升级"),
                {.ctx = {{QStringLiteral("version"), version + 1}}, .logger = log_names::kService});
        }
    } catch (const DatabaseError& e) {
        *error = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

Database::Transaction::Transaction(Database& db) : db_(db) {
    if (!QSqlDatabase::database(db_.connectionName_, false).transaction())
        throw DatabaseError("transaction could not start");
}

Database::Transaction::~Transaction() {
    if (!done_) QSqlDatabase::database(db_.connectionName_, false).rollback();
}

void Database::Transaction::commit() {
    if (!QSqlDatabase::database(db_.connectionName_, false).commit()) throw DatabaseError("commit failed");
    done_ = true;
}
