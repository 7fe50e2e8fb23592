/*
 * Empties the page ports named here, so that a factory one test filled in is not still there for
 * the next. The ports are static inline std::function members, so what is stored in them lasts for
 * the whole process until something else is assigned. After the reset each of them tests false,
 * and calling one throws std::bad_function_call until it is filled again.
 */
#include "ui/ports/page_ports.h"

#include "base/test_reset.h"

// The list is kept by hand: a new port member compiles without a line here and would then carry
// its factory from one test into the next. Unlike forEachPageFactory it also takes in members that
// are not pages, such as recordEditDialog and gameSettlementDialog. Each assignment destroys the
// stored callable together with its captures; the order of the lines does not matter.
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
    AttachmentPages::pickAcctAttachment = nullptr;
    AttachmentPages::aiNamingOption = nullptr;
    AttachmentPages::renameAttachment = nullptr;
    AttachmentPages::previewAcctLibraryAttachment = nullptr;
    AcctPages::acctSetup = nullptr;
    AcctPages::acctVoucherEdit = nullptr;
    AcctPages::acctClarifyDialog = nullptr;
    AcctPages::acctJudgingDialog = nullptr;
    AcctPages::acctAiBadge = nullptr;
    AcctPages::acctLedgerPicker = nullptr;
    AcctPages::acctHome = nullptr;
    AcctPages::acctBooks = nullptr;
    AcctPages::acctCategoryBookMap = nullptr;
    AcctPages::acctSubject = nullptr;
    AcctPages::acctVoucherList = nullptr;
    AcctPages::acctCategoryMap = nullptr;
    AcctPages::acctBookQuery = nullptr;
    AcctPages::acctReport = nullptr;
    AcctPages::acctTaxExport = nullptr;
    AcctPages::acctAuditLog = nullptr;
    AcctPages::acctTaxAdjust = nullptr;
    AcctPages::acctFixedAssets = nullptr;
    AcctPages::acctBankReconciliation = nullptr;
    AcctPages::acctYearEnd = nullptr;
    AcctPages::acctInvoiceTax = nullptr;
    AcctPages::acctReminders = nullptr;
    AcctPages::acctBackup = nullptr;
    MessagePages::messageTab = nullptr;
    AiPages::aiTab = nullptr;
    AiPages::shareCard = nullptr;
    ParkPages::parkTab = nullptr;
    ParkPages::ranking = nullptr;
    ParkPages::rankingAuthorization = nullptr;
    ParkPages::gameSettlementDialog = nullptr;
    ProfilePages::profileTab = nullptr;
    ProfilePages::personalInfo = nullptr;
    ProfilePages::changePassword = nullptr;
    ProfilePages::changePhone = nullptr;
    ProfilePages::personalInfoCollectionList = nullptr;
    ProfilePages::thirdPartySharingList = nullptr;
    ProfilePages::thirdPartyLicenses = nullptr;
    ProfilePages::accountDeletion = nullptr;
    StatsPages::statsTab = nullptr;
    RecognitionPages::autoBookkeepingSetup = nullptr;
    RecognitionPages::ttsConfig = nullptr;
    RecognitionPages::confirmTable = nullptr;
    HomePages::homeAtProfile = nullptr;
    AccountPages::login = nullptr;
    AccountPages::serviceAgreement = nullptr;
    AccountPages::privacyPolicy = nullptr;
}

// Registers the function at file level, so no test has to call it itself.
MOSS_TEST_RESET(resetPagePortsForTesting)
