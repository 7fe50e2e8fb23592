/*
 * Connects a socket route to the shared list of sockets: opening lists a socket, a matching
 * register frame makes it a target for pushes, and closing drops it from both lists.
 */
#include "service/message/user_sockets.h"

#include "base/log_names.h"
#include "base/logger.h"

SocketHandlers UserSockets::handlers(const std::shared_ptr<UserSockets>& sockets, const QString& what) {
    // Each handler holds the shared pointer, so the list lives as long as the handlers do.
    return {
        .opened = [sockets](const std::shared_ptr<SocketConnection>& socket) { sockets->opened(socket); },
        .text =
            [sockets, what](const std::shared_ptr<SocketConnection>& socket, const QByteArray& text) {
                const std::optional<Json> frame = json::parse(text);
                if (!frame || !frame->is_object() || json::member(*frame, "type") != "register") return;
                const Json& phone = json::member(*frame, "phone");
                if (!phone.is_string() || json::text(phone) != socket->caller().phone) {
                    Logger::logInfo(what + QStringLiteral("的注册手机号与令牌不符，未注册"),
                                    {.logger = log_names::kService});
                    return;
                }
                // Added before the answer, so a client that reads "registered" can already be
                // pushed to. Registering twice adds nothing but is answered again.
                sockets->add(socket);
                Json registered = Json::object();
                registered["type"] = "registered";
                socket->sendText(json::dumpBytes(registered));
            },
        .closed = [sockets](const std::shared_ptr<SocketConnection>& socket) { sockets->remove(socket); }};
}
