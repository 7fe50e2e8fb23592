#pragma once

#include "core/foundation/net/service_status.h"
#include "core/foundation/session/login_manager.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

// The requests of the sign-in and account pages, read as every sign-in page reads its replies
// (see sign_in_rules.h). None throws.

// POST "/mosstally/api/change_password" {phone, new_password, confirm_password, code}: both
// passwords hashed as typed (never trimmed), the code as given. Sent without an access token.
// The forgotten-password page resets a password with it too.
QCoro::Task<ServiceStatus> requestPasswordChange(QString phone, QString newPassword, QString confirmPassword,
                                                 QString code);

// POST "/mosstally/api/change_phone" {old_phone, new_phone, code} with the access token.
QCoro::Task<ServiceStatus> requestPhoneChange(QString oldPhone, QString newPhone, QString code);

// The account deletion's requests, each with the access token; phone and code as typed.
// POST "/mosstally/api/verify_delete_code" {phone, code}: checks the code without using it up.
QCoro::Task<ServiceStatus> verifyDeletionCode(QString phone, QString code);
// POST "/mosstally/api/delete_account" {phone, code}: starts the seven-day waiting period.
QCoro::Task<ServiceStatus> requestAccountDeletion(QString phone, QString code);
// POST "/mosstally/api/cancel_delete_account" {phone}: ends the waiting period.
QCoro::Task<ServiceStatus> requestDeletionCancel(QString phone);

// What the registration page sends.
struct RegistrationInput {
    QString phone;
    // As typed; hashed before it is sent.
    QString password;
    QString code;
    // "adult", "teen" or "child"; "" when none was chosen.
    std::optional<QString> ageGroup;
};
// POST "/mosstally/api/register" {phone, password, code, agree: true, age_group} and, for a
// child, guardian_consent: true.
QCoro::Task<ServiceStatus> requestRegistration(RegistrationInput input);

// What a login request came to: its status and, when accepted, what the session stores.
struct LoginAttempt {
    ServiceStatus status;
    LoginSaveOptions session;
};
// POST "/mosstally/api/login" {phone, password (hashed), app_version}, or
// "/mosstally/api/login_by_code" {phone, code, app_version}.
QCoro::Task<LoginAttempt> requestLogin(QString phone, bool passwordMode, QString secret, QString appVersion);

// The profile read right after a login: its status and, when ok, the avatar's full address and the
// nickname ("" when absent).
struct SignInProfile {
    ServiceStatus status;
    QString avatarUrl;
    QString nickname;
};
QCoro::Task<SignInProfile> fetchSignInProfile(QString phone);
