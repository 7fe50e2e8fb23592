/*
 * Reads, checks and saves a user's optional profile through callService, turning replies into form
 * text and form text into a JSON body. A caller is expected to run the age check before saving,
 * because the save converts the age without looking for errors. Both requests share one reading
 * rule for replies, and failures come back as an empty optional or a message to show.
 */
#include "core/account/personal_info.h"

#include "base/error_code.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/service_result.h"

#include <climits>

namespace {

const QString kPersonalInfoUpdatePath = QStringLiteral("/mosstally/user/update");
constexpr int kMaxAge = 120;

// Success is the number 1000 in "code".
const ServiceReadOptions kPersonalInfoReading{.codeForm = CodeForm::anyNumber, .successFlagCounts = false};

// Gives text only for a number above 0. A stored 0 or a value that json::number cannot read
// becomes "", which the form holds as no age.
QString ageText(const Json& age) {
    const std::optional<double> value = json::number(age);
    return value && *value > 0 ? json::text(age) : QString();
}

}  // namespace

// The phone is taken by value so that the coroutine owns it across the wait.
QCoro::Task<std::optional<PersonalInfo>> fetchPersonalInfo(QString phone) {
    const ServiceResult reply = co_await callService(ServiceMethod::get, ApiConfig::userInfoPath(phone),
                                                     nullptr, {.reading = kPersonalInfoReading});
    if (!reply.isOk()) co_return std::nullopt;
    const Json& data = reply.data;
    PersonalInfo info;
    const QString gender = json::text(data, "gender");
    // Any other value leaves the default "保密" of PersonalInfo in place, so the form holds one of
    // its three choices.
    if (gender == u"男" || gender == u"女" || gender == u"保密") info.gender = gender;
    info.age = ageText(json::member(data, "age"));
    info.occupation = json::text(data, "occupation");
    info.email = json::text(data, "email");
    info.province = json::text(data, "province");
    info.city = json::text(data, "city");
    info.district = json::text(data, "district");
    info.street = json::text(data, "street");
    co_return info;
}

std::optional<QString> validatePersonalInfoAge(const QString& age) {
    const QString text = age.trimmed();
    if (text.isEmpty()) return std::nullopt;
    bool ok = false;
    const int value = text.toInt(&ok);
    // toInt fails on text such as "12.5" or "abc" and on numbers beyond int; "0" and "120" pass,
    // "121" does not.
    if (!ok || value < 0 || value > kMaxAge) return QStringLiteral("请输入 0~120 之间的整数年龄");
    return std::nullopt;
}

QCoro::Task<PersonalInfoSaveResult> savePersonalInfo(QString phone, PersonalInfo info) {
    Json body = Json::object();
    body["phone"] = json::str(phone);
    body["email"] = json::str(info.email.trimmed());
    body["gender"] = json::str(info.gender);
    const QString age = info.age.trimmed();
    // An empty age leaves the key out instead of sending 0. toInt would also give 0 for text that
    // is not a number, which is why the age has to be validated first.
    if (!age.isEmpty()) body["age"] = age.toInt();
    body["occupation"] = json::str(info.occupation.trimmed());
    body["province"] = json::str(info.province);
    body["city"] = json::str(info.city);
    body["district"] = json::str(info.district);
    body["street"] = json::str(info.street);
    const ServiceResult reply = co_await callService(ServiceMethod::post, kPersonalInfoUpdatePath,
                                                     std::move(body), {.reading = kPersonalInfoReading});
    if (reply.isOk()) co_return {true, QStringLiteral("保存成功")};
    if (reply.isRefused()) {
        // The range test must come before the narrowing to int: 4294970397 is 2^32 + 3101 and
        // would otherwise be looked up as 3101.
        const bool known =
            reply.code >= INT_MIN && reply.code <= INT_MAX && ErrorCode::contains(int(reply.code));
        co_return {false, known ? ErrorCode::getMessage(int(reply.code)) : QStringLiteral("保存失败")};
    }
    co_return {false, QStringLiteral("保存失败，请检查网络")};
}
