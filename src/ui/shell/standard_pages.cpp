#include "ui/shell/standard_pages.h"

#include "core/foundation/session/login_manager.h"
#include "ui/acct/acct_clarify_dialog.h"
#include "ui/acct/acct_setup_page.h"
#include "ui/attachment/existing_attachments_page.h"
#include "ui/home/home_page.h"
#include "ui/kit/page_factories.h"
#include "ui/ledger/bill_import_page.h"
#include "ui/ledger/expense_threshold_page.h"
#include "ui/ledger/ledger_settings_page.h"
#include "ui/ledger/ledger_share_page.h"
#include "ui/park/ledger_park_page.h"

void installStandardPageFactories() {
    PageFactories::home = [](const QString& phone, LoginManager& loginManager) -> QWidget* {
        return new HomePage(phone, loginManager);
    };
    PageFactories::ledgerSettings = [](const QString& phone, LoginManager& loginManager) -> QWidget* {
        return new LedgerSettingsPage(phone, loginManager);
    };
    PageFactories::ledgerShare = [](const QString& phone, qint64 ledgerId,
                                    const QString& ledgerName) -> QWidget* {
        return new LedgerSharePage(phone, ledgerId, ledgerName);
    };
    PageFactories::existingAttachments = [](const QString& phone, std::optional<qint64> recordId,
                                            const QString& draftActionLabel, bool multiSelect) -> QWidget* {
        return new ExistingAttachmentsPage(phone, recordId, draftActionLabel, multiSelect);
    };
    PageFactories::billImport = [](const QString& phone, LoginManager& loginManager) -> QWidget* {
        return new BillImportPage(phone, loginManager);
    };
    PageFactories::expenseThreshold = [](const QString& phone, LoginManager& loginManager) -> QWidget* {
        const std::optional<LoginSession>& session = loginManager.session();
        const QString ledger = session && !session->currentLedger.isEmpty() ? session->currentLedger
                                                                            : LoginSession::kDefaultLedger;
        return new ExpenseThresholdPage(phone, ledger);
    };
    PageFactories::gameSettlementDialog = [](QWidget* context, Json result) {
        return showGameSettlementDialog(context, std::move(result));
    };
    PageFactories::acctSetup = [](const QString& phone, qint64 ledgerId,
                                  const QString& ledgerName) -> QWidget* {
        return new AcctSetupPage(phone, ledgerId, ledgerName);
    };
    PageFactories::acctClarifyDialog = [](QWidget* context, QString category, int round, Json questions,
                                          Json confirmed) {
        return showAcctClarifyDialog(context, std::move(category), round, std::move(questions),
                                     std::move(confirmed));
    };
    PageFactories::acctJudgingDialog = [](QWidget* context) -> AppDialog* {
        return new AcctJudgingDialog(context);
    };
}
