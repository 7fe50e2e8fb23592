#include "core/message/message_share_text.h"

namespace message_share {

namespace {

// The trimmed contents of the segments typed as text, each followed by a line break.
QString textSegments(const QList<MessageSegment>& segments) {
    QString body;
    for (const MessageSegment& segment : segments) {
        if (!segment.namedText) continue;
        const QString content = segment.content.trimmed();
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

QString speakableText(const MessageItem& message) {
    const QString body =
        message.segments.isEmpty() ? message.content : textSegments(message.segments).trimmed();
    const QString title = message.titleText().trimmed();
    if (title.isEmpty()) return body;
    const QString trimmed = body.trimmed();
    return trimmed.isEmpty() ? title : title + QStringLiteral("。") + trimmed;
}

qint64 speakId(const MessageItem& message) {
    return message.id.value_or(-1);
}

QString copyText(const MessageItem& message) {
    return u'[' + message.titleText() + QStringLiteral("]\n") + message.content;
}

QString messageBodyText(const MessageItem& message) {
    if (message.segments.isEmpty()) return message.content.trimmed();
    return textSegments(message.segments).trimmed();
}

QString buildShareText(const QList<MessageItem>& messages) {
    QString text = messages.size() == 1 ? QStringLiteral("📋 消息分享\n")
                                        : QStringLiteral("📋 消息分享（") + QString::number(messages.size()) +
                                              QStringLiteral("条）\n");
    text += QStringLiteral("---\n");
    for (const MessageItem& message : messages) {
        const QString title = message.titleText();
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
