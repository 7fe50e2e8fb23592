#pragma once

#include <QStringList>

// The names of the ledger quick-switch menu: "全部" first, then each of `names` trimmed, in the
// given order, without empty names and without a name already taken. The home screen passes
// "私人", "个体户", the names of the ledger list and the current ledger.
QStringList ledgerQuickSwitchMenuNames(const QStringList& names);
