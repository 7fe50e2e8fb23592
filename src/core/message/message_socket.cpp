#include "core/message/message_socket.h"

#include "base/clock.h"
#include "base/json_util.h"
#include "base/log_names.h"
#include "base/logger.h"
#include "base/spawn.h"
#include "base/ticker.h"
#include "core/app/app_context.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/http_service.h"
#include "core/foundation/session/login_manager.h"
#include "core/message/unread_count.h"
#include "core/message/ws_backoff.h"
#include "platform/app_lifecycle.h"
#include "platform/web_socket_channel.h"

#include <QDateTime>
#include <QNetworkRequest>
#include <QRegularExpression>

namespace {

const QString kMessageSocketWhere = QStringLiteral("消息通道");
const QString kMessageSocketOptionalFailure = QStringLiteral("首页可选数据操作失败（已忽略）：");

void messageSocketLogOptionalFailure(const QString& error) {
    Logger::logWarn(kMessageSocketOptionalFailure + error, {.logger = log_names::kApp});
}

bool countsAsForeground(AppLifecycleState state) {
    return state == AppLifecycleState::resumed || state == AppLifecycleState::inactive;
}

// A handshake the service refused for the token: Qt reports it as "… status code: 401 …" (or 403).
bool isWsAuthError(const QString& error) {
    static const QRegularExpression refused(QStringLiteral("status code: 40[13]\\b"));
    return refused.match(error).hasMatch();
}

QString accessTokenOf(const LoginManager* manager) {
    return manager && manager->session() ? manager->session()->accessToken : QString();
}

// The access token to present: the stored one while its stored expiry lies ahead, otherwise the
// one a refresh leaves behind (whatever the refresh came to). "" when there is none.
QCoro::Task<QString> ensureAccessToken(QPointer<LoginManager> manager) {
    const QString expire = manager && manager->session() ? manager->session()->accessTokenExpire : QString();
    if (!expire.isEmpty()) {
        QString iso = expire;
        iso.replace(u' ', u'T');
        const QDateTime expiry = QDateTime::fromString(iso, Qt::ISODateWithMs);
        if (!expiry.isValid())
            messageSocketLogOptionalFailure(QStringLiteral("令牌到期时间无法识别：") + expire);
        else if (Clock::instance().now() < expiry)
            co_return accessTokenOf(manager);
    }
    co_await HttpService::refreshSession();
    co_return accessTokenOf(manager);
}

}  // namespace

MessageSocket::MessageSocket(QString phone, LoginManager& loginManager, UnreadCount& unread, QObject* parent)
    : QObject(parent),
      phone_(std::move(phone)),
      loginManager_(&loginManager),
      unread_(&unread),
      reconnectTimer_(TickerFactory::instance().create(this)),
      connectLimit_(TickerFactory::instance().create(this)) {
    reconnectTimer_->setObjectName(kReconnectTimerName);
    connectLimit_->setObjectName(kConnectLimitName);
    // Both are one-shot: each stops at its first beat.
    connect(reconnectTimer_, &Ticker::ticked, this, [this] {
        reconnectTimer_->stop();
        connectWebSocket();
    });
    connect(connectLimit_, &Ticker::ticked, this, [this] {
        connectLimit_->stop();
        if (channel_ && !open_) handleWsError(channel_, QStringLiteral("连接超时（15 秒）"));
    });
    connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this,
            [this](AppLifecycleState state) { setForeground(countsAsForeground(state)); });
}

MessageSocket::~MessageSocket() {
    disposed_ = true;
    reconnectTimer_->stop();
    dropChannel();
}

void MessageSocket::connectWebSocket() {
    spawn(connectAttempt(), kMessageSocketWhere);
}

QCoro::Task<> MessageSocket::connectAttempt() {
    if (phone_.isEmpty() || disposed_ || connecting_ || channel_ || !foreground_) co_return;
    reconnectTimer_->stop();
    connecting_ = true;
    const LifeGuard alive = lifeGuard(this);
    const QString token = co_await ensureAccessToken(loginManager_);
    if (alive.gone()) co_return;
    // The application went to the background while the token was renewed: no socket there.
    if (disposed_ || !foreground_) {
        connecting_ = false;
        co_return;
    }
    open(token);
}

