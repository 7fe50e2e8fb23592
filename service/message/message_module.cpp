// System messages and customer service. Nothing is delivered yet, so nothing is unread.

#include "service/core/modules.h"
#include "service/core/routes.h"
#include "service/core/service_context.h"

namespace {

Reply zeroCount(Request&) {
    Json data = Json::object();
    data["count"] = 0;
    return Reply::ok(std::move(data));
}

}  // namespace

void registerMessageModule(Routes& routes, ServiceContext&) {
    routes.get(QStringLiteral("/mosstally/message/unread/count/{phone}"), Access::owner, zeroCount);
    routes.get(QStringLiteral("/mosstally/customer_service/unread/count/{phone}"), Access::owner, zeroCount);
}
