/*
 * Checks sign-in input, sends the code and registration requests, and turns their replies into
 * decisions and texts for the pages. The validators work on the text alone and stop at the first
 * failure. Requests go through signInPost or signInGet, which apply the same reading rule to
 * replies; the resulting status then goes to registeredForLogin, confirmedRegistered or
 * sendCodeFeedback. The timings are shared by the whole process, while page state stays with the
 * pages.
 */
#include "core/account/sign_in_rules.h"

#include "base/app_error.h"
#include "base/test_reset.h"
#include "core/account/sign_in_wire.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/http_service.h"
#include "core/ui/failure_text.h"

#include <algorithm>

namespace {

// Compares against the ASCII range, so full-width and other Unicode digits do not count, unlike
// with QChar::isDigit.
bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}
bool isAsciiUpper(QChar c) {
    return c >= u'A' && c <= u'Z';
}
bool isAsciiLower(QChar c) {
    return c >= u'a' && c <= u'z';
}

// The order must match the array `met` in PasswordChecklist::conditions(), which pairs the two by
// index.
const QString kLabels[] = {
    QStringLiteral("至少8个字符"),  QStringLiteral("包含数字"),     QStringLiteral("包含大写字母"),
    QStringLiteral("包含小写字母"), QStringLiteral("包含特殊字符"),
};

}  // namespace

PasswordChecklist PasswordChecklist::of(const QString& password) {
    PasswordChecklist list;
    list.minLength = password.size() > 7;
    // Each UTF-16 unit sets exactly one flag. "Abcdef1!" meets all five conditions; "Abc 1" has
    // its special character in the space but fails on length. Chinese characters count as special
    // too.
    for (const QChar c : password) {
        if (isAsciiDigit(c))
            list.hasDigit = true;
        else if (isAsciiUpper(c))
            list.hasUpper = true;
        else if (isAsciiLower(c))
            list.hasLower = true;
        else
            list.hasSpecial = true;
    }
    return list;
}

QList<PasswordCondition> PasswordChecklist::conditions() const {
    const bool met[] = {minLength, hasDigit, hasUpper, hasLower, hasSpecial};
    QList<PasswordCondition> out;
    for (int i = 0; i < 5; ++i) out.append({kLabels[i], met[i]});
    return out;
}

QList<PasswordCondition> PasswordChecklist::unmet() const {
    QList<PasswordCondition> out;
    for (const PasswordCondition& c : conditions())
        if (!c.met) out.append(c);
    return out;
}

// These values repeat the initializers in the header; change both together, or a reset will leave
// different times than a fresh start.
void SignInTimings::resetForTesting() {
    requestTimeout = std::chrono::milliseconds(10000);
    tick = std::chrono::milliseconds(1000);
    messageLife = std::chrono::milliseconds(2000);
    closeDelay = std::chrono::milliseconds(500);
}

std::optional<QString> SignInRules::validatePhone(const QString& text) {
    if (text.isEmpty()) return QStringLiteral("请输入手机号");
    // Length is tested before content, so that each mistake gets its own message: "12345" stops
    // here, while "1234567890a" has 11 characters and fails the digit test below.
    if (text.size() != kPhoneLength) return QStringLiteral("手机号必须为11位数字");
    if (!isPhoneNumber(text)) return QStringLiteral("手机号格式不正确");
    return std::nullopt;
}

bool SignInRules::isPhoneNumber(const QString& text) {
    return text.size() == kPhoneLength && std::all_of(text.begin(), text.end(), isAsciiDigit);
}

std::optional<QString> SignInRules::validateCode(const QString& text) {
    if (text.isEmpty()) return QStringLiteral("请输入验证码");
    return std::nullopt;
}

