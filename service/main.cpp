// moss_service: the bookkeeping service on loopback, standing in for the remote one.
//
//   moss_service [--port N] [--data-dir DIR] [--tls-cert FILE --tls-key FILE] [limits...]
//
// Plain HTTP only when no certificate is given. Log lines go to standard error; the SMS codes
// it "sends" go to standard output. The options are listed in service/README.md.

#include "base/log_names.h"
#include "base/logger.h"
#include "service/acct/export/report_pdf.h"
#include "service/server/artefacts.h"
#include "service/server/attempt_limits.h"
#include "service/server/database.h"
#include "service/server/heavy_work.h"
#include "service/server/http_server.h"
#include "service/server/jobs.h"
#include "service/server/modules.h"
#include "service/server/routes.h"
#include "service/server/service_clock.h"
#include "service/server/service_context.h"
#include "service/server/sms_codes.h"
#include "service/server/tokens.h"

#include <malloc.h>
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
#include <optional>
#include <variant>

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

QString numberText(qint64 value) {
    return QString::number(value);
}

// The service's command line (service/README.md lists it).
struct ServiceOptions {
    HttpLimits defaults;
    QCommandLineOption port{QStringLiteral("port"), QStringLiteral("监听端口（0 为任一空闲端口）"),
                            QStringLiteral("N"), QStringLiteral("8443")};
    QCommandLineOption data{QStringLiteral("data-dir"), QStringLiteral("数据目录"), QStringLiteral("DIR"),
                            defaultDataDir()};
    QCommandLineOption cert{QStringLiteral("tls-cert"), QStringLiteral("服务器证书（PEM）"),
                            QStringLiteral("FILE")};
    QCommandLineOption key{QStringLiteral("tls-key"), QStringLiteral("服务器私钥（PEM）"),
                           QStringLiteral("FILE")};
    QCommandLineOption threads{QStringLiteral("threads"), QStringLiteral("处理连接的线程数"),
                               QStringLiteral("N"), numberText(defaults.workerThreads)};
    QCommandLineOption connections{QStringLiteral("max-connections"), QStringLiteral("同时保持的连接数上限"),
                                   QStringLiteral("N"), numberText(defaults.maxConnections)};
    QCommandLineOption requestTimeout{QStringLiteral("request-timeout-ms"),
                                      QStringLiteral("请求头与每次等待请求体的时限（毫秒）"),
                                      QStringLiteral("MS"), numberText(defaults.requestTimeoutMs)};
    QCommandLineOption headTimeout{QStringLiteral("head-timeout-ms"),
                                   QStringLiteral("连接后请求头须在此时限内到达（毫秒）"),
                                   QStringLiteral("MS"), numberText(defaults.headTimeoutMs)};
    QCommandLineOption socketShare{QStringLiteral("max-socket-thread-percent"),
                                   QStringLiteral("WebSocket 合计最多占用的线程百分比"),
                                   QStringLiteral("PERCENT"), numberText(defaults.maxSocketThreadPercent)};
    QCommandLineOption socketsPerUser{QStringLiteral("max-sockets-per-user"),
                                      QStringLiteral("每个用户每种 WebSocket 的连接数上限"),
                                      QStringLiteral("N"), numberText(defaults.maxSocketsPerUser)};
    QCommandLineOption ping{QStringLiteral("socket-ping-interval-ms"),
                            QStringLiteral("WebSocket 无数据多久后发送 ping（毫秒）"), QStringLiteral("MS"),
                            numberText(defaults.socketPingIntervalMs)};
    QCommandLineOption importRows{QStringLiteral("max-import-rows"), QStringLiteral("一次账单导入的行数上限"),
                                  QStringLiteral("N"), numberText(ServiceContext::kDefaultMaxImportRows)};
    QCommandLineOption keepAlive{QStringLiteral("keep-alive-timeout-ms"),
                                 QStringLiteral("空闲长连接的保持时间（毫秒）"), QStringLiteral("MS"),
                                 numberText(defaults.keepAliveTimeoutMs)};
    QCommandLineOption head{QStringLiteral("max-head-bytes"), QStringLiteral("请求行与请求头的字节上限"),
                            QStringLiteral("BYTES"), numberText(defaults.maxHeadBytes)};
    QCommandLineOption body{QStringLiteral("max-json-bytes"), QStringLiteral("JSON 请求体的字节上限"),
                            QStringLiteral("BYTES"), numberText(Routes::kDefaultJsonBodyBytes)};
    QCommandLineOption upload{QStringLiteral("max-upload-bytes"), QStringLiteral("单个上传文件的字节上限"),
                              QStringLiteral("N"), numberText(kDefaultMaxUploadBytes)};
    QCommandLineOption hash{QStringLiteral("hash-threads"), QStringLiteral("计算密码摘要的线程数"),
                            QStringLiteral("N"), numberText(HeavyWork::defaultThreads())};
    // For tests only: no limits on sending codes and on wrong passwords and codes. scripts/run never
    // passes it.
    QCommandLineOption lift{QStringLiteral("lift-abuse-limits"),
                            QStringLiteral("测试用：取消验证码发送与密码、验证码尝试次数的限制")};
    // For tests only: shifts the service's clock by the milliseconds the file holds.
    QCommandLineOption clock{QStringLiteral("clock-offset-file"), QStringLiteral("测试用：时钟偏移文件"),
                             QStringLiteral("FILE")};
    // For tests only: every file download breaks off after N bytes, as on a failing network.
    QCommandLineOption cut{QStringLiteral("cut-file-replies-after-bytes"),
                           QStringLiteral("测试用：文件下载与流式列表在 N 字节后断开连接"),
                           QStringLiteral("N"), QStringLiteral("0")};
    // For tests only: a route on 127.0.0.1 that pushes messages to a user's message sockets.
    QCommandLineOption push{QStringLiteral("test-push"),
                            QStringLiteral("测试用：开启向消息通道推送消息的路由")};
    // For tests only: a route that makes a file from a given text and issues its download link.
    QCommandLineOption downloads{QStringLiteral("test-downloads"),
                                 QStringLiteral("测试用：开启按文本生成下载链接的路由")};
    // For tests only: each assistant reply waits, once stored, until the test releases it.
    QCommandLineOption aiHold{QStringLiteral("test-ai-hold"),
                              QStringLiteral("测试用：AI 回复存好后等测试放行再发出")};

