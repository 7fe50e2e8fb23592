#pragma once

class Routes;
struct ServiceContext;

// One module per area; each registers its routes. A new area adds its function here and one line
// to registerModules().
void registerAuthModule(Routes& routes, ServiceContext& context);
void registerUserModule(Routes& routes, ServiceContext& context);
void registerLedgerModule(Routes& routes, ServiceContext& context);
void registerRecordModule(Routes& routes, ServiceContext& context);
void registerCategoryModule(Routes& routes, ServiceContext& context);
void registerMessageModule(Routes& routes, ServiceContext& context);
void registerAppModule(Routes& routes, ServiceContext& context);
void registerAttachmentModule(Routes& routes, ServiceContext& context);
void registerAcctModule(Routes& routes, ServiceContext& context);
void registerRecognitionModule(Routes& routes, ServiceContext& context);
void registerBillModule(Routes& routes, ServiceContext& context);
void registerThresholdModule(Routes& routes, ServiceContext& context);
void registerParkModule(Routes& routes, ServiceContext& context);
void registerTtsModule(Routes& routes, ServiceContext& context);
void registerModelModule(Routes& routes, ServiceContext& context);
void registerAiModule(Routes& routes, ServiceContext& context);

// Registers every module, then does the work due before the first request (the accounts past
// their waiting period).
void registerModules(Routes& routes, ServiceContext& context);
