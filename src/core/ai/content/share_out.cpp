/*
 * Puts text, a picture or a list of files on the clipboard and reports the outcome as a kind plus
 * a status. Text goes directly to the clipboard, while pictures and files go through a coroutine
 * that asks the native host. When the host does not succeed, the callers step down to a simpler
 * form, ending in plain text. The silent functions only return the result; shareOutText and
 * shareOutImage await them and then show the matching toast.
 */
#include "core/ai/content/share_out.h"

#include "base/logger.h"
#include "platform/clipboard.h"
#include "platform/platform_channel.h"

#include <QSet>
#include <QVariantMap>

namespace {

// Entries are lower case and without the dot, because isImagePath looks up the lowered text after
// the last dot.
const QSet<QString> kPictureTypes = {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                     QStringLiteral("gif"), QStringLiteral("bmp"), QStringLiteral("tif"),
                                     QStringLiteral("tiff")};

bool shareOutCopyText(const QString& text) {
    if (Clipboard::instance().setText(text)) return true;
    Logger::logError(QStringLiteral("文字复制到剪贴板失败"), {.error = QStringLiteral("剪贴板不可用")});
    return false;
}

// The log texts of one host method: no handler, a platform error (+ message or code), any other.
struct HostTexts {
    QString unregistered;
    // Ends in a colon because the error's message is appended directly to it.
    QString platformPrefix;
    QString other;
};

const HostTexts kImageTexts{QStringLiteral("图片剪贴板通道未注册（仅 Windows 桌面端实现）"),
                            QStringLiteral("图片复制到剪贴板失败："), QStringLiteral("图片复制到剪贴板失败")};
const HostTexts kFilesTexts{QStringLiteral("文件剪贴板通道未注册（仅 Windows 桌面端实现）"),
                            QStringLiteral("文件复制到剪贴板失败："), QStringLiteral("文件复制到剪贴板失败")};

// Asks the native host on the clipboard channel; true only when it answered true (no value is
// false). Every failure is logged with the method's texts.
QCoro::Task<bool> copyThroughHost(QString method, QVariantMap arguments, HostTexts texts) {
    try {
        const QVariant answer =
            co_await PlatformChannel::named(PlatformChannel::kClipboardImage).invokeMethod(method, arguments);
        // An empty QVariant converts to false. A false answer raises no exception, so it is not
        // logged here; the warning comes from the caller.
        co_return answer.toBool();
    } catch (const PlatformChannelError& e) {
        if (e.kind() == PlatformErrorKind::notImplemented) {
            Logger::logError(texts.unregistered);
        } else if (e.kind() == PlatformErrorKind::platform) {
            Logger::logError(texts.platformPrefix + e.message());
        } else {
            Logger::logError(texts.other, {.error = errorText(e)});
        }
    } catch (const std::exception& e) {
        Logger::logError(texts.other, {.error = errorText(e)});
    }
    // Both handlers end up here, so a caught host error reaches the callers as false and they can
    // go on to their fallback.
    co_return false;
}

}  // namespace

// Judges by name alone, without opening the file. For "shot.PNG" the dot is at 4 of 8 characters,
// so "PNG" is lowered and found. "photo" (-1), ".png" (0) and "shot." (dot last) are rejected.
bool share_out_detail::isImagePath(const QString& path) {
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot <= 0 || dot == path.size() - 1) return false;
    return kPictureTypes.contains(path.mid(dot + 1).toLower());
}

QCoro::Task<ShareOutResult> shareOutFilesSilently(QStringList paths, QString subject, QString text) {
    Q_UNUSED(subject);
    Q_UNUSED(text);
    using S = ShareOutStatus;
    if (paths.isEmpty()) co_return ShareOutResult{ShareOutKind::files, S::failed};
    // Only a lone picture is copied as an image; two or more paths go straight to copyFiles, even
    // if all are pictures. A failed image copy also continues there.
    if (paths.size() == 1 && share_out_detail::isImagePath(paths.first())) {
        if (co_await copyThroughHost(QStringLiteral("copyImage"), {{QStringLiteral("path"), paths.first()}},
                                     kImageTexts))
            co_return ShareOutResult{ShareOutKind::files, S::copied};
        Logger::logWarn(QStringLiteral("图片复制到剪贴板失败，改为复制文件"));
    }
    if (co_await copyThroughHost(QStringLiteral("copyFiles"), {{QStringLiteral("paths"), paths}},
                                 kFilesTexts))
        co_return ShareOutResult{ShareOutKind::files, S::copied};
    Logger::logWarn(QStringLiteral("桌面端文件复制到剪贴板失败，降级为复制路径文字"));
    // Last resort: the paths themselves as text, one per line. The separate status lets the toast
    // differ from a real file copy.
    if (shareOutCopyText(paths.join(u'\n')))
        co_return ShareOutResult{ShareOutKind::files, S::copiedTextFallback};
    co_return ShareOutResult{ShareOutKind::files, S::failed};
}

