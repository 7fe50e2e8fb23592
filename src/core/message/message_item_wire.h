#pragma once

#include "base/json_util.h"
#include "core/message/message_item.h"

// The list reply's message objects read into what the list shows. Core only.

MessageSegment messageSegmentFrom(const Json& segment);
// A video's length in whole seconds: an integer above 0 itself, another number above 0 its whole
// part, a text parsed as an integer above 0; 0 for anything else.
int segmentDurationSeconds(const Json& value);
MessageItem messageItemFrom(const Json& message);
