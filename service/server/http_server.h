#pragma once

#include <QString>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

class Routes;

// The limits of the HTTP layer; each is a service option (see service/README.md).
struct HttpLimits {
    // Threads that serve connections: one connection has one thread for as long as it is open
    // (keep-alive and WebSockets included), so this is also the number of connections served at
    // once. Idle threads cost little; there are enough of them that connections which only wait
    // (up to the head deadline) leave threads for requests.
    int workerThreads = 1024;
    // Connections held at once: those served plus those accepted and waiting for a thread. Further
    // ones wait unaccepted in the kernel's queue.
    int maxConnections = 2048;
    // A request head must arrive within this once the connection is open (or the previous reply
    // was sent); a connection that sends nothing is closed after it. It also bounds each wait for
    // more bytes of a body.
    int headTimeoutMs = 5000;
    // A whole body must arrive within this, however it trickles in.
    int requestTimeoutMs = 15000;
    // An idle keep-alive connection is closed after this.
    int keepAliveTimeoutMs = 5000;
    // Request line and headers together; a longer head is refused with HTTP 400.
    int maxHeadBytes = 16 * 1024;
    // WebSockets together hold at most this share (percent) of the worker threads; a socket
    // beyond it is refused with HTTP 503, so ordinary requests always have threads.
    int maxSocketThreadPercent = 25;
    // Open sockets of one user on one socket route; a new one beyond it closes that user's oldest.
    int maxSocketsPerUser = 3;
    // A socket that sends nothing for this long is pinged; one that leaves several pings in a row
    // unanswered is closed.
    int socketPingIntervalMs = 20000;
    // Tests only: above 0, every file reply and every streamed list is cut off after this many bytes
    // of its body and its connection closed.
    qint64 cutFileRepliesAfterBytes = 0;
};

// PEM files of the server certificate (with its chain) and its private key.
struct TlsFiles {
    QString certificate;
    QString key;
};

// The service's HTTP(S) server on 127.0.0.1 (CivetWeb). Requests run on its worker threads: a
// handler that waits blocks only its own connection. A body is bounded before it is read: a
// declared length above the route's limit is refused with HTTP 413 without reading it, and a body
// without a declared length (chunked) is refused as soon as it passes the limit. Every answer,
// the server's own refusals included, is an envelope.
class HttpServer {
public:
    // The least stack every thread of CivetWeb's gets, so a route handler has room to spare
    // (server/worker_stacks.cpp).
    static constexpr std::size_t kWorkerStackBytes = 1024 * 1024;

    // `release` runs on a worker thread after each request it served and as the thread ends, to give
    // back what the thread holds (its database connection, which another thread may then use).
    HttpServer(const Routes& routes, HttpLimits limits, std::function<void()> release = {});
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Listens on 127.0.0.1:`port` (0: any free port), over TLS when `tls` is given. False with
    // `error` filled when it cannot.
    bool start(quint16 port, const std::optional<TlsFiles>& tls, QString* error);
    // The port listened on; 0 before start().
    quint16 port() const;
    // Stops accepting, lets running requests finish and joins the worker threads.
    void stop();

    // Whether this CivetWeb was built with TLS and with WebSocket support (mg_check_feature).
    static bool hasTls();
    static bool hasWebSockets();
    // How many times so far a reply's write outlasted the time-out of one wait because its peer
    // took nothing, and went on waiting (for tests).
    static quint64 stalledPeerWaits();

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};
