#include "core/foundation/session/login_session.h"

#include "base/app_error.h"

#include <cmath>

namespace {

[[noreturn]] void loginSessionWrongType(const char* key, const char* expected) {
    throw FormatError(
        QStringLiteral("登录缓存字段 %1 不是%2").arg(QString::fromUtf8(key), QString::fromUtf8(expected)));
}

QString loginSessionTextOf(const Json& object, const char* key, const QString& fallback = QString()) {
    const Json& value = json::member(object, key);
    if (value.is_null()) return fallback;
    if (!value.is_string()) loginSessionWrongType(key, "文本");
    return json::toQ(value.get<std::string>());
}

bool loginSessionFlagOf(const Json& object, const char* key) {
    const Json& value = json::member(object, key);
    if (value.is_null()) return false;
    if (!value.is_boolean()) loginSessionWrongType(key, "布尔值");
    return value.get<bool>();
}

std::optional<qint64> loginSessionIdOf(const Json& object, const char* key) {
    const Json& value = json::member(object, key);
    if (value.is_null()) return std::nullopt;
    if (value.is_number_integer()) return value.get<qint64>();
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (!std::isfinite(number) || std::fabs(number) >= 9.0e18) return std::nullopt;
        return static_cast<qint64>(std::trunc(number));
    }
    // A numeric text is taken as the number; any other text means no id.
    if (value.is_string()) return json::integer(value);
    loginSessionWrongType(key, "整数");
}

}  // namespace

Json LoginSession::toJson() const {
    Json out = Json::object();
    out["phone"] = json::str(phone);
    out["isLoggedIn"] = isLoggedIn;
    out["loginTimestamp"] = json::str(loginTimestamp);
    out["loginExpireTime"] = json::str(loginExpireTime);
    out["registerDate"] = json::str(registerDate);
    out["avatarUrl"] = json::str(avatarUrl);
    out["nickname"] = json::str(nickname);
    out["currentLedger"] = json::str(currentLedger);
    out["currentLedgerDirty"] = currentLedgerDirty;
    out["currentLedgerId"] = currentLedgerId ? Json(*currentLedgerId) : Json(nullptr);
    out["currentLedgerShared"] = currentLedgerShared;
    out["currentLedgerPermission"] = json::str(sharePermissionText(currentLedgerPermission));
    out["pendingDeletion"] = pendingDeletion;
    out["accessToken"] = json::str(accessToken);
    out["refreshToken"] = json::str(refreshToken);
    out["accessTokenExpire"] = json::str(accessTokenExpire);
    out["refreshTokenExpire"] = json::str(refreshTokenExpire);
    return out;
}

LoginSession LoginSession::fromJson(const Json& object) {
    if (!object.is_object()) throw FormatError(QStringLiteral("登录缓存内容不是 JSON 对象"));
    LoginSession session;
    session.phone = loginSessionTextOf(object, "phone");
    session.isLoggedIn = loginSessionFlagOf(object, "isLoggedIn");
    session.loginTimestamp = loginSessionTextOf(object, "loginTimestamp");
    session.loginExpireTime = loginSessionTextOf(object, "loginExpireTime");
    session.registerDate = loginSessionTextOf(object, "registerDate");
    session.avatarUrl = loginSessionTextOf(object, "avatarUrl");
    session.nickname = loginSessionTextOf(object, "nickname");
    session.currentLedger = loginSessionTextOf(object, "currentLedger", kDefaultLedger);
    session.currentLedgerDirty = loginSessionFlagOf(object, "currentLedgerDirty");
    session.currentLedgerId = loginSessionIdOf(object, "currentLedgerId");
    session.currentLedgerShared = loginSessionFlagOf(object, "currentLedgerShared");
    session.currentLedgerPermission =
        sharePermissionFromText(loginSessionTextOf(object, "currentLedgerPermission"));
    session.pendingDeletion = loginSessionFlagOf(object, "pendingDeletion");
    session.accessToken = loginSessionTextOf(object, "accessToken");
    session.refreshToken = loginSessionTextOf(object, "refreshToken");
    session.accessTokenExpire = loginSessionTextOf(object, "accessTokenExpire");
    session.refreshTokenExpire = loginSessionTextOf(object, "refreshTokenExpire");
    return session;
}
