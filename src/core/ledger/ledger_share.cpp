/*
 * Handles sharing a ledger with other users: text rules for permission, phone and code, readers
 * for reply JSON, and the requests themselves. Changes build a JSON body from a common scope and
 * go through postLedgerShare, which reduces the reply to a LedgerShareReply; reads go through
 * getLedgerShareData, whose data is checked for shape and then turned into typed rows. The target
 * check calls the service itself but shares the reply reader. In the reads, an empty optional
 * means failure and an empty list means there were no rows.
 */
#include "core/ledger/ledger_share.h"

#include "core/foundation/net/api_config.h"
#include "core/ledger/ledger_share_wire.h"

#include <QRegularExpression>
#include <cmath>

namespace {

const QString kWrite = QStringLiteral("write");

QString ledgerShareLowered(const QString& value) {
    return value.trimmed().toLower();
}

}  // namespace

QString ledgerShareNormalizePermission(const QString& value) {
    // Every word but "write" comes out as "read", so an empty, unknown or misspelt permission
    // gives the lesser right; " Write " still counts as write.
    return ledgerShareLowered(value) == kWrite ? kWrite : QStringLiteral("read");
}

// The Json overloads only turn the value into text and call the QString one, so both kinds of
// input follow the same rule.
QString ledgerShareNormalizePermission(const Json& value) {
    return ledgerShareNormalizePermission(json::text(value));
}

bool ledgerShareCanWrite(const QString& value) {
    return ledgerShareNormalizePermission(value) == kWrite;
}

bool ledgerShareCanWrite(const Json& value) {
    return ledgerShareCanWrite(json::text(value));
}

QString ledgerSharePermissionText(const QString& value) {
    return ledgerShareCanWrite(value) ? QStringLiteral("可写") : QStringLiteral("只读");
}

QString ledgerSharePermissionText(const Json& value) {
    return ledgerSharePermissionText(json::text(value));
}

QString ledgerShareActionText(const QString& value) {
    return ledgerShareLowered(value) == kWrite ? QStringLiteral("写") : QStringLiteral("读");
}

QString ledgerShareActionText(const Json& value) {
    return ledgerShareActionText(json::text(value));
}

QString ledgerShareMaskPhone(const QString& phone) {
    const QString trimmed = phone.trimmed();
    // The first 3 and last 4 characters would overlap in a shorter text, so it is returned trimmed
    // but unmasked. Eleven digits such as 12345678901 become 123****8901.
    if (trimmed.size() < 7) return trimmed;
    return trimmed.left(3) + QStringLiteral("****") + trimmed.right(4);
}

bool ledgerSharePhoneValid(const QString& text) {
    // Eleven digits, the first 1 and the second 3 to 9. Being static, the pattern is built once,
    // on the first call.
    static const QRegularExpression pattern(QStringLiteral("^1[3-9][0-9]{9}$"));
    return pattern.match(text.trimmed()).hasMatch();
}

bool ledgerShareCodeValid(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{6}$"));
    return pattern.match(text.trimmed()).hasMatch();
}

QString ledgerSharedFromText(const QString& ownerPhoneMasked, const QString& ownerRemark) {
    const QString phone = ownerPhoneMasked.trimmed();
    const QString remark = ownerRemark.trimmed();
    // The three cases before the last line keep empty brackets from appearing; with both parts
    // present, the remark comes first and the phone follows in full-width brackets.
    if (phone.isEmpty() && remark.isEmpty()) return QStringLiteral("其他用户");
    if (phone.isEmpty()) return remark;
    if (remark.isEmpty()) return phone;
    return remark + QStringLiteral("（") + phone + QStringLiteral("）");
}

