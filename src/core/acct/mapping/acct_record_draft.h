#pragma once

#include "base/money.h"
#include "core/record/record_entry.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <chrono>
#include <optional>

// Voucher drafts made from saved records of business ledgers. A posted record becomes (or
// refreshes) its voucher draft for double-entry and simple books, or an entry of a plain register
// for third-tier books; the accounting service keeps one draft per record and refuses closed
// months (3812). The rules are free functions; AcctRecordDraftService sends the requests.

// The trimmed ledger name; an empty name or "全部" becomes "私人", the ledger a record without one
// belongs to.
QString acctNormalizeLedgerName(const QString& name);

// The trimmed text when it is four digits, "-", two digits, "-", two digits and nothing else
// (month and day are not range-checked); otherwise today as "yyyy-MM-dd".
QString acctNormalizeVoucherDate(const QString& text);

// The trimmed description; else the trimmed category + "支出" or "收入"; else "日常支出" or
// "日常收入".
QString acctDraftSummaryFor(const QString& category, const QString& description, bool isExpense);

// What happened to one record's draft.
enum class AcctRecordDraftStatus {
    created,                // a new voucher draft was made
    refreshed,              // the record's existing draft was updated
    noMapping,              // the category and direction have no usable category-to-subject row
    notEnabled,             // the category-to-subject map could not be read
    periodClosed,           // refused with 3812: the voucher's month is closed
    registeredToBasicBook,  // third-tier books: the record went into a plain register
    noBookMapping,          // third-tier books: the category has no register
    failed,                 // bad record id or amount, or another refusal
};

struct AcctRecordDraftOutcome {
    AcctRecordDraftStatus status = AcctRecordDraftStatus::failed;
    // The reply's "voucher_id" for created and refreshed drafts.
    std::optional<qint64> voucherId;
    // The service's message for periodClosed and failed; the register's name for
    // registeredToBasicBook; "" otherwise.
    QString message;

    bool operator==(const AcctRecordDraftOutcome&) const = default;
};

// What a screen tells the user after drafting a saved record.
struct AcctRecordDraftNotice {
    QString text;
    std::chrono::milliseconds duration{3000};

    bool operator==(const AcctRecordDraftNotice&) const = default;
};

// The notice of a draft outcome, none where the user is told nothing (refreshed, notEnabled,
// failed). `refresh` (the draft of an edited record) leaves out the two notices that ask for a
// mapping. A record dated before the books start (refused as periodClosed) shows the service's
// own text.
std::optional<AcctRecordDraftNotice> acctRecordDraftNotice(const AcctRecordDraftOutcome& outcome,
                                                           bool refresh);

enum class AcctRecordDraftRemoval {
    removed,
    notAllowed,  // the voucher is no longer a draft, or the service refused
    noDraft,     // no record id, no ledger id, or no voucher for the record
    failed,      // an unexpected error
};

// The voucher made from a record.
struct AcctRecordVoucher {
    // Upper-cased; "" when unknown.
    QString status;
    // 0 when there is none.
    qint64 voucherId = 0;

    bool operator==(const AcctRecordVoucher&) const = default;
};

// The inputs of one generation; screenshot bookkeeping queues them in this shape.
struct AcctRecordDraftRequest {
    Money amount;
    QString category;
    QString description;
    // The money subject the user picked for the record; "" keeps the mapping's.
    QString fundSubjectCode;
    bool isExpense = true;
    // None (or below 1): looked up by the ledger's name among the user's own ledgers.
    std::optional<qint64> ledgerId;
    QString ledgerName;
    QString phone;
    qint64 recordId = 0;
    // "yyyy-MM-dd"; anything else becomes today.
    QString voucherDate;
};

// Which record's draft to remove.
struct AcctRecordDraftKey {
    // None (or below 1): looked up by the ledger's name.
    std::optional<qint64> ledgerId;
    QString ledgerName;
    QString phone;
    qint64 recordId = 0;
};

// The optional inputs of AcctRecordDraftService::syncRecord.
struct AcctRecordSyncOptions {
    // The ledger's id when the caller knows it (the current shared ledger); else found by name.
    std::optional<qint64> ledgerId;
    QString fundSubjectCode;
};

