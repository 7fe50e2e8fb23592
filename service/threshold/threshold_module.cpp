// Monthly expense thresholds: one map per user from expense category to the amount the user means
// to spend in a month, kept in the order it was saved.

#include "service/core/database.h"
#include "service/core/modules.h"
#include "service/core/routes.h"
#include "service/core/schema.h"
#include "service/core/service_context.h"
#include "service/core/validate.h"

namespace {

QList<QStringList> thresholdSchema() {
    return {
        // 1: one row per user and category; `position` keeps the saved order.
        {
            QStringLiteral(R"(CREATE TABLE expense_thresholds (
                user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                position INTEGER NOT NULL,
                category TEXT NOT NULL,
                threshold REAL NOT NULL,
                PRIMARY KEY (user_id, category)))"),
        },
    };
}

}  // namespace

MOSS_MODULE_SCHEMA("threshold", thresholdSchema)

void registerThresholdModule(Routes& routes, ServiceContext& ctx) {
    routes.get(QStringLiteral("/mosstally/threshold/list/{phone}"), Access::owner, [&ctx](Request& request) {
        QSqlQuery q = ctx.db.run(
            QStringLiteral(
                "SELECT category, threshold FROM expense_thresholds WHERE user_id = ? ORDER BY position"),
            {request.caller().userId});
        Json data = Json::object();
        while (q.next()) data[json::toStd(q.value(0).toString())] = q.value(1).toDouble();
        return Reply::ok(std::move(data));
    });

    // The whole map is replaced; a value must be a JSON number (numeric text is not) and not
    // negative, else nothing changes.
    routes.post(QStringLiteral("/mosstally/threshold/save"), Access::owner, [&ctx](Request& request) {
        validate::phoneField(request);
        const Json& thresholds = json::member(request.body(), "thresholds");
        if (!thresholds.is_object()) validate::malformed();
        for (const auto& [category, value] : thresholds.items())
            if (!value.is_number() || value.get<double>() < 0) validate::malformed();

        const qint64 userId = request.caller().userId;
        Database::Transaction transaction(ctx.db);
        ctx.db.run(QStringLiteral("DELETE FROM expense_thresholds WHERE user_id = ?"), {userId});
        int position = 0;
        for (const auto& [category, value] : thresholds.items()) {
            ctx.db.run(
                QStringLiteral("INSERT INTO expense_thresholds (user_id, position, category, threshold) "
                               "VALUES (?, ?, ?, ?)"),
                {userId, position++, json::toQ(category), value.get<double>()});
        }
        transaction.commit();
        return Reply::ok();
    });
}