void MessageSocket::open(const QString& token) {
    WebSocketChannel* socket = WebSocketChannel::create(this);
    if (!socket) {
        // Without the socket library there is nothing to open; tried again like any failure.
        connecting_ = false;
        Logger::logWarn(
            QStringLiteral("WebSocket 连接异常，已安排退避重连"),
            {.error = QStringLiteral("缺少消息通道组件 libmoss_websocket"), .logger = log_names::kWebSocket});
        scheduleWsReconnect();
        return;
    }
    channel_ = socket;
    open_ = false;
    // Every slot before open(): a frame the service sends right after the handshake is not lost.
    // Each report names its socket, so a socket already forgotten (and the second report of one
    // failure) is not heard.
    connect(socket, &WebSocketChannel::connected, this, [this, socket] { handshakeCompleted(socket); });
    connect(socket, &WebSocketChannel::textMessageReceived, this, [this, socket](const QString& text) {
        if (socket == channel_) handleFrame(text);
    });
    connect(socket, &WebSocketChannel::binaryMessageReceived, this, [this, socket](const QByteArray&) {
        if (socket == channel_) messageSocketLogOptionalFailure(QStringLiteral("消息通道收到二进制帧"));
    });
    connect(socket, &WebSocketChannel::failed, this,
            [this, socket](const QString& error) { handleWsError(socket, error); });
    connect(socket, &WebSocketChannel::disconnected, this, [this, socket] { handleWsClosed(socket); });

    QNetworkRequest request(QUrl(ApiConfig::webSocketBaseUrl() + ApiConfig::messageWsPath(phone_)));
    if (!token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    socket->setSslConfiguration(serviceTlsConfiguration(request.url()));
    connectLimit_->start(kConnectTimeout);
    socket->open(request);
}

void MessageSocket::handshakeCompleted(WebSocketChannel* socket) {
    if (socket != channel_) return;
    connectLimit_->stop();
    connecting_ = false;
    open_ = true;
    retryCount_ = 0;
    Json frame = Json::object();
    frame["type"] = "register";
    frame["phone"] = json::str(phone_);
    socket->sendTextMessage(json::dump(frame));
}

void MessageSocket::handleFrame(const QString& text) {
    const std::optional<Json> frame = json::parse(text);
    if (!frame || !frame->is_object()) {
        messageSocketLogOptionalFailure(QStringLiteral("消息通道的帧不是 JSON 对象"));
        return;
    }
    const Json& type = json::member(*frame, "type");
    // Only these types mean anything; any other is ignored without a word.
    if (!type.is_string()) return;
    const std::string& kind = type.get_ref<const std::string&>();
    if (kind == "new_message" || kind == "customer_service_message") {
        refreshUnreadCount();
        emit messageTabTickRaised();
    } else if (kind == "registered") {
        if (registrationReadsCount_) refreshUnreadCount();
        registrationReadsCount_ = true;
    } else if (kind == "account_deleted") {
        const Json& message = json::member(*frame, "message");
        if (message.is_null()) {
            handleAccountDeleted(kAccountDeletedNotice);
        } else if (message.is_string()) {
            handleAccountDeleted(json::text(message));
        } else {
            messageSocketLogOptionalFailure(QStringLiteral("账号注销通知的 message 不是文本"));
        }
    }
}

void MessageSocket::refreshUnreadCount() {
    if (unread_) spawn(unread_->fetchUnreadCount(), kMessageSocketWhere);
}

void MessageSocket::handleWsError(WebSocketChannel* socket, const QString& error) {
    if (socket != channel_) return;
    const bool auth = isWsAuthError(error);
    dropChannel(true);
    Logger::logWarn(auth ? QStringLiteral("WebSocket 鉴权失败（令牌无效或已过期），已降为低频重试")
                         : QStringLiteral("WebSocket 连接异常，已安排退避重连"),
                    {.error = error, .logger = log_names::kWebSocket});
    if (disposed_ || !foreground_) return;
    if (auth) retryCount_ = 5;
    scheduleWsReconnect();
}

void MessageSocket::handleWsClosed(WebSocketChannel* socket) {
    if (socket != channel_) return;
    dropChannel();
    if (disposed_ || !foreground_) return;
    scheduleWsReconnect();
}

void MessageSocket::scheduleWsReconnect() {
    reconnectTimer_->stop();
    if (disposed_ || !foreground_) return;
    const int delay = wsReconnectDelaySeconds(retryCount_);
    retryCount_ = wsNextRetryCount(retryCount_);
    reconnectTimer_->start(std::chrono::seconds(delay));
}

void MessageSocket::handleAccountDeleted(const QString& message) {
    if (disposed_) return;
    spawn(AppContext::instance().accountDeleted(message, this), kMessageSocketWhere);
}

void MessageSocket::setForeground(bool foreground) {
    if (foreground == foreground_) return;
    foreground_ = foreground;
    if (!foreground_) {
        reconnectTimer_->stop();
        dropChannel();
        return;
    }
    if (!channel_ && !connecting_) connectWebSocket();
}

void MessageSocket::dropChannel(bool abort) {
    WebSocketChannel* socket = channel_;
    // Messages may come while no socket is open: the next registration reads the count.
    registrationReadsCount_ = true;
    // A socket still in its handshake has no connection to say goodbye on.
    abort = abort || !open_;
    connectLimit_->stop();
    // Without a socket an attempt may still be renewing the token; it sees for itself where the
    // application is once it resumes.
    if (!socket) return;
    channel_ = nullptr;
    open_ = false;
    connecting_ = false;
    disconnect(socket, nullptr, this, nullptr);
    if (abort)
        socket->abort();
    else
        socket->close();
    socket->deleteLater();
}
