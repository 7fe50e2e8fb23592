#include "core/foundation/net/http_service.h"

#include "base/app_error.h"
#include "base/app_settings.h"
#include "base/error_code.h"
#include "base/log_mask.h"
#include "base/log_names.h"
#include "base/logger.h"
#include "base/seam.h"
#include "base/shared_ledger_text.h"
#include "base/spawn.h"
#include "base/test_reset.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/service_result.h"
#include "core/foundation/net/upload_content_guard.h"
#include "platform/loader_tables.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>
#include <QElapsedTimer>
#include <QFile>
#include <QFuture>
#include <QMutex>
#include <QNetworkReply>
#include <QPointer>
#include <QPromise>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>
#include <QtConcurrent>
#include <memory>
#include <utility>

using namespace std::chrono_literals;
using Headers = QList<QPair<QByteArray, QByteArray>>;

namespace {

const QString kRefreshPath = QStringLiteral("/mosstally/api/auth/refresh");
const QString kCheckPhonePrefix = QStringLiteral("/mosstally/api/check_phone/");
const QSet<QString> kPathsWithoutToken = {
    QStringLiteral("/mosstally/api/send_code"),
    QStringLiteral("/mosstally/api/send_code/register"),
    QStringLiteral("/mosstally/api/send_code/change_phone"),
    QStringLiteral("/mosstally/api/send_code/reset_password"),
    QStringLiteral("/mosstally/api/login"),
    QStringLiteral("/mosstally/api/login_by_code"),
    QStringLiteral("/mosstally/api/register"),
    QStringLiteral("/mosstally/api/change_password"),
    kRefreshPath,
};
const QString kReadOnlyNotice = sharedLedgerReadOnlyText();
const QString& kHttpServiceLogger = log_names::kHttp;
const char* const kTimedOutProperty = "mossTimedOut";
constexpr int kRequestBodyCap = 1000;
constexpr int kResponseBodyCap = 500;
// Bodies with more text than this are encoded, and masked for the log, on a worker thread, so a
// large request (a bill file) or reply never stalls the event loop.
constexpr qsizetype kLargeBodyBytes = 1024 * 1024;

// ---- network managers ----

NetworkAccessFactory* factoryOverride = nullptr;
// Rises with every factory swap, so a manager made by an earlier factory is never reused.
quint64 factoryGeneration = 0;

struct SharedManager {
    QPointer<QNetworkAccessManager> manager;
    quint64 generation = 0;
};

SharedManager& sharedManager() {
    static SharedManager shared;
    return shared;
}

// Owns a QObject for a coroutine's scope and hands it to the event loop for deletion, unless it is
// already gone (a manager takes its replies along).
template <class T>
class LaterDeleted {
public:
    explicit LaterDeleted(T* object) : object_(object) {}
    ~LaterDeleted() {
        if (object_) object_->deleteLater();
    }
    LaterDeleted(const LaterDeleted&) = delete;
    LaterDeleted& operator=(const LaterDeleted&) = delete;
    T* get() const { return object_.data(); }
    T* operator->() const { return object_.data(); }

private:
    QPointer<T> object_;
};

QNetworkAccessManager* newManager() {
    QNetworkAccessManager* manager = NetworkAccessFactory::instance().create();
    manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    manager->setAutoDeleteReplies(false);
    return manager;
}

// One manager for JSON requests, so connections are reused; it dies with the application.
QNetworkAccessManager* jsonManager() {
    SharedManager& shared = sharedManager();
    if (!shared.manager || shared.generation != factoryGeneration) {
        if (shared.manager) shared.manager->deleteLater();
        shared.manager = newManager();
        ownByApplication(shared.manager);
        shared.generation = factoryGeneration;
    }
    return shared.manager;
}

// ---- managers that live as long as the application ----

struct ApplicationManagers {
    QList<QPointer<QNetworkAccessManager>> managers;
    bool routineAdded = false;
};

ApplicationManagers& applicationManagers() {
    static ApplicationManagers instance;
    return instance;
}

// Runs from the application's destructor, before the application is gone.
void deleteApplicationManagers() {
    ApplicationManagers& owned = applicationManagers();
    owned.routineAdded = false;
    const QList<QPointer<QNetworkAccessManager>> managers = std::exchange(owned.managers, {});
    for (const QPointer<QNetworkAccessManager>& manager : managers) delete manager.data();
}

}  // namespace

void ownByApplication(QNetworkAccessManager* manager) {
    ApplicationManagers& owned = applicationManagers();
    owned.managers.removeAll(nullptr);
    owned.managers.append(manager);
    // Also a child, so that it goes with an application that never runs its clean-up routines.
    manager->setParent(QCoreApplication::instance());
    if (!owned.routineAdded) {
        qAddPostRoutine(deleteApplicationManagers);
        owned.routineAdded = true;
    }
}

