// The user's profile.

#include "base/result_codes.h"
#include "service/core/modules.h"
#include "service/core/routes.h"
#include "service/core/service_context.h"
#include "service/core/validate.h"
#include "service/user/user_api.h"

#include <algorithm>

namespace {

constexpr qint64 kMaxAge = 120;
constexpr qsizetype kMaxNickname = 20;
constexpr qsizetype kMaxOccupation = 20;
constexpr qsizetype kMaxEmail = 100;
constexpr qsizetype kMaxPlace = 50;

// A text member that may be left out, trimmed; refused when present and null or not a string, or
// longer than `maxLength` UTF-16 units once trimmed.
std::optional<QString> optionalText(const Request& request, const char* key, qsizetype maxLength) {
    if (!request.body().contains(key)) return std::nullopt;
    const Json& value = request.body()[key];
    if (!value.is_string()) validate::malformed();
    const QString text = json::text(value).trimmed();
    if (text.size() > maxLength) validate::malformed();
    return text;
}

// The body of "/mosstally/user/update", checked whole before anything is stored.
users::ProfileUpdate readProfileUpdate(const Request& request) {
    validate::string(request, "phone");
    users::ProfileUpdate update;
    update.nickname = optionalText(request, "nickname", kMaxNickname);
    if (update.nickname && update.nickname->isEmpty()) validate::malformed();
    update.email = optionalText(request, "email", kMaxEmail);
    update.gender = optionalText(request, "gender", 2);
    if (update.gender && *update.gender != u"男" && *update.gender != u"女" && *update.gender != u"保密")
        validate::malformed();
    if (request.body().contains("age")) {
        const Json& age = request.body()["age"];
        // A JSON integer only: numeric text, fractions and null are refused.
        if (!age.is_number_integer()) validate::malformed();
        const qint64 value = age.is_number_unsigned()
                                 ? qint64(std::min<quint64>(age.get<quint64>(), kMaxAge + 1))
                                 : age.get<qint64>();
        if (value < 0 || value > kMaxAge) validate::malformed();
        update.age = value;
    } else if (update.gender) {
        // The form always sends the gender and leaves the age out when its field is empty.
        update.age = 0;
    }
    update.occupation = optionalText(request, "occupation", kMaxOccupation);
    update.province = optionalText(request, "province", kMaxPlace);
    update.city = optionalText(request, "city", kMaxPlace);
    update.district = optionalText(request, "district", kMaxPlace);
    update.street = optionalText(request, "street", kMaxPlace);
    return update;
}

}  // namespace

void registerUserModule(Routes& routes, ServiceContext& ctx) {
    routes.get(QStringLiteral("/mosstally/user/info/{phone}"), Access::owner, [&ctx](Request& request) {
        const qint64 id = request.caller().userId;
        return Reply::ok(users::infoJson(users::requireById(ctx.db, id), users::detailsOf(ctx.db, id)));
    });

    // Stores exactly the members present, so a nickname-only body touches nothing else.
    routes.post(QStringLiteral("/mosstally/user/update"), Access::owner, [&ctx](Request& request) {
        const users::ProfileUpdate update = readProfileUpdate(request);
        users::updateProfile(ctx.db, request.caller().userId, update);
        return Reply::ok();
    });
}
