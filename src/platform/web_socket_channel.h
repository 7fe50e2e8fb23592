#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QNetworkRequest;
class QSslConfiguration;

// One WebSocket to the service. The socket itself lives in a library of its own (libmoss_websocket,
// platform/modules/web_socket_qt) that `create` loads on the first socket, so Qt WebSockets stays
// out of the process until the home screen connects.
//
// The reports follow the socket's: `connected` once the handshake completes, `textMessageReceived`
// and `binaryMessageReceived` per frame, `failed` with the error text on any failure (a refused
// handshake included), `disconnected` when it is closed. Deleting the channel deletes the socket.
class WebSocketChannel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // A new channel, a child of `parent`; none when the library cannot be loaded.
    static WebSocketChannel* create(QObject* parent);

    virtual void setSslConfiguration(const QSslConfiguration& configuration) = 0;
    virtual void open(const QNetworkRequest& request) = 0;
    virtual void sendTextMessage(const QString& text) = 0;
    virtual void close() = 0;
    virtual void abort() = 0;

signals:
    void connected();
    void disconnected();
    void textMessageReceived(const QString& text);
    void binaryMessageReceived(const QByteArray& data);
    void failed(const QString& error);
};
