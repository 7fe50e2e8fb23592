// The ledger's profile and its chart of subjects.

#include "service/acct/routes/acct_routes.h"
#include "service/acct/routes/acct_scope.h"
#include "service/acct/store/chart_store.h"
#include "service/acct/store/profile_store.h"
#include "service/core/routes.h"
#include "service/core/service_context.h"

namespace accounting::routes {

// Whether the ledger registered compliant books, and which. Until the set-up wizard exists a
// ledger is registered only by writing its profile into the store.
Reply getProfile(ServiceContext& ctx, Request& request) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    const std::optional<store::ProfileRow> profile = store::profileOf(ctx.db, ledgerId);
    Json data = Json::object();
    data["registered"] = profile.has_value();
    data["enabled"] = profile && profile->enabled;
    data["book_type"] = json::str(profile ? bookTypeText(profile->bookType) : QString());
    return Reply::ok(std::move(data));
}

// The chart of subjects, by code; the statutory chart of the book type on first use.
Reply listSubjects(ServiceContext& ctx, Request& request) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    const store::ProfileRow profile = requireEnabled(ctx.db, ledgerId);
    store::ensureChart(ctx.db, ledgerId, profile.bookType);
    const Chart chart = store::chartOf(ctx.db, ledgerId);
    Json list = Json::array();
    for (const Subject& subject : chart.subjects()) {
        Json row = Json::object();
        row["code"] = json::str(subject.code);
        row["name"] = json::str(subject.name);
        row["parent_code"] = json::str(subject.parentCode);
        row["level"] = subject.level;
        row["direction"] = json::str(subject.direction);
        row["is_leaf"] = subject.isLeaf;
        row["is_active"] = subject.isActive;
        list.push_back(std::move(row));
    }
    Json data = Json::object();
    data["list"] = std::move(list);
    return Reply::ok(std::move(data));
}

}  // namespace accounting::routes
