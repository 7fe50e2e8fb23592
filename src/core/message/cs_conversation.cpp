/*
 * Runs one customer-service conversation: its message list and cache, the service's history, a
 * WebSocket for pushes, one send at a time, and the user's avatar. start() reads the cache and
 * then merges the history, while the socket connects alongside. Pushes, history and sends all
 * change state_, tell the page by signals and spawn a save. A coroutine can outlast this object,
 * so code that goes on after a wait asks its LifeGuard before touching members, and messages are
 * found again by key because indices shift. wsGeneration_ makes older connection attempts and
 * reconnect timers give up.
 */
#include "core/message/cs_conversation.h"

#include "base/app_paths.h"
#include "base/clock.h"
#include "base/error_code.h"
#include "base/json_util.h"
#include "base/life_guard.h"
#include "base/log_names.h"
#include "base/logger.h"
#include "base/spawn.h"
#include "base/ticker.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/http_service.h"
#include "core/foundation/net/service_result.h"
#include "core/foundation/session/avatar_local_cache.h"
#include "core/foundation/session/login_manager.h"
#include "core/message/cs_chat_wire.h"
#include "core/message/customer_service_cache_manager.h"
#include "platform/app_lifecycle.h"
#include "platform/web_socket_channel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkRequest>

namespace {

const QString kCsConversationWhere = QStringLiteral("客服会话");

void csConversationLogIgnored(const QString& error) {
    Logger::logWarn(CsConversation::kIgnoredPrefix + error, {.logger = log_names::kApp});
}

// Only code 1000 counts: neither "success" true nor another code.
ServiceCallOptions strictReading() {
    return {.reading = {.codeForm = CodeForm::anyNumber, .successFlagCounts = false}};
}

}  // namespace

CsConversation::CsConversation(QString phone, LoginManager& loginManager, std::function<bool()> shown,
                               QObject* parent)
    : QObject(parent), phone_(std::move(phone)), loginManager_(&loginManager), shown_(std::move(shown)) {}

CsConversation::~CsConversation() {
    // Set before the socket goes, so no reconnect check can be scheduled from here on.
    disposed_ = true;
    dropChannel();
    // While the stored conversation is still being read, memory holds less than the file and a
    // save would lose the rest. The cache manager is called directly because saveToCache() is a
    // member coroutine and this object is going away.
    if (!isLoadingCache_)
        spawn(CustomerServiceCacheManager::saveMessages(phone_, state_), kCsConversationWhere);
}

// Meant to run once per object: a second call would connect the lifecycle and avatar signals
// again, and each would then be handled twice.
void CsConversation::start() {
    connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this,
            [this](AppLifecycleState state) { setLifecycleState(state); });
    if (loginManager_)
        connect(loginManager_, &LoginManager::avatarRevisionChanged, this, [this] { applyAvatarLocal(); });
    // The session's avatar address is applied first, so the page need not wait for the server's
    // answer to have one.
    refreshAvatarFromCache();
    spawn(fetchAvatarFromServer(), kCsConversationWhere);
    spawn(initChat(), kCsConversationWhere);
    connectCustomerServiceWs();
    spawn(markAllRead(), kCsConversationWhere);
}

void CsConversation::update() {
    refreshAvatarFromCache();
}

// ---- the conversation on the device ----

