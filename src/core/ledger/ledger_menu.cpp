#include "core/ledger/ledger_menu.h"

#include "core/foundation/session/ledger_access.h"

QStringList ledgerQuickSwitchMenuNames(const QStringList& names) {
    QStringList menu{ledger_names::kAll};
    for (const QString& given : names) {
        const QString name = given.trimmed();
        if (!name.isEmpty() && !menu.contains(name)) menu.append(name);
    }
    return menu;
}
