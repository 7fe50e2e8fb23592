/*
 * Builds the JSON body for each account request, sends it through signInPost or signInGet and
 * hands back what came of it. Most requests return only the status; login and the profile read
 * also pick fields out of an accepted reply. The functions share no state, and they take their
 * parameters by value because the coroutine's frame then keeps them alive across the co_await.
 */
#include "core/account/account_requests.h"

#include "core/account/sign_in_wire.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/security/password_hasher.h"

namespace {

Json accountPhoneBody(const QString& phone) {
    Json body = Json::object();
    body["phone"] = json::str(phone);
    return body;
}

Json phoneAndCode(const QString& phone, const QString& code) {
    Json body = accountPhoneBody(phone);
    body["code"] = json::str(code);
    return body;
}

}  // namespace

QCoro::Task<ServiceStatus> requestPasswordChange(QString phone, QString newPassword, QString confirmPassword,
                                                 QString code) {
    Json body = accountPhoneBody(phone);
    body["new_password"] = json::str(hashPasswordForApi(newPassword));
    body["confirm_password"] = json::str(hashPasswordForApi(confirmPassword));
    body["code"] = json::str(code);
    co_return co_await signInPost(QStringLiteral("/mosstally/api/change_password"), std::move(body));
}

QCoro::Task<ServiceStatus> verifyDeletionCode(QString phone, QString code) {
    co_return co_await signInPost(QStringLiteral("/mosstally/api/verify_delete_code"),
                                  phoneAndCode(phone, code));
}

QCoro::Task<ServiceStatus> requestAccountDeletion(QString phone, QString code) {
    co_return co_await signInPost(QStringLiteral("/mosstally/api/delete_account"), phoneAndCode(phone, code));
}

QCoro::Task<ServiceStatus> requestDeletionCancel(QString phone) {
    co_return co_await signInPost(QStringLiteral("/mosstally/api/cancel_delete_account"),
                                  accountPhoneBody(phone));
}

QCoro::Task<ServiceStatus> requestPhoneChange(QString oldPhone, QString newPhone, QString code) {
    // Starts from an empty object because this request names its numbers old_phone and new_phone
    // and has no phone key.
    Json body = Json::object();
    body["old_phone"] = json::str(oldPhone);
    body["new_phone"] = json::str(newPhone);
    body["code"] = json::str(code);
    co_return co_await signInPost(QStringLiteral("/mosstally/api/change_phone"), std::move(body));
}

QCoro::Task<ServiceStatus> requestRegistration(RegistrationInput input) {
    Json body = accountPhoneBody(input.phone);
    body["password"] = json::str(hashPasswordForApi(input.password));
    body["code"] = json::str(input.code);
    // Consent has no input of its own, so call this only once the user has agreed.
    body["agree"] = true;
    // No choice goes out as an empty string, so the key is present either way.
    body["age_group"] = json::str(input.ageGroup.value_or(QString()));
    // An empty optional compares unequal to child. With teen the key is left out altogether rather
    // than sent as false.
    if (input.ageGroup == u"child") body["guardian_consent"] = true;
    co_return co_await signInPost(QStringLiteral("/mosstally/api/register"), std::move(body));
}

// The tokens stand at the top level of the reply, while created_at and pending_deletion are read
// from the user object inside it.
LoginSaveOptions loginSaveOptionsFromReply(const Json& body) {
    const Json& user = json::member(body, "user");
    return {.accessToken = json::text(body, "access_token"),
            .accessTokenExpire = json::text(body, "access_token_expire"),
            .refreshToken = json::text(body, "refresh_token"),
            .refreshTokenExpire = json::text(body, "refresh_token_expire"),
            .registerDate = json::text(user, "created_at"),
            .pendingDeletion = json::isTrue(user, "pending_deletion")};
}

QCoro::Task<LoginAttempt> requestLogin(QString phone, bool passwordMode, QString secret, QString appVersion) {
    Json body = accountPhoneBody(phone);
    // The same secret is a password or a code depending on passwordMode, and the path below must
    // follow the same choice.
    if (passwordMode)
        body["password"] = json::str(hashPasswordForApi(secret));
    else
        body["code"] = json::str(secret);
    body["app_version"] = json::str(appVersion);
    const ServiceResult reply =
        co_await signInPost(passwordMode ? QStringLiteral("/mosstally/api/login")
                                         : QStringLiteral("/mosstally/api/login_by_code"),
                            std::move(body));
    LoginAttempt attempt{.status = reply.status()};
    // After a failure the session keeps its default values, so check the status before storing it.
    if (reply.isOk()) attempt.session = loginSaveOptionsFromReply(reply.body);
    co_return attempt;
}

QCoro::Task<SignInProfile> fetchSignInProfile(QString phone) {
    const ServiceResult reply = co_await signInGet(ApiConfig::userInfoPath(phone));
    SignInProfile profile{.status = reply.status()};
    // Reads from the reply's data, whereas login reads its body. After a failure both strings stay
    // empty.
    if (reply.isOk()) {
        profile.avatarUrl = ApiConfig::resolveAvatarUrl(json::text(reply.data, "avatar_url"));
        profile.nickname = json::text(reply.data, "nickname");
    }
    co_return profile;
}
