#pragma once

// The AI assistant: for now, outward sharing, which hands texts, pictures and files to the user
// for sending elsewhere; on this desktop build that means the system clipboard.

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

// Copies the text to the clipboard (copied, or failed), then tells the user. Never throws.
QCoro::Task<ShareOutResult> shareOutText(ShareOutContext context, QString text);

// Copies the PNG file as a picture through the native host; when that fails, logs
// "桌面端图片复制到剪贴板失败，降级为复制文字" and copies `fallbackText` instead (copied-text fallback;
// failed when it is empty or cannot be copied). Then tells the user. Never throws.
QCoro::Task<ShareOutResult> shareOutImage(ShareOutContext context, QString pngPath, QString fallbackText);

// The toast text that tells the user what came of a share; nothing for `shared`.
std::optional<QString> shareOutToastText(const ShareOutResult& result);
