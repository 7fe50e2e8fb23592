/*
 * Checks which addresses count as the service's own and how pictures are loaded from them, kept
 * and refused. Most tests install a ServiceAt as the current settings, put a FakeNetworkFactory in
 * front of the network with a lambda that scripts the reply, then await the load and read the
 * recorded requests. The settings and HttpService::accessTokenProvider are process-wide, so they
 * have to be in place before a load starts. The last test swaps the scripted replies for a
 * FakeService that speaks TLS.
 */
#include "base/app_error.h"
#include "base/app_settings.h"
#include "core/foundation/net/http_service.h"
#include "core/foundation/net/trusted_remote_asset.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

namespace {

// The service as the build names it: its host with an explicit port.
class ServiceAt : public AppSettings {
public:
    // setInstance hands back the settings that were current before, and the destructor puts them
    // back. Objects of this class must therefore end in the reverse order of their creation. base_
    // is declared before previous_, so the address is already set when the object becomes the
    // current instance.
    explicit ServiceAt(QString base) : base_(std::move(base)), previous_(AppSettings::setInstance(this)) {}
    ~ServiceAt() override { AppSettings::setInstance(previous_); }
    QString apiBase() const override { return base_; }
    QString caFile() const override { return {}; }

private:
    QString base_;
    AppSettings* previous_;
};

// Encodes a plain picture in memory. PNG is lossless and RGB32 has no transparency, so a test can
// compare the size and even a pixel's colour after decoding.
QByteArray trustedRemoteAssetPngBytes(QSize size, QColor color) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The body need not be a picture: failures() passes HTML through here too, and the reply still
// claims image/png. Only decoding can then tell that the content is wrong.
FakeNetworkReply::Script picture(QByteArray bytes) {
    FakeNetworkReply::Script script;
    script.headers = {{"Content-Type", "image/png"}};
    script.body = std::move(bytes);
    return script;
}

}  // namespace

class TestTrustedRemoteAsset : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> env_;

