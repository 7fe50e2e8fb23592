#pragma once

#include "base/json_util.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

// Which ledger a record belongs to and whether it keeps compliant books, and the voucher drafts to
// create, refresh or remove after many records were written at once (a bill import, the AI
// assistant).

// A ledger as the accounting sees it.
struct AcctEntryLedger {
    // Trimmed; an empty name and "全部" become "私人".
    QString ledgerName;
    // "business" or "personal".
    QString scope;
};

// The ledger's normalised name, and "business" when LedgerTypeStore::isBusiness(phone, name) holds,
// from the kinds as cached now (callers that need a current answer await ensureLoaded first).
AcctEntryLedger acctEntryLedgerOf(const QString& ledgerName, const QString& phone);

// One record the service reports as touched.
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

// The outcome of making one record's voucher draft.
enum class AcctRecordDraftStatus {
    created,
    refreshed,
    noMapping,
    notEnabled,
    periodClosed,
    registeredToBasicBook,
    noBookMapping,
    failed
};

// The outcome of removing one record's voucher draft.
enum class AcctDraftRemoval { removed, notAllowed, noDraft, failed };

// What one record's draft is made from.
struct AcctRecordDraftRequest {
    QString category;
    QString description;
    bool isExpense = true;
    // Absent: the draft service looks the ledger up by its name.
    std::optional<qint64> ledgerId;
    QString ledgerName;
    QString phone;
    double amount = 0;
    qint64 recordId = 0;
    QString recordDate;
};

// The voucher-draft service that acctApplyEntryDraftTargets hands each target to. Until the
// accounting client installs its own, the default makes and removes no draft (every outcome
// absent or noDraft), so imports into business ledgers count no drafts. Tests install a fake.
class AcctEntryDrafts {
public:
    virtual ~AcctEntryDrafts() = default;
    // Makes or refreshes the record's draft; nothing when no outcome is known.
    virtual QCoro::Task<std::optional<AcctRecordDraftStatus>> generateForLedgerName(
        AcctRecordDraftRequest request);
    virtual QCoro::Task<AcctDraftRemoval> removeDraftForRecord(std::optional<qint64> ledgerId,
                                                               QString ledgerName, QString phone,
                                                               qint64 recordId);

    static AcctEntryDrafts& instance();
    static AcctEntryDrafts* setInstance(AcctEntryDrafts* drafts);
};

// How the drafts of one batch went.
struct AcctEntryDraftCounts {
    int notAllowed = 0;    // drafts not removed because their voucher had moved on
    int periodClosed = 0;  // drafts refused for a closed month
    int removed = 0;
    int saved = 0;  // created or refreshed

    bool operator==(const AcctEntryDraftCounts&) const = default;
};

// Applies the targets one after another, after the phone's ledger kinds are loaded: each goes to
// its own ledger, or to `ledgerName` when it names none; targets whose ledger is not a business
// ledger are skipped. The ledger id is handed on only for targets without a ledger of their own.
// Never throws for a failed draft: it is left out of the counts.
QCoro::Task<AcctEntryDraftCounts> acctApplyEntryDraftTargets(QString ledgerName,
                                                             std::optional<qint64> ledgerId, QString phone,
                                                             QList<AcctEntryDraftTarget> targets);
