/*
 * Small stateless rules of the chat screen, each computed from its arguments alone.
 */
#include "core/ai/content/ai_chat_rules.h"

#include <QtMath>
#include <algorithm>

bool aiCanSpeakText(const AiChatMessage& message) {
    if (message.audioPath) return false;
    return !message.content.trimmed().isEmpty() || !message.blocks.isEmpty();
}

QList<AiMessageMenuEntry> aiMessageMenuEntries(const AiChatMessage& message) {
    QList<AiMessageMenuEntry> entries{AiMessageMenuEntry::copy, AiMessageMenuEntry::selectText,
                                      AiMessageMenuEntry::multiSelect, AiMessageMenuEntry::share};
    // Added before the delete entry so that deleting stays last in the menu.
    if (message.audioPath && (!message.transcript || message.transcript->isEmpty()))
        entries.append(AiMessageMenuEntry::retranscribe);
    entries.append(AiMessageMenuEntry::remove);
    return entries;
}

QString aiMessageMenuLabel(AiMessageMenuEntry entry) {
    switch (entry) {
        case AiMessageMenuEntry::copy:
            return QStringLiteral("复制");
        case AiMessageMenuEntry::selectText:
            return QStringLiteral("选择文字");
        case AiMessageMenuEntry::multiSelect:
            return QStringLiteral("多选");
        case AiMessageMenuEntry::share:
            return QStringLiteral("分享");
        case AiMessageMenuEntry::retranscribe:
            return QStringLiteral("重新识别");
        case AiMessageMenuEntry::remove:
            break;
    }
    return QStringLiteral("删除");
}

QString aiVoiceLengthText(int seconds) {
    return QString::number(std::max(seconds, 0)) + QStringLiteral("''");
}

// Neighbouring bars are 0.85 radians apart, and the sine is shifted to 0..1. At level 1 a crest
// gives (22 + 4) * 1 + 2 = 28, the upper bound; at level 0 it gives 6. A trough gives 2 and is
// raised to 4, so a silent bar stays visible.
double aiWaveBarHeight(double level, double phase, int index) {
    const double wave = std::sin(phase + index * 0.85) * 0.5 + 0.5;
    return std::clamp((level * 22 + 4) * wave + 2, 4.0, 28.0);
}
