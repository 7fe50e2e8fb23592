#pragma once

#include "base/json_util.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <optional>

// One attachment as the service sends it in the lists "/mosstally/attachment/all" and
// "/mosstally/attachment/list/" + record id.
struct AttachmentRecord {
    qint64 id = 0;
    QString name;
    // The file's path on the service host, relative to the base address; its bytes come from an
    // authorised GET of it.
    QString filePath;
    qint64 fileSize = 0;
    // Date first.
    QString createdAt;
    // Records that reference it.
    qint64 refCount = 0;
    // Vouchers that hold it as a source document.
    qint64 voucherRefCount = 0;
    // Entries of the invoice and tax-payment registers that hold it.
    qint64 registerRefCount = 0;
};

// The `data` of a list reply (absent or null: no rows). Each value is taken only in its JSON type:
// a value of another type (an id as text, a size as a fraction), an element that is no object or
// a `data` that is no list fails the whole list. An absent "ref_count" counts as `absentRefCount`
// (1 in the list of one record's attachments, 0 in the library).
std::optional<QList<AttachmentRecord>> readAttachmentRecords(const Json& data, qint64 absentRefCount = 0);

// One entry of the library screen: the attachment record without its size.
struct ExistingAttachmentItem {
    qint64 id = 0;
    QString name;
    QString filePath;
    QString createdAt;
    qint64 refCount = 0;
    qint64 voucherRefCount = 0;
    qint64 registerRefCount = 0;
};

// The `data` of "/mosstally/attachment/all" as library entries, in the service's order; nothing
// when readAttachmentRecords fails it (a value of a wrong type anywhere).
std::optional<QList<ExistingAttachmentItem>> readExistingAttachmentItems(const Json& data);

// What the library screen closes with when an attachment was picked (in a QVariant).
struct ExistingAttachmentSelection {
    qint64 attachmentId = 0;
};
Q_DECLARE_METATYPE(ExistingAttachmentSelection)

// One record that references an attachment, from "/mosstally/attachment/refs/" + id.
struct BoundRecordItem {
    QString category;
    double amount = 0;
    QString description;
    bool isExpense = true;
    bool isPosted = true;
    QString ledger = QStringLiteral("私人");
    QString recordDate;
    QString recordTime;
};

// The `data` of the bound-records reply (absent or null: none), in the service's order. Absent or
// null members take their defaults; a member of another JSON type ("amount" as text, "id" that is
// not an integer), an element that is no object or a `data` that is no list fails the whole list.
std::optional<QList<BoundRecordItem>> readBoundRecordItems(const Json& data);

// The newest-first order of attachment lists: negative when a comes first, positive when b does,
// 0 when neither. Trimmed created-at texts decide (a text before none, the greater text first),
// then the greater id.
int compareAttachmentsNewestFirst(const QString& createdAtA, const QString& createdAtB, qint64 idA,
                                  qint64 idB);

// A copy of `list` (attachment objects) sorted newest first on each object's "created_at" text
// ("" when absent) and the integer of the text of its "id" (0 when absent or not a number).
Json sortAttachmentsNewestFirst(const Json& list);
