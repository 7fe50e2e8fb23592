#pragma once

class Routes;
struct ServiceContext;

// The owner's routes of ledger sharing: the share list, the code that confirms a new share, sharing,
// the permission and the remark name of a share, deleting it, and the share's log.
void registerLedgerShareRoutes(Routes& routes, ServiceContext& ctx);
