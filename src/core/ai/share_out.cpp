/*
 * Puts texts, pictures and files on the clipboard and turns the outcome into a toast text. Text
 * goes straight to Clipboard, while pictures and file lists go to the native host over
 * PlatformChannel; a refusal or exception there leads on to a simpler form, with plain text as the
 * last resort. The outcome travels as a ShareOutResult whose status tells which form succeeded.
 * shareOutText and shareOutImage also show it through their context, whereas shareOutFilesSilently
 * only returns it.
 */
#include "core/ai/share_out.h"

#include "base/logger.h"
#include "platform/clipboard.h"
#include "platform/platform_channel.h"

#include <QSet>
#include <QVariantMap>

namespace {

const QSet<QString> kPictureTypes = {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                     QStringLiteral("gif"), QStringLiteral("bmp"), QStringLiteral("tif"),
                                     QStringLiteral("tiff")};

// By the text after the last "." of the whole path, which must be neither its first nor its last
// character.
bool isImagePath(const QString& path) {
    // "/a/b.PNG" has its last dot at 4 and gives "png", a picture. ".png" (dot at 0) and "photo."
    // (dot at the end) are refused, and "/a.png/file" gives "png/file", which is not in the set.
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot <= 0 || dot == path.size() - 1) return false;
    return kPictureTypes.contains(path.mid(dot + 1).toLower());
}

bool copyText(const QString& text) {
    if (Clipboard::instance().setText(text)) return true;
    Logger::logError(QStringLiteral("文字复制到剪贴板失败"), {.error = QStringLiteral("剪贴板不可用")});
    return false;
}

// Asks the native host on the clipboard channel: nothing when it copied, else why not.
QCoro::Task<std::optional<QString>> copyThroughHost(QString method, QVariantMap arguments) {
    // An empty result means success, so callers test for `!failure`. Exceptions become a reason
    // here, which lets callers go on to their fallback without a try of their own.
    try {
        const QVariant answer =
            co_await PlatformChannel::named(PlatformChannel::kClipboardImage).invokeMethod(method, arguments);
        // An answer that does not convert to true, an invalid QVariant included, counts as not
        // copied.
        if (answer.toBool()) co_return std::nullopt;
        co_return QStringLiteral("剪贴板未接受");
    } catch (const std::exception& e) {
        co_return errorText(e);
    }
}

}  // namespace

QCoro::Task<ShareOutResult> shareOutFilesSilently(QStringList paths, QString subject, QString text) {
    Q_UNUSED(subject);
    Q_UNUSED(text);
    using S = ShareOutStatus;
    if (paths.isEmpty()) co_return ShareOutResult{ShareOutKind::files, S::failed};
    // Only a lone picture is tried as a picture: two pictures go straight to copyFiles. The
    // result's kind stays `files` either way.
    if (paths.size() == 1 && isImagePath(paths.first())) {
        const std::optional<QString> failure =
            co_await copyThroughHost(QStringLiteral("copyImage"), {{QStringLiteral("path"), paths.first()}});
        if (!failure) co_return ShareOutResult{ShareOutKind::files, S::copied};
        Logger::logWarn(QStringLiteral("图片复制到剪贴板失败，改为复制文件"), {.error = *failure});
    }
    const std::optional<QString> failure =
        co_await copyThroughHost(QStringLiteral("copyFiles"), {{QStringLiteral("paths"), paths}});
    if (!failure) co_return ShareOutResult{ShareOutKind::files, S::copied};
    Logger::logWarn(QStringLiteral("桌面端文件复制到剪贴板失败，降级为复制路径文字"), {.error = *failure});
    if (copyText(paths.join(u'\n'))) co_return ShareOutResult{ShareOutKind::files, S::copiedTextFallback};
    co_return ShareOutResult{ShareOutKind::files, S::failed};
}

namespace {

void tell(const ShareOutContext& context, const ShareOutResult& result) {
    // A missing `toast` drops the message, but a missing `shown` counts as still shown. For a
    // picture this runs after the host has answered, so a screen closed meanwhile gets no toast.
    if (!context.toast || (context.shown && !context.shown())) return;
    if (const std::optional<QString> text = shareOutToastText(result)) context.toast(*text);
}

}  // namespace

QCoro::Task<ShareOutResult> shareOutText(ShareOutContext context, QString text) {
    const ShareOutResult result{ShareOutKind::text,
                                copyText(text) ? ShareOutStatus::copied : ShareOutStatus::failed};
    tell(context, result);
    co_return result;
}

QCoro::Task<ShareOutResult> shareOutImage(ShareOutContext context, QString pngPath, QString fallbackText) {
    ShareOutResult result{ShareOutKind::image, ShareOutStatus::copied};
    const std::optional<QString> failure =
        co_await copyThroughHost(QStringLiteral("copyImage"), {{QStringLiteral("path"), pngPath}});
    if (failure) {
        Logger::logWarn(QStringLiteral("桌面端图片复制到剪贴板失败，降级为复制文字"), {.error = *failure});
        // An empty fallback fails without calling copyText, so the clipboard is not overwritten
        // with nothing.
        result.status = !fallbackText.isEmpty() && copyText(fallbackText) ? ShareOutStatus::copiedTextFallback
                                                                          : ShareOutStatus::failed;
    }
    tell(context, result);
    co_return result;
}

std::optional<QString> shareOutToastText(const ShareOutResult& result) {
    switch (result.status) {
        case ShareOutStatus::shared:
            return std::nullopt;
        case ShareOutStatus::copiedTextFallback:
            return QStringLiteral("图片复制失败，已改为复制文字内容");
        case ShareOutStatus::failed:
            return QStringLiteral("复制失败，请稍后重试");
        case ShareOutStatus::copied:
            break;
    }
    // Only `copied` gets this far, so the kind matters for that status alone: {image, copied}
    // names the picture, {image, failed} has already returned the general failure text.
    switch (result.kind) {
        case ShareOutKind::text:
            return QStringLiteral("文字已复制到剪贴板");
        case ShareOutKind::image:
            return QStringLiteral("图片已复制到剪贴板");
        case ShareOutKind::files:
            break;
    }
    return QStringLiteral("文件已复制到剪贴板，可直接粘贴发送");
}
