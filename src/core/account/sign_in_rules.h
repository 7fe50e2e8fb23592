#pragma once

#include "base/result_codes.h"
#include "core/foundation/net/service_status.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <chrono>
#include <optional>

// The input rules, code requests and reply readings that every sign-in and account page uses.
// Nothing here holds state of a page: each page keeps its own fields, flags and countdown.

// One condition of the password checklist with its label.
struct PasswordCondition {
    QString label;
    bool met = false;
};

// The five checklist conditions of a password, always in this order: "至少8个字符", "包含数字",
// "包含大写字母", "包含小写字母", "包含特殊字符". Lengths count UTF-16 units, as the field does;
// every character that is not an ASCII letter or digit is special.
struct PasswordChecklist {
    bool minLength = false;
    bool hasDigit = false;
    bool hasUpper = false;
    bool hasLower = false;
    bool hasSpecial = false;

    static PasswordChecklist of(const QString& password);
    bool allMet() const { return minLength && hasDigit && hasUpper && hasLower && hasSpecial; }
    // The five conditions in their order.
    QList<PasswordCondition> conditions() const;
    // Only those not met, in their order.
    QList<PasswordCondition> unmet() const;
    bool operator==(const PasswordChecklist&) const = default;
};

// Times of the sign-in pages. Tests shorten them; nothing else changes them.
struct SignInTimings {
    // Limit of every request a sign-in page sends.
    static inline std::chrono::milliseconds requestTimeout{10000};
    // Period of the code countdown and of the reading countdown of the legal documents.
    static inline std::chrono::milliseconds tick{1000};
    // How long a banner text or a short toast stays.
    static inline std::chrono::milliseconds messageLife{2000};
    // From a successful registration to the page closing.
    static inline std::chrono::milliseconds closeDelay{500};

    static void resetForTesting();
};

// Validators return the message shown under the field, or nothing when the value is acceptable.
// A null QString counts as an absent value. Values are taken as typed, never trimmed.
class SignInRules {
public:
    SignInRules() = delete;

    static constexpr int kPhoneLength = 11;
    static constexpr int kCodeMaxLength = 6;
    // Seconds before another code may be requested.
    static constexpr int kCountdownSeconds = 60;
    // A reply without "code" counts as this one ("未知错误").
    static constexpr qint64 kMissingCode = codes::kUnknown;

    // "请输入手机号", then "手机号必须为11位数字", then "手机号格式不正确"; the first failure wins.
    static std::optional<QString> validatePhone(const QString& text);
    // Exactly eleven ASCII digits: the test before a code is requested.
    static bool isPhoneNumber(const QString& text);
    // Only emptiness is checked here ("请输入验证码"); the service judges the code itself.
    static std::optional<QString> validateCode(const QString& text);
    // The password policy; `emptyMessage` is "请输入密码" except on the forgotten-password page.
    static std::optional<QString> validatePassword(
        const QString& text, const QString& emptyMessage = QStringLiteral("请输入密码"));
    // "获取验证码" while `countdown` is below 1, otherwise the seconds followed by "s".
    static QString codeButtonText(int countdown);
    // "验证码已发送到手机 " followed by the number.
    static QString codeSentMessage(const QString& phone);
    // ErrorCode::getMessage of a reply code; a code beyond int gets the table's default text.
    static QString messageForCode(qint64 code);
};

// The requests below are read as every sign-in page reads its replies (sign_in_wire.h): a "code"
// that is present must be an integer, a reply without one counts as 5999 ("未知错误"), and only
// code 1000 is success. None throws.

// POSTs {"phone": phone} to "/mosstally/api/send_code" + `purposeSuffix` ("" or "/register", ...).
QCoro::Task<ServiceStatus> requestVerificationCode(QString purposeSuffix, QString phone);

// What a registration check came to.
struct PhoneRegistrationCheck {
    ServiceStatus status;
    // The reply's data.registered is JSON true.
    bool registered = false;
};
// GET "/mosstally/api/check_phone/" + phone, without token.
QCoro::Task<PhoneRegistrationCheck> checkPhoneRegistration(QString phone);

// The login page's reading of a registration check: code 1000 gives data.registered == true,
// code 3101 not registered, every other outcome registered.
bool registeredForLogin(const PhoneRegistrationCheck& check);
// The reading of the registration and forgotten-password pages: registered only when a code-1000
// reply says data.registered is true.
bool confirmedRegistered(const PhoneRegistrationCheck& check);

// How the login and registration pages report a send-code reply.
struct SendCodeFeedback {
    enum class Kind {
        success,     // green: "验证码已发送到手机 " + number
        refusal,     // red: the ErrorCode text of the reply's code
        errorToast,  // the red error toast: service unavailable (by status 404) or network failure
    };
    Kind kind = Kind::errorToast;
    QString text;
};
SendCodeFeedback sendCodeFeedback(const ServiceStatus& reply, const QString& phone);
