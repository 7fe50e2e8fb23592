#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class QWidget;

// "标记为已废弃": asks why `subject` (the caller's phrase for the entry, such as its invoice number)
// is voided. "确认废弃" checks the reason with acctVoidReasonError and keeps the dialog open under
// the error, which any typing clears; otherwise it answers the trimmed reason. "取消", Esc, a click
// beside it or the context going away answer nothing. Sends nothing itself.
QCoro::Task<std::optional<QString>> promptAcctVoidReason(QWidget* context, QString subject);
