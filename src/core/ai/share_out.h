#pragma once

// The AI assistant: for now, outward sharing, which hands texts, pictures and files to the user
// for sending elsewhere; on this desktop build that means the system clipboard.

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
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

// The toast text that tells the user what came of a share; nothing for `shared`.
std::optional<QString> shareOutToastText(const ShareOutResult& result);
