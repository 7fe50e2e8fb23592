#pragma once

// Recognition: the screenshot-bookkeeping manager. It owns the persistent state, answers the native
// host's channel, registers the global hotkey, queues captured screenshots, and hands recognised
// entries to the host screen.

#include "core/acct/mapping/acct_record_draft.h"
#include "core/recognition/auto_bookkeeping_state.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class LoginManager;
class SerialGate;

// What the native host's "confirmDirect" asks, read strictly from its map.
struct ConfirmDirectRequest {
    QString kind;
    QStringList triggerIds;
    QList<QVariantMap> rows;
    QString ledger;
    // The id of `ledger` when another user shares it with this one; none for an own ledger.
    std::optional<qint64> ledgerId;
    bool uploadScreenshot = false;
    QString fundSubjectCode;
};

// What the native host's "cardDecision" asks.
struct CardDecisionRequest {
    QString action;
    QString ledger;
    QStringList triggerIds;
};

// The process-wide screenshot-bookkeeping manager. Everything runs on the user-interface event
// loop. Calls towards the native host never throw to their callers: failures are logged and answer
// false, null or an error text.
class AutoBookkeepingManager : public QObject {
    Q_OBJECT
public:
    // Shows a batch of entries (already out of the pending list) for confirmation; the queue waits
    // for it.
    using BatchShowHandler = std::function<QCoro::Task<>(QList<AutoBookkeepingTrigger>)>;
    using MessageHandler = std::function<void(const QString&)>;

    static AutoBookkeepingManager& instance();

    // The host screen's notice handler; notices raised while it is empty are dropped.
    MessageHandler messageHandler;

    // Whether the platform launched the application without a window; false on this build.
    QCoro::Task<bool> isHeadlessLaunchRequested();
    // Unknown on this build.
    QCoro::Task<std::optional<bool>> isIgnoringBatteryOptimizations();

    // Acts once: loads the saved state, installs the channel handler and takes the captures the
    // host kept while the application could not (the last two). Never throws.
    QCoro::Task<> init();
    bool isInitialized() const { return initialized_; }

    void setAppForeground(bool foreground);
    bool isAppForeground() const { return foreground_; }

    void bindSession(LoginManager* session);
    // Drops the bound login manager (the home screen closes). Pending entries, queued files and the
    // hotkey stay.
    void unbindSession(bool loggedOut);
    LoginManager* session() const { return session_; }
    // A bound session that is signed in.
    bool isSignedIn() const;

    // Installed by the host screen; a handler starts the recognition queue.
    void setBatchShowHandler(BatchShowHandler handler);
    bool hasBatchShowHandler() const { return bool(batchShowHandler_); }

    const AutoBookkeepingState& state() const { return state_; }
    // "<documents>/auto_bookkeeping/state.json".
    static QString stateFilePath();
    // Queues a write of the state as it is now; resolves when that write is done. Never throws.
    QCoro::Task<> saveState();

    // Accepts one capture file into the queue and, when signed in, runs the queue.
    QCoro::Task<> processScreenshotFile(QString path);

    // Registers the hotkey (the stored one and the defaults when `hotkey` is blank); null on
    // success, else the error text to show.
    QCoro::Task<std::optional<QString>> enableDesktopHotkeyCapture(QString hotkey = QString());
    QCoro::Task<> disableDesktopHotkeyCapture();
    QCoro::Task<> restoreDesktopHotkeyIfEnabled();
    QCoro::Task<bool> startDesktopCapture();
    QCoro::Task<bool> showMainWindow();
    // The stored hotkey, "Ctrl+Alt+A" when none is stored.
    QString desktopHotkey() const;
    QCoro::Task<> setCaptureBubbleEnabled(bool enabled);
    QCoro::Task<> setBackgroundGuardConfirmed();

    // Nothing to do on the desktop: there is no start-up manager, no capture service to drain and
    // no floating service to keep in step.
    QCoro::Task<> openAppStartManager();
    QCoro::Task<> drainCaptureFiles();
    void syncService();

    // ---- saving confirmed entries ----

    // What binding one screenshot to its records did.
    struct ScreenshotBinding {
        int bound = 0;
        int total = 0;
        bool uploaded = false;
        bool operator==(const ScreenshotBinding&) const = default;
    };
    // The saved record ids grouped by the trimmed screenshot path at the same position, in the order
    // of each path's first appearance; records without a path are left out.
    static QList<QPair<QString, QList<qint64>>> groupSavedRecordsByScreenshot(const QList<qint64>& recordIds,
                                                                              const QStringList& paths);
    // Uploads the screenshot once, to the first record, and references it from the others. Never
    // throws.
    QCoro::Task<ScreenshotBinding> uploadScreenshotAndBindRecords(QString filePath, QList<qint64> recordIds,
                                                                  std::optional<QDateTime> time,
                                                                  std::optional<QString> attachmentName);
    // Saves the rows the user confirmed in the host's table as posted records: {"success", "saved",
    // "failed", "attachment_uploaded"}, and under kRefusalsKey the texts the service refused rows
    // with (each once, a QStringList; absent when it refused none). Confirmations run one at a time. A row
    // value that is not text under a key the save reads throws FormatError (the rows saved before it stay
    // saved). `ledgerId` names `ledger` when another user shares it with this one.
    QCoro::Task<QVariantMap> saveScreenshotRowsForConfirm(QList<QVariantMap> rows, QString ledger,
                                                          QString fundSubjectCode,
                                                          std::optional<QString> screenshotPath,
                                                          bool uploadScreenshot,
                                                          std::optional<qint64> ledgerId = std::nullopt);
    // What saving one entry did: a record stored (with its id when the reply gave a usable one), or
    // the text the service refused it with ("" when it failed otherwise).
    struct EntrySave {
        bool saved = false;
        std::optional<qint64> recordId;
        QString refusal;
    };
    static const QString kRefusalsKey;
    // `ledgerId` names a non-empty `ledger` that another user shares with this one; without it
    // the name is an own ledger, or the session's current one when that is shared.
    QCoro::Task<EntrySave> saveTriggerDirectly(AutoBookkeepingTrigger entry, std::optional<QVariantMap> row,
                                               std::optional<QString> ledger,
                                               std::optional<qint64> ledgerId = std::nullopt);

