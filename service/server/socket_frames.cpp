#include "service/server/socket_frames.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace socket_frames {

QByteArray closePayload(quint16 status, QByteArrayView reason) {
    QByteArray payload;
    payload.append(char(status >> 8));
    payload.append(char(status & 0xff));
    payload.append(reason);
    return payload;
}

namespace {

// Bytes of the connection as they come, with the ping watch: a wait that passes the interval
// pings the peer, and the peer that lets too many pings in a row go by has left.
class Input {
public:
    Input(const SocketFrameIo& io, const SocketFrameLimits& limits) : io_(io), limits_(limits) {}

    // Exactly `size` bytes into `into`; false when the connection ended first.
    bool readExactly(char* into, qint64 size) {
        while (size > 0) {
            if (at_ == held_ && !fill()) return false;
            const qint64 take = std::min<qint64>(size, held_ - at_);
            std::memcpy(into, buffer_.data() + at_, size_t(take));
            at_ += int(take);
            into += take;
            size -= take;
        }
        return true;
    }

    // Drops what has already arrived, without waiting (at most `limit` bytes), so that closing the
    // connection does not reset it under the close frame just sent.
    void dropWaiting(qint64 limit) {
        at_ = held_ = 0;
        for (qint64 dropped = 0; dropped < limit;) {
            const int got = io_.read(buffer_.data(), int(buffer_.size()), 0);
            if (got <= 0) return;
            dropped += got;
        }
    }

private:
    bool fill() {
        at_ = held_ = 0;
        for (;;) {
            const int got = io_.read(buffer_.data(), int(buffer_.size()), std::max(1, limits_.pingIntervalMs));
            if (got < 0) return false;
            if (got > 0) {
                held_ = got;
                unansweredPings_ = 0;
                return true;
            }
            if (unansweredPings_ >= limits_.maxUnansweredPings) return false;
            if (!io_.write(kPing, {})) return false;
            ++unansweredPings_;
        }
    }

    const SocketFrameIo& io_;
    const SocketFrameLimits& limits_;
    std::array<char, 16 * 1024> buffer_{};
    int at_ = 0;
    int held_ = 0;
    int unansweredPings_ = 0;
};

quint64 bigEndian(const unsigned char* bytes, int count) {
    quint64 value = 0;
    for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
    return value;
}

}  // namespace

quint16 serve(const SocketFrameIo& io, const SocketFrameLimits& limits,
              const std::function<void(QByteArray)>& text) {
    Input input(io, limits);
    const auto refuse = [&](quint16 status, QByteArrayView reason) {
        io.write(kClose, closePayload(status, reason));
        input.dropWaiting(limits.maxMessageBytes);
        return status;
    };
    QByteArray message;
    int messageOpcode = -1;  // none under way
    for (;;) {
        unsigned char head[2];
        if (!input.readExactly(reinterpret_cast<char*>(head), 2)) return 0;
        const bool final = (head[0] & 0x80) != 0;
        const int opcode = head[0] & 0x0f;
        const bool control = (opcode & 0x08) != 0;
        // Every frame from a client is masked; no extension is agreed, so no reserved bit is set.
        if ((head[1] & 0x80) == 0) return refuse(kProtocolError, "unmasked frame");
        if ((head[0] & 0x70) != 0) return refuse(kProtocolError, "reserved bits set");
        if (control ? (opcode != kClose && opcode != kPing && opcode != kPong)
                    : (opcode != kContinuation && opcode != kText && opcode != kBinary))
            return refuse(kProtocolError, "unknown opcode");
        quint64 length = head[1] & 0x7f;
        if (control && (!final || length > 125)) return refuse(kProtocolError, "bad control frame");
        if (length >= 126) {
            unsigned char extended[8];
            const int size = length == 126 ? 2 : 8;
            if (!input.readExactly(reinterpret_cast<char*>(extended), size)) return 0;
            length = bigEndian(extended, size);
        }
        if (!control) {
            if ((opcode == kContinuation) != (messageOpcode >= 0))
                return refuse(kProtocolError, "unexpected fragment");
            const quint64 room = quint64(limits.maxMessageBytes) - quint64(message.size());
            if (length > room) return refuse(kMessageTooBig, "message too big");
        }
        unsigned char mask[4];
        if (!input.readExactly(reinterpret_cast<char*>(mask), 4)) return 0;
        QByteArray payload(qsizetype(length), Qt::Uninitialized);
        if (!input.readExactly(payload.data(), payload.size())) return 0;
        for (qsizetype i = 0; i < payload.size(); ++i) payload[i] = char(payload[i] ^ mask[i & 3]);

        switch (opcode) {
            case kPing:
                if (!io.write(kPong, payload)) return 0;
                continue;
            case kPong:
                continue;
            case kClose: {
                if (payload.size() == 1) return refuse(kProtocolError, "bad close frame");
                const quint16 status =
                    payload.size() >= 2 ? quint16(bigEndian(reinterpret_cast<const unsigned char*>(payload.constData()), 2))
                                        : kNormalClosure;
                io.write(kClose, payload.size() >= 2 ? closePayload(status, {}) : QByteArray());
                return status;
            }
            default:
                break;
        }
        if (opcode != kContinuation) messageOpcode = opcode;
        message.append(payload);
        if (!final) continue;
        // Whole text messages only; this service's clients send nothing else.
        if (messageOpcode == kText && text) text(std::move(message));
        message = QByteArray();
        messageOpcode = -1;
    }
}

}  // namespace socket_frames
