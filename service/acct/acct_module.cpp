// Compliant books of business ledgers: profiles, charts of subjects, category maps, vouchers.

#include "service/acct/acct_routes.h"
#include "service/core/modules.h"

void registerAcctModule(Routes& routes, ServiceContext& ctx) {
    registerAcctProfileRoutes(routes, ctx);
    registerAcctMappingRoutes(routes, ctx);
    registerAcctVoucherRoutes(routes, ctx);
}
