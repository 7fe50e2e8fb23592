#pragma once

#include "base/money.h"
#include "core/record/record_entry.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

// The records of one calendar day as the records tab shows them, and the rules by which a day
// read from the service replaces that day in the home screen's record list. Pure functions over
// the in-memory list; nothing here talks to the service.

// A day's expense and income, for the grid of the date picker.
struct DaySummary {
    Money expense;
    Money income;
    bool operator==(const DaySummary&) const = default;
};

// Day key ("2024-03-05", as recordDateText writes it) → that day's sums.
using DailySummaries = QHash<QString, DaySummary>;

// Whether the record belongs to the current ledger as the records tab lists it: every record does
// while the current ledger is "" or "全部"; otherwise the record's ledger ("" counts as "私人")
// must equal the name.
bool recordMatchesLedger(const RecordEntry& entry, const QString& currentLedger);

// Tells when the record list changed in a way that matters to voucher states: for each record in
// list order its id ("null" without one), category, amount with two decimals and hasAttachment
// ("true"/"false"), joined by ":", and the records joined by "|".
QString recordEntriesSignature(const QList<RecordEntry>& entries);

// One day of the record list, split the way the records tab draws it.
struct RecordDay {
    // The records of the day in the current ledger, in list order.
    QList<RecordEntry> dayEntries;
    // The expense records of dayEntries that pass the expense filter; likewise for income.
    QList<RecordEntry> expenseEntries;
    QList<RecordEntry> incomeEntries;
    // Every expense of the day that passes the expense filter, whatever its ledger; likewise for
    // income. A sum that would leave Money's range stays at the largest amount.
    Money totalExpense;
    Money totalIncome;
};

// The day's records and totals out of `entries`.
RecordDay recordDayOf(const QList<RecordEntry>& entries, QDate day, const QString& currentLedger,
                      StatsFilter expenseFilter, StatsFilter incomeFilter);

// a + b for totals shown on screen: held at the end of Money's range instead of leaving it.
Money heldSum(Money a, Money b);

// The sum of the amounts, held as heldSum holds it.
Money recordAmountSum(const QList<RecordEntry>& entries);

// The record list after one day was read from the service: every record of another day, in
// place; of the day itself only the records saved without a connection (no id, a client request
// id) that no fetched row carries the request id of, in place, so a save still queued is not lost
// from the screen and one the service has stored never shows twice; then the fetched rows in the
// order of the reply.
QList<RecordEntry> mergeFetchedDay(const QList<RecordEntry>& entries, QDate day,
                                   const QList<RecordEntry>& fetched);
