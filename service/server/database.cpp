#include "service/server/database.h"

#include "base/log_names.h"
#include "base/logger.h"
#include "service/server/heavy_work.h"
#include "service/server/schema.h"
#include "service/server/spare_threads.h"

#include <sqlite3.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>
#include <algorithm>
#include <functional>
#include <mutex>
#include <vector>

std::atomic<quint64> Database::nextId_{1};

namespace {

// The database whose writer's turn this thread holds, so a write inside a transaction does not wait
// for itself.
thread_local const Database* heldWriter = nullptr;

// Statements that only read; anything else may write and runs in the writer's turn.
bool isRead(const QString& sql) {
    const QStringView text = QStringView(sql).trimmed();
    for (const char16_t* word : {u"SELECT", u"EXPLAIN"})
        if (text.startsWith(QStringView(word), Qt::CaseInsensitive)) return true;
    // A PRAGMA that sets a value writes; one that asks does not.
    return text.startsWith(u"PRAGMA", Qt::CaseInsensitive) && !text.contains(u'=');
}

// Statements that change a table's shape, after which the kept statements' descriptions of their
// columns may be out of date.
bool changesSchema(const QString& sql) {
    const QStringView text = QStringView(sql).trimmed();
    for (const char16_t* word : {u"CREATE", u"ALTER", u"DROP"})
        if (text.startsWith(QStringView(word), Qt::CaseInsensitive)) return true;
    return false;
}

// Closes a connection and forgets its name; the handle must be the last one QtSql hands out.
void closeConnection(QSqlDatabase& db) {
    const QString name = db.connectionName();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

// What one kept statement answered, taken whole at once: on the writer while the statement's thread
// had its turn, on a reader before the connection goes back to the pool. A copy, so the answer may
// outlive both.
struct TakenRows {
    QSqlRecord record;
    QList<QVariantList> rows;
    QVariant lastInsertId;
    int affected = -1;
    bool select = false;
    // False when the statement had more rows than were to be taken.
    bool complete = true;
};

}  // namespace

// A statement of one connection (the writer or a reader), prepared once; the description of its
// columns is made on its first run and kept.
struct KeptStatement {
    sqlite3_stmt* statement = nullptr;
    std::optional<QSqlRecord> columns;
    KeptStatement() = default;
    KeptStatement(const KeptStatement&) = delete;
    KeptStatement& operator=(const KeptStatement&) = delete;
    ~KeptStatement() { sqlite3_finalize(statement); }
};

namespace {

// The text of the connection's last failure.
std::string sqliteError(sqlite3* db) {
    return sqlite3_errmsg(db);
}

// Binds one value as QtSql's SQLite driver does, so a value is stored as it always was: a null
// value (a null text included) as NULL, whole numbers and truth values as integers, a time of day
// and a moment as ISO text, anything else as its text. The text is SQLite's to copy only when it
// is made here; `value` outlives the statement's run.
int bindLikeQtSql(sqlite3_stmt* statement, int index, const QVariant& value) {
    const bool null =
        !value.isValid() || value.isNull() ||
        (value.typeId() == QMetaType::QString && static_cast<const QString*>(value.constData())->isNull()) ||
        (value.typeId() == QMetaType::QByteArray &&
         static_cast<const QByteArray*>(value.constData())->isNull());
    if (null) return sqlite3_bind_null(statement, index);
    switch (value.typeId()) {
        case QMetaType::QByteArray: {
            const auto* bytes = static_cast<const QByteArray*>(value.constData());
            return sqlite3_bind_blob(statement, index, bytes->constData(), int(bytes->size()), SQLITE_STATIC);
        }
        case QMetaType::Int:
        case QMetaType::Bool:
            return sqlite3_bind_int(statement, index, value.toInt());
        case QMetaType::Double:
            return sqlite3_bind_double(statement, index, value.toDouble());
        case QMetaType::UInt:
        case QMetaType::LongLong:
            return sqlite3_bind_int64(statement, index, value.toLongLong());
        case QMetaType::QString: {
            const auto* text = static_cast<const QString*>(value.constData());
            return sqlite3_bind_text16(statement, index, text->utf16(), int(text->size() * sizeof(QChar)),
                                       SQLITE_STATIC);
        }
        default: {
            QString text;
            if (value.typeId() == QMetaType::QDateTime)
                text = value.toDateTime().toString(Qt::ISODateWithMs);
            else if (value.typeId() == QMetaType::QTime)
                text = value.toTime().toString(QStringLiteral("hh:mm:ss.zzz"));
            else
                text = value.toString();
            return sqlite3_bind_text16(statement, index, text.utf16(), int(text.size() * sizeof(QChar)),
                                       SQLITE_TRANSIENT);
        }
    }
}

// A column's value as QtSql's SQLite driver answers it (NULL as a null text).
QVariant columnValue(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER:
            return QVariant(qint64(sqlite3_column_int64(statement, column)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(statement, column));
        case SQLITE_NULL:
            return QVariant(QMetaType::fromType<QString>());
        case SQLITE_BLOB:
            return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, column)),
                                       sqlite3_column_bytes(statement, column)));
        default:
            return QVariant(QString(static_cast<const QChar*>(sqlite3_column_text16(statement, column)),
                                    sqlite3_column_bytes16(statement, column) / qsizetype(sizeof(QChar))));
    }
}

// The columns of a statement's rows by name, with the type their declaration names.
QSqlRecord columnsOf(sqlite3_stmt* statement) {
    QSqlRecord record;
    for (int i = 0, count = sqlite3_column_count(statement); i < count; ++i) {
        const QString name = QString::fromUtf8(sqlite3_column_name(statement, i)).remove(QLatin1Char('"'));
        const QString declared = QString::fromUtf8(sqlite3_column_decltype(statement, i)).toLower();
        QMetaType type = QMetaType::fromType<QString>();
        if (declared == u"integer" || declared == u"int")
            type = QMetaType::fromType<int>();
        else if (declared == u"double" || declared == u"float" || declared == u"real" ||
                 declared.startsWith(u"numeric"))
            type = QMetaType::fromType<double>();
        else if (declared == u"blob")
            type = QMetaType::fromType<QByteArray>();
        else if (declared == u"boolean" || declared == u"bool")
            type = QMetaType::fromType<bool>();
        record.append(QSqlField(name, type));
    }
    return record;
}

// The SQLite handle of an open connection.
sqlite3* sqliteHandle(const QSqlDatabase& connection) {
    const QVariant handle = connection.driver()->handle();
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0) throw DatabaseError("no SQLite handle");
    return *static_cast<sqlite3* const*>(handle.constData());
}

// `sql` prepared on `db` to be kept and run many times.
std::shared_ptr<KeptStatement> prepareKept(sqlite3* db, const QString& sql) {
    auto kept = std::make_shared<KeptStatement>();
    const void* tail = nullptr;
    if (sqlite3_prepare16_v3(db, sql.utf16(), int(sql.size() * sizeof(QChar)), SQLITE_PREPARE_PERSISTENT,
                             &kept->statement, &tail) != SQLITE_OK)
        throw DatabaseError(sqliteError(db));
    // One statement at a time: the rest of the text would be dropped unseen.
    if (!kept->statement || (tail && !QStringView(static_cast<const char16_t*>(tail)).trimmed().isEmpty()))
        throw DatabaseError("not one statement");
    return kept;
}

