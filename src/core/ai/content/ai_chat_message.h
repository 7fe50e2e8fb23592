#pragma once

#include "core/ai/content/ai_rich_content.h"

#include <QDateTime>
#include <QString>
#include <optional>

// The values after content and role, each with its default.
struct AiChatMessageOptions {
    std::optional<QDateTime> time;  // now when absent
    std::optional<QString> imagePath;
    AiContentBlocks blocks;
    std::optional<QString> audioPath;
    int audioDuration = 0;  // seconds
    std::optional<QString> transcript;
    bool failed = false;
    bool pending = false;
    bool imageRetry = false;
    bool isAi = false;
};

// One message of the assistant conversation: what the screen shows, the conversation sends, the
// local copy stores and sharing renders. Other parts hold messages by their `id`, which is given
// once at creation and kept by copies.
struct AiChatMessage {
    using Options = AiChatMessageOptions;

    AiChatMessage(QString content, QString role, Options options = {});

    quint64 id = 0;
    QString role;     // "user" or "assistant"; another role read from the local copy is kept
    QString content;  // "" for a picture or voice message of the user
    QDateTime time;
    std::optional<QString> imagePath;
    AiContentBlocks blocks;
    std::optional<QString> audioPath;
    int audioDuration = 0;
    // These change after creation; the rest is fixed.
    std::optional<QString> transcript;
    bool failed = false;
    bool pending = false;
    bool imageRetry = false;
    bool isAi = false;
};
