/*
 * Fills the route table by passing the same routes and context to each registration function in
 * turn. This has to finish before the server starts, because the table is only read afterwards. A
 * new module needs its own call in this list.
 */
#include "service/core/modules.h"

void registerModules(Routes& routes, ServiceContext& context) {
    registerAuthModule(routes, context);
    registerUserModule(routes, context);
    registerLedgerModule(routes, context);
    registerRecordModule(routes, context);
    registerRecordCategoryStats(routes, context);
    registerRecordEarliest(routes, context);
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
}
