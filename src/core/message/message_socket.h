#pragma once

// Messages: the home screen's message socket, which tells the client of new system and
// customer-service messages and of a deleted account, the back-off of its reconnects, and the
// unread badge of the message tab.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>

class LoginManager;
class WebSocketChannel;
class Ticker;
class UnreadCount;

// The home screen's WebSocket to the service ("/mosstally/ws/message/" + phone). While it exists
// and the application is in the foreground (resumed or inactive) it keeps one socket open: it
// presents the session's access token (renewed first when its stored expiry is empty, past or
// unreadable), registers the phone after each completed handshake, and after a failure or a drop
// reconnects after 1, 2, 4, 8, 16 and then 30 s; a handshake refused with HTTP 401 or 403 waits
// 30 s every time until one completes. It never holds two sockets, and in the background it holds
// none and arms no reconnect.
//
// What the service pushes: a new message, a completed registration (not the first one after
// countJustRead) and a customer-service message read the unread count again (`unread`); a new message and a
// customer-service message raise the message tab's tick (messageTabTickRaised); a deleted account goes to
// AppContext::accountDeleted. Failures never reach the user: they are logged under "ws" and
// retried. Destroying the object closes the socket.
class MessageSocket : public QObject {
    Q_OBJECT
public:
    // The limit of one handshake.
    static constexpr std::chrono::seconds kConnectTimeout{15};
    // The notice of a deleted account when the service gave none.
    static inline const QString kAccountDeletedNotice =
        QStringLiteral("您的账号已被注销，如有疑问请联系客服");
    // Object names of the two timers (tickers, children of this object).
    static inline const QString kReconnectTimerName = QStringLiteral("wsReconnectTimer");
    static inline const QString kConnectLimitName = QStringLiteral("wsConnectLimit");

    // Follows AppLifecycle from now on; the application counts as in the foreground until it says
    // otherwise. Nothing is opened until connectWebSocket().
    MessageSocket(QString phone, LoginManager& loginManager, UnreadCount& unread, QObject* parent = nullptr);
    ~MessageSocket() override;

    // Opens the socket when the phone is not empty, the application is in the foreground and no
    // socket is open or opening; otherwise nothing. Returns at once (the home screen's start).
    void connectWebSocket();
    // The caller has just read the unread count itself (the home screen's start): the next
    // completed registration leaves the count alone, unless the socket dropped in between.
    void countJustRead() { registrationReadsCount_ = false; }

    // A socket exists (opening or open).
    bool hasChannel() const { return channel_ != nullptr; }
    // An attempt is between its start and its handshake (or failure).
    bool isConnecting() const { return connecting_; }
    // The handshake has completed and the register frame went out.
    bool isOpen() const { return open_; }
    bool isForeground() const { return foreground_; }
    // The back-off index, 0 to 5; 0 after every completed handshake.
    int retryCount() const { return retryCount_; }

signals:
    // A new system or customer-service message: the message tab should reload.
    void messageTabTickRaised();

private:
    QCoro::Task<> connectAttempt();
    void open(const QString& token);
    void handshakeCompleted(WebSocketChannel* socket);
    void handleFrame(const QString& text);
    void handleWsError(WebSocketChannel* socket, const QString& error);
    void handleWsClosed(WebSocketChannel* socket);
    void scheduleWsReconnect();
    void handleAccountDeleted(const QString& message);
    void setForeground(bool foreground);
    // Forgets the socket: no further reports of it are heard, and it is closed.
    void dropChannel(bool abort = false);
    void refreshUnreadCount();

    QString phone_;
    QPointer<LoginManager> loginManager_;
    QPointer<UnreadCount> unread_;
    WebSocketChannel* channel_ = nullptr;
    Ticker* reconnectTimer_;
    Ticker* connectLimit_;
    bool connecting_ = false;
    bool open_ = false;
    bool registrationReadsCount_ = true;
    int retryCount_ = 0;
    bool foreground_ = true;
    bool disposed_ = false;
};
