/*
 * Reads the ledger list and the accounting statuses and turns them into what the picker shows.
 * acctLoadPickerLedgers gives the business ledgers, acctLoadLedgerStatuses takes such a list and
 * sorts its ids into known and unknown, and acctStatusLineOf words the result for one id. The two
 * replies are joined by id, so both go through the same whole-number reader.
 */
#include "core/acct/setup/acct_ledger_picker.h"
#include "core/acct/setup/acct_ledger_picker_wire.h"

#include "base/log_names.h"
#include "base/logger.h"
#include "core/acct/acct_profile.h"
#include "core/ledger/ledger_directory.h"
#include "core/ledger/ledger_share.h"
#include "core/ledger/ledger_share_wire.h"

namespace {

// Works on the text form, so surrounding spaces are dropped: " 12 " reads as 12, while "12.0" and
// an empty text give none.
std::optional<qint64> acctLedgerPickerWholeNumberOf(const Json& value) {
    if (value.is_null()) return std::nullopt;
    const QString text = json::text(value).trimmed();
    if (text.isEmpty()) return std::nullopt;
    // toLongLong alone would also take "+12"; this loop refuses the plus sign.
    for (const QChar c : text) {
        if (!c.isDigit() && c != u'-') return std::nullopt;
    }
    bool ok = false;
    const qint64 id = text.toLongLong(&ok);
    // A minus sign passes the loop at any place, so "-" and "1-2" fail only here, as does a number
    // too large for 64 bits.
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

// Only a JSON true counts; 1 or the text "true" reads as false.
bool acctLedgerPickerIsTrue(const Json& row, const char* key) {
    const Json& value = json::member(row, key);
    return value.is_boolean() && value.get<bool>();
}

}  // namespace

std::optional<qint64> acctPickerLedgerIdOf(const Json& row) {
    return acctLedgerPickerWholeNumberOf(json::member(row, "id"));
}

AcctPickerLedger acctPickerLedgerOf(const Json& row) {
    AcctPickerLedger ledger;
    ledger.id = acctPickerLedgerIdOf(row);
    ledger.name = json::text(json::member(row, "name"));
    const bool shared = acctLedgerPickerIsTrue(row, "is_shared");
    // Shared is tested first, so a row flagged both shared and system shows as shared.
    ledger.sourceLine = QStringLiteral("账本来源：") + (shared ? QStringLiteral("他人共享")
                                                        : acctLedgerPickerIsTrue(row, "is_system")
                                                            ? QStringLiteral("系统预置")
                                                            : QStringLiteral("自定义"));
    // Independent of the source, so the default mark can follow any of the three texts.
    if (acctLedgerPickerIsTrue(row, "is_default")) ledger.sourceLine += QStringLiteral(" · 默认账本");
    if (shared) {
        ledger.sharedLine = QStringLiteral("共享自 ") +
                            ledgerSharedFromText(json::text(row, "owner_phone_masked"), json::text(row, "owner_remark")) +
                            QStringLiteral(" · ") + ledgerSharePermissionText(json::member(row, "share_permission"));
    }
    return ledger;
}

QList<AcctPickerLedger> acctBusinessLedgersOf(const Json& rows) {
    QList<AcctPickerLedger> out;
    // A reply body that is no array gives an empty list, not a failure.
    if (!rows.is_array()) return out;
    for (const Json& row : rows) {
        if (!row.is_object()) continue;
        if (json::text(json::member(row, "ledger_type")).trimmed().toLower() != u"business") continue;
        out.append(acctPickerLedgerOf(row));
    }
    return out;
}

// None means the read failed; an empty list means it was answered but held no business ledgers.
// Callers must keep the two apart.
QCoro::Task<std::optional<QList<AcctPickerLedger>>> acctLoadPickerLedgers(QString phone) {
    const LedgerListReply reply =
        co_await LedgerDirectory::read(phone, {.sharing = LedgerListSharing::fresh});
    // The body counts whatever its code; only a reply that is no envelope, or none, fails.
    if (!reply.result.answered()) {
        Logger::logError(QStringLiteral("账本列表加载失败"),
                         {.error = reply.result.error.isEmpty() ? reply.result.message : reply.result.error,
                          .logger = log_names::kApp});
        co_return std::nullopt;
    }
    co_return acctBusinessLedgersOf(reply.result.data);
}

// Each ledger with an id ends up in exactly one of the two sets; one without an id is in neither.
// With a reply holding only ledger 7, ledgers 7 and 8 give an `enabled` entry for 7 and put 8 in
// `unknown`.
AcctLedgerStatuses acctReadLedgerStatuses(const AcctResult& result, const QList<AcctPickerLedger>& ledgers) {
    AcctLedgerStatuses out;
    const Json& list = result.list();
    // An empty list counts as no answer, so it isn't shown as "not enabled".
    if (!result.success() || list.empty()) {
        for (const AcctPickerLedger& ledger : ledgers) {
            if (ledger.id) out.unknown.insert(*ledger.id);
        }
        return out;
    }
    QHash<qint64, bool> byId;
    for (const Json& row : list) {
        if (!row.is_object()) continue;
        const Json& ledgerId = json::member(row, "ledger_id");
        // "id" steps in only for an absent or null "ledger_id"; one that is present but unreadable
        // drops the row.
        const std::optional<qint64> id =
            acctLedgerPickerWholeNumberOf(ledgerId.is_null() ? json::member(row, "id") : ledgerId);
        if (!id) continue;
        // Inserting replaces an earlier value, so the last row of a repeated id wins.
        byId.insert(*id, acctProfileEnabled(row));
    }
    for (const AcctPickerLedger& ledger : ledgers) {
        if (!ledger.id) continue;
        if (byId.contains(*ledger.id)) {
            // Books that are off are stored as false, which keeps them distinct from an unknown
            // status.
            out.enabled.insert(*ledger.id, byId.value(*ledger.id));
        } else {
            out.unknown.insert(*ledger.id);
        }
    }
    return out;
}

QCoro::Task<AcctLedgerStatuses> acctLoadLedgerStatuses(QString phone, QList<AcctPickerLedger> ledgers) {
    const AcctResult result = co_await AcctService::ledgerStatuses(std::move(phone));
    co_return acctReadLedgerStatuses(result, ledgers);
}

AcctStatusLine acctStatusLineOf(const AcctLedgerStatuses& statuses, bool statusesKnown, std::optional<qint64> id) {
    // Tested before `statusesKnown`, so a status already held is shown even while a request runs.
    if (id && statuses.enabled.contains(*id)) {
        return statuses.enabled.value(*id) ? AcctStatusLine{QStringLiteral("合规账本：已启用"), true}
                                           : AcctStatusLine{QStringLiteral("合规账本：未启用"), false};
    }
    // A ledger without an id can never match a status, so it shows as unknown at once and not as
    // still being queried.
    if (!id || statuses.unknown.contains(*id) || statusesKnown)
        return {QStringLiteral("合规账本：状态未知（点进账本可查看）"), false};
    return {QStringLiteral("合规账本：查询中…"), false};
}
