#pragma once

#include "base/json_util.h"
#include "core/ai/chat/ai_send_mode.h"

// The "mode" member of the send-mode file: "auto" (trimmed, any case) gives the automatic mode;
// anything else, null included, manual.
AiSendMode aiSendModeOf(const Json& value);
