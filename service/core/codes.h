#pragma once

#include <QString>

// The result codes this service answers with, and the texts that go with them in "message".
namespace codes {

inline constexpr int kOk = 1000;
inline constexpr int kBodyEmpty = 2001;
inline constexpr int kBodyMalformed = 2002;
inline constexpr int kInvalidInput = 2003;
inline constexpr int kAgreementMissing = 2004;
inline constexpr int kGuardianConsentMissing = 2005;
inline constexpr int kPhoneEmpty = 2101;
inline constexpr int kPhoneMalformed = 2102;
inline constexpr int kCodeEmpty = 2103;
inline constexpr int kCodeMalformed = 2104;
inline constexpr int kPasswordEmpty = 2105;
inline constexpr int kPasswordMalformed = 2106;
inline constexpr int kCodeInvalidOrExpired = 3001;
inline constexpr int kCodeSendFailed = 3002;
inline constexpr int kCodeMismatch = 3003;
inline constexpr int kUserNotFound = 3101;
inline constexpr int kWrongPassword = 3102;
inline constexpr int kPhoneRegistered = 3103;
inline constexpr int kTokenInvalid = 3107;
inline constexpr int kTokenExpired = 3108;
inline constexpr int kRecordSaveFailed = 3301;
inline constexpr int kLedgerNameEmpty = 3501;
inline constexpr int kLedgerNotFound = 3507;
inline constexpr int kNotPendingDeletion = 3601;
inline constexpr int kNotFound = 4001;
inline constexpr int kServiceUnavailable = 5001;

// The text of a code; "操作失败，请稍后重试" for a code without one.
QString message(int code);

}  // namespace codes
