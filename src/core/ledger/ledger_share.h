#pragma once

#include <QString>

// How the owner of a ledger shared with the user is named: both texts trimmed; neither gives
// "其他用户", one alone gives that one, both give remark + "（" + phone + "）".
QString ledgerSharedFromText(const QString& ownerPhoneMasked, const QString& ownerRemark);
