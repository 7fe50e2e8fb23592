/*
 * Keeps the done marks of a ledger's reminders, where the first mark wins. Marking inserts a row
 * unless one is there and then reads the stored time back, so a repeated call gives the earlier
 * time, not the one passed in.
 */
#include "service/acct/store/reminder_store.h"

#include "service/server/database.h"

#include <QSqlQuery>

namespace accounting::store {

QHash<QString, QString> remindersDoneOf(Database& db, qint64 ledgerId) {
    QHash<QString, QString> done;
    QSqlQuery q = db.run(QStringLiteral("SELECT code, done_at FROM acct_reminders_done WHERE ledger_id = ?"),
                         {ledgerId});
    while (q.next())
        done.insert(q.value(QStringLiteral("code")).toString(),
                    q.value(QStringLiteral("done_at")).toString());
    return done;
}

QString markReminderDone(Database& db, qint64 ledgerId, const QString& code, const QString& doneAt) {
    db.run(QStringLiteral(
               "INSERT OR IGNORE INTO acct_reminders_done (ledger_id, code, done_at) VALUES (?, ?, ?)"),
           {ledgerId, code, doneAt});
    // If the code was marked at 09:00 and is marked again at 10:00, the insert is skipped and this
    // returns 09:00.
    return db
        .value(QStringLiteral("SELECT done_at FROM acct_reminders_done WHERE ledger_id = ? AND code = ?"),
               {ledgerId, code})
        .toString();
}

}  // namespace accounting::store
