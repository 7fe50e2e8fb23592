#pragma once

#include "base/app_settings.h"
#include "base/json_util.h"
#include "support/failure_wait.h"

#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QVariantList>
#include <chrono>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>

// The lowest port the kernel hands out on its own (to outgoing connections and listeners on port
// 0); the tests' services listen below it.
int ephemeralPortLow();

// What one request to the local service brought back.
struct ServiceReply {
    int status = 0;  // HTTP status; 0 when the request failed before a reply
    QString error;   // transport or TLS error text, empty when there was none
    QByteArray contentType;
    // The reply's headers as they came.
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray raw;
    Json body;  // the decoded body; null when it is not JSON

    int code() const { return int(json::integerOr(body, "code", -1)); }
    const Json& data() const { return json::member(body, "data"); }
    QString message() const { return json::text(body, "message"); }
};

// A JSON object of the members: a request body written out in place.
inline Json jsonObject(std::initializer_list<std::pair<const char*, Json>> members) {
    Json json = Json::object();
    for (const auto& [key, value] : members) json[key] = value;
    return json;
}

// Makes a throwaway certificate authority (ca.pem) and a server certificate for 127.0.0.1 and
// localhost signed by it (server.pem, server.key) in `dir` with openssl. False when openssl fails.
QCoro::Task<bool> makeTestCertificates(QString dir);

// moss_service as a child process for a test: its own free port on 127.0.0.1 and its own data
// folder, which lives as long as this object, so a stop and a start keep the data. The port its
// first start took is kept by every later start, so a client pointed at the service before a stop
// reaches it again after the next start.
//
// The service's clock can be moved (advanceClock) through its test-only --clock-offset-file.
// The SMS outbox and other rows are read straight from the service's SQLite file through a
// read-only connection; execWhileStopped writes into it while the service is down, to set up a
// state that no endpoint makes.
struct ServiceOptions {
    // HTTPS with a CA made by makeTestCertificates in the data folder; plain HTTP otherwise.
    bool tls = false;
    // The limits on sending codes and on wrong passwords and codes; off unless a test is about them
    // (the service's test-only --lift-abuse-limits).
    bool abuseLimits = false;
    // The test-only route that pushes messages to message sockets (pushMessage; the service's
    // --test-push).
    bool testPush = true;
    // More options for the service (e.g. smaller HTTP limits).
    QStringList arguments;
};

class ServiceProcess {
public:
    ServiceProcess();
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    // Starts the service and waits until it listens (at most moss::testing::kFailureWait, ended at
    // once when the service ends). False when it does not; output() then tells why.
    QCoro::Task<bool> start(ServiceOptions options = {});
    // Asks the service to stop and waits for it (killing it after moss::testing::kFailureWait).
    QCoro::Task<> stop();
    // Ends the service at once with SIGKILL, as a crash would: none of its own shutdown runs.
    // Requests in flight fail; stop() then waits for the end.
    void kill();
    bool isRunning() const;
    // The options of the last start.
    const ServiceOptions& options() const { return options_; }

    QString baseUrl() const { return baseUrl_; }
    // The port on 127.0.0.1; 0 before the first start.
    int port() const { return port_; }
    QString dataDir() const;
    QString caFile() const;
    // Everything the process wrote on standard output and standard error.
    QString output() const { return QString::fromUtf8(output_); }

    // Moves the service's clock by `ms` more milliseconds; resetClock() puts it back.
    void advanceClock(qint64 ms);
    void resetClock();

    // The newest code "sent" to the phone for the purpose, empty when none.
    QString lastCode(const QString& phone, const QString& purpose) const;
    // How many codes were sent to the phone (for one purpose, or for all when empty).
    int outboxCount(const QString& phone, const QString& purpose = QString()) const;
    // The first column of the first row of a read-only query; invalid when there is no row.
    QVariant queryValue(const QString& sql, const QVariantList& binds = {}) const;
    bool execWhileStopped(const QString& sql, const QVariantList& binds = {});

