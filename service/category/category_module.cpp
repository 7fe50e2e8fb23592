// Custom categories: the ones users add per ledger and direction. The preset categories are the
// client's own tables and are never stored here.

#include "base/category_name.h"
#include "service/acct/acct_api.h"
#include "service/category/categories.h"
#include "service/server/database.h"
#include "service/server/modules.h"
#include "service/server/route_table.h"
#include "service/server/routes.h"
#include "service/server/schema.h"
#include "service/server/service_clock.h"
#include "service/server/service_context.h"
#include "service/server/validate.h"
#include "service/ledger/ledger_api.h"
#include "service/record/record_api.h"

namespace {

QList<QStringList> categorySchema() {
    return {
        // 1: one row per ledger, direction and name.
        {
            QStringLiteral(R"(CREATE TABLE categories (
                id INTEGER PRIMARY KEY AUTOINCREMENT,
                user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                ledger_id INTEGER NOT NULL REFERENCES ledgers(id) ON DELETE CASCADE,
                name TEXT NOT NULL,
                type TEXT NOT NULL CHECK (type IN ('expense', 'income')),
                is_system INTEGER NOT NULL DEFAULT 0,
                created_at TEXT NOT NULL,
                UNIQUE (ledger_id, type, name)))"),
            QStringLiteral("CREATE INDEX categories_user ON categories(user_id)"),
        },
    };
}

// What the share log says of a category written by a shared user: "新增支出分类「宠物」".
QString categoryLogText(const QString& action, bool isExpense, const QString& name) {
    return action + (isExpense ? QStringLiteral("支出") : QStringLiteral("收入")) + QStringLiteral("分类「") +
           name + QStringLiteral("」");
}

// Every refusal of an add travels with an HTTP status other than 200: the client takes any 200
// for a category that was added.
[[noreturn]] void refuseAdd(int code, const QString& message = QString()) {
    refuse(message.isEmpty() ? Reply::fail(code, 400) : Reply::fail(code, 400, message));
}

// The ledger an add goes to: "ledger_id" above 0 when given (one of the caller's own or one shared
// with the caller for writing), else the caller's own ledger named "ledger" ("私人" when it is
// empty or "全部"). 3507 when out of reach, 2310 (HTTP 403) for a ledger shared read-only.
ledger_access::Access addTarget(Database& db, qint64 callerId, std::optional<qint64> ledgerId,
                                QString ledgerName) {
    if (!ledgerId || *ledgerId < 1) {
        ledgerName = ledgerName.trimmed();
        if (ledgerName.isEmpty() || ledgerName == ledgers::kAll) ledgerName = ledgers::kPersonal;
        ledgerId = ledgers::ownIdByName(db, callerId, ledgerName);
        if (!ledgerId) refuseAdd(codes::kLedgerNotFound);
    }
    const std::optional<ledger_access::Access> access = ledger_access::ofLedger(db, callerId, *ledgerId);
    if (!access) refuseAdd(codes::kLedgerNotFound);
    if (!access->canWrite) ledger_access::refuseReadOnly();
    return *access;
}

}  // namespace

MOSS_MODULE_SCHEMA("category", categorySchema)

