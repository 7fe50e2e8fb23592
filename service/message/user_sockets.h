#pragma once

#include "base/json_util.h"
#include "service/server/routes.h"

#include <QByteArray>
#include <memory>
#include <mutex>
#include <vector>

// The open sockets of one kind (the message socket, the customer-service chat), by user. Pushes go
// to the sockets that registered; a socket that is open but has not registered hears nothing.
// Safe to use from any thread.
class UserSockets {
public:
    // Every open socket, registered or not, so that all of a user's can be closed.
    void opened(const std::shared_ptr<SocketConnection>& socket) {
        const std::lock_guard lock(mutex_);
        open_.push_back(socket);
    }

    // Ends every open socket of the user (its account changed under it); the clients connect again.
    void closeAll(qint64 userId) {
        std::vector<std::shared_ptr<SocketConnection>> targets;
        {
            const std::lock_guard lock(mutex_);
            for (const auto& socket : open_)
                if (socket->caller().userId == userId) targets.push_back(socket);
        }
        for (const auto& socket : targets) socket->close("account changed");
    }

    void add(const std::shared_ptr<SocketConnection>& socket) {
        const std::lock_guard lock(mutex_);
        for (const auto& known : registered_)
            if (known == socket) return;
        registered_.push_back(socket);
    }

    void remove(const std::shared_ptr<SocketConnection>& socket) {
        const std::lock_guard lock(mutex_);
        std::erase(registered_, socket);
        std::erase(open_, socket);
    }

    // Sends `bytes` to every registered socket of the user; how many took it.
    int push(qint64 userId, const QByteArray& bytes) {
        std::vector<std::shared_ptr<SocketConnection>> targets;
        {
            const std::lock_guard lock(mutex_);
            for (const auto& socket : registered_)
                if (socket->caller().userId == userId) targets.push_back(socket);
        }
        // Outside the list's lock: a slow peer holds up only its own send.
        int delivered = 0;
        for (const auto& socket : targets)
            if (socket->sendText(bytes)) ++delivered;
        return delivered;
    }
    int push(qint64 userId, const Json& frame) { return push(userId, json::dumpBytes(frame)); }

    // The socket route's handlers: a frame {"type": "register", "phone"} for the socket's own phone
    // binds it and is answered {"type": "registered"}; anything else changes nothing. `what` names
    // the socket in the log line of a refused registration.
    static SocketHandlers handlers(const std::shared_ptr<UserSockets>& sockets, const QString& what);

private:
    std::mutex mutex_;
    std::vector<std::shared_ptr<SocketConnection>> registered_;
    std::vector<std::shared_ptr<SocketConnection>> open_;
};
