#pragma once

#include <QByteArray>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

// The socket of the TCP connection between this process's `localPort` and
// `peerAddress`:`peerPort`, found among the process's open files (CivetWeb does not hand its sockets
// out); -1 when it is gone. Shutting it down ends whatever its worker thread waits for.
int findConnection(int localPort, const QByteArray& peerAddress, int peerPort);
// Shuts that connection down, if it is still there.
void shutDownConnection(int localPort, const QByteArray& peerAddress, int peerPort);

// Ends the reading of request bodies that take longer than a deadline in all. CivetWeb's request
// time-out bounds each wait for body bytes, not the whole body, so a peer trickling one byte now
// and then would hold its thread for ever. A watched read that passes its deadline has its TCP
// connection shut down, which ends the blocked read at once.
class ReadDeadlines {
public:
    ReadDeadlines();
    ~ReadDeadlines();
    ReadDeadlines(const ReadDeadlines&) = delete;
    ReadDeadlines& operator=(const ReadDeadlines&) = delete;

    // Watches the connection between the service's `localPort` and `peerAddress`:`peerPort`
    // from now until `deadlineMs` (steady clock) or until end(); answers its ticket.
    quint64 begin(qint64 deadlineMs, int localPort, QByteArray peerAddress, int peerPort);
    // Stops watching; true when the deadline had passed and the connection was shut down.
    bool end(quint64 ticket);

    // Milliseconds of the steady clock the deadlines are in.
    static qint64 nowMs();

private:
    struct Watch {
        qint64 deadlineMs = 0;
        int localPort = 0;
        QByteArray peerAddress;
        int peerPort = 0;
        bool fired = false;
    };
    void loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<quint64, Watch> watches_;
    quint64 nextTicket_ = 1;
    bool stopping_ = false;
    std::thread thread_;
};
