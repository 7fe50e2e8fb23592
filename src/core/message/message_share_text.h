#pragma once

#include "core/message/cs_chat_message.h"

#include <QList>
#include <QString>

// The texts the customer-service chat copies and shares. Pure. The system messages' texts are read
// from their reply objects in core/message/message_share_text_wire.h.
namespace message_share {

// The customer-service chat: one message ("🧑 我" or "🎧 人工客服", ":", its content, and the note
// "由「青禾簿」人工客服提供"; no line break at the end), the whole conversation and a selection
// (a heading, "---", three lines a message, "---", the note; each line ended by a line break).
QString csSingleShareText(const CsChatMessage& message);
QString csConversationShareText(const QList<CsChatMessage>& messages);
QString csSelectedShareText(const QList<CsChatMessage>& messages);

}  // namespace message_share
