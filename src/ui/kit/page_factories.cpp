/*
 * Sets every factory of PageFactories back to empty and hands that function to the test-reset
 * macro, so a factory one test installed can't serve the next; a factory added to the struct needs
 * its line here.
 */
#include "ui/kit/page_factories.h"

#include "base/test_reset.h"

void PageFactories::resetForTesting() {
    home = nullptr;
    ledgerSettings = nullptr;
    ledgerShare = nullptr;
    existingAttachments = nullptr;
    attachmentPage = nullptr;
    billImport = nullptr;
    expenseThreshold = nullptr;
    acctSetup = nullptr;
    acctVoucherEdit = nullptr;
    acctClarifyDialog = nullptr;
    acctJudgingDialog = nullptr;
    recordTab = nullptr;
    messageTab = nullptr;
    aiTab = nullptr;
    parkTab = nullptr;
    profileTab = nullptr;
    ranking = nullptr;
    recordEditDialog = nullptr;
    attachmentNamesBeforeSave = nullptr;
    gameSettlementDialog = nullptr;
}

MOSS_TEST_RESET(PageFactories::resetForTesting)
