#pragma once

#include "base/json_util.h"
#include "base/ticker.h"
#include "core/foundation/net/session_refresh.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPair>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

// A reply of the service as it came: status, headers and body, whatever the status.
struct HttpReply {
    int statusCode = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The first header of that name, compared without regard to case; "" when absent.
    QByteArray header(QByteArrayView name) const;
    // The body as UTF-8 text.
    QString text() const;
};

struct HttpGetOptions {
    // When given, they replace any query written into the path.
    std::optional<QList<QPair<QString, QString>>> queryParams;
    // When not given, the path decides (sign-in, code, check and refresh paths go without token).
    std::optional<bool> requiresAuth;
};

struct HttpPostOptions {
    std::optional<bool> requiresAuth;
    // Limit for the whole exchange.
    std::chrono::milliseconds timeout{10000};
};

struct HttpUploadOptions {
    // Bytes of the whole multipart body handed to the connection so far, and its total.
    std::function<void(qint64 sent, qint64 total)> onProgress;
    // Limit for the reply head; the rest of the reply gets the same again.
    std::chrono::milliseconds timeout{60000};
};

// Where HttpService gets its network managers: one shared by JSON requests, a fresh one for every
// upload. Tests install a factory whose managers answer with scripted replies.
class NetworkAccessFactory {
public:
    virtual ~NetworkAccessFactory() = default;
    // A new manager, owned by the caller.
    virtual QNetworkAccessManager* create();

    static NetworkAccessFactory& instance();
    static NetworkAccessFactory* setInstance(NetworkAccessFactory* fake);
};

// Where the time limits of requests get their timers (a request's limit has passed at its ticker's
// first tick): real ones, or in a test tickers it fires by hand, so that a limit passes when the test
// says and never because the machine is busy. A seam of its own: other tickers keep theirs.
class RequestLimitTimers : public TickerFactory {
public:
    static RequestLimitTimers& instance();
    static RequestLimitTimers* setInstance(RequestLimitTimers* fake);
};

// Hands a manager that lives as long as the application to the application, which deletes it
// early in its own destruction, while it still exists: the manager's network thread then closes its
// kept-alive TLS connections with the application still there (after it, Qt warns on every quit).
void ownByApplication(QNetworkAccessManager* manager);

// Whether `url` is at the service's own origin: the scheme (wss counting as https, ws as http),
// host and port of ApiConfig::baseUrl().
bool isServiceOrigin(const QUrl& url);
// The TLS settings of a connection to `url`. At the service's own origin with AppSettings::caFile()
// set (a private service), only the authorities of that file are trusted; everywhere else, and when
// the file is unreadable, the system's authorities, which the TLS backend loads when a handshake
// first needs them (on the network thread, never decoded here). TLS errors are never ignored.
// WebSocket clients use it too.
QSslConfiguration serviceTlsConfiguration(const QUrl& url);
// Loads the TLS backend (OpenSSL's start: tens of milliseconds) and reads AppSettings::caFile() on a
// worker, once per process, so that the first request's TLS settings cost the event loop nothing.
// Called at start when requests follow at once; otherwise the first https request (sendJson,
// sendMultipart) calls it and waits for it. What it prepares is shared, so a request made before it
// finishes only waits for the rest of it.
QFuture<void> prepareServiceTls();
// A request as every one to the service goes: `headers` set, no redirects followed, no cookies or
// cached answers or reused credentials, and serviceTlsConfiguration(url) for https.
QNetworkRequest serviceRequest(const QUrl& url, const QList<QPair<QByteArray, QByteArray>>& headers);

// The only HTTP client. It adds the access token, refreshes the session once on HTTP 401 and
// repeats the request, answers writes to ledgers shared read-only locally (HTTP 403, code 2310)
// without any traffic, and logs every request and reply under "http" with masked values.
// It never interprets a reply beyond that: callers decode the body. Time-outs reach the caller as
// TimeoutError, transport failures as NetworkError; an HTTP error status is an ordinary reply.
// Redirects are not followed and no cookies are kept.
class HttpService {
public:
    HttpService() = delete;

    static QCoro::Task<HttpReply> get(const QString& path, const HttpGetOptions& options = {});
    static QCoro::Task<HttpReply> post(const QString& path, const Json& body,
                                       const HttpPostOptions& options = {});
    // The same, taking the body over instead of copying it (a large one is encoded on a worker).
    static QCoro::Task<HttpReply> post(const QString& path, Json&& body, const HttpPostOptions& options = {});
    // One file under `fileFieldName`, with text fields. A "name" field is corrected to agree with
    // the file's content; the caller's map is not changed.
    static QCoro::Task<HttpReply> uploadFile(QString path, QList<QPair<QString, QString>> fields,
                                             QString fileFieldName, QString filePath,
                                             HttpUploadOptions options = {});
    // Several files, each under "image"; 120 s, no progress.
    static QCoro::Task<HttpReply> uploadFiles(const QString& path,
                                              const QList<QPair<QString, QString>>& fields,
                                              const QStringList& filePaths);

    // Renews the tokens. Concurrent callers share one refresh; never throws.
    static QCoro::Task<RefreshStatus> refreshSession();

    // Session hooks, empty until the splash gate (all) or the headless bootstrap (the first four)
    // installs them. An empty hook counts as no token, not read-only, or nothing to do.
    static inline std::function<std::optional<QString>()> accessTokenProvider;
    static inline std::function<std::optional<QString>()> refreshTokenProvider;
    // Receives the "data" object of a successful refresh reply ({} when absent).
    static inline std::function<QCoro::Task<>(const Json& data)> onTokensRefreshed;
    static inline std::function<QCoro::Task<>()> onSessionExpired;
    static inline std::function<std::optional<bool>()> currentLedgerReadOnly;
    static inline std::function<std::optional<bool>(const QString& ledgerName)> ledgerReadOnlyByName;
    // Writes that name their ledger only by "ledger_id" are judged by this one.
    static inline std::function<std::optional<bool>(qint64 ledgerId)> ledgerReadOnlyById;
    // The write guard: whether a POST or upload to `path` with this body (an upload's text fields
    // as an object) writes to a ledger shared read-only. It owns the ledger rules and reads the
    // three hooks above; empty, nothing is refused.
    static inline std::function<bool(const QString& path, const Json& body)> isReadOnlyLedgerWrite;
    static inline std::function<void(const QString& text)> onNotice;
    // Told of every POST or upload the service answered with HTTP 200 (the write guard's refusals
    // never reach it), with the path and the body's "ledger" ("" when it has none).
    static inline std::function<void(const QString& path, const QString& ledger)> onPostAnswered;

    // Clears every hook, forgets a refresh in flight and drops the shared network manager.
    static void resetForTesting();

    // Building blocks, public for their tests.
    static bool pathRequiresAuth(const QString& path);
    static bool isTextualResponse(const QList<QPair<QByteArray, QByteArray>>& headers);
};