const ShareOutUiConfig& shareOutUiConfig(UiOsKind kind) {
    // The desktop texts; a phone build would name the system share sheet instead.
    Q_UNUSED(kind);
    // Built once on first use and kept for the whole run, so the returned reference stays valid.
    static const ShareOutUiConfig desktop{
        .textOptionTitle = QStringLiteral("复制为文字"),
        .textOptionSubtitle = QStringLiteral("复制到剪贴板，可直接粘贴发送"),
        .imageOptionTitle = QStringLiteral("复制为图片"),
        .imageOptionSubtitle = QStringLiteral("生成图片并复制到剪贴板"),
        .textCopiedToast = QStringLiteral("文字已复制到剪贴板"),
        .imageCopiedToast = QStringLiteral("图片已复制到剪贴板"),
        .filesCopiedToast = QStringLiteral("文件已复制到剪贴板，可直接粘贴发送"),
        .fallbackToast = QStringLiteral("图片复制失败，已改为复制文字内容"),
        .failedToast = QStringLiteral("复制失败，请稍后重试"),
    };
    return desktop;
}

std::optional<QString> ShareOutUiConfig::toastOf(const ShareOutResult& result) const {
    switch (result.status) {
        case ShareOutStatus::shared:
            return std::nullopt;
        case ShareOutStatus::copiedTextFallback:
            return fallbackToast;
        case ShareOutStatus::failed:
            return failedToast;
        case ShareOutStatus::copied:
            // Only a plain copy depends on the kind, so it alone goes on to the second switch;
            // {image, copied} gives imageCopiedToast.
            break;
    }
    switch (result.kind) {
        case ShareOutKind::text:
            return textCopiedToast;
        case ShareOutKind::image:
            return imageCopiedToast;
        case ShareOutKind::files:
            break;
    }
    return filesCopiedToast;
}

std::optional<QString> shareOutToastText(const ShareOutResult& result) {
    return shareOutUiConfig().toastOf(result);
}

void showShareOutToast(const ShareOutContext& context, const ShareOutResult& result) {
    // An unset shown counts as visible. It is asked at this point, after the copy was awaited,
    // because the view may have gone meanwhile.
    if (!context.toast || (context.shown && !context.shown())) return;
    if (const std::optional<QString> text = shareOutUiConfig().toastOf(result)) context.toast(*text);
}

QCoro::Task<ShareOutResult> shareOutTextSilently(QString text) {
    co_return ShareOutResult{ShareOutKind::text,
                             shareOutCopyText(text) ? ShareOutStatus::copied : ShareOutStatus::failed};
}

QCoro::Task<ShareOutResult> shareOutImageSilently(QString imagePath, QString fallbackText) {
    if (co_await copyThroughHost(QStringLiteral("copyImage"), {{QStringLiteral("path"), imagePath}},
                                 kImageTexts))
        co_return ShareOutResult{ShareOutKind::image, ShareOutStatus::copied};
    Logger::logWarn(QStringLiteral("桌面端图片复制到剪贴板失败，降级为复制文字"));
    // With an empty fallback the clipboard is not touched and the result is failed. The kind stays
    // image even when text was copied.
    if (!fallbackText.isEmpty() && shareOutCopyText(fallbackText))
        co_return ShareOutResult{ShareOutKind::image, ShareOutStatus::copiedTextFallback};
    co_return ShareOutResult{ShareOutKind::image, ShareOutStatus::failed};
}

// The context is held by value because it is used again after the co_await.
QCoro::Task<ShareOutResult> shareOutText(ShareOutContext context, QString text) {
    const ShareOutResult result = co_await shareOutTextSilently(std::move(text));
    showShareOutToast(context, result);
    co_return result;
}

QCoro::Task<ShareOutResult> shareOutImage(ShareOutContext context, QString pngPath, QString fallbackText) {
    const ShareOutResult result = co_await shareOutImageSilently(std::move(pngPath), std::move(fallbackText));
    showShareOutToast(context, result);
    co_return result;
}
