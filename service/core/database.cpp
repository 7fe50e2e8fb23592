/*
 * Gives each thread its own SQLite connection to one data file and puts this object's writers in a
 * first-come queue, while reads skip the queue. run() sorts statements by their text and takes the
 * writer lock for one write; a Transaction holds it from BEGIN to COMMIT or ROLLBACK and marks its
 * thread in heldWriter, so that run() inside it goes straight to execute(). open() has to come
 * first: it sets the path connections need, switches the file to WAL and applies outstanding
 * schema steps.
 */
#include "service/core/database.h"

#include "base/log_names.h"
#include "base/logger.h"
#include "service/core/schema.h"

#include <QDir>
#include <QSqlError>

std::atomic<quint64> Database::nextId_{1};

namespace {

// Each thread's own number: thread ids are reused, these never are, so a connection is never
// handed to a thread that did not open it.
// The database whose writer lock this thread holds, so a write inside a transaction does not wait
// for itself.
thread_local const Database* heldWriter = nullptr;

// Statements that only read; anything else may write and runs under the writer lock.
bool isRead(const QString& sql) {
    const QStringView text = QStringView(sql).trimmed();
    for (const char16_t* word : {u"SELECT", u"EXPLAIN"})
        if (text.startsWith(QStringView(word), Qt::CaseInsensitive)) return true;
    // A PRAGMA that sets a value writes; one that asks does not.
    return text.startsWith(u"PRAGMA", Qt::CaseInsensitive) && !text.contains(u'=');
}

quint64 threadNumber() {
    static std::atomic<quint64> next{1};
    thread_local const quint64 number = next++;
    return number;
}

}  // namespace

void FifoLock::lock() {
    std::unique_lock<std::mutex> guard(mutex_);
    if (!held_) {
        held_ = true;
        return;
    }
    // The variable lives on the waiter's own stack, and its address doubles as the waiter's
    // ticket. The predicate checks that ticket, so a spurious wake-up does not let a thread in out
    // of turn.
    std::condition_variable turn;
    waiters_.push_back(&turn);
    turn.wait(guard, [&] { return handedTo_ == &turn; });
    // held_ is left true, because the lock came straight from the previous holder.
    handedTo_ = nullptr;
}

void FifoLock::unlock() {
    const std::lock_guard<std::mutex> guard(mutex_);
    if (waiters_.empty()) {
        held_ = false;
        return;
    }
    // Handed straight on: the lock stays held, so nobody who comes now can take it first.
    std::condition_variable* next = waiters_.front();
    waiters_.pop_front();
    handedTo_ = next;
    // Notifying while mutex_ is held keeps the waiter from returning and destroying its variable
    // during this call.
    next->notify_one();
}

Database::Database(int busyTimeoutMs) : id_(nextId_++), busyTimeoutMs_(busyTimeoutMs) {}

Database::~Database() {
    // Closes the connection of the destroying thread only; other threads release theirs by calling
    // releaseThisThread() themselves.
    releaseThisThread();
}

QString Database::connectionName() const {
    return QStringLiteral("moss_service_%1_%2").arg(id_).arg(threadNumber());
}

QSqlDatabase Database::connection() {
    const QString name = connectionName();
    QSqlDatabase db = QSqlDatabase::database(name, false);
    if (db.isValid() && db.isOpen()) return db;
    if (path_.isEmpty()) throw DatabaseError("database not opened");
    if (!db.isValid()) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path_);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs_));
    }
    if (!db.open()) throw DatabaseError(db.lastError().text().toStdString());
    // Both settings belong to the connection, not the file, so each newly opened one needs them.
    // Without foreign_keys, SQLite would ignore the ON DELETE CASCADE clauses.
    for (const char* pragma : {"PRAGMA foreign_keys = ON", "PRAGMA synchronous = NORMAL"}) {
        QSqlQuery query(db);
        if (!query.exec(QString::fromLatin1(pragma)))
            throw DatabaseError(query.lastError().text().toStdString());
    }
    return db;
}

