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
