#include "core/foundation/security/local_crypto_key.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <memory>

using InstallationKey = std::optional<QByteArray>;

QCoro::Task<InstallationKey> LocalCryptoKey::instance() {
    // Started on first use; later and overlapping callers await the same future.
    static const QFuture<InstallationKey> shared = [] {
        auto promise = std::make_shared<QPromise<InstallationKey>>();
        QFuture<InstallationKey> future = promise->future();
        promise->start();
        [](std::shared_ptr<QPromise<InstallationKey>> p) -> QCoro::Task<> {
            p->addResult(co_await load());
            p->finish();
        }(promise);
        return future;
    }();
    co_return co_await shared;
}

QCoro::Task<InstallationKey> LocalCryptoKey::load() {
    // No installation key store on this platform.
    co_return std::nullopt;
}
