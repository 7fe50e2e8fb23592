// Bill import: a bill file's content read into records of one ledger.

#include "base/log_names.h"
#include "base/logger.h"
#include "base/money.h"
#include "service/bill/bill_reading.h"
#include "service/ledger/ledger_api.h"
#include "service/record/record_api.h"
#include "service/server/database.h"
#include "service/server/heavy_work.h"
#include "service/server/jobs.h"
#include "service/server/json_body_stream.h"
#include "service/server/modules.h"
#include "service/server/routes.h"
#include "service/server/service_clock.h"
#include "service/server/service_context.h"
#include "service/server/validate.h"

#include <malloc.h>
#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// A bill of 100 MiB travels as Base64 (about 140 MB) or as text that may grow in UTF-8 and
// escaping; the limit holds any of them and nothing much larger.
constexpr qint64 kImportBodyBytes = 256 * 1024 * 1024;

// The most JSON text of a body member other than the content.
constexpr qint64 kImportMemberBytes = 64 * 1024;

// Bytes handed on at once from content held in a file.
constexpr qsizetype kImportSpoolChunk = 256 * 1024;

// A write transaction of an import ends after this many rows or this long in the writer's turn,
// whichever comes first: a save waiting behind a batch is not held noticeably, on a slow or busy
// machine as well (a thread that holds the writer longer is more often preempted while it holds
// it), and the commits, tens of rows apiece, still cost little beside the rows.
constexpr qsizetype kImportBatchRows = 1000;
constexpr std::chrono::milliseconds kImportBatchTime{1};

// The page cache of the writer connection while imports write (KiB), and how much of it one step
// gives back once they have ended.
constexpr int kImportCacheKiB = 256 * 1024;
constexpr int kImportCacheStepKiB = 8 * 1024;

const QString kDuplicate = u"重复记录，已跳过"_s;
const QString kNotStored = u"保存失败，此行未导入"_s;

[[noreturn]] void refuseWith(const QString& message) {
    refuse(Reply::fail(codes::kInvalidInput, 200, message));
}

// What a bill row says as a record: its day, minute, amount, direction and description. The
// schema step that gave earlier imports their keys builds the same text in SQL.
QString rowContentKey(const bill::Entry& entry) {
    return entry.date.toString(Qt::ISODate) + u'|' + entry.time + u'|' +
           QString::number(entry.amount.micros()) + u'|' + (entry.isExpense ? u'1' : u'0') + u'|' +
           entry.description;
}

// The members of the body before its content that say where and how the content is read.
bool hasImportHead(const Request& request) {
    for (const char* key : {"phone", "ledger", "ledger_type", "file_format"})
        if (!request.body().contains(key)) return false;
    return true;
}

struct ImportTarget {
    // The ledger, and how the caller reaches it (its own, or shared with write permission).
    ledger_access::Access ledger;
    qint64 ledgerId = 0;
    QString ledgerName;
    bool isBusiness = false;
    // An old Excel workbook, sent as Base64; otherwise text.
    bool base64 = false;
    bill::Numbering numbering = bill::Numbering::lines;
};

