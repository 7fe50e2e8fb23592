/*
 * Runs the local service as a child process for a test and talks to it over loopback, with one
 * directory for its data, certificates and clock offset. start() claims a port, launches the
 * process and waits until its log names the port; only then is there a base URL for requests.
 * Requests end in one send() that turns the network reply into a ServiceReply, while SMS codes and
 * other stored values are read straight from the service's SQLite file. The output is collected
 * throughout and searched for thread reports before it is dropped.
 */
#include "support/service_process.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QNetworkReply>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSslConfiguration>
#include <QUuid>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <tuple>

using namespace std::chrono_literals;

namespace {

// Worker threads of a test's service unless its options name them: of 64, 60 serve at once.
constexpr int kTestServiceThreads = 64;

// Empty when the build names no service binary; start() then fails with a message instead of
// launching anything.
QString serviceBinary() {
#ifdef MOSS_SERVICE_BINARY
    return QStringLiteral(MOSS_SERVICE_BINARY);
#else
    return QString();
#endif
}

// Ports of tests' services come from below the kernel's ephemeral range, so no outgoing connection
// and no listener on port 0 is ever given one; a test that restarts its service gets its port back.
// A claim is a lock on a file named after the port, held while the service lives: the tests run
// side by side never share one. Returns the port and the open lock file, or {0, -1} when there is
// no room below the range.
std::pair<int, int> claimTestPort() {
    constexpr int kSpan = 4096;
    // With the kernel's default of 32768 the span is 28672 to 32767. The check below keeps the
    // claim out of the privileged ports under 1024.
    const int first = ephemeralPortLow() - kSpan;
    if (first < 1024) return {0, -1};
    const QString folder = QDir::temp().filePath(QStringLiteral("moss-test-ports"));
    QDir().mkpath(folder);
    // Each process starts its search at a place derived from its id, so that tests side by side
    // rarely try the same ports. Process 1000 gives 7919000 % 4096 = 1432, so port 30104 comes
    // first; the loop then wraps round and tries each port of the span once.
    const int start = int((quint64(::getpid()) * 7919u) % kSpan);
    for (int i = 0; i < kSpan; ++i) {
        const int port = first + (start + i) % kSpan;
        const QByteArray path = QFile::encodeName(QDir(folder).filePath(QString::number(port)));
        // O_CLOEXEC keeps the descriptor out of the service started later: an inherited copy would
        // hold the lock after this process had closed its own. The file is left behind, as only
        // the lock on it marks a claim.
        const int lock = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lock < 0) continue;
        // LOCK_NB skips a port that another test holds instead of waiting for that test to end.
        if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
            ::close(lock);
            continue;
        }
        // Something outside the tests may listen there: bound as the service binds, then let go.
        const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Without this, connections of an earlier service still in TIME_WAIT would make a free
        // port look taken.
        const int reuse = 1;
        ::setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(quint16(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool bindable =
            probe >= 0 && ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (probe >= 0) ::close(probe);
        // The lock stays open and passes to the caller with the port; closing it gives up the
        // claim.
        if (bindable) return {port, lock};
        ::close(lock);
    }
    return {0, -1};
}

// Waits until the process has ended or `limit` has passed. Polled on purpose: QCoro 0.8's awaiters
// of QProcess signals can resume a coroutine a second time from a stale queued call.
QCoro::Task<bool> waitUntilEnded(QProcess& process, std::chrono::milliseconds limit) {
    const QDeadlineTimer deadline(limit);
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) co_await QCoro::sleepFor(20ms);
    // The state is read once more, so a process that ended just as the limit ran out still counts
    // as ended.
    co_return process.state() == QProcess::NotRunning;
}