namespace categories::routes {

namespace {

// The categories of one ledger (the caller's own or one shared with the caller), or of all the
// caller's own ledgers, optionally of one direction ("type" "expense" or "income"), in the order
// they were added.
Reply listCategories(ServiceContext& ctx, Request& request) {
    const qint64 userId = request.caller().userId;
    const QString type = request.query(QStringLiteral("type")).trimmed();
    if (!type.isEmpty() && type != u"expense" && type != u"income") refuse(codes::kInvalidInput, 400);
    const std::optional<ledger_access::Access> ledger = ledgers::readScope(ctx.db, request);

    const std::optional<qint64> ledgerId = ledger ? std::optional<qint64>(ledger->ledgerId) : std::nullopt;
    Json rows = Json::array();
    for (const categories::CategoryRow& category :
         categories::listed(ctx.db, ledger ? ledger->ownerId : userId, ledgerId, type)) {
        Json row = Json::object();
        row["id"] = category.id;
        row["name"] = json::str(category.name);
        row["type"] = json::str(category.type);
        row["is_system"] = category.isSystem ? 1 : 0;
        rows.push_back(std::move(row));
    }
    return Reply::ok(std::move(rows));
}

// Adds a category to a ledger and direction. A business ledger must keep compliant books
// (3816 otherwise, nothing stored); its new category then gets subjects from the seed table or
// keeps the row its map has ("acct_mapping_source" "seed" or "existing" with "acct_mapping"),
// and otherwise nothing is said of a mapping, so that the client writes its default row. A
// personal ledger answers "acct_mapping_source" "none". Refusals travel with HTTP 400.
Reply addCategory(ServiceContext& ctx, Request& request) {
    const qint64 callerId = request.caller().userId;
    validate::phoneField(request);
    const QString name = validate::string(request, "name").trimmed();
    const QString type = validate::string(request, "type");
    const std::optional<QString> ledgerName = validate::optionalString(request, "ledger");
    const std::optional<qint64> ledgerId = validate::optionalInteger(request, "ledger_id");
    if (type != u"expense" && type != u"income") refuseAdd(codes::kInvalidInput);
    if (name.isEmpty()) refuseAdd(codes::kInvalidInput, QStringLiteral("分类名称不能为空"));
    if (categoryNameSize(name) > kCategoryNameMaxSize)
        refuseAdd(codes::kInvalidInput, QStringLiteral("分类名称最多6个汉字或12个字母"));
    const bool isExpense = type == u"expense";
    const ledger_access::Access target =
        addTarget(ctx.db, callerId, ledgerId, ledgerName.value_or(QString()));

    std::optional<acct_api::Books> profile;
    if (categories::isBusinessLedger(ctx.db, target.ledgerId)) {
        profile = acct_api::booksOf(ctx.db, target.ledgerId);
        if (!profile || !profile->enabled) refuseAdd(codes::kAcctNotEnabled, acct_api::kNotEnabledMessage);
        acct_api::ensureChart(ctx.db, target.ledgerId, *profile);
    }

    Database::Transaction transaction(ctx.db);
    // The id is taken before any other insert on this connection (the share log) moves the last row
    // id.
    const std::optional<qint64> id =
        categories::insert(ctx.db, target.ownerId, target.ledgerId, name, type, nowText());
    if (!id) refuseAdd(codes::kInvalidInput, QStringLiteral("该分类已存在"));
    ledger_access::logWrite(ctx.db, target, ledger_access::kCategoriesModule,
                            categoryLogText(QStringLiteral("新增"), isExpense, name));
    Json data = Json::object();
    data["id"] = *id;
    data["name"] = json::str(name);
    data["type"] = json::str(type);
    if (!profile) {
        data["acct_mapping_source"] = "none";
    } else if (const std::optional<acct_api::CategoryMapping> mapping =
                   acct_api::seedCategoryMapping(ctx.db, target.ledgerId, *profile, name, isExpense)) {
        data["acct_mapping_source"] = json::str(mapping->source);
        data["acct_mapping"] = mapping->mapping;
    } else if (const std::optional<acct_api::CategoryMapping> book = acct_api::seedCategoryBook(
                   ctx.db, ctx.hooks, target.ledgerId, *profile, name, isExpense)) {
        data["acct_mapping_source"] = json::str(book->source);
        data["acct_mapping"] = book->mapping;
    }
    transaction.commit();
    return Reply::ok(std::move(data));
}

// Deletes a custom category of a ledger the caller may write to (its own, or one shared with
// write permission), unless records of that ledger and direction still carry its name.
Reply deleteCategory(ServiceContext& ctx, Request& request) {
    const qint64 callerId = request.caller().userId;
    validate::phoneField(request);
    const std::optional<qint64> id = validate::optionalInteger(request, "id");
    if (!id) validate::malformed();

    const std::optional<categories::CategoryRow> row = categories::find(ctx.db, *id);
    if (!row) refuse(codes::kNotFound);
    const qint64 ledgerId = row->ledgerId;
    const QString name = row->name;
    const bool isExpense = row->type == u"expense";
    // A category out of the caller's reach is answered as one that does not exist.
    const std::optional<ledger_access::Access> access = ledger_access::ofLedger(ctx.db, callerId, ledgerId);
    if (!access) refuse(codes::kNotFound);
    if (!access->canWrite) ledger_access::refuseReadOnly();

    Database::Transaction transaction(ctx.db);
    const bool used = records::usesCategory(ctx.db, ledgerId, name, isExpense);
    if (used)
        refuse(Reply::fail(codes::kInvalidInput, 200,
                           QStringLiteral("\"") + name + QStringLiteral("\"已有记账数据，无法删除")));
    categories::remove(ctx.db, *id);
    ledger_access::logWrite(ctx.db, *access, ledger_access::kCategoriesModule,
                            categoryLogText(QStringLiteral("删除"), isExpense, name));
    transaction.commit();
    Json data = Json::object();
    data["id"] = *id;
    return Reply::ok(std::move(data));
}

constexpr RouteRow<> kRoutes[] = {
    getRoute("/mosstally/category/list/{phone}", Access::owner, &listCategories),
    postRoute("/mosstally/category/add", Access::owner, &addCategory),
    postRoute("/mosstally/category/delete", Access::owner, &deleteCategory),
};

}  // namespace

}  // namespace categories::routes

void registerCategoryModule(Routes& routes, ServiceContext& ctx) {
    ctx.hooks.onLedgerCategories(&categories::customOfLedger);
    // A ledger's custom categories go with it.
    ctx.hooks.onBeforeLedgerDelete(&categories::deleteForLedger);
    addRouteTable(routes, ctx, categories::routes::kRoutes);
}
