// The user's profile.

#include "base/clock.h"
#include "base/log_names.h"
#include "base/logger.h"
#include "base/result_codes.h"
#include "service/core/database.h"
#include "service/core/modules.h"
#include "service/core/routes.h"
#include "service/core/service_context.h"
#include "service/core/validate.h"
#include "service/user/user_api.h"

#include <QSqlQuery>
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

constexpr qint64 kWaitingPeriodMs = 7LL * 24 * 60 * 60 * 1000;

// Deletes every account whose seven days have passed: in one transaction per account, what the
// modules keep of it (their purge hooks), its codes and outbox rows, and the users row with all
// that cascades from it; then the files the modules named.
void purgeDueAccounts(ServiceContext& ctx) {
    const qint64 due = Clock::instance().nowMs() - kWaitingPeriodMs;
    QList<std::pair<qint64, QString>> accounts;
    {
        QSqlQuery q =
            ctx.db.run(QStringLiteral("SELECT id, phone FROM users WHERE pending_deletion = 1 AND "
                                      "deletion_requested_at IS NOT NULL AND deletion_requested_at <= ?"),
                       {due});
        while (q.next()) accounts.append({q.value(0).toLongLong(), q.value(1).toString()});
    }
    for (const auto& [userId, phone] : accounts) {
        std::vector<ServiceHooks::AfterCommit> after;
        {
            Database::Transaction transaction(ctx.db);
            // Another request may have purged it meanwhile, or the user withdrew.
            if (!ctx.db
                     .value(QStringLiteral("SELECT 1 FROM users WHERE id = ? AND pending_deletion = 1 AND "
                                           "deletion_requested_at <= ?"),
                            {userId, due})
                     .isValid())
                continue;
            after = ctx.hooks.purgeUser(ctx.db, userId);
            ctx.db.run(QStringLiteral("DELETE FROM sms_codes WHERE phone = ?"), {phone});
            ctx.db.run(QStringLiteral("DELETE FROM sms_outbox WHERE phone = ?"), {phone});
            ctx.db.run(QStringLiteral("DELETE FROM users WHERE id = ?"), {userId});
            transaction.commit();
        }
        for (const ServiceHooks::AfterCommit& step : after) step();
        Logger::logInfo(QStringLiteral("注销等待期已满，账号已删除"),
                        {.ctx = {{QStringLiteral("user_id"), userId}}, .logger = log_names::kService});
    }
}

}  // namespace

void registerUserModule(Routes& routes, ServiceContext& ctx) {
    // Before any request is answered (and at start): an account past its waiting period is gone.
    routes.setMaintenance([&ctx] { purgeDueAccounts(ctx); });
    purgeDueAccounts(ctx);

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
