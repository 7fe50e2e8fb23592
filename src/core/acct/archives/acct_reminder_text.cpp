/*
 * Shows a reminder's due value or a fixed phrase; an empty text passes the dash test because its
 * loop never runs.
 */
#include "core/acct/archives/acct_reminder_text.h"

QString acctReminderDueText(const Json& due) {
    const QString text = json::text(due).trimmed();
    static const QString kDashes = QStringLiteral("-—–―");
    bool onlyDashes = true;
    for (const QChar c : text)
        if (!kDashes.contains(c)) onlyDashes = false;
    if (onlyDashes) return QStringLiteral("无固定日期（见上方说明）");
    return text;
}
