/*
 * Decides whether a ledger keeps business books and turns touched records into voucher-draft work.
 * acctEntryDraftTargetsOf filters loose JSON into checked targets; acctApplyEntryDraftTargets then
 * hands those of business ledgers, one at a time, to the installed AcctEntryDrafts and tallies the
 * outcomes. Ledger names go through the same normalisation before each lookup, and the ledger
 * kinds have to be loaded before they are asked.
 */
#include "core/acct/acct_entry_ledger.h"

#include "base/seam.h"
#include "core/ledger/ledger_type_store.h"

using namespace Qt::StringLiterals;

namespace {

QString normalizedLedgerName(const QString& name) {
    const QString trimmed = name.trimmed();
    // Blank names and the "全部" entry share one ledger, so the kind lookup and the draft request
    // see the same name.
    if (trimmed.isEmpty() || trimmed == u"全部"_s) return u"私人"_s;
    return trimmed;
}

qint64 wholeNumberOf(const Json& value) {
    bool ok = false;
    // Text such as "12" gives 12, while "abc" or "12.5" gives 0, which the target checks reject as
    // an id.
    const qint64 id = json::text(value).trimmed().toLongLong(&ok);
    return ok ? id : 0;
}

}  // namespace

AcctEntryLedger acctEntryLedgerOf(const QString& ledgerName, const QString& phone) {
    const QString name = normalizedLedgerName(ledgerName);
    return {name, LedgerTypeStore::isBusiness(phone, name) ? u"business"_s : u"personal"_s};
}

QList<AcctEntryDraftTarget> acctEntryDraftTargetsOf(const Json& entries) {
    QList<AcctEntryDraftTarget> targets;
    if (!entries.is_array()) return targets;
    for (const Json& entry : entries) {
        if (!entry.is_object()) continue;
        AcctEntryDraftTarget target;
        target.recordId = wholeNumberOf(json::member(entry, "id"));
        const QString action = json::text(entry, "action").trimmed().toLower();
        target.ledger = json::text(entry, "ledger").trimmed();
        // A deletion is settled before amount and category are read, since it needs only the
        // record's id.
        if (action == u"delete"_s) {
            if (target.recordId < 1) continue;
            target.action = action;
            targets << target;
            continue;
        }
        target.amount = json::number(json::member(entry, "amount")).value_or(0);
        target.category = json::text(entry, "category").trimmed();
        // Written as !(amount > 0) so that NaN is rejected along with zero and negative amounts.
        if (target.recordId <= 0 || !(target.amount > 0) || target.category.isEmpty()) continue;
        // An unknown or blank action still yields a target, as a creation.
        target.action = action == u"update"_s ? u"update"_s : u"create"_s;
        const Json& expense = json::member(entry, "is_expense");
        // A missing value or one of another type leaves the field's default, an expense; the
        // number 0 makes it income.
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

QCoro::Task<std::optional<AcctRecordDraftStatus>> AcctEntryDrafts::generateForLedgerName(
    AcctRecordDraftRequest) {
    // An absent status equals no enum value, so the batch below counts nothing for it.
    co_return std::nullopt;
}

QCoro::Task<AcctDraftRemoval> AcctEntryDrafts::removeDraftForRecord(std::optional<qint64>, QString, QString,
                                                                    qint64) {
    co_return AcctDraftRemoval::noDraft;
}

AcctEntryDrafts& AcctEntryDrafts::instance() {
    return SeamSlot<AcctEntryDrafts, AcctEntryDrafts>::get();
}

AcctEntryDrafts* AcctEntryDrafts::setInstance(AcctEntryDrafts* drafts) {
    return SeamSlot<AcctEntryDrafts, AcctEntryDrafts>::set(drafts);
}

QCoro::Task<AcctEntryDraftCounts> acctApplyEntryDraftTargets(QString ledgerName,
                                                             std::optional<qint64> ledgerId, QString phone,
                                                             QList<AcctEntryDraftTarget> targets) {
    // isBusiness answers from the cached kinds; asked before this load, it could skip targets of a
    // business ledger.
    co_await LedgerTypeStore::ensureLoaded(phone);
    AcctEntryDraftCounts counts;
    for (const AcctEntryDraftTarget& target : targets) {
        // Taken from the raw name, before normalising: afterwards an empty name would look like a
        // ledger of its own.
        const bool ownLedger = !target.ledger.isEmpty();
        const QString ledger = normalizedLedgerName(ownLedger ? target.ledger : ledgerName);
        if (!LedgerTypeStore::isBusiness(phone, ledger)) continue;
        // The id belongs to the caller's ledger. Sent with a target that names its own ledger, it
        // could contradict that name, so such a target goes by name alone.
        const std::optional<qint64> handedOn = ownLedger ? std::nullopt : ledgerId;
        AcctEntryDrafts& drafts = AcctEntryDrafts::instance();
        if (target.action == u"delete"_s) {
            const AcctDraftRemoval removal =
                co_await drafts.removeDraftForRecord(handedOn, ledger, phone, target.recordId);
            // The outcomes noDraft and failed change no count.
            if (removal == AcctDraftRemoval::removed) ++counts.removed;
            if (removal == AcctDraftRemoval::notAllowed) ++counts.notAllowed;
            continue;
        }
        const std::optional<AcctRecordDraftStatus> status =
            co_await drafts.generateForLedgerName({.category = target.category,
                                                   .description = target.description,
                                                   .isExpense = target.isExpense,
                                                   .ledgerId = handedOn,
                                                   .ledgerName = ledger,
                                                   .phone = phone,
                                                   .amount = target.amount,
                                                   .recordId = target.recordId,
                                                   .recordDate = target.recordDate});
        // An empty optional compares unequal to every status, so no check for a value is needed.
        // Statuses such as noMapping or failed are left out of the counts.
        if (status == AcctRecordDraftStatus::created || status == AcctRecordDraftStatus::refreshed)
            ++counts.saved;
        if (status == AcctRecordDraftStatus::periodClosed) ++counts.periodClosed;
    }
    co_return counts;
}