// Runs one openssl command and appends what it printed to `output`, which must outlive the task.
// Success needs a normal exit with code 0 within the time limit.
QCoro::Task<bool> runOpenssl(QStringList arguments, QByteArray* output) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    const bool ended = co_await waitUntilEnded(process, moss::testing::kFailureWait);
    if (!ended) {
        // Killed and waited for, so that the QProcess is not destroyed with its child still
        // running. `ended` keeps the first answer, so a killed run is reported as failed.
        process.kill();
        co_await waitUntilEnded(process, moss::testing::kFailureWait);
    }
    *output += process.readAll();
    co_return ended&& process.exitStatus() == QProcess::NormalExit&& process.exitCode() == 0;
}

// A read-only (or, while the service is down, writable) connection to the service's file.
class FileConnection {
public:
    FileConnection(const QString& path, bool readOnly)
        : name_(QStringLiteral("service_process_") + QUuid::createUuid().toString(QUuid::WithoutBraces)) {
        // Qt keeps connections in one registry by name, and adding a name again replaces the
        // earlier connection; the UUID keeps two connections open at once apart.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        if (readOnly)
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1")
                                     .arg(moss::testing::kFailureWaitMs));
        // A failed open shows up in exec(), where prepare() then fails and gives nullopt.
        db.open();
    }
    ~FileConnection() {
        {
            // The inner scope ends this handle before removeDatabase(), which expects that nothing
            // uses the connection any more.
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
    // Binds fill the question marks of `sql` in order. The query returned still uses this
    // connection, so it has to be gone before the FileConnection is.
    std::optional<QSqlQuery> exec(const QString& sql, const QVariantList& binds) const {
        QSqlQuery query(QSqlDatabase::database(name_, false));
        if (!query.prepare(sql)) return std::nullopt;
        for (const QVariant& bind : binds) query.addBindValue(bind);
        if (!query.exec()) return std::nullopt;
        return query;
    }

private:
    QString name_;
};

}  // namespace

