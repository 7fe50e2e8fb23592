#pragma once

#include <QCoro/QCoroTask>
#include <QString>

class QWidget;

// The blocking notice that the account has been deleted: an information icon and "账号已注销"
// above `message`, and one red "确认" button, the only way to close it (neither Esc nor a click
// outside does). Completes when it is confirmed, or at once when `parent` goes away.
QCoro::Task<> showAccountDeletedDialog(QWidget* parent, QString message);
