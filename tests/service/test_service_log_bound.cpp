#include "support/await_task.h"
#include "support/service_process.h"
#include "support/test_registry.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QCryptographicHash>
#include <QDir>
#include <QScopeGuard>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <thread>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr qint64 kLogMiB = 1024 * 1024;

// The size of the service's log file at every change of it, watched from outside (inotify), and the
// largest it was.
class LogFileWatch {
public:
    explicit LogFileWatch(const QString& dataDir)
        : dir_(QFile::encodeName(dataDir)),
          file_(QFile::encodeName(QDir(dataDir).filePath(u"moss_service.sqlite-wal"_s))) {
        notify_ = inotify_init1(IN_CLOEXEC);
        wake_ = eventfd(0, EFD_CLOEXEC);
        inotify_add_watch(notify_, dir_.constData(), IN_MODIFY | IN_CREATE);
        look();
        thread_ = std::thread([this] { run(); });
    }
    ~LogFileWatch() {
        const quint64 one = 1;
        if (::write(wake_, &one, sizeof one) < 0) {
        }
        thread_.join();
        ::close(notify_);
        ::close(wake_);
    }
    LogFileWatch(const LogFileWatch&) = delete;
    LogFileWatch& operator=(const LogFileWatch&) = delete;

    qint64 largest() const { return largest_; }
    qint64 now() const {
        struct stat info {};
        return ::stat(file_.constData(), &info) == 0 ? qint64(info.st_size) : 0;
    }

private:
    void look() { largest_ = std::max<qint64>(largest_, now()); }
    void run() {
        alignas(inotify_event) char events[64 * 1024];
        for (;;) {
            pollfd fds[2] = {{notify_, POLLIN, 0}, {wake_, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) continue;
            if (fds[1].revents) return;
            if (::read(notify_, events, sizeof events) > 0) look();
        }
    }

    const QByteArray dir_;
    const QByteArray file_;
    int notify_ = -1;
    int wake_ = -1;
    std::atomic<qint64> largest_ = 0;
    std::thread thread_;
};

QString logBoundPassword() {
    return QString::fromLatin1(QCryptographicHash::hash("Abcdefg1!", QCryptographicHash::Sha256).toHex());
}

// A text bill of `rows` rows, none equal to a row of a bill of another `index`.
QString logBoundBill(int rows, int index) {
    QString bill = u"交易时间,收/支,金额,备注\n"_s;
    for (int i = 0; i < rows; ++i)
        bill += u"2025-%1-%2 %3:%4,支出,%5.%6,账单%7第%8笔\n"_s.arg(1 + i % 12, 2, 10, QChar(u'0'))
                    .arg(1 + i / 12 % 28, 2, 10, QChar(u'0'))
                    .arg(i / 336 % 24, 2, 10, QChar(u'0'))
                    .arg(i % 60, 2, 10, QChar(u'0'))
                    .arg(1 + i % 997)
                    .arg(i % 100, 2, 10, QChar(u'0'))
                    .arg(index)
                    .arg(i);
    return bill;
}

struct Signed {
    QString phone;
    QString token;
};

// The body of a chunked reply, its chunks joined; empty when it does not end with its last chunk.
QByteArray dechunked(const QByteArray& reply) {
    const qsizetype bodyAt = reply.indexOf("\r\n\r\n");
    if (bodyAt < 0) return {};
    QByteArray body;
    for (qsizetype at = bodyAt + 4;;) {
        const qsizetype lineEnd = reply.indexOf("\r\n", at);
        if (lineEnd < 0) return {};
        bool ok = false;
        const qsizetype size = reply.mid(at, lineEnd - at).toLongLong(&ok, 16);
        if (!ok) return {};
        if (size == 0) return body;
        body.append(reply.mid(lineEnd + 2, size));
        at = lineEnd + 2 + size + 2;
    }
}

}  // namespace

// The write-ahead log stays bounded while bills are imported, whatever a reader does (a client that
// asks for a long record list and stops reading, a read transaction another process holds on the
// file), and its file is cut back once the reader lets go: through the real service, the log's
// file watched from outside at each change. Every write the service acknowledged is there after.
class TestServiceLogBound : public QObject {
    Q_OBJECT

    static constexpr int kImports = 4;
    static constexpr int kRows = 5000;

    // A service of each test's own, on a data folder of its own.
    std::optional<ServiceProcess> service_;
    std::vector<Signed> importers_;
    Signed saver_;

