// Compliant books of business ledgers: profiles, charts of subjects, category maps, vouchers and
// the plain registers of third-tier books.

#include "service/acct/acct_routes.h"
#include "service/core/modules.h"

void registerAcctModule(Routes& routes, ServiceContext& ctx) {
    registerAcctProfileRoutes(routes, ctx);
    registerAcctMappingRoutes(routes, ctx);
    registerAcctVoucherRoutes(routes, ctx);
    registerAcctRegisterRoutes(routes, ctx);
}
