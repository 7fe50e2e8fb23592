// System messages: the table "messages" (one row per message of a user), the unread count, and
// the message socket "/mosstally/ws/message/{phone}", over which the service tells a signed-in
// client that a message arrived or that the account was deleted. Customer service has no messages
// yet, so nothing of it is unread.

#include "base/log_names.h"
#include "base/logger.h"
#include "service/core/database.h"
#include "service/core/modules.h"
#include "service/core/routes.h"
#include "service/core/schema.h"
#include "service/core/service_clock.h"
#include "service/core/service_context.h"
#include "service/core/tokens.h"
#include "service/core/validate.h"
#include "service/user/user_api.h"

#include <memory>
#include <mutex>
#include <vector>

namespace {

const QString& kLogger = log_names::kService;

QList<QStringList> messageSchema() {
    return {
        // 1: the user's system messages.
        {
            QStringLiteral(R"(CREATE TABLE messages (
                id INTEGER PRIMARY KEY AUTOINCREMENT,
                user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                title TEXT NOT NULL DEFAULT '',
                content TEXT NOT NULL DEFAULT '',
                is_read INTEGER NOT NULL DEFAULT 0 CHECK (is_read IN (0, 1)),
                created_at TEXT NOT NULL))"),
            QStringLiteral("CREATE INDEX messages_user_read ON messages(user_id, is_read)"),
        },
    };
}

// The message sockets that registered, by user. Pushes go to these; a socket that is open but has
// not registered hears nothing.
class MessageSockets {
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

    // Sends `frame` to every registered socket of the user; how many took it.
    int push(qint64 userId, const Json& frame) {
        std::vector<std::shared_ptr<SocketConnection>> targets;
        {
            const std::lock_guard lock(mutex_);
            for (const auto& socket : registered_)
                if (socket->caller().userId == userId) targets.push_back(socket);
        }
        // Outside the list's lock: a slow peer holds up only its own send.
        const QByteArray bytes = json::dumpBytes(frame);
        int delivered = 0;
        for (const auto& socket : targets)
            if (socket->sendText(bytes)) ++delivered;
        return delivered;
    }

private:
    std::mutex mutex_;
    std::vector<std::shared_ptr<SocketConnection>> registered_;
    std::vector<std::shared_ptr<SocketConnection>> open_;
};

Json typed(const char* type) {
    Json frame = Json::object();
    frame["type"] = type;
    return frame;
}

// A frame from a client: {"type": "register", "phone"} for the socket's own phone binds it and is
// answered with {"type": "registered"}; anything else changes nothing.
void onSocketText(MessageSockets& sockets, const std::shared_ptr<SocketConnection>& socket,
                  const QByteArray& text) {
    const std::optional<Json> frame = json::parse(text);
    if (!frame || !frame->is_object() || json::member(*frame, "type") != "register") return;
    const Json& phone = json::member(*frame, "phone");
    if (!phone.is_string() || json::text(phone) != socket->caller().phone) {
        Logger::logInfo(QStringLiteral("消息通道的注册手机号与令牌不符，未注册"), {.logger = kLogger});
        return;
    }
    sockets.add(socket);
    socket->sendText(json::dumpBytes(typed("registered")));
}

// The service listens on 127.0.0.1 only; this holds the test route to it should that ever change.
bool fromLoopback(const Request& request) {
    const QString& address = request.clientAddress();
    return address.startsWith(u"127.") || address == u"::1" || address.startsWith(u"::ffff:127.");
}

}  // namespace

MOSS_MODULE_SCHEMA("message", messageSchema)

void registerMessageModule(Routes& routes, ServiceContext& ctx) {
    auto sockets = std::make_shared<MessageSockets>();

    // The caller's unread system messages.
    routes.get(
        QStringLiteral("/mosstally/message/unread/count/{phone}"), Access::owner, [&ctx](Request& request) {
            Json data = Json::object();
            data["count"] =
                ctx.db
                    .value(QStringLiteral("SELECT COUNT(*) FROM messages WHERE user_id = ? AND is_read = 0"),
                           {request.caller().userId})
                    .toLongLong();
            return Reply::ok(std::move(data));
        });
    routes.get(QStringLiteral("/mosstally/customer_service/unread/count/{phone}"), Access::owner,
               [](Request&) {
                   Json data = Json::object();
                   data["count"] = 0;
                   return Reply::ok(std::move(data));
               });

    routes.socket(
        QStringLiteral("/mosstally/ws/message/{phone}"),
        {.opened = [sockets](const std::shared_ptr<SocketConnection>& socket) { sockets->opened(socket); },
         .text = [sockets](const std::shared_ptr<SocketConnection>& socket,
                           const QByteArray& text) { onSocketText(*sockets, socket, text); },
         .closed = [sockets](const std::shared_ptr<SocketConnection>& socket) { sockets->remove(socket); }});

    ctx.hooks.onUserSockets(
        [sockets](qint64 userId, const QByteArray& frame) {
            const std::optional<Json> parsed = json::parse(frame);
            return parsed ? sockets->push(userId, *parsed) : 0;
        },
        [sockets](qint64 userId) { sockets->closeAll(userId); });

    if (!ctx.testPush) return;
    // Tests only: {phone, type, message?} pushes one frame to the user's registered message
    // sockets. "new_message" first stores an unread message ("message" its content),
    // "customer_service_message" stores nothing, "account_deleted" first ends every session of the
    // user and carries "message" when given. data {"delivered"}: the sockets that took it.
    routes.post(
        QStringLiteral("/mosstally/test/message/push"), Access::open, [&ctx, sockets](Request& request) {
            if (!fromLoopback(request)) refuse(codes::kInvalidInput, 403);
            const QString phone = validate::phoneField(request);
            const QString type = validate::string(request, "type");
            const std::optional<QString> message = validate::optionalString(request, "message");
            if (type != u"new_message" && type != u"customer_service_message" && type != u"account_deleted")
                refuse(codes::kInvalidInput, 400);
            const std::optional<UserRow> user = users::findByPhone(ctx.db, phone);
            if (!user) refuse(codes::kUserNotFound);

            Json frame = Json::object();
            frame["type"] = json::str(type);
            if (type == u"new_message") {
                ctx.db.run(
                    QStringLiteral(
                        "INSERT INTO messages (user_id, content, created_at) VALUES (?, COALESCE(?, ''), ?)"),
                    {user->id, message.value_or(QString()), nowText()});
            } else if (type == u"account_deleted") {
                ctx.tokens.revokeAll(user->id);
                if (message) frame["message"] = json::str(*message);
            }
            Json data = Json::object();
            data["delivered"] = sockets->push(user->id, frame);
            return Reply::ok(std::move(data));
        });
    Logger::logWarn(QStringLiteral("测试推送路由已开启（仅供测试）"), {.logger = kLogger});
}
