#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

// Whether a ledger may be deleted as far as its compliant books go.
enum class AcctLedgerDeleteVerdict { allowed, blockedByCompliance, checkFailed };

// The answer of acctCheckLedgerDeletable.
struct AcctLedgerDeleteCheck {
    AcctLedgerDeleteVerdict verdict = AcctLedgerDeleteVerdict::checkFailed;
    // The number of vouchers found; 0 unless blocked.
    qint64 total = 0;
    // What to tell the user; empty when allowed.
    QString message;

    static AcctLedgerDeleteCheck allowed();
    static AcctLedgerDeleteCheck checkFailed();
    bool operator==(const AcctLedgerDeleteCheck&) const = default;
};

// "该账本已启用合规记账，并且已有 " + count + " 张记账凭证，不能删除".
QString acctLedgerDeleteBlockedMessage(qint64 count);

// Asks the accounting service whether the ledger keeps compliant books that already hold vouchers
// (blocked), and allows a ledger whose books are not enabled or hold none. Every doubt — no phone,
// no id above 0 (nothing is sent then), a failed profile or voucher query, an unreadable reply —
// ends in checkFailed, which the caller treats like a refusal; failures are logged as warnings
// under "acct". Never throws.
QCoro::Task<AcctLedgerDeleteCheck> acctCheckLedgerDeletable(QString phone, std::optional<qint64> ledgerId);
