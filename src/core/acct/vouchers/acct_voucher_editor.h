#pragma once

#include "base/money.h"
#include "core/acct/subjects/acct_subject_row.h"
#include "core/acct/vouchers/acct_voucher_attachment_lines.h"
#include "core/acct/vouchers/acct_voucher_opening.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The rules of the voucher editor over what the user typed: totals and balance in Money, the
// debit/credit hint, the fund reminder, the checked month and what a save refuses. All pure
// (acct_voucher_editor_wire.h reads the replies and writes the requests).

// One entry row as typed.
struct AcctVoucherRowInput {
    QString summary;
    QString subjectCode;
    QString debitText;
    QString creditText;
};

// Whether the code, or one of its parents up to the fourth code looked at, is 101, 102, 103, 01 or
// 02 (parents followed through their parent code; a subject that is its own parent ends the walk).
bool acctVoucherIsFundSubjectCode(const QString& code, const AcctChartSubjects& subjects);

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
bool acctActiveRowFilledOpposite(const QList<AcctVoucherRowInput>& rows, int activeRow,
                                 const AcctChartSubjects& subjects);
// When the active row's amount stands in the column opposite its subject's normal side: the labels
// ("code name") of the other rows whose amount stands in the opposite column to it and whose
// subject the pairing table lets stand against it (acctPairingAllows), in row order. A bank
// credit that pays the rent finds the rent's debit. Empty otherwise.
QStringList acctActiveRowCounterparts(const QList<AcctVoucherRowInput>& rows, int activeRow,
                                      const AcctChartSubjects& subjects);
// The active row's amount stands opposite its subject's normal side and the voucher does not
// account for it: the debits and credits do not balance, or no row on the other side holds a
// subject the pairing table lets stand against it. Only such a row turns the hint red: a credit to
// cash or bank that pays for a paired debit of a balanced voucher is how money goes out.
bool acctActiveRowMisfiled(const QList<AcctVoucherRowInput>& rows, int activeRow,
                           const AcctChartSubjects& subjects);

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
                                const QString& activeColumn, const AcctChartSubjects& subjects,
                                bool readOnly);

// The refusal of the first incomplete row ("第 N 行未选科目", "第 N 行未填金额"); rows with neither a
// subject nor an amount are skipped, and nothing left is refused ("请至少填写两行分录"); "" when the
// rows may be saved.
QString acctVoucherSaveRefusal(const QList<AcctVoucherRowInput>& rows);

// The year and month the closed-month check looks at: the voucher date's when it parses (month
// from its second part, year from its first), else the page's (the current month when the page has
// none).
struct AcctVoucherPeriod {
    int year = 0;
    int month = 0;
};
AcctVoucherPeriod acctVoucherCheckedPeriod(const QString& voucherDate, int pageYear,
                                           std::optional<int> pageMonth, int currentMonth);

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
    QList<AcctBoundAttachment> attachments;
    QList<AcctVoucherRowInput> rows;
};

// ---- what the state says of the voucher ----

// POSTED or REVERSED exactly: nothing of it may change.
bool acctVoucherIsReadOnly(const AcctVoucherState& voucher);
// "DRAFT" in any case, spaces around it ignored: the fund reminders show only then.
bool acctVoucherIsDraft(const AcctVoucherState& voucher);
// The chip beside the status of a read-only voucher.
QString acctVoucherReadOnlyChipText(const AcctVoucherState& voucher);
// A row posts to 521 exactly (税后列支费用): the tax adjustment note shows.
bool acctVoucherHas521(const QList<AcctVoucherRowInput>& rows);
// The editor's title: "新建凭证" until the voucher has a number.
QString acctVoucherEditTitle(const AcctVoucherState& voucher);

// The opening voucher (none: a new voucher) with `today` as the date and two empty rows; its status
// "DRAFT" unless given.
AcctVoucherState acctVoucherOpeningState(const AcctVoucherOpening& opening, const QString& today);

// The subject's text in a closed drop-down: code and name, "（已停用）" when disabled, then "  借" or
// "  贷" for a known direction.
QString acctVoucherSubjectItemText(const AcctChartSubject& subject);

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