    // In the order --help lists them.
    QList<QCommandLineOption> all() const {
        return {aiHold,      downloads,   port,           data,      cert,      key,
                threads,     connections, requestTimeout, keepAlive, head,      body,
                upload,      hash,        lift,           clock,     cut,       push,
                headTimeout, socketShare, socketsPerUser, ping,      importRows};
    }
};

// What the command line asks for, its numbers checked.
struct StartSettings {
    quint16 port = 0;
    std::optional<TlsFiles> tls;
    HttpLimits limits;
    qint64 maxJsonBytes = 0;
    qint64 maxUploadBytes = 0;
    int hashThreads = 0;
    qint64 maxImportRows = 0;
};

// The connection limits of the command line; nothing when one is out of its range.
std::optional<HttpLimits> readLimits(const QCommandLineParser& parser, const ServiceOptions& options) {
    const std::optional<qint64> threads = numberOption(parser, options.threads, 1, 4096);
    const std::optional<qint64> connections = numberOption(parser, options.connections, 1, 65536);
    const std::optional<qint64> requestTimeout = numberOption(parser, options.requestTimeout, 100, 3600000);
    const std::optional<qint64> keepAlive = numberOption(parser, options.keepAlive, 0, 3600000);
    const std::optional<qint64> head = numberOption(parser, options.head, 1024, 1 << 20);
    const std::optional<qint64> cutAfter = numberOption(parser, options.cut, 0, qint64(1) << 40);
    const std::optional<qint64> headTimeout = numberOption(parser, options.headTimeout, 100, 3600000);
    const std::optional<qint64> socketShare = numberOption(parser, options.socketShare, 1, 90);
    const std::optional<qint64> socketsPerUser = numberOption(parser, options.socketsPerUser, 1, 1000);
    const std::optional<qint64> ping = numberOption(parser, options.ping, 100, 3600000);
    if (!threads || !connections || !requestTimeout || !keepAlive || !head || !cutAfter || !headTimeout ||
        !socketShare || !socketsPerUser || !ping) {
        return std::nullopt;
    }
    HttpLimits limits;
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
    return limits;
}

