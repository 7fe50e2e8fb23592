#pragma once

#include "core/ai/chat/ai_recognize_batch.h"
#include "core/ai/chat/ai_send_mode.h"
#include "core/recognition/recognized_info.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>

class AiConversation;
class LoginManager;

// What the confirm table is opened with; the table itself is a dialog the page provides.
struct AiConfirmRequest {
    RecognizedList rows;
    QString phone;
    QString ledger;
    std::optional<qint64> currentLedgerId;
    bool currentLedgerShared = false;
    std::optional<QString> filePath;
};

// The input side of the assistant tab, without widgets: the send mode and its file, the queue of
// the manual mode (in memory only), pictures recognised in the auto mode (in parallel, replies
// handled as they arrive), the rows waiting for the confirm table, and saving the confirmed rows
// (the duplicate check, the record saves, one upload per picture, voucher drafts of a business
// ledger, the result message). The conversation it writes into is the tab's AiConversation.
//
// Busy is a count of running work (recognitions, a batch), not one flag: the page is busy while
// the count is above 0 or a typed message waits for its reply.
class AiChatInput : public QObject {
    Q_OBJECT
public:
    // The confirm table: the outcome, or none when it was closed without one.
    using ConfirmTable = std::function<QCoro::Task<std::optional<RecognizeConfirmOutcome>>(AiConfirmRequest)>;
    // The duplicate warning ("可能有重复录入"): true for "仍然保存", false for "取消", none when closed.
    using DuplicateQuestion = std::function<QCoro::Task<std::optional<bool>>(QString text)>;
    // The batch of the manual mode: takes the queue (takePendingQueue) and ends when it has ended.
    using BatchRunner = std::function<QCoro::Task<>()>;

    AiChatInput(AiConversation& conversation, LoginManager& login, QObject* parent = nullptr);

    // ---- the mode ----
    AiSendMode sendMode() const { return sendMode_; }
    // The mode file has been read (or a switch came first and holds).
    bool isModeLoaded() const { return modeLoaded_; }
    // Reads the mode file once; until it answers the manual mode holds.
    QCoro::Task<> loadSendMode();
    // The long press on Send: the other mode at once, then the file; the tip when written or not.
    // Nothing while busy.
    QCoro::Task<> toggleSendMode();

    // ---- the queue (manual mode) ----
    const QList<AiPendingItem>& pendingQueue() const { return pendingQueue_; }
    // Appends one item of any kind (text, voice, picture); no limit, duplicates kept.
    void enqueuePending(AiPendingItem item);
    // A text item of the trimmed text; nothing for blank text.
    void enqueuePendingText(const QString& text);
    // One picture item per path, in order, as one change.
    void enqueuePictures(const QStringList& paths);
    // Removes the item at `index`; nothing for an index out of range. Its file stays.
    void removePendingAt(int index);
    // Empties the queue and answers what it held (the batch sends it).
    QList<AiPendingItem> takePendingQueue();

    // ---- the gestures ----
    // Send, Enter or the long press with the typed text: answers the text the field should keep
    // ("" once the text was queued or sent). Runs the batch and sends as aiSendActions says.
    QString handleGesture(AiSendGesture gesture, const QString& typed);
    void setBatchRunner(BatchRunner runner) { batchRunner_ = std::move(runner); }

    // ---- busy ----
    bool isBusy() const;
    int busyCount() const { return busyCount_; }
    // Work that keeps the page busy (a recognition, a batch) starts and ends; never below 0.
    void beginBusy();
    void endBusy();

    // ---- pictures ----
    int recognizingCount() const { return recognizingCount_; }
    // Picked pictures: queued in the manual mode; in the auto mode one picture message each, then
    // every recognition started at once. Nothing for an empty pick.
    void pickedPictures(const QStringList& paths);
    // Recognises one picture for its message. Never throws.
    QCoro::Task<> recognizeAndUpload(QString path, quint64 messageId);
    // The retry icon of a picture message; nothing while busy or without a picture.
    QCoro::Task<> retryImageRecognition(quint64 messageId);

    // ---- the confirm table and saving ----
    const QList<RecognizedInfo>& recognizedItems() const { return recognizedItems_; }
    // Rows from elsewhere (the batch) join the waiting rows.
    void addRecognizedItems(const QList<RecognizedInfo>& rows);
    bool isConfirmShowing() const { return confirmShowing_; }
    // Opens the table when the page is shown, no recognition runs, none is open and rows wait.
    QCoro::Task<> maybeShowRecognizeConfirm();
    // Saves the confirmed rows (see the class comment); the rows it was given leave the waiting
    // rows at its end. False when it returned early (no rows, the duplicate warning not accepted,
    // the tab gone): then nothing was saved, or the tab is gone, and the waiting rows stay.
    // `ledgerId` names a ledger another user shares with this one (the table's choice); without it
    // the name is the user's own ledger, or the session's current one when that is shared.
    QCoro::Task<bool> confirmRecognition(QString fundSubjectCode, QList<RecognizedInfo> rows, QString ledger,
                                         bool uploadScreenshot,
                                         std::optional<qint64> ledgerId = std::nullopt);
    void setConfirmTable(ConfirmTable table) { confirmTable_ = std::move(table); }
    void setDuplicateQuestion(DuplicateQuestion question) { duplicateQuestion_ = std::move(question); }
    // The limit of each recognition request (120 s).
    void setRecognizeTimeout(std::chrono::milliseconds limit) { recognizeTimeout_ = limit; }
    // Whether the page is on screen; the table waits until it is (true when not set).
    void setShownCheck(std::function<bool()> shown) { shown_ = std::move(shown); }

    // The phone of the session; "" without one.
    QString phone() const;

signals:
    // Any change of the mode, the queue, the busy count or the waiting rows.
    void changed();
    // The tip toast (3 s) and the error toast (2 s).
    void tipShown(const QString& text);
    void errorShown(const QString& text);

private:
    QCoro::Task<> showAllRecognizedItems();
    QCoro::Task<> handleRecognizeReply(AiRecognizeReply reply);
    bool isShown() const { return !shown_ || shown_(); }
    QString currentLedgerName() const;

    AiConversation& conversation_;
    LoginManager& login_;
    AiSendMode sendMode_ = AiSendMode::manual;
    bool modeLoaded_ = false;
    // A switch made before the file was read wins over what the file says.
    bool modeSwitched_ = false;
    QList<AiPendingItem> pendingQueue_;
    int busyCount_ = 0;
    int recognizingCount_ = 0;
    QList<RecognizedInfo> recognizedItems_;
    bool confirmShowing_ = false;
    ConfirmTable confirmTable_;
    DuplicateQuestion duplicateQuestion_;
    BatchRunner batchRunner_;
    std::function<bool()> shown_;
    std::chrono::milliseconds recognizeTimeout_{120000};
};