    // The native host's calls to the application; public so that the host screen's tests and the
    // channel reach the same road.
    QCoro::Task<QVariant> onMethodCall(QString method, QVariant arguments);

    static const QString kDefaultHotkey;

    // What recognising one file added: the entries appended and their ids, in order (ids of
    // entries cut by the limit of 12 included).
    struct RecognizeOutcome {
        int count = 0;
        QStringList ids;
    };
    // The date-time of a recognised bill: the date text's day (a date-time text is accepted too)
    // and the "H:mm" text's hour and minute over `fallback` (now when none); values out of range
    // roll over; an unreadable date gives the fallback unchanged.
    static QDateTime resolveItemTime(const QString& date, const QString& time,
                                     std::optional<QDateTime> fallback = std::nullopt);

    static void resetForTesting();

signals:
    void foregroundChanged(bool foreground);

private:
    AutoBookkeepingManager();

    QCoro::Task<> loadState();
    QCoro::Task<> writeState(QByteArray snapshot);
    QCoro::Task<> takeLeftoverCaptures();
    // Deletes every path but the last two (regular files inside the capture folder only) and
    // returns the last two.
    QStringList keepLatestCaptureFiles(const QStringList& paths);
    QCoro::Task<> processQueue();
    QCoro::Task<RecognizeOutcome> recognizeScreenshotAndEnqueue(QString path);
    // The position of the first pending entry with that id; -1 when none.
    qsizetype pendingIndexOf(const QString& id) const;
    // Microseconds since the epoch, rising with every call.
    qint64 nextRecognitionMicros();
    // The captures no list of the state names any more leave the capture folder, so it stays
    // bounded.
    void releaseUnusedCaptures();
    QCoro::Task<> switchLedgerFromBubble(QString ledger);
    QCoro::Task<QVariantMap> confirmDirect(ConfirmDirectRequest request,
                                           std::optional<QString> screenshotPath);
    QCoro::Task<QVariantMap> confirmDirectInTurn(ConfirmDirectRequest request,
                                                 std::optional<QString> screenshotPath);
    QCoro::Task<EntrySave> savePendingAt(qsizetype index, std::optional<QVariantMap> row,
                                         std::optional<QString> ledger,
                                         std::optional<qint64> ledgerId = std::nullopt);
    QCoro::Task<bool> handleCardDecision(CardDecisionRequest request);
    // `sharedId`: the ledger's id when it is shared with the user (its own categories are asked
    // by it).
    QCoro::Task<bool> isCategoryAllowedForLedger(QString category, bool isExpense, QString ledger,
                                                 QString phone, std::optional<qint64> sharedId);
    QCoro::Task<QPair<QStringList, QStringList>> categoriesOfLedger(QString phone, QString ledger,
                                                                    std::optional<qint64> sharedId);
    QCoro::Task<bool> bindAttachmentToRecord(qint64 attachmentId, qint64 recordId);
    QCoro::Task<QSet<qint64>> attachmentIdsOfRecord(qint64 recordId);
    QCoro::Task<std::optional<qint64>> fetchFirstRecordAttachmentId(qint64 recordId);
    void notifyUserMessage(const QString& title, const QString& body);

    AutoBookkeepingState state_;
    bool initialized_ = false;
    bool foreground_ = true;
    bool processing_ = false;
    LoginManager* session_ = nullptr;
    BatchShowHandler batchShowHandler_;
    // The save chain: writes of the state file, one after another in the order asked.
    std::shared_ptr<SerialGate> saveChain_;
    qint64 lastRecognitionMicros_ = 0;
    // The one running confirmation's choices.
    QString pendingFundSubjectCode_;
    bool uploadPerRecord_ = false;
    bool uploadAfterBatch_ = false;
    QList<AcctRecordDraftRequest> pendingVoucherDrafts_;
    QSet<QString> submittingIds_;
    // Expense and income names per phone + "#" + ledger (+ "#" + id for a shared ledger), for the
    // rest of the run.
    QHash<QString, QPair<QStringList, QStringList>> categoryCache_;
    // Confirmations, one after another.
    std::shared_ptr<SerialGate> confirmations_;
    // Leftover captures from the host not yet accepted.
    QStringList incomingCaptures_;
    // Resolved (and its folder made) at the first access of the process.
    std::optional<QString> stateFile_;
};
