#pragma once

// Accounting: the user-facing texts of accounting replies and voucher statuses.

#include <QList>
#include <QPair>
#include <QString>

// Voucher status codes and the words users read for them, in the order they are replaced.
const QList<QPair<QString, QString>>& acctVoucherStatusWords();

// A server text with its technical references taken out: "(API #12)", "接口 7", "#45" and the
// brackets or double blanks they leave behind. Blank text comes back unchanged.
QString acctUserFacingText(const QString& value);

// The text with voucher status codes in Chinese words. Every toast text passes through this.
// Codes stand as whole words in any letter case; Latin codes left after "状态为"/"状态是" become
// "未知状态" and "status=<CODE>" becomes "状态未知".
QString acctVoucherUserFacingMessage(const QString& text);

// The word of one voucher status; "未知状态" for an empty or unknown code.
QString acctVoucherStatusText(const QString& status);
