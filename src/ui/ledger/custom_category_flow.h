#pragma once

#include "core/ledger/ledger_record_query.h"
#include "core/record/record_entry.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class LoginManager;
class QWidget;
struct RecordCategory;

// What the custom-category flows need of the records tab. Every step after a wait runs only while
// `page` is shown; the callbacks are called only then.
struct CustomCategoryTab {
    // The records tab: dialogs and toasts open over it.
    QWidget* page = nullptr;
    QString phone;
    LoginManager* loginManager = nullptr;
    // The home screen's record list as the tab holds it.
    QList<RecordEntry> entries;
    // ledgerRecordQueryParams of the session's current ledger.
    QueryParams ledgerQuery;
    // The current ledger's service id, when it has one.
    std::function<QCoro::Task<std::optional<qint64>>()> currentLedgerId;
    // Appends the tile to the tab's custom tiles of that direction and redraws.
    std::function<void(const RecordCategory& tile, bool isExpense)> addTile;
    // Removes every custom tile with the tile's name and icon, of both directions, and redraws.
    std::function<void(const RecordCategory& tile)> removeTiles;
};

// The add button of a half: the add dialog, then the add request for the session's current ledger
// ("私人" when none) and, one after another, the tile (added whatever the reply), the mapping hint,
// the default mapping row when the service accepted without handling the mapping, the AI
// clarification rounds when it asked questions, and the refusal ("未启用合规记账" for 3816, else the
// toast "保存失败：" + message). Completes when all of that is done or the tab is gone.
QCoro::Task<> showAddCategory(CustomCategoryTab tab, bool isExpense);

// The long press on a custom tile: refused with a toast while a record of the tab's list or of the
// current ledger on the service uses the category; otherwise "删除分类" asks, and a confirmed delete
// removes the tile once the service answered 1000 (a tile without a service id goes at once). A
// refused or failed delete keeps the tile and says why in a toast.
QCoro::Task<> confirmDeleteCategory(CustomCategoryTab tab, RecordCategory tile);