QCoro::Task<> CsConversation::loadCachedMessages() {
    // One read at a time; the flag also holds back saves until the file has been read.
    if (isLoadingCache_) co_return;
    isLoadingCache_ = true;
    const LifeGuard alive = lifeGuard(this);
    try {
        // Read into messages off the event loop, with media followed to the kept folder.
        std::optional<CsCachedConversation> cached =
            co_await CustomerServiceCacheManager::loadMessages(phone_, keptMediaFolder());
        if (alive.gone()) co_return;
        // Cleared before the shown() test, or a read that ends on a closed page would block saves
        // and later reads.
        isLoadingCache_ = false;
        if (!shown()) co_return;
        QList<CsChatMessage> loaded;
        bool moved = false;
        if (cached) {
            // Both ids are taken even when no messages were stored: after clearAll() the list is
            // empty, and lastClearedServerId is what keeps the cleared messages from returning
            // with the next history.
            state_.maxServerId = cached->state.maxServerId;
            state_.lastClearedServerId = cached->state.lastClearedServerId;
            loaded = std::move(cached->state.messages);
            moved = cached->mediaMoved;
        }
        if (!loaded.isEmpty()) {
            bool hadPending = false;
            for (CsChatMessage& m : loaded) {
                if (!m.pending) continue;
                // A message still pending in the file belongs to a send that ended with an earlier
                // page, so its outcome will not be reported any more. The user's own becomes
                // failed and can be sent again through retryMessage().
                hadPending = true;
                m.pending = false;
                m.failed = m.isUser();
            }
            state_.messages = std::move(loaded);
            // Keys are not cached, so the loaded messages need theirs before the page hears of
            // them.
            assignKeys();
            emit conversationReset();
            // Written back when the load corrected something, so the file holds the new marks and
            // paths too.
            if (hadPending || moved) spawn(saveToCache(), kCsConversationWhere);
            co_return;
        }
        // Tested on the list in memory, because a push may have added a message while the file was
        // being read.
        if (state_.messages.isEmpty()) {
            state_.messages.append(cs_chat::welcomeMessage(Clock::instance().now()));
            state_.showingWelcome = true;
            assignKeys();
            emit conversationReset();
        }
    } catch (const std::exception& e) {
        if (alive.gone()) co_return;
        isLoadingCache_ = false;
        Logger::logWarn(QStringLiteral("⚠️ 客服会话缓存解析失败，回退空会话: ") +
                        errorText(e));
        // A cache that cannot be read counts as an empty one, so the page still opens with the
        // welcome message.
        if (shown() && state_.messages.isEmpty()) {
            state_.messages.append(cs_chat::welcomeMessage(Clock::instance().now()));
            state_.showingWelcome = true;
            assignKeys();
            emit conversationReset();
        }
    }
}

QCoro::Task<> CsConversation::initChat() {
    const LifeGuard alive = lifeGuard(this);
    // The order matters: mergeHistory needs the cached ids, the clearing mark and the waiting
    // texts to tell new items from known ones.
    co_await loadCachedMessages();
    if (alive.gone()) co_return;
    co_await fetchServiceHistory();
}

QCoro::Task<> CsConversation::saveToCache() {
    // Until the stored conversation is read, the one in memory is not the whole of it: writing it
    // would replace the stored history.
    if (isLoadingCache_) co_return;
    // A copy now: the conversation may change while the worker writes.
    co_await CustomerServiceCacheManager::saveMessages(phone_, state_);
}

QCoro::Task<> CsConversation::clearAll() {
    if (state_.messages.isEmpty() || !shown()) co_return;
    // Only the device's copy is cleared here, so this mark is what makes the clearing last beyond
    // the next history fetch. It is set before the save below, which stores it.
    state_.lastClearedServerId = state_.maxServerId;
    state_.messages.clear();
    state_.showingWelcome = false;
    emit conversationReset();
    // The deletion is queued before the save, so the new file is the one that stays.
    spawn(CustomerServiceCacheManager::clearMessages(phone_), kCsConversationWhere);
    co_await saveToCache();
}

// ---- the socket ----

void CsConversation::connectCustomerServiceWs() {
    spawn(connectAttempt(), kCsConversationWhere);
}

QCoro::Task<> CsConversation::connectAttempt() {
    if (phone_.isEmpty() || disposed_) co_return;
    // Each attempt takes a new number. An attempt still waiting for a token, or a timer holding an
    // older number, then finds itself outdated.
    const int generation = ++wsGeneration_;
    const LifeGuard alive = lifeGuard(this);
    try {
        QString token =
            loginManager_ && loginManager_->session() ? loginManager_->session()->accessToken : QString();
        if (token.isEmpty()) {
            const RefreshStatus refreshed = co_await HttpService::refreshSession();
            if (alive.gone()) co_return;
            // The session is read anew, since it may have been replaced or ended during the
            // renewal.
            if (refreshed == RefreshStatus::success && loginManager_ && loginManager_->session())
                token = loginManager_->session()->accessToken;
        }
        // A newer attempt (or the page's end, or a pause) came while the token was renewed.
        if (disposed_ || generation != wsGeneration_ || isPaused_) co_return;
        if (token.isEmpty()) {
            // No socket that names the user only by the phone in its path: try again later.
            csConversationLogIgnored(QStringLiteral("没有访问令牌，客服通道暂不连接"));
            scheduleReconnectCheck(kReconnectAfterFailure, generation);
            co_return;
        }
        openChannel(token);
    } catch (const std::exception& e) {
        // The guard comes first here too: scheduling a check touches members and makes a ticker
        // that is a child of this object.
        if (alive.gone()) co_return;
        csConversationLogIgnored(errorText(e));
        scheduleReconnectCheck(kReconnectAfterFailure, generation);
    }
}

