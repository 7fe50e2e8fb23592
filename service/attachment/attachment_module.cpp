// The user's attachment library: files uploaded to a record or straight into the library, named
// uniquely per user under the name key, referenced by records and counted for vouchers, stored
// under generated names in the data folder and downloaded through their own path.

#include "base/attachment_name.h"
#include "base/log_names.h"
#include "base/logger.h"
#include "base/money.h"
#include "service/attachment/attachment_api.h"
#include "service/attachment/attachment_files.h"
#include "service/attachment/attachment_store.h"
#include "service/server/database.h"
#include "service/server/modules.h"
#include "service/server/route_table.h"
#include "service/server/routes.h"
#include "service/server/schema.h"
#include "service/server/service_clock.h"
#include "service/server/service_context.h"
#include "service/server/validate.h"
#include "service/ledger/ledger_api.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSqlQuery>

namespace {

const QString& kAttachmentModuleLogger = log_names::kService;
// Every attachment's bytes are fetched from here + its id.
const QString kFilePathPrefix = QStringLiteral("/mosstally/attachment/file/");
// Names arrive already in stored form (at most 120 units) or typed (at most 60); the content guard
// may lengthen an extension. Anything far longer is no name.
constexpr qsizetype kMaxNameLength = 255;

QList<QStringList> attachmentSchema() {
    return {
        // 1: attachments, their references from records, and the counts kept beside them.
        {
            QStringLiteral(R"(CREATE TABLE attachments (
                id INTEGER PRIMARY KEY AUTOINCREMENT,
                user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                name TEXT NOT NULL,
                name_key TEXT NOT NULL,
                storage_key TEXT NOT NULL UNIQUE,
                content_type TEXT NOT NULL,
                file_size INTEGER NOT NULL,
                ref_count INTEGER NOT NULL DEFAULT 0,
                voucher_ref_count INTEGER NOT NULL DEFAULT 0,
                created_at TEXT NOT NULL,
                UNIQUE (user_id, name_key)))"),
            QStringLiteral(R"(CREATE TABLE attachment_refs (
                id INTEGER PRIMARY KEY AUTOINCREMENT,
                attachment_id INTEGER NOT NULL REFERENCES attachments(id) ON DELETE CASCADE,
                record_id INTEGER NOT NULL REFERENCES records(id) ON DELETE CASCADE,
                created_at TEXT NOT NULL,
                UNIQUE (attachment_id, record_id)))"),
            QStringLiteral("CREATE INDEX attachment_refs_record ON attachment_refs(record_id)"),
            // The counts and the records' attachment mark follow the references wherever they are
            // added or removed, a record's deletion (cascading) included.
            QStringLiteral(R"(CREATE TRIGGER attachment_ref_added AFTER INSERT ON attachment_refs BEGIN
                UPDATE attachments SET ref_count = ref_count + 1 WHERE id = NEW.attachment_id;
                UPDATE records SET has_attachment = 1 WHERE id = NEW.record_id;
            END)"),
            QStringLiteral(R"(CREATE TRIGGER attachment_ref_removed AFTER DELETE ON attachment_refs BEGIN
                UPDATE attachments SET ref_count = ref_count - 1 WHERE id = OLD.attachment_id;
                UPDATE records SET has_attachment =
                    EXISTS (SELECT 1 FROM attachment_refs WHERE record_id = OLD.record_id)
                    WHERE id = OLD.record_id;
            END)"),
        },
    };
}

// The module's own state: the service, where its files are and how large one may be.
struct AttachmentModule {
    ServiceContext& ctx;
    QString folder;
    qint64 maxFileBytes = 0;
};

// An id written in decimal digits; anything else is refused as malformed input.
qint64 attachmentModuleDecimalId(const QString& text) {
    bool ok = text.size() <= 18 && !text.isEmpty();
    for (const QChar c : text) ok = ok && c >= u'0' && c <= u'9';
    if (!ok) validate::malformed();
    return text.toLongLong();
}

// A JSON integer member that must be present.
qint64 integerMember(const Request& request, const char* key) {
    const std::optional<qint64> value = validate::optionalInteger(request, key);
    if (!value) validate::malformed();
    return *value;
}

