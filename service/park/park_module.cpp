// The bookkeeping park and its leaderboards. No user has consented to the leaderboards yet, so no
// one takes part in them.

#include "service/core/modules.h"
#include "service/core/routes.h"
#include "service/core/service_context.h"

void registerParkModule(Routes& routes, ServiceContext&) {
    routes.get(QStringLiteral("/mosstally/ranking/authorization/{phone}"), Access::owner, [](Request&) {
        Json data = Json::object();
        data["authorized"] = false;
        return Reply::ok(std::move(data));
    });
}
