// The user's profile.

#include "base/clock.h"
#include "base/log_names.h"
#include "base/logger.h"
#include "base/result_codes.h"
#include "service/server/database.h"
#include "service/server/modules.h"
#include "service/server/picture_decoding.h"
#include "service/server/route_table.h"
#include "service/server/routes.h"
#include "service/server/service_context.h"
#include "service/server/sms_codes.h"
#include "service/server/validate.h"
#include "service/user/user_api.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <mutex>

namespace users::routes {

namespace {

// The most bytes of an avatar picture.
constexpr qint64 kMaxAvatarBytes = 2 * 1024 * 1024;
const QString kAvatarPathPrefix = QStringLiteral("/mosstally/user/avatar/");

// A stored avatar's name: 32 random hexadecimal digits (the name is what keeps it private) and its
// picture type.
bool isAvatarName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{32}\\.(jpg|png)$"));
    return pattern.match(name).hasMatch();
}

// "jpg" or "png" by the file's first bytes; "" for anything else.
QString pictureTypeOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray head = file.read(8);
    if (head.startsWith(QByteArray("\xFF\xD8\xFF", 3))) return QStringLiteral("jpg");
    if (head == QByteArray("\x89PNG\r\n\x1A\n", 8)) return QStringLiteral("png");
    return {};
}

// The file of a stored avatar address of ours, or "" for any other address.
QString avatarFileOf(const QString& folder, const QString& avatarUrl) {
    if (folder.isEmpty() || !avatarUrl.startsWith(kAvatarPathPrefix)) return {};
    const QString name = avatarUrl.mid(kAvatarPathPrefix.size());
    return isAvatarName(name) ? QDir(folder).filePath(name) : QString();
}

