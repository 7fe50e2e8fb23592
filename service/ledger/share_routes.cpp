// Sharing a ledger with other users. Only the ledger's owner manages its shares: every route takes
// the owner's "phone" and the ledger's "ledger_id" (a ledger the caller owns, else 3507), and a
// "share_id" must name a share of that ledger (else 4001). A share is confirmed with a code sent to
// the owner's own phone, bound to the ledger and the target; it starts read-only.

#include "service/ledger/share_routes.h"

#include "base/result_codes.h"
#include "service/server/database.h"
#include "service/server/route_table.h"
#include "service/server/routes.h"
#include "service/server/service_clock.h"
#include "service/server/service_context.h"
#include "service/server/sms_codes.h"
#include "service/server/validate.h"
#include "service/ledger/ledger_access.h"
#include "service/ledger/ledgers.h"
#include "service/ledger/share_store.h"
#include "service/user/user_api.h"

#include <QDate>

namespace {

const QString kRead = QStringLiteral("read");
const QString kWrite = QStringLiteral("write");
constexpr qint64 kDefaultPageSize = 20;
constexpr qint64 kMaxPageSize = 100;

bool isGet(const Request& request) {
    return request.head().method == "GET";
}

// An integer member of the body; 2003 with HTTP 400 when it is missing or no JSON integer.
qint64 bodyInteger(const Request& request, const char* key) {
    const std::optional<qint64> value = validate::optionalInteger(request, key);
    if (!value) validate::malformed();
    return *value;
}

// An integer of the query; `fallback` when it is absent or empty, 2003 with HTTP 400 when it is no
// integer.
qint64 shareRoutesQueryInteger(const Request& request, const QString& key,
                               std::optional<qint64> fallback = {}) {
    const QString text = request.query(key).trimmed();
    if (text.isEmpty() && fallback) return *fallback;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok) validate::malformed();
    return value;
}

// The owner's ledger the request names: a GET's query "phone" must be the caller's (HTTP 403,
// 2003; the router checks a body's), "ledger_id" an integer (2003, HTTP 400) naming a ledger the
// caller owns (3507).
qint64 ownLedger(ServiceContext& ctx, const Request& request) {
    if (isGet(request)) {
        request.requireOwner(request.query(QStringLiteral("phone")));
    } else {
        validate::phoneField(request);
    }
    const qint64 ledgerId = isGet(request) ? shareRoutesQueryInteger(request, QStringLiteral("ledger_id"))
                                           : bodyInteger(request, "ledger_id");
    if (ledgerId < 1 || !ledgers::ownsLedger(ctx.db, request.caller().userId, ledgerId))
        refuse(codes::kLedgerNotFound);
    return ledgerId;
}

// The share "share_id" of the request names; 4001 unless it is a share of the ledger.
qint64 shareOf(ServiceContext& ctx, const Request& request, qint64 ledgerId) {
    const qint64 shareId = isGet(request) ? shareRoutesQueryInteger(request, QStringLiteral("share_id"))
                                          : bodyInteger(request, "share_id");
    if (!ledger_shares::isShareOf(ctx.db, shareId, ledgerId)) refuse(codes::kNotFound);
    return shareId;
}

// The user a new share of the ledger goes to: registered (3101), not the owner, and not yet among
// the ledger's share targets (2003 with a message of its own).
qint64 shareTarget(ServiceContext& ctx, const Request& request, qint64 ledgerId, const QString& targetPhone) {
    const std::optional<UserRow> target = users::findByPhone(ctx.db, targetPhone);
    if (!target) refuse(codes::kUserNotFound);
    if (target->id == request.caller().userId)
        refuse(Reply::fail(codes::kInvalidInput, 200, QStringLiteral("不能把账本共享给自己")));
    if (ledger_shares::isSharedWith(ctx.db, ledgerId, target->id))
        refuse(Reply::fail(codes::kInvalidInput, 200, QStringLiteral("对方已经是本账本的共享对象")));
    return target->id;
}

// The filters of the query: "date" a real day written yyyy-MM-dd, "action" "read" or "write";
// anything else 2003 with HTTP 400.
ledger_shares::LogFilter logFilter(const Request& request) {
    ledger_shares::LogFilter filter;
    filter.date = request.query(QStringLiteral("date")).trimmed();
    if (!filter.date.isEmpty() &&
        (filter.date.size() != 10 || !QDate::fromString(filter.date, QStringLiteral("yyyy-MM-dd")).isValid()))
        validate::malformed();
    filter.action = request.query(QStringLiteral("action")).trimmed();
    if (!filter.action.isEmpty() && filter.action != kRead && filter.action != kWrite) validate::malformed();
    filter.module = request.query(QStringLiteral("module")).trimmed();
    return filter;
}

}  // namespace

