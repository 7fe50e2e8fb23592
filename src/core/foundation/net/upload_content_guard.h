#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

// Makes the extension of an uploaded file's name agree with what the file really holds, judged
// from its first bytes. It only renames: it never refuses a file, never changes its bytes and
// never throws. Executables and scripts are reported with a kind beginning "blocked:" and keep
// their names; whether they are accepted is the service's decision.

// The kind of content of a file whose first bytes are `bytes` (callers pass at most 512):
// "jpeg", "png", "gif", "bmp", "webp", "avi", "wav", "pdf", "zip", "ole", "flac", "ogg",
// "matroska", "heic", "mov", "3gp", "m4a", "mp4", "aac", "mp3", "blocked:executable",
// "blocked:script", "text"; none when nothing matches or `bytes` is empty.
std::optional<QString> detectUploadKind(const QByteArray& bytes);

// The extensions (lower case, no dot) a name of `kind` may already carry; empty for a kind
// without a row (the blocked kinds, unknown texts).
QStringList acceptedExtensionsOfKind(const QString& kind);

// The extension a name of `kind` is given when renamed ("jpeg" -> "jpg", "text" -> "txt", ...).
QString suggestedExtensionOfKind(const QString& kind);

// The extension of the last path segment, lower case, without the dot; "" when there is none.
QString extensionOfPath(const QString& path);

// The last segment of `path` with "\" taken as "/" ("" for a path ending in a separator).
QString baseNameOfPath(const QString& filePath);

// The last segment of `filePath`, its extension corrected by the file's content. A missing or
// unreadable file leaves the name unchanged.
QCoro::Task<QString> resolveUploadFileName(QString filePath);

// `name` trimmed (or the last segment of `filePath` when blank), its extension corrected by the
// content of the file at `filePath`. Note the order: the path comes first.
QCoro::Task<QString> resolveUploadDisplayName(QString filePath, QString name);
// The same, settled at once (one open and a read of at most 512 bytes).
QString resolveUploadDisplayNameSync(const QString& filePath, const QString& name);