void Database::releaseThisThread() {
    const QString name = connectionName();
    if (!QSqlDatabase::contains(name)) return;
    {
        // The inner block ends this handle's life before removeDatabase(), which expects no
        // QSqlDatabase object to be using the connection still.
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

bool Database::open(const QString& dataDir, QString* error) {
    path_ = QDir(dataDir).filePath(QString::fromLatin1(kFileName));
    try {
        // WAL is a property of the file: set once, every later connection uses it.
        const QString mode = value(QStringLiteral("PRAGMA journal_mode = WAL")).toString();
        // SQLite answers with the mode now in force and may keep the old one without an error, so
        // the answer itself is compared.
        if (mode.compare(QStringLiteral("wal"), Qt::CaseInsensitive) != 0) {
            *error = QStringLiteral("无法切换到 WAL 模式：") + mode;
            return false;
        }
    } catch (const DatabaseError& e) {
        *error = QString::fromUtf8(e.what());
        return false;
    }
    return migrate(error);
}

std::unique_lock<FifoLock> Database::lockWriter() {
    // The empty lock returned here owns nothing, which tells a Transaction that the lock is not
    // its to release.
    if (heldWriter == this) return {};
    return std::unique_lock<FifoLock>(writer_);
}

QSqlQuery Database::run(const QString& sql, const QVariantList& binds) {
    if (heldWriter == this || isRead(sql)) return execute(sql, binds);
    // Outside a transaction the lock covers just this statement, which SQLite commits on its own.
    const std::lock_guard<FifoLock> lock(writer_);
    return execute(sql, binds);
}

QSqlQuery Database::runForwardOnly(const QString& sql, const QVariantList& binds) {
    // This path never takes the writer lock, so a statement that may write is refused.
    if (!isRead(sql)) throw DatabaseError("forward-only statement that may write");
    return execute(sql, binds, true);
}

QSqlQuery Database::execute(const QString& sql, const QVariantList& binds, bool forwardOnly) {
    QSqlQuery query(connection());
    // Set before prepare, as Qt requires; a forward-only result can be walked with next() but not
    // backwards.
    query.setForwardOnly(forwardOnly);
    if (!query.prepare(sql)) throw DatabaseError(query.lastError().text().toStdString());
    for (const QVariant& bind : binds) query.addBindValue(bind);
    if (!query.exec()) throw DatabaseError(query.lastError().text().toStdString());
    return query;
}

QVariant Database::value(const QString& sql, const QVariantList& binds) {
    QSqlQuery query = run(sql, binds);
    // No row gives a null QVariant, which toInt() turns into 0; migrate() relies on this for
    // modules without a version row.
    QVariant result = query.next() ? query.value(0) : QVariant();
    // Ends the statement, so the SELECT does not keep its read snapshot open after the value is
    // taken.
    query.finish();
    return result;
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
        // The version is the number of steps applied: at 3 of 5, steps[3] and steps[4] run and
        // store 4 and 5. Applied steps are not run again, so changes belong in a new step at the
        // end.
        for (int version = current; version < steps.size(); ++version) {
            // A step and its version number commit together. If a statement throws, both roll back
            // and the next open() starts at the same step, while earlier steps stay applied.
            Transaction transaction(*this);
            for (const QString& statement : steps[version]) run(statement);
            // PRAGMA takes no bound parameters; the number is ours.
            run(QStringLiteral("PRAGMA user_version = %1").arg(version + 1));
            transaction.commit();
            Logger::logInfo(
                QStringLiteral("数据结构已升级"),
                {.ctx = {{QStringLiteral("version"), version + 1}}, .logger = log_names::kService});
        }
        // Modules follow the core steps, and the module_schema table must exist by now, or the
        // lookup below throws.
        for (const ModuleSchema& schema : moduleSchemas()) {
            const QList<QStringList> moduleSteps = schema.steps();
            const int done = value(QStringLiteral("SELECT version FROM module_schema WHERE module = ?"),
                                   {schema.module})
                                 .toInt();
            if (done > moduleSteps.size()) {
                *error = QStringLiteral("数据文件中模块 %1 的版本 %2 比本服务支持的 %3 更新")
                             .arg(schema.module)
                             .arg(done)
                             .arg(moduleSteps.size());
                return false;
            }
            for (int version = done; version < moduleSteps.size(); ++version) {
                Transaction transaction(*this);
                for (const QString& statement : moduleSteps[version]) run(statement);
                run(QStringLiteral("INSERT INTO module_schema (module, version) VALUES (?, ?) "
                                   "ON CONFLICT(module) DO UPDATE SET version = excluded.version"),
                    {schema.module, version + 1});
                transaction.commit();
                Logger::logInfo(QStringLiteral("数据结构已升级"),
                                {.ctx = {{QStringLiteral("module"), schema.module},
                                         {QStringLiteral("version"), version + 1}},
                                 .logger = log_names::kService});
            }
        }
    } catch (const DatabaseError& e) {
        *error = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

// The queue is joined before BEGIN IMMEDIATE, which takes SQLite's own write lock at once, so what
// the transaction reads cannot be changed by another writer before it writes. A second Transaction
// on the same thread and database throws, since SQLite does not nest BEGIN.
Database::Transaction::Transaction(Database& db) : db_(db), writer_(db.lockWriter()) {
    if (writer_.owns_lock()) heldWriter = &db_;
    try {
        db_.execute(QStringLiteral("BEGIN IMMEDIATE"), {});
    } catch (...) {
        // The destructor does not run when a constructor throws, so the mark is cleared here; the
        // member writer_ then gives the lock back.
        if (writer_.owns_lock()) heldWriter = nullptr;
        throw;
    }
}

Database::Transaction::~Transaction() {
    // Leaving the scope without commit(), by a return or an exception, undoes the work. writer_ is
    // released after this body, so the next writer starts only once the rollback is over.
    if (!done_) {
        try {
            db_.execute(QStringLiteral("ROLLBACK"), {});
        } catch (const DatabaseError&) {
            // Nothing to undo (SQLite already rolled back after a failed statement).
        }
    }
    if (writer_.owns_lock()) heldWriter = nullptr;
}

void Database::Transaction::commit() {
    db_.execute(QStringLiteral("COMMIT"), {});
    // Set only after COMMIT succeeds; if it throws, the destructor still rolls back.
    done_ = true;
    if (writer_.owns_lock()) {
        // The mark goes before the lock, while this thread still owns it. Releasing here spares
        // waiting writers the rest of the scope, and later writes in that scope queue again.
        heldWriter = nullptr;
        writer_.unlock();
    }
}