// Runs a kept statement with `binds` and takes its rows, at most `maxRows` when that is not
// negative (the answer is then marked incomplete); the statement is reset after, so it holds
// nothing of the file between uses.
TakenRows takeRows(sqlite3* db, KeptStatement& kept, const QVariantList& binds, qsizetype maxRows = -1) {
    sqlite3_stmt* statement = kept.statement;
    // A statement run with fewer values than it has places would reuse some of the last run's.
    if (sqlite3_bind_parameter_count(statement) != binds.size())
        throw DatabaseError("parameter count mismatch");
    const auto fail = [&](int code) {
        std::string error = code == SQLITE_OK ? std::string("statement failed") : sqliteError(db);
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        throw DatabaseError(error);
    };
    for (int i = 0; i < binds.size(); ++i) {
        if (const int code = bindLikeQtSql(statement, i + 1, binds[i]); code != SQLITE_OK) fail(code);
    }
    TakenRows out;
    // Counted once stepped: SQLite prepares a statement again at its first step after a change of
    // the schema, which may change its columns.
    int columns = -1;
    for (;;) {
        const int code = sqlite3_step(statement);
        if (code != SQLITE_ROW && code != SQLITE_DONE) fail(code);
        if (columns < 0) columns = sqlite3_column_count(statement);
        if (code == SQLITE_DONE) break;
        if (out.rows.size() == maxRows) {
            out.complete = false;
            break;
        }
        QVariantList row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i) row.append(columnValue(statement, i));
        out.rows.append(std::move(row));
    }
    out.select = columns > 0;
    if (out.select) {
        if (!kept.columns) kept.columns = columnsOf(statement);
        out.record = *kept.columns;
    }
    out.affected = sqlite3_changes(db);
    if (const qint64 id = sqlite3_last_insert_rowid(db)) out.lastInsertId = id;
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return out;
}

// Taken rows behind the ordinary QSqlQuery interface. Executed again (with new bound values, as a
// prepared statement is reused), it runs through `rerun`: on the writer, which fails when the thread
// no longer has its turn, or on the thread's reader.
class TakenResult final : public QSqlResult {
public:
    using Rerun = std::function<TakenRows(const QString&, const QVariantList&)>;

    TakenResult(const QSqlDriver* driver, const QString& sql, const QVariantList& binds, TakenRows rows,
                Rerun rerun)
        : QSqlResult(driver), binds_(binds), rerun_(std::move(rerun)) {
        setQuery(sql);
        // The values are kept aside rather than bound: QSqlResult names a placeholder for each value
        // it binds, which cost more than the statement itself.
        take(std::move(rows));
    }

protected:
    QVariant data(int i) override { return rows_.rows.value(at()).value(i); }
    bool isNull(int i) override { return data(i).isNull(); }
    bool reset(const QString& sql) override {
        setQuery(sql);
        return run({});
    }
    bool fetch(int i) override {
        if (i < 0 || i >= rows_.rows.size()) return false;
        setAt(i);
        return true;
    }
    bool fetchFirst() override { return fetch(0); }
    bool fetchLast() override { return fetch(int(rows_.rows.size()) - 1); }
    int size() override { return -1; }  // as SQLite's own results
    int numRowsAffected() override { return rows_.affected; }
    QSqlRecord record() const override { return rows_.record; }
    QVariant lastInsertId() const override { return rows_.lastInsertId; }
    bool prepare(const QString& sql) override {
        setQuery(sql);
        return true;
    }
    // Runs again with the values bound since, else with the last run's, as a prepared statement does.
    bool exec() override {
        if (const QVariantList bound = boundValues(); !bound.isEmpty()) binds_ = bound;
        return run(binds_);
    }

private:
    void take(TakenRows rows) {
        rows_ = std::move(rows);
        setSelect(rows_.select);
        setAt(QSql::BeforeFirstRow);
        setActive(true);
    }

    bool run(const QVariantList& binds) {
        try {
            take(rerun_(lastQuery(), binds));
            return true;
        } catch (const DatabaseError& e) {
            setActive(false);
            setLastError(QSqlError(QString(), QString::fromUtf8(e.what()), QSqlError::StatementError));
            return false;
        }
    }

    TakenRows rows_;
    QVariantList binds_;
    Rerun rerun_;
};

// A long read behind the ordinary QSqlQuery interface, its rows taken one by one from SQLite as the
// caller steps to them (next() only: no going back), with no copy of a row. The read under way ends
// (`ended`, once) as the rows run out or fail, or as the query is finished or dropped.
class SteppedResult final : public QSqlResult {
public:
    SteppedResult(const QSqlDriver* driver, const QString& sql, std::shared_ptr<KeptStatement> statement,
                  std::function<void()> ended)
        : QSqlResult(driver), statement_(std::move(statement)), ended_(std::move(ended)) {
        setQuery(sql);
        setForwardOnly(true);
        columns_ = columnsOf(statement_->statement);
        setSelect(columns_.count() > 0);
        setAt(QSql::BeforeFirstRow);
        setActive(true);
    }
    ~SteppedResult() override { end(); }

protected:
    QVariant data(int i) override { return columnValue(statement_->statement, i); }
    bool isNull(int i) override { return sqlite3_column_type(statement_->statement, i) == SQLITE_NULL; }
    bool reset(const QString&) override { return false; }
    bool fetch(int i) override { return i == at() + 1 && fetchNext(); }
    bool fetchFirst() override { return at() == QSql::BeforeFirstRow && fetchNext(); }
    bool fetchLast() override { return false; }
    bool fetchNext() override {
        if (!statement_ || done_) return false;
        const int code = sqlite3_step(statement_->statement);
        if (code == SQLITE_ROW) {
            setAt(at() < 0 ? 0 : at() + 1);
            return true;
        }
        if (code != SQLITE_DONE)
            setLastError(QSqlError(
                QString(), QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(statement_->statement))),
                QSqlError::StatementError));
        end();
        return false;
    }
    int size() override { return -1; }
    int numRowsAffected() override { return -1; }
    QSqlRecord record() const override { return columns_; }
    QVariant lastInsertId() const override { return {}; }
    void detachFromResultSet() override { end(); }

private:
    void end() {
        if (done_) return;
        done_ = true;
        sqlite3_reset(statement_->statement);
        ended_();
    }

    std::shared_ptr<KeptStatement> statement_;
    std::function<void()> ended_;
    QSqlRecord columns_;
    bool done_ = false;
};

}  // namespace

struct Database::Reader {
    QSqlDatabase connection;
    // Its SQLite handle: reads of a few rows run on it directly, as the writer's statements do.
    sqlite3* handle = nullptr;
    // Kept statements by their text, all reset while the connection is not in a read.
    QHash<QString, std::shared_ptr<KeptStatement>> statements;
    // The count of schema changes the statements were prepared under.
    quint64 schemaVersion = 0;
    // Inside a ReadSnapshot's read transaction, and the writer's commit turns as they stood when it
    // took its state: the state it reads is the one of that moment while the turns have not moved
    // (odd when that moment is not known).
    bool inSnapshot = false;
    quint64 snapshotTurns = 0;
    // What of a read is under way on it: its snapshot and its statements stepped and not yet reset.
    // The connection reads the file (and holds its state of it) while this is above 0.
    int reads = 0;

    void close() {
        statements.clear();
        closeConnection(connection);
    }
};

// How a group of writes ended, shared by the writes waiting for it.
struct Database::GroupOutcome {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::string error;  // empty when the group was committed
};

