// moss_service: the bookkeeping service on loopback, standing in for the remote one.
//
//   moss_service [--port N] [--data-dir DIR] [--tls-cert FILE --tls-key FILE] [limits...]
//
// Plain HTTP only when no certificate is given. Log lines go to standard error; the SMS codes
// it "sends" go to standard output. The options are listed in service/README.md.

#include "base/log_names.h"
#include "base/logger.h"
#include "service/acct/export/report_pdf.h"
#include "service/core/artefacts.h"
#include "service/core/attempt_limits.h"
#include "service/core/database.h"
#include "service/core/heavy_work.h"
#include "service/core/http_server.h"
#include "service/core/jobs.h"
#include "service/core/modules.h"
#include "service/core/routes.h"
#include "service/core/service_clock.h"
#include "service/core/service_context.h"
#include "service/core/sms_codes.h"
#include "service/core/tokens.h"

#include <sys/socket.h>
#include <unistd.h>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QThreadPool>
#include <QTimer>
#include <csignal>

namespace {

const QString& kLogger = log_names::kService;
// 50 MiB.
constexpr qint64 kDefaultMaxUploadBytes = 52428800;
// Jobs waiting for the worker; more are refused as busy.
constexpr int kJobQueueCapacity = 32;
// Reader connections opened at start, ahead of the first burst of requests (each about a quarter
// of a megabyte).
constexpr int kReadersWarmedAtStart = 64;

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

// A whole-number option within [minimum, maximum]; nothing when it is not one.
std::optional<qint64> numberOption(const QCommandLineParser& parser, const QCommandLineOption& option,
                                   qint64 minimum, qint64 maximum) {
    bool ok = false;
    const qint64 value = parser.value(option).toLongLong(&ok);
    if (!ok || value < minimum || value > maximum) return std::nullopt;
    return value;
}

}  // namespace

