#pragma once

#include <QWidget>
#include <functional>

// The pages of screenshot bookkeeping that other areas open; filled by the shell, emptied between
// tests.
struct RecognitionPages {
    // "快捷键记账": the settings of screenshot bookkeeping (the personal centre's service row).
    static inline std::function<QWidget*()> autoBookkeepingSetup;
};
