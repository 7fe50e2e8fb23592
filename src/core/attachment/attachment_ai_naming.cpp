/*
 * Decides which files of a batch are pictures and asks the recognition service to name them. Every
 * result list has the length of the inputs, and a list of picture indices links the service's
 * answers back to the right files. Checks that need no network come first, so a batch without a
 * phone or a picture ends before a request is made. Failures are logged and turned into empty
 * suggestions, which lets the caller go on with the original names.
 */
#include "core/attachment/attachment_ai_naming.h"

#include "base/app_error.h"
#include "base/log_names.h"
#include "base/logger.h"
#include "core/foundation/net/http_service.h"
#include "core/foundation/net/service_result.h"
#include "core/foundation/net/upload_content_guard.h"
#include "core/foundation/session/login_manager.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

// These are kinds as told from content, compared with the result of detectUploadKind; the next set
// holds extensions, hence its extra "jpg" and "heif".
const QSet<QString> kPictureKinds = {QStringLiteral("jpeg"), QStringLiteral("png"),  QStringLiteral("gif"),
                                     QStringLiteral("bmp"),  QStringLiteral("webp"), QStringLiteral("heic")};
const QSet<QString> kPictureExtensions = {
    QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),  QStringLiteral("gif"),
    QStringLiteral("bmp"), QStringLiteral("webp"), QStringLiteral("heic"), QStringLiteral("heif")};
constexpr qint64 kAttachmentAiNamingSniffBytes = 512;

// The phone of the session stored in the login cache, trimmed; "" without one.
QCoro::Task<QString> loginPhone() {
    try {
        // The manager is local to this call, so its state has to be loaded before session() is
        // asked.
        LoginManager manager;
        co_await manager.loadLoginState();
        if (manager.session()) co_return manager.session()->phone.trimmed();
    } catch (const std::exception& e) {
        Logger::logWarn(QStringLiteral("读取登录手机号失败（跳过附件取名）"),
                        {.error = errorText(e), .logger = log_names::kAttachment});
    }
    co_return QString();
}

// The text of one entry of data.names: its "name" when it is an object, else the entry itself.
QString suggestionOf(const Json& entry) {
    return (entry.is_object() ? json::text(entry, "name") : json::text(entry)).trimmed();
}

}  // namespace

QCoro::Task<bool> acctIsImageFile(QString path, QString displayName) {
    // A missing file or a directory goes straight to the extension test, with no warning.
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray head = file.read(kAttachmentAiNamingSniffBytes);
            // A recognised kind settles the answer either way, and the extension is not consulted;
            // only an unrecognised head falls through.
            if (const std::optional<QString> kind = detectUploadKind(head))
                co_return kPictureKinds.contains(*kind);
        } else {
            Logger::logWarn(QStringLiteral("判断文件是否为图片失败（按扩展名兜底）"),
                            {.error = file.errorString(), .logger = log_names::kAttachment});
        }
    }
    co_return kPictureExtensions.contains(extensionOfPath(displayName.isEmpty() ? path : displayName));
}

FileTypeGroup acctPictureFileTypes() {
    QStringList extensions(kPictureExtensions.cbegin(), kPictureExtensions.cend());
    // QSet iterates in no fixed order, so sorting keeps the extension list the same from run to
    // run.
    extensions.sort();
    return {QStringLiteral("图片"), extensions};
}

QCoro::Task<QList<std::optional<QString>>> suggestAttachmentDefaultNames(QList<AcctNameSuggestInput> inputs,
                                                                         QString phone) {
    QList<std::optional<QString>> names(inputs.size());
    if (inputs.isEmpty()) co_return names;
    phone = phone.trimmed();
    if (phone.isEmpty()) phone = co_await loginPhone();
    if (phone.isEmpty()) co_return names;

    // Holds positions in `inputs`, not paths: with files 0, 2 and 5 being pictures, it is [0, 2,
    // 5].
    QList<qsizetype> pictures;
    for (qsizetype i = 0; i < inputs.size(); ++i) {
        if (co_await acctIsImageFile(inputs[i].path, inputs[i].fileName)) pictures << i;
    }
    if (pictures.isEmpty()) co_return names;
    if (pictures.size() > kAcctMaxNamedPictures) {
        Logger::logWarn(QStringLiteral("一次最多为 ") + QString::number(kAcctMaxNamedPictures) +
                            QStringLiteral(" 张图片取名，其余保持原文件名（本次 ") +
                            QString::number(pictures.size()) + QStringLiteral(" 张）"),
                        {.logger = log_names::kAttachment});
        // Cutting before the paths are collected keeps `paths` and `pictures` aligned entry by
        // entry.
        pictures.resize(kAcctMaxNamedPictures);
    }

    QStringList paths;
    for (const qsizetype i : pictures) paths << inputs[i].path;
    QString failure;
    try {
        const HttpReply reply = co_await HttpService::uploadFiles(
            kAiRecognizePath,
            {{QStringLiteral("phone"), phone}, {QStringLiteral("name_only"), QStringLiteral("true")}}, paths);
        const ServiceResult result =
            readServiceReply(reply.statusCode, reply.body, {.successFlagCounts = false});
        if (result.isRefused()) co_return names;
        if (result.isOk()) {
            const Json& list = json::member(result.data, "names");
            if (list.is_null() || list.is_array()) {
                // Answers are matched by position up to the shorter of the two lists. With
                // pictures [0, 2, 5] and the reply ["a", "", "c"], names[0] becomes "a", names[5]
                // becomes "c" and names[2] stays none. A null list skips the loop and leaves all
                // entries none.
                for (qsizetype i = 0; list.is_array() && i < pictures.size() && size_t(i) < list.size();
                     ++i) {
                    const QString name = suggestionOf(list[size_t(i)]);
                    if (!name.isEmpty()) names[pictures[i]] = name;
                }
                co_return names;
            }
            failure = QStringLiteral("data.names 不是数组");
        } else {
            failure = result.error;
        }
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    Logger::logWarn(QStringLiteral("附件默认名取名失败（按原文件名继续）"),
                    {.error = failure, .logger = log_names::kAttachment});
    // A fresh list is returned instead of `names`, so an exception halfway through the loop above
    // cannot leave a batch partly named.
    co_return QList<std::optional<QString>>(inputs.size());
}