// Makes a throwaway CA, then a key and signing request for the server, then the server certificate
// signed by that CA. The files land in `dir` under the names that caFile() and arguments() use.
QCoro::Task<bool> makeTestCertificates(QString dir) {
    const QDir d(dir);
    QFile ext(d.filePath(QStringLiteral("server.ext")));
    if (!ext.open(QIODevice::WriteOnly | QIODevice::Truncate)) co_return false;
    ext.write(
        "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
        "basicConstraints=critical,CA:FALSE\n"
        "keyUsage=critical,digitalSignature,keyEncipherment\n"
        "extendedKeyUsage=serverAuth\n");
    // Closed before openssl runs, so that the buffered text is on disk when the signing step reads
    // it.
    ext.close();
    const auto file = [&d](const char* name) { return d.filePath(QString::fromLatin1(name)); };
    const QString curve = QStringLiteral("ec_paramgen_curve:prime256v1");
    // A self-signed CA, valid for two days. -nodes leaves the key without a passphrase, which
    // openssl would otherwise ask for with nobody there to answer.
    const QStringList makeCa{QStringLiteral("req"),
                             QStringLiteral("-x509"),
                             QStringLiteral("-newkey"),
                             QStringLiteral("ec"),
                             QStringLiteral("-pkeyopt"),
                             curve,
                             QStringLiteral("-nodes"),
                             QStringLiteral("-keyout"),
                             file("ca.key"),
                             QStringLiteral("-out"),
                             file("ca.pem"),
                             QStringLiteral("-days"),
                             QStringLiteral("2"),
                             QStringLiteral("-subj"),
                             QStringLiteral("/CN=moss_tally test CA"),
                             QStringLiteral("-addext"),
                             QStringLiteral("basicConstraints=critical,CA:TRUE"),
                             QStringLiteral("-addext"),
                             QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")};
    const QStringList makeRequest{
        QStringLiteral("req"),          QStringLiteral("-new"),     QStringLiteral("-newkey"),
        QStringLiteral("ec"),           QStringLiteral("-pkeyopt"), curve,
        QStringLiteral("-nodes"),       QStringLiteral("-keyout"),  file("server.key"),
        QStringLiteral("-out"),         file("server.csr"),         QStringLiteral("-subj"),
        QStringLiteral("/CN=127.0.0.1")};
    const QStringList sign{QStringLiteral("x509"),
                           QStringLiteral("-req"),
                           QStringLiteral("-in"),
                           file("server.csr"),
                           QStringLiteral("-CA"),
                           file("ca.pem"),
                           QStringLiteral("-CAkey"),
                           file("ca.key"),
                           QStringLiteral("-CAcreateserial"),
                           QStringLiteral("-CAserial"),
                           file("ca.srl"),
                           QStringLiteral("-days"),
                           QStringLiteral("2"),
                           QStringLiteral("-extfile"),
                           file("server.ext"),
                           QStringLiteral("-out"),
                           file("server.pem")};
    QByteArray output;
    bool ok = co_await runOpenssl(makeCa, &output);
    // Signing needs the files of both earlier steps, so the first failure ends the chain. `output`
    // gathers the text of every step run, for the warning below.
    if (ok) ok = co_await runOpenssl(makeRequest, &output);
    if (ok) ok = co_await runOpenssl(sign, &output);
    if (!ok) qWarning("openssl failed: %s", output.constData());
    co_return ok;
}

int ephemeralPortLow() {
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (!range.open(QIODevice::ReadOnly)) return 32768;  // the kernel's default
    // The file holds the low and high ends parted by white space, which simplified() turns into
    // single spaces: "32768\t60999\n" gives 32768.
    return range.readAll().simplified().split(' ').first().toInt();
}

namespace {

// A ThreadSanitizer build's service goes on after a report and ends with 66 at its exit, which no
// test reads: the test that started it fails here instead, with the report.
void failOnThreadReport(const QByteArray& output) {
    const qsizetype at = output.indexOf("WARNING: ThreadSanitizer:");
    if (at < 0) return;
    // Printed from the first report on, without the ordinary log before it; qFatal then ends the
    // test program.
    std::fprintf(stderr, "%s\n", output.mid(at).constData());
    qFatal("moss_service made a ThreadSanitizer report (above)");
}

}  // namespace

ServiceProcess::ServiceProcess() {
    QDir(dir_.path()).mkpath(QStringLiteral("data"));
}

ServiceProcess::~ServiceProcess() {
    if (isRunning()) {
        // No event loop to await on here; a test that cares stops the service itself.
        process_->kill();
        process_->waitForFinished(moss::testing::kFailureWaitMs);
    }
    // The pipe may hold output that the event loop has not delivered yet, so what is left is read
    // and searched along with what was collected.
    if (process_) failOnThreadReport(output_ + process_->readAllStandardOutput());
    // Given up only after the service has ended, so that no other test claims the port while it is
    // still in use.
    if (portClaim_ >= 0) ::close(portClaim_);
}

QString ServiceProcess::dataDir() const {
    return QDir(dir_.path()).filePath(QStringLiteral("data"));
}

QString ServiceProcess::caFile() const {
    return QDir(dir_.path()).filePath(QStringLiteral("ca.pem"));
}

QString ServiceProcess::databasePath() const {
    return QDir(dataDir()).filePath(QStringLiteral("moss_service.sqlite"));
}

// process_ stays set after a stop, so that its state has to be asked as well.
bool ServiceProcess::isRunning() const {
    return process_ && process_->state() != QProcess::NotRunning;
}

QStringList ServiceProcess::arguments() const {
    QStringList arguments{QStringLiteral("--port"),
                          QString::number(firstPort_),
                          QStringLiteral("--data-dir"),
                          dataDir(),
                          QStringLiteral("--clock-offset-file"),
                          QDir(dir_.path()).filePath(QStringLiteral("clock_offset"))};
    if (!options_.abuseLimits) arguments << QStringLiteral("--lift-abuse-limits");
    if (options_.testPush) arguments << QStringLiteral("--test-push");
    // The service makes all its worker threads at start (1,024 by default): more than half the CPU
    // of a start, and a test serves a few clients at a time. One about the service's own limits
    // names its count.
    if (!options_.arguments.contains(QStringLiteral("--threads")))
        arguments << QStringLiteral("--threads") << QString::number(kTestServiceThreads);
    // A thread count given in the options is passed on here; the default above is added only when
    // they hold none.
    arguments << options_.arguments;
    if (tls_) {
        arguments << QStringLiteral("--tls-cert") << QDir(dir_.path()).filePath(QStringLiteral("server.pem"))
                  << QStringLiteral("--tls-key") << QDir(dir_.path()).filePath(QStringLiteral("server.key"));
    }
    return arguments;
}

// Starts the process with the state of the last run cleared, and returns before the service is
// ready. start() waits for port_ to become non-zero, which the output handler below does.
void ServiceProcess::launch() {
    // Searched before the clearing: a service that ended by kill() or by itself has not been
    // through the check in stop().
    failOnThreadReport(output_);
    output_.clear();
    pending_.clear();
    baseUrl_.clear();
    port_ = 0;
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::MergedChannels);
    // A test that crashes takes its service with it instead of leaving it running.
    process_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    QProcess* process = process_.get();
    // Connected before the start, so no line is missed; the port comes from the start-up log line.
    QObject::connect(process, &QProcess::readyReadStandardOutput, process, [this, process] {
        const QByteArray chunk = process->readAllStandardOutput();
        output_ += chunk;
        // Once the port is known, lines need no more parsing and the output is only collected.
        if (port_ != 0) return;
        pending_ += chunk;
        qsizetype newline;
        // A chunk can end in the middle of a line. Whole lines are taken out and the rest waits in
        // pending_: after "a\nb" the line "a" is parsed and "b" stays until its newline comes.
        while ((newline = pending_.indexOf('\n')) >= 0) {
            const QByteArray line = pending_.left(newline);
            pending_.remove(0, newline + 1);
            const std::optional<Json> parsed = json::parse(line);
            // Lines that are not JSON are passed over. The start-up line is known by its exact
            // message text, so a change of that text in the service would leave start() waiting
            // until its limit.
            if (parsed && json::text(*parsed, "msg") == u"本地服务已启动") {
                port_ = int(json::integerOr(*parsed, "port", 0));
            }
        }
    });
    process->start(serviceBinary(), arguments());
}

