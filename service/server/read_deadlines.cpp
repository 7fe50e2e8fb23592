/*
 * One background thread cuts off reads that outlast their deadline. begin() files a watch under a
 * ticket and wakes the thread; loop() sleeps until the earliest unfired deadline, shuts the
 * matching socket down when it comes and marks the watch as fired; end() takes the watch out and
 * reports that mark. The table, the ticket counter and the stop flag are shared under one mutex.
 * Each begin() needs its end(), since nothing else removes a watch.
 */
#include "service/server/read_deadlines.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <chrono>
#include <cstdlib>

int findConnection(int localPort, const QByteArray& peerAddress, int peerPort) {
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return -1;
    int found = -1;
    while (dirent* entry = readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // The entries "." and ".." are no numbers, and the descriptor of this listing itself is
        // passed over.
        if (end == entry->d_name || *end != '\0' || fd == dirfd(dir)) continue;
        sockaddr_storage local{};
        sockaddr_storage peer{};
        socklen_t localSize = sizeof local;
        socklen_t peerSize = sizeof peer;
        if (getsockname(int(fd), reinterpret_cast<sockaddr*>(&local), &localSize) != 0) continue;
        // Descriptors that are no sockets already failed getsockname; of the sockets, IPv4 ones
        // alone are compared.
        if (local.ss_family != AF_INET) continue;
        if (ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port) != localPort) continue;
        if (getpeername(int(fd), reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0) continue;
        const auto* remote = reinterpret_cast<sockaddr_in*>(&peer);
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &remote->sin_addr, text, sizeof text);
        // The address is compared as text, so `peerAddress` must be in the dotted form inet_ntop
        // writes, such as 10.0.0.7.
        if (ntohs(remote->sin_port) == peerPort && peerAddress == text) {
            found = int(fd);
            break;
        }
    }
    closedir(dir);
    return found;
}

void shutDownConnection(int localPort, const QByteArray& peerAddress, int peerPort) {
    const int fd = findConnection(localPort, peerAddress, peerPort);
    // Shut down, not closed: the descriptor stays with its owner, so its number cannot pass to
    // another connection meanwhile.
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

ReadDeadlines::ReadDeadlines() : thread_([this] { loop(); }) {}

ReadDeadlines::~ReadDeadlines() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Joined after the lock is released, because loop() needs the mutex to wake and see
    // `stopping_`.
    thread_.join();
}

qint64 ReadDeadlines::nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

quint64 ReadDeadlines::begin(qint64 deadlineMs, int localPort, QByteArray peerAddress, int peerPort) {
    quint64 ticket = 0;
    {
        std::lock_guard lock(mutex_);
        ticket = nextTicket_++;
        watches_[ticket] = Watch{deadlineMs, localPort, std::move(peerAddress), peerPort, false};
    }
    wake_.notify_all();
    return ticket;
}

bool ReadDeadlines::end(quint64 ticket) {
    // Under the lock: while a watch is in the table its connection is still open (its request
    // thread is inside the read), so the socket found for it is the right one.
    std::lock_guard lock(mutex_);
    const auto it = watches_.find(ticket);
    if (it == watches_.end()) return false;
    const bool fired = it->second.fired;
    watches_.erase(it);
    return fired;
}

void ReadDeadlines::loop() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        qint64 next = -1;
        const qint64 now = nowMs();
        for (auto& [ticket, watch] : watches_) {
            // A fired watch stays until end() so that its outcome can be told, but is not shut
            // down twice.
            if (watch.fired) continue;
            if (watch.deadlineMs <= now) {
                shutDownConnection(watch.localPort, watch.peerAddress, watch.peerPort);
                watch.fired = true;
            } else if (next < 0 || watch.deadlineMs < next) {
                next = watch.deadlineMs;
            }
        }
        if (next < 0) {
            wake_.wait(lock);
        } else {
            // With deadlines 500 and 900 at time 300 this waits 200 ms; an early wake only causes
            // another pass.
            wake_.wait_for(lock, std::chrono::milliseconds(next - now));
        }
    }
}