// Reports one failure at a time, in checklist order. "abcdefgh" lacks a digit, an upper-case
// letter and a special character, but only the missing digit is named. An empty text gets the
// caller's message, not the length message.
std::optional<QString> SignInRules::validatePassword(const QString& text, const QString& emptyMessage) {
    if (text.isEmpty()) return emptyMessage;
    const PasswordChecklist list = PasswordChecklist::of(text);
    if (!list.minLength) return QStringLiteral("密码长度不能少于8个字符");
    if (!list.hasDigit) return QStringLiteral("密码必须包含数字");
    if (!list.hasUpper) return QStringLiteral("密码必须包含大写字母");
    if (!list.hasLower) return QStringLiteral("密码必须包含小写字母");
    if (!list.hasSpecial) return QStringLiteral("密码必须包含特殊字符");
    return std::nullopt;
}

QString SignInRules::codeButtonText(int countdown) {
    // 0 and negative values give the request label; 59 gives "59s".
    return countdown < 1 ? QStringLiteral("获取验证码") : QStringLiteral("%1s").arg(countdown);
}

QString SignInRules::codeSentMessage(const QString& phone) {
    return QStringLiteral("验证码已发送到手机 ") + phone;
}

QString SignInRules::messageForCode(qint64 code) {
    return refusalCodeText(code);
}

// The timeout is read at the time of the call, so a changed SignInTimings value applies from the
// next request on. Path and body are taken by value, so the coroutine owns them while it waits.
QCoro::Task<ServiceResult> signInPost(QString path, Json body) {
    co_return co_await callService(ServiceMethod::post, std::move(path), std::move(body),
                                   {.reading = kSignInReading, .timeout = SignInTimings::requestTimeout});
}

QCoro::Task<ServiceResult> signInGet(QString path) {
    co_return co_await callService(ServiceMethod::get, std::move(path), nullptr, {.reading = kSignInReading});
}

QCoro::Task<ServiceStatus> requestVerificationCode(QString purposeSuffix, QString phone) {
    Json body = Json::object();
    body["phone"] = json::str(phone);
    // The suffix is appended as it is and must bring its own slash: "/register" gives
    // "/mosstally/api/send_code/register".
    co_return co_await signInPost(QStringLiteral("/mosstally/api/send_code") + purposeSuffix, body);
}

QCoro::Task<PhoneRegistrationCheck> checkPhoneRegistration(QString phone) {
    const ServiceResult reply = co_await signInGet(ApiConfig::checkPhoneRegisteredPath(phone));
    // The status travels with the flag because `registered` is also false when the request failed;
    // the two readings below need to tell these cases apart.
    co_return PhoneRegistrationCheck{.status = reply.status(),
                                     .registered = json::isTrue(reply.data, "registered")};
}

// In doubt the number counts as registered, so a failed check does not make a user look unknown.
// Only an answered reply with kUserNotFound, or a success whose flag is false, gives false.
bool registeredForLogin(const PhoneRegistrationCheck& check) {
    if (!check.status.answered()) return true;
    if (check.status.isOk()) return check.registered;
    return check.status.code != codes::kUserNotFound;
}

// The opposite default to registeredForLogin: without a successful reply the number counts as not
// registered. The two are not interchangeable, since a network failure gives true there and false
// here.
bool confirmedRegistered(const PhoneRegistrationCheck& check) {
    return check.status.isOk() && check.registered;
}

// The kinds are tested in turn, and whatever is neither success, refusal nor unreadable is
// reported as a network failure. An unreadable reply with HTTP status 404 tells the user to
// contact the administrator; with another status it suggests trying again later.
SendCodeFeedback sendCodeFeedback(const ServiceStatus& reply, const QString& phone) {
    if (reply.isOk()) return {SendCodeFeedback::Kind::success, SignInRules::codeSentMessage(phone)};
    if (reply.isRefused()) return {SendCodeFeedback::Kind::refusal, SignInRules::messageForCode(reply.code)};
    if (reply.isUnreadable())
        return {SendCodeFeedback::Kind::errorToast, reply.httpStatus == 404
                                                        ? QStringLiteral("服务暂时不可用，请联系管理员")
                                                        : QStringLiteral("服务暂时不可用，请稍后重试")};
    return {SendCodeFeedback::Kind::errorToast, QStringLiteral("网络连接失败，请检查网络后重试")};
}

MOSS_TEST_RESET(SignInTimings::resetForTesting)
