#pragma once

#include "base/json_util.h"
#include "core/foundation/net/service_result.h"
#include "core/record/record_entry.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

// The wire forms of RecordEntry: the bodies of record save and update, and the rows of the record
// list. Core only.

// ---- writing ----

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

// readRecordRows straight from the text of the list (its "[" to its "]"), without a document of it:
// the same rows wherever it answers, and nothing where it cannot be sure of reading them as
// readRecordRows would from the parsed list (anything unusual, and anything readRecordRows refuses).
std::optional<QList<RecordEntry>> scanRecordRows(QByteArrayView text, const RecordDaySource& source);

// The reading of a record list reply's "data" into `rows` for callServiceReading: from the reply's
// text (scanRecordRows) where it can, else readRecordRows from the parsed reply.
ReplyDataReading recordRowsReading(std::shared_ptr<QList<RecordEntry>> rows, RecordDaySource source);
