#pragma once

#include "base/json_util.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

// The local envelope of a JSON value: compact JSON {"v":1,"data_b64":…,"cmac":…}, where
// "data_b64" is encryptLoginData of the value's JSON text and "cmac" the tag of the bytes that
// "data_b64" decodes to.
class EncryptedLocalStore {
public:
    // The envelope text of any JSON value (object, list, text, number, boolean); a fresh IV each time.
    static QCoro::Task<QString> encode(Json value);

    // The value sealed in `text`; nothing for blank text. Plain JSON, and an object without a
    // non-empty "data_b64", comes back unchanged. A tag that does not match throws FormatError
    // "本地缓存校验失败（内容被修改或损坏）" before anything is decrypted; an empty or missing tag is
    // not checked. Bad JSON or Base64 throws FormatError; decryption failures reach the caller as
    // decryptLoginData throws them. "v" is not read.
    static QCoro::Task<std::optional<Json>> decode(QString text);

    // The one sealer of local envelopes: {"v":1,"data_b64":…,"cmac":…} around `plainText`, or the
    // same without "v" (the login cache's form). A fresh IV each time.
    static QCoro::Task<Json> seal(QString plainText, bool withVersion = true);
    // The same envelope under a key already resolved (resolveLocalAesKey), for sealing on a worker
    // thread; touches no event loop. Throws when the key has the wrong length.
    static Json sealWithKey(const QByteArray& plainUtf8, const QByteArray& key, bool withVersion = true);
    // Whether "cmac" is the tag of the bytes "data_b64" decodes to; false for any malformed part.
    static bool tagMatches(const Json& envelope);
    // The plain text inside an envelope, decrypted without looking at its tag. Bad Base64 throws
    // FormatError; decryption failures reach the caller as decryptLoginData throws them.
    static QCoro::Task<QString> unseal(Json envelope);

private:
    static bool looksLikeEnvelope(const Json& object);
};