// The name as sent, trimmed: refused when blank, far too long or holding a control character
// (it is shown as it is and compared under its key; it never names a file).
QString acceptedName(const QString& sent) {
    const QString name = sent.trimmed();
    if (name.isEmpty() || name.size() > kMaxNameLength) refuse(codes::kInvalidInput);
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control) refuse(codes::kInvalidInput);
    }
    return name;
}

// The attachment record: exactly these keys, integers as integers. The stored voucher count holds
// the register entries too (both keep the attachment from deletion); the record tells them apart.
Json attachmentJson(const attachments::store::AttachmentRow& attachment) {
    Json row = Json::object();
    row["id"] = attachment.id;
    row["name"] = json::str(attachment.name);
    row["file_path"] = json::str(kFilePathPrefix + QString::number(attachment.id));
    row["file_size"] = attachment.fileSize;
    row["created_at"] = json::str(attachment.createdAt);
    row["ref_count"] = attachment.refCount;
    row["voucher_ref_count"] = attachment.voucherRefCount;
    row["register_ref_count"] = 0;
    return row;
}

// Moves the register entries that hold each attachment of `rows` out of its voucher count.
Json withRegisterEntries(const ServiceContext& ctx, Json rows) {
    QList<qint64> ids;
    for (const Json& row : rows) ids.append(row["id"].get<qint64>());
    const QHash<qint64, qint64> held = ctx.hooks.registerEntriesHolding(ctx.db, ids);
    if (held.isEmpty()) return rows;
    for (Json& row : rows) {
        const qint64 entries = held.value(row["id"].get<qint64>(), 0);
        row["voucher_ref_count"] = std::max<qint64>(row["voucher_ref_count"].get<qint64>() - entries, 0);
        row["register_ref_count"] = entries;
    }
    return rows;
}

Json attachmentById(const ServiceContext& ctx, qint64 id) {
    const std::optional<attachments::store::AttachmentRow> row = attachments::store::byId(ctx.db, id);
    if (!row) throw DatabaseError("attachment just written not found");
    return withRegisterEntries(ctx, Json::array({attachmentJson(*row)})).at(0);
}

Json attachmentList(const ServiceContext& ctx, const QList<attachments::store::AttachmentRow>& found) {
    Json rows = Json::array();
    for (const attachments::store::AttachmentRow& attachment : found)
        rows.push_back(attachmentJson(attachment));
    return withRegisterEntries(ctx, std::move(rows));
}

// `name` with " (n)" before its extension, from 2 up, until the user has no attachment of its key.
QString freeNameFor(Database& db, qint64 userId, const QString& name) {
    if (!attachments::store::nameTaken(db, userId, attachmentNameKey(name), 0)) return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    const bool hasExtension = dot > 0 && dot < name.size() - 1;
    const QString stem = hasExtension ? name.left(dot) : name;
    const QString extension = hasExtension ? name.mid(dot) : QString();
    for (int n = 2;; ++n) {
        const QString candidate = stem + QStringLiteral(" (%1)").arg(n) + extension;
        if (!attachments::store::nameTaken(db, userId, attachmentNameKey(candidate), 0)) return candidate;
    }
}

// The purge of an account: its attachments on records of other users' ledgers (a ledger shared
// with it) pass to those ledgers' owners, so the owners' records keep them; its other attachment
// rows go with the account, and their files once the deletion has committed.
ServiceHooks::AfterCommit purgeUserAttachments(Database& db, const QString& folder, qint64 userId) {
    const QList<std::pair<qint64, qint64>> handovers = attachments::store::referencedOfUser(db, userId);
    QSet<qint64> handedOver;
    for (const auto& [attachmentId, recordId] : handovers) {
        if (handedOver.contains(attachmentId)) continue;
        const std::optional<qint64> owner = ledgers::recordLedgerOwner(db, recordId);
        if (!owner || *owner == userId) continue;
        const QString name = freeNameFor(db, *owner, attachments::store::nameOf(db, attachmentId));
        attachments::store::handOver(db, attachmentId, *owner, name, attachmentNameKey(name));
        handedOver.insert(attachmentId);
    }
    QStringList files;
    for (const QString& key : attachments::store::storageKeysOfUser(db, userId))
        files << QDir(folder).filePath(key);
    if (files.isEmpty()) return {};
    return [files] {
        for (const QString& file : files)
            if (QFile::exists(file) && !QFile::remove(file))
                Logger::logWarn(QStringLiteral("注销账号的附件文件删除失败"),
                                {.ctx = {{QStringLiteral("file"), file}}, .logger = kAttachmentModuleLogger});
    };
}

}  // namespace

