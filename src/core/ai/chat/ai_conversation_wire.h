#pragma once

#include "base/json_util.h"
#include "core/acct/mapping/acct_entry_ledger.h"
#include "core/ai/chat/ai_conversation.h"

#include <optional>

// The assistant conversation's requests and replies in their JSON forms. Core only.

// The conversation as the service receives it: [{role, content}], with the summary standing for
// the older messages of a long conversation. With `endAt`, it ends at that message (a retry of an
// earlier message is asked as it stood then).
Json aiContextPayload(const AiConversation& conversation, std::optional<quint64> endAt = std::nullopt);
// The voucher-draft targets of a chat reply's data["written_records"]; none when it is not a list.
QList<AcctEntryDraftTarget> aiWrittenRecordTargets(const Json& data);
// The key a held reply's id is remembered by: its JSON text.
QString aiPendingIdKey(const Json& id);
