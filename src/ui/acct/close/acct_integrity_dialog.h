#pragma once

#include "core/acct/close/acct_integrity.h"

#include <QCoro/QCoroTask>

class QWidget;

// "账目完整性检查": the report of a year's check, scrollable, closed with "关闭". Each voucher
// list shows its first 50 vouchers (label in red, "摘要：" under it) and, for a longer one, a
// closing line with the group's size.
QCoro::Task<> showAcctIntegrityDialog(QWidget* parent, AcctIntegrityReport report);

// The dialog's lines in order, as shown: for tests and the copy the screenshot shows.
QStringList acctIntegrityDialogLines(const AcctIntegrityReport& report);
