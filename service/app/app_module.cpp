// The client itself: device reports and the update check.

#include "service/core/database.h"
#include "service/core/modules.h"
#include "service/core/routes.h"
#include "service/core/service_clock.h"
#include "service/core/service_context.h"

void registerAppModule(Routes& routes, ServiceContext& ctx) {
    routes.post(QStringLiteral("/mosstally/api/device/report"), Access::owner, [&ctx](Request& request) {
        ctx.db.run(QStringLiteral(
                       "INSERT INTO devices (user_id, device_model, os_version, device_brand, app_version, "
                       "reported_at) VALUES (?, ?, ?, ?, ?, ?)"),
                   {request.caller().userId, request.text("device_model"), request.text("os_version"),
                    request.text("device_brand"), request.text("app_version"), nowText()});
        return Reply::ok();
    });

    // The local service never offers a newer client.
    routes.get(QStringLiteral("/mosstally/api/app/update"), Access::open, [](Request& request) {
        Json data = Json::object();
        data["has_update"] = false;
        data["latest_version"] = json::str(request.query(QStringLiteral("version")));
        return Reply::ok(std::move(data));
    });
}
