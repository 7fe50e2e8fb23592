#pragma once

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

// One income or expense record: the rows of the record list ("/mosstally/record/list/" + phone)
// and the bodies of record save and update (their wire forms are in record_entry_wire.h).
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

// ---- writing (the bodies are in record_entry_wire.h) ----

// The year with four digits, "-", the month and the day with two digits each: 2024-03-05, 0024-03-05.
QString recordDateText(QDate day);
// The hour and the minute with two digits each, 24-hour clock: 09:05.
QString recordTimeText(QTime time);

// ---- reading (the readers are in record_entry_wire.h) ----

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
