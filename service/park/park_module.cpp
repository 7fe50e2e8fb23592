// The bookkeeping park and its leaderboards. No user has consented to the leaderboards yet, so no
// one takes part in them.

#include "base/clock.h"
#include "service/core/modules.h"
#include "service/core/routes.h"
#include "service/core/service_context.h"
#include "service/park/park.h"

void registerParkModule(Routes& routes, ServiceContext& ctx) {
    // A new record earns its writer experience and coins in the record's own transaction.
    ctx.hooks.onAfterRecordSaved([](Database& db, const ServiceHooks::SavedRecord& record) {
        return park::settleRecordSave(db, record.userId, {.isExpense = record.isExpense, .hasNote = record.hasNote},
                                      park::parkDay(Clock::instance().now()));
    });
    routes.get(QStringLiteral("/mosstally/ranking/authorization/{phone}"), Access::owner, [](Request&) {
        Json data = Json::object();
        data["authorized"] = false;
        return Reply::ok(std::move(data));
    });
}
