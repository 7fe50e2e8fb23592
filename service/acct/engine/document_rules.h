#pragma once

#include "base/money.h"

#include <QDate>
#include <QString>
#include <optional>

// The rules an invoice or tax-payment register entry must pass before the service stores it. They
// repeat the client's form checks, so a direct caller cannot store what the form refuses; each
// answers the message of the first failing rule, the client's own words, or nothing.
namespace accounting {

// An entry as read from a request body, texts trimmed. Amounts are already rounded to whole cents;
// nothing when the body's number was beyond what an amount holds.
struct DocumentEntryInput {
    QString no;
    QString date;
    std::optional<Money> amount;
    Money tax;
    // "" is "开票".
    QString direction;
    QString partner;
    QString taxType;
    // "" when absent.
    QString period;
};

// The largest amount of one entry.
inline constexpr qint64 kDocumentAmountLimitYuan = 100'000'000;

// `today` is the service's local date; a later entry date is refused.
std::optional<QString> invoiceEntryProblem(const DocumentEntryInput& entry, QDate today);
std::optional<QString> taxPaymentEntryProblem(const DocumentEntryInput& entry, QDate today);

// A void reason: present once trimmed and at most 50 code points.
std::optional<QString> documentVoidReasonProblem(const QString& reason);

}  // namespace accounting
