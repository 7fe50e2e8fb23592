/*
 * Creates channels through a factory function looked up in a module once; a failed lookup is
 * remembered and gives null.
 */
#include "platform/web_socket_channel.h"

#include "platform/module_library.h"

WebSocketChannel* WebSocketChannel::create(QObject* parent) {
    using Create = WebSocketChannel* (*)(QObject*);
    static const auto make = reinterpret_cast<Create>(
        resolveModuleSymbol(QStringLiteral("libmoss_websocket.so"), "mossCreateWebSocketChannel"));
    return make ? make(parent) : nullptr;
}
