/*
 * Lists, creates and restores the backups of one ledger. Rows of the service's list become cards
 * through acctBackupCard, which load passes to the shared card-list loader to fill list_. create
 * and restore each post one request and report a refusal as text; neither touches list_, so new
 * rows appear only after another load.
 */
#include "core/acct/archives/acct_backup.h"
#include "core/acct/archives/acct_backup_wire.h"

#include "core/acct/acct_service.h"
#include "core/acct/archives/acct_card_list_load.h"

#include <QRegularExpression>

namespace {

// Only a null becomes a dash; an empty string stays empty.
QString orDash(const Json& value) {
    return value.is_null() ? QStringLiteral("—") : json::text(value);
}

}  // namespace

// Cuts a date, with or without a time, off the end of the title, as the card shows the date on its
// own line: "月末备份 2024-05-31 18:00" becomes "月末备份".
QString acctBackupDisplayTitle(const Json& backup) {
    const Json& title = json::member(backup, "title");
    const QString text = title.is_null() ? QStringLiteral("备份") : json::text(title);
    static const QRegularExpression dateAtEnd(
        QStringLiteral("\\s*\\d{4}-\\d{2}-\\d{2}(\\s+\\d{2}:\\d{2}(:\\d{2})?)?\\s*$"));
    QString rest = text;
    const QRegularExpressionMatch match = dateAtEnd.match(text);
    if (match.hasMatch()) rest.remove(match.capturedStart(), match.capturedLength());
    rest = rest.trimmed();
    // A title that is nothing but a date would end up empty, so it is kept whole.
    return rest.isEmpty() ? text.trimmed() : rest;
}

QString acctBackupFileName(const AcctBackupCard& backup, qint64 nowMs) {
    return QStringLiteral("备份_") + backup.idText + u'_' + QString::number(nowMs) + QStringLiteral(".json");
}

QString acctBackupFileName(const Json& backup, qint64 nowMs) {
    return acctBackupFileName(acctBackupCard(backup), nowMs);
}

AcctBackupCard acctBackupCard(const Json& backup) {
    AcctBackupCard card;
    card.title = acctBackupDisplayTitle(backup);
    card.dateLine = QStringLiteral("日期：") + orDash(json::member(backup, "created_at"));
    card.sizeLine = QStringLiteral("大小：") + orDash(json::member(backup, "size"));
    card.downloadUrl = json::text(json::member(backup, "download_url"));
    const Json& title = json::member(backup, "title");
    card.idText = json::text(json::member(backup, "id"));
    card.id = json::integer(backup, "id");
    // Keeps the full title, date included, so backups that share a shortened title can still be
    // told apart; without a title the id stands in.
    card.confirmName = title.is_null() ? card.idText : json::text(title);
    return card;
}

// The steps listed here are promises about the service: restore only sends the request and
// performs none of them. Keep this text in step with what the service does.
QString acctRestoreConfirmText(const QString& name) {
    return QStringLiteral("将用备份「") + name +
           QStringLiteral(
               "」覆盖当前账套数据。\n\n恢复会依次做三件事：\n1. "
               "先给当前数据自动做一份快照（标题「恢复前自动快照 …」，"
               "可在本页随时再恢复回来）；\n2. "
               "用这份备份整体替换本账套的科目、期初余额、会计期间、类别→科目映射、凭证与分录\n"
               "   （账簿与报表按恢复后的凭证重新生成）；\n3. 在操作日志里留一条「恢复备份」记录。\n\n"
               "说明：备份不含原始凭证附件的图片/文件本体，附件仍在附件库里保留。");
}

AcctBackups::AcctBackups(QString phone, qint64 ledgerId, QObject* parent)
    : QObject(parent), phone_(std::move(phone)), ledgerId_(ledgerId) {}

QCoro::Task<> AcctBackups::load() {
    return acctLoadCardList(this, list_, QStringLiteral("/mosstally/api/acct/backup"), phone_, ledgerId_,
                            &acctBackupCard);
}

namespace {

// An empty optional means success, so a caller testing the result as a condition is testing for
// refusal.
std::optional<QString> acctBackupRefusalOf(const AcctResult& result) {
    if (result.success()) return std::nullopt;
    return result.message();
}

}  // namespace

QCoro::Task<std::optional<QString>> AcctBackups::create() {
    // The body is complete before the await and no member is used after it.
    Json body = Json::object();
    body["phone"] = json::str(phone_);
    body["ledger_id"] = ledgerId_;
    body["scope"] = "ALL";
    co_return acctBackupRefusalOf(
        co_await AcctService::rawPost(QStringLiteral("/mosstally/api/acct/backup"), std::move(body)));
}

QCoro::Task<std::optional<QString>> AcctBackups::restore(AcctBackupCard backup) {
    Json body = Json::object();
    body["phone"] = json::str(phone_);
    body["ledger_id"] = ledgerId_;
    // A card without a numeric id sends null, not 0, which could be read as an id.
    body["backup_id"] = backup.id ? Json(*backup.id) : Json();
    co_return acctBackupRefusalOf(
        co_await AcctService::rawPost(QStringLiteral("/mosstally/api/acct/restore"), std::move(body)));
}

QCoro::Task<bool> AcctBackups::hasPostedVouchers() {
    AcctVoucherQuery query;
    query.status = QStringLiteral("POSTED");
    // One row is enough to know whether any exist.
    query.limit = 1;
    const AcctResult result = co_await AcctService::vouchers(phone_, ledgerId_, query);
    // Either a row or a positive total counts. A failed request also answers false, so false does
    // not prove that there are no posted vouchers.
    co_return result.success() && (!result.list().empty() || json::integerOr(result.data(), "total", 0) > 0);
}
