#pragma once

#include <QList>
#include <QString>
#include <optional>

// What the attachment card of the voucher editor and its pick sheet show, read from the replies by
// acct_voucher_attachments_wire.h.

// One attachment bound to a voucher, read once from the voucher's detail
// (acctBoundAttachmentOf).
struct AcctBoundAttachment {
    // "attachment_id", else "id", as trimmed text; "" when neither.
    QString key;
    // "name", else "attachment_id", as text.
    QString title;
    // The name it is previewed under (acctAttachmentLocalName).
    QString localName;
    // "source" as sent: "record" when it came with a bookkeeping record.
    QString source;
    // "mime" as text ("" when absent).
    QString mime;
    // "bound_at", trimmed.
    QString boundAt;
    // Its address on the configured service (acctAttachmentServicePath); "" when it has none.
    QString servicePath;

    bool operator==(const AcctBoundAttachment&) const = default;
};

// What the card shows of one bound attachment.
struct AcctBoundAttachmentLine {
    // acctBoundAttachmentKey.
    QString key;
    // "name", else "attachment_id", as text.
    QString title;
    QString subtitle;
    // "mime" as text ("" when absent).
    QString mime;

    bool operator==(const AcctBoundAttachmentLine&) const = default;
};

// What the card shows of a voucher.
struct AcctVoucherAttachmentView {
    QList<AcctBoundAttachmentLine> lines;
    // A red voucher: it carries no originals of its own.
    bool reversal = false;
    // Reversed: no more binding or unbinding.
    bool reversed = false;
    // Made from an asset's depreciation schedule, submitted without paper.
    bool depreciation = false;
    bool submitWithoutAttachmentAllowed = false;
};

// What the pick sheet shows of one library attachment.
struct AcctLibraryAttachmentLine {
    // acctLibraryAttachmentKey.
    QString key;
    // "name", else "file_name", else the key; with "（已挂接到本凭证）" when bound.
    QString title;
    // "name", else "file_name", else "": the name a rename starts from.
    QString currentName;
    // The id as an integer (read from its text too); none when it is no integer.
    std::optional<qint64> id;
    // Counts that are absent or no numbers are 0.
    qint64 refCount = 0;
    qint64 voucherRefCount = 0;
    QString usage;
    bool bound = false;
};

// The grey rule line of the card.
QString acctAttachmentRuleText(bool anyBound, bool submitWithoutAttachmentAllowed);
