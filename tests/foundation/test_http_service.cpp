#include "base/app_error.h"
#include "base/log_mask.h"
#include "core/foundation/net/http_service.h"
#include "core/foundation/net/service_result.h"
#include "core/ledger/ledger_write_guard.h"
#include "core/ui/failure_text.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/fakes.h"
#include "support/test_registry.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

const QString kHttpServiceRefreshPath = QStringLiteral("/mosstally/api/auth/refresh");
const QString kReadOnlyNotice = QStringLiteral(
    "该账本是别人共享给你的，当前是只读（只能查看）。需要记账或修改时，请让账本所有者为你开通可写。");

Json lineJson(const QString& line) {
    return json::parse(line).value_or(Json());
}

QString str(const Json& value) {
    return json::text(value);
}

// The log records whose "msg" is exactly `msg`.
QList<Json> httpServiceRecords(const LogCapture& capture, const QString& msg) {
    QList<Json> out;
    for (const QString& line : capture.lines()) {
        const Json record = lineJson(line);
        if (str(record["msg"]) == msg) out.append(record);
    }
    return out;
}

QList<Json> recordsStartingWith(const LogCapture& capture, const QString& prefix) {
    QList<Json> out;
    for (const QString& line : capture.lines()) {
        const Json record = lineJson(line);
        if (str(record["msg"]).startsWith(prefix)) out.append(record);
    }
    return out;
}

// A file of `size` bytes that starts like a PNG picture.
QString writePng(const QTemporaryDir& dir, const QString& name, qint64 size) {
    QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
    bytes.append(QByteArray(size - bytes.size(), 'p'));
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != size)
        qFatal("could not write %s", qPrintable(path));
    return path;
}

struct Progress {
    QList<QPair<qint64, qint64>> reports;
};

// A reply whose body the test hands over piece by piece, as a socket delivers a large one.
class HttpServicePiecewiseReply : public QNetworkReply {
public:
    HttpServicePiecewiseReply(const QNetworkRequest& request, QObject* parent) : QNetworkReply(parent) {
        setRequest(request);
        setUrl(request.url());
        setOperation(QNetworkAccessManager::GetOperation);
        open(QIODevice::ReadOnly);
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, 200);
    }
    void deliver(const QByteArray& piece) {
        pending_ += piece;
        emit readyRead();
    }
    void finish() {
        setFinished(true);
        emit finished();
    }
    void abort() override {}
    qint64 bytesAvailable() const override { return pending_.size() + QNetworkReply::bytesAvailable(); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        if (pending_.isEmpty()) return isFinished() ? -1 : 0;
        const qint64 n = qMin<qint64>(maxSize, pending_.size());
        memcpy(data, pending_.constData(), size_t(n));
        pending_.remove(0, n);
        return n;
    }

private:
    QByteArray pending_;
};

// Hands out piecewise replies for its own scope.
class HttpServicePiecewiseNetwork : public NetworkAccessFactory {
public:
    HttpServicePiecewiseNetwork() : previous_(NetworkAccessFactory::setInstance(this)) {}
    ~HttpServicePiecewiseNetwork() override { NetworkAccessFactory::setInstance(previous_); }
    QNetworkAccessManager* create() override { return new Manager(this); }
    QPointer<HttpServicePiecewiseReply> reply;

private:
    class Manager : public QNetworkAccessManager {
    public:
        explicit Manager(HttpServicePiecewiseNetwork* network) : network_(network) {}

    protected:
        QNetworkReply* createRequest(Operation, const QNetworkRequest& request, QIODevice*) override {
            auto* made = new HttpServicePiecewiseReply(request, this);
            network_->reply = made;
            return made;
        }

    private:
        HttpServicePiecewiseNetwork* network_;
    };
    NetworkAccessFactory* previous_;
};

// Settings without a trusted CA file, pointing at a service.
class UntrustingSettings : public AppSettings {
public:
    explicit UntrustingSettings(QString base) : base_(std::move(base)) {}
    QString apiBase() const override { return base_; }
    QString caFile() const override { return {}; }

private:
    QString base_;
};

// A service address whose authorities are in `caFile`.
class HttpServiceCaFileSettings : public AppSettings {
public:
    HttpServiceCaFileSettings(QString base, QString caFile)
        : base_(std::move(base)), caFile_(std::move(caFile)) {}
    QString apiBase() const override { return base_; }
    QString caFile() const override { return caFile_; }

private:
    QString base_;
    QString caFile_;
};

}  // namespace

class TestHttpService : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeService> service;
    std::unique_ptr<FakeServiceSettings> settings;

    // Session hooks as the splash gate installs them, over a token the test controls.
    void installTokens(QString* accessToken, const QString& refreshToken = QStringLiteral("refresh-1")) {
        HttpService::accessTokenProvider = [accessToken] { return *accessToken; };
        HttpService::refreshTokenProvider = [refreshToken] { return refreshToken; };
        HttpService::onTokensRefreshed = [accessToken](const Json& data) -> QCoro::Task<> {
            *accessToken = json::text(data, "access_token");
            co_return;
        };
    }

    // Paths under /mosstally answer 401 unless they carry "Bearer new".
    void requireNewToken() {
        service->on("*", QStringLiteral("/mosstally/*"), [](const FakeRequest& request) {
            if (request.header("Authorization") == "Bearer new")
                return FakeReply::envelope(1000, request.path.toStdString());
            // A challenge header must not make the network layer swallow the 401.
            return FakeReply::envelope(4001, nullptr, QStringLiteral("token expired"), 401)
                .withHeader("WWW-Authenticate", "Bearer realm=\"mosstally\"");
        });
    }

