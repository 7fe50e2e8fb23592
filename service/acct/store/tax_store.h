#pragma once

#include "base/money.h"

#include <QHash>
#include <QString>

class Database;

// acct_tax_adjustments: the amounts of a year's tax-adjustment items.
namespace accounting::store {

// By item code; an item without a row has no entry.
QHash<QString, Money> taxAdjustments(Database& db, qint64 ledgerId, int year);
// Replaces the year's amounts with these.
void replaceTaxAdjustments(Database& db, qint64 ledgerId, int year, const QHash<QString, Money>& amounts);

}  // namespace accounting::store
