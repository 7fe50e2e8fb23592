// Record saves from 50 writers over TLS, each on a connection of its own opened once all are
// released together, the way many clients reach the service at once: every connection's first
// save is counted with the rest. Starts moss_service (--service, default build-rel/bin/moss_service
// beside this bench) on a free port with a fresh data folder and a certificate of its own, signs up
// 50 accounts, then runs --rounds rounds of 50 × 20 saves, a new connection per writer per round.
// Prints p50 and p99 of every save and of the first saves alone, with the target beside them, and
// checks that every save was answered with an id of its own; exits 1 on a miss or a problem.
//
//   cmake --build build-rel --target bench_service_writers moss_service
//   build-rel/bin/bench_service_writers [--service PATH] [--rounds N] [--writers N] [--saves N]
//
// With BENCH_KEEP set, the data folder and the service's log (each request with its time in the
// handler) stay behind in the temporary folder.

#include "base/json_util.h"
#include "bench_service.h"
#include "bench_targets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Measured on steady_clock, so a change of the system time during a run cannot distort a latency.
// The result is in fractional milliseconds.
double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Throws std::runtime_error. Inside a writer thread it is caught there and kept as that writer's
// error; during setup or counting it travels up to main, which prints it and returns 1. Being
// noreturn, it lets callers go on using the checked value without an else.
[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what);
}

// One keep-alive TLS connection that sends prepared requests and reads each reply to the end of its
// body (by Content-Length).
class TlsConnection {
public:
    // Connects to the loopback address and completes the TLS handshake before returning, so a
    // constructed connection is ready for exchange(). A failed step throws.
    TlsConnection(SSL_CTX* context, int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd_ < 0) fail("socket");
        // Turns off Nagle's algorithm: a small write leaves at once instead of waiting for an
        // earlier one to be acknowledged, a wait that would be counted as service time.
        const int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(quint16(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) fail("connect");
        ssl_ = SSL_new(context);
        // SSL_set_fd leaves ownership of the descriptor here: SSL_free does not close it, so the
        // destructor does.
        SSL_set_fd(ssl_, fd_);
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), "127.0.0.1");
        if (SSL_connect(ssl_) != 1)
            fail("TLS handshake: " + std::string(ERR_error_string(ERR_get_error(), nullptr)));
    }
    ~TlsConnection() {
        // The order matters: SSL_shutdown sends its closing alert through the socket, so the
        // descriptor is closed last.
        if (ssl_) {
            SSL_shutdown(ssl_);
            SSL_free(ssl_);
        }
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would hold the same SSL object and descriptor and release both a second time.
    TlsConnection(const TlsConnection&) = delete;
    TlsConnection& operator=(const TlsConnection&) = delete;

    // Sends `request`; answers the reply's body and the time from the send to its last byte.
    std::pair<std::string, double> exchange(const std::string& request) {
        // The clock covers the write, the service's work and every read up to the last body byte.
        // Copying the body out and parsing its JSON fall outside it.
        const Clock::time_point started = Clock::now();
        // On a blocking socket without partial writes enabled, SSL_write returns only once the
        // whole request is written or on an error, so a count other than the full size is a
        // failure.
        if (SSL_write(ssl_, request.data(), int(request.size())) != int(request.size())) fail("TLS write");
        std::size_t end;
        while ((end = buffer_.find("\r\n\r\n")) == std::string::npos) receive();
        // Lower-cased because header names may come in any case. Only this copy changes; the body
        // is taken from buffer_ later with its bytes intact.
        std::string head = buffer_.substr(0, end);
        for (char& c : head) c = char(std::tolower(static_cast<unsigned char>(c)));
        // The leading line break ties the match to the start of a header line, so a longer header
        // name that merely ends in content-length does not match.
        const std::size_t at = head.find("\r\ncontent-length:");
        if (at == std::string::npos) fail("a reply without Content-Length: " + head);
        // 17 is the length of the searched text: 2 for the line break and 15 for
        // "content-length:". std::stoul skips the space after the colon, stops at the first
        // non-digit and throws if there is no number.
        const std::size_t length = std::stoul(head.substr(at + 17));
        while (buffer_.size() < end + 4 + length) receive();
        const double elapsed = msSince(started);
        std::string body = buffer_.substr(end + 4, length);
        // Removes exactly this reply, so the next exchange starts at its own status line. With the
        // head ending at 100 and a length of 50, the body is bytes 104 to 153 and the first 154
        // bytes go.
        buffer_.erase(0, end + 4 + length);
        // Compared in lower case because head was lower-cased above. The service's own result code
        // inside the JSON is checked by the callers.
        if (head.compare(0, 12, "http/1.1 200") != 0) fail("HTTP status: " + head.substr(0, 12) + " " + body);
        return {std::move(body), elapsed};
    }

private:
    void receive() {
        char chunk[16384];
        const int got = SSL_read(ssl_, chunk, sizeof chunk);
        // Covers errors as well as an orderly close. Throwing here is what ends the loops in
        // exchange(), which otherwise wait for bytes that will not come.
        if (got <= 0) fail("the service closed the connection");
        buffer_.append(chunk, std::size_t(got));
    }

    int fd_ = -1;
    SSL* ssl_ = nullptr;
    // Bytes received but not yet consumed; it lives across calls because one read may end anywhere
    // in a head or body.
    std::string buffer_;
};

