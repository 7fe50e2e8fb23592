#pragma once

#include "base/json_util.h"
#include "core/message/message_filter.h"

// The message tab's filters over the list reply's message objects. Core only.

// The day of a "created_at" value as messageDateOf reads a text; none for an absent value.
std::optional<QDate> messageDateOf(const Json& value);
// The title filters compare: "title" as text, the empty text when absent.
QString messageFilterTitle(const Json& message);
// The positions of the messages that pass both filters, ascending.
QList<int> filterMessageIndices(const QList<Json>& messages, const std::optional<MessageDateRange>& range,
                                const QSet<QString>& titles);
// The titles of the messages without repeats, in the order of their first occurrence.
QStringList collectMessageTitles(const QList<Json>& messages);
// The earliest and the latest day among the messages' dates; none when no message has one.
std::optional<MessageDateRange> messageDateSpan(const QList<Json>& messages);
