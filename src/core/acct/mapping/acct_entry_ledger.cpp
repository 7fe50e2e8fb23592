/*
 * Turns a service's list of touched records into draft work and carries it out for business
 * ledgers. Parsing comes first and is synchronous: it drops entries that cannot lead to a draft,
 * so the applying step does not check ids, amounts or categories again. The applying step then
 * loads the ledger kinds, picks a ledger for each target, and removes or generates one draft at a
 * time while it tallies the outcomes.
 */
#include "core/acct/mapping/acct_entry_ledger.h"

#include "base/acct_books_start_text.h"

#include "core/acct/mapping/acct_record_draft.h"
#include "core/ledger/ledger_type_store.h"

using namespace Qt::StringLiterals;

namespace {

// Going through text lets a number and its string form read alike: 12 and " 12 " both give 12,
// while "abc" gives 0. Callers reject ids below 1, so 0 serves as "no id".
qint64 acctEntryLedgerWholeNumberOf(const Json& value) {
    bool ok = false;
    const qint64 id = json::text(value).trimmed().toLongLong(&ok);
    return ok ? id : 0;
}

}  // namespace

AcctEntryLedger::AcctEntryLedger(const QString& ledgerName, LedgerKind scope)
    : ledgerName_(acctNormalizeLedgerName(ledgerName)), scope_(scope) {}

// The kind is looked up under the normalised name, the same name the result carries, so the two
// cannot disagree over spelling.
AcctEntryLedger acctEntryLedgerOf(const QString& ledgerName, const QString& phone) {
    const QString name = acctNormalizeLedgerName(ledgerName);
    return AcctEntryLedger(
        name, LedgerTypeStore::isBusiness(phone, name) ? LedgerKind::business : LedgerKind::personal);
}

QList<AcctEntryDraftTarget> acctEntryDraftTargetsOf(const Json& entries) {
    QList<AcctEntryDraftTarget> targets;
    if (!entries.is_array()) return targets;
    for (const Json& entry : entries) {
        if (!entry.is_object()) continue;
        AcctEntryDraftTarget target;
        target.recordId = acctEntryLedgerWholeNumberOf(json::member(entry, "id"));
        const QString action = json::text(entry, "action").trimmed().toLower();
        target.ledger = json::text(entry, "ledger").trimmed();
        // A deletion needs only the id and the ledger, so it is settled before the amount and
        // category checks, which would otherwise drop it.
        if (action == u"delete"_s) {
            if (target.recordId < 1) continue;
            target.action = action;
            targets << target;
            continue;
        }
        target.amount = json::number(json::member(entry, "amount")).value_or(0);
        target.category = json::text(entry, "category").trimmed();
        // Written as !(amount > 0) rather than amount <= 0 so that a NaN is rejected as well.
        if (target.recordId <= 0 || !(target.amount > 0) || target.category.isEmpty()) continue;
        target.action = action == u"update"_s ? u"update"_s : u"create"_s;
        // A flag that is neither boolean nor number leaves the field at its default, an expense.
        const Json& expense = json::member(entry, "is_expense");
        if (expense.is_boolean())
            target.isExpense = expense.get<bool>();
        else if (expense.is_number())
            target.isExpense = expense.get<double>() != 0;
        target.description = json::text(entry, "description");
        target.recordDate = json::text(entry, "record_date");
        targets << target;
    }
    return targets;
}

// The parameters are taken by value because they are read again after each suspension, when a
// caller's temporaries may be gone.
QCoro::Task<AcctEntryDraftCounts> acctApplyEntryDraftTargets(QString ledgerName,
                                                             std::optional<qint64> ledgerId, QString phone,
                                                             QList<AcctEntryDraftTarget> targets) {
    // isBusiness answers from the cache, so this has to finish before the loop asks it about a
    // ledger.
    co_await LedgerTypeStore::ensureLoaded(phone);
    AcctEntryDraftCounts counts;
    for (const AcctEntryDraftTarget& target : targets) {
        const bool ownLedger = !target.ledger.isEmpty();
        const QString ledger = acctNormalizeLedgerName(ownLedger ? target.ledger : ledgerName);
        if (!LedgerTypeStore::isBusiness(phone, ledger)) continue;
        // The id belongs to the caller's ledger. Passing it on with another ledger's name would
        // make one request point at two ledgers.
        const std::optional<qint64> handedOn = ownLedger ? std::nullopt : ledgerId;
        if (target.action == u"delete"_s) {
            const AcctRecordDraftRemoval removal = co_await AcctRecordDraftService::removeDraftForRecord(
                {.ledgerId = handedOn, .ledgerName = ledger, .phone = phone, .recordId = target.recordId});
            if (removal == AcctRecordDraftRemoval::removed) ++counts.removed;
            if (removal == AcctRecordDraftRemoval::notAllowed) ++counts.notAllowed;
            continue;
        }
        const std::optional<AcctRecordDraftOutcome> outcome =
            co_await AcctRecordDraftService::generateForLedgerName(
                {.amount = Money::fromDouble(target.amount).value_or(Money()),
                 .category = target.category,
                 .description = target.description,
                 .isExpense = target.isExpense,
                 .ledgerId = handedOn,
                 .ledgerName = ledger,
                 .phone = phone,
                 .recordId = target.recordId,
                 .voucherDate = target.recordDate});
        // Without an outcome there is nothing to count, and the remaining targets still run.
        if (!outcome) continue;
        if (outcome->status == AcctRecordDraftStatus::created ||
            outcome->status == AcctRecordDraftStatus::refreshed)
            ++counts.saved;
        // The conditional yields the counter itself, so exactly one of the two is incremented.
        // Both cases share the status periodClosed, and only the message tells them apart.
        if (outcome->status == AcctRecordDraftStatus::periodClosed)
            ++(acctIsBeforeBooksStartMessage(outcome->message) ? counts.beforeStart : counts.periodClosed);
    }
    co_return counts;
}
