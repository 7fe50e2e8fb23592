#pragma once

#include "base/app_error.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>
#include <functional>

enum class PlatformErrorKind {
    notImplemented,  // nobody on the other side handles the method
    platform,        // the other side tried and failed
    other,           // anything else that went wrong on the way
};

class PlatformChannelError : public AppError {
public:
    PlatformChannelError(PlatformErrorKind kind, const QString& code, const QString& message)
        : AppError(message.isEmpty() ? code : message), kind_(kind), code_(code), givenMessage_(message) {}
    PlatformErrorKind kind() const { return kind_; }
    const QString& code() const { return code_; }
    // The message as the other side gave it; may be empty (message() is then the code).
    const QString& givenMessage() const { return givenMessage_; }

private:
    PlatformErrorKind kind_;
    QString code_;
    QString givenMessage_;
};

// A named, in-process channel between the application and the native host layer, with method
// calls both ways. One channel per name for the whole process.
class PlatformChannel {
public:
    using Handler = std::function<QCoro::Task<QVariant>(const QString& method, const QVariant& arguments)>;

    static constexpr const char* kAutoBookkeeping = "com.quillmere.moss_tally/auto_bookkeeping";
    static constexpr const char* kDesktopTts = "com.quillmere.moss_tally/desktop_tts";
    static constexpr const char* kClipboardImage = "com.quillmere.moss_tally/clipboard_image";

    static PlatformChannel& named(const QString& name);

    const QString& name() const { return name_; }

    // Application side: call the host. Throws PlatformChannelError (notImplemented when no host
    // handler is installed or it does not know the method).
    QCoro::Task<QVariant> invokeMethod(const QString& method, const QVariant& arguments = {});
    // Application side: handle calls coming from the host.
    void setMethodCallHandler(Handler handler) { appHandler_ = std::move(handler); }
    bool hasMethodCallHandler() const { return bool(appHandler_); }

    // Host side: the native implementation of the channel's methods.
    void setHostHandler(Handler handler) { hostHandler_ = std::move(handler); }
    // Host side: call the application's handler.
    QCoro::Task<QVariant> invokeFromHost(const QString& method, const QVariant& arguments = {});

    // Removes every handler of every channel.
    static void resetForTesting();

private:
    explicit PlatformChannel(QString name) : name_(std::move(name)) {}
    static QCoro::Task<QVariant> dispatch(Handler handler, QString channel, QString method,
                                          QVariant arguments);

    QString name_;
    Handler appHandler_;
    Handler hostHandler_;
};
