// Sharing a ledger with other users. Only the ledger's owner manages its shares: every route takes
// the owner's "phone" and the ledger's "ledger_id" (a ledger the caller owns, else 3507), and a
// "share_id" must name a share of that ledger (else 4001). A share is confirmed with a code sent to
// the owner's own phone, bound to the ledger and the target; it starts read-only.

#include "service/ledger/share_routes.h"

#include "base/result_codes.h"
#include "service/core/sms_codes.h"
#include "service/core/database.h"
#include "service/core/routes.h"
#include "service/core/service_clock.h"
#include "service/core/service_context.h"
#include "service/core/validate.h"
#include "service/ledger/ledger_access.h"
#include "service/ledger/ledgers.h"
#include "service/user/user_api.h"

#include <QDate>
#include <QSqlQuery>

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
    if (!ctx.db
             .value(QStringLiteral("SELECT 1 FROM ledger_shares WHERE id = ? AND ledger_id = ?"),
                    {shareId, ledgerId})
             .isValid())
        refuse(codes::kNotFound);
    return shareId;
}

// The user a new share of the ledger goes to: registered (3101), not the owner, and not yet among
// the ledger's share targets (2003 with a message of its own).
qint64 shareTarget(ServiceContext& ctx, const Request& request, qint64 ledgerId, const QString& targetPhone) {
    const std::optional<UserRow> target = users::findByPhone(ctx.db, targetPhone);
    if (!target) refuse(codes::kUserNotFound);
    if (target->id == request.caller().userId)
        refuse(Reply::fail(codes::kInvalidInput, 200, QStringLiteral("不能把账本共享给自己")));
    if (ctx.db
            .value(QStringLiteral("SELECT 1 FROM ledger_shares WHERE ledger_id = ? AND target_user_id = ?"),
                   {ledgerId, target->id})
            .isValid())
        refuse(Reply::fail(codes::kInvalidInput, 200, QStringLiteral("对方已经是本账本的共享对象")));
    return target->id;
}

Json sharesJson(Database& db, qint64 ledgerId) {
    QSqlQuery q = db.run(QStringLiteral("SELECT s.id, u.phone, s.remark, s.permission, s.created_at "
                                        "FROM ledger_shares s JOIN users u ON u.id = s.target_user_id "
                                        "WHERE s.ledger_id = ? ORDER BY s.id"),
                         {ledgerId});
    Json list = Json::array();
    while (q.next()) {
        Json row = Json::object();
        row["share_id"] = q.value(0).toLongLong();
        row["target_phone_masked"] = json::str(ledgers::maskedPhone(q.value(1).toString()));
        row["remark"] = json::str(q.value(2).toString());
        row["permission"] = json::str(q.value(3).toString());
        row["created_at"] = json::str(q.value(4).toString());
        list.push_back(std::move(row));
    }
    Json data = Json::object();
    data["list"] = std::move(list);
    return data;
}

// The filters of a log query; each empty when not given.
struct LogFilter {
    QString date;
    QString action;
    QString module;
};

// The filters of the query: "date" a real day written yyyy-MM-dd, "action" "read" or "write";
// anything else 2003 with HTTP 400.
LogFilter logFilter(const Request& request) {
    LogFilter filter;
    filter.date = request.query(QStringLiteral("date")).trimmed();
    if (!filter.date.isEmpty() &&
        (filter.date.size() != 10 || !QDate::fromString(filter.date, QStringLiteral("yyyy-MM-dd")).isValid()))
        validate::malformed();
    filter.action = request.query(QStringLiteral("action")).trimmed();
    if (!filter.action.isEmpty() && filter.action != kRead && filter.action != kWrite) validate::malformed();
    filter.module = request.query(QStringLiteral("module")).trimmed();
    return filter;
}

