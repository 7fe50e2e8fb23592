#pragma once

#include "ui/ports/account_pages.h"
#include "ui/ports/acct_pages.h"
#include "ui/ports/ai_pages.h"
#include "ui/ports/attachment_pages.h"
#include "ui/ports/home_pages.h"
#include "ui/ports/ledger_pages.h"
#include "ui/ports/message_pages.h"
#include "ui/ports/park_pages.h"
#include "ui/ports/profile_pages.h"
#include "ui/ports/recognition_pages.h"
#include "ui/ports/stats_pages.h"

// Every area's port at once, for the shell that fills them and the checks over all of them.

// Empties every port (the test registry runs it between tests).
void resetPagePortsForTesting();

// Every page factory of the ports by name (the dialogs and helpers beside them are not pages), for
// the check that the running application opens each page that is filled in. A new page factory
// is listed here too. `visit(name, factory)` takes the factory by reference.
template <class Visit>
void forEachPageFactory(Visit&& visit) {
    visit("home", HomePages::home);
    visit("ledgerSettings", LedgerPages::ledgerSettings);
    visit("ledgerShare", LedgerPages::ledgerShare);
    visit("existingAttachments", AttachmentPages::existingAttachments);
    visit("attachmentPage", AttachmentPages::attachmentPage);
    visit("billImport", LedgerPages::billImport);
    visit("expenseThreshold", LedgerPages::expenseThreshold);
    visit("acctSetup", AcctPages::acctSetup);
    visit("acctVoucherEdit", AcctPages::acctVoucherEdit);
    visit("acctLedgerPicker", AcctPages::acctLedgerPicker);
    visit("acctHome", AcctPages::acctHome);
    visit("acctBooks", AcctPages::acctBooks);
    visit("acctCategoryBookMap", AcctPages::acctCategoryBookMap);
    visit("acctSubject", AcctPages::acctSubject);
    visit("acctVoucherList", AcctPages::acctVoucherList);
    visit("acctCategoryMap", AcctPages::acctCategoryMap);
    visit("acctBookQuery", AcctPages::acctBookQuery);
    visit("acctReport", AcctPages::acctReport);
    visit("acctTaxExport", AcctPages::acctTaxExport);
    visit("acctAuditLog", AcctPages::acctAuditLog);
    visit("acctTaxAdjust", AcctPages::acctTaxAdjust);
    visit("acctFixedAssets", AcctPages::acctFixedAssets);
    visit("acctBankReconciliation", AcctPages::acctBankReconciliation);
    visit("acctYearEnd", AcctPages::acctYearEnd);
    visit("acctInvoiceTax", AcctPages::acctInvoiceTax);
    visit("acctReminders", AcctPages::acctReminders);
    visit("acctBackup", AcctPages::acctBackup);
    visit("recordTab", LedgerPages::recordTab);
    visit("statsTab", StatsPages::statsTab);
    visit("messageTab", MessagePages::messageTab);
    visit("aiTab", AiPages::aiTab);
    visit("parkTab", ParkPages::parkTab);
    visit("profileTab", ProfilePages::profileTab);
    visit("personalInfo", ProfilePages::personalInfo);
    visit("changePassword", ProfilePages::changePassword);
    visit("changePhone", ProfilePages::changePhone);
    visit("personalInfoCollectionList", ProfilePages::personalInfoCollectionList);
    visit("thirdPartySharingList", ProfilePages::thirdPartySharingList);
    visit("thirdPartyLicenses", ProfilePages::thirdPartyLicenses);
    visit("accountDeletion", ProfilePages::accountDeletion);
    visit("ranking", ParkPages::ranking);
    visit("ttsConfig", RecognitionPages::ttsConfig);
    visit("login", AccountPages::login);
    visit("serviceAgreement", AccountPages::serviceAgreement);
    visit("privacyPolicy", AccountPages::privacyPolicy);
    visit("rankingAuthorization", ParkPages::rankingAuthorization);
    visit("autoBookkeepingSetup", RecognitionPages::autoBookkeepingSetup);
}