// Starts the service and finishes when it has named its port. False when it already runs, is not
// built, gets no certificates, ends early or stays silent past the limit; when it is not built or
// gets no certificates, output_ says so.
QCoro::Task<bool> ServiceProcess::start(ServiceOptions options) {
    if (isRunning()) co_return false;
    if (serviceBinary().isEmpty()) {
        output_ = "moss_service is not built";
        co_return false;
    }
    tls_ = options.tls;
    options_ = options;
    // Made once and used again after a restart, so that a client which took the CA from the first
    // run can still connect.
    if (tls_ && !QFile::exists(caFile())) {
        const bool made = co_await makeTestCertificates(dir_.path());
        if (!made) {
            output_ = "test certificates could not be made";
            co_return false;
        }
    }
    // Written before the launch, so that the file named on the command line exists when the
    // service starts.
    writeClockOffset();
    // Claimed on the first start only. A restart finds firstPort_ set and asks for the same port
    // again, with the lock held all the while.
    if (firstPort_ == 0 && portClaim_ < 0) std::tie(firstPort_, portClaim_) = claimTestPort();
    launch();

    const QDeadlineTimer deadline(moss::testing::kFailureWait);
    while (port_ == 0 && !deadline.hasExpired() && process_->state() != QProcess::NotRunning) {
        // Polled: awaiting a signal that fires repeatedly (QCoro's queued signal awaiter) can resume
        // a coroutine that has already moved on.
        co_await QCoro::sleepFor(20ms);
    }
    if (port_ == 0) co_return false;
    // When no port could be claimed, the service was started with port 0; the port it reported is
    // kept for the next start.
    if (firstPort_ == 0) firstPort_ = port_;
    baseUrl_ = (tls_ ? QStringLiteral("https://127.0.0.1:") : QStringLiteral("http://127.0.0.1:")) +
               QString::number(port_);
    co_return true;
}

