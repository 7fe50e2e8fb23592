#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <functional>

// The server's end of an open WebSocket, read frame by frame. Each frame's head is checked before
// any of its payload is read: a client frame must be masked, and a message larger than the limit
// (one frame, or the fragments of one message together) closes the socket without its payload
// being read. Pings are answered, a quiet peer is pinged, and a close frame is answered in kind.
struct SocketFrameIo {
    // Up to `size` bytes into `into`: the count, 0 when `waitMs` passed with nothing, -1 when the
    // connection has ended.
    std::function<int(char* into, int size, int waitMs)> read;
    // One whole unmasked frame of `opcode` (the server's end); false when the connection failed.
    std::function<bool(int opcode, QByteArrayView payload)> write;
};

struct SocketFrameLimits {
    // The most bytes of one message (the payloads of its fragments together).
    qint64 maxMessageBytes = 64 * 1024;
    // A peer that sends nothing for this long is pinged, again after each further interval.
    int pingIntervalMs = 20000;
    // Pings in a row the peer may leave unanswered; one more interval after them ends the socket.
    int maxUnansweredPings = 6;
};

namespace socket_frames {

constexpr int kContinuation = 0x0;
constexpr int kText = 0x1;
constexpr int kBinary = 0x2;
constexpr int kClose = 0x8;
constexpr int kPing = 0x9;
constexpr int kPong = 0xa;

constexpr quint16 kNormalClosure = 1000;
constexpr quint16 kProtocolError = 1002;
constexpr quint16 kMessageTooBig = 1009;

// A close frame's payload: the status, then the reason.
QByteArray closePayload(quint16 status, QByteArrayView reason);

// Reads frames until the socket ends (the peer closes, leaves, breaks the protocol or stops
// answering pings); each whole text message goes to `text`. Answers the status of the close frame
// this end sent (0 when the connection ended without one).
quint16 serve(const SocketFrameIo& io, const SocketFrameLimits& limits,
              const std::function<void(QByteArray)>& text);

}  // namespace socket_frames
