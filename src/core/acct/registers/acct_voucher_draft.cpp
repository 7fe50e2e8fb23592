/*
 * Holds one recognised voucher, either an invoice or a tax payment, from its recognised fields to
 * the JSON body that saves it. The kind chosen at construction decides the wire name, the label,
 * the save path, the form rules and which fields enter the body. Validation and body building are
 * separate: toSaveBody checks nothing itself, so validationError has to be asked first.
 */
#include "core/acct/registers/acct_voucher_draft.h"

#include "core/acct/registers/acct_invoice_tax_form.h"

#include <QRegularExpression>
#include <cmath>

namespace {

// The trimmed text as a floating-point number; 0 when it does not read.
double numberOr0(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

}  // namespace

QString acctVoucherKindWire(AcctVoucherKind kind) {
    return kind == AcctVoucherKind::invoice ? QStringLiteral("invoice") : QStringLiteral("tax_payment");
}

QString acctVoucherKindLabel(AcctVoucherKind kind) {
    return kind == AcctVoucherKind::invoice ? QStringLiteral("发票") : QStringLiteral("完税凭证");
}

QString acctVoucherKindSavePath(AcctVoucherKind kind) {
    return kind == AcctVoucherKind::invoice ? QStringLiteral("/mosstally/api/acct/invoices")
                                            : QStringLiteral("/mosstally/api/acct/tax-payments");
}

QString acctVoucherFileName(const QString& path) {
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty()) return QString();
    return trimmed.split(separators).last();
}

AcctVoucherDraft::AcctVoucherDraft(QString date, bool keepsImage, AcctVoucherKind kind, QString id,
                                   int imageIndex, QString imagePath, Fields fields)
    : date_(std::move(date)),
      keepsImage_(keepsImage),
      kind_(kind),
      id_(std::move(id)),
      imageIndex_(imageIndex),
      imagePath_(std::move(imagePath)),
      fields_(std::move(fields)) {
    // Reads the member, because the parameter of the same purpose has already been moved from. A
    // path such as "C:\pics\a.png" gives "a.png", as both kinds of slash separate.
    if (fields_.attachmentName.isEmpty()) fields_.attachmentName = acctVoucherFileName(imagePath_);
}

std::optional<QString> AcctVoucherDraft::validationError() const {
    if (kind_ == AcctVoucherKind::invoice)
        return acctInvoiceFormError(fields_.amount, date_, fields_.direction, fields_.no, fields_.partner,
                                    fields_.tax);
    return acctTaxPaymentFormError(fields_.amount, date_, fields_.no, fields_.period, fields_.taxType);
}

QStringList AcctVoucherDraft::partnerOptions() const {
    QStringList options;
    for (const QString& name : {fields_.partner, fields_.sellerName, fields_.buyerName}) {
        const QString trimmed = name.trimmed();
        // Compared after trimming, so partner " A ", seller "A" and buyer "B" give just A and B,
        // with the current partner first.
        if (!trimmed.isEmpty() && !options.contains(trimmed)) options.append(trimmed);
    }
    return options;
}

Json AcctVoucherDraft::toSaveBody(std::optional<qint64> attachmentId, qint64 ledgerId,
                                  const QString& phone) const {
    Json body = Json::object();
    body["phone"] = json::str(phone);
    body["ledger_id"] = ledgerId;
    body["date"] = json::str(date_.trimmed());
    body["no"] = json::str(fields_.no.trimmed());
    body["amount"] = numberOr0(fields_.amount);
    // The id is left out if the draft no longer keeps its picture, even when an upload has already
    // produced one.
    if (keepsImage_ && attachmentId && *attachmentId > 0) body["attachment_id"] = *attachmentId;
    // Tax payments end here, so their body never carries tax, direction or partner. The tax type
    // is sent even when blank, the period only when filled in.
    if (kind_ == AcctVoucherKind::taxPayment) {
        body["tax_type"] = json::str(fields_.taxType.trimmed());
        const QString period = fields_.period.trimmed();
        if (!period.isEmpty()) body["period"] = json::str(period);
        return body;
    }
    body["tax"] = numberOr0(fields_.tax);
    const QString direction = fields_.direction.trimmed();
    // A blank direction is sent as "开票", the same default the manual entry form starts with.
    body["direction"] = json::str(direction.isEmpty() ? QStringLiteral("开票") : direction);
    const QString partner = fields_.partner.trimmed();
    if (!partner.isEmpty()) body["partner"] = json::str(partner);
    return body;
}