// What syncRecord did: a generation for a posted record, a removal for an unposted one.
struct AcctRecordSync {
    std::optional<AcctRecordDraftOutcome> outcome;
    std::optional<AcctRecordDraftRemoval> removal;
};

// Turns saved records into voucher drafts or register entries. No instances; nothing throws: every
// failure is an outcome, and the logs say what went wrong. Everything runs on the event loop.
//
// Per phone and ledger it caches the book type and the category-to-register map, and per phone and
// ledger name the ids of the user's own ledgers, for the life of the process. Screens that save a
// ledger's profile or its category-to-register map call invalidate() for that ledger.
class AcctRecordDraftService {
public:
    AcctRecordDraftService() = delete;

    // The entry point of every caller. Finds the ledger's id by its normalised name when the
    // request has none (answers none, sending nothing, when the user owns no such ledger),
    // normalises the voucher date and answers generateForRecord.
    static QCoro::Task<std::optional<AcctRecordDraftOutcome>> generateForLedgerName(
        AcctRecordDraftRequest request);

    // generateForLedgerName started in the background, only for a record id and an amount above
    // 0; returns at once and drops the outcome.
    static void triggerForLedgerName(AcctRecordDraftRequest request);

    // The work itself, for a known ledger id (a request without one fails, sending nothing) and a
    // normalised date. A record id or an amount not above 0 fails too. Third-tier books get a register
    // entry; other books a voucher draft from the category-to-subject map, after which the
    // record's attachments are bound to the voucher (a failed binding changes nothing).
    static QCoro::Task<AcctRecordDraftOutcome> generateForRecord(AcctRecordDraftRequest request);

    // Removes the record's voucher while it is still a draft; never sends a delete for a voucher
    // that has moved on.
    static QCoro::Task<AcctRecordDraftRemoval> removeDraftForRecord(AcctRecordDraftKey key);

    // The voucher of a record, from the service; the empty value when there is none or the read
    // fails.
    static QCoro::Task<AcctRecordVoucher> fetchVoucherForRecord(qint64 ledgerId, QString phone,
                                                                qint64 recordId);

    // The id of the user's own ledger of that name (as given; callers normalise), read once from
    // the ledger list, which fills the ids of every own ledger. None for "" and "全部", for a ledger
    // that is missing or only shared with the user, and when the list cannot be read (asked again
    // next time).
    static QCoro::Task<std::optional<qint64>> ledgerIdForName(QString phone, QString ledgerName);

    // "FULL", "SIMPLE" or "BASIC" from the ledger's profile; "" when unknown (not cached).
    static QCoro::Task<QString> bookTypeOf(QString phone, qint64 ledgerId);

    // What a saved record asks of its voucher, for records of the user's business ledgers (the
    // ledger kinds are loaded first): a posted record gets its draft made or refreshed; an
    // unposted one loses its draft, if it has one that is still a draft. Records without an id and
    // records of personal ledgers get nothing.
    static QCoro::Task<AcctRecordSync> syncRecord(QString phone, RecordEntry record,
                                                  AcctRecordSyncOptions options = {});

    // Forgets the cached book type and register map (acctRecordDraftBookMap) of the ledger; reads on their way when it is
    // called store nothing.
    static void invalidate(const QString& phone, qint64 ledgerId);

    static void resetForTesting();

private:
    static QCoro::Task<AcctRecordDraftOutcome> registerToBasicBook(AcctRecordDraftRequest request,
                                                                   qint64 ledgerId, QString summary);
    static QCoro::Task<> bindRecordAttachmentsToVoucher(qint64 ledgerId, QString phone, qint64 recordId,
                                                        qint64 voucherId);
    static QCoro::Task<QList<qint64>> recordAttachmentIds(qint64 recordId);
    static QCoro::Task<std::optional<qint64>> firstRecordAttachmentId(qint64 recordId);
    static QCoro::Task<> runInBackground(AcctRecordDraftRequest request);

    static inline QHash<QString, QString> bookTypes_;
    static inline QHash<QString, qint64> ledgerIds_;
};