MOSS_MODULE_SCHEMA("attachment", attachmentSchema)

namespace attachments::routes {

namespace {

// A multipart upload: the text field "name", the file in part "file", and with `toRecord` the text
// field "record_id" of a record the attachment is referenced from at once. The file is kept only
// when everything else is accepted; the reply's data is the new attachment record.
Reply upload(AttachmentModule& module, Request& request, bool toRecord) {
    ServiceContext& ctx = module.ctx;
    const qint64 userId = request.caller().userId;
    const std::optional<QString> sentName = request.field(QStringLiteral("name"));
    std::optional<QString> sentRecord;
    if (toRecord) sentRecord = request.field(QStringLiteral("record_id"));
    const FormFile* file = request.file(QStringLiteral("file"));
    if (!sentName || (toRecord && !sentRecord) || !file) validate::malformed();
    const std::optional<qint64> recordId =
        sentRecord ? std::optional<qint64>(attachmentModuleDecimalId(sentRecord->trimmed())) : std::nullopt;
    const QString name = acceptedName(*sentName);
    std::optional<ledger_access::Access> ledger;
    if (recordId) ledger = ledger_access::requireRecordWrite(ctx.db, userId, *recordId);
    if (file->tooLarge) refuse(codes::kAttachmentTooLarge);
    if (attachment_files::isProgram(file->path)) refuse(codes::kAttachmentTypeUnsupported);

    const QString key = attachmentNameKey(name);
    const QByteArray contentType = attachment_files::contentTypeOf(file->path, name);
    const QString storageKey = attachment_files::newStorageKey();
    const QString target = QDir(module.folder).filePath(storageKey);
    qint64 id = 0;
    {
        Database::Transaction transaction(ctx.db);
        if (store::nameTaken(ctx.db, userId, key, 0)) refuse(codes::kAttachmentNameTaken);
        id = store::insert(ctx.db, userId,
                           {name, key, storageKey, QString::fromLatin1(contentType), file->size}, nowText());
        if (recordId) store::insertReference(ctx.db, id, *recordId, nowText());
        // Kept under its storage key; the router removes the incoming file unless it moved here.
        if (!QFile::rename(file->path, target)) {
            Logger::logError(QStringLiteral("附件文件保存失败"), {.logger = kAttachmentModuleLogger});
            refuse(codes::kServiceUnavailable, 500);
        }
        if (ledger) {
            ledger_access::logWrite(
                ctx.db, *ledger, ledger_access::kAttachmentsModule,
                QStringLiteral("上传附件「%1」到记录 #%2").arg(name, QString::number(*recordId)));
        }
        try {
            transaction.commit();
        } catch (...) {
            QFile::remove(target);
            throw;
        }
    }
    return Reply::ok(attachmentById(ctx, id));
}

Reply uploadToRecord(AttachmentModule& module, Request& request) {
    return upload(module, request, true);
}

Reply uploadToLibrary(AttachmentModule& module, Request& request) {
    return upload(module, request, false);
}

Reply listAll(AttachmentModule& module, Request& request) {
    const QString keyword = request.query(QStringLiteral("keyword")).trimmed();
    return Reply::ok(
        attachmentList(module.ctx, store::ofUser(module.ctx.db, request.caller().userId, keyword)));
}

// The attachments of one record, in the order they were attached; ref_count counts every
// record that references each.
Reply listOfRecord(AttachmentModule& module, Request& request) {
    ServiceContext& ctx = module.ctx;
    const qint64 recordId = attachmentModuleDecimalId(request.arg());
    if (!ledger_access::ofRecord(ctx.db, request.caller().userId, recordId)) refuse(codes::kNotFound);
    return Reply::ok(attachmentList(ctx, store::ofRecord(ctx.db, recordId)));
}

// The records that reference one attachment, newest first: those of ledgers the caller may read
// (an attachment of the caller's may also sit on a record of a ledger no longer shared).
Reply referencingRecords(AttachmentModule& module, Request& request) {
    ServiceContext& ctx = module.ctx;
    const qint64 attachmentId = attachmentModuleDecimalId(request.arg());
    if (!attachments::owns(ctx.db, request.caller().userId, attachmentId)) refuse(codes::kAttachmentNotFound);
    Json rows = Json::array();
    for (const store::ReferencingRecord& record :
         store::referencingRecords(ctx.db, attachmentId, request.caller().userId)) {
        Json row = Json::object();
        row["id"] = record.id;
        row["category"] = json::str(record.category);
        row["amount"] = Money::fromMicros(record.amountMicros).toJson();
        row["description"] = json::str(record.description);
        row["is_expense"] = record.isExpense;
        row["is_posted"] = record.isPosted;
        row["ledger"] = json::str(record.ledger);
        row["record_date"] = json::str(record.date);
        row["record_time"] = json::str(record.time);
        rows.push_back(std::move(row));
    }
    return Reply::ok(std::move(rows));
}

// The bytes of an attachment, with the content type judged when it was uploaded: one of the
// caller's, or one on a record of a ledger the caller may read (another user of a shared
// ledger attached it).
Reply attachmentFile(AttachmentModule& module, Request& request) {
    const qint64 id = attachmentModuleDecimalId(request.arg());
    const std::optional<store::StoredFile> file =
        store::readableFile(module.ctx.db, id, request.caller().userId);
    if (!file) refuse(codes::kNotFound, 404);
    return Reply::sendFile(QDir(module.folder).filePath(file->storageKey), file->contentType.toLatin1());
}

Reply renameAttachment(AttachmentModule& module, Request& request) {
    ServiceContext& ctx = module.ctx;
    const qint64 userId = request.caller().userId;
    const qint64 id = integerMember(request, "id");
    const QString name = acceptedName(validate::string(request, "name"));
    {
        Database::Transaction transaction(ctx.db);
        if (!attachments::owns(ctx.db, userId, id)) refuse(codes::kAttachmentNotFound);
        const QString key = attachmentNameKey(name);
        if (store::nameTaken(ctx.db, userId, key, id)) refuse(codes::kAttachmentNameTaken);
        store::rename(ctx.db, id, name, key);
        transaction.commit();
    }
    return Reply::ok(attachmentById(ctx, id));
}

// An attachment goes with its file, unless records other than one, or vouchers, still hold it.
// Taking it off the one record that holds it is a write in that record's ledger: refused with
// 2310 when the ledger is shared with the caller read-only.
Reply deleteAttachment(AttachmentModule& module, Request& request) {
    ServiceContext& ctx = module.ctx;
    const qint64 userId = request.caller().userId;
    const qint64 id = integerMember(request, "id");
    QString storageKey;
    {
        Database::Transaction transaction(ctx.db);
        const std::optional<store::DeletionFacts> facts = store::deletionFacts(ctx.db, id, userId);
        if (!facts) refuse(codes::kAttachmentNotFound);
        storageKey = facts->storageKey;
        if (facts->voucherRefCount > 0) refuse(codes::kAttachmentReferencedByVouchers);
        if (facts->refCount > 1) refuse(codes::kAttachmentReferencedByRecords);
        const QVariant holder = store::someHolder(ctx.db, id);
        std::optional<ledger_access::Access> ledger;
        if (holder.isValid()) ledger = ledger_access::ofRecord(ctx.db, userId, holder.toLongLong());
        if (ledger && !ledger->canWrite) ledger_access::refuseReadOnly();
        store::remove(ctx.db, id);
        if (ledger) {
            ledger_access::logWrite(
                ctx.db, *ledger, ledger_access::kAttachmentsModule,
                QStringLiteral("删除附件「%1」（记录 #%2）").arg(facts->name, holder.toString()));
        }
        transaction.commit();
    }
    if (!QFile::remove(QDir(module.folder).filePath(storageKey))) {
        Logger::logWarn(QStringLiteral("附件文件删除失败"),
                        {.ctx = {{QStringLiteral("id"), id}}, .logger = kAttachmentModuleLogger});
    }
    return Reply::ok();
}

Reply referenceAttachment(AttachmentModule& module, Request& request) {
    ServiceContext& ctx = module.ctx;
    const qint64 userId = request.caller().userId;
    const qint64 attachmentId = integerMember(request, "attachment_id");
    const qint64 recordId = integerMember(request, "record_id");
    Database::Transaction transaction(ctx.db);
    if (!attachments::owns(ctx.db, userId, attachmentId)) refuse(codes::kAttachmentNotFound);
    const ledger_access::Access ledger = ledger_access::requireRecordWrite(ctx.db, userId, recordId);
    if (!store::addReference(ctx.db, attachmentId, recordId, nowText()))
        refuse(codes::kAttachmentAlreadyReferenced);
    ledger_access::logWrite(ctx.db, ledger, ledger_access::kAttachmentsModule,
                            QStringLiteral("引用附件「%1」到记录 #%2")
                                .arg(store::nameOf(ctx.db, attachmentId), QString::number(recordId)));
    transaction.commit();
    return Reply::ok();
}

// A record lets go of an attachment that something else still holds; the last holder deletes it
// instead.
Reply unreferenceAttachment(AttachmentModule& module, Request& request) {
    ServiceContext& ctx = module.ctx;
    const qint64 userId = request.caller().userId;
    const qint64 attachmentId = integerMember(request, "attachment_id");
    const qint64 recordId = integerMember(request, "record_id");
    Database::Transaction transaction(ctx.db);
    const std::optional<qint64> holders = store::holderCount(ctx.db, attachmentId, userId);
    if (!holders) refuse(codes::kAttachmentNotFound);
    const ledger_access::Access ledger = ledger_access::requireRecordWrite(ctx.db, userId, recordId);
    if (!store::isReferenced(ctx.db, attachmentId, recordId)) refuse(codes::kAttachmentNotReferenced);
    if (*holders <= 1) refuse(codes::kAttachmentLastReference);
    store::removeReference(ctx.db, attachmentId, recordId);
    ledger_access::logWrite(ctx.db, ledger, ledger_access::kAttachmentsModule,
                            QStringLiteral("解除记录 #%1 的附件「%2」")
                                .arg(QString::number(recordId), store::nameOf(ctx.db, attachmentId)));
    transaction.commit();
    return Reply::ok();
}

constexpr RouteRow<AttachmentModule> kRoutes[] = {
    getRoute("/mosstally/attachment/all", Access::owner, &listAll),
    getRoute("/mosstally/attachment/list/{id}", Access::owner, &listOfRecord),
    getRoute("/mosstally/attachment/refs/{id}", Access::owner, &referencingRecords),
    getRoute("/mosstally/attachment/file/{id}", Access::owner, &attachmentFile),
    postRoute("/mosstally/attachment/rename", Access::owner, &renameAttachment),
    postRoute("/mosstally/attachment/delete", Access::owner, &deleteAttachment),
    postRoute("/mosstally/attachment/reference", Access::owner, &referenceAttachment),
    postRoute("/mosstally/attachment/unreference", Access::owner, &unreferenceAttachment),
};

}  // namespace

}  // namespace attachments::routes

void registerAttachmentModule(Routes& routes, ServiceContext& ctx) {
    QString error;
    const QString folder = attachment_files::prepareFolder(ctx.dataDir, &error);
    if (folder.isEmpty()) {
        // Without its folder the module still lists and renames; uploads answer 5001.
        Logger::logError(QStringLiteral("附件目录无法创建"),
                         {.error = error, .logger = kAttachmentModuleLogger});
    }
    auto module = std::make_shared<AttachmentModule>(AttachmentModule{ctx, folder, ctx.maxUploadBytes});
    ctx.hooks.onUserPurge(
        [folder](Database& db, qint64 userId) { return purgeUserAttachments(db, folder, userId); });
    const FormOptions form{
        .fileFields = {QStringLiteral("file")}, .folder = folder, .maxFileBytes = ctx.maxUploadBytes};

    addRouteTable(routes, module, attachments::routes::kRoutes);
    routes.form(
        QStringLiteral("/mosstally/attachment/upload"), Access::owner,
        [module](Request& request) { return attachments::routes::uploadToRecord(*module, request); }, form);
    routes.form(
        QStringLiteral("/mosstally/attachment/library/upload"), Access::owner,
        [module](Request& request) { return attachments::routes::uploadToLibrary(*module, request); }, form);
}
