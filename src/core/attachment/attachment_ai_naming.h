#pragma once

#include "platform/file_picker.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

// Names for pictures of a batch upload from what they show, suggested by the service's recognition.
// Naming never stops an upload: whatever fails leaves the files their own names.

inline const QString kAiRecognizePath = QStringLiteral("/mosstally/ai/recognize");
// The most pictures named in one request; the rest keep their own names.
inline constexpr int kAcctMaxNamedPictures = 9;

// One file of a batch: its local path and the name the user sees it under.
struct AcctNameSuggestInput {
    QString path;
    QString fileName;
};

// Whether a file is a picture (jpeg, png, gif, bmp, webp, heic). Its first 512 bytes decide when
// they tell a kind, so a PDF named scan.jpg is none; otherwise (no file, an unknown kind, a read
// that failed, logged under "attachment") the extension of `displayName`, or of `path` when the
// display name is empty: jpg, jpeg, png, gif, bmp, webp, heic, heif in any case.
QCoro::Task<bool> acctIsImageFile(QString path, QString displayName);

// The picture types a pick of pictures offers ("图片": the extensions acctIsImageFile takes).
FileTypeGroup acctPictureFileTypes();

// One suggestion per input, in order: a trimmed, non-empty name for a picture the service named,
// none for every other input. One multipart request to "/mosstally/ai/recognize" with the fields
// "phone" (the given one trimmed, else the stored session's) and "name_only" = "true", and one
// part "image" per picture, the first nine pictures only (a warning names how many there were). No
// request without a phone or without a picture. A reply whose code is not 1000 leaves every entry
// none; a failure of reading, transport, time or form too, with a warning under "attachment".
// Never throws.
QCoro::Task<QList<std::optional<QString>>> suggestAttachmentDefaultNames(QList<AcctNameSuggestInput> inputs,
                                                                         QString phone);