// The ledger the bill goes into ("ledger_id" when above 0: an own ledger or one shared with the
// caller with write permission; else the caller's own ledger by name), and how its content is read;
// refused as the members ask.
ImportTarget importTarget(ServiceContext& ctx, const Request& request) {
    const qint64 userId = request.caller().userId;
    validate::phoneField(request);
    QString ledgerName = validate::string(request, "ledger");
    const std::optional<qint64> ledgerIdSent = validate::optionalInteger(request, "ledger_id");
    const QString ledgerType = validate::string(request, "ledger_type");
    const QString format = validate::string(request, "file_format");
    if (ledgerType != "business"_L1 && ledgerType != "personal"_L1) refuse(codes::kInvalidInput);
    if (format != "xls"_L1 && format != "xlsx"_L1 && format != "txt"_L1) refuse(codes::kInvalidInput);
    ImportTarget target;
    target.base64 = format == "xls"_L1;
    target.numbering = format == "xlsx"_L1 ? bill::Numbering::sheetRows : bill::Numbering::lines;
    // An encoding sent early is checked at once (otherwise once the body has been read).
    if (const std::optional<QString> encoding = validate::optionalString(request, "content_encoding"))
        if (*encoding != (target.base64 ? "base64"_L1 : "text"_L1)) refuse(codes::kInvalidInput);

    std::optional<qint64> ledgerId;
    if (ledgerIdSent && *ledgerIdSent > 0) {
        ledgerId = ledgerIdSent;
    } else {
        ledgerName = ledgerName.trimmed();
        if (ledgerName.isEmpty() || ledgerName == ledgers::kAll) ledgerName = ledgers::kPersonal;
        // A name alone means one of the caller's own ledgers.
        ledgerId = ledgers::ownIdByName(ctx.db, userId, ledgerName);
        if (!ledgerId) refuse(codes::kLedgerNotFound);
    }
    // 3507 out of the caller's reach, 2310 with the share's words when shared read-only.
    const std::optional<ledger_access::Access> access = ledger_access::ofLedger(ctx.db, userId, *ledgerId);
    if (!access) refuse(codes::kLedgerNotFound);
    if (!access->canWrite) ledger_access::refuseReadOnly();
    target.ledger = *access;
    target.ledgerId = target.ledger.ledgerId;
    target.ledgerName = target.ledger.ledgerName;
    target.isBusiness = ledgers::isBusinessLedger(ctx.db, target.ledgerId);
    return target;
}

// The content as it arrives: text goes to the bill's reading at once; an old Excel workbook's
// Base64 is decoded into a private file, which FreeXL reads once it is whole.
class BillContent {
public:
    BillContent(const ImportTarget& target, bill::BillStream& stream)
        : base64_(target.base64), stream_(stream) {
        if (base64_ && !workbook_.open()) throw bill::BillError(u"xls 文件暂存失败"_s);
    }
    void add(QStringView piece) {
        if (!base64_) {
            stream_.addText(piece);
            return;
        }
        for (const QChar c : piece) {
            if (c.unicode() > 0x7f) invalid();
            pending_ += char(c.unicode());
        }
        // Whole groups of four go on, the last one kept back: only the content's end may be padded.
        const qsizetype ready = pending_.size() - 4 - (pending_.size() % 4);
        if (ready >= kImportSpoolChunk) {
            decode(pending_.left(ready));
            pending_.remove(0, ready);
        }
    }
    void finish() {
        if (!base64_) return;
        decode(pending_, true);
        pending_.clear();
        if (!workbook_.flush()) throw bill::BillError(u"xls 文件暂存失败"_s);
        for (const bill::Table& table : bill::tablesOfXlsFile(workbook_.fileName())) stream_.addTable(table);
    }

private:
    [[noreturn]] static void invalid() { throw bill::BillError(u"xls 文件内容不是有效的 Base64 编码"_s); }
    void decode(const QByteArray& text, bool last = false) {
        if (!last && text.contains('=')) invalid();
        const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) invalid();
        const QByteArray& bytes = *decoded;
        if (workbook_.write(bytes) != bytes.size()) throw bill::BillError(u"xls 文件暂存失败"_s);
    }

    const bool base64_;
    bill::BillStream& stream_;
    QTemporaryFile workbook_;
    QByteArray pending_;
};

// Rows with their reasons, in the file's order, as [{row, reason}].
Json rowsJson(QList<bill::Failure>& rows) {
    std::stable_sort(rows.begin(), rows.end(),
                     [](const bill::Failure& a, const bill::Failure& b) { return a.line < b.line; });
    Json out = Json::array();
    for (const bill::Failure& failure : rows) {
        Json row = Json::object();
        row["row"] = failure.line;
        row["reason"] = json::str(failure.reason);
        out.push_back(std::move(row));
    }
    return out;
}

// A bill read and checked whole: where its rows go and what they say.
struct BillImport {
    ImportTarget target;
    bill::Reading reading;
};