// The settings of the command line, or the start failure's message.
std::variant<StartSettings, QString> readSettings(const QCommandLineParser& parser,
                                                  const ServiceOptions& options) {
    StartSettings settings;
    const std::optional<qint64> port = numberOption(parser, options.port, 0, 65535);
    if (!port) return QStringLiteral("端口无效");
    settings.port = quint16(*port);
    if (parser.isSet(options.cert) != parser.isSet(options.key))
        return QStringLiteral("证书与私钥须同时给出");
    if (parser.isSet(options.cert))
        settings.tls = TlsFiles{parser.value(options.cert), parser.value(options.key)};
    const std::optional<HttpLimits> limits = readLimits(parser, options);
    const std::optional<qint64> body = numberOption(parser, options.body, 1024, qint64(1) << 30);
    const std::optional<qint64> maxUpload = numberOption(parser, options.upload, 1, qint64(1) << 40);
    const std::optional<qint64> hashThreads = numberOption(parser, options.hash, 1, 256);
    const std::optional<qint64> importRows = numberOption(parser, options.importRows, 1, 100000000);
    if (!limits || !body || !maxUpload || !hashThreads || !importRows) return QStringLiteral("限制选项无效");
    settings.limits = *limits;
    settings.maxJsonBytes = *body;
    settings.maxUploadBytes = *maxUpload;
    settings.hashThreads = int(*hashThreads);
    settings.maxImportRows = *importRows;
    return settings;
}

