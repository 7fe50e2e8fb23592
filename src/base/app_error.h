#pragma once

// The base library (moss_base), shared by the client and the local service: JSON helpers, exact
// money, the clock and tickers, logging with masking and the daily file sink, paths, settings,
// errors and result codes, and the small coroutine helpers (spawn, guards, gates, signal waits).
// Qt Core only; nothing here knows the network, a widget or a screen.

#include <QString>
#include <stdexcept>

// The errors that a behaviour lets reach its caller. Everything else returns a value.
class AppError : public std::runtime_error {
public:
    explicit AppError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// A transport failure: no connection, TLS refused, connection dropped.
class NetworkError : public AppError {
public:
    using AppError::AppError;
};

// A reply that began (its status and headers came) and was cut off: the connection was lost before
// the whole body came, so what came is no reply to read.
class ReplyCutOffError : public NetworkError {
public:
    using NetworkError::NetworkError;
};

// A wait that passed its limit.
class TimeoutError : public AppError {
public:
    using AppError::AppError;
};

// Data that does not have the expected shape.
class FormatError : public AppError {
public:
    using AppError::AppError;
};

// The text of any exception, for logs and notices.
inline QString errorText(const std::exception& e) {
    if (auto* app = dynamic_cast<const AppError*>(&e)) return app->message();
    return QString::fromUtf8(e.what());
}