// Reads the body as it arrives: the members before "content" (the client sends them first) are
// checked before it, and the content's rows are read and counted while it comes, so a bill over the
// row cap is refused as soon as it passes the cap and a large bill is never held whole. Content
// that comes before those members waits in a file.
BillImport readImport(ServiceContext& ctx, Request& request) {
    JsonBodyStream body(*request.bodySource());
    std::optional<ImportTarget> target;
    std::optional<bill::BillStream> stream;
    std::optional<BillContent> billContent;
    std::optional<QTemporaryFile> early;
    bool contentSeen = false;
    std::string key;
    bill::Reading reading;
    const auto begin = [&] {
        target = importTarget(ctx, request);
        stream.emplace(target->isBusiness, ctx.maxImportRows, target->numbering);
        billContent.emplace(*target, *stream);
    };
    try {
        while (body.nextMember(&key)) {
            if (key != "content" || !body.valueIsString()) {
                request.setBodyMember(key, body.value(kImportMemberBytes));
                continue;
            }
            if (contentSeen) refuse(codes::kBodyMalformed, 400);
            contentSeen = true;
            if (!hasImportHead(request)) {
                early.emplace();
                if (!early->open()) refuse(codes::kServiceUnavailable, 500);
                body.readString([&early](QStringView piece) {
                    const QByteArray bytes = piece.toUtf8();
                    if (early->write(bytes) != bytes.size()) refuse(codes::kServiceUnavailable, 500);
                });
                continue;
            }
            begin();
            body.readString([&billContent](QStringView piece) { billContent->add(piece); });
        }
        if (!target) {
            begin();
            if (early) {
                early->seek(0);
                QStringDecoder utf8(QStringDecoder::Utf8);
                while (!early->atEnd())
                    billContent->add(QString(utf8.decode(early->read(kImportSpoolChunk))));
                early.reset();
            }
        }
        // A ledger id sent after the content would name another ledger than the one read for.
        if (importTarget(ctx, request).ledgerId != target->ledgerId) refuse(codes::kInvalidInput);
        validate::string(request, "file_name");
        // A content that is no string was kept as a member (and is refused here).
        if (!contentSeen) validate::string(request, "content");
        const QString encoding = validate::string(request, "content_encoding");
        if (encoding != (target->base64 ? "base64"_L1 : "text"_L1)) refuse(codes::kInvalidInput);
        billContent->finish();
        // The last line is read here, and may still pass a bound.
        reading = stream->finish();
    } catch (const bill::BillError& e) {
        refuseWith(e.message());
    }
    if (!reading.headerFound) refuseWith(u"未找到账单表头：请确认文件中有交易时间（或日期）和金额两列"_s);
    return {std::move(*target), std::move(reading)};
}

Json importedRecordJson(const bill::Entry& entry, qint64 id, const QString& ledgerName) {
    Json record = Json::object();
    record["id"] = id;
    record["action"] = "create";
    record["ledger"] = json::str(ledgerName);
    record["amount"] = entry.amount.toJson();
    record["category"] = json::str(entry.category);
    record["is_expense"] = entry.isExpense;
    record["description"] = json::str(entry.description);
    record["record_date"] = json::str(entry.date.toString(Qt::ISODate));
    return record;
}

// What the writing of a bill's rows came to.
struct ImportWrite {
    Json records = Json::array();
    int written = 0;
    // Rows whose key the ledger held already.
    QList<bill::Failure> duplicates;
    // Rows the database did not store.
    QList<bill::Failure> refused;
};

void logRefusedRow(int line, const QString& error) {
    Logger::logWarn(u"账单行未能写入"_s,
                    {.ctx = {{u"row"_s, line}}, .error = error, .logger = log_names::kService});
}

