// The user's profile.

#include "service/core/modules.h"
#include "service/core/routes.h"
#include "service/core/service_context.h"
#include "service/user/user_api.h"

void registerUserModule(Routes& routes, ServiceContext& ctx) {
    routes.get(QStringLiteral("/mosstally/user/info/{phone}"), Access::owner, [&ctx](Request& request) {
        return Reply::ok(users::profileJson(users::requireById(ctx.db, request.caller().userId)));
    });
}