void CsConversation::openChannel(const QString& token) {
    // Only one socket is held at a time; the former one is closed before the next is made.
    dropChannel();
    const int generation = wsGeneration_;
    WebSocketChannel* socket = WebSocketChannel::create(this);
    if (!socket) {
        csConversationLogIgnored(QStringLiteral("客服通道组件无法加载"));
        scheduleReconnectCheck(kReconnectAfterFailure, generation);
        return;
    }
    channel_ = socket;
    // Every slot before open(): a frame that comes right after the handshake is not lost.
    connect(socket, &WebSocketChannel::connected, this, [this, socket] {
        // A signal from a socket that has since been replaced is dropped by this comparison.
        if (socket != channel_) return;
        // Tells the service which phone this socket stands for; a "registered" frame coming back
        // is passed on by handleFrame().
        Json frame = Json::object();
        frame["type"] = "register";
        frame["phone"] = json::str(phone_);
        socket->sendTextMessage(json::dump(frame));
    });
    connect(socket, &WebSocketChannel::textMessageReceived, this, [this, socket](const QString& text) {
        if (socket == channel_) handleFrame(text);
    });
    connect(socket, &WebSocketChannel::binaryMessageReceived, this, [this, socket](const QByteArray&) {
        if (socket == channel_) csConversationLogIgnored(QStringLiteral("客服通道收到二进制帧"));
    });
    // One broken connection may raise both failed and disconnected, and each schedules a check.
    // The first check to fire starts an attempt that raises wsGeneration_, so the second finds its
    // number outdated and stops.
    connect(socket, &WebSocketChannel::failed, this,
            [this, generation](const QString&) { scheduleReconnectCheck(kReconnectAfterClose, generation); });
    connect(socket, &WebSocketChannel::disconnected, this,
            [this, generation] { scheduleReconnectCheck(kReconnectAfterClose, generation); });

    socketUrl_ = ApiConfig::webSocketBaseUrl() + ApiConfig::customerServiceWsPath(phone_);
    QNetworkRequest request{QUrl(socketUrl_)};
    // The token travels in the header, so socketUrl_ holds nothing of it.
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    // The TLS settings have to be in place before open() begins the handshake.
    socket->setSslConfiguration(serviceTlsConfiguration(request.url()));
    socket->open(request);
}

void CsConversation::scheduleReconnectCheck(std::chrono::milliseconds delay, int generation) {
    if (disposed_) return;
    // The ticker is a child of this object and goes with it; otherwise it stops and deletes itself
    // at its first tick, so each check runs once.
    Ticker* check = TickerFactory::instance().create(this);
    connect(check, &Ticker::ticked, this, [this, check, generation] {
        check->stop();
        check->deleteLater();
        // Judged when the delay is over, not when it began: meanwhile the page may have paused or
        // closed, or another attempt may have started. After a pause setLifecycleState()
        // reconnects by itself.
        if (disposed_ || isPaused_ || generation != wsGeneration_ || !shown()) return;
        connectCustomerServiceWs();
    });
    check->start(delay);
}

void CsConversation::closeCustomerServiceWs() {
    dropChannel();
}

void CsConversation::dropChannel() {
    WebSocketChannel* socket = channel_;
    if (!socket) return;
    // Cleared before close(), so whatever looks at channel_ during the closing already finds no
    // socket.
    channel_ = nullptr;
    // The closing reports nothing more: the page closed it on purpose.
    disconnect(socket, nullptr, this, nullptr);
    socket->close();
    // Deferred, because deleting an object while one of its signals is still being delivered could
    // crash.
    socket->deleteLater();
}