// Writes the entries from `from` on in one transaction of its own, up to kImportBatchRows of them or
// for kImportBatchTime; answers where the next batch begins. Each goes under its key (its content and
// how many rows of the same content came before it), skipping a key the ledger holds; counted in
// `out` once the batch is stored. A row the database refuses is a failure of that row, and the
// others of the batch stay; when the batch cannot be committed, each row it would have written is
// a failure.
//
// The transaction is a bulk write: it waits for the writer's turn in the one queue of writes as a
// save does, but after every write that is not bulk (up to a bound: under saves that never stop,
// the batch still gets its turn after a few dozen of them), and stands alone (the writes grouped
// before it are committed without waiting for it). A write other than a bulk one that waits
// meanwhile (a save) ends the batch after its current row and goes before the next batch of any
// import, unless the batch got its turn by that bound; batches of other imports waiting beside it
// do not end it.
qsizetype writeImportBatch(Database& db, const ImportTarget& target, const QList<bill::Entry>& entries,
                           qsizetype from, const QString& createdAt, QHash<QString, int>& occurrences,
                           ImportWrite& out) {
    ImportWrite batch;
    QList<int> writtenLines;
    const qsizetype last = std::min<qsizetype>(from + kImportBatchRows, entries.size());
    qsizetype i = from;
    try {
        Database::Transaction transaction(db, Database::Transaction::Grouping::bulk);
        // Counted from when the writer's turn came.
        const auto until = std::chrono::steady_clock::now() + kImportBatchTime;
        bool gaveWay = false;
        const QList<records::ImportOutcome> outcomes = records::importBatch(
            db, target.ledger, createdAt, [&]() -> std::optional<records::ImportedRecord> {
                if (i >= last) return std::nullopt;
                // The batch ends when its time is up, or at once when a write other than a bulk one
                // waits: that write goes next, however long this batch had left. A batch whose turn
                // came after others had gone before it long enough writes its whole batch first.
                if (i > from && (gaveWay = transaction.othersWait())) return std::nullopt;
                if (i > from && std::chrono::steady_clock::now() >= until) return std::nullopt;
                const bill::Entry& entry = entries[i++];
                const QString content = rowContentKey(entry);
                return records::ImportedRecord{
                    .category = entry.category,
                    .amount = entry.amount,
                    .description = entry.description,
                    .isExpense = entry.isExpense,
                    .date = entry.date.toString(Qt::ISODate),
                    .time = entry.time,
                    .key = content + u'#' + QString::number(++occurrences[content]),
                };
            });
        for (qsizetype k = 0; k < outcomes.size(); ++k) {
            const bill::Entry& entry = entries[from + k];
            const records::ImportOutcome& outcome = outcomes[k];
            switch (outcome.kind) {
                case records::ImportOutcome::Kind::held:
                    batch.duplicates << bill::Failure{entry.line, kDuplicate};
                    break;
                case records::ImportOutcome::Kind::refused:
                    logRefusedRow(entry.line, outcome.error);
                    batch.refused << bill::Failure{entry.line, kNotStored};
                    break;
                case records::ImportOutcome::Kind::written:
                    ++batch.written;
                    writtenLines << entry.line;
                    batch.records.push_back(importedRecordJson(entry, outcome.id, target.ledgerName));
                    break;
            }
        }
        transaction.commit();
        // The write that waited has the turn now, and its thread may have been woken onto this core:
        // the core is left to it before the import goes on (as batch work, this thread would keep it
        // for the rest of its slice).
        if (gaveWay) std::this_thread::yield();
    } catch (const DatabaseError& e) {
        // Nothing of the batch was kept.
        Logger::logWarn(u"账单导入的一批行未能提交"_s, {.ctx = {{u"rows"_s, int(writtenLines.size())}},
                                                        .error = QString::fromUtf8(e.what()),
                                                        .logger = log_names::kService});
        for (const int line : std::as_const(writtenLines)) batch.refused << bill::Failure{line, kNotStored};
        batch.written = 0;
        batch.records = Json::array();
        // A transaction that could not even begin costs its first row, so the import moves on.
        if (i == from) batch.refused << bill::Failure{entries[i++].line, kNotStored};
    }
    out.written += batch.written;
    out.duplicates << batch.duplicates;
    out.refused << batch.refused;
    for (Json& record : batch.records) out.records.push_back(std::move(record));
    return i;
}

// The writer connection's page cache, larger while imports write: the key lookups of a large bill
// walk an index far larger than its usual cache, and without more room each lookup would read
// pages from the file again. The first import to write sets it, the last one to end sets back the
// size the writer had; both read and set it on the writer itself.
class ImportCache {
public:
    explicit ImportCache(Database& db) : db_(db) {}

