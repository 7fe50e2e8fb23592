#pragma once

#include "core/message/cs_chat_message.h"
#include "core/message/message_item.h"

#include <QList>
#include <QString>

// The texts the message tab reads aloud, copies and shares, and those the customer-service chat
// copies and shares. Pure.
namespace message_share {

// What a system message is read aloud as: the trimmed title, "。" and the trimmed body; the body
// alone without a title; the title alone with a blank body. The body is the text segments' trimmed
// contents, one a line, or without segments the content as it is.
QString speakableText(const MessageItem& message);
// Which message is being read: its id, or -1 for every message without one.
qint64 speakId(const MessageItem& message);
// What "复制" puts on the clipboard: "[" + title + "]", a line break, the content (segments aside).
QString copyText(const MessageItem& message);
// The body of a shared message: the text segments' trimmed contents, one a line, trimmed; without
// segments the content, trimmed.
QString messageBodyText(const MessageItem& message);
// The share text of system messages: the heading, "---", each message as its 【title】 and body
// and an empty line, "---" and "由「青禾簿」推送", each line ended by a line break.
QString buildShareText(const QList<MessageItem>& messages);

// The customer-service chat: one message ("🧑 我" or "🎧 人工客服", ":", its content, and the note
// "由「青禾簿」人工客服提供"; no line break at the end), the whole conversation and a selection
// (a heading, "---", three lines a message, "---", the note; each line ended by a line break).
QString csSingleShareText(const CsChatMessage& message);
QString csConversationShareText(const QList<CsChatMessage>& messages);
QString csSelectedShareText(const QList<CsChatMessage>& messages);

}  // namespace message_share
