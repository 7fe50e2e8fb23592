#pragma once

// The one road from a remote file to a local one: attachments to open, exports and packages to
// keep. A file is named by a service path ("/mosstally/…", which takes the access token) or by an
// absolute address the client trusts (the service's host; the token only to the service's own
// scheme, host and port). It is streamed to disk through streamToPartialFile (200, or 206 when a
// cut transfer is continued; never a redirect), never held whole in memory, and put in place only
// once it is whole.

#include "core/foundation/files/streamed_download.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

struct RemoteFileOptions {
    // The most bytes the file may have.
    std::optional<qint64> maxBytes;
    // The bytes on disk so far.
    std::function<void(qint64 have)> progress;
    // Lets the caller cancel the transfer.
    DownloadControl* control = nullptr;
};

// Streams the file into the private temporary folder as safeTempFileName(`name`), replacing an
// earlier copy only once the new one is whole; resolves with its path. Throws AppError for an
// address that is neither a service path nor trusted (without a request), for a folder that is not
// private and for a cancel; NetworkError when the service cannot be reached, answers another status
// than 200/206 or the transfer breaks off (a cut transfer is continued from its bytes on disk a few
// times first); AppError for a file over `maxBytes`.
QCoro::Task<QString> fetchToPrivateCopy(QString source, QString name, RemoteFileOptions options = {});

// fetchToPrivateCopy, then the system's application for the copy: false when the desktop did not
// take it. Throws as fetchToPrivateCopy.
QCoro::Task<bool> openRemoteFile(QString source, QString name, RemoteFileOptions options = {});

// Asks where to keep the file (FilePicker::saveFile, suggesting `suggestedName` in the downloads
// folder), streams it beside that place and renames it into place, then shows it in the file
// manager; resolves with the chosen path, or nothing when the user cancelled. Throws as
// fetchToPrivateCopy.
QCoro::Task<std::optional<QString>> saveRemoteFileAs(QString source, QString suggestedName,
                                                     RemoteFileOptions options = {});