void CsConversation::handleFrame(const QString& text) {
    const std::optional<Json> frame = json::parse(text);
    if (!frame || !frame->is_object()) {
        csConversationLogIgnored(QStringLiteral("客服通道的帧不是 JSON 对象"));
        return;
    }
    const Json& type = json::member(*frame, "type");
    // get_ref() below throws for a value that is not a string, and it stands outside the try
    // block.
    if (!type.is_string()) return;
    if (type.get_ref<const std::string&>() == "registered") {
        emit registered();
        return;
    }
    if (type.get_ref<const std::string&>() != "customer_service_message") return;
    // No exception may leave this method, as it runs inside a signal delivery. A frame with a
    // wrongly typed key is logged and dropped, and the socket stays open.
    try {
        const Json& inner = json::member(*frame, "message");
        const Json& payload = inner.is_object() ? inner : *frame;
        if (const std::optional<CsChatMessage> message =
                cs_chat::fromServer(payload, Clock::instance().now()))
            onCustomerServicePush(*message);
    } catch (const std::exception& e) {
        csConversationLogIgnored(errorText(e));
    }
}

void CsConversation::onCustomerServicePush(const CsChatMessage& message) {
    if (!shown()) return;
    // A message already known by its id ends here, without a reset, a scroll or another read
    // receipt.
    if (!cs_chat::mergePush(state_, message)) return;
    assignKeys();
    // The whole list is announced and not one new row, because the merge may have removed the
    // welcome message and sorted the new one into the middle.
    emit conversationReset();
    spawn(saveToCache(), kCsConversationWhere);
    emit scrollToBottomRequested();
    spawn(markAllRead(), kCsConversationWhere);
}

// ---- history, read state, life cycle ----

QCoro::Task<> CsConversation::fetchServiceHistory() {
    // Opening and resuming can both ask; a request made while another is under way is dropped.
    if (isFetchingHistory_) co_return;
    isFetchingHistory_ = true;
    const LifeGuard alive = lifeGuard(this);
    const ServiceResult result = co_await callService(
        ServiceMethod::get, ApiConfig::customerServiceHistoryPath(phone_), nullptr, strictReading());
    if (alive.gone()) co_return;
    // Cleared before the early returns below, or one failed fetch would block the later ones.
    isFetchingHistory_ = false;
    if (!shown() || !result.isOk()) co_return;
    // Null "data" counts as an empty history; any other value that is not an array leaves the
    // conversation as it is.
    if (!result.data.is_null() && !result.data.is_array()) co_return;
    const cs_chat::MergeResult merged = cs_chat::mergeHistory(
        state_, result.data.is_array() ? result.data : Json::array(), Clock::instance().now());
    if (merged.count > 0) {
        assignKeys();
        emit conversationReset();
    }
    spawn(saveToCache(), kCsConversationWhere);
    if (merged.count > 0) {
        emit scrollToBottomRequested();
        // What the history brought in is on screen now: a reply stored after the opening's read
        // receipt, whose push then comes as a copy already known, is read too.
        spawn(markAllRead(), kCsConversationWhere);
    }
}

QCoro::Task<> CsConversation::markAllRead() {
    if (phone_.isEmpty()) co_return;
    Json body = Json::object();
    body["phone"] = json::str(phone_);
    // The reply is not read; a failure changes nothing.
    co_await callService(ServiceMethod::post, kMarkReadPath, std::move(body),
                         {.timeout = std::chrono::seconds(10)});
}

QCoro::Task<> CsConversation::handleResume() {
    const LifeGuard alive = lifeGuard(this);
    co_await fetchServiceHistory();
    if (alive.gone()) co_return;
    spawn(markAllRead(), kCsConversationWhere);
    // Comes after the wait, during which the user may have started another send; in that case the
    // end of that send makes the retry.
    autoRetryPendingIfIdle();
}

void CsConversation::setLifecycleState(AppLifecycleState state) {
    switch (state) {
        case AppLifecycleState::resumed: {
            // Back from the focus elsewhere only: the open socket stays.
            const bool reconnect = isPaused_ || !channel_;
            // Has to be cleared before connecting: connectAttempt() opens no socket and
            // autoRetryPendingIfIdle() retries nothing while it is set.
            isPaused_ = false;
            spawn(handleResume(), kCsConversationWhere);
            if (reconnect) connectCustomerServiceWs();
            spawn(fetchAvatarFromServer(), kCsConversationWhere);
            return;
        }
        case AppLifecycleState::hidden:
        case AppLifecycleState::paused:
            // Hidden and paused may follow one another; the first does the work and the second
            // finds it done.
            if (isPaused_) return;
            isPaused_ = true;
            // Lets sendToServer() park a send that fails because of the background, instead of
            // showing it as failed.
            if (isSending_) sendInterrupted_ = true;
            closeCustomerServiceWs();
            // Saved now because the system may end the app in the background without further
            // notice.
            spawn(saveToCache(), kCsConversationWhere);
            return;
        case AppLifecycleState::inactive:
            // Losing the focus alone leaves the socket and a running send as they are.
            spawn(saveToCache(), kCsConversationWhere);
            return;
        case AppLifecycleState::detached:
            return;
    }
}

