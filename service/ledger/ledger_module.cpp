// Ledgers: the list, adding, renaming and deleting own ledgers, their business information, the
// remark a user gives the owner of a ledger shared with them, the current ledger kept for the
// user, and sharing ledgers (share_routes.cpp).

#include "base/result_codes.h"
#include "service/server/modules.h"
#include "service/server/route_table.h"
#include "service/server/routes.h"
#include "service/server/schema.h"
#include "service/server/service_context.h"
#include "service/server/validate.h"
#include "service/ledger/ledgers.h"
#include "service/ledger/share_routes.h"
#include "service/user/user_api.h"

namespace {

QList<QStringList> ledgerSchema() {
    return {
        // 1: business information, shares and the share log.
        {
            QStringLiteral(R"(CREATE TABLE ledger_business (
                ledger_id INTEGER PRIMARY KEY REFERENCES ledgers(id) ON DELETE CASCADE,
                entity_name TEXT NOT NULL,
                address TEXT NOT NULL,
                open_year INTEGER NOT NULL))"),
            // One row per ledger and user it is shared with: "remark" is the owner's name for the
            // target, "owner_remark" the target's name for the owner.
            QStringLiteral(R"(CREATE TABLE ledger_shares (
                id INTEGER PRIMARY KEY AUTOINCREMENT,
                ledger_id INTEGER NOT NULL REFERENCES ledgers(id) ON DELETE CASCADE,
                target_user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                permission TEXT NOT NULL DEFAULT 'read' CHECK (permission IN ('read', 'write')),
                remark TEXT NOT NULL DEFAULT '',
                owner_remark TEXT NOT NULL DEFAULT '',
                created_at TEXT NOT NULL,
                UNIQUE (ledger_id, target_user_id)))"),
            QStringLiteral("CREATE INDEX ledger_shares_target ON ledger_shares(target_user_id)"),
            // What users a ledger is shared with read and wrote in it, for its owner.
            QStringLiteral(R"(CREATE TABLE ledger_share_logs (
                id INTEGER PRIMARY KEY AUTOINCREMENT,
                ledger_id INTEGER NOT NULL REFERENCES ledgers(id) ON DELETE CASCADE,
                actor_user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                action TEXT NOT NULL CHECK (action IN ('read', 'write')),
                module TEXT NOT NULL,
                content TEXT NOT NULL DEFAULT '',
                at TEXT NOT NULL))"),
            QStringLiteral("CREATE INDEX ledger_share_logs_ledger ON ledger_share_logs(ledger_id, id)"),
        },
        // 2: the log kept per share (an entry goes with its share) with the ledger's name at the
        // time, and the codes that confirm a share, each bound to its ledger and target.
        {
            QStringLiteral("ALTER TABLE ledger_share_logs ADD COLUMN share_id INTEGER "
                           "REFERENCES ledger_shares(id) ON DELETE CASCADE"),
            QStringLiteral("ALTER TABLE ledger_share_logs ADD COLUMN ledger_name TEXT NOT NULL DEFAULT ''"),
            QStringLiteral(R"(UPDATE ledger_share_logs SET
                share_id = (SELECT s.id FROM ledger_shares s WHERE s.ledger_id = ledger_share_logs.ledger_id
                            AND s.target_user_id = ledger_share_logs.actor_user_id),
                ledger_name = COALESCE((SELECT l.name FROM ledgers l WHERE l.id = ledger_share_logs.ledger_id), ''))"),
            QStringLiteral("DELETE FROM ledger_share_logs WHERE share_id IS NULL"),
            QStringLiteral("CREATE INDEX ledger_share_logs_share ON ledger_share_logs(share_id, id)"),
            QStringLiteral(R"(CREATE TABLE ledger_share_codes (
                code_id INTEGER PRIMARY KEY REFERENCES sms_codes(id) ON DELETE CASCADE,
                ledger_id INTEGER NOT NULL REFERENCES ledgers(id) ON DELETE CASCADE,
                target_user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE))"),
        },
        // 3: a ledger shared with the user chosen as the current one (by id: its name may repeat
        // one of the user's own); it goes with the ledger, and counts only while the share lasts.
        {
            QStringLiteral(R"(CREATE TABLE ledger_current_shared (
                user_id INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
                ledger_id INTEGER NOT NULL REFERENCES ledgers(id) ON DELETE CASCADE))"),
        },
    };
}

// The body's "open_year" text of an added business ledger as a year; 2003 when it is no integer.
qint64 openYearText(const Request& request) {
    bool ok = false;
    const qint64 year = validate::string(request, "open_year").trimmed().toLongLong(&ok);
    if (!ok) refuse(codes::kInvalidInput);
    return year;
}

}  // namespace

MOSS_MODULE_SCHEMA("ledger", ledgerSchema)

