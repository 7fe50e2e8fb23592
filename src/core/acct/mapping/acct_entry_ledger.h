#pragma once

#include "base/json_util.h"
#include "core/foundation/session/ledger_access.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

// Which ledger a record belongs to, and whether that ledger keeps compliant books (business) or
// not (personal). Every place that saves records asks this before it drafts vouchers.
class AcctEntryLedger {
public:
    // The name is normalised with acctNormalizeLedgerName.
    AcctEntryLedger(const QString& ledgerName, LedgerKind scope);

    const QString& ledgerName() const { return ledgerName_; }
    LedgerKind scope() const { return scope_; }
    bool isBusiness() const { return scope_ == LedgerKind::business; }

    bool operator==(const AcctEntryLedger&) const = default;

private:
    QString ledgerName_;
    LedgerKind scope_;
};

// The normalised ledger name with its scope as LedgerTypeStore::isBusiness answers it now, from
// the cache as it was last loaded: callers that need a current answer await
// LedgerTypeStore::ensureLoaded(phone) first.
AcctEntryLedger acctEntryLedgerOf(const QString& ledgerName, const QString& phone);

// One record that the service reports as touched (a bill import's "records", the AI assistant's
// "written_records").
struct AcctEntryDraftTarget {
    // "create", "update" or "delete".
    QString action;
    qint64 recordId = 0;
    QString category;
    double amount = 0;
    bool isExpense = true;
    QString description;
    QString recordDate;
    // The record's ledger; empty for the caller's.
    QString ledger;

    bool operator==(const AcctEntryDraftTarget&) const = default;
};

// The targets of a list of touched records, in order. Elements that are not objects are skipped.
// "id" is a whole number or its text (0 otherwise); "action" and "ledger" are read as text and
// trimmed, the action lower-cased. A "delete" needs an id of 1 or more; any other action an id
// above 0, an "amount" above 0 (a number or numeric text) and a non-blank "category", and becomes
// "update" when it reads "update", else "create". "is_expense" is true unless it is false (or 0);
// "description" and "record_date" are taken as text, untrimmed.
QList<AcctEntryDraftTarget> acctEntryDraftTargetsOf(const Json& entries);

// How the drafts of one batch went.
struct AcctEntryDraftCounts {
    int notAllowed = 0;    // drafts not removed because their voucher had moved on
    int periodClosed = 0;  // drafts refused for a closed month
    int beforeStart = 0;   // records dated before the books start: left out of the books, kept as records
    int removed = 0;
    int saved = 0;  // created or refreshed

    bool operator==(const AcctEntryDraftCounts&) const = default;
};

// Applies the targets one after another through AcctRecordDraftService, after the phone's ledger
// kinds are loaded: each goes to its own ledger, or to `ledgerName` when it names none; targets
// whose ledger is not a business ledger are skipped. `ledgerId` is handed on only for targets
// without a ledger of their own (the others are looked up by name). A failed draft is only left
// out of the counts.
QCoro::Task<AcctEntryDraftCounts> acctApplyEntryDraftTargets(QString ledgerName,
                                                             std::optional<qint64> ledgerId, QString phone,
                                                             QList<AcctEntryDraftTarget> targets);