int main(int argc, char* argv[]) {
    // While TZ is unset the C library looks the local zone up again (a stat of /etc/localtime) at
    // every conversion of a time, and each request converts several (its log line, its texts, the
    // clock's reading), all threads at once. Named, the zone is read once; a change of the
    // system's zone is taken up at the next start.
    if (!qEnvironmentVariableIsSet("TZ")) qputenv("TZ", ":/etc/localtime");
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("moss_service"));
    Logger::instance().setLevel(LogLevel::info);

    const HttpLimits defaults;
    const auto number = [](qint64 value) { return QString::number(value); };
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
    const QCommandLineOption threadsOption(QStringLiteral("threads"), QStringLiteral("处理连接的线程数"),
                                           QStringLiteral("N"), number(defaults.workerThreads));
    const QCommandLineOption connectionsOption(QStringLiteral("max-connections"),
                                               QStringLiteral("同时保持的连接数上限"), QStringLiteral("N"),
                                               number(defaults.maxConnections));
    const QCommandLineOption requestTimeoutOption(QStringLiteral("request-timeout-ms"),
                                                  QStringLiteral("请求头与每次等待请求体的时限（毫秒）"),
                                                  QStringLiteral("MS"), number(defaults.requestTimeoutMs));
    const QCommandLineOption headTimeoutOption(QStringLiteral("head-timeout-ms"),
                                               QStringLiteral("连接后请求头须在此时限内到达（毫秒）"),
                                               QStringLiteral("MS"), number(defaults.headTimeoutMs));
    const QCommandLineOption socketShareOption(
        QStringLiteral("max-socket-thread-percent"), QStringLiteral("WebSocket 合计最多占用的线程百分比"),
        QStringLiteral("PERCENT"), number(defaults.maxSocketThreadPercent));
    const QCommandLineOption socketsPerUserOption(QStringLiteral("max-sockets-per-user"),
                                                  QStringLiteral("每个用户每种 WebSocket 的连接数上限"),
                                                  QStringLiteral("N"), number(defaults.maxSocketsPerUser));
    const QCommandLineOption pingOption(QStringLiteral("socket-ping-interval-ms"),
                                        QStringLiteral("WebSocket 无数据多久后发送 ping（毫秒）"),
                                        QStringLiteral("MS"), number(defaults.socketPingIntervalMs));
    const QCommandLineOption importRowsOption(QStringLiteral("max-import-rows"),
                                              QStringLiteral("一次账单导入的行数上限"), QStringLiteral("N"),
                                              number(ServiceContext::kDefaultMaxImportRows));
    const QCommandLineOption keepAliveOption(QStringLiteral("keep-alive-timeout-ms"),
                                             QStringLiteral("空闲长连接的保持时间（毫秒）"),
                                             QStringLiteral("MS"), number(defaults.keepAliveTimeoutMs));
    const QCommandLineOption headOption(QStringLiteral("max-head-bytes"),
                                        QStringLiteral("请求行与请求头的字节上限"), QStringLiteral("BYTES"),
                                        number(defaults.maxHeadBytes));
    const QCommandLineOption bodyOption(QStringLiteral("max-json-bytes"),
                                        QStringLiteral("JSON 请求体的字节上限"), QStringLiteral("BYTES"),
                                        number(Routes::kDefaultJsonBodyBytes));
    const QCommandLineOption uploadOption(QStringLiteral("max-upload-bytes"),
                                          QStringLiteral("单个上传文件的字节上限"), QStringLiteral("N"),
                                          number(kDefaultMaxUploadBytes));
    const QCommandLineOption hashOption(QStringLiteral("hash-threads"),
                                        QStringLiteral("计算密码摘要的线程数"), QStringLiteral("N"),
                                        number(HeavyWork::defaultThreads()));
    // For tests only: no limits on sending codes and on wrong passwords and codes. scripts/run never
    // passes it.
    const QCommandLineOption liftOption(QStringLiteral("lift-abuse-limits"),
                                        QStringLiteral("测试用：取消验证码发送与密码、验证码尝试次数的限制"));
    // For tests only: shifts the service's clock by the milliseconds the file holds.
    const QCommandLineOption clockOption(QStringLiteral("clock-offset-file"),
                                         QStringLiteral("测试用：时钟偏移文件"), QStringLiteral("FILE"));
    // For tests only: every file download breaks off after N bytes, as on a failing network.
    const QCommandLineOption cutOption(QStringLiteral("cut-file-replies-after-bytes"),
                                       QStringLiteral("测试用：文件下载与流式列表在 N 字节后断开连接"),
                                       QStringLiteral("N"), QStringLiteral("0"));
    // For tests only: a route on 127.0.0.1 that pushes messages to a user's message sockets.
    const QCommandLineOption pushOption(QStringLiteral("test-push"),
                                        QStringLiteral("测试用：开启向消息通道推送消息的路由"));
    // For tests only: a route that makes a file from a given text and issues its download link.
    const QCommandLineOption downloadsOption(QStringLiteral("test-downloads"),
                                             QStringLiteral("测试用：开启按文本生成下载链接的路由"));
    // For tests only: each assistant reply waits, once stored, until the test releases it.
    const QCommandLineOption aiHoldOption(QStringLiteral("test-ai-hold"),
                                          QStringLiteral("测试用：AI 回复存好后等测试放行再发出"));
    parser.addOptions({aiHoldOption,
                       downloadsOption,
                       portOption,
                       dataOption,
                       certOption,
                       keyOption,
                       threadsOption,
                       connectionsOption,
                       requestTimeoutOption,
                       keepAliveOption,
                       headOption,
                       bodyOption,
                       uploadOption,
                       hashOption,
                       liftOption,
                       clockOption,
                       cutOption,
                       pushOption,
                       headTimeoutOption,
                       socketShareOption,
                       socketsPerUserOption,
                       pingOption,
                       importRowsOption});
    parser.process(app);

    const std::optional<qint64> port = numberOption(parser, portOption, 0, 65535);
    if (!port) return failStart(QStringLiteral("端口无效"));
    if (parser.isSet(certOption) != parser.isSet(keyOption)) {
        return failStart(QStringLiteral("证书与私钥须同时给出"));
    }
    HttpLimits limits;
    const std::optional<qint64> threads = numberOption(parser, threadsOption, 1, 4096);
    const std::optional<qint64> connections = numberOption(parser, connectionsOption, 1, 65536);
    const std::optional<qint64> requestTimeout = numberOption(parser, requestTimeoutOption, 100, 3600000);
    const std::optional<qint64> keepAlive = numberOption(parser, keepAliveOption, 0, 3600000);
    const std::optional<qint64> head = numberOption(parser, headOption, 1024, 1 << 20);
    const std::optional<qint64> body = numberOption(parser, bodyOption, 1024, qint64(1) << 30);
    const std::optional<qint64> maxUpload = numberOption(parser, uploadOption, 1, qint64(1) << 40);
    const std::optional<qint64> hashThreads = numberOption(parser, hashOption, 1, 256);
    const std::optional<qint64> cutAfter = numberOption(parser, cutOption, 0, qint64(1) << 40);
    const std::optional<qint64> headTimeout = numberOption(parser, headTimeoutOption, 100, 3600000);
    const std::optional<qint64> socketShare = numberOption(parser, socketShareOption, 1, 90);
    const std::optional<qint64> socketsPerUser = numberOption(parser, socketsPerUserOption, 1, 1000);
    const std::optional<qint64> ping = numberOption(parser, pingOption, 100, 3600000);
    const std::optional<qint64> importRows = numberOption(parser, importRowsOption, 1, 100000000);
    if (!threads || !connections || !requestTimeout || !keepAlive || !head || !body || !maxUpload ||
        !hashThreads || !cutAfter || !headTimeout || !socketShare || !socketsPerUser || !ping ||
        !importRows) {
        return failStart(QStringLiteral("限制选项无效"));
    }
    limits.workerThreads = int(*threads);
    limits.maxConnections = int(std::max(*connections, *threads));
    limits.requestTimeoutMs = int(*requestTimeout);
    limits.headTimeoutMs = int(*headTimeout);
    limits.maxSocketThreadPercent = int(*socketShare);
    limits.maxSocketsPerUser = int(*socketsPerUser);
    limits.socketPingIntervalMs = int(*ping);
    limits.keepAliveTimeoutMs = int(*keepAlive);
    limits.maxHeadBytes = int(*head);
    limits.cutFileRepliesAfterBytes = *cutAfter;
    if (*cutAfter > 0)
        Logger::logWarn(QStringLiteral("文件下载将在中途断开（仅供测试）"), {.logger = kLogger});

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
    const bool abuseLimits = !parser.isSet(liftOption);
    if (!abuseLimits) Logger::logWarn(QStringLiteral("滥用限制已取消（仅供测试）"), {.logger = kLogger});
    Tokens tokens(db);
    SmsCodes sms(db, abuseLimits);
    AttemptLimits attempts(abuseLimits);
    try {
        tokens.purgeExpired();
        sms.purgeExpired();
        JobRunner::failLeftovers(db);
        artefacts::sweep(db, dataDir, true);
    } catch (const DatabaseError& e) {
        return failStart(QStringLiteral("无法打开数据文件"), QString::fromUtf8(e.what()));
    }
    // A burst of clients connecting at once finds its readers open, not opened on its first request.
    db.warmReaders(kReadersWarmedAtStart, Tokens::lookupStatements());
    // The first report after a start finds its fonts ready.
    const report_pdf::Preparation reportFonts;
    HeavyWork heavy{int(*hashThreads)};
    JobRunner jobs(db, kJobQueueCapacity);
    ServiceContext context{db, tokens, sms, heavy, attempts, dataDir, *maxUpload, parser.isSet(pushOption)};
    context.jobs = &jobs;
    context.testDownloads = parser.isSet(downloadsOption);
    context.testAiHold = parser.isSet(aiHoldOption);
    context.maxImportRows = *importRows;

    Routes routes(tokens, *body);
    registerModules(routes, context);

    std::optional<TlsFiles> tls;
    if (parser.isSet(certOption)) tls = TlsFiles{parser.value(certOption), parser.value(keyOption)};
    HttpServer server(routes, limits, [&db] { db.releaseThisThread(); });
    if (!server.start(quint16(*port), tls, &error)) return failStart(QStringLiteral("端口无法监听"), error);

    quitOnSignals(app);
    // Generated files whose lifetime is over go every hour, off the main thread.
    QTimer sweepTimer;
    QObject::connect(&sweepTimer, &QTimer::timeout, &app, [&db, &routes, dataDir] {
        QThreadPool::globalInstance()->start([&db, &routes, dataDir] {
            // Accounts past their waiting period go even when nobody asks for them.
            routes.maintain();
            try {
                artefacts::sweep(db, dataDir);
            } catch (const DatabaseError& e) {
                Logger::logError(QStringLiteral("过期文件清理失败"),
                                 {.error = QString::fromUtf8(e.what()), .logger = kLogger});
            }
            db.releaseThisThread();
        });
    });
    sweepTimer.start(std::chrono::hours(1));
    Logger::logInfo(QStringLiteral("本地服务已启动"),
                    {.ctx = {{QStringLiteral("address"), (tls ? QStringLiteral("https://127.0.0.1:")
                                                              : QStringLiteral("http://127.0.0.1:")) +
                                                             QString::number(server.port())},
                             {QStringLiteral("port"), server.port()},
                             {QStringLiteral("data_dir"), dataDir},
                             {QStringLiteral("threads"), limits.workerThreads},
                             {QStringLiteral("hash_threads"), int(*hashThreads)}},
                     .logger = kLogger});
    const int status = app.exec();
    sweepTimer.stop();
    server.stop();
    QThreadPool::globalInstance()->waitForDone();
    Logger::logInfo(QStringLiteral("本地服务已停止"), {.logger = kLogger});
    return status;
}