QString prepareAvatarFolder(const QString& dataDir) {
    if (dataDir.isEmpty()) return {};
    const QString folder = QDir(dataDir).filePath(QStringLiteral("avatars"));
    if (!QDir(folder).exists()) {
        if (!QDir().mkpath(folder)) return {};
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return folder;
}

constexpr qint64 kMaxAge = 120;
constexpr qsizetype kMaxNickname = 20;
constexpr qsizetype kMaxOccupation = 20;
constexpr qsizetype kMaxEmail = 100;
constexpr qsizetype kMaxPlace = 50;

// A text member that may be left out, trimmed; refused when present and null or not a string, or
// longer than `maxLength` UTF-16 units once trimmed.
std::optional<QString> userModuleOptionalText(const Request& request, const char* key, qsizetype maxLength) {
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
    update.nickname = userModuleOptionalText(request, "nickname", kMaxNickname);
    if (update.nickname && update.nickname->isEmpty()) validate::malformed();
    update.email = userModuleOptionalText(request, "email", kMaxEmail);
    update.gender = userModuleOptionalText(request, "gender", 2);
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
    update.occupation = userModuleOptionalText(request, "occupation", kMaxOccupation);
    update.province = userModuleOptionalText(request, "province", kMaxPlace);
    update.city = userModuleOptionalText(request, "city", kMaxPlace);
    update.district = userModuleOptionalText(request, "district", kMaxPlace);
    update.street = userModuleOptionalText(request, "street", kMaxPlace);
    return update;
}

constexpr qint64 kWaitingPeriodMs = 7LL * 24 * 60 * 60 * 1000;

// Deletes every account whose seven days have passed: in one transaction per account, what the
// modules keep of it (their purge hooks), its codes and outbox rows, and the users row with all
// that cascades from it; then the files the modules named.
void purgeDueAccounts(ServiceContext& ctx) {
    const qint64 due = Clock::instance().nowMs() - kWaitingPeriodMs;
    for (const users::DueAccount& account : users::dueForDeletion(ctx.db, due)) {
        std::vector<ServiceHooks::AfterCommit> after;
        {
            Database::Transaction transaction(ctx.db);
            // Another request may have purged it meanwhile, or the user withdrew.
            if (!users::isDueForDeletion(ctx.db, account.id, due)) continue;
            after = ctx.hooks.purgeUser(ctx.db, account.id);
            ctx.sms.forgetPhone(account.phone);
            users::remove(ctx.db, account.id);
            transaction.commit();
        }
        for (const ServiceHooks::AfterCommit& step : after) step();
        Logger::logInfo(QStringLiteral("注销等待期已满，账号已删除"),
                        {.ctx = {{QStringLiteral("user_id"), account.id}}, .logger = log_names::kService});
    }
}

// Lowers `value` to `bound` unless it is lower already.
void lowerTo(std::atomic<qint64>& value, qint64 bound) {
    qint64 current = value.load();
    while (bound < current && !value.compare_exchange_weak(current, bound)) {
    }
}

// When the next account falls due, kept in memory so that a request reads the accounts only once
// one has: before every request the check is one comparison with the clock. Lower than the truth
// at worst (a withdrawn deletion), which costs one read that finds nothing; never later.
class DueAccounts {
public:
    explicit DueAccounts(ServiceContext& ctx) : ctx_(ctx) {}

    // A deletion requested at `requestedAtMs` was committed.
    void requested(qint64 requestedAtMs) {
        const qint64 due = requestedAtMs + kWaitingPeriodMs;
        // In this order: a purge under way reads `requestedDuringPurge_` after it has set `nextDue_`.
        lowerTo(requestedDuringPurge_, due);
        lowerTo(nextDue_, due);
    }

    // Purges the accounts that are due, if any may be; a request that comes while a purge runs
    // waits for it, so no request is answered for an account past its time.
    void purgeWhenDue() {
        if (Clock::instance().nowMs() < nextDue_.load()) return;
        const std::lock_guard<std::mutex> lock(purging_);
        if (Clock::instance().nowMs() < nextDue_.load()) return;
        requestedDuringPurge_.store(kNever);
        purgeDueAccounts(ctx_);
        // Read after the purge: a deletion committed before this read is in it, and one committed
        // after it noted itself in `requestedDuringPurge_` (or in `nextDue_` once that is set).
        const std::optional<qint64> earliest = users::earliestDeletionRequest(ctx_.db);
        nextDue_.store(earliest ? *earliest + kWaitingPeriodMs : kNever);
        lowerTo(nextDue_, requestedDuringPurge_.load());
    }

private:
    static constexpr qint64 kNever = std::numeric_limits<qint64>::max();
    ServiceContext& ctx_;
    // Unknown at start: the first check reads the accounts (those due while the service was stopped).
    std::atomic<qint64> nextDue_{std::numeric_limits<qint64>::min()};
    std::atomic<qint64> requestedDuringPurge_{kNever};
    std::mutex purging_;
};

// What the user routes are given: the service context and the folder of avatars ("" when it is
// not usable).
struct UserModule {
    ServiceContext& ctx;
    QString avatarFolder;
};

Reply userInfo(UserModule& module, Request& request) {
    const qint64 id = request.caller().userId;
    return Reply::ok(
        users::infoJson(users::requireById(module.ctx.db, id), users::detailsOf(module.ctx.db, id)));
}

// Stores exactly the members present, so a nickname-only body touches nothing else.
Reply updateProfile(UserModule& module, Request& request) {
    const users::ProfileUpdate update = readProfileUpdate(request);
    users::updateProfile(module.ctx.db, request.caller().userId, update);
    return Reply::ok();
}

// The caller's new avatar: a whole JPEG or PNG picture of at most 2 MiB and
// picture_decoding::kMaxPixels, stored under a random name; the previous one goes.
Reply uploadAvatar(UserModule& module, Request& request) {
    ServiceContext& ctx = module.ctx;
    const QString& folder = module.avatarFolder;
    request.requireOwner(request.field(QStringLiteral("phone")).value_or(QString()));
    const FormFile* file = request.file(QStringLiteral("avatar"));
    if (!file) validate::malformed();
    if (file->tooLarge || file->size > kMaxAvatarBytes) refuse(codes::kAvatarTooLarge);
    const QString type = pictureTypeOf(file->path);
    if (type.isEmpty()) refuse(codes::kAvatarFormat);
    // Decoded whole before it is kept: a picture cut short or damaged shows broken wherever the
    // avatar is shown.
    picture_decoding::requireWhole(file->path, codes::kAvatarFormat, codes::kAvatarTooLarge);
    if (folder.isEmpty()) refuse(codes::kServiceUnavailable, 500);
    QString name;
    for (int i = 0; i < 2; ++i)
        name += QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, u'0');
    name += u'.' + type;
    const QString target = QDir(folder).filePath(name);
    if (!QFile::rename(file->path, target)) refuse(codes::kAvatarUploadFailed, 500);
    const QString url = kAvatarPathPrefix + name;
    QString previous;
    try {
        Database::Transaction transaction(ctx.db);
        previous = users::requireById(ctx.db, request.caller().userId).avatarUrl;
        users::setAvatar(ctx.db, request.caller().userId, url);
        transaction.commit();
    } catch (...) {
        QFile::remove(target);
        throw;
    }
    if (const QString old = avatarFileOf(folder, previous); !old.isEmpty()) QFile::remove(old);
    Json data = Json::object();
    data["avatar_url"] = json::str(url);
    return Reply::ok(std::move(data));
}

