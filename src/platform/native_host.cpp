#include "platform/native_host.h"

#include "platform/platform_channel.h"

#include <QVariantList>

void NativeHost::install() {
    PlatformChannel::named(PlatformChannel::kAutoBookkeeping)
        .setHostHandler([](const QString& method, const QVariant&) -> QCoro::Task<QVariant> {
            // Region capture writes no files outside a running session yet, so nothing is left over.
            if (method == u"takeCaptureFiles") co_return QVariantList();
            throw PlatformChannelError(PlatformErrorKind::notImplemented, QStringLiteral("notImplemented"), method);
        });
}