QNetworkRequest serviceRequest(const QUrl& url, const QList<QPair<QByteArray, QByteArray>>& headers) {
    QNetworkRequest request(url);
    for (const auto& [name, value] : headers) request.setRawHeader(name, value);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    if (url.scheme().compare(u"https", Qt::CaseInsensitive) == 0)
        request.setSslConfiguration(serviceTlsConfiguration(url));
    return request;
}

namespace {

// ---- requests ----

// The authorities of the configured PEM file, read once per file; empty when it holds none.
QList<QSslCertificate> caFileCertificates(const QString& caFile) {
    // Read first on the start's worker, then on the event loop.
    static QMutex mutex;
    static QString loadedFrom;
    static QList<QSslCertificate> certificates;
    const QMutexLocker lock(&mutex);
    if (loadedFrom != caFile) {
        certificates = QSslCertificate::fromPath(caFile, QSsl::Pem);
        if (certificates.isEmpty())
            Logger::logWarn(QStringLiteral("受信任证书文件不可用，只信任系统证书：") + caFile,
                            {.logger = kHttpServiceLogger});
        loadedFrom = caFile;
    }
    return certificates;
}

int httpServiceDefaultPort(const QString& scheme) {
    return scheme == u"https" || scheme == u"wss" ? 443 : scheme == u"http" || scheme == u"ws" ? 80 : -1;
}

// The scheme of `url` with the WebSocket schemes counted as the HTTP ones they travel over.
QString httpServiceSchemeOf(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == u"wss" ? QStringLiteral("https") : scheme == u"ws" ? QStringLiteral("http") : scheme;
}

QUrl httpServiceAddressOf(const QString& path) {
    return QUrl(ApiConfig::baseUrl() + path);
}

QString encodeQuery(const QList<QPair<QString, QString>>& params) {
    QStringList parts;
    for (const auto& [key, value] : params)
        parts << QString::fromLatin1(QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value));
    return parts.join(u'&');
}

QString accessToken() {
    if (!HttpService::accessTokenProvider) return {};
    return HttpService::accessTokenProvider().value_or(QString());
}

Headers authHeader(bool requiresAuth) {
    if (!requiresAuth) return {};
    const QString token = accessToken();
    if (token.isEmpty()) return {};
    return {{"Authorization", "Bearer " + token.toUtf8()}};
}

Headers buildHeaders(bool requiresAuth) {
    return Headers{{"Content-Type", "application/json; charset=utf-8"}} + authHeader(requiresAuth);
}

// ---- replies ----

// Failures below HTTP: no connection, TLS refused, connection lost, proxy trouble, a broken
// protocol. Everything else that came with a status is an answer of the service.
bool isTransportError(QNetworkReply::NetworkError error) {
    const int code = int(error);
    // ContentReSendError: the connection was lost after a one-shot body went out (see OneShotBody).
    return (code >= 1 && code <= 199) || error == QNetworkReply::ProtocolUnknownError ||
           error == QNetworkReply::ProtocolFailure || error == QNetworkReply::ContentReSendError;
}

// A body up to this size is put together on the event loop; a larger one on a worker.
constexpr qsizetype kBodyJoinedInPlace = 1024 * 1024;

// Waits for the reply within `limit`; with `freshLimitForBody` the limit covers the reply head
// and starts again for the rest. Aborts and throws TimeoutError when it passes.
QCoro::Task<HttpReply> awaitReply(QNetworkReply* reply, std::chrono::milliseconds limit,
                                  bool freshLimitForBody) {
    Ticker* timer = RequestLimitTimers::instance().create(reply);
    QObject::connect(timer, &Ticker::ticked, reply, [reply, timer] {
        timer->stop();
        reply->setProperty(kTimedOutProperty, true);
        reply->abort();
    });
    if (freshLimitForBody)
        QObject::connect(reply, &QNetworkReply::metaDataChanged, timer,
                         [timer, limit] { timer->start(limit); });
    timer->start(limit);
    // The body is taken piece by piece as it arrives and put together off the event loop. Copied
    // out whole at the end, or grown in one buffer as it came, a reply of tens of megabytes held
    // the event loop for hundreds of milliseconds: megabytes of fresh pages touched at once.
    auto pieces = std::make_shared<QByteArrayList>();
    QObject::connect(reply, &QIODevice::readyRead, reply,
                     [reply, pieces] { pieces->append(reply->readAll()); });
    co_await reply;
    timer->stop();
    if (reply->property(kTimedOutProperty).toBool())
        throw TimeoutError(QStringLiteral("请求超时（超过%1毫秒）").arg(limit.count()));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The head came, then the connection was lost in the body: a reply cut off.
    if (status.isValid() && isTransportError(reply->error()))
        throw ReplyCutOffError(QStringLiteral("响应没有收完整：") + reply->errorString());
    if (!status.isValid() || isTransportError(reply->error()))
        throw NetworkError(QStringLiteral("网络请求失败：") + reply->errorString());
    HttpReply out;
    out.statusCode = status.toInt();
    out.headers = reply->rawHeaderPairs();
    pieces->append(reply->readAll());
    qsizetype size = 0;
    for (const QByteArray& piece : std::as_const(*pieces)) size += piece.size();
    if (size <= kBodyJoinedInPlace)
        out.body = pieces->join();
    else
        out.body = co_await QtConcurrent::run([pieces] { return pieces->join(); });
    co_return out;
}

