// Monthly expense thresholds: one map per user from expense category to the amount the user means
// to spend in a month, kept in the order it was saved.

#include "service/server/database.h"
#include "service/server/modules.h"
#include "service/server/route_table.h"
#include "service/server/routes.h"
#include "service/server/service_context.h"
#include "service/server/validate.h"
#include "service/threshold/threshold_store.h"

namespace thresholds::routes {

namespace {

Reply listThresholds(ServiceContext& ctx, Request& request) {
    Json data = Json::object();
    for (const thresholds::store::Threshold& threshold :
         thresholds::store::ofUser(ctx.db, request.caller().userId))
        data[json::toStd(threshold.category)] = threshold.amount;
    return Reply::ok(std::move(data));
}

// The whole map is replaced; a value must be a JSON number (numeric text is not) and not
// negative, else nothing changes.
Reply saveThresholds(ServiceContext& ctx, Request& request) {
    validate::phoneField(request);
    const Json& sent = json::member(request.body(), "thresholds");
    if (!sent.is_object()) validate::malformed();
    QList<thresholds::store::Threshold> rows;
    for (const auto& [category, value] : sent.items()) {
        if (!value.is_number() || value.get<double>() < 0) validate::malformed();
        rows.append({json::toQ(category), value.get<double>()});
    }
    Database::Transaction transaction(ctx.db);
    thresholds::store::replace(ctx.db, request.caller().userId, rows);
    transaction.commit();
    return Reply::ok();
}

constexpr RouteRow<> kRoutes[] = {
    getRoute("/mosstally/threshold/list/{phone}", Access::owner, &listThresholds),
    postRoute("/mosstally/threshold/save", Access::owner, &saveThresholds),
};

}  // namespace

}  // namespace thresholds::routes

void registerThresholdModule(Routes& routes, ServiceContext& ctx) {
    addRouteTable(routes, ctx, thresholds::routes::kRoutes);
}
