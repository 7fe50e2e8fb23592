#pragma once

#include "base/money.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

class Database;

// acct_invoices and acct_tax_payments: the invoice register and the register of tax-payment
// certificates of a ledger. Entries are never edited or deleted; an entry is voided with a reason
// and may be given one attachment afterwards.
namespace accounting::store {

enum class DocumentKind { invoice, taxPayment };

struct DocumentRow {
    qint64 id = 0;
    QDate date;
    QString no;
    // Whole cents.
    Money amount;
    Money tax;
    // Invoices: "开票" or "收票".
    QString direction;
    QString partner;
    // Tax payments.
    QString taxType;
    QString period;
    std::optional<qint64> attachmentId;
    bool voided = false;
    QString voidReason;
    // "yyyy-MM-dd HH:mm:ss"; "" while not voided.
    QString voidedAt;
    // "manual" or "import".
    QString source;
};

// The list filters; each unset one lets every entry through. Texts compare exactly; an empty
// partner, tax type or period selects the entries without one.
struct DocumentFilter {
    std::optional<int> year;
    std::optional<int> month;
    std::optional<QString> direction;
    std::optional<QString> partner;
    // The day of voided_at ("yyyy-MM-dd"); "" selects voided entries without a time.
    std::optional<QString> voidDate;
    std::optional<bool> voided;
    std::optional<QString> taxType;
    std::optional<QString> period;
};

// The entries of one register of the ledger that pass the filter, newest first (date, then id).
std::vector<DocumentRow> documentRows(Database& db, qint64 ledgerId, DocumentKind kind,
                                      const DocumentFilter& filter);
// One entry of the ledger's register; none when it holds no such entry.
std::optional<DocumentRow> documentRow(Database& db, qint64 ledgerId, DocumentKind kind, qint64 id);
// Stores a new entry (created now, not voided) and answers its id.
qint64 insertDocument(Database& db, qint64 ledgerId, DocumentKind kind, const DocumentRow& row);
void voidDocument(Database& db, DocumentKind kind, qint64 id, const QString& reason, const QString& at);
void bindDocumentAttachment(Database& db, DocumentKind kind, qint64 id, qint64 attachmentId);
// The attachments held by the ledger's entries of both registers, once per entry.
QList<qint64> documentAttachments(Database& db, qint64 ledgerId);

// Of the given attachments, how many entries of both registers (voided ones too) hold each; those
// no entry holds are left out.
QHash<qint64, qint64> entriesHoldingAttachments(Database& db, const QList<qint64>& attachmentIds);

}  // namespace accounting::store
