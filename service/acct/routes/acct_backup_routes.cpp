// Backups of a ledger's books and their restore: made and put back within the request, under the
// caller's share of long work, each a JSON file kept as an artefact until deleted. A restore first keeps the
// current books as a backup of their own and never reaches behind the latest month-end close; it leaves
// out closed months before the books' start (an older release kept them), as the first start did.

#include "base/clock.h"
#include "base/result_codes.h"
#include "service/acct/engine/backup_rules.h"
#include "service/acct/routes/acct_audit.h"
#include "service/acct/routes/acct_close_cleanup.h"
#include "service/acct/routes/acct_routes.h"
#include "service/acct/routes/acct_scope.h"
#include "service/acct/routes/acct_snapshot_recheck.h"
#include "service/acct/routes/long_work.h"
#include "service/acct/store/backup_store.h"
#include "service/server/artefacts.h"
#include "service/server/database.h"
#include "service/server/routes.h"
#include "service/server/service_clock.h"
#include "service/server/service_context.h"
#include "service/server/validate.h"

#include <QFile>

namespace accounting::routes {

namespace {

// A backup file read back is never larger than this.
constexpr qint64 kMaxBackupBytes = 256LL * 1024 * 1024;

// Writes a backup of the ledger's books now; its row. Runs inside the caller's transaction.
store::BackupRow writeBackup(Database& db, const QString& dataDir, qint64 userId, qint64 ledgerId,
                             const QString& title) {
    const QDateTime now = Clock::instance().now();
    Json file = Json::object();
    file["format_version"] = kBackupFormatVersion;
    file["ledger_id"] = ledgerId;
    file["created_at"] = json::str(timeText(now));
    file["tables"] = store::dumpLedgerTables(db, ledgerId);
    const QByteArray bytes = json::dumpBytes(file);
    store::BackupRow row;
    row.title = title;
    row.fileName = backupFileName(ledgerId, now);
    row.sizeBytes = bytes.size();
    row.createdAt = timeText(now);
    const std::optional<qint64> artefact =
        artefacts::create(db, dataDir,
                          {userId, ledgerId, QStringLiteral("backup"), row.fileName,
                           QByteArrayLiteral("application/json"), std::nullopt},
                          [&](QFile& out) { return out.write(bytes) == bytes.size(); });
    if (!artefact) refuse(Reply::fail(codes::kServiceUnavailable, 200, QStringLiteral("备份文件写入失败")));
    row.artefactId = *artefact;
    row.id = store::insertBackup(db, ledgerId, row);
    return row;
}

// The content of a backup file of the ledger; refuses with 5001 when it cannot be read or is not one.
Json readBackupFile(const QString& path, qint64 ledgerId) {
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        refuse(Reply::fail(codes::kServiceUnavailable, 200, QStringLiteral("备份文件无法读取，不能恢复")));
    std::optional<Json> content = json::parse(in.readAll());
    if (!content || json::integerOr(*content, "format_version", 0) != kBackupFormatVersion ||
        json::integerOr(*content, "ledger_id", 0) != ledgerId)
        refuse(Reply::fail(codes::kServiceUnavailable, 200, QStringLiteral("备份文件无法识别，不能恢复")));
    return std::move(*content);
}

}  // namespace

// data {list}: the ledger's backups, newest first, each with a fresh one-time link.
Reply listBackups(ServiceContext& ctx, Request& request) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    requireEnabled(ctx.db, ledgerId);
    const QDateTime expires = Clock::instance().now().addSecs(kDownloadLifetimeSecs);
    Json list = Json::array();
    for (const store::BackupRow& row : store::backupsOf(ctx.db, ledgerId)) {
        Json item = Json::object();
        item["id"] = row.id;
        item["title"] = json::str(row.title);
        item["created_at"] = json::str(row.createdAt);
        item["size"] = json::str(backupSizeText(row.sizeBytes));
        item["download_url"] =
            artefacts::find(ctx.db, ctx.dataDir, row.artefactId)
                ? json::str(kDownloadPrefix + artefacts::issueLink(ctx.db, row.artefactId, expires))
                : Json("");
        list.push_back(std::move(item));
    }
    Json data = Json::object();
    data["list"] = std::move(list);
    return Reply::ok(std::move(data));
}

