#include "ui/shell/standard_pages.h"

#include "ui/home/home_page.h"
#include "ui/kit/page_factories.h"
#include "ui/ledger/bill_import_page.h"

void installStandardPageFactories() {
    PageFactories::home = [](const QString& phone, LoginManager& loginManager) -> QWidget* {
        return new HomePage(phone, loginManager);
    };
    PageFactories::billImport = [](const QString& phone, LoginManager& loginManager) -> QWidget* {
        return new BillImportPage(phone, loginManager);
    };
}
