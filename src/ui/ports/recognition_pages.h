#pragma once

#include "core/recognition/recognized_info.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

// The pages of the recognition and voice area (screenshot bookkeeping, reading aloud) that other
// areas open; filled by the shell, emptied between tests.
struct RecognitionPages {
    // "快捷键记账": the settings of screenshot bookkeeping (the personal centre's service row).
    static inline std::function<QWidget*()> autoBookkeepingSetup;
    // "语音播报设置": the reading-aloud settings of the signed-in user.
    static inline std::function<QWidget*(const QString& phone)> ttsConfig;
    // The confirm table of recognised records over `context` (showRecognizeConfirmDialog): the
    // rows, phone, ledger, current ledger id and shared flag, and the first picture.
    static inline std::function<QCoro::Task<std::optional<RecognizeConfirmOutcome>>(
        QWidget* context, RecognizedList rows, QString phone, std::optional<QString> ledger,
        std::optional<qint64> currentLedgerId, bool currentLedgerShared, std::optional<QString> filePath)>
        confirmTable;
};
