#pragma once

#include "base/json_util.h"
#include "core/message/message_biz_target.h"

// A system message's target read from its reply object. Core only.

// The target of a message's "biz_target" (an object or the JSON text of one) and "biz_type": the
// map's "page" (trimmed, lower case) wins; without one the type names the page ("acct_reminders",
// "acct_archive", or "compliance_reminder" for the reminders). None for any other page. The
// ledger id is "ledger_id": a number's whole part, a text parsed as an integer, else 0.
std::optional<MessageBizTarget> parseMessageBizTarget(const Json& target, const QString& type);
