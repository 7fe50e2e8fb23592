// moss_service: the bookkeeping service on loopback, standing in for the remote one.
//
//   moss_service [--port N] [--data-dir DIR] [--tls-cert FILE --tls-key FILE]
//
// Plain HTTP only when no certificate is given. Log lines go to standard error; the SMS codes
// it "sends" go to standard output.

#include "base/log_names.h"
#include "base/logger.h"
#include "service/auth/sms_codes.h"
#include "service/auth/tokens.h"
#include "service/core/database.h"
#include "service/core/modules.h"
#include "service/core/routes.h"
#include "service/core/service_clock.h"
#include "service/core/service_context.h"

#include <sys/socket.h>
#include <unistd.h>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHttpServer>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QSslKey>
#include <QStandardPaths>
#include <csignal>

namespace {

const QString& kLogger = log_names::kService;

int failStart(const QString& message, const QString& error = QString()) {
    Logger::logError(message, {.error = error.isEmpty() ? std::nullopt : std::optional<QString>(error),
                               .logger = kLogger});
    return 1;
}

QString defaultDataDir() {
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/moss_tally/service");
}

// SIGTERM and SIGINT end the event loop, so the database closes cleanly.
int gSignalFds[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(gSignalFds[0], &byte, 1);
}

void quitOnSignals(QCoreApplication& app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalFds) != 0) return;
    auto* notifier = new QSocketNotifier(gSignalFds[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(gSignalFds[1], &byte, 1);
        app.quit();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

std::optional<QSslKey> readKey(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray pem = file.readAll();
    for (QSsl::KeyAlgorithm algorithm : {QSsl::Ec, QSsl::Rsa}) {
        QSslKey key(pem, algorithm, QSsl::Pem, QSsl::PrivateKey);
        if (!key.isNull()) return key;
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("moss_service"));
    Logger::instance().setLevel(LogLevel::info);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("青禾簿本地记账服务"));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("监听端口（0 为任一空闲端口）"), QStringLiteral("N"),
                                        QStringLiteral("8443"));
    const QCommandLineOption dataOption(QStringLiteral("data-dir"), QStringLiteral("数据目录"),
                                        QStringLiteral("DIR"), defaultDataDir());
    const QCommandLineOption certOption(QStringLiteral("tls-cert"), QStringLiteral("服务器证书（PEM）"),
                                        QStringLiteral("FILE"));
    const QCommandLineOption keyOption(QStringLiteral("tls-key"), QStringLiteral("服务器私钥（PEM）"),
                                       QStringLiteral("FILE"));
    // For tests only: shifts the service's clock by the milliseconds the file holds.
    const QCommandLineOption clockOption(QStringLiteral("clock-offset-file"),
                                         QStringLiteral("测试用：时钟偏移文件"), QStringLiteral("FILE"));
    parser.addOptions({portOption, dataOption, certOption, keyOption, clockOption});
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) return failStart(QStringLiteral("端口无效"));
    if (parser.isSet(certOption) != parser.isSet(keyOption)) {
        return failStart(QStringLiteral("证书与私钥须同时给出"));
    }

    ServiceClock clock(parser.value(clockOption));
    Clock::setInstance(&clock);

    const QString dataDir = parser.value(dataOption);
    if (!QDir(dataDir).exists()) {
        if (!QDir().mkpath(dataDir)) return failStart(QStringLiteral("无法创建数据目录"), dataDir);
        // A folder made here holds password hashes and sessions: owner only. A folder that was
        // given ready-made keeps its permissions.
        QFile::setPermissions(dataDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    Database db;
    QString error;
    if (!db.open(dataDir, &error)) return failStart(QStringLiteral("无法打开数据文件"), error);
    Tokens tokens(db);
    SmsCodes sms(db);
    try {
        tokens.purgeExpired();
        sms.purgeExpired();
    } catch (const DatabaseError& e) {
        return failStart(QStringLiteral("无法打开数据文件"), QString::fromUtf8(e.what()));
    }
    ServiceContext context{db, tokens, sms};

    QHttpServer server;
    Routes routes(server, tokens);
    registerModules(routes, context);

    const bool tls = parser.isSet(certOption);
    if (tls) {
        const QList<QSslCertificate> chain = QSslCertificate::fromPath(parser.value(certOption));
        const std::optional<QSslKey> key = readKey(parser.value(keyOption));
        if (chain.isEmpty()) return failStart(QStringLiteral("无法读取服务器证书"), parser.value(certOption));
        if (!key) return failStart(QStringLiteral("无法读取服务器私钥"), parser.value(keyOption));
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setLocalCertificateChain(chain);
        ssl.setPrivateKey(*key);
        ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
        server.sslSetup(ssl);
    }

    const quint16 bound = server.listen(QHostAddress::LocalHost, quint16(port));
    if (bound == 0) return failStart(QStringLiteral("端口无法监听"), QString::number(port));

    quitOnSignals(app);
    Logger::logInfo(QStringLiteral("本地服务已启动"),
                    {.ctx = {{QStringLiteral("address"), (tls ? QStringLiteral("https://127.0.0.1:")
                                                              : QStringLiteral("http://127.0.0.1:")) +
                                                             QString::number(bound)},
                             {QStringLiteral("port"), bound},
                             {QStringLiteral("data_dir"), dataDir}},
                     .logger = kLogger});
    const int status = app.exec();
    Logger::logInfo(QStringLiteral("本地服务已停止"), {.logger = kLogger});
    return status;
}
