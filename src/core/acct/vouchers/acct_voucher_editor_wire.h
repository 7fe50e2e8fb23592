#pragma once

#include "base/json_util.h"
#include "core/acct/vouchers/acct_voucher_editor.h"

#include <QList>
#include <QString>
#include <optional>

// The voucher editor on the wire: the voucher as a list row and its detail give it, the answers of
// a save and of the periods, and the bodies of the save and the life cycle's actions.

// An amount of the service as the text of an amount field: none, blank or 0 → "" (0 is the side a
// line does not use); a whole number without decimals (100.0 → "100"); else the shortest decimal that reads
// back the same (12.50 → "12.5"); a text that is no number stays as it is.
QString acctEntryAmountInputText(const Json& value);

// The body of voucher/save for the rows, or the refusal of acctVoucherSaveRefusal.
struct AcctVoucherSaveBody {
    std::optional<Json> body;
    QString refusal;
};
AcctVoucherSaveBody acctVoucherSaveBody(const QString& phone, qint64 ledgerId,
                                        std::optional<qint64> voucherId, const QString& voucherDate,
                                        int pageYear, std::optional<int> pageMonth,
                                        const QList<AcctVoucherRowInput>& rows);

// "yyyy 年 M 月" when the period rows (data.list of AcctService::periods) mark that month closed.
std::optional<QString> acctClosedPeriodLabel(const AcctVoucherPeriod& period, const Json& periodRows);

// A voucher object of a reply as the editor opens it: "id" when it is an integer of at least 1,
// "status" when it is present and not null (its text form), "voucher_no" as text ("" when absent).
AcctVoucherOpening acctVoucherOpeningOf(const Json& voucher);

// The state after a detail read: `data` (an empty object after a failed read) over the fallbacks —
// status from the data, else the opening's, else "DRAFT"; number likewise; date and source kept
// when absent; reversal, posting, remark and attachments (acctBoundAttachmentsOf) from the data
// only; one row per entry object with amounts through acctEntryAmountInputText, two empty rows when
// there is none.
void acctApplyVoucherDetail(AcctVoucherState& state, const Json& data, const AcctVoucherOpening& opening);

// "voucher_id" of a save's data when it is an integer.
std::optional<qint64> acctSavedVoucherId(const Json& data);

// The body of submit, post and reverse: phone, ledger_id, voucher_id (and reason when given).
Json acctVoucherActionBody(const QString& phone, qint64 ledgerId, qint64 voucherId,
                           std::optional<QString> reason = std::nullopt);