private slots:
    void init() {
        HttpService::resetForTesting();
        installLedgerWriteGuard();
        Logger::instance().setConsoleWriter([](const QString&) {});
        service = std::make_unique<FakeService>();
        settings = std::make_unique<FakeServiceSettings>(*service);
    }

    void cleanup() {
        HttpService::resetForTesting();
        settings.reset();
        service.reset();
    }

    void tokenGoesWhereThePathNeedsIt_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("requiresAuth");  // -1: the path decides
        QTest::addColumn<bool>("withToken");
        QTest::newRow("login") << QByteArray("POST") << "/mosstally/api/login" << -1 << false;
        QTest::newRow("check phone") << QByteArray("GET") << "/mosstally/api/check_phone/13800138000" << -1
                                     << false;
        QTest::newRow("send code register")
            << QByteArray("POST") << "/mosstally/api/send_code/register" << -1 << false;
        QTest::newRow("change password")
            << QByteArray("POST") << "/mosstally/api/change_password" << -1 << false;
        QTest::newRow("user info") << QByteArray("GET") << "/mosstally/user/info/13800138000" << -1 << true;
        QTest::newRow("record save") << QByteArray("POST") << "/mosstally/record/save" << -1 << true;
        QTest::newRow("login prefix is not a match")
            << QByteArray("POST") << "/mosstally/api/login/extra" << -1 << true;
        QTest::newRow("caller says yes") << QByteArray("POST") << "/mosstally/api/login" << 1 << true;
        QTest::newRow("caller says no")
            << QByteArray("GET") << "/mosstally/user/info/13800138000" << 0 << false;
    }
    void tokenGoesWhereThePathNeedsIt() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(int, requiresAuth);
        QFETCH(bool, withToken);
        HttpService::accessTokenProvider = [] { return QStringLiteral("tok"); };
        service->on("*", QStringLiteral("*"), FakeReply::envelope(1000));
        const std::optional<bool> override =
            requiresAuth < 0 ? std::nullopt : std::optional<bool>(requiresAuth == 1);
        const HttpReply reply =
            method == "GET" ? awaitTask(HttpService::get(path, {.requiresAuth = override}))
                            : awaitTask(HttpService::post(path, Json::object(), {.requiresAuth = override}));
        QCOMPARE(reply.statusCode, 200);
        QCOMPARE(service->requests().size(), 1);
        const FakeRequest seen = service->requests().first();
        QCOMPARE(seen.method, method);
        QCOMPARE(seen.header("Authorization"), withToken ? QByteArray("Bearer tok") : QByteArray());
        QCOMPARE(seen.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
    }

    void emptyTokenIsLeftOut() {
        HttpService::accessTokenProvider = [] { return QString(); };
        service->on("GET", QStringLiteral("*"), FakeReply::envelope(1000));
        QCOMPARE(awaitTask(HttpService::get(QStringLiteral("/mosstally/user/info/1"))).statusCode, 200);
        QVERIFY(!service->requests().first().hasHeader("Authorization"));
    }

    void queryParameters_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("given");
        QTest::addColumn<QString>("expectedQuery");
        QTest::newRow("query in path kept")
            << "/mosstally/ranking/1?metric=days&limit=300" << false << "metric=days&limit=300";
        QTest::newRow("given replace it")
            << "/mosstally/ranking/1?metric=days" << true << "start=2026-01-01&kw=a%2Bb%26c%3Dd%20%E4%B8%AD";
        QTest::newRow("no query at all") << "/mosstally/ranking/1" << false << "";
    }
    void queryParameters() {
        QFETCH(QString, path);
        QFETCH(bool, given);
        QFETCH(QString, expectedQuery);
        service->on("GET", QStringLiteral("*"), FakeReply::envelope(1000));
        HttpGetOptions options;
        if (given)
            options.queryParams =
                QList<QPair<QString, QString>>{{QStringLiteral("start"), QStringLiteral("2026-01-01")},
                                               {QStringLiteral("kw"), QStringLiteral("a+b&c=d 中")}};
        awaitTask(HttpService::get(path, options));
        const FakeRequest seen = service->requests().first();
        QCOMPARE(seen.path, QStringLiteral("/mosstally/ranking/1"));
        QCOMPARE(seen.query, expectedQuery);
        if (given) QCOMPARE(seen.queryValue(QStringLiteral("kw")), QStringLiteral("a+b&c=d 中"));
    }

    void errorStatusIsAnOrdinaryReply() {
        service->on("GET", QStringLiteral("/mosstally/a"),
                    FakeReply::envelope(5001, nullptr, QStringLiteral("服务异常"), 500));
        service->on("GET", QStringLiteral("/mosstally/b"),
                    FakeReply::raw("<html>gone</html>", "text/html", 404));
        const HttpReply a = awaitTask(HttpService::get(QStringLiteral("/mosstally/a")));
        QCOMPARE(a.statusCode, 500);
        QCOMPARE(json::parse(a.body).value()["code"], Json(5001));
        const HttpReply b = awaitTask(HttpService::get(QStringLiteral("/mosstally/b")));
        QCOMPARE(b.statusCode, 404);
        QCOMPARE(b.text(), QStringLiteral("<html>gone</html>"));
        QCOMPARE(b.header("content-TYPE"), QByteArray("text/html"));
    }

    void redirectsAreNotFollowedAndCookiesNotKept() {
        service->on("GET", QStringLiteral("/mosstally/moved"),
                    FakeReply::envelope(1000)
                        .withStatus(302)
                        .withHeader("Location", "/mosstally/elsewhere")
                        .withHeader("Set-Cookie", "session=abc; Path=/"));
        service->on("GET", QStringLiteral("/mosstally/next"), FakeReply::envelope(1000));
        QCOMPARE(awaitTask(HttpService::get(QStringLiteral("/mosstally/moved"))).statusCode, 302);
        awaitTask(HttpService::get(QStringLiteral("/mosstally/next")));
        QCOMPARE(service->requestsTo(QStringLiteral("/mosstally/elsewhere")).size(), 0);
        QVERIFY(!service->requestsTo(QStringLiteral("/mosstally/next")).first().hasHeader("Cookie"));
    }

    // A reply whose head came and whose body was cut off by a lost connection is told apart from a
    // reply that never came: the results say it was cut off, and the user reads so. A reply that
    // comes whole on the same server reads as ever.
    void aReplyCutOffIsToldAsSuch_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("cut");
        const QByteArray whole = R"({"code":1000,"message":"好","data":[1,2,3]})";
        QTest::newRow("whole") << "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                      QByteArray::number(whole.size()) + "\r\n\r\n" + whole
                               << false;
        QTest::newRow("shorter than its length")
            << "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 4000\r\n\r\n" +
                   whole.left(20)
            << true;
        QTest::newRow("chunked, whole")
            << "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n" +
                   QByteArray::number(whole.size(), 16) + "\r\n" + whole + "\r\n0\r\n\r\n"
            << false;
        QTest::newRow("chunked without its last chunk")
            << "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n" +
                   QByteArray::number(20, 16) + "\r\n" + whole.left(20) + "\r\n"
            << true;
    }
    void aReplyCutOffIsToldAsSuch() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, cut);
        // Answers each request with `answer` once its head has come, then closes the connection.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&server, answer] {
            QTcpSocket* socket = server.nextPendingConnection();
            auto* head = new QByteArray();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, head, answer] {
                head->append(socket->readAll());
                if (!head->contains("\r\n\r\n")) return;
                socket->write(answer);
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, head] {
                delete head;
                socket->deleteLater();
            });
        });
        UntrustingSettings plain(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()));
        ScopedOverride<AppSettings> use(plain);
        HttpService::resetForTesting();
        const ServiceResult result =
            awaitTask(callService(ServiceMethod::get, QStringLiteral("/mosstally/list"), nullptr,
                                  {.reading = {.missingCode = 5999}}));
        if (!cut) {
            QVERIFY(result.isOk());
            return;
        }
        QCOMPARE(int(result.kind), int(ServiceStatus::Kind::cutOff));
        QVERIFY(result.isCutOff() && result.isFailed() && !result.answered());
        QCOMPARE(result.code, qint64(5999));
        QVERIFY(!result.error.isEmpty());
        QCOMPARE(failureText(result, kCheckNetworkFailures), kReplyCutOffText);
        QVERIFY(kReplyCutOffText.startsWith(QStringLiteral("数据没有读完整")));
    }

    void droppedConnectionIsNetworkError() {
        service->on("GET", QStringLiteral("/mosstally/drop"), FakeReply::dropped());
        QVERIFY_THROWS_EXCEPTION(NetworkError,
                                 awaitTask(HttpService::get(QStringLiteral("/mosstally/drop"))));
    }

    void tlsTrustsTheConfiguredAuthorityOnly() {
        FakeService secure({.tls = true});
        secure.on("GET", QStringLiteral("*"), FakeReply::envelope(1000));
        {
            UntrustingSettings untrusting(secure.baseUrl());
            ScopedOverride<AppSettings> use(untrusting);
            QVERIFY_THROWS_EXCEPTION(NetworkError,
                                     awaitTask(HttpService::get(QStringLiteral("/mosstally/t"))));
        }
        QCOMPARE(secure.requests().size(), 0);
        HttpService::resetForTesting();
        FakeServiceSettings trusting(secure);
        QCOMPARE(awaitTask(HttpService::get(QStringLiteral("/mosstally/t"))).statusCode, 200);
        QCOMPARE(secure.requests().size(), 1);
    }

    // The private service is trusted on its CA file alone: its configuration holds exactly that
    // file's authorities (the system store is not read for it); any other origin keeps the
    // default configuration, whose system authorities load on demand.
    void tlsConfigurationByOrigin_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("serviceOrigin");
        QTest::newRow("the service") << u"https://127.0.0.1:{port}/mosstally/t"_s << true;
        QTest::newRow("its socket") << u"wss://127.0.0.1:{port}/mosstally/ws/message/1"_s << true;
        QTest::newRow("another port") << u"https://127.0.0.1:{other}/mosstally/t"_s << false;
        QTest::newRow("another host") << u"https://elsewhere.example:{port}/p.png"_s << false;
        QTest::newRow("another scheme") << u"http://127.0.0.1:{port}/mosstally/t"_s << false;
    }
    void tlsConfigurationByOrigin() {
        QFETCH(QString, address);
        QFETCH(bool, serviceOrigin);
        FakeService secure({.tls = true});
        FakeServiceSettings trusting(secure);
        const QList<QSslCertificate> own = QSslCertificate::fromPath(secure.caFile(), QSsl::Pem);
        QCOMPARE(own.size(), 1);
        const quint16 port = QUrl(secure.baseUrl()).port();
        const QUrl url(QString(address)
                           .replace(u"{port}"_s, QString::number(port))
                           .replace(u"{other}"_s, QString::number(port == 65535 ? port - 1 : port + 1)));
        QCOMPARE(isServiceOrigin(url), serviceOrigin);
        const QList<QSslCertificate> trusted = serviceTlsConfiguration(url).caCertificates();
        if (serviceOrigin)
            QCOMPARE(trusted, own);
        else
            QCOMPARE(trusted, QSslConfiguration::defaultConfiguration().caCertificates());
    }

    // The TLS backend and the service's authority file are prepared once per process, on a worker
    // (by a start that sends requests at once, or by the first https request, which waits for it):
    // asking again starts nothing new, and later requests' settings come from what was read.
    void tlsIsPreparedOncePerProcess() {
        FakeService secure({.tls = true});
        QTemporaryDir dir;
        const QString copy = dir.filePath(u"ca.pem"_s);
        QVERIFY(QFile::copy(secure.caFile(), copy));
        HttpServiceCaFileSettings settings(secure.baseUrl(), copy);
        ScopedOverride<AppSettings> use(settings);
        const QList<QSslCertificate> own = QSslCertificate::fromPath(copy, QSsl::Pem);
        QCOMPARE(own.size(), 1);
        QFuture<void> prepared = prepareServiceTls();
        prepared.waitForFinished();
        QVERIFY(prepareServiceTls().isFinished());
        QCOMPARE(serviceTlsConfiguration(QUrl(secure.baseUrl())).caCertificates(), own);
        QVERIFY(QFile::remove(copy));
        QCOMPARE(serviceTlsConfiguration(QUrl(secure.baseUrl())).caCertificates(), own);
    }

    // ---- refresh ----

    void concurrentUnauthorizedShareOneRefresh() {
        QString token = QStringLiteral("old");
        installTokens(&token);
        requireNewToken();
        service->on("POST", kHttpServiceRefreshPath,
                    FakeReply::envelope(1000, {{"access_token", "new"}, {"refresh_token", "refresh-2"}})
                        .held(QStringLiteral("refresh")));
        const QStringList paths{QStringLiteral("/mosstally/a"), QStringLiteral("/mosstally/b"),
                                QStringLiteral("/mosstally/c")};
        std::vector<QCoro::Task<HttpReply>> tasks;
        for (const QString& path : paths) tasks.push_back(HttpService::get(path));
        // Every request has had its 401 while the refresh is still on its way.
        QTRY_COMPARE(service->heldCount(QStringLiteral("refresh")), 1);
        QTRY_COMPARE(service->receivedCount(QStringLiteral("/mosstally/*")), 3);
        QCoreApplication::processEvents();
        QCOMPARE(service->release(QStringLiteral("refresh")), 1);
        service->on("POST", kHttpServiceRefreshPath,
                    FakeReply::envelope(1000, {{"access_token", "new"}, {"refresh_token", "refresh-2"}}));
        QList<int> statuses;
        for (auto& task : tasks) statuses << awaitTask(std::move(task)).statusCode;

        QCOMPARE(statuses, (QList<int>{200, 200, 200}));
        QCOMPARE(service->countOf("POST", kHttpServiceRefreshPath), 1);
        const FakeRequest refresh = service->requestsTo(kHttpServiceRefreshPath).first();
        QCOMPARE(refresh.json(), Json({{"refresh_token", "refresh-1"}}));
        QVERIFY(!refresh.hasHeader("Authorization"));
        for (const QString& path : paths) {
            const QList<FakeRequest> sent = service->requestsTo(path);
            QCOMPARE(sent.size(), 2);
            QCOMPARE(sent[0].header("Authorization"), QByteArray("Bearer old"));
            QCOMPARE(sent[1].header("Authorization"), QByteArray("Bearer new"));
        }
        // A 401 after the refresh completed starts a new one.
        token = QStringLiteral("stale");
        QCOMPARE(awaitTask(HttpService::get(QStringLiteral("/mosstally/d"))).statusCode, 200);
        QCOMPARE(service->countOf("POST", kHttpServiceRefreshPath), 2);
    }

    void refreshOutcomes_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("storedToken");  // what onTokensRefreshed saw; "-" when not called
        QTest::addColumn<int>("warnings");
        const QByteArray json = "application/json";
        QTest::newRow("200 code 3107") << 200 << QByteArray(R"({"code":3107})") << json << false
                                       << int(RefreshStatus::invalidToken) << "-" << 0;
        QTest::newRow("200 code 3108") << 200 << QByteArray(R"({"code":3108,"success":false})") << json
                                       << false << int(RefreshStatus::invalidToken) << "-" << 0;
        QTest::newRow("500 code 5001") << 500 << QByteArray(R"({"code":5001})") << json << false
                                       << int(RefreshStatus::serverUnavailable) << "-" << 1;
        QTest::newRow("401 html") << 401 << QByteArray("<html>401</html>") << QByteArray("text/html") << false
                                  << int(RefreshStatus::serverUnavailable) << "-" << 2;
        QTest::newRow("401 code 4001") << 401 << QByteArray(R"({"code":4001})") << json << false
                                       << int(RefreshStatus::invalidToken) << "-" << 0;
        QTest::newRow("dropped") << 0 << QByteArray() << QByteArray() << true
                                 << int(RefreshStatus::networkError) << "-" << 1;
        QTest::newRow("200 not json") << 200 << QByteArray("ok") << QByteArray("text/plain") << false
                                      << int(RefreshStatus::serverUnavailable) << "-" << 2;
        QTest::newRow("200 success without data") << 200 << QByteArray(R"({"success":true})") << json << false
                                                  << int(RefreshStatus::success) << "" << 0;
        QTest::newRow("200 code 1000")
            << 200 << QByteArray(R"({"code":1000,"data":{"access_token":"A2","refresh_token":"R2"}})") << json
            << false << int(RefreshStatus::success) << "A2" << 0;
        QTest::newRow("201 code 1000") << 201 << QByteArray(R"({"code":1000,"data":{"access_token":"A2"}})")
                                       << json << false << int(RefreshStatus::serverUnavailable) << "-" << 1;
    }
    void refreshOutcomes() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(bool, drop);
        QFETCH(int, expected);
        QFETCH(QString, storedToken);
        QFETCH(int, warnings);
        QString token = QStringLiteral("-");
        installTokens(&token);
        service->on("POST", kHttpServiceRefreshPath,
                    drop ? FakeReply::dropped() : FakeReply::raw(body, contentType, status));
        LogCapture capture;
        const RefreshStatus result = awaitTask(HttpService::refreshSession());
        QCOMPARE(int(result), expected);
        QCOMPARE(token, storedToken);
        QCOMPARE(service->countOf("POST", kHttpServiceRefreshPath), 1);
        QCOMPARE(recordsStartingWith(capture, QStringLiteral("刷新令牌")).size(), warnings);
    }

    // A server that reads a request and closes without a word: Qt would send it again on its own,
    // which for a POST can mean two saves or two codes, and for the refresh a rotated token
    // refused on the second use. Each POST goes out once; the caller sees the network failure.
    void postGoesOutOnceWhenTheConnectionDrops_data() {
        QTest::addColumn<bool>("reusedConnection");
        QTest::newRow("fresh connection") << false;
        QTest::newRow("reused connection") << true;
    }
    void postGoesOutOnceWhenTheConnectionDrops() {
        QFETCH(bool, reusedConnection);
        service->on("GET", QStringLiteral("/mosstally/warm"), FakeReply::envelope(1000));
        service->on("POST", QStringLiteral("/mosstally/record/save"), FakeReply::dropped());
        service->on("POST", kHttpServiceRefreshPath, FakeReply::dropped());
        if (reusedConnection) awaitTask(HttpService::get(QStringLiteral("/mosstally/warm")));
        QVERIFY_THROWS_EXCEPTION(
            NetworkError,
            awaitTask(HttpService::post(QStringLiteral("/mosstally/record/save"), Json::object())));
        QCOMPARE(service->countOf("POST", QStringLiteral("/mosstally/record/save")), 1);

        QString token = QStringLiteral("-");
        installTokens(&token);
        if (reusedConnection) awaitTask(HttpService::get(QStringLiteral("/mosstally/warm")));
        QCOMPARE(awaitTask(HttpService::refreshSession()), RefreshStatus::networkError);
        QCOMPARE(service->countOf("POST", kHttpServiceRefreshPath), 1);

        // Uploads stream their files once too.
        QTemporaryDir dir;
        const QString file = writePng(dir, QStringLiteral("a.png"), 64 * 1024);
        service->on("POST", QStringLiteral("/mosstally/attachment/upload"), FakeReply::dropped());
        QVERIFY_THROWS_EXCEPTION(
            NetworkError, awaitTask(HttpService::uploadFile(QStringLiteral("/mosstally/attachment/upload"),
                                                            {}, QStringLiteral("file"), file)));
        QCOMPARE(service->countOf("POST", QStringLiteral("/mosstally/attachment/upload")), 1);
    }

    // A 401 that comes after the service refused the refresh token never sends that token again.
    void aRefusedRefreshTokenIsNotSentAgain() {
        QString token = QStringLiteral("old");
        installTokens(&token);
        service->on("GET", QStringLiteral("/mosstally/x"),
                    FakeReply::envelope(3107, nullptr, QString(), 401));
        service->on("POST", kHttpServiceRefreshPath, FakeReply::envelope(3107, nullptr, QString(), 401));
        QCOMPARE(awaitTask(HttpService::get(QStringLiteral("/mosstally/x"))).statusCode, 401);
        QCOMPARE(awaitTask(HttpService::get(QStringLiteral("/mosstally/x"))).statusCode, 401);
        QCOMPARE(service->countOf("POST", kHttpServiceRefreshPath), 1);
    }

    void noRefreshTokenExpiresSessionWithoutRequest() {
        QString token = QStringLiteral("old");
        installTokens(&token, QString());
        int expired = 0;
        HttpService::onSessionExpired = [&expired]() -> QCoro::Task<> {
            ++expired;
            co_return;
        };
        requireNewToken();
        QCOMPARE(awaitTask(HttpService::refreshSession()), RefreshStatus::invalidToken);
        QCOMPARE(expired, 0);
        const HttpReply reply = awaitTask(HttpService::get(QStringLiteral("/mosstally/user/info/1")));
        QCOMPARE(reply.statusCode, 401);
        QCOMPARE(readServiceReply(reply.statusCode, reply.body).code, qint64(4001));
        QCOMPARE(expired, 1);
        QCOMPARE(service->countOf("POST", kHttpServiceRefreshPath), 0);
        QCOMPARE(service->requests().size(), 1);
    }

    void failedRefreshKeepsThe401AndTheSession() {
        QString token = QStringLiteral("old");
        installTokens(&token);
        int expired = 0;
        HttpService::onSessionExpired = [&expired]() -> QCoro::Task<> {
            ++expired;
            co_return;
        };
        requireNewToken();
        service->on("POST", kHttpServiceRefreshPath, FakeReply::envelope(5001, nullptr, QString(), 500));
        const HttpReply reply =
            awaitTask(HttpService::post(QStringLiteral("/mosstally/record/save"), Json::object()));
        QCOMPARE(reply.statusCode, 401);
        QCOMPARE(expired, 0);
        QCOMPARE(service->countOf("POST", QStringLiteral("/mosstally/record/save")), 1);
    }

    void repeatIsNeverRefreshedAgain() {
        QString token = QStringLiteral("old");
        installTokens(&token);
        service->on("GET", QStringLiteral("/mosstally/*"),
                    FakeReply::envelope(4001, nullptr, QString(), 401));
        service->on("POST", kHttpServiceRefreshPath, FakeReply::envelope(1000, {{"access_token", "new"}}));
        const HttpReply reply = awaitTask(HttpService::get(QStringLiteral("/mosstally/user/info/1")));
        QCOMPARE(reply.statusCode, 401);
        QCOMPARE(service->countOf("POST", kHttpServiceRefreshPath), 1);
        QCOMPARE(service->countOf("GET", QStringLiteral("/mosstally/user/info/1")), 2);
    }

    void noRefreshWithoutAuth() {
        QString token = QStringLiteral("old");
        installTokens(&token);
        service->on("POST", QStringLiteral("/mosstally/api/login"),
                    FakeReply::envelope(3102, nullptr, QString(), 401));
        QCOMPARE(
            awaitTask(HttpService::post(QStringLiteral("/mosstally/api/login"), Json::object())).statusCode,
            401);
        QCOMPARE(service->countOf("POST", kHttpServiceRefreshPath), 0);
    }

    // ---- write guard ----

    void readOnlySharedLedgerWriteIsAnsweredLocally() {
        QStringList notices;
        HttpService::onNotice = [&notices](const QString& text) { notices << text; };
        HttpService::ledgerReadOnlyByName = [](const QString& name) { return name == u"共享只读"; };
        service->on("POST", QStringLiteral("*"), FakeReply::envelope(1000));
        LogCapture capture;

        const HttpReply refused = awaitTask(HttpService::post(
            QStringLiteral("/mosstally/record/save"), Json({{"ledger", " 共享只读 "}, {"amount", 12.5}})));
        QCOMPARE(refused.statusCode, 403);
        QCOMPARE(refused.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
        QCOMPARE(json::parse(refused.body).value(),
                 Json({{"code", 2310}, {"success", false}, {"message", "操作失败，请稍后重试"}}));
        QCOMPARE(notices, QStringList{kReadOnlyNotice});
        QCOMPARE(service->requests().size(), 0);
        QCOMPARE(recordsStartingWith(capture, QStringLiteral("发送请求：POST")).size(), 1);
        const QList<Json> replies = recordsStartingWith(capture, QStringLiteral("接收响应：403 POST"));
        QCOMPARE(replies.size(), 1);
        QCOMPARE(replies.first()["elapsed_ms"], Json(0));

        // "全部" names no ledger; the current ledger is not read-only, so it goes out.
        const HttpReply sent = awaitTask(HttpService::post(QStringLiteral("/mosstally/record/save"),
                                                           Json({{"ledger", "全部"}, {"amount", 1}})));
        QCOMPARE(sent.statusCode, 200);
        QCOMPARE(service->requests().size(), 1);
        QCOMPARE(notices.size(), 1);
    }

    void guardJudgesTheLedgerTheWriteNames_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("refused");
        // The current ledger is shared read-only; "共享只读" (id 9) is too; "私人" (id 1) is the user's own.
        QTest::newRow("names own ledger")
            << "/mosstally/record/save" << QByteArray(R"({"ledger":"私人"})") << false;
        QTest::newRow("names read-only ledger")
            << "/mosstally/record/update" << QByteArray(R"({"ledger":"共享只读"})") << true;
        QTest::newRow("own ledger by id")
            << "/mosstally/api/acct/voucher/save" << QByteArray(R"({"ledger_id":1})") << false;
        QTest::newRow("read-only ledger by id")
            << "/mosstally/api/acct/voucher/save" << QByteArray(R"({"ledger_id":9})") << true;
        QTest::newRow("names no ledger")
            << "/mosstally/category/add" << QByteArray(R"({"name":"餐饮"})") << true;
        QTest::newRow("acct export is a read")
            << "/mosstally/api/acct/report/export" << QByteArray("{}") << false;
        QTest::newRow("not a write path") << "/mosstally/ledger/current/save" << QByteArray("{}") << false;
    }
    void guardJudgesTheLedgerTheWriteNames() {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(bool, refused);
        HttpService::currentLedgerReadOnly = [] { return true; };
        HttpService::ledgerReadOnlyByName = [](const QString& name) { return name == u"共享只读"; };
        HttpService::ledgerReadOnlyById = [](qint64 id) { return id == 9; };
        service->on("POST", QStringLiteral("*"), FakeReply::envelope(1000));
        const HttpReply reply = awaitTask(HttpService::post(path, json::parse(body).value()));
        QCOMPARE(reply.statusCode, refused ? 403 : 200);
        QCOMPARE(service->requests().size(), refused ? 0 : 1);
    }

    void readOnlyUploadIsAnsweredLocally() {
        QTemporaryDir dir;
        const QString file = writePng(dir, QStringLiteral("a.png"), 100);
        int notices = 0;
        HttpService::onNotice = [&notices](const QString&) { ++notices; };
        HttpService::ledgerReadOnlyByName = [](const QString& name) { return name == u"共享只读"; };
        LogCapture capture;
        const HttpReply reply = awaitTask(HttpService::uploadFile(
            QStringLiteral("/mosstally/attachment/upload"),
            {{QStringLiteral("ledger"), QStringLiteral("共享只读")}}, QStringLiteral("file"), file));
        QCOMPARE(reply.statusCode, 403);
        QCOMPARE(notices, 1);
        QCOMPARE(service->requests().size(), 0);
        QCOMPARE(recordsStartingWith(capture, QStringLiteral("发送请求：")).size(), 0);
        QCOMPARE(recordsStartingWith(capture, QStringLiteral("接收响应：403 POST")).size(), 1);
    }

    // ---- uploads ----

    void uploadStreamsWithProgressAndKeepsChineseNames() {
        QTemporaryDir dir;
        const QString file = writePng(dir, QStringLiteral("发票 扫描.png"), 1024 * 1024);
        HttpService::accessTokenProvider = [] { return QStringLiteral("tok"); };
        service->on("POST", QStringLiteral("/mosstally/attachment/upload"), FakeReply::envelope(1000));
        const QList<QPair<QString, QString>> fields{{QStringLiteral("ledger"), QStringLiteral("私人")},
                                                    {QStringLiteral("name"), QStringLiteral("票据.jpg")}};
        Progress progress;
        const HttpReply reply = awaitTask(HttpService::uploadFile(
            QStringLiteral("/mosstally/attachment/upload"), fields, QStringLiteral("file"), file,
            {.onProgress = [&progress](qint64 sent, qint64 total) {
                progress.reports.append({sent, total});
            }}));
        QCOMPARE(reply.statusCode, 200);

        const FakeRequest seen = service->requests().first();
        QVERIFY(seen.header("Content-Type").startsWith("multipart/form-data; boundary="));
        QCOMPARE(seen.header("Authorization"), QByteArray("Bearer tok"));
        QVERIFY(seen.body.contains("name=\"file\"; filename=\"" + QStringLiteral("发票 扫描.png").toUtf8() +
                                   '"'));
        // The display name follows the content (a PNG); the caller's fields stay as they were.
        QVERIFY(seen.body.contains("name=\"name\"\r\n\r\n" + QStringLiteral("票据.png").toUtf8()));
        QCOMPARE(fields[1].second, QStringLiteral("票据.jpg"));
        QVERIFY(seen.body.contains(QStringLiteral("私人").toUtf8()));
        QVERIFY(seen.body.size() > 1024 * 1024);

        QVERIFY2(progress.reports.size() >= 2, qPrintable(QString::number(progress.reports.size())));
        for (qsizetype i = 1; i < progress.reports.size(); ++i)
            QVERIFY(progress.reports[i].first > progress.reports[i - 1].first);
        for (const auto& [sent, total] : progress.reports) QCOMPARE(total, qint64(seen.body.size()));
        QCOMPARE(progress.reports.last().first, qint64(seen.body.size()));
    }

    void uploadRereadsTheFileForTheRepeat() {
        QTemporaryDir dir;
        const QString file = writePng(dir, QStringLiteral("a.png"), 64 * 1024);
        QString token = QStringLiteral("old");
        installTokens(&token);
        requireNewToken();
        service->on("POST", kHttpServiceRefreshPath, FakeReply::envelope(1000, {{"access_token", "new"}}));
        Progress progress;
        const HttpReply reply = awaitTask(HttpService::uploadFile(
            QStringLiteral("/mosstally/attachment/upload"), {}, QStringLiteral("file"), file,
            {.onProgress = [&progress](qint64 sent, qint64 total) {
                progress.reports.append({sent, total});
            }}));
        QCOMPARE(reply.statusCode, 200);
        const QList<FakeRequest> sent = service->requestsTo(QStringLiteral("/mosstally/attachment/upload"));
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[1].header("Authorization"), QByteArray("Bearer new"));
        QVERIFY(sent[1].body.size() > 64 * 1024);
        QCOMPARE(sent[0].body.size(), sent[1].body.size());
        QCOMPARE(progress.reports.last().first, progress.reports.last().second);
    }

    void uploadFilesSendsEachUnderImage() {
        QTemporaryDir dir;
        const QString a = writePng(dir, QStringLiteral("a.png"), 100);
        const QString b = writePng(dir, QStringLiteral("b\"quoted\".png"), 100);
        service->on("POST", QStringLiteral("*"), FakeReply::envelope(1000));
        const HttpReply reply = awaitTask(
            HttpService::uploadFiles(QStringLiteral("/mosstally/ai/recognize"),
                                     {{QStringLiteral("phone"), QStringLiteral("13800138000")}}, {a, b}));
        QCOMPARE(reply.statusCode, 200);
        const QByteArray body = service->requests().first().body;
        QCOMPARE(body.count("name=\"image\"; filename="), 2);
        QVERIFY(body.contains("filename=\"a.png\""));
        // A quote in a file name cannot end the parameter early.
        QVERIFY(body.contains("filename=\"b%22quoted%22.png\""));
    }

    void missingUploadFileReachesTheCaller() {
        service->on("POST", QStringLiteral("*"), FakeReply::envelope(1000));
        QVERIFY_THROWS_EXCEPTION(
            AppError,
            awaitTask(HttpService::uploadFile(QStringLiteral("/mosstally/attachment/library/upload"), {},
                                              QStringLiteral("file"), QStringLiteral("/nonexistent/x.png"))));
        QCOMPARE(service->requests().size(), 0);
    }

    // ---- logging ----

    // A body of megabytes (a bill file) is sent byte for byte as small ones are, and logged as they
    // are: masked and capped, with the length of the whole masked text; a large reply is logged
    // masked and capped too, with the length of the whole reply.
    void largeBodiesAreSentWholeAndLoggedCapped() {
        const std::string content = std::string(3 * 1024 * 1024, 'a') + "中文\t\"𝄞\"";
        Json reply = Json::object();
        reply["code"] = 1000;
        reply["data"] = {{"phone", "13800138000"}, {"records", std::string(2 * 1024 * 1024, 'r')}};
        service->on("POST", QStringLiteral("/mosstally/bill/import"), FakeReply::json(reply));
        LogCapture capture;
        Json body = Json::object();
        body["phone"] = "13800138000";
        body["content"] = content;
        const QByteArray expected = json::dumpBytes(body);
        const HttpReply answer =
            awaitTask(HttpService::post(QStringLiteral("/mosstally/bill/import"), Json(body)));
        QCOMPARE(answer.statusCode, 200);
        QCOMPARE(service->requests().size(), 1);
        QCOMPARE(service->requests().first().body, expected);

        const QString maskedText = json::dump(maskJsonValue(body));
        QVERIFY(maskedText.startsWith(QStringLiteral("{\"phone\":\"138****8000\"")));
        const QList<Json> requestBodies = httpServiceRecords(capture, QStringLiteral("请求体"));
        QCOMPARE(requestBodies.size(), 1);
        QCOMPARE(str(requestBodies.first()["body"]),
                 maskedText.left(1000) + QStringLiteral("...（已截断，共%1字符）").arg(maskedText.size()));
        // A reply is cut before it is masked: the note gives the length of the whole reply as it came.
        const QString replyText = json::dump(maskJsonValue(reply));
        const QList<Json> replyBodies = httpServiceRecords(capture, QStringLiteral("响应体"));
        QCOMPARE(replyBodies.size(), 1);
        QCOMPARE(str(replyBodies.first()["body"]),
                 replyText.left(500) + QStringLiteral("...（已截断，共%1字符）").arg(answer.body.size()));
    }

    // A reply of 20 MB is logged from its first 500 characters: secrets in them are masked, one cut
    // at the edge of the excerpt too, and nothing past the excerpt reaches the line.
    void hugeReplyIsLoggedFromItsExcerpt() {
        QByteArray head = "{\"code\":1000,\"data\":{\"phone\":\"13800138000\",\"records\":[{\"note\":\"";
        head += QByteArray(500 - head.size() - 20, 'n');
        head += "\"}],\"token\":\"TOKENSECRET";  // the 500th character is the token's eighth
        QByteArray reply = head + QByteArray(20 * 1024 * 1024, 'x') + "\"}}";
        service->on("GET", QStringLiteral("/mosstally/year"), FakeReply::raw(reply, "application/json"));
        LogCapture capture;
        const HttpReply answer = awaitTask(HttpService::get(QStringLiteral("/mosstally/year")));
        QCOMPARE(answer.body.size(), reply.size());
        const QList<Json> replyBodies = httpServiceRecords(capture, QStringLiteral("响应体"));
        QCOMPARE(replyBodies.size(), 1);
        const QString logged = str(replyBodies.first()["body"]);
        QVERIFY(logged.startsWith(
            QStringLiteral("{\"code\":\"***\",\"data\":{\"phone\":\"138****8000\",\"records\"")));
        QVERIFY(logged.contains(
            QStringLiteral("\"}],\"token\":\"***\"...（已截断，共%1字符）").arg(reply.size())));
        QVERIFY(!capture.lines().join(u'\n').contains(u"TOKENSEC"));
    }

    void repliesAreLoggedCappedAndOnlyWhenTextual() {
        const QString longText(589, u'x');
        const QByteArray reply600 = "{\"data\":\"" + longText.toUtf8() + "\"}";
        QCOMPARE(reply600.size(), 600);
        service->on("POST", QStringLiteral("/mosstally/long"), FakeReply::raw(reply600, "application/json"));
        service->on("GET", QStringLiteral("/mosstally/picture"),
                    FakeReply::raw(QByteArray(2000, 'i'), "image/png"));
        LogCapture capture;

        const Json body = {{"note", std::string(1489, 'n')}};
        QCOMPARE(json::dump(body).size(), 1500);
        awaitTask(HttpService::post(QStringLiteral("/mosstally/long"), body));
        const QList<Json> requestBodies = httpServiceRecords(capture, QStringLiteral("请求体"));
        QCOMPARE(requestBodies.size(), 1);
        QCOMPARE(str(requestBodies.first()["body"]),
                 json::dump(body).left(1000) + QStringLiteral("...（已截断，共1500字符）"));
        const QList<Json> replyBodies = httpServiceRecords(capture, QStringLiteral("响应体"));
        QCOMPARE(replyBodies.size(), 1);
        QCOMPARE(str(replyBodies.first()["body"]),
                 QString::fromUtf8(reply600).left(500) + QStringLiteral("...（已截断，共600字符）"));
        QCOMPARE(replyBodies.first()["logger"], Json("http"));
        QCOMPARE(replyBodies.first()["status"], Json(200));

        capture.clear();
        awaitTask(HttpService::get(QStringLiteral("/mosstally/picture")));
        QCOMPARE(httpServiceRecords(capture, QStringLiteral("响应头")).size(), 1);
        QCOMPARE(httpServiceRecords(capture, QStringLiteral("响应体")).size(), 0);
        QCOMPARE(httpServiceRecords(capture, QStringLiteral("请求体")).size(), 0);
    }

    void loggedValuesAreMasked() {
        HttpService::accessTokenProvider = [] { return QStringLiteral("secret-token"); };
        service->on("POST", QStringLiteral("*"),
                    [](const FakeRequest& request) { return FakeReply::json(request.json()); });
        LogCapture capture;
        awaitTask(HttpService::post(QStringLiteral("/mosstally/user/update/13800138000"),
                                    Json({{"phone", "13800138000"}, {"password", "hunter2"}})));
        QCOMPARE(recordsStartingWith(capture, QStringLiteral("发送请求：")).size(), 1);
        QCOMPARE(httpServiceRecords(capture, QStringLiteral("响应体")).size(), 1);
        const QString all = capture.lines().join(u'\n');
        for (const char* secret : {"13800138000", "hunter2", "secret-token"})
            QVERIFY2(!all.contains(QString::fromLatin1(secret)), secret);

        // Query values are masked by their names, in the message and in the "query" member.
        service->on("GET", QStringLiteral("*"), FakeReply::envelope(1000));
        capture.clear();
        const QList<QPair<QString, QString>> query{{QStringLiteral("token"), QStringLiteral("qtoken123")},
                                                   {QStringLiteral("phone"), QStringLiteral("13900139000")},
                                                   {QStringLiteral("page"), QStringLiteral("2")}};
        awaitTask(HttpService::get(QStringLiteral("/mosstally/x"), {.queryParams = query}));
        const QString logged = capture.lines().join(u'\n');
        for (const char* secret : {"qtoken123", "13900139000"})
            QVERIFY2(!logged.contains(QString::fromLatin1(secret)), secret);
        QVERIFY(logged.contains(QStringLiteral("token=***&phone=139****9000&page=2")));
    }

    void oneRequestIdServesTheRequestAndItsRepeat() {
        QString token = QStringLiteral("old");
        installTokens(&token);
        requireNewToken();
        service->on("POST", kHttpServiceRefreshPath, FakeReply::envelope(1000, {{"access_token", "new"}}));
        LogCapture capture;
        const QList<QPair<QString, QString>> query{{QStringLiteral("a"), QStringLiteral("1")}};
        awaitTask(HttpService::get(QStringLiteral("/mosstally/user/info/1"), {.queryParams = query}));

        const QList<Json> sends = recordsStartingWith(capture, QStringLiteral("发送请求："));
        const QList<Json> receipts = recordsStartingWith(capture, QStringLiteral("接收响应："));
        QCOMPARE(sends.size(), 2);  // the GET and the refresh
        QCOMPARE(receipts.size(), 2);
        const Json& get = sends[0];
        QCOMPARE(str(get["msg"]),
                 QStringLiteral("发送请求：GET ") + service->baseUrl() + "/mosstally/user/info/1?a=1");
        QCOMPARE(get["path"], Json("/mosstally/user/info/1"));
        QCOMPARE(get["query"], Json("a=1"));
        QCOMPARE(str(sends[1]["path"]), kHttpServiceRefreshPath);
        QVERIFY(sends[1]["request_id"] != get["request_id"]);
        // The refresh answers first; the GET's one reply line is the repeat's 200.
        QCOMPARE(receipts[0]["request_id"], sends[1]["request_id"]);
        QCOMPARE(receipts[1]["request_id"], get["request_id"]);
        QCOMPARE(receipts[1]["status"], Json(200));
        QVERIFY(receipts[1]["elapsed_ms"].is_number_integer());
        for (const Json& header : httpServiceRecords(capture, QStringLiteral("请求头")))
            if (header["request_id"] == get["request_id"])
                QCOMPARE(str(header["headers"]),
                         QStringLiteral(
                             "Content-Type: application/json; charset=utf-8，Authorization: Bearer ***"));
    }

    // ---- time limits, one layer down ----

    void jsonTimeLimitAbortsAndThrows() {
        FakeNetworkFactory network(
            [](const FakeNetworkRequest&) { return FakeNetworkReply::Script::hanging(); });
        QVERIFY_THROWS_EXCEPTION(
            TimeoutError,
            awaitTask(HttpService::post(QStringLiteral("/mosstally/x"), Json::object(), {.timeout = 50ms})));
        QCOMPARE(network.abortedCount(), 1);
    }

    void slowReplyWithinTheLimitArrives() {
        FakeNetworkFactory network([](const FakeNetworkRequest&) {
            auto script = FakeNetworkReply::Script::json({{"code", 1000}});
            script.delay = 30ms;
            return script;
        });
        const HttpReply reply =
            awaitTask(HttpService::post(QStringLiteral("/mosstally/x"), Json::object(), {.timeout = 500ms}));
        QCOMPARE(reply.statusCode, 200);
        QCOMPARE(network.abortedCount(), 0);
    }

    void transportFailureIsNetworkError() {
        FakeNetworkFactory network(
            [](const FakeNetworkRequest&) { return FakeNetworkReply::Script::failing(); });
        QVERIFY_THROWS_EXCEPTION(NetworkError, awaitTask(HttpService::get(QStringLiteral("/mosstally/x"))));
    }

    // A large reply is taken piece by piece as it comes, not copied out whole at its end, and
    // the body handed back is every piece in order.
    void bodyIsTakenAsItArrives() {
        HttpServicePiecewiseNetwork network;
        QCoro::Task<HttpReply> task = HttpService::get(QStringLiteral("/mosstally/record/list/13800138000"));
        QTRY_VERIFY(network.reply);
        const QByteArray first(300000, 'a');
        const QByteArray second(200000, 'b');
        network.reply->deliver(first);
        QTRY_COMPARE(network.reply->bytesAvailable(), 0);
        network.reply->deliver(second);
        QTRY_COMPARE(network.reply->bytesAvailable(), 0);
        network.reply->deliver("end");
        network.reply->finish();
        const HttpReply reply = awaitTask(std::move(task));
        QCOMPARE(reply.statusCode, 200);
        QCOMPARE(reply.body, first + second + "end");
    }

    void uploadTimeLimitClosesItsConnection() {
        QTemporaryDir dir;
        const QString file = writePng(dir, QStringLiteral("a.png"), 1000);
        FakeNetworkFactory network(
            [](const FakeNetworkRequest&) { return FakeNetworkReply::Script::hanging(); });
        QVERIFY_THROWS_EXCEPTION(TimeoutError, awaitTask(HttpService::uploadFile(
                                                   QStringLiteral("/mosstally/attachment/upload"), {},
                                                   QStringLiteral("file"), file, {.timeout = 50ms})));
        QCOMPARE(network.abortedCount(), 1);
        QCOMPARE(network.requests().size(), 1);
        QVERIFY(network.requests().first().body.contains("filename=\"a.png\""));
        QTRY_COMPARE(network.liveManagers(), 0);
    }
};

MOSS_TEST(TestHttpService, unit)
#include "test_http_service.moc"