namespace ledger_share_routes {

namespace {

// Query phone, ledger_id: data {list: [{share_id, target_phone_masked, remark, permission,
// created_at}]} in the order shared.
Reply listShares(ServiceContext& ctx, Request& request) {
    Json list = Json::array();
    for (const ledger_shares::ShareRow& share : ledger_shares::sharesOf(ctx.db, ownLedger(ctx, request))) {
        Json row = Json::object();
        row["share_id"] = share.id;
        row["target_phone_masked"] = json::str(ledgers::maskedPhone(share.targetPhone));
        row["remark"] = json::str(share.remark);
        row["permission"] = json::str(share.permission);
        row["created_at"] = json::str(share.createdAt);
        list.push_back(std::move(row));
    }
    Json data = Json::object();
    data["list"] = std::move(list);
    return Reply::ok(std::move(data));
}

// {phone, ledger_id, target_phone}: a code to the owner's phone that confirms sharing this
// ledger with this target and no other.
Reply sendShareCode(ServiceContext& ctx, Request& request) {
    const QString phone = validate::phoneField(request);
    bodyInteger(request, "ledger_id");
    const QString targetPhone = validate::phoneField(request, "target_phone");
    const qint64 ledgerId = ownLedger(ctx, request);
    const qint64 target = shareTarget(ctx, request, ledgerId, targetPhone);
    const qint64 codeId = ctx.sms.send(phone, SmsCodes::kLedgerShare);
    ledger_shares::bindCode(ctx.db, codeId, ledgerId, target);
    return Reply::ok();
}

// {phone, ledger_id, target_phone, code}: shares the ledger read-only. A code sent for another
// ledger or target counts as a wrong one (3003). data {share_id, target_phone_masked, permission}.
Reply shareLedger(ServiceContext& ctx, Request& request) {
    const QString phone = validate::phoneField(request);
    bodyInteger(request, "ledger_id");
    const QString targetPhone = validate::phoneField(request, "target_phone");
    const QString code = validate::codeField(request);
    const qint64 ledgerId = ownLedger(ctx, request);
    const qint64 target = shareTarget(ctx, request, ledgerId, targetPhone);
    ctx.sms.consume(phone, {SmsCodes::kLedgerShare}, code, [&ctx, ledgerId, target](qint64 codeId) {
        return ledger_shares::codeBoundTo(ctx.db, codeId, ledgerId, target);
    });
    const std::optional<qint64> shareId = ledger_shares::addShare(ctx.db, ledgerId, target, kRead, nowText());
    if (!shareId)
        refuse(Reply::fail(codes::kInvalidInput, 200, QStringLiteral("对方已经是本账本的共享对象")));
    Json data = Json::object();
    data["share_id"] = *shareId;
    data["target_phone_masked"] = json::str(ledgers::maskedPhone(targetPhone));
    data["permission"] = json::str(kRead);
    return Reply::ok(std::move(data));
}

// {phone, ledger_id, share_id, permission ("read" or "write")}.
Reply setSharePermission(ServiceContext& ctx, Request& request) {
    validate::phoneField(request);
    bodyInteger(request, "ledger_id");
    bodyInteger(request, "share_id");
    const QString permission = validate::string(request, "permission");
    if (permission != kRead && permission != kWrite) refuse(codes::kInvalidInput);
    const qint64 shareId = shareOf(ctx, request, ownLedger(ctx, request));
    ledger_shares::setPermission(ctx.db, shareId, permission);
    Json data = Json::object();
    data["share_id"] = shareId;
    data["permission"] = json::str(permission);
    return Reply::ok(std::move(data));
}

// {phone, ledger_id, share_id, remark}: the owner's name for the target, trimmed, at most 20
// characters; "" clears it.
Reply setShareRemark(ServiceContext& ctx, Request& request) {
    validate::phoneField(request);
    bodyInteger(request, "ledger_id");
    bodyInteger(request, "share_id");
    const QString remark = validate::string(request, "remark").trimmed();
    if (remark.size() > ledgers::kMaxRemarkLength) refuse(codes::kInvalidInput);
    const qint64 shareId = shareOf(ctx, request, ownLedger(ctx, request));
    ledger_shares::setRemark(ctx.db, shareId, remark);
    Json data = Json::object();
    data["share_id"] = shareId;
    data["remark"] = json::str(remark);
    return Reply::ok(std::move(data));
}

// {phone, ledger_id, share_id}: the target loses the ledger at once; the share's log goes with it.
Reply deleteShare(ServiceContext& ctx, Request& request) {
    validate::phoneField(request);
    bodyInteger(request, "ledger_id");
    bodyInteger(request, "share_id");
    ledger_shares::removeShare(ctx.db, shareOf(ctx, request, ownLedger(ctx, request)));
    return Reply::ok();
}

// Query phone, ledger_id, share_id, page (from 1), pageSize (1 to 100, default 20), date
// (yyyy-MM-dd), action ("read" or "write"), module: data {list: [{id, action, module, at,
// content, ledger_name}] newest first, total (entries that pass the filters), modules (every
// module of the share's log)}. Entries older than 30 days are dropped first.
Reply shareLogs(ServiceContext& ctx, Request& request) {
    const qint64 shareId = shareOf(ctx, request, ownLedger(ctx, request));
    const qint64 page = shareRoutesQueryInteger(request, QStringLiteral("page"), 1);
    const qint64 pageSize = shareRoutesQueryInteger(request, QStringLiteral("pageSize"), kDefaultPageSize);
    if (page < 1 || pageSize < 1 || pageSize > kMaxPageSize) validate::malformed();
    const ledger_shares::LogFilter filter = logFilter(request);
    ledger_access::pruneLog(ctx.db, shareId);
    const ledger_shares::LogPage logs = ledger_shares::logPage(ctx.db, shareId, filter, page, pageSize);
    Json list = Json::array();
    for (const ledger_shares::LogRow& log : logs.rows) {
        Json row = Json::object();
        row["id"] = log.id;
        row["action"] = json::str(log.action);
        row["module"] = json::str(log.module);
        row["at"] = json::str(log.at);
        row["content"] = json::str(log.content);
        row["ledger_name"] = json::str(log.ledgerName);
        list.push_back(std::move(row));
    }
    Json modules = Json::array();
    for (const QString& module : logs.modules) modules.push_back(json::str(module));
    Json data = Json::object();
    data["list"] = std::move(list);
    data["total"] = logs.total;
    data["modules"] = std::move(modules);
    return Reply::ok(std::move(data));
}

// {phone, ledger_id, share_id, log_id}: one entry of the share's log (4001 when it has none of
// that id). Bookkeeping data and the share stay as they are.
Reply deleteShareLog(ServiceContext& ctx, Request& request) {
    validate::phoneField(request);
    bodyInteger(request, "ledger_id");
    bodyInteger(request, "share_id");
    const qint64 logId = bodyInteger(request, "log_id");
    const qint64 shareId = shareOf(ctx, request, ownLedger(ctx, request));
    if (!ledger_shares::removeLogEntry(ctx.db, shareId, logId)) refuse(codes::kNotFound);
    return Reply::ok();
}

// {phone, ledger_id, share_id}: the share's whole log; data {removed}.
Reply clearShareLogs(ServiceContext& ctx, Request& request) {
    validate::phoneField(request);
    bodyInteger(request, "ledger_id");
    bodyInteger(request, "share_id");
    const qint64 shareId = shareOf(ctx, request, ownLedger(ctx, request));
    Json data = Json::object();
    data["removed"] = ledger_shares::clearLog(ctx.db, shareId);
    return Reply::ok(std::move(data));
}

constexpr RouteRow<> kRoutes[] = {
    getRoute("/mosstally/api/ledger/shares", Access::owner, &listShares),
    postRoute("/mosstally/api/send_code/ledger_share", Access::owner, &sendShareCode),
    postRoute("/mosstally/api/ledger/share", Access::owner, &shareLedger),
    postRoute("/mosstally/api/ledger/share/permission", Access::owner, &setSharePermission),
    postRoute("/mosstally/api/ledger/share/remark", Access::owner, &setShareRemark),
    postRoute("/mosstally/api/ledger/share/delete", Access::owner, &deleteShare),
    getRoute("/mosstally/api/ledger/share/logs", Access::owner, &shareLogs),
    postRoute("/mosstally/api/ledger/share/logs/delete", Access::owner, &deleteShareLog),
    postRoute("/mosstally/api/ledger/share/logs/clear", Access::owner, &clearShareLogs),
};

}  // namespace

}  // namespace ledger_share_routes

void registerLedgerShareRoutes(Routes& routes, ServiceContext& ctx) {
    addRouteTable(routes, ctx, ledger_share_routes::kRoutes);
}