// An avatar by its name, to anyone who knows the name: the header picture and the avatar copy
// load it without a token.
Reply avatarFile(UserModule& module, Request& request) {
    const QString& folder = module.avatarFolder;
    const QString name = request.arg();
    const QString path = folder.isEmpty() || !isAvatarName(name) ? QString() : QDir(folder).filePath(name);
    if (path.isEmpty() || !QFile::exists(path)) refuse(codes::kNotFound, 404);
    return Reply::sendFile(path, name.endsWith(QLatin1String(".png")) ? QByteArrayLiteral("image/png")
                                                                      : QByteArrayLiteral("image/jpeg"));
}

constexpr RouteRow<UserModule> kRoutes[] = {
    getRoute("/mosstally/user/info/{phone}", Access::owner, &userInfo),
    postRoute("/mosstally/user/update", Access::owner, &updateProfile),
    getRoute("/mosstally/user/avatar/{id}", Access::open, &avatarFile),
};

}  // namespace

}  // namespace users::routes

void registerUserModule(Routes& routes, ServiceContext& ctx) {
    const QString folder = users::routes::prepareAvatarFolder(ctx.dataDir);
    if (folder.isEmpty())
        Logger::logError(QStringLiteral("头像目录不可用，头像上传将被拒绝"), {.logger = log_names::kService});

    // An account that goes takes its avatar file with it.
    ctx.hooks.onUserPurge([folder](Database& db, qint64 userId) -> ServiceHooks::AfterCommit {
        const std::optional<UserRow> user = users::findById(db, userId);
        if (!user) return {};
        const QString file = users::routes::avatarFileOf(folder, user->avatarUrl);
        if (file.isEmpty()) return {};
        // Once the account's rows are gone for good.
        return [file] { QFile::remove(file); };
    });

    // Before any request is answered, every hour and once at start (after every module has
    // registered its purge hooks): an account past its waiting period is gone.
    auto due = std::make_shared<users::routes::DueAccounts>(ctx);
    ctx.hooks.onDeletionRequested([due](qint64 requestedAtMs) { due->requested(requestedAtMs); });
    routes.setMaintenance([due] { due->purgeWhenDue(); });

    auto module = std::make_shared<users::routes::UserModule>(users::routes::UserModule{ctx, folder});
    addRouteTable(routes, module, users::routes::kRoutes);
    routes.form(QStringLiteral("/mosstally/user/avatar/upload"), Access::owner,
                [module](Request& request) { return users::routes::uploadAvatar(*module, request); },
                {.fileFields = {QStringLiteral("avatar")},
                 .folder = folder,
                 .maxFileBytes = users::routes::kMaxAvatarBytes});
}