// Builds the complete request text, with path and token inserted as given, unescaped. An empty
// body leaves out both content headers, as for a GET. Content-Length is in bytes, so Chinese text
// in UTF-8 counts at its encoded size.
std::string request(const char* method, const std::string& path, const std::string& body,
                    const std::string& token = {}) {
    std::string head = std::string(method) + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!token.empty()) head += "Authorization: Bearer " + token + "\r\n";
    if (!body.empty())
        head += "Content-Type: application/json; charset=utf-8\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\n";
    return head + "\r\n" + body;
}

Json parsed(const std::string& body) {
    const std::optional<Json> json = json::parse(QByteArray::fromStdString(body));
    if (!json) fail("a reply that is not JSON: " + body);
    return *json;
}

// The client side of the service's TLS: its own certificate is the one authority trusted, and every
// writer opens a connection of its own, as separate clients do: no session is resumed.
struct ClientContext {
    explicit ClientContext(const QString& certificate) : context(SSL_CTX_new(TLS_client_method())) {
        if (SSL_CTX_load_verify_locations(context, certificate.toLocal8Bit().constData(), nullptr) != 1)
            fail("the certificate could not be read");
        // With SSL_VERIFY_PEER a client's handshake fails when the certificate does not verify, so
        // the trust and address checks take effect inside SSL_connect.
        SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
        SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_OFF);
    }
    ~ClientContext() { SSL_CTX_free(context); }
    ClientContext(const ClientContext&) = delete;
    ClientContext& operator=(const ClientContext&) = delete;

    // Shared by the setup connection and all writer threads; it is fully configured in the
    // constructor, before any connection is made from it.
    SSL_CTX* context;
};

// Counts request ids in the service's database instead of relying on replies, so a save that was
// answered but never written shows up as a shortfall. `like` is an SQL LIKE pattern that picks out
// one round.
qint64 storedSaves(BenchService& service, const QString& like) {
    QSqlQuery q(service.database());
    q.prepare(
        QStringLiteral("SELECT COUNT(DISTINCT client_request_id) FROM records WHERE client_request_id "
                       "LIKE ?"));
    q.addBindValue(like);
    if (!q.exec() || !q.next()) fail("the records could not be counted");
    return q.value(0).toLongLong();
}

// Saves differ only in phone and request id, so the work asked of the service is alike for each of
// them.
std::string saveBody(const QString& phone, const std::string& requestId) {
    Json body = Json::object();
    body["phone"] = json::str(phone);
    body["category"] = "餐饮";
    body["amount"] = 12.5;
    body["description"] = "午饭";
    body["is_expense"] = true;
    body["is_posted"] = true;
    body["record_date"] = "2026-03-05";
    body["record_time"] = "12:30";
    body["client_request_id"] = requestId;
    body["ledger"] = "私人";
    return body.dump();
}

// Threads that start together: each waits in arrive() until release() is called.
class Gate {
public:
    // The arrival is counted and the wait entered under one lock. The predicate copes with
    // spurious wakeups and with a gate that is already open, where the thread passes straight
    // through.
    void arrive() {
        std::unique_lock lock(mutex_);
        ++arrived_;
        // Writers and waitFor() share one condition variable, so notify_one could wake another
        // waiting writer and leave the main thread asleep.
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
    }
    void waitFor(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return arrived_ >= count; });
    }
    void release() {
        const std::lock_guard lock(mutex_);
        // Set under the mutex so that a thread between testing open_ and going to sleep cannot
        // miss the notification. Nothing closes the gate again, which is why each round makes a
        // new one.
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int arrived_ = 0;
    bool open_ = false;
};

struct Save {
    double ms = 0;
    bool first = false;
    qint64 id = 0;
};

struct Options {
    QString service;
    int rounds = 3;
    int writers = 50;
    int saves = 20;
};