// ---- sending ----

int CsConversation::indexOfKey(quint64 key) const {
    // Merges, sorts and deletions move messages, so an index is good only until the next wait. The
    // result is -1 once the message was deleted or cleared.
    for (int i = 0; i < state_.messages.size(); ++i)
        if (state_.messages.at(i).key == key) return i;
    return -1;
}

// The path contains the phone, so it changes with the number; loadCachedMessages() passes it on so
// that moved media can be followed there.
QString CsConversation::keptMediaFolder() const {
    return AppPaths::instance().documentsDir() + QStringLiteral("/cs_chat_") + phone_;
}

// 0 stands for no key, hence the increment before the assignment. Messages that have a key keep
// it, so the page can follow them across a reset.
void CsConversation::assignKeys() {
    for (CsChatMessage& m : state_.messages)
        if (m.key == 0) m.key = ++nextKey_;
}

void CsConversation::setSending(bool sending) {
    if (isSending_ == sending) return;
    isSending_ = sending;
    emit sendingChanged(sending);
}

quint64 CsConversation::appendUserMessage(CsChatMessage message) {
    message.role = cs_chat::kUser;
    // Stamped with the current time and put at the end without a sort; the next merge sorts it
    // among the service's messages.
    message.time = Clock::instance().now();
    message.key = ++nextKey_;
    state_.messages.append(std::move(message));
    // Set before the reset, so a page that reacts to the signal already finds the send under way.
    setSending(true);
    emit conversationReset();
    return state_.messages.last().key;
}

QCoro::Task<> CsConversation::sendUserMessage(QString text) {
    // While a send is running the text is dropped, not queued, so the caller has to hold on to it.
    if (isSending_) co_return;
    const quint64 key = appendUserMessage(CsChatMessage{.type = QStringLiteral("text"), .content = text});
    emit scrollToBottomRequested();
    // Saved before the reply is awaited, so the text is not lost if the app ends during the send.
    spawn(saveToCache(), kCsConversationWhere);
    co_await sendToServer(key);
}

QCoro::Task<> CsConversation::addMediaMessage(QString type, QString path, int videoDuration) {
    if (isSending_ || !shown()) co_return;
    CsChatMessage message{.type = type};
    // Any type but "video" fills the image slot, from which sendRequest() then takes the file.
    if (type == u"video") {
        message.video = path;
        message.videoDuration = std::max(0, videoDuration);
    } else {
        message.image = path;
    }
    const quint64 key = appendUserMessage(std::move(message));
    spawn(saveToCache(), kCsConversationWhere);
    emit scrollToBottomRequested();
    co_await sendToServer(key);
}

QCoro::Task<> CsConversation::addVoiceMessage(QString path, int seconds) {
    if (isSending_ || !shown()) co_return;
    // A negative length becomes 0, and sendRequest() then leaves the duration field out.
    const quint64 key = appendUserMessage(
        CsChatMessage{.type = QStringLiteral("voice"), .audio = path, .audioDuration = std::max(0, seconds)});
    spawn(saveToCache(), kCsConversationWhere);
    emit scrollToBottomRequested();
    co_await sendToServer(key);
}

QCoro::Task<> CsConversation::retryMessage(quint64 key) {
    const int index = indexOfKey(key);
    // The message may have been deleted since the key was handed out, and a service message is not
    // the user's to send.
    if (isSending_ || index < 0 || !state_.messages.at(index).isUser()) co_return;
    state_.messages[index].failed = false;
    setSending(true);
    emit messageChanged(index);
    emit scrollToBottomRequested();
    co_await sendToServer(key);
}

