#include "ui/shell/standard_pages.h"

#include "core/foundation/session/login_manager.h"
#include "ui/attachment/existing_attachments_page.h"
#include "ui/home/home_page.h"
#include "ui/kit/page_factories.h"
#include "ui/kit/ui_kit.h"
#include "ui/ledger/bill_import_page.h"
#include "ui/ledger/expense_threshold_page.h"
#include "ui/ledger/ledger_settings_page.h"
#include "ui/park/ledger_park_page.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

// Stands in for the ledger sharing screen until it is built: the app bar with the ledger's name
// and a line saying that sharing is not available yet.
QWidget* ledgerSharePlaceholder(const QString& ledgerName) {
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("ledgerSharePlaceholder"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(QStringLiteral("共享账本 · ") + ledgerName));
    auto* note = new QLabel(QStringLiteral("账本共享功能即将开放，敬请期待"));
    note->setObjectName(QStringLiteral("placeholderNote"));
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    layout->addWidget(note, 1);
    return page;
}

}  // namespace

void installStandardPageFactories() {
    PageFactories::home = [](const QString& phone, LoginManager& loginManager) -> QWidget* {
        return new HomePage(phone, loginManager);
    };
    PageFactories::ledgerSettings = [](const QString& phone, LoginManager& loginManager) -> QWidget* {
        return new LedgerSettingsPage(phone, loginManager);
    };
    PageFactories::ledgerShare = [](const QString&, qint64, const QString& ledgerName) -> QWidget* {
        return ledgerSharePlaceholder(ledgerName);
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
}