// Asks the service to end and waits for it, killing it only when the limit passes. Does nothing
// when it is not running.
QCoro::Task<> ServiceProcess::stop() {
    if (!isRunning()) co_return;
    // Idle keep-alive connections would hold the service's threads until they notice the stop.
    network_.clearConnectionCache();
    process_->terminate();
    const bool ended = co_await waitUntilEnded(*process_, moss::testing::kFailureWait);
    if (!ended) {
        process_->kill();
        co_await waitUntilEnded(*process_, moss::testing::kFailureWait);
    }
    // Takes what is still in the pipe after the end, so that a report written during shutdown is
    // found too.
    output_ += process_->readAllStandardOutput();
    failOnThreadReport(output_);
    // Connections to the old port are of no use any more.
    network_.clearConnectionCache();
}

// Does not wait: isRunning() can stay true until the event loop has noticed the end.
void ServiceProcess::kill() {
    if (isRunning()) process_->kill();
}

// Steps add up: 1000 and then 500 leave 1500 in the file. The sum outlives a restart, since
// start() writes it again.
void ServiceProcess::advanceClock(qint64 ms) {
    clockOffsetMs_ += ms;
    writeClockOffset();
}

void ServiceProcess::resetClock() {
    clockOffsetMs_ = 0;
    writeClockOffset();
}

void ServiceProcess::writeClockOffset() {
    QFile file(QDir(dir_.path()).filePath(QStringLiteral("clock_offset")));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(QByteArray::number(clockOffsetMs_));
}

// The newest code sent to the phone for that purpose, by highest id; an empty string when there is
// none.
QString ServiceProcess::lastCode(const QString& phone, const QString& purpose) const {
    return queryValue(
               QStringLiteral("SELECT code FROM sms_outbox WHERE phone = ? AND purpose = ? ORDER BY id DESC "
                              "LIMIT 1"),
               {phone, purpose})
        .toString();
}

// An empty `purpose` counts the messages of every purpose.
int ServiceProcess::outboxCount(const QString& phone, const QString& purpose) const {
    if (purpose.isEmpty()) {
        return queryValue(QStringLiteral("SELECT COUNT(*) FROM sms_outbox WHERE phone = ?"), {phone}).toInt();
    }
    return queryValue(QStringLiteral("SELECT COUNT(*) FROM sms_outbox WHERE phone = ? AND purpose = ?"),
                      {phone, purpose})
        .toInt();
}

// The first column of the first row. A failed query and one without rows both give an invalid
// QVariant, which the callers above turn into an empty string or 0.
QVariant ServiceProcess::queryValue(const QString& sql, const QVariantList& binds) const {
    FileConnection connection(databasePath(), true);
    // Declared after the connection, so the query is destroyed first, as removing the connection
    // requires.
    std::optional<QSqlQuery> query = connection.exec(sql, binds);
    if (!query || !query->next()) return QVariant();
    return query->value(0);
}

// Refused while the service runs, so that the test never writes to the file beside it. True means
// the statement ran, not that it changed a row.
bool ServiceProcess::execWhileStopped(const QString& sql, const QVariantList& binds) {
    if (isRunning()) return false;
    FileConnection connection(databasePath(), false);
    return connection.exec(sql, binds).has_value();
}

