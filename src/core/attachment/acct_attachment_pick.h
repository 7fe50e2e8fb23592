#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

// What an accounting screen gets from a pick of an attachment: the library id and the name under
// which the user knows it. Confirmations are worded by `fromLibrary` ("已引用附件：" for an
// attachment chosen from the library, "已添加附件：" for a file just uploaded).
struct AcctAttachmentPick {
    qint64 attachmentId = 0;
    QString name;
    bool fromLibrary = false;
    bool operator==(const AcctAttachmentPick&) const = default;
};

// What came of an upload into the library for an accounting screen: the pick, or the text the
// user is told instead.
struct AcctAttachmentUpload {
    std::optional<AcctAttachmentPick> pick;
    QString failureText;
};

// Uploads the file at `path` into the library under `name` trimmed (the path's last segment when
// that is blank). The pick carries the id of data.id read as the integer of its text and the name
// as sent (before the content correction of its extension), with fromLibrary false. No pick when
// the id cannot be read, the service refuses, or the upload fails (logged as "附件上传失败").
// Never throws.
QCoro::Task<AcctAttachmentUpload> uploadAcctAttachmentToLibrary(QString name, QString path);

// One attachment of the library as an accounting screen lists or previews it.
struct AcctLibraryEntry {
    qint64 id = 0;
    // Trimmed.
    QString name;
    // "file_path", else "url" when that is absent, trimmed; "" when neither.
    QString filePath;
    QString mime;
    bool operator==(const AcctLibraryEntry&) const = default;
};

// The whole library (GET "/mosstally/attachment/all", success by code 1000 alone). A refusal
// reads as an empty library; nothing when no reply came, it could not be read or its data is not
// a list (logged under `logTitle`). Never throws.
QCoro::Task<std::optional<QList<AcctLibraryEntry>>> fetchAcctLibraryEntries(QString logTitle);
