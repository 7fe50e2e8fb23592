// The WebSocket channel over Qt WebSockets, in a library of its own loaded on the first socket.

#include "platform/web_socket_channel.h"

#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QWebSocket>

namespace {

// Wraps one QWebSocket: calls are handed straight to it and its signals come back out as the
// channel's own, so nothing is queued or remembered in between.
class QtWebSocketChannel final : public WebSocketChannel {
public:
    explicit QtWebSocketChannel(QObject* parent)
        : WebSocketChannel(parent),
          socket_(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this)) {
        connect(socket_, &QWebSocket::connected, this, &WebSocketChannel::connected);
        connect(socket_, &QWebSocket::disconnected, this, &WebSocketChannel::disconnected);
        connect(socket_, &QWebSocket::textMessageReceived, this, &WebSocketChannel::textMessageReceived);
        connect(socket_, &QWebSocket::binaryMessageReceived, this, &WebSocketChannel::binaryMessageReceived);
        // QWebSocket::error names both a getter and a signal, so qOverload picks the signal. The
        // error code is dropped; listeners get the socket's text, read while the error is being
        // reported.
        connect(socket_, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                [this](QAbstractSocket::SocketError) { emit failed(socket_->errorString()); });
    }

    // Has to be called before open() to count for that connection's TLS handshake.
    void setSslConfiguration(const QSslConfiguration& configuration) override {
        socket_->setSslConfiguration(configuration);
    }
    void open(const QNetworkRequest& request) override { socket_->open(request); }
    void sendTextMessage(const QString& text) override { socket_->sendTextMessage(text); }
    void close() override { socket_->close(); }
    void abort() override { socket_->abort(); }

private:
    QWebSocket* socket_;
};

}  // namespace

// C linkage keeps the symbol name unmangled, so it can be looked up by name in the loaded library.
// With a null parent the caller has to delete the channel.
extern "C" Q_DECL_EXPORT WebSocketChannel* mossCreateWebSocketChannel(QObject* parent) {
    return new QtWebSocketChannel(parent);
}
