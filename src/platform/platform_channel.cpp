/*
 * Routes method calls between the application and the host over named channels. A channel is
 * created the first time its name is asked for and holds one handler per side; a call from either
 * side goes through the same dispatch to the other side's handler. Failures reach the caller when
 * the returned task is awaited.
 */
#include "platform/platform_channel.h"

#include "base/test_reset.h"

#include <QHash>
#include <memory>

namespace {
// The table holds pointers, so a reference from named() stays valid when the table grows.
QHash<QString, std::shared_ptr<PlatformChannel>>& platformChannelRegistry() {
    static QHash<QString, std::shared_ptr<PlatformChannel>> channels;
    return channels;
}
}  // namespace

PlatformChannel& PlatformChannel::named(const QString& name) {
    auto& channels = platformChannelRegistry();
    auto it = channels.find(name);
    if (it == channels.end())
        it = channels.insert(name, std::shared_ptr<PlatformChannel>(new PlatformChannel(name)));
    return **it;
}

void PlatformChannel::resetForTesting() {
    for (auto& channel : platformChannelRegistry()) {
        // Only the handlers are cleared; the channels stay, because references to them may still
        // be held.
        channel->appHandler_ = {};
        channel->hostHandler_ = {};
    }
}

// Parameters are taken by value so they outlive the caller's strings while the call is suspended.
QCoro::Task<QVariant> PlatformChannel::dispatch(Handler handler, QString channel, QString method,
                                                QVariant arguments) {
    if (!handler) {
        throw PlatformChannelError(
            PlatformErrorKind::notImplemented, QStringLiteral("notImplemented"),
            QStringLiteral("No implementation found for method %1 on channel %2").arg(method, channel));
    }
    // Copy the handler: it may be replaced while the call is running.
    const Handler h = handler;
    try {
        co_return co_await h(method, arguments);
    } catch (const PlatformChannelError&) {
        // Passed on unchanged, so the caller still sees the kind and code the handler chose.
        throw;
    } catch (const std::exception& e) {
        throw PlatformChannelError(PlatformErrorKind::other, QStringLiteral("error"), errorText(e));
    }
}

QCoro::Task<QVariant> PlatformChannel::invokeMethod(const QString& method, const QVariant& arguments) {
    return dispatch(hostHandler_, name_, method, arguments);
}

QCoro::Task<QVariant> PlatformChannel::invokeFromHost(const QString& method, const QVariant& arguments) {
    return dispatch(appHandler_, name_, method, arguments);
}

MOSS_TEST_RESET(PlatformChannel::resetForTesting)