// Makes the data folder when it is missing; false when that fails.
bool prepareDataDir(const QString& dataDir) {
    if (QDir(dataDir).exists()) return true;
    if (!QDir().mkpath(dataDir)) return false;
    // A folder made here holds password hashes and sessions: owner only. A folder that was given
    // ready-made keeps its permissions.
    QFile::setPermissions(dataDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return true;
}

// What is left over from the last run goes before the first request: expired sessions and codes,
// jobs cut off by the stop, generated files whose lifetime is over.
void clearLeftovers(Database& db, Tokens& tokens, SmsCodes& sms, const QString& dataDir) {
    tokens.purgeExpired();
    sms.purgeExpired();
    JobRunner::failLeftovers(db);
    artefacts::sweep(db, dataDir, true);
}

// Generated files whose lifetime is over go every hour, off the main thread.
void startHourlySweep(QTimer& timer, QCoreApplication& app, Database& db, Routes& routes,
                      const QString& dataDir) {
    QObject::connect(&timer, &QTimer::timeout, &app, [&db, &routes, dataDir] {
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
    timer.start(std::chrono::hours(1));
}

void logStarted(const HttpServer& server, const StartSettings& settings, const QString& dataDir) {
    const QString scheme =
        settings.tls ? QStringLiteral("https://127.0.0.1:") : QStringLiteral("http://127.0.0.1:");
    Logger::logInfo(QStringLiteral("本地服务已启动"),
                    {.ctx = {{QStringLiteral("address"), scheme + QString::number(server.port())},
                             {QStringLiteral("port"), server.port()},
                             {QStringLiteral("data_dir"), dataDir},
                             {QStringLiteral("threads"), settings.limits.workerThreads},
                             {QStringLiteral("hash_threads"), settings.hashThreads}},
                     .logger = kLogger});
}

// While TZ is unset the C library looks the local zone up again (a stat of /etc/localtime) at
// every conversion of a time, and each request converts several (its log line, its texts, the
// clock's reading), all threads at once. Named, the zone is read once; a change of the system's
// zone is taken up at the next start.
void nameLocalZone() {
    if (!qEnvironmentVariableIsSet("TZ")) qputenv("TZ", ":/etc/localtime");
}

void processCommandLine(QCommandLineParser& parser, const ServiceOptions& options,
                        const QCoreApplication& app) {
    parser.setApplicationDescription(QStringLiteral("青禾簿本地记账服务"));
    parser.addHelpOption();
    parser.addOptions(options.all());
    parser.process(app);
}

}  // namespace

int main(int argc, char* argv[]) {
    // The server answers on up to a thousand threads, and the C library would give many of them a
    // heap arena of their own, each keeping what its thread freed (a bill import's rows, its reply)
    // long after: four arenas shared by all keep the service's memory near what it uses, and few
    // enough threads wait for one another's arena. Before any thread is made.
    mallopt(M_ARENA_MAX, 4);
    nameLocalZone();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("moss_service"));
    Logger::instance().setLevel(LogLevel::info);

    const ServiceOptions options;
    QCommandLineParser parser;
    processCommandLine(parser, options, app);
    const std::variant<StartSettings, QString> read = readSettings(parser, options);
    if (const QString* problem = std::get_if<QString>(&read)) return failStart(*problem);
    const StartSettings& settings = std::get<StartSettings>(read);
    if (settings.limits.cutFileRepliesAfterBytes > 0)
        Logger::logWarn(QStringLiteral("文件下载将在中途断开（仅供测试）"), {.logger = kLogger});

    ServiceClock clock(parser.value(options.clock));
    Clock::setInstance(&clock);
    // The first report after a start finds its fonts ready: their set-up runs beside the whole
    // start (the data file's opening and upgrade included), so it is done by the time requests come.
    const report_pdf::Preparation reportFonts;
    const QString dataDir = parser.value(options.data);
    if (!prepareDataDir(dataDir)) return failStart(QStringLiteral("无法创建数据目录"), dataDir);

    Database db;
    QString error;
    if (!db.open(dataDir, &error)) return failStart(QStringLiteral("无法打开数据文件"), error);
    const bool abuseLimits = !parser.isSet(options.lift);
    if (!abuseLimits) Logger::logWarn(QStringLiteral("滥用限制已取消（仅供测试）"), {.logger = kLogger});
    Tokens tokens(db);
    SmsCodes sms(db, abuseLimits);
    AttemptLimits attempts(abuseLimits);
    try {
        clearLeftovers(db, tokens, sms, dataDir);
    } catch (const DatabaseError& e) {
        return failStart(QStringLiteral("无法打开数据文件"), QString::fromUtf8(e.what()));
    }
    // A burst of clients connecting at once finds its readers open, not opened on its first request.
    db.warmReaders(kReadersWarmedAtStart, Tokens::lookupStatements());
    HeavyWork heavy{settings.hashThreads};
    JobRunner jobs(db, kJobQueueCapacity);
    ServiceContext context{
        db, tokens, sms, heavy, attempts, dataDir, settings.maxUploadBytes, parser.isSet(options.push)};
    context.jobs = &jobs;
    context.testDownloads = parser.isSet(options.downloads);
    context.testAiHold = parser.isSet(options.aiHold);
    context.maxImportRows = settings.maxImportRows;

    Routes routes(tokens, settings.maxJsonBytes);
    registerModules(routes, context);

    HttpServer server(routes, settings.limits, [&db] { db.releaseThisThread(); });
    if (!server.start(settings.port, settings.tls, &error))
        return failStart(QStringLiteral("端口无法监听"), error);

    quitOnSignals(app);
    QTimer sweepTimer;
    startHourlySweep(sweepTimer, app, db, routes, dataDir);
    logStarted(server, settings, dataDir);
    const int status = app.exec();
    sweepTimer.stop();
    server.stop();
    QThreadPool::globalInstance()->waitForDone();
    Logger::logInfo(QStringLiteral("本地服务已停止"), {.logger = kLogger});
    return status;
}
