/*
 * Turns the text fields of an invoice or tax-payment draft into the checks, messages and request
 * body needed to file it. A draft offers only const accessors after construction, and its kind
 * selects the form check, the save path and the keys of the body. acctInvoiceSaveBody checks
 * nothing itself, so a caller has to ask validationError and unsavedReason first, and post the
 * body to the path of the same kind.
 */
#include "core/acct/registers/acct_invoice_draft.h"
#include "core/acct/registers/acct_invoice_draft_wire.h"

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

QString acctInvoiceKindWire(AcctInvoiceKind kind) {
    return kind == AcctInvoiceKind::invoice ? QStringLiteral("invoice") : QStringLiteral("tax_payment");
}

QString acctInvoiceKindLabel(AcctInvoiceKind kind) {
    return kind == AcctInvoiceKind::invoice ? QStringLiteral("发票") : QStringLiteral("完税凭证");
}

QString acctInvoiceKindSavePath(AcctInvoiceKind kind) {
    return kind == AcctInvoiceKind::invoice ? QStringLiteral("/mosstally/api/acct/invoices")
                                            : QStringLiteral("/mosstally/api/acct/tax-payments");
}

QString acctInvoiceFileName(const QString& path) {
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty()) return QString();
    return trimmed.split(separators).last();
}

AcctInvoiceDraft::AcctInvoiceDraft(QString date, bool keepsImage, AcctInvoiceKind kind, QString id,
                                   int imageIndex, QString imagePath, Fields fields)
    : date_(std::move(date)),
      keepsImage_(keepsImage),
      kind_(kind),
      id_(std::move(id)),
      imageIndex_(imageIndex),
      imagePath_(std::move(imagePath)),
      fields_(std::move(fields)) {
    // Reads the member, not the parameter: imagePath has been moved from by the time the body
    // runs.
    if (fields_.attachmentName.isEmpty()) fields_.attachmentName = acctInvoiceFileName(imagePath_);
}

std::optional<QString> AcctInvoiceDraft::validationError() const {
    if (kind_ == AcctInvoiceKind::invoice) {
        if (auto error = acctInvoiceFormError(fields_.amount, date_, fields_.direction, fields_.no,
                                              fields_.partner, fields_.tax))
            return error;
        // Asked last, so a missing direction is named only when the form check has nothing to
        // report.
        if (fields_.direction.trimmed().isEmpty()) return QStringLiteral("请选择发票方向（开票 / 收票）");
        return std::nullopt;
    }
    return acctTaxPaymentFormError(fields_.amount, date_, fields_.no, fields_.period, fields_.taxType);
}

std::optional<QString> AcctInvoiceDraft::unsavedReason() const {
    // Independent of validationError: a red invoice with every field filled in can pass the form
    // check and still must not be saved.
    if (kind_ != AcctInvoiceKind::invoice || !fields_.red) return std::nullopt;
    const QString blue = fields_.blueNo.trimmed();
    return QStringLiteral(
               "这是红字（负数）发票，不会保存：发票台账只登记蓝字发票。请在台账里找到它冲销的蓝字发票") +
           (blue.isEmpty() ? QString() : QStringLiteral("（号码 ") + blue + QStringLiteral("）")) +
           QStringLiteral("，用「更多 → 标记为已废弃…」写明原因，例如「已开红字发票冲销」。");
}

QStringList AcctInvoiceDraft::partnerOptions() const {
    QStringList options;
    // The order decides which candidate is offered first. With partner "A", seller " A " and buyer
    // "B" the list is "A", "B".
    for (const QString& name : {fields_.partner, fields_.sellerName, fields_.buyerName}) {
        const QString trimmed = name.trimmed();
        if (!trimmed.isEmpty() && !options.contains(trimmed)) options.append(trimmed);
    }
    return options;
}

Json acctInvoiceSaveBody(const AcctInvoiceDraft& draft, std::optional<qint64> attachmentId, qint64 ledgerId,
                         const QString& phone) {
    Json body = Json::object();
    body["phone"] = json::str(phone);
    body["ledger_id"] = ledgerId;
    body["date"] = json::str(draft.date().trimmed());
    body["no"] = json::str(draft.no().trimmed());
    body["amount"] = numberOr0(draft.amount());
    if (draft.keepsImage() && attachmentId && *attachmentId > 0) body["attachment_id"] = *attachmentId;
    // A tax payment ends here, so its body never carries tax, direction or partner; a blank period
    // leaves the key out instead of sending "".
    if (draft.kind() == AcctInvoiceKind::taxPayment) {
        body["tax_type"] = json::str(draft.taxType().trimmed());
        const QString period = draft.period().trimmed();
        if (!period.isEmpty()) body["period"] = json::str(period);
        return body;
    }
    body["tax"] = numberOr0(draft.tax());
    const QString direction = draft.direction().trimmed();
    body["direction"] = json::str(direction.isEmpty() ? QStringLiteral("开票") : direction);
    const QString partner = draft.partner().trimmed();
    if (!partner.isEmpty()) body["partner"] = json::str(partner);
    return body;
}
