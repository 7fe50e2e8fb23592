#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

// Temporary copies that the application writes (downloads to open, share copies, picked copies)
// live in folders of their own under AppPaths' temporary directory, made private to the user
// (mode 0700) because that directory may be shared with other users.

// The private folder for temporary copies: AppPaths tmp + "/private_" + the user id. Made with
// mode 0700 when missing. Throws AppError when it cannot be made or is not a folder of this user
// with mode 0700 (something else took its place).
QString privateTempDir();

// The folder of pickers' temporary copies, AppPaths tmp + "/picked_files"; deletePickedFile
// removes files inside it only. Not created here.
QString pickedFilesDir();
// pickedFilesDir(), made private like privateTempDir(), for a picker that writes a copy.
QString ensurePickedFilesDir();

// A file name from an attachment's name for the temporary folder: each of < > : " / \ | ? * and
// control characters becomes "_", surrounding blanks go, a name too long for the file system is
// shortened before its extension; an empty result, "." or ".." becomes "attachment_" + `id`.
QString safeTempFileName(const QString& name, const QString& id);

// Writes `bytes` as privateTempDir() + "/" + `fileName`, replacing an earlier copy only once the
// new one is complete (QSaveFile), on a worker thread. Resolves with the file's path. Throws
// AppError when the folder is not private or the file cannot be written, and for a `fileName`
// that is not a plain name (a separator, "." or "..").
QCoro::Task<QString> writePrivateTempFile(QString fileName, QByteArray bytes);