// Takes any whole number in range, so 0 and negative ids pass; a caller that needs an id of 1 or
// more checks that itself, as ledgerShareLogRowFrom does.
std::optional<qint64> ledgerShareIdOf(const Json& row, const char* key) {
    bool ok = false;
    const qint64 id = json::text(json::member(row, key)).toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

LedgerShareReply readLedgerShareReply(const ServiceResult& result) {
    LedgerShareReply reply;
    if (!result.answered()) return reply;
    reply.code = result.code;
    reply.kind = result.isOk() ? LedgerShareReply::Kind::ok : LedgerShareReply::Kind::refused;
    // These are read for refused replies too, so a caller must look at kind before taking them as
    // the outcome of a success.
    reply.targetPhoneMasked = json::text(result.data, "target_phone_masked").trimmed();
    reply.registered = json::isTrue(result.data, "registered");
    reply.removed = json::integer(result.data, "removed");
    return reply;
}

QCoro::Task<LedgerShareReply> postLedgerShare(QString path, Json body) {
    const ServiceResult result = co_await callService(ServiceMethod::post, std::move(path), std::move(body),
                                                      {.reading = kLedgerShareReading});
    co_return readLedgerShareReply(result);
}

QCoro::Task<std::optional<Json>> getLedgerShareData(QString path, QList<QPair<QString, QString>> query) {
    const ServiceResult result =
        co_await callService(ServiceMethod::get, std::move(path), nullptr, {.query = std::move(query)});
    // An empty optional stands for no answer; null data is still a value, and the readers below
    // take it as having no rows.
    if (!result.answered()) co_return std::nullopt;
    co_return result.data;
}

namespace {

// The elements of an array member that are objects; an absent member gives none. False when the
// member has another type.
bool ledgerShareObjectsOf(const Json& data, const char* key, QList<Json>* rows) {
    const Json& list = json::member(data, key);
    if (list.is_null()) return true;
    if (!list.is_array()) return false;
    for (const Json& element : list) {
        if (element.is_object()) rows->append(element);
    }
    return true;
}

}  // namespace

std::optional<QList<Json>> ledgerShareRowsFromData(const Json& data) {
    if (!data.is_null() && !data.is_object()) return std::nullopt;
    QList<Json> rows;
    if (!ledgerShareObjectsOf(data, "list", &rows)) return std::nullopt;
    return rows;
}

std::optional<LedgerShareLogData> ledgerShareLogDataFrom(const Json& data) {
    // Null data is a valid page with nothing in it, while any other non-object fails. Each later
    // failure also returns nothing at all, so a half-filled page never gets out.
    if (!data.is_null() && !data.is_object()) return std::nullopt;
    LedgerShareLogData page;
    if (!ledgerShareObjectsOf(data, "list", &page.rows)) return std::nullopt;
    const Json& modules = json::member(data, "modules");
    if (!modules.is_null() && !modules.is_array()) return std::nullopt;
    if (modules.is_array()) {
        for (const Json& module : modules) {
            const QString name = json::text(module).trimmed();
            if (!name.isEmpty()) page.modules.append(name);
        }
    }
    const Json& total = json::member(data, "total");
    if (!total.is_null()) {
        if (!total.is_number()) return std::nullopt;
        if (total.is_number_float()) {
            const double value = total.get<double>();
            // Converting a double outside qint64's range is undefined in C++, so the limit sits
            // below the maximum of about 9.22e18. A total of 42.9 becomes 42, and 1e19 makes the
            // whole page unreadable.
            if (!std::isfinite(value) || std::abs(value) > 9.0e18) return std::nullopt;
            page.total = qint64(value);
        } else {
            page.total = json::integer(total);
            if (!page.total) return std::nullopt;
        }
    }
    return page;
}

QStringList mergeLedgerShareModules(const QStringList& fromReply, const QStringList& known,
                                    const QString& filter) {
    QStringList merged;
    // The reply's names come first, then known ones not yet listed, and the filter last so it
    // stays among the choices. Reply A, B with known B, C and filter D gives A, B, C, D.
    for (const QString& name : fromReply + known) {
        if (!merged.contains(name)) merged.append(name);
    }
    if (!filter.isEmpty() && !merged.contains(filter)) merged.append(filter);
    return merged;
}

LedgerShareLogRow ledgerShareLogRowFrom(const Json& row) {
    LedgerShareLogRow entry;
    // An id below 1 leaves the field unset but keeps the row, so a row may arrive without an id to
    // pass to deleteLedgerShareLog.
    if (const std::optional<qint64> id = ledgerShareIdOf(row, "id"); id && *id >= 1) entry.id = id;
    entry.action = json::text(row, "action");
    entry.module = json::text(row, "module");
    entry.at = json::text(row, "at");
    entry.content = json::text(row, "content");
    if (const Json& name = json::member(row, "ledger_name"); !name.is_null())
        entry.ledgerName = json::text(name);
    return entry;
}

QCoro::Task<std::optional<LedgerShareLogPageData>> fetchLedgerShareLogPage(
    QString phone, qint64 ledgerId, qint64 shareId, int page, int pageSize,
    QList<QPair<QString, QString>> filters) {
    QList<QPair<QString, QString>> query{{QStringLiteral("phone"), phone},
                                         {QStringLiteral("ledger_id"), QString::number(ledgerId)},
                                         {QStringLiteral("share_id"), QString::number(shareId)},
                                         {QStringLiteral("page"), QString::number(page)},
                                         {QStringLiteral("pageSize"), QString::number(pageSize)}};
    query += filters;
    const std::optional<Json> data = co_await getLedgerShareData(ledger_share_paths::kLogs, std::move(query));
    const std::optional<LedgerShareLogData> parsed = data ? ledgerShareLogDataFrom(*data) : std::nullopt;
    if (!parsed) co_return std::nullopt;
    LedgerShareLogPageData typed{.total = parsed->total, .modules = parsed->modules};
    for (const Json& row : parsed->rows) typed.rows.append(ledgerShareLogRowFrom(row));
    co_return typed;
}

namespace {

// Every body posted by the functions below starts from these two fields; ledgerShareRowScope adds
// the share's id for those that act on one existing share.
Json ledgerShareScope(const QString& phone, qint64 ledgerId) {
    Json body = Json::object();
    body["phone"] = json::str(phone);
    body["ledger_id"] = ledgerId;
    return body;
}

Json ledgerShareRowScope(const QString& phone, qint64 ledgerId, qint64 shareId) {
    Json body = ledgerShareScope(phone, ledgerId);
    body["share_id"] = shareId;
    return body;
}

}  // namespace

QCoro::Task<LedgerShareReply> deleteLedgerShareLog(QString phone, qint64 ledgerId, qint64 shareId,
                                                   qint64 logId) {
    Json body = ledgerShareRowScope(phone, ledgerId, shareId);
    body["log_id"] = logId;
    co_return co_await postLedgerShare(ledger_share_paths::kLogsDelete, std::move(body));
}

QCoro::Task<LedgerShareReply> clearLedgerShareLogs(QString phone, qint64 ledgerId, qint64 shareId) {
    co_return co_await postLedgerShare(ledger_share_paths::kLogsClear,
                                       ledgerShareRowScope(phone, ledgerId, shareId));
}

// Empty when the reply held no such number, which is not the same as 0 removed.
std::optional<qint64> ledgerShareLogsRemoved(const LedgerShareReply& reply) {
    return reply.removed;
}

LedgerShareRow ledgerShareRowFrom(const Json& row) {
    // A missing share_id does not drop the row; it arrives with an empty id. The permission is
    // kept as sent, since ledgerShareCanWrite trims and lowers it when asked.
    return {.shareId = ledgerShareIdOf(row, "share_id"),
            .targetPhoneMasked = json::text(row, "target_phone_masked").trimmed(),
            .remark = json::text(row, "remark").trimmed(),
            .permission = json::text(row, "permission")};
}

QCoro::Task<std::optional<QList<LedgerShareRow>>> fetchLedgerShares(QString phone, qint64 ledgerId) {
    const std::optional<Json> data = co_await getLedgerShareData(
        ledger_share_paths::kShares,
        {{QStringLiteral("phone"), phone}, {QStringLiteral("ledger_id"), QString::number(ledgerId)}});
    const std::optional<QList<Json>> rows = data ? ledgerShareRowsFromData(*data) : std::nullopt;
    if (!rows) co_return std::nullopt;
    QList<LedgerShareRow> typed;
    typed.reserve(rows->size());
    for (const Json& row : *rows) typed.append(ledgerShareRowFrom(row));
    co_return typed;
}

QCoro::Task<LedgerShareReply> checkLedgerShareTarget(QString targetPhone) {
    // Calls the service directly because this is a GET with the phone in its path, and a missing
    // code is to be read as -1, which postLedgerShare does not offer.
    const ServiceResult check =
        co_await callService(ServiceMethod::get, ApiConfig::checkPhoneRegisteredPath(targetPhone), nullptr,
                             {.reading = {.missingCode = -1}});
    co_return readLedgerShareReply(check);
}

QCoro::Task<LedgerShareReply> sendLedgerShareCode(QString phone, qint64 ledgerId, QString targetPhone) {
    // The same phone, ledger and target fields go out again in addLedgerShare, together with the
    // code.
    Json body = ledgerShareScope(phone, ledgerId);
    body["target_phone"] = json::str(targetPhone);
    co_return co_await postLedgerShare(ledger_share_paths::kSendCode, std::move(body));
}

QCoro::Task<LedgerShareReply> addLedgerShare(QString phone, qint64 ledgerId, QString targetPhone,
                                             QString code) {
    Json body = ledgerShareScope(phone, ledgerId);
    body["target_phone"] = json::str(targetPhone);
    body["code"] = json::str(code);
    co_return co_await postLedgerShare(ledger_share_paths::kShare, std::move(body));
}

QCoro::Task<LedgerShareReply> setLedgerSharePermission(QString phone, qint64 ledgerId, qint64 shareId,
                                                       bool canWrite) {
    Json body = ledgerShareRowScope(phone, ledgerId, shareId);
    // Exactly the two words ledgerShareNormalizePermission can return, so sending and reading use
    // one vocabulary.
    body["permission"] = canWrite ? "write" : "read";
    co_return co_await postLedgerShare(ledger_share_paths::kPermission, std::move(body));
}

QCoro::Task<LedgerShareReply> setLedgerShareRemark(QString phone, qint64 ledgerId, qint64 shareId,
                                                   QString remark) {
    Json body = ledgerShareRowScope(phone, ledgerId, shareId);
    // Passed on as given: no trimming and no test for empty text happens here.
    body["remark"] = json::str(remark);
    co_return co_await postLedgerShare(ledger_share_paths::kRemark, std::move(body));
}

QCoro::Task<LedgerShareReply> deleteLedgerShare(QString phone, qint64 ledgerId, qint64 shareId) {
    co_return co_await postLedgerShare(ledger_share_paths::kDelete,
                                       ledgerShareRowScope(phone, ledgerId, shareId));
}
