#pragma once

#include "platform/platform_channel.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

// Plays the native host on the auto-bookkeeping channel while it lives: every call from the
// application is recorded in order and answered from a script per method (the last scripted
// outcome repeats; an unscripted method answers "not implemented"). `callApp` calls the
// application's handler as the host would.
class FakeNativeHost {
public:
    struct Call {
        QString method;
        QVariant arguments;
    };
    struct Outcome {
        QVariant value;
        std::optional<PlatformErrorKind> error;
        QString code;
        QString message;
    };

    FakeNativeHost();
    ~FakeNativeHost();
    FakeNativeHost(const FakeNativeHost&) = delete;
    FakeNativeHost& operator=(const FakeNativeHost&) = delete;

    // Every call of `method` answers `value`.
    void answer(const QString& method, const QVariant& value);
    // Successive calls take the outcomes in order; the last one repeats.
    void script(const QString& method, QList<Outcome> outcomes);
    // Every call fails with that error.
    void fail(const QString& method, PlatformErrorKind kind, const QString& code = QStringLiteral("error"),
              const QString& message = QString());

    static Outcome value(const QVariant& v) { return Outcome{v, std::nullopt, {}, {}}; }
    static Outcome error(PlatformErrorKind kind, const QString& message = QString(),
                         const QString& code = QStringLiteral("error")) {
        return Outcome{QVariant(), kind, code, message};
    }

    QList<Call> calls() const { return calls_; }
    QList<Call> callsOf(const QString& method) const;
    QStringList methods() const;
    void clearCalls() { calls_.clear(); }

    // The application's reply to a host call (throws the channel's error).
    QCoro::Task<QVariant> callApp(QString method, QVariant arguments = QVariant());

private:
    QCoro::Task<QVariant> handle(QString method, QVariant arguments);

    QList<Call> calls_;
    QHash<QString, QList<Outcome>> scripts_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
