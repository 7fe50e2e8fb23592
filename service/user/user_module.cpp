// The user's profile and avatar.

#include "service/core/database.h"
#include "service/core/modules.h"
#include "service/core/routes.h"
#include "service/core/service_context.h"
#include "service/core/validate.h"
#include "service/user/user_api.h"

#include "base/logger.h"
#include "base/result_codes.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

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

}  // namespace

void registerUserModule(Routes& routes, ServiceContext& ctx) {
    routes.get(QStringLiteral("/mosstally/user/info/{phone}"), Access::owner, [&ctx](Request& request) {
        return Reply::ok(users::profileJson(users::requireById(ctx.db, request.caller().userId)));
    });

    const QString folder = prepareAvatarFolder(ctx.dataDir);
    if (folder.isEmpty())
        Logger::logError(QStringLiteral("头像目录不可用，头像上传将被拒绝"),
                         {.logger = QStringLiteral("service")});

    // The caller's new avatar: a JPEG or PNG picture of at most 2 MiB, stored under a random name;
    // the previous one goes.
    routes.form(
        QStringLiteral("/mosstally/user/avatar/upload"), Access::owner,
        [&ctx, folder](Request& request) {
            request.requireOwner(request.field(QStringLiteral("phone")).value_or(QString()));
            const FormFile* file = request.file(QStringLiteral("avatar"));
            if (!file) validate::malformed();
            if (file->tooLarge || file->size > kMaxAvatarBytes) refuse(codes::kAvatarTooLarge);
            const QString type = pictureTypeOf(file->path);
            if (type.isEmpty()) refuse(codes::kAvatarFormat);
            if (folder.isEmpty()) refuse(codes::kServiceUnavailable, 500);
            QString name;
            for (int i = 0; i < 2; ++i)
                name +=
                    QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, u'0');
            name += u'.' + type;
            const QString target = QDir(folder).filePath(name);
            if (!QFile::rename(file->path, target)) refuse(codes::kAvatarUploadFailed, 500);
            const QString url = kAvatarPathPrefix + name;
            QString previous;
            try {
                Database::Transaction transaction(ctx.db);
                previous = users::requireById(ctx.db, request.caller().userId).avatarUrl;
                ctx.db.run(QStringLiteral("UPDATE users SET avatar_url = ? WHERE id = ?"),
                           {url, request.caller().userId});
                transaction.commit();
            } catch (...) {
                QFile::remove(target);
                throw;
            }
            if (const QString old = avatarFileOf(folder, previous); !old.isEmpty()) QFile::remove(old);
            Json data = Json::object();
            data["avatar_url"] = json::str(url);
            return Reply::ok(std::move(data));
        },
        {.fileFields = {QStringLiteral("avatar")}, .folder = folder, .maxFileBytes = kMaxAvatarBytes});

    // An avatar by its name, to anyone who knows the name: the header picture and the avatar copy
    // load it without a token.
    routes.get(QStringLiteral("/mosstally/user/avatar/{id}"), Access::open, [folder](Request& request) {
        const QString name = request.arg();
        const QString path =
            folder.isEmpty() || !isAvatarName(name) ? QString() : QDir(folder).filePath(name);
        if (path.isEmpty() || !QFile::exists(path)) refuse(codes::kNotFound, 404);
        return Reply::sendFile(path, name.endsWith(QLatin1String(".png")) ? QByteArrayLiteral("image/png")
                                                                          : QByteArrayLiteral("image/jpeg"));
    });

    // An account that goes takes its avatar file with it.
    ctx.hooks.onUserPurge([folder](Database& db, qint64 userId) {
        QSqlQuery q = db.run(QStringLiteral("SELECT avatar_url FROM users WHERE id = ?"), {userId});
        if (!q.next()) return;
        if (const QString file = avatarFileOf(folder, q.value(0).toString()); !file.isEmpty())
            QFile::remove(file);
    });
}
