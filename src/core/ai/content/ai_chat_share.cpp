/*
 * Prepares what sharing a conversation needs: plain texts, and the sizes and choice of entries for
 * a picture. Messages become card entries, the estimates turn entries into heights without a
 * layout, and the pick works on a list of such costs. The text functions share one body rule and
 * one role line, so a message reads the same whether it is shared alone or in a list.
 */
#include "core/ai/content/ai_chat_share.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

AiChatShareEntry AiChatShareEntry::of(const AiChatMessage& message) {
    return AiChatShareEntry{.role = message.role,
                            .content = message.content,
                            .time = message.time,
                            .imagePath = message.imagePath,
                            .blocks = message.blocks,
                            .audioPath = message.audioPath,
                            .audioDuration = message.audioDuration,
                            .transcript = message.transcript,
                            .isAi = message.isAi};
}

// At the default size 15 a line holds floor(268 / 13.8) = 19 characters, so a piece of 40 takes
// (40 + 18) / 19 = 3 lines, rounded up.
int estimateShareTextLines(const QString& text, double fontSize) {
    if (text.isEmpty()) return 1;
    const int perLine = std::clamp(int(std::floor(268.0 / (fontSize * 0.92))), 1, 1000);
    int lines = 0;
    for (const QString& piece : text.split(u'\n')) {
        // Counting code points makes a character outside the basic plane one, where QString's own
        // size would count two.
        const auto characters = int(piece.toUcs4().size());
        lines += characters == 0 ? 1 : (characters + perLine - 1) / perLine;
    }
    return lines;
}

int estimateAiChatShareCardHeight(const QList<AiChatShareEntry>& entries) {
    int height = 132;
    for (const AiChatShareEntry& entry : entries) {
        height += 58;
        if (entry.hasImage()) height += 150;
        // The branches exclude each other: a voice entry counts its bar and transcript but not its
        // content, and rich blocks are counted in place of the content. A picture is added on top
        // of whichever applies.
        if (entry.isVoice()) {
            height += 46;
            if (entry.transcript && !entry.transcript->isEmpty())
                height += estimateShareTextLines(*entry.transcript, 13) * 19 + 24;
        } else if (shouldRenderAiRichBlocks(entry.blocks, entry.content)) {
            height += 12;
            for (const AiContentBlock& block : entry.blocks) {
                if (const auto* text = std::get_if<AiTextBlock>(&block)) {
                    height += estimateShareTextLines(text->text) * 21 + 8;
                    if (text->style && text->style->background) height += 12;
                } else if (const auto* table = std::get_if<AiTableBlock>(&block)) {
                    // The header takes one row's height when there are columns: three rows under a
                    // header give 4 * 38 + 12 = 164.
                    height += (int(table->rows.size()) + (table->columns.isEmpty() ? 0 : 1)) * 38 + 12;
                    if (table->title && !table->title->trimmed().isEmpty()) height += 30;
                }
            }
        } else if (!entry.content.trimmed().isEmpty()) {
            height += estimateShareTextLines(entry.content) * 21 + 26;
        }
    }
    return height;
}

// With costs 1000, 2000, 1500, the newest kept and the default budget, 1500 brings the total to
// 1672. Then 2000 would make 3672, above 3600, so the walk ends with position 2 taken and 2
// omitted. The 1000 is not tried, which keeps the chosen entries adjacent.
ShareEntryPick pickShareEntries(const QList<int>& costs, bool keepLatest, int start, int limit) {
    ShareEntryPick pick;
    const int count = int(costs.size());
    int total = start;
    for (int step = 0; step < count; ++step) {
        const int i = keepLatest ? count - 1 - step : step;
        // The first step skips the limit, so a single oversized entry still gives a picture.
        if (step > 0 && total + costs.at(i) > limit) break;
        total += costs.at(i);
        pick.taken << i;
    }
    // A newest-first walk collects positions in descending order; sorting restores conversation
    // order.
    std::sort(pick.taken.begin(), pick.taken.end());
    pick.omitted = count - int(pick.taken.size());
    return pick;
}

QString aiShareBody(const AiChatMessage& message) {
    if (message.audioPath && message.transcript && !message.transcript->isEmpty()) return *message.transcript;
    if (!message.content.trimmed().isEmpty()) return message.content;
    return flattenAiContentBlocks(message.blocks);
}

namespace {

QString roleLine(const AiChatMessage& message) {
    return message.role == u"user" ? u"🧑 我"_s : u"🤖 AI"_s;
}

QString listText(const QString& heading, const QList<AiChatMessage>& messages) {
    QString text = heading + u"\n---\n"_s;
    for (const AiChatMessage& message : messages)
        text += roleLine(message) + u":\n"_s + aiShareBody(message) + u"\n\n"_s;
    return text + u"---\n由「青禾簿」AI 助手生成\n"_s;
}

}  // namespace

QString aiConversationShareText(const QList<AiChatMessage>& messages) {
    return listText(u"📋 AI 对话分享"_s, messages);
}

QString aiSelectedShareText(const QList<AiChatMessage>& messages) {
    return listText(u"📋 AI 对话分享（%1条）"_s.arg(messages.size()), messages);
}

QString aiSingleMessageShareText(const AiChatMessage& message) {
    return roleLine(message) + u":\n"_s + aiShareBody(message) + u"\n\n---\n由「青禾簿」AI 助手生成"_s;
}

QString shareOmittedNote(int shownCount, bool keepLatest) {
    return (keepLatest ? u"对话较长，图片仅展示最近 %1 条消息，完整内容请使用文字分享"_s
                       : u"对话较长，图片仅展示前 %1 条消息，完整内容请使用文字分享"_s)
        .arg(shownCount);
}