QCoro::Task<> CsConversation::sendToServer(quint64 key) {
    // A new send starts without the mark. During a pause the mark is kept, so a marked send that
    // fails in the background is still parked.
    if (!isPaused_) sendInterrupted_ = false;
    int index = indexOfKey(key);
    if (index < 0) {
        // Deleted before its send began.
        setSending(false);
        co_return;
    }
    // Marked and saved before the request: if the app ends while it runs, loadCachedMessages()
    // finds the mark and turns it into failed.
    if (!state_.messages.at(index).pending) {
        state_.messages[index].pending = true;
        emit messageChanged(index);
        spawn(saveToCache(), kCsConversationWhere);
    }
    // A copy, because the list can be sorted, changed or cleared during the waits below.
    const CsChatMessage message = state_.messages.at(index);
    const LifeGuard alive = lifeGuard(this);
    const ServiceReadOptions reading{.missingCode = codes::kSupportSendFailed,
                                     .codeForm = CodeForm::anyNumber,
                                     .successFlagCounts = false};
    ServiceResult result;
    try {
        const cs_chat::CsSendRequest request = cs_chat::sendRequest(message, phone_);
        if (!request.multipart) {
            result = co_await callService(ServiceMethod::post, kSendPath, request.body,
                                          {.reading = reading, .timeout = kTextSendTimeout});
        } else {
            const HttpReply reply =
                co_await HttpService::uploadFile(kSendPath, request.fields, QStringLiteral("file"),
                                                 request.filePath, {.timeout = kMediaSendTimeout});
            result = readServiceReply(reply.statusCode, reply.body, reading);
        }
    } catch (const std::exception& e) {
        // Exceptions, including the one sendRequest() throws for media without a file, become a
        // network result, so the code below has one path for them.
        result = ServiceResult{ServiceStatus{.kind = ServiceStatus::Kind::network, .error = errorText(e)}};
    }
    if (alive.gone()) co_return;
    // Gone from the screen: the message stays pending; the page saved it so when it closed.
    if (!shown()) co_return;
    // Looked up again after the wait. If the message was deleted meanwhile, no message changes,
    // but errors are still raised and the sending state still ends.
    index = indexOfKey(key);
    // The service has answered, with yes or no, so nothing is parked: a refused message is marked
    // failed and waits for the user.
    if (result.isOk() || result.isRefused()) {
        if (index >= 0) {
            CsChatMessage& sent = state_.messages[index];
            sent.pending = false;
            sent.failed = !result.isOk();
            if (result.isOk()) {
                const Json& id = json::member(result.data, "id");
                // A reply without an integer id still counts as sent; a text can get its id later,
                // when mergeHistory binds it by content and time.
                if (id.is_number_integer()) {
                    sent.serverId = id.get<qint64>();
                    // Raised so that a later clearAll() covers the user's own message as well.
                    state_.maxServerId = std::max(state_.maxServerId, *sent.serverId);
                }
                // Done before the save below, so the cache names the file's new place.
                keepSentFile(sent);
            }
            emit messageChanged(index);
        }
        spawn(saveToCache(), kCsConversationWhere);
        if (!result.isOk()) emit errorRaised(ErrorCode::getMessage(int(result.code)));
    } else {
        if (!result.error.isEmpty()) csConversationLogIgnored(result.error);
        // The message stays pending and its key is remembered. The mark survives a return to the
        // foreground, so if the request fails only after that, the retry follows at the end of
        // this method.
        if (sendInterrupted_) {
            parkedKey_ = key;
            spawn(saveToCache(), kCsConversationWhere);
        } else {
            if (index >= 0) {
                state_.messages[index].pending = false;
                state_.messages[index].failed = true;
                emit messageChanged(index);
            }
            spawn(saveToCache(), kCsConversationWhere);
            emit errorRaised(kNetworkFailure);
        }
    }
    // Has to come before autoRetryPendingIfIdle(), which does nothing while a send is running.
    setSending(false);
    emit scrollToBottomRequested();
    autoRetryPendingIfIdle();
}

void CsConversation::autoRetryPendingIfIdle() {
    if (isPaused_ || isSending_ || !shown() || !parkedKey_) return;
    const quint64 key = *parkedKey_;
    // Given up before the retry starts, so the same send is not begun twice; if it is interrupted
    // again, sendToServer() parks it anew.
    parkedKey_.reset();
    spawn(retryMessage(key), kCsConversationWhere);
}

