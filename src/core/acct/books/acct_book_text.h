#pragma once

#include "base/json_util.h"
#include "core/acct/books/acct_book_lines.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The words of the book query screen: how the rows of the general ledger, detail ledger and
// journal read (title, amounts, balance, voucher lines, red-reversal note), the detail ledger's
// subject filter, the journal names, the masked phone and the header. All pure, over the rows
// ("list") and subjects as the service sends them; the clipboard text uses the same rules.
namespace acct_book_text {

// `value` with exactly two decimals: a number as it is, text trimmed and read as a number;
// anything else, absent or unreadable, is 0 ("0.00", "12.50", "-35.00").
QString amountText2(const Json& value);
// The row's debit (its "debit", else "debit_amount") and credit, each by amountText2.
QString debitText(const Json& row);
QString creditText(const Json& row);

// code + " " + name when either is there; else the date, an ideographic space and the summary.
QString rowTitle(const Json& row);
// "凭证日期 " + date and "摘要 " + summary, each only when present.
QStringList rowTitleExtraLines(const Json& row);
// "借" or "贷" for the row's subject in the map; "" when unknown.
QString normalDirectionText(const Json& row, const DirectionMap& directions);
// "—" without a balance; else "余额 " + |balance| with two decimals + "（借）"/"（贷）" by
// "balance_direction" (a negative balance without a side is 贷).
QString rowBalanceText(const Json& row);
// The balance is not zero and its side, as sent, differs from the subject's known normal side.
bool isBalanceOppositeNormal(const Json& row, const DirectionMap& directions);
// "yyyy-MM-dd HH:mm" of an ISO 8601 date or date-time (a first blank stands for "T"); a time with
// a zone or offset is shown in local time; text that does not read is shown trimmed as it is.
QString fmtMinute(const QString& text);
// "凭证号 …" and "记账时间 …" (or "记账时间 暂未记录（凭证日期 …）").
QStringList rowSubLines(const Json& row);

// Voucher number by voucher id, and the reversing voucher's number by the id it reverses.
struct ReversalMaps {
    QHash<qint64, QString> voucherNoById;
    QHash<qint64, QString> reversingNoById;
};
ReversalMaps reversalMaps(const Json& rows);

// "红字（冲 …）" on a red voucher's row, "已红冲（已被 … 冲销）" on a reversed voucher's; none
// otherwise.
std::optional<ReversalNote> rowReversalNote(const Json& row, const ReversalMaps& maps);

// The rows of the list (objects only) whose trimmed subject code equals `subjectCode` (all when
// none), newest first by posting time (else the date + " 00:00"); equal keys keep their order, rows
// without either come last.
Json detailRowsForDisplay(const Json& list, const std::optional<QString>& subjectCode);

// One option per subject code of the rows, labelled code + " " + name (the last row of a code
// names it), ordered by code.
QList<SubjectOption> detailSubjectOptions(const Json& list);

// "现金日记账", "银行存款日记账", "微信商户流水", "支付宝商户流水", name + "流水", "资金账户流水".
QString journalLabelOf(const QString& code, const QString& name);
// "法定" for 101, 01 and 102; "非法定" otherwise.
QString journalLegalMarkOf(const QString& code);

// The subjects a journal may be kept for, and the normal sides of every subject.
struct JournalSubjects {
    // In reply order.
    Json subjects = Json::array();
    DirectionMap directions;
};
// Of the active subjects: the money subjects; else the asset subjects named with "现金" or "存款";
// else every asset subject. Directions come from every subject, active or not.
JournalSubjects journalSubjectsOf(const Json& subjectList);

// The entries of the journal subject selector, in order (see JournalEntry).
QList<JournalEntry> journalEntries(const Json& journalSubjects);

// The first three characters, "****" and the rest from the eighth on; shorter phones as they are.
QString maskPhone(const QString& phone);
// The two lines of the header card: the profile's ledger, book type, start period and the masked
// phone, then the rule of the books.
QString headerText(const Json& profile, const QString& phone);

// The shown lines of the book rows (objects only, in order); the reversal notes name vouchers
// among `rows`.
QList<BookLine> bookLinesOf(const Json& rows, const DirectionMap& directions);

}  // namespace acct_book_text
