#pragma once

#include "base/json_util.h"
#include "core/account/sign_in_rules.h"
#include "core/foundation/net/service_result.h"
#include "core/foundation/session/login_manager.h"

#include <QCoro/QCoroTask>
#include <QString>

// The wire side of the sign-in and account pages, core only.

// How the sign-in pages read a reply: a "code" that is present must be an integer (else the reply
// is unreadable), a reply without one counts as 5999 ("未知错误"), and only code 1000 is success.
inline const ServiceReadOptions kSignInReading{.missingCode = SignInRules::kMissingCode,
                                               .codeForm = CodeForm::integerOnly,
                                               .strictCode = true,
                                               .successFlagCounts = false};

// Requests of the sign-in pages: callService with kSignInReading and, for POSTs,
// SignInTimings::requestTimeout. Neither throws.
QCoro::Task<ServiceResult> signInPost(QString path, Json body);
QCoro::Task<ServiceResult> signInGet(QString path);

// What an accepted login reply stores: the tokens and their expiries at the top level of the
// reply, and the user's "created_at" and "pending_deletion" (JSON true only). Missing members
// are "" and false.
LoginSaveOptions loginSaveOptionsFromReply(const Json& body);