void CsConversation::keepSentFile(CsChatMessage& message) {
    // Only voice and image messages have a slot here; a video keeps the path it was sent from.
    std::optional<QString>* slot = message.type == u"voice"   ? &message.audio
                                   : message.type == u"image" ? &message.image
                                                              : nullptr;
    if (!slot || !*slot || (*slot)->isEmpty()) return;
    const QFileInfo file(**slot);
    const QString temporary = QDir::cleanPath(AppPaths::instance().tempDir());
    // Temporary files are moved because the system may clear them away; a picture picked from
    // elsewhere stays where it is.
    if (!file.isFile() || !QDir::cleanPath(file.absolutePath()).startsWith(temporary)) return;
    const QString folder = keptMediaFolder();
    const QString target = folder + u'/' + file.fileName();
    if (!QDir().mkpath(folder)) return;
    // A file of that name already in the folder is not overwritten. If the move fails, the message
    // goes on naming the temporary file.
    if (QFile::exists(target) || !QFile::rename(file.absoluteFilePath(), target)) {
        csConversationLogIgnored(QStringLiteral("已发送的文件未能移入会话目录：") + file.fileName());
        return;
    }
    *slot = target;
}

std::optional<CsChatMessage> CsConversation::deleteMessage(quint64 key, QStringList recordingFolders) {
    const int index = indexOfKey(key);
    if (index < 0 || !shown()) return std::nullopt;
    // A send of this message that is still running will find no index for its key and leave the
    // list alone.
    CsChatMessage removed = state_.messages.takeAt(index);
    if (parkedKey_ == key) parkedKey_.reset();
    emit conversationReset();
    // keepSentFile() moves sent recordings there, so a voice file may lie in this folder as well
    // as in the recorder's.
    recordingFolders.append(keptMediaFolder());
    if (cs_chat::isOwnRecording(removed, recordingFolders) && QFile::exists(*removed.audio)) {
        QFile file(*removed.audio);
        // A file that cannot be removed is logged; the message is gone from the list all the same.
        if (!file.remove()) csConversationLogIgnored(file.errorString());
    }
    spawn(saveToCache(), kCsConversationWhere);
    return removed;
}

// ---- the avatar ----

void CsConversation::refreshAvatarFromCache() {
    const QString url =
        loginManager_ && loginManager_->session() ? loginManager_->session()->avatarUrl : QString();
    spawn(applyAvatar(ApiConfig::resolveAvatarUrlSafe(url)), kCsConversationWhere);
}

QCoro::Task<> CsConversation::fetchAvatarFromServer() {
    if (phone_.isEmpty()) co_return;
    const LifeGuard alive = lifeGuard(this);
    const ServiceResult result =
        co_await callService(ServiceMethod::get, ApiConfig::userInfoPath(phone_), nullptr, strictReading());
    if (alive.gone() || !shown() || !result.isOk()) co_return;
    const QString url = ApiConfig::resolveAvatarUrlSafe(json::text(json::member(result.data, "avatar_url")));
    // The check is forced, since the address may be unchanged while the picture behind it is new.
    co_await applyAvatar(url, true);
}

QCoro::Task<> CsConversation::applyAvatar(QString url, bool forceVerify) {
    if (url.isEmpty()) {
        // An empty address clears the old one only when there is no local picture, so a picture on
        // screen survives a reply without an avatar.
        if (shown() && !avatarLocalPath_ && !avatarUrl_.isEmpty()) {
            avatarUrl_.clear();
            emit avatarChanged();
        }
        co_return;
    }
    if (!forceVerify && url == avatarUrl_ && avatarLocalPath_) co_return;
    const LifeGuard alive = lifeGuard(this);
    const std::optional<QString> path = co_await AvatarLocalCache::instance().ensureAvatar(url, forceVerify);
    if (alive.gone() || !shown()) co_return;
    // An unforced call that brought nothing new stays silent; a forced one goes on to the signal
    // even when address and path are equal.
    if (!forceVerify && path == avatarLocalPath_ && url == avatarUrl_) co_return;
    avatarUrl_ = url;
    avatarLocalPath_ = path;
    // The page reads the file again (the same path may hold a new picture).
    emit avatarChanged();
}

void CsConversation::applyAvatarLocal() {
    const QString url = ApiConfig::resolveAvatarUrlSafe(
        loginManager_ && loginManager_->session() ? loginManager_->session()->avatarUrl : QString());
    // Takes the path the cache has at this moment, without a download or a wait, and takes over an
    // empty one as well.
    const std::optional<QString> path = AvatarLocalCache::instance().cachedAvatarPath();
    if (!shown() || (url == avatarUrl_ && path == avatarLocalPath_)) return;
    avatarUrl_ = url;
    avatarLocalPath_ = path;
    emit avatarChanged();
}
