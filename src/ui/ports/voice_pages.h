#pragma once

#include <QString>
#include <functional>

class QWidget;

// The settings pages of recognition and voice that other areas open; filled by the shell, emptied
// between tests. Each gives a new page owned by the caller.
struct VoicePages {
    // "语音播报": the text-to-speech settings of `phone`.
    static inline std::function<QWidget*(const QString& phone)> ttsConfig;
    // "快捷键记账": the screenshot-bookkeeping settings.
    static inline std::function<QWidget*()> autoBookkeepingSetup;
};
