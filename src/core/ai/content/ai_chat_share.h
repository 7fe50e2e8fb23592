#pragma once

// What sharing from the AI chat computes without widgets: the share texts, the entries of a share
// card, their height estimate and the choice of the entries that fit the picture.

#include "core/ai/content/ai_chat_message.h"
#include "core/ai/content/ai_rich_content.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// One message on a chat share card.
struct AiChatShareEntry {
    QString role;  // "user" puts it on the user's side, anything else on the other side
    QString content;
    QDateTime time;
    std::optional<QString> imagePath;
    AiContentBlocks blocks;
    std::optional<QString> audioPath;
    int audioDuration = 0;  // seconds
    std::optional<QString> transcript;
    bool isAi = false;

    bool hasImage() const { return imagePath && !imagePath->isEmpty(); }
    bool isVoice() const { return audioPath && !audioPath->isEmpty(); }

    static AiChatShareEntry of(const AiChatMessage& message);
};

// What a chat share card shows.
struct AiChatShareCardContent {
    QList<AiChatShareEntry> entries;  // oldest first
    std::optional<QString> userAvatarPath;
    int omittedCount = 0;
    bool keepLatest = true;
    QString headerAsset;  // "assets/…" names an application picture
    QString title;
    QString subtitle;
    QString footerText;
    QString peerName;
    // The picture beside the other side's messages ("assets/…"); the assistant's when empty.
    QString peerAvatarAsset;
    QDateTime renderedAt;  // the header's time; now when invalid
};

// The lines a text takes on a card at `fontSize`: floor(268 / (fontSize × 0.92)) characters per
// line (1..1000), counted per "\n" piece in code points, an empty piece one line; "" is 1.
int estimateShareTextLines(const QString& text, double fontSize = 15);

// The expected height of a card holding `entries`, in logical pixels, without laying it out.
int estimateAiChatShareCardHeight(const QList<AiChatShareEntry>& entries);

// The height budget of a share picture: the card's frame counts 172, the whole at most 3600.
inline constexpr int kShareCardBudgetStart = 172;
inline constexpr int kShareCardBudgetLimit = 3600;

struct ShareEntryPick {
    QList<int> taken;  // positions, ascending
    int omitted = 0;
};

// Chooses entries by their costs under the budget, walking newest-first (`keepLatest`) or
// oldest-first: the first one visited is always taken, each further one while the running total
// stays at or below the limit; the first that does not fit ends the walk.
ShareEntryPick pickShareEntries(const QList<int>& costs, bool keepLatest, int start = kShareCardBudgetStart,
                                int limit = kShareCardBudgetLimit);

// The body a share text uses: a voice message's transcript when it has one, else the content when
// it is not blank, else the flattened blocks.
QString aiShareBody(const AiChatMessage& message);

// "📋 AI 对话分享" + the messages + the signature, each line ending in "\n".
QString aiConversationShareText(const QList<AiChatMessage>& messages);
// The same headed "📋 AI 对话分享（N条）".
QString aiSelectedShareText(const QList<AiChatMessage>& messages);
// "🧑 我:\n" or "🤖 AI:\n", the body, "\n\n---\n由「青禾簿」AI 助手生成" (no line break at the
// end).
QString aiSingleMessageShareText(const AiChatMessage& message);

// The omitted note of a card: "对话较长，图片仅展示最近 N 条消息，完整内容请使用文字分享" or "…前 N 条…".
QString shareOmittedNote(int shownCount, bool keepLatest);
