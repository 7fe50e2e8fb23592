#pragma once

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

// The newest-first order of attachment lists: negative when a comes first, positive when b does,
// 0 when neither. Trimmed created-at texts decide (a text before none, the greater text first),
// then the greater id.
int compareAttachmentsNewestFirst(const QString& createdAtA, const QString& createdAtB, qint64 idA,
                                  qint64 idB);
