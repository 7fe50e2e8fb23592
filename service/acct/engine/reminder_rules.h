#pragma once

#include "service/acct/engine/chart.h"

#include <QDate>
#include <QString>
#include <vector>

// The compliance reminders of a ledger as plain values: which actions with a deadline apply to its
// book type and when each is due, computed from the books' start and today. No SQL.
namespace accounting {

struct Reminder {
    QString code;
    QString title;
    QString detail;
    // "yyyy-MM-dd", or "—" for no fixed date.
    QString due;
    QString basis;
};

// `start`: the first day of the books (the start period, else the day the books were registered).
// SETUP_BOOKS, FILING_METHOD, then for FULL and SIMPLE books IT_PREPAY, IT_ANNUAL, REPORT_MONTHLY
// (FULL only) and REPORT_ANNUAL, and ARCHIVE_KEEP last; BASIC books get the register texts.
std::vector<Reminder> remindersFor(BookType type, QDate start, QDate today);

// Whether `code` names a reminder of the list.
bool isReminderCode(const QString& code);

}  // namespace accounting