// A request body that can be read once only. When a connection closes before any reply, Qt sends
// the request again on its own, fresh connection or not; that must never happen to a POST (a
// second save, a second SMS, a rotated refresh token used twice). Qt resends only a body it can
// rewind, so a body it cannot makes the lost exchange end with ContentReSendError instead.
class OneShotBody : public QIODevice {
public:
    explicit OneShotBody(QByteArray bytes, QObject* parent) : QIODevice(parent), bytes_(std::move(bytes)) {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    // Quietly refused: Qt asks for a rewind only to send the body again.
    bool reset() override { return false; }
    qint64 bytesAvailable() const override { return bytes_.size() - position_ + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 max) override {
        const qint64 count = std::min(max, qint64(bytes_.size()) - position_);
        if (count <= 0) return -1;
        memcpy(data, bytes_.constData() + position_, size_t(count));
        position_ += count;
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray bytes_;
    qint64 position_ = 0;
};

QCoro::Task<HttpReply> sendJson(QByteArray method, QUrl url, Headers headers, QByteArray body,
                                std::chrono::milliseconds timeout) {
    if (url.scheme() == u"https") co_await prepareServiceTls();
    QNetworkRequest request = serviceRequest(url, headers);
    QNetworkAccessManager* manager = jsonManager();
    QNetworkReply* sent = nullptr;
    if (method == "GET") {
        sent = manager->get(request);
    } else {
        // Unbuffered, so Qt reads the body from the device itself and cannot rewind it.
        request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
        request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        auto* device = new OneShotBody(body, nullptr);
        sent = manager->post(request, device);
        device->setParent(sent);
    }
    LaterDeleted<QNetworkReply> reply(sent);
    co_return co_await awaitReply(reply.get(), timeout, false);
}

HttpReply writeGuardReply() {
    Json body = Json::object();
    body["code"] = codes::kLedgerReadOnly;
    body["success"] = false;
    body["message"] = ErrorCode::getMessage(codes::kLedgerReadOnly).toStdString();
    return HttpReply{403, {{"content-type", "application/json; charset=utf-8"}}, json::dumpBytes(body)};
}

bool shouldBlockLedgerWrite(const QString& path, const Json& body) {
    return HttpService::isReadOnlyLedgerWrite && HttpService::isReadOnlyLedgerWrite(path, body);
}

void notifyReadOnly() {
    if (HttpService::onNotice) HttpService::onNotice(kReadOnlyNotice);
}

qint64 elapsedMs(const QElapsedTimer& clock) {
    return clock.nsecsElapsed() / 1000 / 1000;
}

// ---- logging ----

bool infoEnabled() {
    return logSeverity(LogLevel::info) >= logSeverity(Logger::instance().level());
}

QString headersText(const Headers& headers) {
    QStringList parts;
    for (const auto& [name, value] : headers) {
        const QString key = QString::fromLatin1(name);
        parts << key + QStringLiteral(": ") + maskHeaderValue(key, QString::fromUtf8(value));
    }
    return parts.join(QStringLiteral("，"));
}

LogCtx withEntry(LogCtx ctx, const QString& key, const QVariant& value) {
    ctx.append({key, value});
    return ctx;
}

void logRequest(const QString& requestId, const QByteArray& method, const QUrl& url, const Headers& headers,
                const QString& bodyText) {
    if (!infoEnabled()) return;
    LogCtx ctx{{QStringLiteral("request_id"), requestId},
               {QStringLiteral("method"), QString::fromLatin1(method)},
               {QStringLiteral("path"), url.path()}};
    if (url.hasQuery()) ctx.append({QStringLiteral("query"), maskQuery(url.query())});
    const QString methodText = QString::fromLatin1(method);
    Logger::logInfo(QStringLiteral("发送请求：") + methodText + u' ' + maskUrlText(url.toString()),
                    {.ctx = ctx, .logger = kHttpServiceLogger});
    Logger::logInfo(QStringLiteral("请求头"),
                    {.ctx = withEntry(ctx, QStringLiteral("headers"), headersText(headers)),
                     .logger = kHttpServiceLogger});
    if (!bodyText.isEmpty())
        Logger::logInfo(QStringLiteral("请求体"), {.ctx = withEntry(ctx, QStringLiteral("body"), bodyText),
                                                   .logger = kHttpServiceLogger});
}

// Logger::truncate(QString::fromUtf8(utf8), cap) for valid UTF-8, without converting more than
// the part that is shown.
QString cappedText(const QByteArray& utf8, int cap) {
    const Utf8Head head = utf8Head(utf8, cap);
    return Logger::truncate(QString::fromUtf8(utf8.left(head.bytes)), head.units, cap);
}

// A JSON body as logged: masked member by member, in its own order, capped at `cap` characters.
QString maskedBodyText(const Json& body, int cap) {
    return cappedText(json::dumpBytes(maskJsonValue(body)), cap);
}

// A reply body as logged: its first `cap` characters, masked; the rest is only counted.
QString maskedReplyText(const QByteArray& body, int cap) {
    return maskedExcerpt(body, cap);
}

// Whether the strings of the value hold more than `limit` bytes in all; stops as soon as they do.
bool holdsMoreText(const Json& value, qsizetype& limit) {
    if (value.is_string()) {
        limit -= qsizetype(value.get_ref<const std::string&>().size());
        return limit < 0;
    }
    if (value.is_structured())
        for (const Json& element : value)
            if (holdsMoreText(element, limit)) return true;
    return false;
}

bool isLargeBody(const Json& body) {
    qsizetype limit = kLargeBodyBytes;
    return holdsMoreText(body, limit);
}

struct EncodedBody {
    QByteArray payload;
    QString logText;
};

EncodedBody encodeBody(const Json& body, bool logging) {
    EncodedBody encoded{json::dumpBytes(body), QString()};
    if (logging) encoded.logText = maskedBodyText(body, kRequestBodyCap);
    return encoded;
}

void logResponse(const QString& requestId, const QByteArray& method, const QUrl& url, const HttpReply& reply,
                 qint64 elapsed, std::optional<QString> bodyText = std::nullopt) {
    if (!infoEnabled()) return;
    const QString methodText = QString::fromLatin1(method);
    const LogCtx ctx{{QStringLiteral("request_id"), requestId},
                     {QStringLiteral("method"), methodText},
                     {QStringLiteral("path"), url.path()},
                     {QStringLiteral("status"), reply.statusCode},
                     {QStringLiteral("elapsed_ms"), elapsed}};
    Logger::logInfo(QStringLiteral("接收响应：%1 ").arg(reply.statusCode) + methodText + u' ' +
                        maskUrlText(url.toString()),
                    {.ctx = ctx, .logger = kHttpServiceLogger});
    Logger::logInfo(QStringLiteral("响应头"),
                    {.ctx = withEntry(ctx, QStringLiteral("headers"), headersText(reply.headers)),
                     .logger = kHttpServiceLogger});
    if (!reply.body.isEmpty() && HttpService::isTextualResponse(reply.headers))
        Logger::logInfo(
            QStringLiteral("响应体"),
            {.ctx = withEntry(ctx, QStringLiteral("body"),
                              bodyText ? *bodyText : maskedReplyText(reply.body, kResponseBodyCap)),
             .logger = kHttpServiceLogger});
}

// ---- refresh ----

struct RefreshSlot {
    std::optional<QFuture<RefreshStatus>> future;
    quint64 generation = 0;
    // The refresh token the service last refused. A 401 that arrives after that refusal, before
    // the session is cleared, would otherwise send the same token again; the service takes a
    // replayed token for a stolen one.
    QString refusedToken;
};

RefreshSlot& refreshSlot() {
    static RefreshSlot slot;
    return slot;
}

QCoro::Task<> expireSession() {
    if (HttpService::onSessionExpired) co_await HttpService::onSessionExpired();
}

// After a 401: one refresh (shared with whoever else is waiting), then at most one repeat.
// Returns the repeated reply, or nothing when the 401 stands.
template <class Resend>
QCoro::Task<std::optional<HttpReply>> refreshAndRepeat(Resend resend) {
    const RefreshStatus status = co_await HttpService::refreshSession();
    if (status == RefreshStatus::success) co_return co_await resend();
    if (status == RefreshStatus::invalidToken) co_await expireSession();
    co_return std::nullopt;
}

QCoro::Task<RefreshStatus> doRefresh() {
    try {
        const QString token = HttpService::refreshTokenProvider
                                  ? HttpService::refreshTokenProvider().value_or(QString())
                                  : QString();
        if (token.isEmpty() || token == refreshSlot().refusedToken) co_return RefreshStatus::invalidToken;

        Json request = Json::object();
        request["refresh_token"] = token.toStdString();
        const HttpReply reply = co_await HttpService::post(kRefreshPath, request, {.requiresAuth = false});

        const ServiceResult envelope = readServiceReply(reply.statusCode, reply.body, {.missingCode = -1});
        const bool decoded = envelope.answered();
        if (!decoded) {
            Logger::logWarn(QStringLiteral("刷新令牌响应解析失败，按服务暂时不可用处理：") + envelope.error,
                            {.ctx = {{QStringLiteral("event"), QStringLiteral("refresh_body_invalid")},
                                     {QStringLiteral("status"), reply.statusCode}},
                             .logger = kHttpServiceLogger});
        }

        if (reply.statusCode == 200 && envelope.isOk()) {
            const Json data = envelope.data.is_object() ? envelope.data : Json::object();
            if (HttpService::onTokensRefreshed) co_await HttpService::onTokensRefreshed(data);
            co_return RefreshStatus::success;
        }
        if (envelope.code == codes::kTokenInvalid || envelope.code == codes::kTokenExpired) {
            refreshSlot().refusedToken = token;
            co_return RefreshStatus::invalidToken;
        }
        if (reply.statusCode == 401 && !decoded) {
            Logger::logWarn(
                QStringLiteral("刷新令牌返回 401 但响应体不符合协议，按服务暂时不可用处理（不清登录态）"),
                {.ctx = {{QStringLiteral("event"), QStringLiteral("refresh_401_unparsable")}},
                 .logger = kHttpServiceLogger});
            co_return RefreshStatus::serverUnavailable;
        }
        if (reply.statusCode == 401) {
            refreshSlot().refusedToken = token;
            co_return RefreshStatus::invalidToken;
        }
        Logger::logWarn(QStringLiteral("刷新令牌未成功但登录态仍有效，保持登录态稍后重试"),
                        {.ctx = {{QStringLiteral("event"), QStringLiteral("refresh_service_unavailable")},
                                 {QStringLiteral("status"), reply.statusCode},
                                 {QStringLiteral("code"), envelope.code}},
                         .logger = kHttpServiceLogger});
        co_return RefreshStatus::serverUnavailable;
    } catch (const std::exception& e) {
        Logger::logWarn(QStringLiteral("刷新令牌网络异常，保持登录态稍后重试：") + errorText(e),
                        {.ctx = {{QStringLiteral("event"), QStringLiteral("refresh_network_error")}},
                         .logger = kHttpServiceLogger});
        co_return RefreshStatus::networkError;
    }
}

QCoro::Task<> runRefresh(std::shared_ptr<QPromise<RefreshStatus>> promise, quint64 generation) {
    const RefreshStatus status = co_await doRefresh();
    RefreshSlot& slot = refreshSlot();
    if (slot.generation == generation) slot.future.reset();
    promise->addResult(status);
    promise->finish();
}

// ---- uploads ----

// A value for a quoted multipart header parameter: UTF-8 as it is (so Chinese names survive), with
// the three characters that could break out of the quotes percent-encoded.
QByteArray quotedParameter(const QString& value) {
    QByteArray bytes = value.toUtf8();
    bytes.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return '"' + bytes + '"';
}

using Fields = QList<QPair<QString, QString>>;
using Progress = std::function<void(qint64, qint64)>;

// A multipart/form-data body streamed once from its pieces: literal bytes and files read from disk
// as they are sent. Like OneShotBody it cannot be rewound, so a lost upload is never sent again by
// Qt behind the caller's back (a second attachment); files stay on disk rather than in memory.
class MultipartBody : public QIODevice {
public:
    explicit MultipartBody(QObject* parent) : QIODevice(parent) {}

    void addBytes(QByteArray bytes) { pieces_.push_back({std::move(bytes), nullptr, 0}); }
    // False with `error` when the file cannot be opened.
    bool addFile(const QString& path, QString* error) {
        auto file = std::make_shared<QFile>(path);
        if (!file->open(QIODevice::ReadOnly)) {
            *error = file->errorString();
            return false;
        }
        pieces_.push_back({QByteArray(), file, file->size()});
        return true;
    }
    qint64 totalSize() const {
        qint64 total = 0;
        for (const Piece& piece : pieces_) total += piece.file ? piece.fileSize : piece.bytes.size();
        return total;
    }
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 bytesAvailable() const override { return totalSize() - sent_ + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 max) override {
        qint64 done = 0;
        while (done < max && current_ < pieces_.size()) {
            Piece& piece = pieces_[current_];
            const qint64 size = piece.file ? piece.fileSize : piece.bytes.size();
            const qint64 want = std::min(max - done, size - offset_);
            qint64 got = 0;
            if (piece.file) {
                got = piece.file->read(data + done, want);
                // A file that shrank since its size was announced cannot fill the body.
                if (got <= 0 && want > 0) return done > 0 ? done : -1;
            } else {
                memcpy(data + done, piece.bytes.constData() + offset_, size_t(want));
                got = want;
            }
            done += got;
            offset_ += got;
            if (offset_ >= size) {
                ++current_;
                offset_ = 0;
            }
        }
        sent_ += done;
        return done > 0 || current_ < pieces_.size() ? done : -1;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    struct Piece {
        QByteArray bytes;
        std::shared_ptr<QFile> file;
        qint64 fileSize = 0;
    };
    std::vector<Piece> pieces_;
    size_t current_ = 0;
    qint64 offset_ = 0;
    qint64 sent_ = 0;
};

// Builds the multipart body over the files (streamed from disk, opened afresh for every send) and
// sends it on a manager of its own, closed when the upload ends.
QCoro::Task<HttpReply> sendMultipart(QUrl url, bool requiresAuth, Fields fields, QString fileFieldName,
                                     QStringList filePaths, Progress onProgress,
                                     std::chrono::milliseconds timeout) {
    if (url.scheme() == u"https") co_await prepareServiceTls();
    QStringList fileNames;
    for (const QString& filePath : filePaths) fileNames << co_await resolveUploadFileName(filePath);

    const QByteArray boundary =
        "moss_boundary_" +
        QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0');
    auto* body = new MultipartBody(nullptr);
    for (const auto& [name, value] : fields)
        body->addBytes("--" + boundary + "\r\nContent-Disposition: form-data; name=" + quotedParameter(name) +
                       "\r\n\r\n" + value.toUtf8() + "\r\n");
    for (qsizetype i = 0; i < filePaths.size(); ++i) {
        body->addBytes("--" + boundary + "\r\nContent-Disposition: form-data; name=" +
                       quotedParameter(fileFieldName) + "; filename=" + quotedParameter(fileNames[i]) +
                       "\r\nContent-Type: application/octet-stream\r\n\r\n");
        QString error;
        if (!body->addFile(filePaths[i], &error)) {
            delete body;
            throw AppError(QStringLiteral("上传文件读取失败：") + error);
        }
        body->addBytes("\r\n");
    }
    body->addBytes("--" + boundary + "--\r\n");
    body->open(QIODevice::ReadOnly);

    QNetworkRequest request = serviceRequest(url, authHeader(requiresAuth));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "multipart/form-data; boundary=" + boundary);
    request.setHeader(QNetworkRequest::ContentLengthHeader, body->totalSize());
    request.setRawHeader("MIME-Version", "1.0");
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    LaterDeleted<QNetworkAccessManager> manager(newManager());
    LaterDeleted<QNetworkReply> reply(manager->post(request, body));
    body->setParent(reply.get());
    if (onProgress) {
        // Qt cannot know the size of a body it streams; the announced length is the total.
        QObject::connect(
            reply.get(), &QNetworkReply::uploadProgress, reply.get(),
            [onProgress, total = body->totalSize(), last = qint64(-1)](qint64 sent, qint64) mutable {
                if (total <= 0 || sent <= last || sent > total) return;
                last = sent;
                onProgress(sent, total);
            });
    }
    co_return co_await awaitReply(reply.get(), timeout, true);
}

QCoro::Task<HttpReply> uploadMultipartFiles(QString path, Fields fields, QString fileFieldName,
                                            QStringList filePaths, Progress onProgress,
                                            std::chrono::milliseconds timeout) {
    const QUrl url = httpServiceAddressOf(path);
    const QString requestId = Logger::generateRequestId();
    QElapsedTimer clock;
    clock.start();
    const bool requiresAuth = HttpService::pathRequiresAuth(path);

    // Uploads are judged by their "ledger" text field alone.
    Json guardBody = Json::object();
    for (const auto& [name, value] : fields)
        if (name == u"ledger") guardBody["ledger"] = value.toStdString();
    if (shouldBlockLedgerWrite(path, guardBody)) {
        notifyReadOnly();
        const HttpReply reply = writeGuardReply();
        logResponse(requestId, "POST", url, reply, 0);
        co_return reply;
    }

    QStringList fieldNames;
    for (const auto& field : fields) fieldNames << field.first;
    logRequest(requestId, "POST", url, {{"Content-Type", "multipart/form-data"}},
               Logger::truncate(
                   maskText(QStringLiteral("multipart: fields=(") + fieldNames.join(QStringLiteral(", ")) +
                            QStringLiteral("), file=") + fileFieldName + QStringLiteral(", files=") +
                            QString::number(filePaths.size())),
                   kRequestBodyCap));

    const auto send = [=] {
        return sendMultipart(url, requiresAuth, fields, fileFieldName, filePaths, onProgress, timeout);
    };
    HttpReply reply = co_await send();
    if (requiresAuth && reply.statusCode == 401) {
        if (auto repeated = co_await refreshAndRepeat(send)) reply = std::move(*repeated);
    }
    logResponse(requestId, "POST", url, reply, elapsedMs(clock));
    if (reply.statusCode == 200 && HttpService::onPostAnswered)
        HttpService::onPostAnswered(path, json::text(guardBody, "ledger"));
    co_return reply;
}

// The flow of get and post: log, guard (post), send, refresh once on 401, log the reply.
QCoro::Task<HttpReply> runJson(QByteArray method, QString path, QUrl url, bool requiresAuth,
                               std::optional<Json> body, std::chrono::milliseconds timeout) {
    const bool logging = infoEnabled();
    const bool blocked = body && shouldBlockLedgerWrite(path, *body);
    const QString ledgerOfPost = body ? json::text(*body, "ledger") : QString();
    EncodedBody encoded;
    if (body && isLargeBody(*body)) {
        encoded = co_await QtConcurrent::run(
            [large = std::move(*body), logging] { return encodeBody(large, logging); });
    } else if (body) {
        encoded = encodeBody(*body, logging);
    }
    const QByteArray payload = encoded.payload;
    const QString requestId = Logger::generateRequestId();
    QElapsedTimer clock;
    clock.start();
    logRequest(requestId, method, url, buildHeaders(requiresAuth), encoded.logText);

    if (blocked) {
        notifyReadOnly();
        const HttpReply reply = writeGuardReply();
        logResponse(requestId, method, url, reply, 0);
        co_return reply;
    }

    // Headers are built afresh for every send, so the repeat carries the renewed token.
    const auto send = [=] { return sendJson(method, url, buildHeaders(requiresAuth), payload, timeout); };
    HttpReply reply = co_await send();
    if (requiresAuth && reply.statusCode == 401) {
        if (auto repeated = co_await refreshAndRepeat(send)) reply = std::move(*repeated);
    }
    std::optional<QString> replyText;
    if (infoEnabled() && reply.body.size() > kLargeBodyBytes && HttpService::isTextualResponse(reply.headers))
        replyText = co_await QtConcurrent::run(
            [bytes = reply.body] { return maskedReplyText(bytes, kResponseBodyCap); });
    logResponse(requestId, method, url, reply, elapsedMs(clock), replyText);
    if (method == "POST" && reply.statusCode == 200 && HttpService::onPostAnswered)
        HttpService::onPostAnswered(path, ledgerOfPost);
    co_return reply;
}

}  // namespace

bool isServiceOrigin(const QUrl& url) {
    const QUrl base(ApiConfig::baseUrl());
    const QString scheme = httpServiceSchemeOf(url);
    return !url.host().isEmpty() && scheme == httpServiceSchemeOf(base) &&
           url.host().compare(base.host(), Qt::CaseInsensitive) == 0 &&
           url.port(httpServiceDefaultPort(scheme)) == base.port(httpServiceDefaultPort(scheme));
}

QSslConfiguration serviceTlsConfiguration(const QUrl& url) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    const QString caFile = AppSettings::instance().caFile();
    if (caFile.isEmpty() || !isServiceOrigin(url)) return tls;
    // Setting the list turns off the system's on-demand loading: the private service is trusted on
    // its own authority alone, and the system store is never decoded for it.
    const QList<QSslCertificate> own = caFileCertificates(caFile);
    if (!own.isEmpty()) tls.setCaCertificates(own);
    return tls;
}