bool WriterQueue::lock(bool alone, bool bulk) {
    std::unique_lock<std::mutex> guard(mutex_);
    if (!held_) {
        held_ = true;
        return false;
    }
    Waiter mine;
    mine.alone = alone || bulk;
    mine.bulk = bulk;
    waiters_.push_back(&mine);
    queued_.notify_all();
    mine.changed.wait(guard, [&] { return mine.state == Waiter::State::turn; });
    return mine.due;
}

bool WriterQueue::turnOrEnd(Waiter& work) {
    std::unique_lock<std::mutex> guard(mutex_);
    if (!held_) {
        held_ = true;
        return true;
    }
    waiters_.push_back(&work);
    queued_.notify_all();
    work.changed.wait(
        guard, [&] { return work.state != Waiter::State::waiting && work.state != Waiter::State::taken; });
    return work.state == Waiter::State::turn;
}

void WriterQueue::unlock() {
    const std::lock_guard<std::mutex> guard(mutex_);
    if (waiters_.empty()) {
        held_ = false;
        return;
    }
    // Handed straight on: the turn stays held, so nobody who comes now can take it first.
    Waiter* turn = take(next());
    turn->state = Waiter::State::turn;
    turn->changed.notify_one();
}

WriterQueue::Waiter* WriterQueue::takeWork() {
    const std::lock_guard<std::mutex> guard(mutex_);
    if (waiters_.empty()) return nullptr;
    const auto at = next();
    if (!(*at)->work) return nullptr;
    Waiter* taken = take(at);
    taken->state = Waiter::State::taken;
    return taken;
}

void WriterQueue::end(Waiter& work) {
    const std::lock_guard<std::mutex> guard(mutex_);
    work.state = Waiter::State::done;
    // Under the lock: the waiting thread cannot leave (and end its work) before this returns.
    work.changed.notify_one();
}

int WriterQueue::waitingBesidesBulk() {
    const std::lock_guard<std::mutex> guard(mutex_);
    return int(std::count_if(waiters_.begin(), waiters_.end(), [](const Waiter* w) { return !w->bulk; }));
}

int WriterQueue::joinable() {
    const std::lock_guard<std::mutex> guard(mutex_);
    // Bulk writes go after all the others, whatever their place.
    int joining = 0;
    for (const Waiter* waiter : waiters_) {
        if (waiter->bulk) continue;
        if (waiter->alone) break;
        ++joining;
    }
    return joining;
}

std::deque<WriterQueue::Waiter*>::iterator WriterQueue::next() {
    const auto other =
        std::find_if(waiters_.begin(), waiters_.end(), [](const Waiter* w) { return !w->bulk; });
    if (other == waiters_.end()) return waiters_.begin();
    if (passedBulk_ < kWritesBeforeBulk) return other;
    const auto bulk = std::find_if(waiters_.begin(), waiters_.end(), [](const Waiter* w) { return w->bulk; });
    return bulk == waiters_.end() ? other : bulk;
}

WriterQueue::Waiter* WriterQueue::take(std::deque<Waiter*>::iterator at) {
    Waiter* turn = *at;
    waiters_.erase(at);
    const auto waiting = [this](bool bulk) {
        return std::any_of(waiters_.begin(), waiters_.end(),
                           [bulk](const Waiter* w) { return w->bulk == bulk; });
    };
    if (turn->bulk) {
        turn->due = waiting(false);
        passedBulk_ = 0;
    } else if (waiting(true)) {
        ++passedBulk_;
    }
    return turn;
}

void WriterQueue::waitUntilWaiting(int count, bool besidesBulk) {
    std::unique_lock<std::mutex> guard(mutex_);
    queued_.wait(guard, [&] {
        return int(std::count_if(waiters_.begin(), waiters_.end(), [besidesBulk](const Waiter* w) {
                   return !besidesBulk || !w->bulk;
               })) >= count;
    });
}

Database::Database(int busyTimeoutMs) : id_(nextId_++), busyTimeoutMs_(busyTimeoutMs) {}

Database::~Database() {
    closing_ = true;
    waitForWarmReaders();
    if (checkpointer_.joinable()) {
        {
            const std::lock_guard<std::mutex> lock(checkpointMutex_);
            stopping_ = true;
        }
        checkpointWanted_.notify_one();
        bulkEnded_.notify_one();
        readsMayGo_.notify_all();
        checkpointer_.join();
    }
    checkpointHandle_ = nullptr;
    if (checkpointConnection_.isValid()) closeConnection(checkpointConnection_);
    releaseThisThread();
    {
        // Connections other threads still hold stay theirs.
        const std::lock_guard<std::mutex> lock(readersMutex_);
        for (const std::unique_ptr<Reader>& reader : idleReaders_) reader->close();
        idleReaders_.clear();
    }
    // Every kept statement is finalized before its connection closes, or the close would fail.
    writerStatements_.clear();
    writerHandle_ = nullptr;
    if (writerConnection_.isValid()) closeConnection(writerConnection_);
}

namespace {

// SQLite counts every allocation of every connection under one lock of its own, for statistics the
// service never reads; with a connection per thread that lock is what the threads wait on most.
// Turned off before the first connection opens, since SQLite reads its settings once.
void turnOffSqliteMemoryCount() {
    static std::once_flag once;
    std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

QSqlDatabase openConnection(const QString& name, const QString& path, int busyTimeoutMs) {
    turnOffSqliteMemoryCount();
    QSqlDatabase db = QSqlDatabase::database(name, false);
    if (db.isValid() && db.isOpen()) return db;
    if (path.isEmpty()) throw DatabaseError("database not opened");
    if (!db.isValid()) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
    }
    if (!db.open()) throw DatabaseError(db.lastError().text().toStdString());
    for (const char* pragma : {"PRAGMA foreign_keys = ON", "PRAGMA synchronous = NORMAL"}) {
        QSqlQuery query(db);
        if (!query.exec(QString::fromLatin1(pragma)))
            throw DatabaseError(query.lastError().text().toStdString());
    }
    return db;
}

// A reader's page cache (KiB). A long book reads a few megabytes of index pages of one ledger; kept
// from one request to the next, they are not read from the file again (a read of the file per page
// cost the journal of a parent subject half its time). Pages are taken as they are read, so a
// reader that only serves short reads stays small.
constexpr int kReaderCacheKiB = 8 * 1024;

// How much of the file a reader maps instead of copying page by page: a long list reads tens of
// megabytes of the table, which through read() calls cost as much again in copies.
constexpr qint64 kReaderMappedBytes = 256LL * 1024 * 1024;

// A reader connection, opened and given its page cache.
QSqlDatabase openReaderConnection(const QString& name, const QString& path, int busyTimeoutMs) {
    QSqlDatabase db = openConnection(name, path, busyTimeoutMs);
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA cache_size = %1").arg(-kReaderCacheKiB)) ||
        !query.exec(QStringLiteral("PRAGMA mmap_size = %1").arg(kReaderMappedBytes)))
        throw DatabaseError(query.lastError().text().toStdString());
    return db;
}

}  // namespace

thread_local std::vector<Database::HeldReader> Database::heldReaders_;

