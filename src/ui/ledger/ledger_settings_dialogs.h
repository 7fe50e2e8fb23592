#pragma once

#include "core/ledger/ledger_settings.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

// The longest ledger name the dialogs take.
inline constexpr int kLedgerNameMaxLength = 10;

// The add dialog ("添加账本"; a click beside it does not close it): the name, the kind chips
// "私人账本" and "经营账本" with a line on the chosen kind and, for a business ledger, its business
// name, address and opening year with a note. "添加" of a business ledger first checks, in this
// order, the business name, the address and the year (1900 to the current year); the first that
// fails goes to `warn` and the dialog stays open. Gives the five texts trimmed; nothing when
// cancelled.
using LedgerAddWarning = std::function<void(const QString&)>;
QCoro::Task<std::optional<LedgerAddInput>> showLedgerAddDialog(QWidget* context, LedgerAddWarning warn);

// The rename dialog ("重命名账本"): one field holding `name`. Gives the new name trimmed; nothing when
// cancelled.
QCoro::Task<std::optional<QString>> showLedgerRenameDialog(QWidget* context, QString name);

// The three business texts of a ledger, trimmed.
struct LedgerBusinessInfoInput {
    QString entityName;
    QString address;
    // The year's decimal text; empty when unknown.
    QString openYear;
};

// The business-information dialog ("设置" + name + "的经营信息"): the three fields of the add dialog,
// filled with `initial`, and a note. "保存" closes it with the texts without checking them; nothing
// when cancelled.
QCoro::Task<std::optional<LedgerBusinessInfoInput>> showLedgerBusinessInfoDialog(
    QWidget* context, QString ledgerName, LedgerBusinessInfoInput initial);
