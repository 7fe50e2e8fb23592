// The client itself: device reports and the update check.

#include "service/core/database.h"
#include "service/core/modules.h"
#include "service/core/routes.h"
#include "service/core/service_clock.h"
#include "service/core/service_context.h"
#include "service/core/validate.h"

void registerAppModule(Routes& routes, ServiceContext& ctx) {
    routes.post(QStringLiteral("/mosstally/api/device/report"), Access::owner, [&ctx](Request& request) {
        validate::phoneField(request);
        const QString model = validate::string(request, "device_model");
        const QString os = validate::string(request, "os_version");
        const QString brand = validate::string(request, "device_brand");
        // A client without a version leaves it out.
        const QString version = validate::optionalString(request, "app_version").value_or(QStringLiteral(""));
        ctx.db.run(QStringLiteral(
                       "INSERT INTO devices (user_id, device_model, os_version, device_brand, app_version, "
                       "reported_at) VALUES (?, ?, ?, ?, ?, ?)"),
                   {request.caller().userId, model, os, brand, version, nowText()});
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
