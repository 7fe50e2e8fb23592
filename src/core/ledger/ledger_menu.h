#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

// The names of the ledger quick-switch menu: "全部" first, then each of `names` trimmed, in the
// given order, without empty names and without a name already taken. The home screen passes
// "私人", "个体户", the names of the ledger list and the current ledger.
QStringList ledgerQuickSwitchMenuNames(const QStringList& names);

// The names of the phone's ledgers as a fresh read of the ledger list gives them, for the menu;
// none when the service refuses or the list cannot be had. A list that cannot be had (no reply,
// an unreadable one, "data" not a list) is logged as a warning: the menu then offers the preset
// ledgers only.
QCoro::Task<QStringList> fetchQuickSwitchLedgerNames(QString phone);
