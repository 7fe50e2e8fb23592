#pragma once

#include "core/ai/content/ai_chat_message.h"

#include <QList>
#include <QSet>
#include <QString>

// The rules of the chat screen that need no widget: reading aloud, the message menu, selection,
// the voice bar's length text and the recording wave.

// Whether a message offers reading aloud: never a voice message; otherwise one with text that is
// not blank, or else with blocks.
bool aiCanSpeakText(const AiChatMessage& message);

enum class AiMessageMenuEntry { copy, selectText, multiSelect, share, retranscribe, remove };
// The entries of a message's menu, in order: "重新识别" only for a recording without a transcript.
QList<AiMessageMenuEntry> aiMessageMenuEntries(const AiChatMessage& message);
QString aiMessageMenuLabel(AiMessageMenuEntry entry);

// "0''" for no length, else the seconds and "''".
QString aiVoiceLengthText(int seconds);

// The height in px of bar `index` (0..25) of the recording wave at `level` (0..1) and `phase`.
double aiWaveBarHeight(double level, double phase, int index);
inline constexpr int kAiWaveBars = 26;

// Multi-select over message indexes: on with one index, off again by "取消" or when the last
// selected index is unselected.
struct AiChatSelection {
    bool active = false;
    QSet<int> indexes;

    void start(int index) {
        active = true;
        indexes = {index};
    }
    void cancel() {
        active = false;
        indexes.clear();
    }
    void toggle(int index) {
        if (indexes.remove(index)) {
            if (indexes.isEmpty()) active = false;
        } else {
            indexes.insert(index);
        }
    }
};