    // Requests through a plain QNetworkAccessManager; over TLS only the test CA is trusted besides
    // the system's, and no TLS error is ignored. A non-empty token goes as "Bearer".
    QCoro::Task<ServiceReply> get(QString path, QString token = QString());
    QCoro::Task<ServiceReply> post(QString path, Json body, QString token = QString());
    // An account made through the service's own endpoints: a registration code (read from the
    // outbox), then the registration of an adult who agreed. `passwordHash` is the SHA-256 hex the
    // client sends. The register reply; a failed code request ends early with its reply.
    QCoro::Task<ServiceReply> registerAccount(QString phone, QString passwordHash);
    // registerAccount, then a password sign-in; the login reply (tokens at its top level).
    QCoro::Task<ServiceReply> registerAndSignIn(QString phone, QString passwordHash);
    // Pushes a frame of `type` ("new_message", "customer_service_message" or "account_deleted")
    // to the message sockets the phone has registered, through the service's test-only route; a
    // new message is stored first with `message` as its content, a deleted account ends the user's
    // sessions first and carries `message` when it is not null. The reply's data "delivered" counts
    // the sockets that took it.
    QCoro::Task<ServiceReply> pushMessage(QString phone, QString type, QString message = QString());
    // The operator console's token, read from "operator.token" in the data folder ("" when none).
    QString operatorToken() const;
    // A system message for `phone` through the operator console ("/mosstally/operator/message"):
    // `message` holds title and content and may hold images, segments, biz_type and biz_target. The
    // reply's data holds the message's id and "delivered".
    QCoro::Task<ServiceReply> postSystemMessage(QString phone, Json message);
    // A media file for `phone`'s messages through the operator console ("/mosstally/operator/media");
    // the reply's data holds its id and url.
    QCoro::Task<ServiceReply> postOperatorMedia(QString phone, QString filePath);
    // A customer-service reply of the operator console ("/mosstally/operator/reply") to `phone`:
    // a text, or with `mediaFile` first stored for the user through postOperatorMedia and sent as
    // `type` ("image", "mixed", "voice" or "video") with `duration`. The reply's data holds the
    // message's id and "delivered"; a media file that could not be stored answers that refusal.
    QCoro::Task<ServiceReply> csReply(QString phone, QString type, QString content,
                                      QString mediaFile = QString(), int duration = 0);
    // The same with the body bytes as given (for malformed bodies).
    QCoro::Task<ServiceReply> postRaw(QString path, QByteArray body, QString token = QString());
    // A request with headers of the test's own (a multipart content type, a "Range"): a POST of
    // `body` when one is given, else a GET. A reply that takes longer than `limit` counts as none:
    // the default leaves room for a large request on a machine several times oversubscribed.
    QCoro::Task<ServiceReply> send(QString path, QString token, QList<QPair<QByteArray, QByteArray>> headers,
                                   std::optional<QByteArray> body = std::nullopt,
                                   std::chrono::milliseconds limit = moss::testing::kFailureWait);

private:
    QStringList arguments() const;
    void launch();
    QCoro::Task<ServiceReply> send(QNetworkRequest request, const QByteArray* body,
                                   std::chrono::milliseconds limit = moss::testing::kFailureWait);
    QNetworkRequest request(const QString& path, const QString& token) const;
    void writeClockOffset();
    QString databasePath() const;

    QTemporaryDir dir_;
    std::unique_ptr<QProcess> process_;
    QByteArray output_;
    QByteArray pending_;
    int port_ = 0;
    // The port every start listens on, claimed with the first start; 0 until then, and when none
    // could be claimed (the service then picks one and it is kept).
    int firstPort_ = 0;
    // The open lock file that holds firstPort_ for this service while it lives; -1 without one.
    int portClaim_ = -1;
    QString baseUrl_;
    bool tls_ = false;
    ServiceOptions options_;
    qint64 clockOffsetMs_ = 0;
    QNetworkAccessManager network_;
};

// Points the client at a running ServiceProcess (its base address and, over TLS, its test
// authority) while alive; installs itself as AppSettings and restores the previous one after.
class ServiceProcessSettings : public AppSettings {
public:
    explicit ServiceProcessSettings(const ServiceProcess& service);
    ~ServiceProcessSettings() override;
    ServiceProcessSettings(const ServiceProcessSettings&) = delete;
    ServiceProcessSettings& operator=(const ServiceProcessSettings&) = delete;
    QString apiBase() const override { return base_; }
    QString caFile() const override { return caFile_; }

private:
    QString base_;
    QString caFile_;
    AppSettings* previous_;
};
