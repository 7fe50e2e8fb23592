/*
 * Registers two owner-only GET routes that report a ledger's accounting set-up and its chart of
 * subjects. Both resolve the ledger from the request first. The profile route answers even when
 * there is no profile, while the subjects route needs an enabled one and makes sure the chart
 * exists before reading it. The handlers hold ctx by reference, so it must outlive the routes.
 */
#include "service/acct/acct_chart.h"
#include "service/acct/acct_routes.h"
#include "service/acct/acct_scope.h"
#include "service/core/database.h"
#include "service/core/routes.h"
#include "service/core/service_context.h"

void registerAcctProfileRoutes(Routes& routes, ServiceContext& ctx) {
    // Whether the ledger registered compliant books, and which. Until the set-up wizard exists a
    // ledger is registered only by writing its profile into the store.
    routes.get(QStringLiteral("/mosstally/api/acct/profile"), Access::owner, [&ctx](Request& request) {
        const qint64 ledgerId = accounting::requestLedger(ctx.db, request);
        const std::optional<accounting::Profile> profile = accounting::profileOf(ctx.db, ledgerId);
        Json data = Json::object();
        data["registered"] = profile.has_value();
        // False both for a ledger without a profile and for one whose profile is switched off;
        // "registered" tells the two apart.
        data["enabled"] = profile && profile->enabled;
        data["book_type"] = json::str(profile ? profile->bookType : QString());
        return Reply::ok(std::move(data));
    });

    // The chart of subjects, by code; the statutory chart of the book type on first use.
    routes.get(QStringLiteral("/mosstally/api/acct/subjects"), Access::owner, [&ctx](Request& request) {
        const qint64 ledgerId = accounting::requestLedger(ctx.db, request);
        const accounting::Profile profile = accounting::requireEnabled(ctx.db, ledgerId);
        // Must run before the query, or a ledger's first request would find no subjects to list.
        accounting::ensureChart(ctx.db, ledgerId, profile.bookType);
        // Codes are text, so they sort by prefix and a parent comes before its children: 103,
        // 10301, 10302, then 501. Inactive subjects are listed too, marked by is_active.
        QSqlQuery q =
            ctx.db.run(QStringLiteral("SELECT code, name, parent_code, level, direction, is_leaf, "
                                      "is_active FROM acct_subjects WHERE ledger_id = ? ORDER BY code"),
                       {ledgerId});
        Json list = Json::array();
        while (q.next()) {
            Json row = Json::object();
            row["code"] = json::str(q.value(0).toString());
            row["name"] = json::str(q.value(1).toString());
            row["parent_code"] = json::str(q.value(2).toString());
            row["level"] = q.value(3).toInt();
            row["direction"] = json::str(q.value(4).toString());
            row["is_leaf"] = q.value(5).toInt() != 0;
            row["is_active"] = q.value(6).toInt() != 0;
            list.push_back(std::move(row));
        }
        Json data = Json::object();
        data["list"] = std::move(list);
        return Reply::ok(std::move(data));
    });
}
