#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// One invoice or tax-payment certificate read from a picture, waiting to be checked and saved into
// its register. Every value is kept as the text the user sees; numbers are read only when the body
// is built.

enum class AcctInvoiceKind { invoice, taxPayment };

// "invoice" / "tax_payment": what requests send as "kind".
QString acctInvoiceKindWire(AcctInvoiceKind kind);
// "发票" / "完税凭证".
QString acctInvoiceKindLabel(AcctInvoiceKind kind);
// "/mosstally/api/acct/invoices" / "/mosstally/api/acct/tax-payments".
QString acctInvoiceKindSavePath(AcctInvoiceKind kind);

// The last segment of a trimmed path split at "/" or "\"; "" for a blank path.
QString acctInvoiceFileName(const QString& path);

// The named values; unset ones take their defaults. A value the recognition did not read stays
// empty: nothing stands in for it.
struct AcctInvoiceDraftFields {
    int orderInSource = 1;
    QString no;
    QString amount;
    QString tax;
    // "开票" or "收票"; empty until read or chosen.
    QString direction;
    QString partner;
    QString taxType;
    QString period;
    QString sellerName;
    QString buyerName;
    // "" takes the file name of the image path.
    QString attachmentName;
    // A red (negative) invoice, as the recognition read its sign off the paper, and the number of the
    // blue invoice it cancels where printed. The register keeps blue invoices: a red one is never
    // saved, whatever its fields are edited to.
    bool red = false;
    QString blueNo;
};

class AcctInvoiceDraft {
public:
    using Fields = AcctInvoiceDraftFields;

    AcctInvoiceDraft(QString date, bool keepsImage, AcctInvoiceKind kind, QString id, int imageIndex,
                     QString imagePath, Fields fields = {});

    const QString& date() const { return date_; }
    bool keepsImage() const { return keepsImage_; }
    AcctInvoiceKind kind() const { return kind_; }
    // The source picture's id in the recognition.
    const QString& id() const { return id_; }
    // 1-based position of the source picture in the import; 0 when the picture is unknown.
    int imageIndex() const { return imageIndex_; }
    const QString& imagePath() const { return imagePath_; }
    int orderInSource() const { return fields_.orderInSource; }
    const QString& no() const { return fields_.no; }
    const QString& amount() const { return fields_.amount; }
    const QString& tax() const { return fields_.tax; }
    const QString& direction() const { return fields_.direction; }
    const QString& partner() const { return fields_.partner; }
    const QString& taxType() const { return fields_.taxType; }
    const QString& period() const { return fields_.period; }
    const QString& sellerName() const { return fields_.sellerName; }
    const QString& buyerName() const { return fields_.buyerName; }
    const QString& attachmentName() const { return fields_.attachmentName; }
    bool red() const { return fields_.red; }
    const QString& blueNo() const { return fields_.blueNo; }

    // The form check of its kind; nothing when the draft may be saved. An invoice also needs its
    // direction: filed the wrong way, a received invoice's tax would count as output tax.
    std::optional<QString> validationError() const;
    // Candidates for the counterparty: partner, seller, buyer, trimmed, without blanks and repeats.
    QStringList partnerOptions() const;
    // Why the import leaves this draft unsaved, and what to do instead: a red invoice cancels a
    // blue one, which the user marks 已废弃 with its reason. Nothing for a draft that is saved.
    std::optional<QString> unsavedReason() const;

private:
    QString date_;
    bool keepsImage_;
    AcctInvoiceKind kind_;
    QString id_;
    int imageIndex_;
    QString imagePath_;
    Fields fields_;
};
