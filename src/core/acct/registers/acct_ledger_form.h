#pragma once

#include <QString>
#include <optional>

// The manual entry of one invoice or tax-payment register entry, as the form dialog hands it over.

// The manual entry form as typed.
struct AcctLedgerForm {
    QString no;
    QString date;
    QString amount;
    QString tax;
    QString partner;
    QString taxType;
    QString period;
    QString direction = QStringLiteral("开票");
    std::optional<qint64> attachmentId;
};

// The form's first problem (acctInvoiceFormError / acctTaxPaymentFormError).
std::optional<QString> acctLedgerFormError(const AcctLedgerForm& form, bool isInvoice);
