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

QCoro::Task<QString> EncryptedLocalStore::encode(Json value) {
    const QString data = co_await encryptLoginData(json::dump(value));
    const QString tag = computeCmacHex(decodeBase64Strict(data));
    Json envelope = Json::object();
    envelope["v"] = 1;
    envelope["data_b64"] = json::str(data);
    envelope["cmac"] = json::str(tag);
    co_return json::dump(envelope);
}

QCoro::Task<std::optional<Json>> EncryptedLocalStore::decode(QString text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) co_return std::nullopt;
    Json parsed = parseOrThrow(trimmed);
    if (!parsed.is_object() || !looksLikeEnvelope(parsed)) co_return parsed;

    const QString data = json::text(parsed, "data_b64");
    const QString tag = json::text(parsed, "cmac");
    const QByteArray sealed = decodeBase64Strict(data);
    if (!tag.isEmpty() && !verifyCmac(sealed, tag))
        throw FormatError(QStringLiteral("本地缓存校验失败（内容被修改或损坏）"));
    co_return parseOrThrow(co_await decryptLoginData(data));
}

bool EncryptedLocalStore::looksLikeEnvelope(const Json& object) {
    const Json& data = json::member(object, "data_b64");
    return data.is_string() && !data.get_ref<const std::string&>().empty();
}
