#include "core/message/message_share_text.h"

#include "core/message/message_list.h"
#include "core/message/message_share_text_wire.h"

namespace message_share {

namespace {

// The trimmed contents of the text segments, each followed by a line break.
QString textSegments(const QList<Json>& segments) {
    QString body;
    for (const Json& segment : segments) {
        const Json& type = json::member(segment, "type");
        if (!type.is_string() || type.get_ref<const std::string&>() != "text") continue;
        const QString content = json::text(segment, "content").trimmed();
        if (content.isEmpty()) continue;
        body += content + u'\n';
    }
    return body;
}

QString roleLabel(const CsChatMessage& message) {
    return message.isUser() ? QStringLiteral("🧑 我") : QStringLiteral("🎧 人工客服");
}

const QString kCsNote = QStringLiteral("由「青禾簿」人工客服提供");

QString csManyShareText(const QString& heading, const QList<CsChatMessage>& messages) {
    QString text = heading + u'\n' + QStringLiteral("---\n");
    for (const CsChatMessage& m : messages)
        text += roleLabel(m) + QStringLiteral(":\n") + cs_chat::messageContent(m) + QStringLiteral("\n\n");
    return text + QStringLiteral("---\n") + kCsNote + u'\n';
}

}  // namespace

QString speakableText(const Json& message) {
    const QList<Json> segments = MessageList::parseSegments(message);
    const QString body =
        segments.isEmpty() ? json::text(message, "content") : textSegments(segments).trimmed();
    const QString title = json::text(message, "title").trimmed();
    if (title.isEmpty()) return body;
    const QString trimmed = body.trimmed();
    return trimmed.isEmpty() ? title : title + QStringLiteral("。") + trimmed;
}

qint64 speakId(const Json& message) {
    return json::integerOr(message, "id", -1);
}

QString copyText(const Json& message) {
    return u'[' + json::text(message, "title") + QStringLiteral("]\n") + json::text(message, "content");
}

QString messageBodyText(const Json& message) {
    const QList<Json> segments = MessageList::parseSegments(message);
    if (segments.isEmpty()) return json::text(message, "content").trimmed();
    return textSegments(segments).trimmed();
}

QString buildShareText(const QList<Json>& messages) {
    QString text = messages.size() == 1 ? QStringLiteral("📋 消息分享\n")
                                        : QStringLiteral("📋 消息分享（") + QString::number(messages.size()) +
                                              QStringLiteral("条）\n");
    text += QStringLiteral("---\n");
    for (const Json& message : messages) {
        const QString title = json::text(message, "title");
        if (!title.trimmed().isEmpty()) text += QStringLiteral("【") + title + QStringLiteral("】\n");
        const QString body = messageBodyText(message);
        if (!body.trimmed().isEmpty()) text += body + u'\n';
        text += u'\n';
    }
    return text + QStringLiteral("---\n由「青禾簿」推送\n");
}

QString csSingleShareText(const CsChatMessage& message) {
    return roleLabel(message) + QStringLiteral(":\n") + cs_chat::messageContent(message) +
           QStringLiteral("\n\n---\n") + kCsNote;
}

QString csConversationShareText(const QList<CsChatMessage>& messages) {
    return csManyShareText(QStringLiteral("📋 人工客服对话分享"), messages);
}

QString csSelectedShareText(const QList<CsChatMessage>& messages) {
    return csManyShareText(
        QStringLiteral("📋 人工客服对话分享（") + QString::number(messages.size()) + QStringLiteral("条）"),
        messages);
}

}  // namespace message_share