qint64 Database::readClockMs() const {
    if (readClock_) return readClock_();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::unique_ptr<Database::Reader> Database::openReader(quint64 number) {
    auto reader = std::make_unique<Reader>();
    reader->connection = openReaderConnection(
        QStringLiteral("moss_service_%1_reader_%2").arg(id_).arg(number), path_, busyTimeoutMs_);
    reader->handle = sqliteHandle(reader->connection);
    return reader;
}

Database::Reader& Database::reader() {
    for (const HeldReader& held : heldReaders_)
        if (held.database == id_) return *held.reader;
    quint64 number = 0;
    std::unique_ptr<Reader> reader;
    {
        const std::lock_guard<std::mutex> lock(readersMutex_);
        if (!idleReaders_.empty()) {
            reader = std::move(idleReaders_.back());
            idleReaders_.pop_back();
        } else {
            number = ++readersMade_;
        }
    }
    // Opened outside the lock: a new connection reads the whole schema first.
    if (!reader) reader = openReader(number);
    heldReaders_.push_back({id_, std::move(reader)});
    return *heldReaders_.back().reader;
}

void Database::failRead(const QSqlError& error) {
    throw DatabaseError(error.text().toStdString());
}

void Database::setReadClock(std::function<qint64()> clock) {
    readClock_ = std::move(clock);
}

namespace {

// Set on a spare thread while it reads a part of a read in parts whose caller reads already: the
// part belongs to a read under way, which cannot end before it, so it never waits for reads to end.
thread_local bool partOfReadUnderWay = false;

}  // namespace

void Database::beginRead(Reader& reader) {
    if (reader.reads++ > 0) return;
    if (partOfReadUnderWay) {
        ++readsUnderWay_;
        return;
    }
    for (;;) {
        ++readsUnderWay_;
        if (!readsHeld_) return;
        // Held: this read waits, not counted, until the log has started over.
        if (--readsUnderWay_ == 0) {
            const std::lock_guard<std::mutex> lock(checkpointMutex_);
            checkpointWanted_.notify_one();
        }
        std::unique_lock<std::mutex> lock(checkpointMutex_);
        if (!readsHeld_) continue;
        const qint64 from = readClockMs();
        if (readsWaitedInHold_++ == 0) firstWaitInHold_ = from;
        ++readsWaiting_;
        bulkMayGo_.notify_all();
        readsMayGo_.wait(lock, [this] { return !readsHeld_ || stopping_; });
        --readsWaiting_;
        longestReadWait_ = std::max(longestReadWait_, readClockMs() - from);
        if (stopping_) {
            ++readsUnderWay_;
            return;
        }
    }
}

void Database::endRead(Reader& reader) {
    if (--reader.reads > 0) return;
    const bool last = --readsUnderWay_ == 0;
    if (readsHeld_) {
        const std::lock_guard<std::mutex> lock(checkpointMutex_);
        lastReadEndedInHold_ = std::chrono::steady_clock::now();
        if (last) checkpointWanted_.notify_one();
    }
}

quint64 Database::readHolds() {
    const std::lock_guard<std::mutex> lock(checkpointMutex_);
    return readHolds_;
}

qint64 Database::longestReadWaitMs() {
    const std::lock_guard<std::mutex> lock(checkpointMutex_);
    return longestReadWait_;
}

void Database::waitForReadsHeld() {
    waitForCopier([this] { return states_.readsWait(); });
}

void Database::waitForReadsWaiting(int count) {
    waitForCopier([this, count] { return readsWaiting_ >= count; });
}

void Database::releaseThisThread() {
    const auto held = std::find_if(heldReaders_.begin(), heldReaders_.end(),
                                   [this](const HeldReader& h) { return h.database == id_; });
    if (held == heldReaders_.end()) return;
    std::unique_ptr<Reader> reader = std::move(held->reader);
    heldReaders_.erase(held);
    const std::lock_guard<std::mutex> lock(readersMutex_);
    if (qsizetype(idleReaders_.size()) < kIdleReadersKept) {
        idleReaders_.push_back(std::move(reader));
        return;
    }
    reader->close();
}

qsizetype Database::idleReaderCount() {
    const std::lock_guard<std::mutex> lock(readersMutex_);
    return qsizetype(idleReaders_.size());
}

Database::Reader* Database::heldReader() const {
    for (const HeldReader& held : heldReaders_)
        if (held.database == id_) return held.reader.get();
    return nullptr;
}

Database::Reader* Database::snapshotReader() const {
    Reader* reader = heldReader();
    return reader && reader->inSnapshot ? reader : nullptr;
}

namespace {

void runOnReader(sqlite3* handle, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(handle, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string text = error ? error : "statement failed";
        sqlite3_free(error);
        throw DatabaseError(text);
    }
}

// Ends a read transaction of a reader. Only read: nothing to keep. A statement still being read
// keeps its own view until it is reset; the connection is back in autocommit once it is.
void endReaderRead(sqlite3* handle) {
    if (sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
}

// A read of the file's first page: enough for a read transaction to take its state of the file.
const QString kSnapshotFirstRead = QStringLiteral("SELECT 1 FROM sqlite_master LIMIT 1");

}  // namespace

Database::ReadSnapshot::ReadSnapshot(Database& db) {
    if (heldWriter == &db) return;
    Reader& reader = db.reader();
    if (reader.inSnapshot) return;
    if (db.snapshotTaking_) db.snapshotTaking_();
    db.beginRead(reader);
    auto notTaken = qScopeGuard([&] { db.endRead(reader); });
    // A read transaction takes its state of the file at its first read, not at BEGIN: read here,
    // it is the state of this moment, whatever the thread reads first (parts on other threads
    // included). The commit turns around that read tell which state it is when no commit was under
    // way; when one was, the read is begun again (a few times, then the state is left unknown and
    // parts are read here, not on other threads).
    quint64 turns = 1;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const quint64 before = db.commitTurns_;
        runOnReader(reader.handle, "BEGIN");
        try {
            takeRows(reader.handle, db.readerQuery(reader, kSnapshotFirstRead), {});
        } catch (...) {
            endReaderRead(reader.handle);
            throw;
        }
        if (before % 2 == 0 && db.commitTurns_ == before) {
            turns = before;
            break;
        }
        if (attempt < 2) endReaderRead(reader.handle);
    }
    notTaken.dismiss();
    reader.inSnapshot = true;
    reader.snapshotTurns = turns;
    reader_ = &reader;
    db_ = &db;
    if (db.snapshotTaken_) db.snapshotTaken_();
}

Database::ReadSnapshot::~ReadSnapshot() {
    if (!reader_) return;
    reader_->inSnapshot = false;
    endReaderRead(reader_->handle);
    db_->endRead(*reader_);
}

bool Database::readInParts(int count, const std::function<void(int)>& part) {
    if (heldWriter == this) return false;
    const Reader* snapshot = snapshotReader();
    // Under a snapshot the parts must find the state it holds: the other threads' connections read
    // the file as it is now, which is that state only while no commit has begun since.
    const quint64 turnBefore = snapshot ? snapshot->snapshotTurns : commitTurns_.load();
    if (turnBefore % 2 != 0 || (snapshot && commitTurns_ != turnBefore)) return false;
    // Writes spoiled the last read in parts and more came since it: under a steady stream of writes
    // a read in parts would be read again whole almost every time, costing more than reading it whole
    // at once. Parts are tried again once a read finds no write since the one before.
    if (partsSpoiled_ && partsSpoiledAt_.exchange(turnBefore) != turnBefore) return false;
    // Parts of a read already under way are of that read: they never wait for reads to end.
    const Reader* held = heldReader();
    const bool underWay = held && held->reads > 0;
    const auto partOfRead = [&part, underWay](int index) {
        const bool before = partOfReadUnderWay;
        partOfReadUnderWay = before || underWay;
        const auto restore = qScopeGuard([before] { partOfReadUnderWay = before; });
        part(index);
    };
    // A spare thread's reader goes back once its parts are done.
    if (!SpareThreads::shared().run(count, partOfRead, [this] { releaseThisThread(); })) return false;
    const quint64 turnAfter = commitTurns_;
    partsSpoiledAt_ = turnAfter;
    partsSpoiled_ = turnAfter != turnBefore;
    return !partsSpoiled_;
}

void Database::warmReaders(int count, const QStringList& statements) {
    waitForWarmReaders();
    warmer_ = std::thread([this, count, statements] {
        while (!closing_) {
            quint64 number = 0;
            {
                const std::lock_guard<std::mutex> lock(readersMutex_);
                if (qsizetype(idleReaders_.size()) >= std::min<qsizetype>(count, kIdleReadersKept)) return;
                number = ++readersMade_;
            }
            std::unique_ptr<Reader> reader;
            try {
                reader = openReader(number);
                for (const QString& sql : statements) readerQuery(*reader, sql);
            } catch (const DatabaseError&) {
                // Left to the requests, which open their readers as they always could.
                if (reader) reader->close();
                return;
            }
            // Beneath the readers requests gave back: a request takes the one given back last, whose
            // page cache holds what the last requests read, and a fresh one only when none is idle.
            const std::lock_guard<std::mutex> lock(readersMutex_);
            idleReaders_.insert(idleReaders_.begin(), std::move(reader));
        }
    });
}

void Database::waitForWarmReaders() {
    if (warmer_.joinable()) warmer_.join();
}

bool Database::open(const QString& dataDir, QString* error) {
    path_ = QDir(dataDir).filePath(QString::fromLatin1(kFileName));
    try {
        // Opened here and used by whichever thread has the writer's turn; QtSql ties a connection
        // to its thread only when it is looked up by name, which this one never is.
        writerConnection_ =
            openConnection(QStringLiteral("moss_service_%1_writer").arg(id_), path_, busyTimeoutMs_);
        writerHandle_ = sqliteHandle(writerConnection_);
        // WAL is a property of the file: set once, every later connection uses it. Nobody writes yet.
        TakenRows wal = takeRows(writerHandle_, writerQuery(QStringLiteral("PRAGMA journal_mode = WAL")), {});
        const QString mode = wal.rows.value(0).value(0).toString();
        if (mode.compare(QStringLiteral("wal"), Qt::CaseInsensitive) != 0) {
            *error = QStringLiteral("无法切换到 WAL 模式：") + mode;
            return false;
        }
        // The log is copied into the file by checkpointLoop(), off the writer, told of every commit
        // by the log hook (which takes the place of SQLite's own copy inside a commit).
        sqlite3_wal_hook(writerHandle_, &Database::logHook, this);
        // A log started over leaves its file no longer than this.
        takeRows(writerHandle_,
                 writerQuery(QStringLiteral("PRAGMA journal_size_limit = %1").arg(kLogFileKeptBytes)), {});
        checkpointConnection_ =
            openConnection(QStringLiteral("moss_service_%1_checkpoint").arg(id_), path_, busyTimeoutMs_);
        checkpointHandle_ = sqliteHandle(checkpointConnection_);
        // Its copies that start the log over wait a moment for readers still reading the log's end
        // (a request's few statements), no longer: one that would is tried again later.
        sqlite3_busy_timeout(checkpointHandle_, int(kLogRestartWait.count()));
    } catch (const DatabaseError& e) {
        *error = QString::fromUtf8(e.what());
        return false;
    }
    if (!migrate(error)) return false;
    checkpointer_ = std::thread([this] { checkpointLoop(); });
    return true;
}

void Database::checkpointLoop() {
    // Woken by a commit, the copy never takes the core from the thread that committed, which has
    // yet to answer.
    const BatchScheduling batch;
    std::unique_lock<std::mutex> lock(checkpointMutex_);
    // A quiet moment's copy and cut that a reader kept from finishing: tried again at the next one.
    bool cutLeft = false;
    for (;;) {
        const auto asked = [this] { return stopping_ || copyAsked_; };
        bool quiet = false;
        if (copiesAsked_) {
            checkpointWanted_.wait(lock, asked);
        } else if (states_.readsWait()) {
            // Woken by the reads under way as they end; none ending for kHeldReadsStall lets them go.
            const bool ended = checkpointWanted_.wait_until(lock, lastReadEndedInHold_ + kHeldReadsStall,
                                                            [&] { return asked() || readsUnderWay_ == 0; });
            if (!ended) {
                // A read ended meanwhile (the wait learns only of the last): the while runs from it.
                if (std::chrono::steady_clock::now() < lastReadEndedInHold_ + kHeldReadsStall) continue;
                moveCopier(LogCopyStates::Event::heldReadsStalled);
                tryAgainAt_ = std::chrono::steady_clock::now() + kHeldReadsStall;
                continue;
            }
        } else if (states_.bringsBack()) {
            // Tried again when its time has come, at once when it has (every try that fails moves
            // the state on or sets the next time).
            if (std::chrono::steady_clock::now() < tryAgainAt_)
                checkpointWanted_.wait_until(lock, tryAgainAt_, asked);
        } else if (commitsSinceCheckpoint_ > 0 || cutLeft) {
            quiet = !checkpointWanted_.wait_for(lock, kQuietMs, asked);
        } else {
            checkpointWanted_.wait(lock, asked);
        }
        if (stopping_) return;
        copyAsked_ = false;
        commitsSinceCheckpoint_ = 0;
        pagesAtCheckpoint_ = logPages_;
        copying_ = true;
        lock.unlock();
        std::optional<LogCopy> copy = copyLog();
        lock.lock();
        if (states_.bringsBack()) bringLogBack(lock, copy);
        // A long file is cut at a quiet moment: this one, or the next.
        const bool longFile = QFileInfo(path_ + QStringLiteral("-wal")).size() > kLogFileKeptBytes;
        if (quiet && copy && longFile && !states_.bringsBack()) {
            lock.unlock();
            cutLeft = !copy->whole || !checkpointInTurn(SQLITE_CHECKPOINT_TRUNCATE);
            if (!cutLeft)
                Logger::logInfo(QStringLiteral("数据日志已全部写回，日志文件已清空"),
                                {.ctx = {{QStringLiteral("longest_pages"), longestSinceCut_.exchange(0)}},
                                 .logger = log_names::kService});
            lock.lock();
        } else {
            cutLeft = longFile;
        }
        copying_ = false;
        ++copyRounds_;
        bulkMayGo_.notify_all();
    }
}

void Database::bringLogBack(std::unique_lock<std::mutex>& lock, std::optional<LogCopy>& copy) {
    const auto now = std::chrono::steady_clock::now();
    // Reads still under way while reads are held end at their own pace; another process's reader,
    // or reads that were let go, are looked at again only when the time has come (or a test asks).
    if (states_.readsWait() && readsUnderWay_ > 0) return;
    if (!states_.readsWait() && !copiesAsked_ && now < tryAgainAt_) return;
    // The pages the bulk writes added while the copy ran are copied with none of them under way, so
    // that the copy ends level with the writer.
    bulkEnded_.wait(lock, [this] { return stopping_ || bulkWrites_ == 0; });
    if (stopping_) return;
    lock.unlock();
    copy = copyLog();
    const bool whole = copy && copy->whole;
    // Copied whole, the log starts over once the readers still reading its end have done.
    const bool startedOver = whole && checkpointInTurn(SQLITE_CHECKPOINT_RESTART);
    lock.lock();
    if (startedOver) {
        moveCopier(LogCopyStates::Event::startedOver);
        return;
    }
    moveCopier(whole ? LogCopyStates::Event::notStartedOver : LogCopyStates::Event::notCopiedWhole);
    if (states_.state() == LogCopyStates::State::outsideReader) {
        // A copy that cannot reach the end costs nothing to try again soon; a try to start the log
        // over held the writer's turn, and the reader that kept it once is likely to keep it a while.
        tryAgainAt_ = std::chrono::steady_clock::now() + (whole ? retryIn_ : kLogRetryMs);
        if (whole) retryIn_ = std::min(retryIn_ * 2, kLogRetryMostMs);
    }
}

void Database::moveCopier(LogCopyStates::Event event) {
    const bool readsWaited = states_.readsWait();
    const LogCopyStates::Told told = states_.on(event);
    const bool readsWait = states_.readsWait();
    if (readsWait && !readsWaited) {
        // From now on a read waits before its first statement; the copier waits for those under way.
        readsHeldAt_ = readClockMs();
        lastReadEndedInHold_ = std::chrono::steady_clock::now();
        readsWaitedInHold_ = 0;
        readsHeld_ = true;
        ++readHolds_;
    } else if (!readsWait && readsWaited) {
        readsHeld_ = false;
        readsMayGo_.notify_all();
        const qint64 now = readClockMs();
        // Why the held reads go on: the log started over, the reads under way did not end, or another
        // process's reader holds the log.
        const QString why = event == LogCopyStates::Event::startedOver
                                ? QStringLiteral("数据日志已重新开始，等候的读取继续")
                            : event == LogCopyStates::Event::heldReadsStalled
                                ? QStringLiteral("读取迟迟未结束，等候的读取先行继续")
                                : QStringLiteral("数据日志被其他程序的读取占用，等候的读取先行继续");
        Logger::logInfo(why, {.ctx = {{QStringLiteral("held_ms"), now - readsHeldAt_},
                                      {QStringLiteral("reads_waited"), readsWaitedInHold_},
                                      {QStringLiteral("longest_wait_ms"),
                                       readsWaitedInHold_ > 0 ? now - firstWaitInHold_ : qint64(0)},
                                      {QStringLiteral("log_pages"), logPages_.load()}},
                              .logger = log_names::kService});
    }
    if (!states_.bulkWritesWait()) {
        retryIn_ = kLogRetryMs;
        tryAgainAt_ = {};
    }
    switch (told) {
        case LogCopyStates::Told::anotherReaderKeeps:
            keptFor_.start();
            Logger::logWarn(
                QStringLiteral("数据日志暂时无法写回：有读取仍在使用较早的数据，账单导入等它结束"),
                {.ctx = {{QStringLiteral("log_pages"), logPages_.load()}}, .logger = log_names::kService});
            break;
        case LogCopyStates::Told::startedOverAfterIt:
            Logger::logInfo(
                QStringLiteral("数据日志已写回，账单导入继续写入"),
                {.ctx = {{QStringLiteral("waited_ms"), keptFor_.elapsed()}}, .logger = log_names::kService});
            break;
        case LogCopyStates::Told::nothing:
            break;
    }
    bulkMayGo_.notify_all();
}

void Database::copyLogOnlyWhenAsked(int restartPages) {
    std::unique_lock<std::mutex> lock(checkpointMutex_);
    copiesAsked_ = true;
    copyAsked_ = false;
    commitsSinceCheckpoint_ = 0;
    logRestartPages_ = restartPages;
    // A copy asked for before ends first (it may hold bulk writes off as it was asked to).
    bulkMayGo_.wait(lock, [this] { return !copying_; });
}

void Database::copyLogNow() {
    {
        const std::lock_guard<std::mutex> lock(checkpointMutex_);
        copyAsked_ = true;
    }
    checkpointWanted_.notify_one();
}

void Database::waitForBulkHeldOff() {
    waitForCopier([this] { return states_.bulkWritesWait(); });
}

void Database::waitForBulkHeld(int count) {
    waitForCopier([this, count] { return bulkHeld_ >= count; });
}

quint64 Database::copyRounds() {
    const std::lock_guard<std::mutex> lock(checkpointMutex_);
    return copyRounds_;
}

void Database::waitForCopyRounds(quint64 count) {
    waitForCopier([this, count] { return copyRounds_ >= count; });
}

std::optional<Database::LogCopy> Database::copyLog() {
    // PASSIVE: copies what no reader still needs and never waits for the writer or readers.
    int pages = 0;
    int copied = 0;
    if (sqlite3_wal_checkpoint_v2(checkpointHandle_, "main", SQLITE_CHECKPOINT_PASSIVE, &pages, &copied) !=
        SQLITE_OK) {
        Logger::logWarn(
            QStringLiteral("数据日志写回失败"),
            {.error = QString::fromUtf8(sqlite3_errmsg(checkpointHandle_)), .logger = log_names::kService});
        return std::nullopt;
    }
    ++checkpoints_;
    return LogCopy{pages, pages >= 0 && copied >= pages};
}

bool Database::checkpointInTurn(int mode) {
    // In the writer's turn: no write of this process waits on SQLite's lock meanwhile (it waits in
    // the queue, and goes the moment this ends).
    writer_.lock(true);
    const std::unique_lock<WriterQueue> turn(writer_, std::adopt_lock);
    if (group_) {
        endGroup();
        groupLeft_ = 0;
    }
    int pages = 0;
    int copied = 0;
    if (sqlite3_wal_checkpoint_v2(checkpointHandle_, "main", mode, &pages, &copied) != SQLITE_OK)
        return false;
    ++checkpoints_;
    return true;
}

int Database::logHook(void* database, sqlite3*, const char*, int pages) {
    auto* self = static_cast<Database*>(database);
    self->logPages_ = pages;
    if (pages > self->longestSinceCut_) self->longestSinceCut_ = pages;
    return SQLITE_OK;
}

void Database::noteCommit() {
    const int pages = logPages_;
    bool wake = false;
    {
        const std::lock_guard<std::mutex> lock(checkpointMutex_);
        ++commitsSinceCheckpoint_;
        // The log started over since the last copy.
        if (pages < pagesAtCheckpoint_) pagesAtCheckpoint_ = 0;
        if (pages >= logRestartPages_ && !states_.bulkWritesWait()) {
            moveCopier(LogCopyStates::Event::logPastBound);
            if (!copiesAsked_) copyAsked_ = wake = true;
        }
        if (!copiesAsked_ &&
            (commitsSinceCheckpoint_ >= kCommitsPerCheckpoint || pages - pagesAtCheckpoint_ >= kCopyPages))
            copyAsked_ = wake = true;
        // The first commit since a copy: the loop begins to watch for a quiet writer.
        if (!copiesAsked_ && commitsSinceCheckpoint_ == 1) wake = true;
    }
    if (wake) checkpointWanted_.notify_one();
}

QSqlQuery Database::run(const QString& sql, const QVariantList& binds) {
    if (heldWriter == this) return executeOnWriter(sql, binds);
    if (isRead(sql)) return execute(sql, binds);
    Transaction transaction(*this);
    QSqlQuery query = executeOnWriter(sql, binds);
    transaction.commit();
    return query;
}

QSqlQuery Database::runForwardOnly(const QString& sql, const QVariantList& binds) {
    if (!isRead(sql)) throw DatabaseError("forward-only statement that may write");
    // Inside a transaction the rows must come from the writer, which holds its uncommitted work.
    if (heldWriter == this) return executeOnWriter(sql, binds);
    return execute(sql, binds, true);
}

QSqlQuery Database::executeOnWriter(const QString& sql, const QVariantList& binds) {
    const auto rerun = [this](const QString& again, const QVariantList& againBinds) {
        if (heldWriter != this) throw DatabaseError("a write statement used outside its transaction");
        return takeRows(writerHandle_, writerQuery(again), againBinds);
    };
    TakenRows rows = takeRows(writerHandle_, writerQuery(sql), binds);
    if (changesSchema(sql)) {
        writerStatements_.clear();
        schemaChangedInGroup_ = true;
        ++schemaVersion_;
    }
    return QSqlQuery(new TakenResult(writerConnection_.driver(), sql, binds, std::move(rows), rerun));
}

void Database::writerStatement(const char* sql) {
    takeRows(writerHandle_, writerQuery(QString::fromLatin1(sql)), {});
}

KeptStatement& Database::writerQuery(const QString& sql) {
    auto found = writerStatements_.find(sql);
    if (found != writerStatements_.end()) return **found;
    // Statements built with a varying number of terms could fill the cache without end.
    if (writerStatements_.size() >= kWriterStatementsKept) writerStatements_.clear();
    return **writerStatements_.insert(sql, prepareKept(writerHandle_, sql));
}

KeptStatement& Database::readerQuery(Reader& reader, const QString& sql) {
    const quint64 schemaVersion = schemaVersion_.load();
    if (reader.schemaVersion != schemaVersion) {
        reader.statements.clear();
        // A connection learns of another's change of the schema only when it next reads the file;
        // a statement prepared before that would be built on the old columns.
        runOnReader(reader.handle, "SELECT 1 FROM sqlite_master LIMIT 1");
        reader.schemaVersion = schemaVersion;
    }
    auto found = reader.statements.find(sql);
    if (found != reader.statements.end()) return **found;
    // Statements built with a varying number of terms could fill the cache without end.
    if (reader.statements.size() >= kReaderStatementsKept) reader.statements.clear();
    return **reader.statements.insert(sql, prepareKept(reader.handle, sql));
}

QSqlQuery Database::execute(const QString& sql, const QVariantList& binds, bool forwardOnly) {
    Reader& reader = this->reader();
    if (!forwardOnly) {
        const auto take = [this](Reader& on, const QString& text, const QVariantList& values,
                                 qsizetype most) {
            beginRead(on);
            const auto ended = qScopeGuard([&] { endRead(on); });
            return takeRows(on.handle, readerQuery(on, text), values, most);
        };
        TakenRows rows = take(reader, sql, binds, kRowsCopied);
        if (rows.complete) {
            const auto rerun = [this, take](const QString& again, const QVariantList& againBinds) {
                return take(this->reader(), again, againBinds, -1);
            };
            return QSqlQuery(new TakenResult(reader.connection.driver(), sql, binds, std::move(rows), rerun));
        }
        // A long answer is read as the caller goes, from a statement of its own.
    }
    beginRead(reader);
    auto notStepped = qScopeGuard([&] { endRead(reader); });
    std::shared_ptr<KeptStatement> statement = prepareKept(reader.handle, sql);
    if (sqlite3_bind_parameter_count(statement->statement) != binds.size())
        throw DatabaseError("parameter count mismatch");
    for (int i = 0; i < binds.size(); ++i)
        if (bindLikeQtSql(statement->statement, i + 1, binds[i]) != SQLITE_OK)
            throw DatabaseError(sqliteError(reader.handle));
    notStepped.dismiss();
    // The read ends when the rows run out, fail, or the query is finished or dropped, on this thread.
    return QSqlQuery(new SteppedResult(reader.connection.driver(), sql, std::move(statement),
                                       [this, &reader] { endRead(reader); }));
}

qint64 RowView::integer(int column) const {
    return sqlite3_column_int64(statement_, column);
}

bool RowView::isNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::string_view RowView::text(int column) const {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    if (!bytes) return {};
    return {bytes, std::size_t(sqlite3_column_bytes(statement_, column))};
}

void Database::visitRows(const QString& sql, const QVariantList& binds,
                         const std::function<void(const RowView&)>& visit) {
    if (!isRead(sql)) throw DatabaseError("visited statement that may write");
    // Inside a transaction the rows must come from the writer, which holds its uncommitted work.
    sqlite3* db = nullptr;
    // Held for the whole visit: statements `visit` runs may clear the connection's kept ones.
    std::shared_ptr<KeptStatement> kept;
    Reader* reader = nullptr;
    if (heldWriter == this) {
        db = writerHandle_;
        writerQuery(sql);
        kept = writerStatements_.value(sql);
    } else {
        reader = &this->reader();
        beginRead(*reader);
        db = reader->handle;
    }
    const auto ended = qScopeGuard([&] {
        if (reader) endRead(*reader);
    });
    if (reader) {
        readerQuery(*reader, sql);
        kept = reader->statements.value(sql);
    }
    // A visit that reads the same text again gets a statement of its own: the kept one is in use.
    if (sqlite3_stmt_busy(kept->statement)) kept = prepareKept(db, sql);
    sqlite3_stmt* statement = kept->statement;
    struct Reset {
        sqlite3_stmt* statement;
        ~Reset() {
            sqlite3_reset(statement);
            sqlite3_clear_bindings(statement);
        }
    } reset{statement};
    if (sqlite3_bind_parameter_count(statement) != binds.size())
        throw DatabaseError("parameter count mismatch");
    for (int i = 0; i < binds.size(); ++i)
        if (bindLikeQtSql(statement, i + 1, binds[i]) != SQLITE_OK) throw DatabaseError(sqliteError(db));
    const RowView row(statement);
    for (;;) {
        const int code = sqlite3_step(statement);
        if (code == SQLITE_DONE) return;
        if (code != SQLITE_ROW) throw DatabaseError(sqliteError(db));
        visit(row);
    }
}

QVariant Database::value(const QString& sql, const QVariantList& binds) {
    QSqlQuery query = run(sql, binds);
    QVariant result = query.next() ? query.value(0) : QVariant();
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
        for (const ModuleSchema& schema : moduleSchemas()) {
            const QList<QStringList> moduleSteps = schema.steps();
            const int done =
                value(QStringLiteral("SELECT version FROM module_schema WHERE module = ?"), {schema.module})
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

// Each write's own part of the group. One name does for all: the writes of a group never overlap.
constexpr const char* kSavepoint = "SAVEPOINT one_write";
constexpr const char* kReleaseSavepoint = "RELEASE one_write";
constexpr const char* kRollbackSavepoint = "ROLLBACK TO one_write";

bool Database::joinGroup(Transaction::Grouping grouping) {
    const bool alone = grouping != Transaction::Grouping::grouped;
    if (group_ && alone) {
        // The writes before this one are committed without it; those after it form a group of
        // their own once it is done.
        endGroup();
        groupLeft_ = 0;
    }
    if (group_) {
        --groupLeft_;
        return true;
    }
    writerStatement("BEGIN IMMEDIATE");
    group_ = std::make_shared<GroupOutcome>();
    // Only the writes that will join it: a group waiting for a write alone would be committed by
    // that write's thread once it wakes, not by the last write of the group.
    groupLeft_ = alone ? 0 : writer_.joinable();
    // A write alone in its group needs no savepoint: undoing it undoes the whole transaction.
    return groupLeft_ > 0;
}

void Database::endGroup(bool commit) {
    const std::shared_ptr<GroupOutcome> outcome = std::move(group_);
    if (!outcome) return;
    std::string error = "the writes were rolled back with a failed one";
    try {
        if (!commit) throw DatabaseError(error);
        // Even again however the commit ends, a rollback included.
        struct CommitTurn {
            std::atomic<quint64>& turns;
            explicit CommitTurn(std::atomic<quint64>& t) : turns(t) { ++turns; }
            ~CommitTurn() { ++turns; }
        } turn(commitTurns_);
        writerStatement("COMMIT");
        ++commits_;
        noteCommit();
        error.clear();
    } catch (const DatabaseError& e) {
        error = e.what();
        try {
            writerStatement("ROLLBACK");
        } catch (const DatabaseError&) {
            // SQLite rolled back already.
        }
    }
    if (schemaChangedInGroup_) {
        schemaChangedInGroup_ = false;
        ++schemaVersion_;
    }
    const std::lock_guard<std::mutex> guard(outcome->mutex);
    outcome->done = true;
    outcome->error = std::move(error);
    outcome->ended.notify_all();
}

std::shared_ptr<Database::GroupOutcome> Database::leaveGroup(bool kept, Transaction::Grouping grouping) {
    std::shared_ptr<GroupOutcome> outcome = kept ? group_ : nullptr;
    if (groupLeft_ <= 0 || grouping != Transaction::Grouping::grouped) endGroup();
    return outcome;
}

void Database::awaitGroup(const std::shared_ptr<GroupOutcome>& outcome) {
    if (!outcome) return;
    std::unique_lock<std::mutex> guard(outcome->mutex);
    outcome->ended.wait(guard, [&] { return outcome->done; });
    if (!outcome->error.empty()) throw DatabaseError(outcome->error);
}

void Database::runHanded(const std::function<void()>& work) {
    if (heldWriter == this) throw DatabaseError("a transaction inside a transaction");
    if (snapshotReader()) throw DatabaseError("a write inside a read snapshot");
    WriterQueue::Waiter mine;
    mine.work = &work;
    if (writer_.turnOrEnd(mine)) runHandedWorks(mine);
    if (mine.error) std::rethrow_exception(mine.error);
}

bool Database::runHandedWork(WriterQueue::Waiter& work) {
    try {
        writerStatement(kSavepoint);
    } catch (...) {
        work.error = std::current_exception();
        return false;
    }
    try {
        (*work.work)();
        writerStatement(kReleaseSavepoint);
        return true;
    } catch (...) {
        work.error = std::current_exception();
    }
    try {
        writerStatement(kRollbackSavepoint);
        writerStatement(kReleaseSavepoint);
        return true;
    } catch (const DatabaseError&) {
        return false;
    }
}

void Database::runHandedWorks(WriterQueue::Waiter& first) {
    std::vector<WriterQueue::Waiter*> batch{&first};
    std::shared_ptr<GroupOutcome> outcome;
    std::string failure;
    {
        const std::unique_lock<WriterQueue> turn(writer_, std::adopt_lock);
        heldWriter = this;
        bool intact = true;
        try {
            joinGroup(Transaction::Grouping::grouped);
        } catch (const DatabaseError& e) {
            failure = e.what();
            intact = false;
        }
        // The works queued behind this one join it, up to the first write of a thread of its own.
        WriterQueue::Waiter* work = intact ? &first : nullptr;
        while (work) {
            if (!runHandedWork(*work)) {
                failure = "the writes were rolled back with a failed one";
                intact = false;
                break;
            }
            work = batch.size() < kHandedWorksPerTurn ? writer_.takeWork() : nullptr;
            if (work) {
                batch.push_back(work);
                // One write fewer of those waiting when the group began (below none once it came
                // after them).
                --groupLeft_;
            }
        }
        if (intact) {
            outcome = leaveGroup(true, Transaction::Grouping::grouped);
        } else {
            // SQLite rolled the transaction back, or it never began: nothing of the group is kept,
            // and the writes before these learn it from its end.
            endGroup(false);
        }
        heldWriter = nullptr;
    }
    try {
        awaitGroup(outcome);
    } catch (const DatabaseError& e) {
        failure = e.what();
    }
    for (WriterQueue::Waiter* work : batch) {
        if (!failure.empty() && !work->error) work->error = std::make_exception_ptr(DatabaseError(failure));
        if (work != &first) writer_.end(*work);
    }
}

Database::Transaction::Transaction(Database& db, Grouping grouping) : db_(db), grouping_(grouping) {
    if (heldWriter == &db_) throw DatabaseError("a transaction inside a transaction");
    if (db_.snapshotReader()) throw DatabaseError("a write inside a read snapshot");
    if (grouping_ == Grouping::bulk) {
        std::unique_lock<std::mutex> lock(db_.checkpointMutex_);
        if (db_.states_.bulkWritesWait()) {
            ++db_.bulkHeld_;
            db_.bulkMayGo_.notify_all();
            db_.bulkMayGo_.wait(lock, [this] { return !db_.states_.bulkWritesWait(); });
            --db_.bulkHeld_;
        }
        ++db_.bulkWrites_;
        bulk_ = true;
    }
    due_ = db_.writer_.lock(grouping_ != Grouping::grouped, grouping_ == Grouping::bulk);
    writer_ = std::unique_lock<WriterQueue>(db_.writer_, std::adopt_lock);
    heldWriter = &db_;
    try {
        savepoint_ = db_.joinGroup(grouping_);
        if (savepoint_) {
            try {
                db_.writerStatement(kSavepoint);
            } catch (...) {
                db_.leaveGroup(false, grouping_);
                throw;
            }
        }
    } catch (...) {
        heldWriter = nullptr;
        endBulk();
        throw;
    }
}

bool Database::Transaction::othersWait() const {
    return !due_ && db_.writer_.waitingBesidesBulk() > 0;
}

void Database::Transaction::endBulk() {
    if (!bulk_) return;
    bulk_ = false;
    const std::lock_guard<std::mutex> lock(db_.checkpointMutex_);
    if (--db_.bulkWrites_ == 0) db_.bulkEnded_.notify_one();
}

Database::Transaction::~Transaction() {
    if (done_) return;
    bool undone = savepoint_;
    if (savepoint_) {
        try {
            db_.writerStatement(kRollbackSavepoint);
            db_.writerStatement(kReleaseSavepoint);
        } catch (const DatabaseError&) {
            undone = false;
        }
    }
    if (undone) {
        db_.leaveGroup(false, grouping_);
    } else {
        // The write was alone in its group, or SQLite rolled the whole transaction back (a full
        // disk, a failed read of the file), or this write's part cannot be told apart from the
        // rest: the group ends undone, and any writes before this one learn it from its end.
        db_.endGroup(false);
    }
    heldWriter = nullptr;
    endBulk();
}

void Database::Transaction::commit() {
    if (done_) return;
    // A failed release leaves the write to the destructor, which rolls it back.
    if (savepoint_) db_.writerStatement(kReleaseSavepoint);
    done_ = true;
    const std::shared_ptr<GroupOutcome> outcome = db_.leaveGroup(true, grouping_);
    heldWriter = nullptr;
    writer_.unlock();
    endBulk();
    awaitGroup(outcome);
}