// The common start of every request: address, JSON content type, and a bearer token unless `token`
// is empty. Needs a started service, as the base URL is empty until then.
QNetworkRequest ServiceProcess::request(const QString& path, const QString& token) const {
    QNetworkRequest request(QUrl(baseUrl_ + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/json; charset=utf-8"));
    if (!token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    if (tls_) {
        // The test CA is added to the default ones for this request alone, so the application's
        // own TLS defaults stay unchanged.
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(caFile());
        request.setSslConfiguration(ssl);
    }
    return request;
}

QCoro::Task<ServiceReply> ServiceProcess::get(QString path, QString token) {
    co_return co_await send(request(path, token), nullptr);
}

QCoro::Task<ServiceReply> ServiceProcess::post(QString path, Json body, QString token) {
    const QByteArray bytes = json::dumpBytes(body);
    // send() takes a pointer, so the bytes must live until it is done. Awaiting here keeps them in
    // this coroutine's frame; handing the task on unawaited would leave the pointer dangling.
    co_return co_await send(request(path, token), &bytes);
}

// Registers in two requests, as a user would: one for the code, one with the code and the
// account's details. The code is read from the service's database in place of a received SMS.
QCoro::Task<ServiceReply> ServiceProcess::registerAccount(QString phone, QString passwordHash) {
    Json body = Json::object();
    body["phone"] = json::str(phone);
    const ServiceReply sent = co_await post(QStringLiteral("/mosstally/api/send_code/register"), body);
    // Any code but 1000 ends the sequence, and the caller gets the reply of the step that failed.
    if (sent.code() != 1000) co_return sent;
    body["password"] = json::str(passwordHash);
    body["code"] = json::str(lastCode(phone, QStringLiteral("register")));
    body["agree"] = true;
    body["age_group"] = "adult";
    co_return co_await post(QStringLiteral("/mosstally/api/register"), body);
}

QCoro::Task<ServiceReply> ServiceProcess::registerAndSignIn(QString phone, QString passwordHash) {
    const ServiceReply registered = co_await registerAccount(phone, passwordHash);
    if (registered.code() != 1000) co_return registered;
    Json credentials = Json::object();
    credentials["phone"] = json::str(phone);
    credentials["password"] = json::str(passwordHash);
    co_return co_await post(QStringLiteral("/mosstally/api/login"), credentials);
}

QCoro::Task<ServiceReply> ServiceProcess::pushMessage(QString phone, QString type, QString message) {
    Json body = Json::object();
    body["phone"] = json::str(phone);
    body["type"] = json::str(type);
    // A null `message` leaves the field out, while an empty one is sent as an empty string, so a
    // test can try both.
    if (!message.isNull()) body["message"] = json::str(message);
    co_return co_await post(QStringLiteral("/mosstally/test/message/push"), body);
}

// Read afresh on each call; empty when the file cannot be opened, for instance before the service
// has written it.
QString ServiceProcess::operatorToken() const {
    QFile file(QDir(dataDir()).filePath(QStringLiteral("operator.token")));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromLatin1(file.readAll().trimmed());
}

QCoro::Task<ServiceReply> ServiceProcess::postSystemMessage(QString phone, Json message) {
    // Replaces any phone that `message` already holds.
    message["phone"] = json::str(phone);
    QNetworkRequest built = request(QStringLiteral("/mosstally/operator/message"), QString());
    built.setRawHeader("X-Operator-Token", operatorToken().toLatin1());
    const QByteArray bytes = json::dumpBytes(message);
    co_return co_await send(built, &bytes);
}

QCoro::Task<ServiceReply> ServiceProcess::postOperatorMedia(QString phone, QString filePath) {
    QFile file(filePath);
    // An unreadable file gives a default reply without sending a request.
    if (!file.open(QIODevice::ReadOnly)) co_return ServiceReply{};
    // The boundary must not occur in the uploaded file, or the body would be split at that place.
    const QByteArray boundary = "mossOperatorBoundary7d1f";
    QByteArray body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"phone\"\r\n\r\n" +
                      phone.toUtf8() + "\r\n--" + boundary +
                      "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"media\"\r\n"
                      "Content-Type: application/octet-stream\r\n\r\n" +
                      file.readAll() + "\r\n--" + boundary + "--\r\n";
    QNetworkRequest built = request(QStringLiteral("/mosstally/operator/media"), QString());
    built.setRawHeader("X-Operator-Token", operatorToken().toLatin1());
    // Replaces the JSON content type set by request(); the boundary named here has to match the
    // one in the body.
    built.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
    co_return co_await send(built, &body);
}

// Sends a reply as the operator. With a media file, the file is uploaded first and the message
// refers to it by the id received; `duration` is sent only in that case.
QCoro::Task<ServiceReply> ServiceProcess::csReply(QString phone, QString type, QString content,
                                                  QString mediaFile, int duration) {
    Json body = Json::object();
    body["phone"] = json::str(phone);
    body["type"] = json::str(type);
    body["content"] = json::str(content);
    if (!mediaFile.isEmpty()) {
        const ServiceReply stored = co_await postOperatorMedia(phone, mediaFile);
        if (stored.code() != 1000) co_return stored;
        body["media_id"] = json::integerOr(stored.data(), "id", 0);
        body["duration"] = duration;
    }
    QNetworkRequest built = request(QStringLiteral("/mosstally/operator/reply"), QString());
    built.setRawHeader("X-Operator-Token", operatorToken().toLatin1());
    const QByteArray bytes = json::dumpBytes(body);
    co_return co_await send(built, &bytes);
}

// Sends the bytes exactly as given, so a test can post malformed JSON; the content type still says
// JSON.
QCoro::Task<ServiceReply> ServiceProcess::postRaw(QString path, QByteArray body, QString token) {
    co_return co_await send(request(path, token), &body);
}

QCoro::Task<ServiceReply> ServiceProcess::send(QString path, QString token,
                                               QList<QPair<QByteArray, QByteArray>> headers,
                                               std::optional<QByteArray> body,
                                               std::chrono::milliseconds limit) {
    QNetworkRequest built = request(path, token);
    // Set after request() has filled in its own, so a header given here replaces the default of
    // the same name.
    for (const auto& [name, value] : headers) built.setRawHeader(name, value);
    // No body means GET; an empty byte array is still a body and is sent with POST.
    co_return co_await send(built, body ? &*body : nullptr, limit);
}

QCoro::Task<ServiceReply> ServiceProcess::send(QNetworkRequest request, const QByteArray* body,
                                               std::chrono::milliseconds limit) {
    std::unique_ptr<QNetworkReply> reply(body ? network_.post(request, *body) : network_.get(request));
    const bool finished = co_await qCoro(reply.get()).waitForFinished(limit);
    ServiceReply result;
    if (!finished) {
        // The reply is given up at the limit; the result then has only the error text, with no
        // HTTP status read.
        reply->abort();
        result.error = QStringLiteral("timed out");
        co_return result;
    }
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Qt reports HTTP statuses such as 404 as errors too. The error text is kept only when no
    // status arrived, so a refused connection fills `error` and a 404 shows in `status`.
    if (reply->error() != QNetworkReply::NoError && result.status == 0) result.error = reply->errorString();
    result.contentType = reply->rawHeader("Content-Type");
    result.headers = reply->rawHeaderPairs();
    result.raw = reply->readAll();
    // A body that is not JSON gives a null value here; its bytes remain in `raw`.
    result.body = json::parse(result.raw).value_or(Json());
    co_return result;
}

// Makes itself the application's settings instance and remembers the one before. Created after a
// successful start(), since the base URL is empty until then; the CA file is named only when it
// exists.
ServiceProcessSettings::ServiceProcessSettings(const ServiceProcess& service)
    : base_(service.baseUrl()),
      caFile_(QFile::exists(service.caFile()) ? service.caFile() : QString()),
      previous_(AppSettings::setInstance(this)) {}

// Puts back the instance found at construction, so nested settings have to end in the reverse
// order of their making.
ServiceProcessSettings::~ServiceProcessSettings() {
    AppSettings::setInstance(previous_);
}
