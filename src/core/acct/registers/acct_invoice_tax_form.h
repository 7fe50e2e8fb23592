#pragma once

#include "core/acct/registers/acct_document_void.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

// Client rules of the invoice and tax-payment registers and the reads behind their confirmations.
// Form checks take the texts as typed, trim them and answer the first problem (nothing when the
// form may be saved). Lengths count UTF-16 code units. Amounts must be plain decimals (digits, at
// most one point, an optional sign; no exponent, no grouping); more than two decimals pass.

// The first problem of an invoice form.
std::optional<QString> acctInvoiceFormError(const QString& amount, const QString& date,
                                            const QString& direction, const QString& no,
                                            const QString& partner, const QString& tax);
// The first problem of a tax-payment form.
std::optional<QString> acctTaxPaymentFormError(const QString& amount, const QString& date,
                                               const QString& no, const QString& period,
                                               const QString& taxType);
// A register date: present, a real yyyy-MM-dd date written exactly so, and not after today's
// local date (Clock).
std::optional<QString> acctLedgerDateError(const QString& label, const QString& date);
// "yyyy-MM" of a trimmed text shaped yyyy-MM-dd (not checked further); "" otherwise.
QString acctPeriodOfDate(const QString& date);
// "收票（进项）" for the trimmed direction "收票", "开票（销项）" for anything else.
QString acctInvoiceDirectionText(const QString& direction);
// Asked before an invoice number is registered a second time; the amount as stored.
QString acctDuplicateInvoiceConfirmText(const QString& amount, const QString& date);
// Asked before an entry lands in a closed period.
QString acctClosedPeriodConfirmText(const QString& period, bool isInvoice);

// The 23 tax types in the order of the tax-payment form's pick list.
const QStringList& taxPaymentTypes();
// The deadline and the explanation of a tax type (trimmed, looked up exactly); "" for a type
// outside the list.
QString taxPaymentTypeDeadline(const QString& taxType);
QString taxPaymentTypeNote(const QString& taxType);

// The ledger's registered invoice numbers as acctInvoiceNosOf (acct_invoice_tax_form_wire.h) reads them; an
// empty map when the read fails. Never throws.
QCoro::Task<QHash<QString, QString>> acctFetchInvoiceNos(qint64 ledgerId, QString phone);

// The ledger's period rows of `year` read from the accounting service as acctClosedPeriodsOf
// reads them; an empty map when the read fails. Never throws.
QCoro::Task<QHash<QString, bool>> acctFetchClosedPeriods(qint64 ledgerId, QString phone, int year);