    QCoro::Task<Signed> signUp(QString phone) {
        const ServiceReply login = co_await service_->registerAndSignIn(phone, logBoundPassword());
        co_return Signed{phone, json::text(login.body, "access_token")};
    }
    QCoro::Task<ServiceReply> importBill(Signed user, int index, int rows) {
        const Json body =
            Json{{"phone", json::str(user.phone)}, {"ledger", "私人"},
                 {"ledger_type", "personal"},      {"file_name", "bill.csv"},
                 {"file_format", "txt"},           {"content", json::str(logBoundBill(rows, index))},
                 {"content_encoding", "text"}};
        co_return co_await service_->send(u"/mosstally/bill/import"_s, user.token, {}, json::dumpBytes(body),
                                          3min);
    }
    // Saves of another user, one after another until `stop`; answers how many were acknowledged.
    QCoro::Task<int> saveUntil(const bool* stop) {
        int acknowledged = 0;
        for (int n = 0; !*stop; ++n) {
            const ServiceReply saved = co_await service_->post(
                u"/mosstally/record/save"_s,
                jsonObject({{"phone", json::str(saver_.phone)},
                            {"category", "餐饮"},
                            {"amount", 12.5},
                            {"description", "午饭"},
                            {"is_expense", true},
                            {"is_posted", true},
                            {"record_date", "2026-03-05"},
                            {"record_time", "12:30"},
                            {"client_request_id", json::str(u"log-bound-%1"_s.arg(n))},
                            {"ledger", "私人"}}),
                saver_.token);
            if (saved.code() == 1000) ++acknowledged;
        }
        co_return acknowledged;
    }
    // Imports beside saves; answers the rows the imports stored, by their replies, and the saves
    // acknowledged. `whileRunning` runs once the load is under way.
    std::pair<int, int> importsBesideSaves(const std::function<void()>& whileRunning) {
        bool stop = false;
        QCoro::Task<int> saves = saveUntil(&stop);
        std::vector<QCoro::Task<ServiceReply>> imports;
        for (int i = 0; i < kImports; ++i)
            imports.push_back(importBill(importers_[std::size_t(i % 2)], i, kRows));
        whileRunning();
        int stored = 0;
        for (QCoro::Task<ServiceReply>& import : imports) {
            const ServiceReply reply = awaitTask(std::move(import));
            if (reply.code() != 1000)
                qWarning("import: %d %s %s", reply.status, reply.raw.left(200).constData(),
                         qPrintable(reply.error));
            stored += int(json::integerOr(reply.data(), "success_count", 0));
        }
        stop = true;
        return {stored, awaitTask(std::move(saves))};
    }
    int recordsOf(const QString& phone) {
        return service_
            ->queryValue(
                u"SELECT COUNT(*) FROM records r JOIN users u ON u.id = r.user_id WHERE u.phone = ?"_s,
                {phone})
            .toInt();
    }
    void checkEverythingStored(int stored, int saved) {
        QCOMPARE(stored, kImports * kRows);
        QCOMPARE(recordsOf(importers_[0].phone) + recordsOf(importers_[1].phone), stored);
        QVERIFY(saved > 0);
        QCOMPARE(recordsOf(saver_.phone), saved);
    }
    // The log's file at most 64 MiB all along, and back under 16 MiB once the writer is quiet.
    void checkLogBounds(const LogFileWatch& watch) {
        QTRY_VERIFY_WITH_TIMEOUT(watch.now() < 16 * kLogMiB, 60000);
        qInfo("log file: %.1f MiB at most, %.1f MiB after", double(watch.largest()) / kLogMiB,
              double(watch.now()) / kLogMiB);
        QVERIFY2(watch.largest() <= 64 * kLogMiB, qPrintable(QString::number(watch.largest())));
    }

private slots:
    void init() {
        service_.emplace();
        // A client may leave a reply unread for as long as the load runs here (longer than the
        // usual time-outs of a wait for a peer, after which the service gives up on it).
        QVERIFY2(awaitTask(service_->start({.arguments = {u"--head-timeout-ms"_s, u"300000"_s,
                                                          u"--request-timeout-ms"_s, u"300000"_s}})),
                 qPrintable(service_->output()));
        importers_ = {awaitTask(signUp(u"13500000161"_s)), awaitTask(signUp(u"13500000162"_s))};
        saver_ = awaitTask(signUp(u"13500000163"_s));
        for (const Signed& user : importers_) QVERIFY(!user.token.isEmpty());
        QVERIFY(!saver_.token.isEmpty());
    }
    void cleanup() {
        awaitTask(service_->stop());
        service_.reset();
    }

