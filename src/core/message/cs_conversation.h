#pragma once

#include "core/message/cs_chat_message.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

class LoginManager;
class WebSocketChannel;
enum class AppLifecycleState;

// The customer-service chat's state and its service work, without widgets: the conversation kept
// on the device (CustomerServiceCacheManager), the chat socket with its reconnects, the merge of
// pushed messages and of the history, the read receipt and the user's avatar. The page draws what
// it holds and forwards gestures.
//
// Everything runs on the event loop. After each wait an operation checks the `shown` predicate the
// page gave and, once the page has left the screen, stops without touching the state. The
// reconnect checks run on tickers from TickerFactory.
class CsConversation : public QObject {
    Q_OBJECT
public:
    static inline const QString kMarkReadPath =
        QStringLiteral("/mosstally/customer_service/message/markRead");
    // Optional work that failed is logged with this prefix.
    static inline const QString kIgnoredPrefix = QStringLiteral("客服会话可选操作失败（已忽略）：");
    static inline const QString kSendPath = QStringLiteral("/mosstally/customer_service/message/send");
    static inline const QString kNetworkFailure = QStringLiteral("网络异常，请稍后重试");
    static constexpr std::chrono::seconds kTextSendTimeout{30};
    static constexpr std::chrono::seconds kMediaSendTimeout{60};
    static constexpr std::chrono::seconds kReconnectAfterClose{3};
    static constexpr std::chrono::seconds kReconnectAfterFailure{5};

    CsConversation(QString phone, LoginManager& loginManager, std::function<bool()> shown,
                   QObject* parent = nullptr);
    // Closes the socket and saves the conversation (the page's disposal).
    ~CsConversation() override;

    const QString& phone() const { return phone_; }
    const QList<CsChatMessage>& messages() const { return state_.messages; }
    const CsConversationState& state() const { return state_; }
    qint64 maxServerId() const { return state_.maxServerId; }
    qint64 lastClearedServerId() const { return state_.lastClearedServerId; }
    bool isShowingWelcome() const { return state_.showingWelcome; }
    bool isLoadingCache() const { return isLoadingCache_; }
    bool isFetchingHistory() const { return isFetchingHistory_; }
    bool isPaused() const { return isPaused_; }
    int wsGeneration() const { return wsGeneration_; }
    // The open (or opening) chat socket; null when there is none.
    WebSocketChannel* channel() const { return channel_; }
    // The address the latest socket was opened at.
    const QString& socketUrl() const { return socketUrl_; }
    const QString& avatarUrl() const { return avatarUrl_; }
    const std::optional<QString>& avatarLocalPath() const { return avatarLocalPath_; }
    bool isSending() const { return isSending_; }
    bool isSendInterrupted() const { return sendInterrupted_; }
    // The message whose send failed while the application was in the background; sent again once
    // the page is idle.
    std::optional<quint64> parkedKey() const { return parkedKey_; }
    // The position of the message with this key; -1 when it is gone.
    int indexOfKey(quint64 key) const;
    // Where sent recordings and pictures are kept: "cs_chat_" + phone in the documents folder.
    QString keptMediaFolder() const;

    // The page's start: follows the application's life cycle and the avatar counter, applies the
    // cached avatar and asks for the current one, loads the conversation then the history, opens the
    // socket and reports the conversation read. Returns at once.
    void start();
    // The page was rebuilt with new values: the avatar from the session again.
    void update();

    // The conversation from the file (once at a time); the welcome message for an empty one.
    QCoro::Task<> loadCachedMessages();
    // The cache, then the history.
    QCoro::Task<> initChat();
    // Saves a copy of the conversation now; not waited for. The returned task is for tests.
    QCoro::Task<> saveToCache();

    // (Re)opens the socket; returns at once.
    void connectCustomerServiceWs();
    void closeCustomerServiceWs();
    // One frame of the socket, as text.
    void handleFrame(const QString& text);
    // A message the socket pushed, as read from its frame.
    void onCustomerServicePush(const CsChatMessage& message);

    // The history from the service merged in; a request under way is not repeated.
    QCoro::Task<> fetchServiceHistory();
    QCoro::Task<> markAllRead();
    QCoro::Task<> handleResume();
    // The application's life cycle: hidden or paused pauses (socket closed, saved), resumed resumes,
    // inactive saves.
    void setLifecycleState(AppLifecycleState state);

    // Asked and confirmed by the page: empties the conversation locally and remembers the highest
    // id seen, so the history does not bring the cleared messages back.
    QCoro::Task<> clearAll();

    // Sending. Each adds the user's message at the end, marks the page sending and waits for the
    // send; nothing while a send runs.
    QCoro::Task<> sendUserMessage(QString text);
    // A picked picture ("image") or video ("video") at `path`; a video's length in whole seconds.
    QCoro::Task<> addMediaMessage(QString type, QString path, int videoDuration = 0);
    QCoro::Task<> addVoiceMessage(QString path, int seconds);
    // The failed user message sent again (the retry mark, or the parked message).
    QCoro::Task<> retryMessage(quint64 key);
    // The only place that talks to the send endpoint.
    QCoro::Task<> sendToServer(quint64 key);
    // Sends the parked message again unless paused, sending, or the page is gone.
    void autoRetryPendingIfIdle();
    // Removes the message locally (nothing is sent) and saves; its voice file goes with it when it
    // is the user's own recording in `recordingFolders` or the kept media folder. The removed
    // message; none when it was gone.
    std::optional<CsChatMessage> deleteMessage(quint64 key, QStringList recordingFolders);

    // Avatar of the user, drawn on the user's bubbles.
    void refreshAvatarFromCache();
    QCoro::Task<> fetchAvatarFromServer();
    QCoro::Task<> applyAvatar(QString url, bool forceVerify = false);
    void applyAvatarLocal();

signals:
    // The list changed as a whole (load, merge, clearing, a sort).
    void conversationReset();
    // One message changed in place.
    void messageChanged(int index);
    // The list should scroll to its end (after the current frame).
    void scrollToBottomRequested();
    void avatarChanged();
    void sendingChanged(bool sending);
    // The service answered the socket's registration: pushes reach it from now on.
    void registered();
    // A failure to show: a refused or failed send.
    void errorRaised(const QString& text);

private:
    bool shown() const { return !shown_ || shown_(); }
    QCoro::Task<> connectAttempt();
    void openChannel(const QString& token);
    // A reconnect check after `delay`, for the attempt of `generation`.
    void scheduleReconnectCheck(std::chrono::milliseconds delay, int generation);
    void dropChannel();
    void assignKeys();
    // Appends a new message of the user, marks the page sending; its key.
    quint64 appendUserMessage(CsChatMessage message);
    void setSending(bool sending);
    // After a successful send: a recording or picture in the temporary folder moves to the kept
    // media folder, so a reboot does not take it.
    void keepSentFile(CsChatMessage& message);

    QString phone_;
    QPointer<LoginManager> loginManager_;
    std::function<bool()> shown_;
    CsConversationState state_;
    bool isLoadingCache_ = false;
    bool isFetchingHistory_ = false;
    bool isPaused_ = false;
    bool disposed_ = false;
    int wsGeneration_ = 0;
    WebSocketChannel* channel_ = nullptr;
    QString socketUrl_;
    bool isSending_ = false;
    bool sendInterrupted_ = false;
    std::optional<quint64> parkedKey_;
    quint64 nextKey_ = 0;
    QString avatarUrl_;
    std::optional<QString> avatarLocalPath_;
};
