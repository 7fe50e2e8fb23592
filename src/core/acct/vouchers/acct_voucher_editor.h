#pragma once

#include "base/json_util.h"
#include "base/money.h"
#include "core/acct/vouchers/acct_voucher_opening.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The rules of the voucher editor over what the user typed: totals and balance in Money, the
// debit/credit hint, the fund reminder, the closed-month label and the save body. All pure; the
// subjects are the "list" of AcctService::subjects.

// One entry row as typed.
struct AcctVoucherRowInput {
    QString summary;
    QString subjectCode;
    QString debitText;
    QString creditText;
};

// An amount of the service as the text of an amount field: none, blank or 0 → "" (0 is the side a
// line does not use); a whole number without decimals (100.0 → "100"); else the shortest decimal that reads
// back the same (12.50 → "12.5"); a text that is no number stays as it is.
QString acctEntryAmountInputText(const Json& value);

// The subject row of the trimmed code; null for an empty code or when none has it.
Json acctVoucherSubjectOf(const Json& subjects, const QString& code);

// Whether the code, or one of its parents up to the fourth code looked at, is 101, 102, 103, 01 or
// 02 (parents followed through "parent_code"; a subject that is its own parent ends the walk).
bool acctVoucherIsFundSubjectCode(const QString& code, const Json& subjects);

// A typed amount: plain decimal (sign, digits, one point; no exponent), 0 for anything else.
Money acctVoucherTypedAmount(const QString& text);

struct AcctVoucherTotals {
    Money debit;
    Money credit;
    // |debit − credit|
    Money diff;
    // diff below 0.001.
    bool balanced = true;
    // Debits and credits differ by more than 0.001: the save is refused.
    bool refusesSave = false;
};
AcctVoucherTotals acctVoucherTotals(const QList<AcctVoucherRowInput>& rows);

// An amount column counts as blank when its trimmed text is empty or reads as 0.
bool acctAmountColumnBlank(const QString& text);
// The active row exists, its subject has a normal side and the amount stands in the other column.
bool acctActiveRowFilledOpposite(const QList<AcctVoucherRowInput>& rows, int activeRow, const Json& subjects);

enum class AcctVoucherHintTone { info, warning, error };

// The content of the debit/credit hint card.
struct AcctVoucherHint {
    QString title;
    QString body;
    QString secondText;
    QString subjectLabel;
    QString side = QStringLiteral("debit");
    QStringList partnerLabels;
    QStringList reversedLabels;
    AcctVoucherHintTone tone = AcctVoucherHintTone::info;
};

// The general text when no row's subject is known.
extern const QString kAcctVoucherGeneralHint;

// `activeColumn` "debit", "credit" or "" (none tapped yet). Partners come from the pairing store.
AcctVoucherHint acctVoucherHint(const QList<AcctVoucherRowInput>& rows, int activeRow,
                                const QString& activeColumn, const Json& subjects, bool readOnly);

// The body of voucher/save for the rows, or the refusal of the first incomplete row ("第 N 行未选科目",
// "第 N 行未填金额"); rows with neither a subject nor an amount are skipped, and an empty entry list is
// refused ("请至少填写两行分录").
struct AcctVoucherSaveBody {
    std::optional<Json> body;
    QString refusal;
};
AcctVoucherSaveBody acctVoucherSaveBody(const QString& phone, qint64 ledgerId,
                                        std::optional<qint64> voucherId, const QString& voucherDate,
                                        int pageYear, std::optional<int> pageMonth,
                                        const QList<AcctVoucherRowInput>& rows);

// The year and month the closed-month check looks at: the voucher date's when it parses (month
// from its second part, year from its first), else the page's (the current month when the page has
// none).
struct AcctVoucherPeriod {
    int year = 0;
    int month = 0;
};
AcctVoucherPeriod acctVoucherCheckedPeriod(const QString& voucherDate, int pageYear,
                                           std::optional<int> pageMonth, int currentMonth);

// "yyyy 年 M 月" when the period rows (data.list of AcctService::periods) mark that month closed.
std::optional<QString> acctClosedPeriodLabel(const AcctVoucherPeriod& period, const Json& periodRows);

// What the editor shows of one voucher besides its typed rows.
struct AcctVoucherState {
    std::optional<qint64> id;
    QString status = QStringLiteral("DRAFT");
    QString voucherNo;
    QString voucherDate;
    QString source = QStringLiteral("manual");
    std::optional<qint64> reversalOf;
    QString postedAt;
    QString remark;
    Json attachments = Json::array();
    QList<AcctVoucherRowInput> rows;
};

// A voucher object of a reply as the editor opens it: "id" when it is an integer of at least 1,
// "status" when it is present and not null (its text form), "voucher_no" as text ("" when absent).
AcctVoucherOpening acctVoucherOpeningOf(const Json& voucher);
// The same as an object: "id" and "status" only when given, "voucher_no" always.
Json acctVoucherOpeningJson(const AcctVoucherOpening& opening);

// The opening voucher ({"id"} with "status" and "voucher_no" as fallbacks; none: a new voucher):
// the id when it is an integer of at least 1; `today` as the date and two empty rows.
AcctVoucherState acctVoucherOpeningState(const Json& opening, const QString& today);

// The state after a detail read: `data` (an empty object after a failed read) over the fallbacks —
// status from the data, else the opening's, else "DRAFT"; number likewise; date and source kept
// when absent; reversal, posting, remark and attachments from the data only; one row per entry
// object with amounts through acctEntryAmountInputText, two empty rows when there is none.
void acctApplyVoucherDetail(AcctVoucherState& state, const Json& data, const Json& opening);

// "voucher_id" of a save's data when it is an integer.
std::optional<qint64> acctSavedVoucherId(const Json& data);

// The trimmed code of a subject row, and its text in a closed drop-down (code, name, tags).
QString acctVoucherSubjectCode(const Json& subject);
QString acctVoucherSubjectItemText(const Json& subject);

// ---- the life cycle: which actions the editor offers ----

// A saved voucher in "DRAFT".
bool acctVoucherCanSubmit(const AcctVoucherState& voucher);
// A red voucher: it has reversal_of, or its source is "reverse".
bool acctVoucherIsReversal(const AcctVoucherState& voucher);
// Tested in this order: reversal_of; source "reverse"; status "REVERSED"; source "carry_forward" or
// "depreciation";
// an entry summary, then the remark, containing "更正" or "订正".
bool acctVoucherSubmitWithoutAttachmentAllowed(const AcctVoucherState& voucher);
// Why "提交审核" is off; "" while it may be pressed.
QString acctVoucherSubmitDisabledReason(const AcctVoucherState& voucher);

// The action area of one voucher.
struct AcctVoucherActions {
    // 保存草稿 with 提交审核 and 记账（不可逆）.
    bool editable = false;
    bool submitEnabled = false;
    bool postEnabled = false;
    // 红冲该凭证（生成红字凭证）.
    bool reverse = false;
    // The grey note under the buttons, or the box of a voucher without actions.
    QString note;
};
AcctVoucherActions acctVoucherActions(const AcctVoucherState& voucher);

// The body of submit, post and reverse: phone, ledger_id, voucher_id (and reason when given).
Json acctVoucherActionBody(const QString& phone, qint64 ledgerId, qint64 voucherId,
                           std::optional<QString> reason = std::nullopt);
