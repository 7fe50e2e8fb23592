#pragma once

#include "base/json_util.h"
#include "base/money.h"
#include "core/foundation/session/ledger_access.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QTime>
#include <array>
#include <optional>

// One income or expense record, and its wire form: the rows of the record list
// ("/mosstally/record/list/" + phone) and the bodies of record save and update.
//
// A value: a change makes a new RecordEntry. Amounts are never negative; the direction lies only
// in isExpense, and every total adds amounts as they are, split by isExpense.
struct RecordEntry {
    // The service's id; none until the service has saved the record.
    std::optional<qint64> id;
    QString category;
    // In yuan, exact.
    Money amount;
    QString description;
    // The local calendar day with hour and minute; seconds are always 0.
    QDateTime date;
    bool isExpense = true;
    // 入账 (true) or 未入账 (false).
    bool isPosted = true;
    // The name of the ledger the record belongs to.
    QString ledger = ledger_names::kPersonal;
    bool hasAttachment = false;
    // The idempotency id of the save that made the record: set by a save before it is sent (and
    // kept by a save queued offline), and read from a list row that carries "client_request_id".
    // Local: the write bodies carry it only as the save's "client_request_id".
    std::optional<QString> clientRequestId;

    bool operator==(const RecordEntry&) const = default;
};

// ---- writing ----

// The year with four digits, "-", the month and the day with two digits each: 2024-03-05, 0024-03-05.
QString recordDateText(QDate day);
// The hour and the minute with two digits each, 24-hour clock: 09:05.
QString recordTimeText(QTime time);

// The members every record write carries, in this order: "category", "amount" (a real number),
// "description", "is_expense", "is_posted", "record_date", "record_time". "id",
// "has_attachment", "ledger" and "client_request_id" are not among them.
Json recordWriteFields(const RecordEntry& entry);

// The body of "/mosstally/record/save", keys in this order: "phone", the write fields,
// "client_request_id" (the entry's; a save sets it with newRecordRequestId() first, "" without
// one), then ledgerScopeBodyFields(ledgerId, entry.ledger), so no "ledger" for "全部" or "".
Json recordSaveBody(const QString& phone, const RecordEntry& entry, std::optional<qint64> ledgerId = {});

// The body of "/mosstally/record/update", keys in this order: "id" (when the entry has one), the
// write fields, then ledgerScopeBodyFields(ledgerId, entry.ledger). It carries no "phone".
Json recordUpdateBody(const RecordEntry& entry, std::optional<qint64> ledgerId = {});

// ---- reading ----

// Where a list row's calendar day comes from; each list says which it uses.
struct RecordDaySource {
    enum class Kind {
        // A list of one day ("date"): always that day; the row's "record_date" is not read.
        requestedDay,
        // A range ("start" and "end"): the row's "record_date", the range's start when absent.
        rowOrStart,
        // The row's "record_date"; a row without it makes the whole reply unreadable.
        rowRequired,
    };
    Kind kind = Kind::rowRequired;
    QDate day;

    static RecordDaySource requestedDay(QDate day) { return {Kind::requestedDay, day}; }
    static RecordDaySource rowOrStart(QDate start) { return {Kind::rowOrStart, start}; }
    static RecordDaySource rowRequired() { return {Kind::rowRequired, QDate()}; }
};

// Reads one row of the record list. A key that is missing or null takes its default: no id, ""
// for "category" and "description", 0 for "amount", true for "is_expense" and "is_posted", false
// for "has_attachment", "私人" for "ledger", 00:00 for "record_time", no client request id.
//
// Strict where the list must be right, so a reader never shows part of a list as if it were all
// of it: a member of another JSON type (a text amount, a numeric id given as text, a text
// "is_posted"), an amount outside Money's range, and a "record_date" that is not three
// non-negative integers joined by "-" naming a real day ("2024-3-5" is read; "2024-02-30" is not)
// throw FormatError naming the row and the key. "record_time" is read leniently: split at ":",
// the first part is the hour and the second the minute; a part that is missing, not an integer,
// or out of range (hour 0–23, minute 0–59) counts as 0 ("9:5" is 09:05).
RecordEntry readRecordRow(const Json& row, const RecordDaySource& source);

// Reads the "data" of a record list reply: null (or absent) lists nothing; anything but an array,
// and any row that readRecordRow refuses or that is not an object, throws FormatError for the
// whole list. Rows keep the reply's order. Their times are in the system's zone, looked up once for
// the list (readRecordRow reads each in local time); a row's day and time are those of the wire.
QList<RecordEntry> readRecordRows(const Json& data, const RecordDaySource& source);

// ---- the posted-state filter ----

// Which records a list shows by their posted state. The home screen keeps one for expenses and
// one for income, both starting as `posted`; every menu of it offers kStatsFilters in order.
enum class StatsFilter { posted, unposted, all };

inline constexpr std::array<StatsFilter, 3> kStatsFilters{StatsFilter::posted, StatsFilter::unposted,
                                                          StatsFilter::all};

// "入账", "未入账" or "全部".
QString statsFilterLabel(StatsFilter filter);
// Whether the record passes: posted records pass `posted`, unposted ones `unposted`, all pass `all`.
bool statsFilterPasses(StatsFilter filter, const RecordEntry& entry);
// The query parameter of the filter: "is_posted" = "true" or "false"; none for `all`.
std::optional<QPair<QString, QString>> statsFilterQuery(StatsFilter filter);