    // A client asks for a long record list and then reads nothing while bills are imported: the
    // list was read before any of it went out, so no read holds the log, the imports finish while
    // the client still reads nothing, and the client then gets the whole list.
    void aClientThatStopsReadingHoldsNoLog() {
        const Signed lister = awaitTask(signUp(u"13500000164"_s));
        constexpr int kListed = 30000;
        QCOMPARE(json::integerOr(awaitTask(importBill(lister, 99, kListed)).data(), "success_count", 0),
                 kListed);

        // A receive buffer of a few KiB, read by nobody: the service's write waits once its own
        // buffer is full, long before the list is through.
        const int stalled = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int small = 4096;
        setsockopt(stalled, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(quint16(service_->port()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QCOMPARE(::connect(stalled, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        const QByteArray path = "/mosstally/record/list/" + lister.phone.toUtf8();
        const QByteArray request = "GET " + path +
                                   "?start=2025-01-01&end=2025-12-31 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                   "Authorization: Bearer " +
                                   lister.token.toUtf8() + "\r\nConnection: close\r\n\r\n";
        QCOMPARE(::send(stalled, request.constData(), size_t(request.size()), 0), ssize_t(request.size()));
        // The route has answered (its request is logged; its reply is going out) before the load
        // begins. The log masks the phone in the path.
        QTRY_VERIFY_WITH_TIMEOUT(service_->output().contains(u"\"path\":\"/mosstally/record/list/"_s), 60000);

        const LogFileWatch watch(service_->dataDir());
        const auto [stored, saved] = importsBesideSaves([] {});

        QByteArray received;
        char buffer[64 * 1024];
        for (ssize_t got; (got = ::recv(stalled, buffer, sizeof buffer, 0)) > 0;)
            received.append(buffer, got);
        ::close(stalled);
        QVERIFY2(received.startsWith("HTTP/1.1 200"), received.left(200).constData());
        const std::optional<Json> list = json::parse(dechunked(received));
        QVERIFY2(list, qPrintable(u"the list was cut: %1 bytes, ending %2"_s.arg(received.size()).arg(QString::fromLatin1(received.right(60).toPercentEncoding()))));
        QCOMPARE(json::member(*list, "data").size(), std::size_t(kListed));

        checkEverythingStored(stored, saved);
        checkLogBounds(watch);
    }

    // Another process holds a read transaction on the file while bills are imported: the log
    // cannot be copied past it, so the imports wait (the service says so) while saves go on; once
    // the reader lets go, the imports finish and the log's file is cut back.
    void aHeldReadTransactionHoldsTheImportsNotTheLog() {
        sqlite3* outside = nullptr;
        QCOMPARE(
            sqlite3_open_v2(QFile::encodeName(QDir(service_->dataDir()).filePath(u"moss_service.sqlite"_s)),
                            &outside, SQLITE_OPEN_READWRITE, nullptr),
            SQLITE_OK);
        QCOMPARE(sqlite3_exec(outside, "BEGIN; SELECT COUNT(*) FROM records;", nullptr, nullptr, nullptr),
                 SQLITE_OK);

        const LogFileWatch watch(service_->dataDir());
        const auto [stored, saved] = importsBesideSaves([&] {
            // Let go however this ends, or the imports would wait for ever.
            const auto letGo =
                qScopeGuard([&] { sqlite3_exec(outside, "COMMIT", nullptr, nullptr, nullptr); });
            QTRY_VERIFY_WITH_TIMEOUT(service_->output().contains(u"数据日志暂时无法写回"_s), 60000);
            // Saves still go through while the imports wait.
            const int before = recordsOf(saver_.phone);
            QTRY_VERIFY_WITH_TIMEOUT(recordsOf(saver_.phone) > before, 60000);
            QVERIFY2(watch.largest() <= 64 * kLogMiB, qPrintable(QString::number(watch.largest())));
        });
        sqlite3_close(outside);
        QVERIFY(service_->output().contains(u"数据日志已写回，账单导入继续写入"_s));

        checkEverythingStored(stored, saved);
        checkLogBounds(watch);
    }
};

MOSS_TEST(TestServiceLogBound, e2e)
#include "test_service_log_bound.moc"
