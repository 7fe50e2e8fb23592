#pragma once

#include <QHash>
#include <QString>

class Database;

// acct_reminders_done: which compliance reminders of a ledger were marked done, and when.
namespace accounting::store {

// The ledger's reminders marked done: code → "yyyy-MM-dd HH:mm:ss".
QHash<QString, QString> remindersDoneOf(Database& db, qint64 ledgerId);

// Marks the reminder done at `doneAt` unless it was already (the first time stays); the time it
// holds now.
QString markReminderDone(Database& db, qint64 ledgerId, const QString& code, const QString& doneAt);

}  // namespace accounting::store
