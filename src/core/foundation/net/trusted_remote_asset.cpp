/*
 * Downloads pictures from the service's host and its subdomains and hands them out decoded. A load
 * passes the host test, then looks in the memory cache, then joins a running download of the same
 * address, and only then fetches over HTTP, decodes in the thread pool and fills the cache. One
 * ImageStore holds the cache, the running downloads, the network manager and a generation counter.
 * None of it is locked, so loads, cache lookups and resets have to happen on one thread.
 */
#include "core/foundation/net/trusted_remote_asset.h"

#include "base/app_error.h"
#include "base/test_reset.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/http_service.h"

#include <QBuffer>
#include <QCache>
#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>
#include <QFuture>
#include <QHash>
#include <QImageReader>
#include <QNetworkReply>
#include <QPointer>
#include <QPromise>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>

using namespace std::chrono_literals;

namespace {

const QString kUntrustedHost = QStringLiteral("untrusted-host");
constexpr qint64 kMaxBodyBytes = 32LL * 1024 * 1024;
// Counted in decoded pixel bytes, not downloaded ones: a 4000 x 3000 picture at 4 bytes a pixel
// costs 48,000,000 of the 100,663,296, so two of them fit.
constexpr qsizetype kCacheBytes = 96LL * 1024 * 1024;
constexpr auto kTimeout = 30s;
// Longest side of a kept picture; larger ones are decoded smaller.
constexpr int kMaxSide = 8192;

QUrl parsed(const QString& text) {
    return QUrl(text.trimmed(), QUrl::TolerantMode);
}

int trustedRemoteAssetPortOf(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == u"https" ? 443 : scheme == u"http" ? 80 : -1);
}

// Narrower than the host test: a subdomain or another port may still serve pictures, but
// requestFor then sends no token.
bool trustedRemoteAssetIsServiceOrigin(const QUrl& url) {
    const QUrl base(ApiConfig::baseUrl());
    return url.scheme().compare(base.scheme(), Qt::CaseInsensitive) == 0 &&
           url.host().compare(base.host(), Qt::CaseInsensitive) == 0 &&
           trustedRemoteAssetPortOf(url) == trustedRemoteAssetPortOf(base);
}

struct ImageStore {
    QCache<QString, QImage> cache{kCacheBytes};
    QHash<QString, QFuture<QImage>> inFlight;
    // Rises with every reset, so work begun before it leaves the fresh store alone.
    quint64 generation = 0;
    QPointer<QNetworkAccessManager> manager;
    const NetworkAccessFactory* managerFactory = nullptr;
};

ImageStore& store() {
    static ImageStore instance;
    return instance;
}

qsizetype costOf(const QImage& image) {
    return std::max<qsizetype>(1, image.sizeInBytes());
}

QNetworkAccessManager* manager() {
    ImageStore& s = store();
    const NetworkAccessFactory* factory = &NetworkAccessFactory::instance();
    if (!s.manager || s.managerFactory != factory) {
        if (s.manager) s.manager->deleteLater();
        s.manager = NetworkAccessFactory::instance().create();
        s.manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        // fetch owns its reply and reads status and body after it has finished, so the manager
        // must not delete it.
        s.manager->setAutoDeleteReplies(false);
        ownByApplication(s.manager);
        s.managerFactory = factory;
    }
    return s.manager;
}

QNetworkRequest requestFor(const QUrl& url) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    if (url.scheme().compare(u"https", Qt::CaseInsensitive) == 0)
        request.setSslConfiguration(serviceTlsConfiguration(url));
    if (trustedRemoteAssetIsServiceOrigin(url) && HttpService::accessTokenProvider) {
        const QString token = HttpService::accessTokenProvider().value_or(QString());
        if (!token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    }
    return request;
}

QCoro::Task<QByteArray> fetch(QUrl url) {
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        manager()->get(requestFor(url)), [](QNetworkReply* r) { r->deleteLater(); });
    bool timedOut = false;
    bool tooLarge = false;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, reply.get(), [&timedOut, r = reply.get()] {
        timedOut = true;
        r->abort();
    });
    // Stopped as soon as the announced or received size passes the limit; queued, so that the
    // reply is never aborted from inside one of its own signals.
    auto stopIfTooLarge = [&tooLarge, r = reply.get()](qint64 size) {
        // Progress keeps coming until the queued abort runs, so the flag lets the abort be queued
        // only once.
        if (size <= kMaxBodyBytes || tooLarge) return;
        tooLarge = true;
        QMetaObject::invokeMethod(r, &QNetworkReply::abort, Qt::QueuedConnection);
    };
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(),
                     [stopIfTooLarge, r = reply.get()] {
                         stopIfTooLarge(r->header(QNetworkRequest::ContentLengthHeader).toLongLong());
                     });
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                     [stopIfTooLarge](qint64 received, qint64) { stopIfTooLarge(received); });
    limit.start(kTimeout);
    co_await reply.get();
    limit.stop();
    // An aborted reply carries an error of its own, so the flags come first to name the real
    // cause.
    if (timedOut) throw TimeoutError(QStringLiteral("图片下载超时"));
    if (tooLarge) throw NetworkError(QStringLiteral("图片过大，已停止下载"));
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError && status == 0)
        throw NetworkError(QStringLiteral("图片下载失败：") + reply->errorString());
    if (status != 200) throw NetworkError(QStringLiteral("图片下载失败（HTTP %1）").arg(status));
    const QByteArray body = reply->readAll();
    if (body.size() > kMaxBodyBytes) throw NetworkError(QStringLiteral("图片过大，已停止下载"));
    co_return body;
}

