#pragma once

class Routes;
struct ServiceContext;

// The accounting module's routes under "/mosstally/api/acct/", one group per concern. Each route
// first checks the caller's phone and ledger (accounting::requestLedger); every route but "profile"
// answers 3816 for a ledger without compliant books.
void registerAcctProfileRoutes(Routes& routes, ServiceContext& ctx);
void registerAcctMappingRoutes(Routes& routes, ServiceContext& ctx);
void registerAcctVoucherRoutes(Routes& routes, ServiceContext& ctx);
void registerAcctRegisterRoutes(Routes& routes, ServiceContext& ctx);
