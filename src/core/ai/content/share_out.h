#pragma once

// The AI assistant: for now, outward sharing, which hands texts, pictures and files to the user
// for sending elsewhere; on this desktop build that means the system clipboard.

#include "core/foundation/startup/ui_config.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

enum class ShareOutKind { text, image, files };

enum class ShareOutStatus {
    shared,              // handed to a system share sheet (never on this build)
    copied,              // the content is on the clipboard
    copiedTextFallback,  // the content could not be copied; a text in its place was
    failed,              // nothing was copied
};

struct ShareOutResult {
    ShareOutKind kind = ShareOutKind::files;
    ShareOutStatus status = ShareOutStatus::failed;
    bool operator==(const ShareOutResult&) const = default;
};

// The nine user texts of sharing: the two choices of a share-format sheet and the toasts.
struct ShareOutUiConfig {
    QString textOptionTitle;
    QString textOptionSubtitle;
    QString imageOptionTitle;
    QString imageOptionSubtitle;
    QString textCopiedToast;
    QString imageCopiedToast;
    QString filesCopiedToast;
    QString fallbackToast;
    QString failedToast;

    // The toast that tells the user what came of `result`; nothing for `shared`.
    std::optional<QString> toastOf(const ShareOutResult& result) const;
};

// The texts of the given user interface kind (this build always runs as desktop).
const ShareOutUiConfig& shareOutUiConfig(UiOsKind kind = currentUiOsKind());

// Copies the text to the clipboard: (text, copied) or (text, failed). Shows nothing; never throws.
QCoro::Task<ShareOutResult> shareOutTextSilently(QString text);

// Copies the picture file through the native host; when that fails, logs
// "桌面端图片复制到剪贴板失败，降级为复制文字" and copies `fallbackText` instead (copiedTextFallback;
// failed when it is empty or cannot be copied). Shows nothing; never throws.
QCoro::Task<ShareOutResult> shareOutImageSilently(QString imagePath, QString fallbackText);

namespace share_out_detail {
// A picture file by the text after the last "." of the whole path (png, jpg, jpeg, gif, bmp, tif,
// tiff in any case), that dot being neither the path's first nor its last character.
bool isImagePath(const QString& path);
}  // namespace share_out_detail

// Copies files to the clipboard for pasting elsewhere; shows nothing. An empty list fails at once.
// A single picture file (png, jpg, jpeg, gif, bmp, tif, tiff by its extension) is first copied as
// a picture; otherwise, or when that fails, the files are copied as a file list (both by the native
// host on the clipboard channel); when that fails too, their paths, one per line, as text
// (copiedTextFallback). `subject` and `text` are not used
// by the clipboard. Never throws.
QCoro::Task<ShareOutResult> shareOutFilesSilently(QStringList paths, QString subject, QString text);

// The screen a share was asked from: whether it is still shown, and how it shows a toast. The
// outcome's toast (shareOutToastText) is shown only while the screen is.
struct ShareOutContext {
    std::function<bool()> shown;
    std::function<void(const QString& text)> toast;
};

// Shows the toast of `result` while the context's screen is shown; nothing for `shared`.
void showShareOutToast(const ShareOutContext& context, const ShareOutResult& result);

// Copies the text to the clipboard (copied, or failed), then tells the user. Never throws.
QCoro::Task<ShareOutResult> shareOutText(ShareOutContext context, QString text);

// Copies the PNG file as a picture through the native host; when that fails, logs
// "桌面端图片复制到剪贴板失败，降级为复制文字" and copies `fallbackText` instead (copied-text fallback;
// failed when it is empty or cannot be copied). Then tells the user. Never throws.
QCoro::Task<ShareOutResult> shareOutImage(ShareOutContext context, QString pngPath, QString fallbackText);

// shareOutUiConfig().toastOf(result).
std::optional<QString> shareOutToastText(const ShareOutResult& result);
