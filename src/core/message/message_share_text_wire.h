#pragma once

#include "base/json_util.h"

#include <QList>
#include <QString>

// The texts the message tab reads aloud, copies and shares, taken from the system messages as the
// list reply gives them. Core only: pages reach these through their controller. Pure.
namespace message_share {

// What a system message is read aloud as: the trimmed title, "。" and the trimmed body; the body
// alone without a title; the title alone with a blank body. The body is the text segments' trimmed
// contents, one a line, or without segments the content as it is.
QString speakableText(const Json& message);
// Which message is being read: its "id", or -1 for every message without one.
qint64 speakId(const Json& message);
// What "复制" puts on the clipboard: "[" + title + "]", a line break, the content (segments aside).
QString copyText(const Json& message);
// The body of a shared message: the text segments' trimmed contents, one a line, trimmed; without
// segments the content, trimmed.
QString messageBodyText(const Json& message);
// The share text of system messages: the heading, "---", each message as its 【title】 and body
// and an empty line, "---" and "由「青禾簿」推送", each line ended by a line break.
QString buildShareText(const QList<Json>& messages);

}  // namespace message_share
