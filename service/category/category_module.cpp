// Custom categories: the ones users add per ledger and direction. The preset categories are the
// client's own tables and are never stored here.

#include "service/core/database.h"
#include "service/core/modules.h"
#include "service/core/routes.h"
#include "service/core/schema.h"
#include "service/core/service_context.h"
#include "service/ledger/ledgers.h"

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

}  // namespace

MOSS_MODULE_SCHEMA("category", categorySchema)

void registerCategoryModule(Routes& routes, ServiceContext& ctx) {
    // The categories of one ledger (the caller's own or one shared with the caller), or of all the
    // caller's own ledgers, optionally of one direction ("type" "expense" or "income"), in the order
    // they were added.
    routes.get(QStringLiteral("/mosstally/category/list/{phone}"), Access::owner, [&ctx](Request& request) {
        const qint64 userId = request.caller().userId;
        const QString type = request.query(QStringLiteral("type")).trimmed();
        if (!type.isEmpty() && type != u"expense" && type != u"income") refuse(codes::kInvalidInput, 400);
        const std::optional<ledger_access::Access> ledger = ledgers::readScope(ctx.db, request);

        QString sql = QStringLiteral(
            "SELECT c.id, c.name, c.type, c.is_system FROM categories c JOIN ledgers l ON l.id = c.ledger_id "
            "WHERE l.user_id = ? ");
        QVariantList binds{ledger ? ledger->ownerId : userId};
        if (ledger) {
            sql += QStringLiteral("AND c.ledger_id = ? ");
            binds.append(ledger->ledgerId);
        }
        if (!type.isEmpty()) {
            sql += QStringLiteral("AND c.type = ? ");
            binds.append(type);
        }
        sql += QStringLiteral("ORDER BY c.id");
        QSqlQuery q = ctx.db.run(sql, binds);
        Json rows = Json::array();
        while (q.next()) {
            Json row = Json::object();
            row["id"] = q.value(0).toLongLong();
            row["name"] = json::str(q.value(1).toString());
            row["type"] = json::str(q.value(2).toString());
            row["is_system"] = q.value(3).toInt() != 0 ? 1 : 0;
            rows.push_back(std::move(row));
        }
        return Reply::ok(std::move(rows));
    });
}