// Reads arguments in pairs from index 1. An unknown option is skipped with its value, and a last
// option without a value is ignored. Counts are at least 1: "--rounds abc" converts to 0 and is
// raised to 1.
Options readOptions(const QStringList& args) {
    Options options;
    options.service = QCoreApplication::applicationDirPath() + QStringLiteral("/moss_service");
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QStringLiteral("--service"))
            options.service = args[i + 1];
        else if (args[i] == QStringLiteral("--rounds"))
            options.rounds = std::max(1, args[i + 1].toInt());
        else if (args[i] == QStringLiteral("--writers"))
            options.writers = std::max(1, args[i + 1].toInt());
        else if (args[i] == QStringLiteral("--saves"))
            options.saves = std::max(1, args[i + 1].toInt());
    }
    return options;
}

int run(const Options& options) {
    // Declared before the service, so it is destroyed after it: the folder outlasts the object
    // that uses it.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/moss_bench_writers_XXXXXX"));
    dir.setAutoRemove(qEnvironmentVariableIsEmpty("BENCH_KEEP"));
    BenchService service(options.service, dir.path());
    const ClientContext tls(service.certificate());
    const std::string password =
        QCryptographicHash::hash("Abcdefg1!", QCryptographicHash::Sha256).toHex().toStdString();

    // The accounts, each registered through its own code and signed in once.
    std::vector<QString> phones;
    std::vector<std::string> tokens;
    {
        // One connection serves all accounts in turn, and the enclosing block closes it before the
        // first round, so it is not open beside the writers' connections.
        TlsConnection setup(tls.context, service.port());
        for (int i = 0; i < options.writers; ++i) {
            // The index is padded to eight digits, giving each writer a phone of its own: writer 7
            // gets 13600000007.
            const QString phone = QStringLiteral("136%1").arg(i, 8, 10, QLatin1Char('0'));
            Json send = Json::object();
            send["phone"] = json::str(phone);
            setup.exchange(request("POST", "/mosstally/api/send_code/register", send.dump()));
            Json reg = Json::object();
            reg["phone"] = json::str(phone);
            reg["password"] = password;
            // Read only after the send_code request has been answered, since the code is looked up
            // by phone on the service's side.
            reg["code"] = json::str(service.latestCode(phone));
            reg["agree"] = true;
            reg["age_group"] = "adult";
            const Json registered =
                parsed(setup.exchange(request("POST", "/mosstally/api/register", reg.dump())).first);
            // 1000 is the result code taken as success. exchange() has already insisted on HTTP
            // status 200, so this catches refusals reported inside the body.
            if (json::integerOr(registered, "code", 0) != 1000)
                fail("registration failed: " + registered.dump());
            Json login = Json::object();
            login["phone"] = json::str(phone);
            login["password"] = password;
            const Json signedIn =
                parsed(setup.exchange(request("POST", "/mosstally/api/login", login.dump())).first);
            const QString token = json::text(signedIn, "access_token");
            if (token.isEmpty()) fail("sign-in failed: " + signedIn.dump());
            phones.push_back(phone);
            tokens.push_back(token.toStdString());
            // One read as each account, as a client makes on start, before any timed save.
            setup.exchange(
                request("GET", "/mosstally/ledger/list/" + phone.toStdString(), {}, tokens.back()));
        }
    }

    BenchTargets targets;
    std::vector<double> all;
    std::vector<double> firsts;
    std::vector<double> handshakes;
    int problems = 0;
    for (int round = 0; round < options.rounds; ++round) {
        Gate gate;
        // Sized before any thread starts and indexed by writer: each thread touches only its own
        // element, so no lock is needed, and the main thread reads them after join().
        std::vector<std::vector<Save>> saves(std::size_t(options.writers));
        std::vector<double> handshake(std::size_t(options.writers));
        std::vector<std::string> errors(std::size_t(options.writers));
        std::vector<std::thread> threads;
        for (int w = 0; w < options.writers; ++w) {
            // w is captured by value because the loop goes on changing it; the rest is by
            // reference, which holds because the threads are joined before these locals go out of
            // scope.
            threads.emplace_back([&, w] {
                // Built before the gate, so that composing JSON neither staggers the start nor
                // falls between two timed saves.
                std::vector<std::string> requests;
                for (int i = 0; i < options.saves; ++i)
                    requests.push_back(request(
                        "POST", "/mosstally/record/save",
                        saveBody(phones[std::size_t(w)], "rec-writers-" + std::to_string(round) + "-" +
                                                             std::to_string(w) + "-" + std::to_string(i)),
                        tokens[std::size_t(w)]));
                // Comes before the network work: a writer whose connection fails has already been
                // counted, so waitFor() does not hang on it.
                gate.arrive();
                try {
                    // Connected after the release: a connection is a client's from its first byte.
                    const Clock::time_point connecting = Clock::now();
                    TlsConnection connection(tls.context, service.port());
                    handshake[std::size_t(w)] = msSince(connecting);
                    std::vector<std::pair<std::string, double>> replies;
                    // All replies are collected before any is parsed, so parsing does not slow the
                    // stream of saves. If an exchange throws, this writer records no saves at all
                    // and the round's count falls short.
                    for (const std::string& r : requests) replies.push_back(connection.exchange(r));
                    for (std::size_t i = 0; i < replies.size(); ++i) {
                        const Json reply = parsed(replies[i].first);
                        if (json::integerOr(reply, "code", 0) != 1000) fail("a save failed: " + reply.dump());
                        saves[std::size_t(w)].push_back(
                            {replies[i].second, i == 0,
                             json::integerOr(json::member(reply, "data"), "id", 0)});
                    }
                } catch (const std::exception& error) {
                    errors[std::size_t(w)] = error.what();
                }
            });
        }
        gate.waitFor(options.writers);
        // Taken before the gate opens, so the round's wall time includes connecting, the
        // handshakes and the parsing of replies as well as the saves.
        const Clock::time_point released = Clock::now();
        gate.release();
        for (std::thread& thread : threads) thread.join();
        const double wall = msSince(released);

        std::vector<double> roundAll;
        std::vector<double> roundFirsts;
        std::set<qint64> ids;
        for (int w = 0; w < options.writers; ++w) {
            if (!errors[std::size_t(w)].empty()) {
                std::printf("writer %d: %s\n", w, errors[std::size_t(w)].c_str());
                ++problems;
            }
            handshakes.push_back(handshake[std::size_t(w)]);
            for (const Save& save : saves[std::size_t(w)]) {
                roundAll.push_back(save.ms);
                if (save.first) roundFirsts.push_back(save.ms);
                // The set folds equal ids together, and a reply without an id counts as 0, so
                // repeated or absent ids leave it smaller than the number of answers.
                ids.insert(save.id);
            }
        }
        // With the defaults 50 × 20 = 1000: the answers, the distinct ids and the request ids in
        // the database must each come to this number.
        const std::size_t expected = std::size_t(options.writers * options.saves);
        // The dash before the percent sign keeps rounds apart: "rec-writers-1-%" does not match
        // the ids of round 10.
        const qint64 stored = storedSaves(service, QStringLiteral("rec-writers-%1-%").arg(round));
        if (roundAll.size() != expected || ids.size() != expected || stored != qint64(expected)) {
            std::printf("round %d: %zu answered, %zu distinct ids, %lld stored of %zu\n", round + 1,
                        roundAll.size(), ids.size(), static_cast<long long>(stored), expected);
            ++problems;
        }
        // A round without answers has no percentiles to print. Once there is any answer,
        // roundFirsts is filled too, because a writer's first save is recorded before its others.
        if (!roundAll.empty())
            std::printf(
                "round %d: %zu saves in %.0f ms, p50 %.1f ms, p99 %.1f ms; first saves p50 %.1f ms, max %.1f "
                "ms\n",
                round + 1, roundAll.size(), wall, benchPercentile(roundAll, 0.5),
                benchPercentile(roundAll, 0.99), benchPercentile(roundFirsts, 0.5),
                benchPercentile(roundFirsts, 1.0));
        all.insert(all.end(), roundAll.begin(), roundAll.end());
        firsts.insert(firsts.end(), roundFirsts.begin(), roundFirsts.end());
    }

    // Ends with a failed check when no round recorded a save, before any percentile is asked of an
    // empty list.
    if (all.empty()) {
        targets.holds("every writer saved", false);
        return targets.finish();
    }
    std::printf("TLS connect (not part of a save): p50 %.1f ms, p99 %.1f ms\n",
                benchPercentile(handshakes, 0.5), benchPercentile(handshakes, 0.99));
    const std::string label = std::to_string(options.writers) + " writers over TLS, ";
    std::printf("%-64s %9.2f ms\n", (label + "save p50").c_str(), benchPercentile(all, 0.5));
    std::printf("%-64s %9.2f ms\n", (label + "first save of a connection p50").c_str(),
                benchPercentile(firsts, 0.5));
    std::printf("%-64s %9.2f ms\n", (label + "first save of a connection p99").c_str(),
                benchPercentile(firsts, 0.99));
    // The only latency held to a target, 30 ms over the saves of all rounds together; the medians,
    // the first-save figures and the connect times are printed for information.
    targets.below(label + "save p99, first saves included", benchPercentile(all, 0.99), 30);
    targets.holds("every save answered once with an id of its own and stored once", problems == 0);
    return targets.finish();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    try {
        // The result of the target checks becomes the exit code; an exception that escapes run(),
        // such as a failed registration, is printed and gives 1.
        return run(readOptions(app.arguments()));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_service_writers: %s\n", error.what());
        return 1;
    }
}
