#pragma once

#include "core/recognition/recognized_info.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

// How the chat sends what the user gives it: collected in a queue and sent as one batch (manual,
// the default), or each input at once (auto). One setting for every account on the machine, in
// documents + "/moss_tally_ai_send_mode.json" as {"mode": "manual"|"auto"}.
enum class AiSendMode { manual, automatic };

QString aiSendModeName(AiSendMode mode);

QString aiSendModeFilePath();
// The stored mode; manual for a missing file, and with the warning "AI 发送模式读取失败，按手动发送处理"
// for one that cannot be read or holds no JSON object. Never throws.
QCoro::Task<AiSendMode> loadAiSendMode();
// Replaces the file whole; a failure is logged as the warning "AI 发送模式保存失败" and answers false.
// Never throws.
QCoro::Task<bool> saveAiSendMode(AiSendMode mode);

// One queued input of the manual mode: a picture, a recording or a typed text.
struct AiPendingItem {
    AiPendingKind kind = AiPendingKind::text;
    QString path;
    int durationSeconds = 0;
    QString text;

    // "图片", "语音 5s" / "语音", "文字：" + the first 12 characters (and "…"), or "文字".
    QString label() const;
};

// "手动发送模式：已选 2 张图片、1 条文字（长按发送键可切回自动）", or the same with
// "还没有选择图片或录制语音" for an empty queue.
QString aiPendingQueueSummary(const QList<AiPendingItem>& items);

// What the user did on the input row.
enum class AiSendGesture { sendTap, enter, sendLongPress };

// What one gesture does, in this order: the typed text joins the queue (with the tip
// "已加入 1 条文字，点发送后一起处理"), the queue runs as one batch, the typed text goes as a chat message
// (only when, after the steps before, the field still holds text), the mode switches. Nothing while
// busy.
struct AiSendActions {
    bool enqueueText = false;
    bool runBatch = false;
    bool sendText = false;
    bool toggleMode = false;
    bool operator==(const AiSendActions&) const = default;
};
AiSendActions aiSendActions(AiSendGesture gesture, AiSendMode mode, bool queueEmpty, const QString& typed,
                            bool busy);
