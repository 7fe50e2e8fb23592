#pragma once

#include "core/foundation/net/service_result.h"

#include <QCoro/QCoroTask>
#include <QString>

// The requests of the signed-in account pages, read as the sign-in pages read theirs
// (kSignInReading). None throws.

// POST "/mosstally/api/change_password" {phone, new_password, confirm_password, code}: both
// passwords hashed as typed (never trimmed), the code as given. Sent without an access token.
QCoro::Task<ServiceResult> requestPasswordChange(QString phone, QString newPassword, QString confirmPassword,
                                                 QString code);

// POST "/mosstally/api/change_phone" {old_phone, new_phone, code} with the access token.
QCoro::Task<ServiceResult> requestPhoneChange(QString oldPhone, QString newPhone, QString code);

// The account deletion's requests, each with the access token; phone and code as typed.
// POST "/mosstally/api/verify_delete_code" {phone, code}: checks the code without using it up.
QCoro::Task<ServiceResult> verifyDeletionCode(QString phone, QString code);
// POST "/mosstally/api/delete_account" {phone, code}: starts the seven-day waiting period.
QCoro::Task<ServiceResult> requestAccountDeletion(QString phone, QString code);