Json logsJson(Database& db, qint64 shareId, const LogFilter& filter, qint64 page, qint64 pageSize) {
    QString where = QStringLiteral(" WHERE share_id = ?");
    QVariantList binds{shareId};
    if (!filter.date.isEmpty()) {
        where += QStringLiteral(" AND substr(at, 1, 10) = ?");
        binds.append(filter.date);
    }
    if (!filter.action.isEmpty()) {
        where += QStringLiteral(" AND action = ?");
        binds.append(filter.action);
    }
    if (!filter.module.isEmpty()) {
        where += QStringLiteral(" AND module = ?");
        binds.append(filter.module);
    }
    const qint64 total =
        db.value(QStringLiteral("SELECT COUNT(*) FROM ledger_share_logs") + where, binds).toLongLong();
    QVariantList pageBinds = binds;
    pageBinds << pageSize << (page - 1) * pageSize;
    QSqlQuery q = db.run(QStringLiteral("SELECT id, action, module, at, content, ledger_name FROM "
                                        "ledger_share_logs") +
                             where + QStringLiteral(" ORDER BY id DESC LIMIT ? OFFSET ?"),
                         pageBinds);
    Json list = Json::array();
    while (q.next()) {
        Json row = Json::object();
        row["id"] = q.value(0).toLongLong();
        row["action"] = json::str(q.value(1).toString());
        row["module"] = json::str(q.value(2).toString());
        row["at"] = json::str(q.value(3).toString());
        row["content"] = json::str(q.value(4).toString());
        row["ledger_name"] = json::str(q.value(5).toString());
        list.push_back(std::move(row));
    }
    q.finish();
    // Every module the share's log names, whatever the filters, in the order first logged.
    QSqlQuery m = db.run(QStringLiteral("SELECT module FROM ledger_share_logs WHERE share_id = ? "
                                        "GROUP BY module ORDER BY MIN(id)"),
                         {shareId});
    Json modules = Json::array();
    while (m.next()) modules.push_back(json::str(m.value(0).toString()));

    Json data = Json::object();
    data["list"] = std::move(list);
    data["total"] = total;
    data["modules"] = std::move(modules);
    return data;
}

}  // namespace

