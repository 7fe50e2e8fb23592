#include "core/account/account_requests.h"

#include "core/account/sign_in_rules.h"
#include "core/foundation/security/password_hasher.h"

QCoro::Task<ServiceResult> requestPasswordChange(QString phone, QString newPassword, QString confirmPassword,
                                                 QString code) {
    Json body = Json::object();
    body["phone"] = json::str(phone);
    body["new_password"] = json::str(hashPasswordForApi(newPassword));
    body["confirm_password"] = json::str(hashPasswordForApi(confirmPassword));
    body["code"] = json::str(code);
    co_return co_await signInPost(QStringLiteral("/mosstally/api/change_password"), std::move(body));
}

namespace {

Json phoneAndCode(const QString& phone, const QString& code) {
    Json body = Json::object();
    body["phone"] = json::str(phone);
    body["code"] = json::str(code);
    return body;
}

}  // namespace

QCoro::Task<ServiceResult> verifyDeletionCode(QString phone, QString code) {
    co_return co_await signInPost(QStringLiteral("/mosstally/api/verify_delete_code"),
                                  phoneAndCode(phone, code));
}

QCoro::Task<ServiceResult> requestAccountDeletion(QString phone, QString code) {
    co_return co_await signInPost(QStringLiteral("/mosstally/api/delete_account"), phoneAndCode(phone, code));
}

QCoro::Task<ServiceResult> requestPhoneChange(QString oldPhone, QString newPhone, QString code) {
    Json body = Json::object();
    body["old_phone"] = json::str(oldPhone);
    body["new_phone"] = json::str(newPhone);
    body["code"] = json::str(code);
    co_return co_await signInPost(QStringLiteral("/mosstally/api/change_phone"), std::move(body));
}