private slots:
    // Qt Test runs init and cleanup around each data row, not just around each function, so every
    // row gets a fresh environment.
    void init() { env_.emplace(); }
    void cleanup() { env_.reset(); }

    // The two flags answer different questions: "remote" looks at how the trimmed text begins,
    // "trusted" at the host inside it. A row can be remote without being trusted, but not the
    // other way round.
    void addresses_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("remote");
        QTest::addColumn<bool>("trusted");
        QTest::newRow("service host, https") << "https://mosstally.quillmere.com/f/a.png" << true << true;
        QTest::newRow("service host, http") << "http://mosstally.quillmere.com/f/a.png" << true << true;
        // Ports play no part in this check: 8443 here and 80 below pass although the base names
        // 443.
        QTest::newRow("service host with a port")
            << "https://mosstally.quillmere.com:8443/f/a.png" << true << true;
        QTest::newRow("service host, http with a port")
            << "http://mosstally.quillmere.com:80/a" << true << true;
        QTest::newRow("subdomain") << "https://img.mosstally.quillmere.com/a.png" << true << true;
        // A plain "ends with" test on the host would accept this one. A subdomain needs a dot
        // right before the service host.
        QTest::newRow("same letters without the dot")
            << "https://evilmosstally.quillmere.com/a.png" << true << false;
        QTest::newRow("service host as a prefix")
            << "https://mosstally.quillmere.com.evil.cn/a.png" << true << false;
        // What stands before the @ is user info, so the host of this address is evil.cn.
        QTest::newRow("service host as user info")
            << "https://mosstally.quillmere.com@evil.cn/a.png" << true << false;
        QTest::newRow("service host in the query")
            << "https://evil.cn/?u=mosstally.quillmere.com" << true << false;
        QTest::newRow("host in upper case") << "https://MOSSTALLY.Quillmere.COM/a.png" << true << true;
        // The scheme is matched as written in lower case, while the host in the row above is
        // matched without regard to case.
        QTest::newRow("scheme in capitals") << "HTTPS://mosstally.quillmere.com/a.png" << false << false;
        QTest::newRow("scheme capitalised") << "Http://mosstally.quillmere.com/a.png" << false << false;
        // Blanks and line ends around the text are dropped before either check.
        QTest::newRow("blanks around") << "  https://mosstally.quillmere.com/a.png \n" << true << true;
        QTest::newRow("relative path") << "/uploads/2026/a.png" << false << false;
        QTest::newRow("bare relative path") << "uploads/a.png" << false << false;
        QTest::newRow("local file path") << "/home/user/图片/a.png" << false << false;
        QTest::newRow("file address") << "file:///home/user/a.png" << false << false;
        // The prefix alone makes this remote; with no host to compare it cannot be trusted.
        QTest::newRow("no host") << "https://" << true << false;
        QTest::newRow("no host, a path") << "https:///a.png" << true << false;
        QTest::newRow("empty") << "" << false << false;
        QTest::newRow("other host") << "https://cdn.example.com/a.png" << true << false;
    }
    void addresses() {
        QFETCH(QString, text);
        QFETCH(bool, remote);
        QFETCH(bool, trusted);
        ServiceAt service(QStringLiteral("https://mosstally.quillmere.com:443"));
        QCOMPARE(isRemoteAssetUrl(text), remote);
        QCOMPARE(isTrustedRemoteAssetUrl(text), trusted);
    }

    // The base parses to an address without a host. That empty host must match nothing, since
    // every host name ends with an empty string and a bare suffix test would let them all through.
    void baseWithoutHostTrustsNothing() {
        ServiceAt service(QStringLiteral("not an address"));
        QCOMPARE(isTrustedRemoteAssetUrl(QStringLiteral("https://anything.cn/a.png")), false);
        // The host comes back in lower case and without its port, here 81.
        QCOMPARE(remoteAssetHost(QStringLiteral("https://Img.Example.COM:81/a.png")),
                 QStringLiteral("img.example.com"));
    }

    // The token goes to the service's own scheme, host and port only.
    void tokenOnlyToTheServiceOrigin_data() {
        // The token rule is narrower than the loading rule: every row here loads its picture, but
        // the Authorization header is sent just for the same scheme, host and port.
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("withToken");
        QTest::newRow("service origin") << "https://svc.example:8443/files/a.png" << true;
        QTest::newRow("host in upper case") << "https://SVC.example:8443/files/a.png" << true;
        QTest::newRow("subdomain") << "https://cdn.svc.example:8443/a.png" << false;
        // Without a port, https means 443, which differs from the service's 8443.
        QTest::newRow("other port") << "https://svc.example/a.png" << false;
        QTest::newRow("plain http") << "http://svc.example:8443/a.png" << false;
    }
    void tokenOnlyToTheServiceOrigin() {
        QFETCH(QString, url);
        QFETCH(bool, withToken);
        ServiceAt service(QStringLiteral("https://svc.example:8443"));
        HttpService::accessTokenProvider = [] { return std::optional<QString>(QStringLiteral("tok-123")); };
        FakeNetworkFactory network([](const FakeNetworkRequest&) {
            return picture(trustedRemoteAssetPngBytes({4, 3}, Qt::red));
        });
        const QImage image = awaitTask(loadTrustedRemoteImage(url));
        QCOMPARE(image.size(), QSize(4, 3));
        QCOMPARE(network.requests().size(), 1);
        const FakeNetworkRequest seen = network.requests().first();
        // QUrl lower-cases the host on both sides, so the upper-case row compares equal.
        QCOMPARE(seen.url, QUrl(url));
        // rawHeader gives an empty array for a header that was not set, which is what the rows
        // without a token expect.
        QCOMPARE(seen.request.rawHeader("Authorization"),
                 withToken ? QByteArray("Bearer tok-123") : QByteArray());
        // With the manual policy Qt hands a 3xx reply back instead of following it, so the token
        // cannot travel on to the address in Location.
        QCOMPARE(seen.request.attribute(QNetworkRequest::RedirectPolicyAttribute).toInt(),
                 int(QNetworkRequest::ManualRedirectPolicy));
    }

    // The scripted reply would succeed, so the error and the empty request list together show that
    // the address is refused before anything is sent.
    void untrustedAddressFetchesNothing() {
        ServiceAt service(QStringLiteral("https://svc.example:8443"));
        FakeNetworkFactory network([](const FakeNetworkRequest&) {
            return picture(trustedRemoteAssetPngBytes({4, 3}, Qt::red));
        });
        QCOMPARE(
            thrownText([] { awaitTask(loadTrustedRemoteImage(QStringLiteral("https://evil.cn/a.png"))); }),
            QStringLiteral("untrusted-host"));
        QVERIFY(network.requests().isEmpty());
    }

    void keptPerAddressAndShared() {
        ServiceAt service(QStringLiteral("https://svc.example:8443"));
        FakeNetworkFactory network([](const FakeNetworkRequest&) {
            return picture(trustedRemoteAssetPngBytes({8, 8}, Qt::blue));
        });
        const QString url = QStringLiteral("https://svc.example:8443/files/avatar.png");
        QVERIFY(!cachedTrustedRemoteImage(url));
        // Two views asking at once share one request.
        QCoro::Task<QImage> first = loadTrustedRemoteImage(url);
        // Both tasks are started before either is awaited, so the second finds the first still
        // under way. The leading blank shows that the trimmed address is the key.
        QCoro::Task<QImage> second = loadTrustedRemoteImage(QStringLiteral(" ") + url);
        QCOMPARE(awaitTask(std::move(first)).size(), QSize(8, 8));
        QCOMPARE(awaitTask(std::move(second)).size(), QSize(8, 8));
        QCOMPARE(network.requests().size(), 1);
        // Later ones take the kept picture.
        QVERIFY(cachedTrustedRemoteImage(url));
        QCOMPARE(awaitTask(loadTrustedRemoteImage(url)).pixelColor(0, 0), QColor(Qt::blue));
        QCOMPARE(network.requests().size(), 1);
        // Empties the store, after which the address is unknown again.
        resetTrustedRemoteImagesForTesting();
        QVERIFY(!cachedTrustedRemoteImage(url));
    }

    // An empty contentLength column means that the test adds no such header.
    void failures_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentLength");
        QTest::addColumn<QString>("error");
        QTest::newRow("not found") << 404 << QByteArray("{}") << QByteArray() << "图片下载失败（HTTP 404）";
        QTest::newRow("redirect is not followed")
            << 302 << QByteArray() << QByteArray() << "图片下载失败（HTTP 302）";
        QTest::newRow("not a picture")
            << 200 << QByteArray("<html>登录</html>") << QByteArray() << "图片无法解码";
        // The body is a valid 2 by 2 picture, so the announced 40000000 bytes alone must cause the
        // refusal.
        QTest::newRow("announced too large") << 200 << trustedRemoteAssetPngBytes({2, 2}, Qt::red)
                                             << QByteArray("40000000") << "图片过大，已停止下载";
    }
    void failures() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentLength);
        QFETCH(QString, error);
        ServiceAt service(QStringLiteral("https://svc.example:8443"));
        // The lambda holds the fetched columns by reference; they are declared before the factory
        // and so outlive it.
        FakeNetworkFactory network([&](const FakeNetworkRequest&) {
            FakeNetworkReply::Script script = picture(body);
            script.status = status;
            // The redirect points to another host. The single request counted below shows that it
            // was not followed.
            if (status == 302)
                script.headers << qMakePair(QByteArray("Location"), QByteArray("https://evil.cn/a.png"));
            if (!contentLength.isEmpty())
                script.headers << qMakePair(QByteArray("Content-Length"), contentLength);
            return script;
        });
        const QString url = QStringLiteral("https://svc.example:8443/files/a.png");
        QCOMPARE(thrownText([&url] { awaitTask(loadTrustedRemoteImage(url)); }), error);
        QCOMPARE(network.requests().size(), 1);
        // A failure is not kept: the next view asks again.
        QVERIFY(!cachedTrustedRemoteImage(url));
        // The same failure comes back, but by way of a second request.
        QVERIFY(!thrownText([&url] { awaitTask(loadTrustedRemoteImage(url)); }).isEmpty());
        QCOMPARE(network.requests().size(), 2);
    }

    // No HTTP status exists here, so the message carries the network error instead. Just its
    // beginning is compared, which leaves the wording of the error open.
    void transportFailure() {
        ServiceAt service(QStringLiteral("https://svc.example:8443"));
        FakeNetworkFactory network([](const FakeNetworkRequest&) {
            return FakeNetworkReply::Script::failing(QNetworkReply::HostNotFoundError);
        });
        QVERIFY(thrownText([] {
                    awaitTask(loadTrustedRemoteImage(QStringLiteral("https://svc.example:8443/a.png")));
                }).startsWith(QStringLiteral("图片下载失败：")));
    }

    // Over TLS, the service's own certificate authority (AppSettings' CA file) is trusted.
    void loadsOverTheServicesTls() {
        // No reply is scripted in the client here: the request passes through a real TLS
        // handshake, and the settings are built from the running service.
        FakeService service(FakeService::Options{.tls = true});
        FakeServiceSettings settings(service);
        service.on("GET", QStringLiteral("/files/a.png"),
                   FakeReply::raw(trustedRemoteAssetPngBytes({5, 7}, Qt::green), "image/png"));
        HttpService::accessTokenProvider = [] { return std::optional<QString>(QStringLiteral("tok-9")); };
        const QImage image =
            awaitTask(loadTrustedRemoteImage(service.baseUrl() + QStringLiteral("/files/a.png")));
        QCOMPARE(image.size(), QSize(5, 7));
        QCOMPARE(service.requests().size(), 1);
        // The picture's address is built from the service's own base, so it has the same origin
        // and the token goes along.
        QCOMPARE(service.requests().first().header("Authorization"), QByteArray("Bearer tok-9"));
    }
};

MOSS_TEST(TestTrustedRemoteAsset, unit)
#include "test_trusted_remote_asset.moc"