void registerLedgerShareRoutes(Routes& routes, ServiceContext& ctx) {
    // Query phone, ledger_id: data {list: [{share_id, target_phone_masked, remark, permission,
    // created_at}]} in the order shared.
    routes.get(QStringLiteral("/mosstally/api/ledger/shares"), Access::owner,
               [&ctx](Request& request) { return Reply::ok(sharesJson(ctx.db, ownLedger(ctx, request))); });

    // {phone, ledger_id, target_phone}: a code to the owner's phone that confirms sharing this
    // ledger with this target and no other.
    routes.post(
        QStringLiteral("/mosstally/api/send_code/ledger_share"), Access::owner, [&ctx](Request& request) {
            const QString phone = validate::phoneField(request);
            bodyInteger(request, "ledger_id");
            const QString targetPhone = validate::phoneField(request, "target_phone");
            const qint64 ledgerId = ownLedger(ctx, request);
            const qint64 target = shareTarget(ctx, request, ledgerId, targetPhone);
            const qint64 codeId = ctx.sms.send(phone, SmsCodes::kLedgerShare);
            ctx.db.run(
                QStringLiteral(
                    "INSERT INTO ledger_share_codes (code_id, ledger_id, target_user_id) VALUES (?, ?, ?)"),
                {codeId, ledgerId, target});
            return Reply::ok();
        });

    // {phone, ledger_id, target_phone, code}: shares the ledger read-only. A code sent for another
    // ledger or target counts as a wrong one (3003). data {share_id, target_phone_masked, permission}.
    routes.post(QStringLiteral("/mosstally/api/ledger/share"), Access::owner, [&ctx](Request& request) {
        const QString phone = validate::phoneField(request);
        bodyInteger(request, "ledger_id");
        const QString targetPhone = validate::phoneField(request, "target_phone");
        const QString code = validate::codeField(request);
        const qint64 ledgerId = ownLedger(ctx, request);
        const qint64 target = shareTarget(ctx, request, ledgerId, targetPhone);
        ctx.sms.consume(phone, {SmsCodes::kLedgerShare}, code, [&ctx, ledgerId, target](qint64 codeId) {
            return ctx.db
                .value(QStringLiteral("SELECT 1 FROM ledger_share_codes WHERE code_id = ? AND ledger_id = ? "
                                      "AND target_user_id = ?"),
                       {codeId, ledgerId, target})
                .isValid();
        });
        const QSqlQuery q = ctx.db.run(
            QStringLiteral("INSERT INTO ledger_shares (ledger_id, target_user_id, permission, created_at) "
                           "VALUES (?, ?, ?, ?) ON CONFLICT (ledger_id, target_user_id) DO NOTHING"),
            {ledgerId, target, kRead, nowText()});
        if (q.numRowsAffected() != 1)
            refuse(Reply::fail(codes::kInvalidInput, 200, QStringLiteral("对方已经是本账本的共享对象")));
        Json data = Json::object();
        data["share_id"] = q.lastInsertId().toLongLong();
        data["target_phone_masked"] = json::str(ledgers::maskedPhone(targetPhone));
        data["permission"] = json::str(kRead);
        return Reply::ok(std::move(data));
    });

    // {phone, ledger_id, share_id, permission ("read" or "write")}.
    routes.post(QStringLiteral("/mosstally/api/ledger/share/permission"), Access::owner,
                [&ctx](Request& request) {
                    validate::phoneField(request);
                    bodyInteger(request, "ledger_id");
                    bodyInteger(request, "share_id");
                    const QString permission = validate::string(request, "permission");
                    if (permission != kRead && permission != kWrite) refuse(codes::kInvalidInput);
                    const qint64 shareId = shareOf(ctx, request, ownLedger(ctx, request));
                    ctx.db.run(QStringLiteral("UPDATE ledger_shares SET permission = ? WHERE id = ?"),
                               {permission, shareId});
                    Json data = Json::object();
                    data["share_id"] = shareId;
                    data["permission"] = json::str(permission);
                    return Reply::ok(std::move(data));
                });

    // {phone, ledger_id, share_id, remark}: the owner's name for the target, trimmed, at most 20
    // characters; "" clears it.
    routes.post(
        QStringLiteral("/mosstally/api/ledger/share/remark"), Access::owner, [&ctx](Request& request) {
            validate::phoneField(request);
            bodyInteger(request, "ledger_id");
            bodyInteger(request, "share_id");
            const QString remark = validate::string(request, "remark").trimmed();
            if (remark.size() > ledgers::kMaxRemarkLength) refuse(codes::kInvalidInput);
            const qint64 shareId = shareOf(ctx, request, ownLedger(ctx, request));
            ctx.db.run(QStringLiteral("UPDATE ledger_shares SET remark = ? WHERE id = ?"), {remark, shareId});
            Json data = Json::object();
            data["share_id"] = shareId;
            data["remark"] = json::str(remark);
            return Reply::ok(std::move(data));
        });

    // {phone, ledger_id, share_id}: the target loses the ledger at once; the share's log goes with it.
    routes.post(QStringLiteral("/mosstally/api/ledger/share/delete"), Access::owner,
                [&ctx](Request& request) {
                    validate::phoneField(request);
                    bodyInteger(request, "ledger_id");
                    bodyInteger(request, "share_id");
                    const qint64 shareId = shareOf(ctx, request, ownLedger(ctx, request));
                    ctx.db.run(QStringLiteral("DELETE FROM ledger_shares WHERE id = ?"), {shareId});
                    return Reply::ok();
                });

    // Query phone, ledger_id, share_id, page (from 1), pageSize (1 to 100, default 20), date
    // (yyyy-MM-dd), action ("read" or "write"), module: data {list: [{id, action, module, at,
    // content, ledger_name}] newest first, total (entries that pass the filters), modules (every
    // module of the share's log)}. Entries older than 30 days are dropped first.
    routes.get(QStringLiteral("/mosstally/api/ledger/share/logs"), Access::owner, [&ctx](Request& request) {
        const qint64 shareId = shareOf(ctx, request, ownLedger(ctx, request));
        const qint64 page = shareRoutesQueryInteger(request, QStringLiteral("page"), 1);
        const qint64 pageSize =
            shareRoutesQueryInteger(request, QStringLiteral("pageSize"), kDefaultPageSize);
        if (page < 1 || pageSize < 1 || pageSize > kMaxPageSize) validate::malformed();
        const LogFilter filter = logFilter(request);
        ledger_access::pruneLog(ctx.db, shareId);
        return Reply::ok(logsJson(ctx.db, shareId, filter, page, pageSize));
    });

    // {phone, ledger_id, share_id, log_id}: one entry of the share's log (4001 when it has none of
    // that id). Bookkeeping data and the share stay as they are.
    routes.post(
        QStringLiteral("/mosstally/api/ledger/share/logs/delete"), Access::owner, [&ctx](Request& request) {
            validate::phoneField(request);
            bodyInteger(request, "ledger_id");
            bodyInteger(request, "share_id");
            const qint64 logId = bodyInteger(request, "log_id");
            const qint64 shareId = shareOf(ctx, request, ownLedger(ctx, request));
            const QSqlQuery q =
                ctx.db.run(QStringLiteral("DELETE FROM ledger_share_logs WHERE id = ? AND share_id = ?"),
                           {logId, shareId});
            if (q.numRowsAffected() != 1) refuse(codes::kNotFound);
            return Reply::ok();
        });

    // {phone, ledger_id, share_id}: the share's whole log; data {removed}.
    routes.post(
        QStringLiteral("/mosstally/api/ledger/share/logs/clear"), Access::owner, [&ctx](Request& request) {
            validate::phoneField(request);
            bodyInteger(request, "ledger_id");
            bodyInteger(request, "share_id");
            const qint64 shareId = shareOf(ctx, request, ownLedger(ctx, request));
            const QSqlQuery q =
                ctx.db.run(QStringLiteral("DELETE FROM ledger_share_logs WHERE share_id = ?"), {shareId});
            Json data = Json::object();
            data["removed"] = q.numRowsAffected();
            return Reply::ok(std::move(data));
        });
}
