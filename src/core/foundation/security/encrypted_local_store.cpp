/*
 * Wraps JSON text in an encrypted, tagged envelope and opens it again. Sealing resolves the AES
 * key, encrypts under a fresh IV and then tags IV and ciphertext together; decoding compares a tag
 * that is present before it decrypts. Text that holds no envelope passes through decode as
 * ordinary JSON.
 */
#include "core/foundation/security/encrypted_local_store.h"

#include "base/app_error.h"
#include "core/foundation/security/crypto_helper.h"

namespace {

Json parseOrThrow(const QString& text) {
    std::optional<Json> value = json::parse(text);
    if (!value) throw FormatError(QStringLiteral("本地缓存不是有效的 JSON"));
    return std::move(*value);
}

}  // namespace

QCoro::Task<Json> EncryptedLocalStore::seal(QString plainText, bool withVersion) {
    const QByteArray key = co_await resolveLocalAesKey();
    co_return sealWithKey(plainText.toUtf8(), key, withVersion);
}

Json EncryptedLocalStore::sealWithKey(const QByteArray& plainUtf8, const QByteArray& key, bool withVersion) {
    const QByteArray iv = detail::generateRandomIv();
    // The IV goes in front so that the tag covers it too, and because unseal expects the layout of
    // encryptLoginData. A 5-byte text is padded to 16, which gives 16 + 16 = 32 bytes here.
    const QByteArray sealed = iv + aes256CbcEncrypt(key, iv, plainUtf8);
    Json envelope = Json::object();
    if (withVersion) envelope["v"] = 1;
    envelope["data_b64"] = json::str(QString::fromLatin1(sealed.toBase64()));
    envelope["cmac"] = json::str(computeCmacHex(sealed));
    return envelope;
}

bool EncryptedLocalStore::tagMatches(const Json& envelope) {
    const Json& data = json::member(envelope, "data_b64");
    const Json& tag = json::member(envelope, "cmac");
    if (!data.is_string() || !tag.is_string()) return false;
    // Bad Base64 makes the decoder throw; that counts as a mismatch, not as an error.
    try {
        return verifyCmac(decodeBase64Strict(json::text(data)), json::text(tag));
    } catch (const std::exception&) {
        return false;
    }
}

QCoro::Task<QString> EncryptedLocalStore::unseal(Json envelope) {
    co_return co_await decryptLoginData(json::text(envelope, "data_b64"));
}

QCoro::Task<QString> EncryptedLocalStore::encode(Json value) {
    co_return json::dump(co_await seal(json::dump(value)));
}

QCoro::Task<std::optional<Json>> EncryptedLocalStore::decode(QString text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) co_return std::nullopt;
    Json parsed = parseOrThrow(trimmed);
    if (!parsed.is_object() || !looksLikeEnvelope(parsed)) co_return parsed;

    // Malformed Base64 throws here, before the tag is looked at.
    decodeBase64Strict(json::text(parsed, "data_b64"));
    if (!json::text(parsed, "cmac").isEmpty() && !tagMatches(parsed))
        throw FormatError(QStringLiteral("本地缓存校验失败（内容被修改或损坏）"));
    // The first parse read the envelope; this one reads the value that was sealed inside it.
    co_return parseOrThrow(co_await unseal(std::move(parsed)));
}

bool EncryptedLocalStore::looksLikeEnvelope(const Json& object) {
    const Json& data = json::member(object, "data_b64");
    // The string test must come first, since get_ref throws for a value of another type.
    return data.is_string() && !data.get_ref<const std::string&>().empty();
}