namespace ledgers::routes {

namespace {

Reply listLedgers(ServiceContext& ctx, Request& request) {
    return Reply::ok(ledgers::listJson(ctx.db, request.caller().userId));
}

// {phone, name, ledger_type ("personal" or "business")}; a business ledger also takes
// "entity_name", "address" and "open_year" (a text), all three required.
Reply addLedger(ServiceContext& ctx, Request& request) {
    validate::phoneField(request);
    const QString rawName = validate::string(request, "name");
    const QString type = validate::string(request, "ledger_type");
    if (type != u"personal" && type != u"business") refuse(codes::kInvalidInput);
    std::optional<ledgers::BusinessInfo> business;
    if (type == u"business") {
        const QString entityName = validate::string(request, "entity_name");
        const QString address = validate::string(request, "address");
        business = ledgers::checkedBusinessInfo(entityName, address, openYearText(request));
    }
    const QString name = ledgers::checkedNewName(rawName);
    const qint64 id = ledgers::add(ctx.db, request.caller().userId, name, type, business);
    Json data = Json::object();
    data["id"] = id;
    data["name"] = json::str(name);
    return Reply::ok(std::move(data));
}

Reply renameLedger(ServiceContext& ctx, Request& request) {
    validate::phoneField(request);
    const QString oldName = validate::string(request, "old_name").trimmed();
    const QString newName = ledgers::checkedNewName(validate::string(request, "new_name"));
    ledgers::rename(ctx.db, request.caller().userId, oldName, newName);
    Json data = Json::object();
    data["name"] = json::str(newName);
    return Reply::ok(std::move(data));
}

Reply deleteLedger(ServiceContext& ctx, Request& request) {
    validate::phoneField(request);
    const QString name = validate::string(request, "name").trimmed();
    if (name.isEmpty()) refuse(codes::kLedgerNameEmpty);
    ledgers::remove(ctx.db, ctx.hooks, request.caller().userId, name);
    return Reply::ok();
}

// {phone, ledger_id, entity_name, address, open_year (an integer)} of an own ledger.
Reply saveBusinessInfo(ServiceContext& ctx, Request& request) {
    validate::phoneField(request);
    const std::optional<qint64> ledgerId = validate::optionalInteger(request, "ledger_id");
    const QString entityName = validate::string(request, "entity_name");
    const QString address = validate::string(request, "address");
    const std::optional<qint64> openYear = validate::optionalInteger(request, "open_year");
    if (!ledgerId || !openYear) validate::malformed();
    if (!ledgers::ownsLedger(ctx.db, request.caller().userId, *ledgerId)) refuse(codes::kLedgerNotFound);
    const ledgers::BusinessInfo info = ledgers::checkedBusinessInfo(entityName, address, *openYear);
    ledgers::saveBusinessInfo(ctx.db, *ledgerId, info);
    Json data = Json::object();
    data["ledger_id"] = *ledgerId;
    data["entity_name"] = json::str(info.entityName);
    data["address"] = json::str(info.address);
    data["open_year"] = info.openYear;
    return Reply::ok(std::move(data));
}

// {phone, ledger_id, remark}: the caller's remark name for the owner of a ledger shared with the
// caller, at most 20 characters; "" clears it.
Reply setSharedRemark(ServiceContext& ctx, Request& request) {
    validate::phoneField(request);
    const std::optional<qint64> ledgerId = validate::optionalInteger(request, "ledger_id");
    const QString remark = validate::string(request, "remark").trimmed();
    if (!ledgerId) validate::malformed();
    if (remark.size() > ledgers::kMaxRemarkLength) refuse(codes::kInvalidInput);
    ledgers::setOwnerRemark(ctx.db, request.caller().userId, *ledgerId, remark);
    Json data = Json::object();
    data["ledger_id"] = *ledgerId;
    data["remark"] = json::str(remark);
    return Reply::ok(std::move(data));
}

// data {ledger, ledger_id}: the shared ledger chosen as current while it is still shared with
// the caller, else the caller's own current ledger (ledger_id only when it exists).
Reply currentLedger(ServiceContext& ctx, Request& request) {
    const qint64 userId = request.caller().userId;
    const ledgers::CurrentLedger current =
        ledgers::current(ctx.db, userId, users::requireById(ctx.db, userId).currentLedger);
    Json data = Json::object();
    data["ledger"] = json::str(current.name);
    if (current.id) data["ledger_id"] = *current.id;
    return Reply::ok(std::move(data));
}

// {phone, ledger, ledger_id?}: "ledger_id" above 0 names the ledger (one of the caller's own or
// one shared with the caller, whatever the name says); otherwise the caller's own ledger named
// "ledger". data {ledger, ledger_id} as stored.
Reply saveCurrentLedger(ServiceContext& ctx, Request& request) {
    validate::phoneField(request);
    const QString ledger = validate::string(request, "ledger").trimmed();
    const std::optional<qint64> ledgerId = validate::optionalInteger(request, "ledger_id");
    if (ledger.isEmpty()) refuse(codes::kLedgerNameEmpty);
    const ledgers::CurrentLedger current =
        ledgers::setCurrent(ctx.db, request.caller().userId, ledger, ledgerId.value_or(0));
    Json data = Json::object();
    data["ledger"] = json::str(current.name);
    if (current.id) data["ledger_id"] = *current.id;
    return Reply::ok(std::move(data));
}

constexpr RouteRow<> kRoutes[] = {
    getRoute("/mosstally/ledger/list/{phone}", Access::owner, &listLedgers),
    postRoute("/mosstally/ledger/add", Access::owner, &addLedger),
    postRoute("/mosstally/ledger/rename", Access::owner, &renameLedger),
    postRoute("/mosstally/ledger/delete", Access::owner, &deleteLedger),
    postRoute("/mosstally/ledger/business-info", Access::owner, &saveBusinessInfo),
    postRoute("/mosstally/api/ledger/shared/remark", Access::owner, &setSharedRemark),
    getRoute("/mosstally/ledger/current/{phone}", Access::owner, &currentLedger),
    postRoute("/mosstally/ledger/current/save", Access::owner, &saveCurrentLedger),
};

}  // namespace

}  // namespace ledgers::routes

void registerLedgerModule(Routes& routes, ServiceContext& ctx) {
    registerLedgerShareRoutes(routes, ctx);
    addRouteTable(routes, ctx, ledgers::routes::kRoutes);
}
