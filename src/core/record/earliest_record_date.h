#pragma once

#include "base/shared_read.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QString>
#include <optional>

// The day of an "earliest_record_date" text: an ISO-8601 date ("2024-03-05", also "20240305") or
// date-time, with "T" or a space between date and time and optionally fractions of a second and
// "Z" or an offset.
// The date is taken as written, whatever the offset. Surrounding blanks are ignored; an empty
// text, anything else and a day that is not in the calendar give none.
std::optional<QDate> parseEarliestRecordDate(const QString& text);

// The user's earliest record date from GET "/mosstally/record/earliest/" + phone: the reply's
// "data"."earliest_record_date" read by parseEarliestRecordDate when the reply's code is 1000.
// None for an empty phone, another code, an absent or blank date, a failed request or an
// unreadable reply; nothing is logged. Never throws. The home screen and the personal centre use it.
QCoro::Task<std::optional<QDate>> fetchEarliestRecordDate(QString phone);

// The same answer, taken from a read of it that is in flight (another screen's) when there is one,
// or from one that `since` admits, so that screens reading it at the same time send one request.
QCoro::Task<std::optional<QDate>> joinEarliestRecordDate(QString phone, ReadMark since = {});
// From now on, reads of `phone`'s earliest date may answer a join given this mark.
ReadMark markEarliestRecordDate(const QString& phone);
