#include "service/server/modules.h"

#include "service/server/artefacts.h"
#include "service/server/routes.h"
#include "service/server/service_context.h"

void registerModules(Routes& routes, ServiceContext& context) {
    // An account's generated files (exports, packages, receipts, backups) go with it, not at the
    // next sweep.
    context.hooks.onUserPurge([&context](Database& db, qint64 userId) {
        return artefacts::filesOfUser(db, context.dataDir, userId);
    });
    registerAuthModule(routes, context);
    registerUserModule(routes, context);
    registerLedgerModule(routes, context);
    registerRecordModule(routes, context);
    registerCategoryModule(routes, context);
    registerMessageModule(routes, context);
    registerAppModule(routes, context);
    registerAttachmentModule(routes, context);
    registerAcctModule(routes, context);
    registerRecognitionModule(routes, context);
    registerBillModule(routes, context);
    registerThresholdModule(routes, context);
    registerParkModule(routes, context);
    registerTtsModule(routes, context);
    registerModelModule(routes, context);
    registerAiModule(routes, context);
    // Only now that every module has said what it hands over and deletes: the accounts whose
    // waiting period ran out while the service was stopped (or whose purge a stop cut short) go,
    // by the same work a request starts.
    routes.maintain();
}
