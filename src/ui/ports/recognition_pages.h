#pragma once

#include <QString>
#include <QWidget>
#include <functional>

// The pages of the recognition and voice area (screenshot bookkeeping, reading aloud) that other
// areas open; filled by the shell, emptied between tests.
struct RecognitionPages {
    // "快捷键记账": the settings of screenshot bookkeeping (the personal centre's service row).
    static inline std::function<QWidget*()> autoBookkeepingSetup;
    // "语音播报设置": the reading-aloud settings of the signed-in user.
    static inline std::function<QWidget*(const QString& phone)> ttsConfig;
};
