#pragma once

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