    // Holds the larger cache while it lives.
    class Hold {
    public:
        explicit Hold(ImportCache& cache) : cache_(cache) { cache_.take(); }
        ~Hold() { cache_.give(); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        ImportCache& cache_;
    };

private:
    void take() {
        const std::lock_guard lock(mutex_);
        if (holders_++ > 0) return;
        try {
            Database::Transaction transaction(db_);
            // Inside the transaction the statements run on the writer, which holds its own size.
            before_ = db_.value(u"PRAGMA cache_size"_s).toLongLong();
            // A size of pages when positive, of KiB when negative.
            beforeKiB_ =
                before_ < 0 ? -before_ : before_ * db_.value(u"PRAGMA page_size"_s).toLongLong() / 1024;
            db_.run(u"PRAGMA cache_size = %1"_s.arg(-kImportCacheKiB));
            // Set now, whatever becomes of the transaction (a pragma is not undone with it).
            set_ = true;
            transaction.commit();
        } catch (const DatabaseError& e) {
            // The import goes on with the writer's usual cache, only slower.
            Logger::logWarn(u"账单导入未能调大写入连接的页缓存"_s,
                            {.error = QString::fromUtf8(e.what()), .logger = log_names::kService});
        }
    }
    void give() {
        const std::lock_guard lock(mutex_);
        if (--holders_ > 0 || !set_) return;
        try {
            // Down in steps, each a write of its own: the pages a step drops are freed in its
            // writer's turn, and all of them at once held the turn for milliseconds, with a save
            // waiting behind it as long.
            for (qint64 kib = kImportCacheKiB - kImportCacheStepKiB; kib > beforeKiB_;
                 kib -= kImportCacheStepKiB)
                setSize(-kib);
            setSize(before_);
            set_ = false;
        } catch (const DatabaseError& e) {
            // The writer keeps the larger cache; nothing is wrong with its data.
            Logger::logWarn(u"账单导入未能还原写入连接的页缓存"_s,
                            {.error = QString::fromUtf8(e.what()), .logger = log_names::kService});
        }
    }

    void setSize(qint64 size) {
        Database::Transaction transaction(db_);
        db_.run(u"PRAGMA cache_size = %1"_s.arg(size));
        transaction.commit();
    }