// A backup of all the ledger's books ("scope" "ALL").
Reply createBackup(ServiceContext& ctx, Request& request) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    if (validate::string(request, "scope") != u"ALL")
        refuse(Reply::fail(codes::kInvalidInput, 200, QStringLiteral("只支持备份全部账套数据")));
    requireEnabled(ctx.db, ledgerId);
    const JobRunner::Share share = requireWorkShare(ctx, request);
    const store::BackupRow row = runLongWork(QStringLiteral("备份生成失败，请稍后重试"), [&] {
        // Long: the small writes before it need not wait for its commit.
        Database::Transaction transaction(ctx.db, Database::Transaction::Grouping::alone);
        store::BackupRow written = writeBackup(ctx.db, ctx.dataDir, request.caller().userId, ledgerId,
                                               backupTitle(Clock::instance().now()));
        transaction.commit();
        return written;
    });
    Database::Transaction transaction(ctx.db);
    audit(ctx.db, request, ledgerId, QStringLiteral("BACKUP_CREATE"), QStringLiteral("backup"),
          QString::number(row.id), AuditDetail().add(QStringLiteral("file"), row.fileName));
    transaction.commit();
    Json data = Json::object();
    data["id"] = row.id;
    return Reply::ok(std::move(data));
}

// Puts a backup of this ledger back, after keeping the current books as a backup of their own.
Reply restoreBackup(ServiceContext& ctx, Request& request) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    const qint64 backupId = validate::integer(request, "backup_id");
    requireEnabled(ctx.db, ledgerId);
    const std::optional<store::BackupRow> backup = store::backupOf(ctx.db, ledgerId, backupId);
    if (!backup) refuse(codes::kNotFound);
    // No month reopens: a backup from before the latest close would change a closed period.
    if (const std::optional<store::LatestClose> close = store::latestCloseOf(ctx.db, ledgerId);
        close && backup->createdAt < close->closedAt)
        refuse(Reply::fail(codes::kInvalidInput, 200,
                           QStringLiteral("该备份早于 %1-%2 的结账，恢复会改动已结账期间，不能恢复")
                               .arg(close->year, 4, 10, QLatin1Char('0'))
                               .arg(close->month, 2, 10, QLatin1Char('0'))));
    const std::optional<artefacts::Artefact> file = artefacts::find(ctx.db, ctx.dataDir, backup->artefactId);
    if (!file || file->size > kMaxBackupBytes) refuse(codes::kNotFound);
    const JobRunner::Share share = requireWorkShare(ctx, request);
    ForbiddenBooks removed;
    const store::BackupRow snapshot = runLongWork(QStringLiteral("恢复失败，请稍后重试"), [&] {
        const Json content = readBackupFile(file->path, ledgerId);
        // One transaction: the snapshot, then every table, or nothing. Alone: its foreign keys are
        // checked at its own commit, which no other write may share.
        Database::Transaction transaction(ctx.db, Database::Transaction::Grouping::alone);
        store::BackupRow written = writeBackup(ctx.db, ctx.dataDir, request.caller().userId, ledgerId,
                                               restoreSnapshotTitle(Clock::instance().now()));
        store::replaceLedgerTables(ctx.db, ledgerId, request.caller().userId,
                                   json::member(content, "tables"));
        // A month closed before the start stands outside the books, a report of another book type
        // is no report of these: every start takes them out of the file, and a backup made before
        // one must not bring them back.
        removed = removeLedgerForbiddenBooks(ctx.db, ledgerId);
        transaction.commit();
        return written;
    });
    logForbiddenRemoved(removed);
    // A month whose snapshot of another book type went has its taxable income checked against the
    // books now, not only at the next start.
    if (!removed.snapshots.empty()) recheckTaxableSnapshots(ctx.db);
    Database::Transaction transaction(ctx.db);
    audit(ctx.db, request, ledgerId, QStringLiteral("BACKUP_RESTORE"), QStringLiteral("backup"),
          QString::number(backup->id),
          AuditDetail()
              .add(QStringLiteral("file"), backup->fileName)
              .add(QStringLiteral("snapshot"), snapshot.fileName));
    transaction.commit();
    return Reply::ok(Json::object());
}

}  // namespace accounting::routes