QFuture<void> prepareServiceTls() {
    static const QFuture<void> prepared = QtConcurrent::run([caFile = AppSettings::instance().caFile()] {
        (void)QSslConfiguration::defaultConfiguration();
        if (!caFile.isEmpty()) (void)caFileCertificates(caFile);
        // The TLS libraries are in: the loader's tables of theirs (and of those linked in) go.
        releaseLoaderTables();
    });
    return prepared;
}

// ---- HttpReply ----

QByteArray HttpReply::header(QByteArrayView name) const {
    for (const auto& [key, value] : headers)
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

QString HttpReply::text() const {
    return QString::fromUtf8(body);
}

// ---- NetworkAccessFactory ----

QNetworkAccessManager* NetworkAccessFactory::create() {
    return new QNetworkAccessManager();
}

NetworkAccessFactory& NetworkAccessFactory::instance() {
    static NetworkAccessFactory real;
    return factoryOverride ? *factoryOverride : real;
}

NetworkAccessFactory* NetworkAccessFactory::setInstance(NetworkAccessFactory* fake) {
    NetworkAccessFactory* previous = factoryOverride;
    factoryOverride = fake;
    ++factoryGeneration;
    return previous;
}

// ---- RequestLimitTimers ----

using RequestLimitSlot = SeamSlot<RequestLimitTimers, RequestLimitTimers>;

RequestLimitTimers& RequestLimitTimers::instance() {
    return RequestLimitSlot::get();
}
RequestLimitTimers* RequestLimitTimers::setInstance(RequestLimitTimers* fake) {
    return RequestLimitSlot::set(fake);
}

// ---- HttpService ----

QCoro::Task<HttpReply> HttpService::get(const QString& path, const HttpGetOptions& options) {
    // Everything the flow needs is copied before the first suspension: callers may pass temporaries.
    QUrl url = httpServiceAddressOf(path);
    if (options.queryParams) url.setQuery(encodeQuery(*options.queryParams));
    const bool requiresAuth = options.requiresAuth.value_or(pathRequiresAuth(path));
    return runJson("GET", path, url, requiresAuth, std::nullopt, 10s);
}

QCoro::Task<HttpReply> HttpService::post(const QString& path, const Json& body,
                                         const HttpPostOptions& options) {
    const bool requiresAuth = options.requiresAuth.value_or(pathRequiresAuth(path));
    return runJson("POST", path, httpServiceAddressOf(path), requiresAuth, body, options.timeout);
}

QCoro::Task<HttpReply> HttpService::post(const QString& path, Json&& body, const HttpPostOptions& options) {
    const bool requiresAuth = options.requiresAuth.value_or(pathRequiresAuth(path));
    return runJson("POST", path, httpServiceAddressOf(path), requiresAuth, std::move(body), options.timeout);
}

QCoro::Task<HttpReply> HttpService::uploadFile(QString path, QList<QPair<QString, QString>> fields,
                                               QString fileFieldName, QString filePath,
                                               HttpUploadOptions options) {
    const QString pathCopy = path;
    QList<QPair<QString, QString>> sentFields = fields;
    const QString fieldName = fileFieldName;
    const QString file = filePath;
    const HttpUploadOptions opts = options;
    for (auto& field : sentFields) {
        if (field.first == u"name") field.second = co_await resolveUploadDisplayName(file, field.second);
    }
    QStringList files;
    files.append(file);
    co_return co_await uploadMultipartFiles(pathCopy, sentFields, fieldName, files, opts.onProgress,
                                            opts.timeout);
}

QCoro::Task<HttpReply> HttpService::uploadFiles(const QString& path,
                                                const QList<QPair<QString, QString>>& fields,
                                                const QStringList& filePaths) {
    return uploadMultipartFiles(path, fields, QStringLiteral("image"), filePaths, {}, 120s);
}

QCoro::Task<RefreshStatus> refreshStoredSession() {
    co_return co_await HttpService::refreshSession();
}

QCoro::Task<RefreshStatus> HttpService::refreshSession() {
    RefreshSlot& slot = refreshSlot();
    QFuture<RefreshStatus> future;
    if (slot.future) {
        future = *slot.future;
    } else {
        auto promise = std::make_shared<QPromise<RefreshStatus>>();
        promise->start();
        future = promise->future();
        slot.future = future;
        const quint64 generation = ++slot.generation;
        // Not awaited here: every caller, this one included, waits on the shared future.
        spawn(runRefresh(promise, generation), QStringLiteral("刷新令牌"));
    }
    co_return co_await future;
}

void HttpService::resetForTesting() {
    accessTokenProvider = {};
    refreshTokenProvider = {};
    onTokensRefreshed = {};
    onSessionExpired = {};
    currentLedgerReadOnly = {};
    ledgerReadOnlyByName = {};
    ledgerReadOnlyById = {};
    isReadOnlyLedgerWrite = {};
    onNotice = {};
    onPostAnswered = {};
    RefreshSlot& slot = refreshSlot();
    slot.future.reset();
    slot.refusedToken.clear();
    ++slot.generation;
    SharedManager& shared = sharedManager();
    if (shared.manager) shared.manager->deleteLater();
    shared.manager = nullptr;
}

bool HttpService::pathRequiresAuth(const QString& path) {
    return !kPathsWithoutToken.contains(path) && !path.startsWith(kCheckPhonePrefix);
}

bool HttpService::isTextualResponse(const QList<QPair<QByteArray, QByteArray>>& headers) {
    QByteArray contentType;
    for (const auto& [name, value] : headers) {
        if (QByteArrayView(name).compare("content-type", Qt::CaseInsensitive) == 0) {
            contentType = value.trimmed().toLower();
            break;
        }
    }
    if (contentType.isEmpty()) return true;
    for (const char* marker : {"json", "text", "xml", "javascript", "x-www-form-urlencoded"})
        if (contentType.contains(marker)) return true;
    return false;
}

MOSS_TEST_RESET(HttpService::resetForTesting)
