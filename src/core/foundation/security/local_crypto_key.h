#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <optional>

// The per-installation AES key of local files, where the platform offers one. It is looked up once
// per process; every caller shares that one result. This platform offers none, so local files use
// the local AES key.
class LocalCryptoKey {
public:
    // A 32-byte key, or nothing when the platform has no installation key. Never throws.
    static QCoro::Task<std::optional<QByteArray>> instance();

private:
    static QCoro::Task<std::optional<QByteArray>> load();
};
