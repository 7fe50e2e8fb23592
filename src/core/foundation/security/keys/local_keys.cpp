/*
 * Keeps the two assembled keys in memory, each behind its own mutex, so that the tables are read
 * once per key unless a reset or a failure intervenes.
 */
#include "core/foundation/security/keys/local_keys.h"

#include "base/test_reset.h"
#include "core/foundation/security/keys/local_key_assembler.h"

#include <QMutex>
#include <optional>

namespace {

// One kept key; a failed assembly keeps nothing.
struct KeptKey {
    QMutex mutex;
    std::optional<QByteArray> key;

    QByteArray get(QByteArray (*assemble)()) {
        QMutexLocker lock(&mutex);
        // The lock is held during assembly, so overlapping first callers wait and share one
        // result. If assembly throws, `key` stays empty.
        if (!key) key = assemble();
        return *key;
    }
    void reset() {
        QMutexLocker lock(&mutex);
        key.reset();
    }
};

KeptKey& aesKey() {
    static KeptKey kept;
    return kept;
}

KeptKey& cmacKey() {
    static KeptKey kept;
    return kept;
}

}  // namespace

QByteArray AesKey::key() {
    return aesKey().get(&assembleLocalEncryptKey);
}
void AesKey::resetForTesting() {
    aesKey().reset();
}

QByteArray CmacKey::key() {
    return cmacKey().get(&assembleLocalCmacKey);
}
void CmacKey::resetForTesting() {
    cmacKey().reset();
}

MOSS_TEST_RESET(AesKey::resetForTesting)

MOSS_TEST_RESET(CmacKey::resetForTesting)