// Runs on a pool thread, so it works on its argument alone and must not touch the store.
QImage decode(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && std::max(size.width(), size.height()) > kMaxSide)
        reader.setScaledSize(size.scaled(kMaxSide, kMaxSide, Qt::KeepAspectRatio));
    return reader.read();
}

QCoro::Task<QImage> fetchAndDecode(QUrl url) {
    const QByteArray bytes = co_await fetch(url);
    const QImage image = co_await QtConcurrent::run(decode, bytes);
    if (image.isNull()) throw FormatError(QStringLiteral("图片无法解码"));
    co_return image;
}

}  // namespace

MOSS_TEST_RESET(resetTrustedRemoteImagesForTesting)

bool isRemoteAssetUrl(const QString& text) {
    const QString t = text.trimmed();
    return t.startsWith(QLatin1String("http://")) || t.startsWith(QLatin1String("https://"));
}

QString remoteAssetHost(const QString& text) {
    const QUrl url = parsed(text);
    return url.isValid() ? url.host().toLower() : QString();
}

namespace {

// The service's host, parsed again only when its address changes: a chat lays out hundreds of
// pictures in one go.
QString trustedAssetHost() {
    thread_local QString base;
    thread_local QString host;
    const QString now = ApiConfig::baseUrl();
    // A null host marks the thread's first call, when the blank base could equal a blank address
    // and skip the parsing.
    if (now != base || host.isNull()) {
        base = now;
        host = QUrl(now).host().toLower();
    }
    return host;
}

}  // namespace

bool isTrustedRemoteAssetUrl(const QString& text) {
    if (!isRemoteAssetUrl(text)) return false;
    const QString host = remoteAssetHost(text);
    if (host.isEmpty()) return false;
    const QString trusted = trustedAssetHost();
    // With no service host the suffix below would be a lone dot, which a host written with a
    // trailing dot would match.
    if (trusted.isEmpty()) return false;
    // The dot ties the match to a whole label: for a service host h, a.h passes and ah does not.
    return host == trusted || host.endsWith(u'.' + trusted);
}

std::optional<QImage> cachedTrustedRemoteImage(const QString& url) {
    if (const QImage* hit = store().cache.object(url.trimmed())) return *hit;
    return std::nullopt;
}

QCoro::Task<QImage> loadTrustedRemoteImage(QString url) {
    url = url.trimmed();
    if (!isTrustedRemoteAssetUrl(url)) throw AppError(kUntrustedHost);
    ImageStore& s = store();
    // A copy: QCoro's co_return moves from a non-const lvalue, and this one stays in the cache.
    if (const QImage* hit = s.cache.object(url)) co_return QImage(*hit);
    // The future is copied before waiting, since the entry leaves the table while this caller is
    // suspended. A failed download rethrows its exception here too.
    if (const auto running = s.inFlight.constFind(url); running != s.inFlight.cend()) {
        QFuture<QImage> shared = *running;
        co_return co_await shared;
    }

    QPromise<QImage> promise;
    promise.start();
    // Nothing suspends between the lookup above and this insert, so two callers on the thread
    // cannot both start a request.
    s.inFlight.insert(url, promise.future());
    const quint64 generation = s.generation;
    // If a load begins at generation 0, a reset makes it 1 and the same address is loaded again,
    // the first load must not remove the second one's entry.
    auto settle = [&s, &url, generation] {
        if (s.generation == generation) s.inFlight.remove(url);
    };
    try {
        QImage image = co_await fetchAndDecode(parsed(url));
        // The cache owns the new copy and deletes it at once if it costs more than the whole
        // budget, so the steps below use the local image.
        if (s.generation == generation) s.cache.insert(url, new QImage(image), costOf(image));
        settle();
        promise.addResult(image);
        promise.finish();
        co_return image;
    } catch (...) {
        // The entry goes before the waiters are told, so a failure is not remembered: whoever asks
        // next starts a new request.
        settle();
        promise.setException(std::current_exception());
        promise.finish();
        throw;
    }
}

void resetTrustedRemoteImagesForTesting() {
    ImageStore& s = store();
    s.cache.clear();
    s.inFlight.clear();
    ++s.generation;
    if (s.manager) s.manager->deleteLater();
    // deleteLater leaves the object alive until the event loop runs, so the pointer is cleared by
    // hand and manager() builds a new one on its next call.
    s.manager = nullptr;
    s.managerFactory = nullptr;
}
