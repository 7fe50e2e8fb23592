#pragma once

#include "core/ai/chat/ai_send_mode.h"
#include "core/recognition/ocr_service.h"
#include "core/recognition/recognized_info.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class AiConversation;
class LoginManager;

// What the batch needs of the tab around it.
struct AiBatchHooks {
    // A queued recording's trimmed text; nothing, after its own notice, when it has none.
    std::function<QCoro::Task<std::optional<QString>>(QString path)> transcribe;
    // Local text recognition of a queued picture (OcrService unless set).
    std::function<QCoro::Task<OcrResult>(QString path)> recognizeText;
    // The picture road of the automatic mode for a picture message (its answer, rows and retry
    // mark): a picture in which nothing was read goes there.
    std::function<QCoro::Task<>(QString path, quint64 messageId)> recognizePicture;
    // The queue is emptied: the items are being sent.
    std::function<void()> clearQueue;
    // The confirm-table rows of the answers join the waiting rows.
    std::function<void(QList<RecognizedInfo> rows)> addRows;
    // Opens the confirm table when rows wait and ends once it is closed and its rows are saved.
    std::function<QCoro::Task<>()> confirm;
    // The short error notice (2 s).
    std::function<void(QString text)> showError;
    // The tab is still on screen; true when not set.
    std::function<bool()> shown;
};

// Sends the queued items as one batch to "/mosstally/ai/batch" (120 s): recordings transcribed and
// pictures read on the device one after another, then one user message per item, the answers as
// assistant messages (the records listed, the replies with their blocks), the recognised records
// as confirm-table rows, failures as one notice; the table opens once at the end with every row. A
// recording without text stops the batch before anything is sent or emptied. The caller keeps the
// tab busy meanwhile. Ends quietly once the tab is gone.
QCoro::Task<> runAiBatch(AiConversation& conversation, LoginManager& login, QList<AiPendingItem> queue,
                         AiBatchHooks hooks);

inline const QString kAiBatchVoiceMissingText =
    QStringLiteral("有语音没有识别到内容，请删除该语音或重新录制后再发送");
