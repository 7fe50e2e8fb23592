#pragma once

#include "base/json_util.h"
#include "core/message/message_item.h"

// The list reply's message objects read into typed items. Core only.

MessageSegment messageSegmentFrom(const Json& segment);
// A video's length in whole seconds: an integer above 0 itself, another number above 0 its whole
// part, a text parsed as an integer above 0; 0 for anything else.
int segmentDurationSeconds(const Json& value);
// The read state of "is_read": an integer (a JSON integer, an integral number or a numeric text)
// 0 or 1; null or absent is unread; anything else neither.
MessageItem::ReadState messageReadStateOf(const Json& message);
// The message's picture addresses, from "images": a list (its non-blank texts, untrimmed), the
// JSON text of one, or one address as plain text (logged as ignored work).
QStringList messageImagesOf(const Json& message);
// The message's segments, from "segments": the objects of a list or of the JSON text of one.
QList<MessageSegment> messageSegmentsOf(const Json& message);
// The whole message; every key read with its default.
MessageItem messageItemFrom(const Json& message);