    Database& db_;
    std::mutex mutex_;
    int holders_ = 0;
    bool set_ = false;
    qint64 before_ = 0;
    qint64 beforeKiB_ = 0;
};

// The file has been read and checked whole; the rows go in batches of short transactions, each
// waiting for the writer in the one queue of writes, so another writer waits at most one batch of
// each import under way. Each row's key is looked up in the batch's transaction, so two imports of
// one bill at once still write each row once. A client that has gone stops the import at the next
// batch; what was stored stays, and importing the same bill again adds only the rest (the keys skip
// what is held).
ImportWrite writeImport(ServiceContext& ctx, ImportCache& cache, const Request& request,
                        const BillImport& imported) {
    const ImportCache::Hold larger(cache);
    const QList<bill::Entry>& entries = imported.reading.entries;
    const QString createdAt = nowText();
    QHash<QString, int> occurrences;
    ImportWrite write;
    for (qsizetype next = 0; next < entries.size();) {
        if (next > 0 && request.head().peerGone && request.head().peerGone()) {
            Logger::logInfo(u"客户端已断开，账单导入已停止"_s,
                            {.ctx = {{u"stored"_s, write.written},
                                     {u"rows"_s, int(entries.size() + imported.reading.failures.size())}},
                             .logger = log_names::kService});
            break;
        }
        next = writeImportBatch(ctx.db, imported.target, entries, next, createdAt, occurrences, write);
    }
    // What a shared user imported goes into the owner's share log, once for the whole bill.
    if (imported.target.ledger.isShared() && write.written > 0) {
        try {
            Database::Transaction transaction(ctx.db);
            ledger_access::logWrite(ctx.db, imported.target.ledger, ledger_access::kRecordsModule,
                                    u"导入账单「%1」%2 条记录"_s.arg(json::text(request.body(), "file_name"),
                                                                     QString::number(write.written)));
            transaction.commit();
        } catch (const DatabaseError& e) {
            // The records are stored; only the log entry is missing.
            Logger::logWarn(u"账单导入的共享日志未能写入"_s,
                            {.error = QString::fromUtf8(e.what()), .logger = log_names::kService});
        }
    }
    return write;
}

// An import is long work of its user, like an archive export: it holds one of the user's job
// shares from before its body is read until it has answered, so one user's imports run at most
// that many at once (a further one is refused as the job runner refuses it) and never take every
// writer's turn from the other users.
JobRunner::Share importShare(ServiceContext& ctx, const Request& request) {
    if (!ctx.jobs) refuse(codes::kServiceUnavailable, 503);
    JobRunner::Claim claim = ctx.jobs->claim(request.caller().userId);
    if (!claim) refuse(JobRunner::claimRefusal(claim));
    return std::move(*claim.share);
}

// What the module's route is given: the service, and the writer's page cache its imports share.
struct BillModule {
    explicit BillModule(ServiceContext& context) : ctx(context), cache(context.db) {}
    ServiceContext& ctx;
    ImportCache cache;
    // Imports under way, and the timer (on the main thread) that gives the freed heap back once
    // none has run for kTrimAfterImports; none where the service has no event loop.
    std::atomic<int> running{0};
    QPointer<QTimer> trim;
};

// How long after the last import ends the heap it freed is given back to the system. Not at once:
// giving it back holds the heap's lock while it walks it, and other requests would wait.
constexpr std::chrono::seconds kTrimAfterImports{3};

// POST "/mosstally/bill/import". The analysis is deterministic here: the header row names the
// columns, and a row without a category gets one from the keyword tables of the ledger's kind (the
// ledger's own kind; the client's "ledger_type" is checked for its form only). The rows are written
// in batches (above). Each written record keeps its row's key: the row's content and how many rows
// of the same content came before it in the bill. A row whose key the ledger holds already is
// skipped, so a bill imported twice adds nothing, while a bill that lists one purchase twice gives
// two records. Every row after a header counts in "total": it is written, a failure (one the
// database refused among them) or skipped with its reason; the reply says exactly what was stored.
Reply importBill(BillModule& module, Request& request) {
    ServiceContext& ctx = module.ctx;
    ++module.running;
    const auto ended = qScopeGuard([&module] {
        --module.running;
        // By the slot's name: a call through a member pointer makes a slot object here, which the
        // main thread runs and Qt frees under counts a ThreadSanitizer build cannot see.
        if (module.trim) QMetaObject::invokeMethod(module.trim, "start", Qt::QueuedConnection);
    });
    const JobRunner::Share share = importShare(ctx, request);
    // An import is woken often (its body arriving, the writer's turn handed to its next batch by a
    // save that has just committed): as batch work it never takes the core from that save.
    const BatchScheduling batch;
    BillImport imported = readImport(ctx, request);
    // Every row after a header (within the cap, which the reading enforced); a duplicate moves from
    // the entries to the skipped rows, a row the database refused to the failures.
    const qsizetype rows = imported.reading.rows();
    ImportWrite write = writeImport(ctx, module.cache, request, imported);
    QList<bill::Failure>& failureRows = imported.reading.failures;
    QList<bill::Failure>& skippedRows = imported.reading.skipped;
    failureRows << write.refused;
    skippedRows << write.duplicates;
    Json data = Json::object();
    data["total"] = rows;
    data["success_count"] = write.written;
    data["fail_count"] = failureRows.size();
    data["skip_count"] = skippedRows.size();
    data["failures"] = rowsJson(failureRows);
    data["skipped"] = rowsJson(skippedRows);
    data["records"] = std::move(write.records);
    data["is_ai"] = false;
    return Reply::ok(std::move(data));
}

}  // namespace

// The module's one route reads its body as it arrives (a streamed route), so it stands beside the
// route tables of the other modules rather than in one.
void registerBillModule(Routes& routes, ServiceContext& ctx) {
    auto module = std::make_shared<BillModule>(ctx);
    // What an import freed (its rows, its reply, the importing connection's larger page cache) the
    // heap would keep while the service idles: it is given back once the imports have stopped.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        module->trim = new QTimer(app);
        module->trim->setSingleShot(true);
        module->trim->setInterval(kTrimAfterImports);
        QObject::connect(module->trim, &QTimer::timeout, app, [weak = std::weak_ptr<BillModule>(module)] {
            const std::shared_ptr<BillModule> alive = weak.lock();
            if (alive && alive->running == 0) malloc_trim(0);
        });
    }
    routes.streamed(
        u"/mosstally/bill/import"_s, Access::owner,
        [module](Request& request) { return importBill(*module, request); }, kImportBodyBytes);
}
