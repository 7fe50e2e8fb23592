#include "ui/ports/page_ports.h"

#include "base/test_reset.h"

void resetPagePortsForTesting() {
    HomePages::home = nullptr;
    LedgerPages::ledgerSettings = nullptr;
    LedgerPages::ledgerShare = nullptr;
    LedgerPages::billImport = nullptr;
    LedgerPages::expenseThreshold = nullptr;
    LedgerPages::recordTab = nullptr;
    LedgerPages::recordEditDialog = nullptr;
    AttachmentPages::existingAttachments = nullptr;
    AttachmentPages::attachmentPage = nullptr;
    AttachmentPages::attachmentNamesBeforeSave = nullptr;
    AcctPages::acctSetup = nullptr;
    AcctPages::acctVoucherEdit = nullptr;
    AcctPages::acctClarifyDialog = nullptr;
    AcctPages::acctJudgingDialog = nullptr;
    AcctPages::acctReminders = nullptr;
    AcctPages::acctYearEnd = nullptr;
    MessagePages::messageTab = nullptr;
    AiPages::aiTab = nullptr;
    ParkPages::parkTab = nullptr;
    ParkPages::ranking = nullptr;
    ParkPages::rankingAuthorization = nullptr;
    ParkPages::gameSettlementDialog = nullptr;
    ProfilePages::profileTab = nullptr;
    StatsPages::statsTab = nullptr;
}

MOSS_TEST_RESET(resetPagePortsForTesting)
