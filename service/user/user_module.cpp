// The user's profile.

#include "core/modules.h"
#include "core/routes.h"
#include "core/service_context.h"
#include "user/users.h"

void registerUserModule(Routes& routes, ServiceContext& ctx) {
    routes.get(QStringLiteral("/mosstally/user/info/{phone}"), Access::owner, [&ctx](Request& request) {
        return Reply::ok(users::profileJson(users::requireById(ctx.db, request.caller().userId)));
    });
}
