#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// What the book query screen shows of the books, read once from the replies (acct_book_text.h
// reads them): the rows of the general ledger, detail ledger and journal, the detail ledger's
// subject filter and the journal subject selector.
namespace acct_book_text {

// Subject code (trimmed) → the subject's normal side upper-cased ("DEBIT", "CREDIT", or whatever
// the service sent).
using DirectionMap = QHash<QString, QString>;

struct ReversalNote {
    QString text;
    // Red for a red voucher's row; blue-grey for a reversed voucher's.
    bool red = false;
    friend bool operator==(const ReversalNote&, const ReversalNote&) = default;
};

struct SubjectOption {
    QString code;
    QString label;
    friend bool operator==(const SubjectOption&, const SubjectOption&) = default;
};

// One entry of the journal subject selector: its code (as text), the closed selector's text
// (journal name + "（" + legal mark + "）") and the open list's (journal name + "（" + legal mark +
// " · " + code + "）").
struct JournalEntry {
    QString code;
    QString closedText;
    QString openText;
    friend bool operator==(const JournalEntry&, const JournalEntry&) = default;
};

// One row of the general ledger, detail ledger or journal in the words of the screen.
struct BookLine {
    // Code and name, or the date and summary.
    QString title;
    // "凭证日期 …", "摘要 …".
    QStringList titleExtras;
    // Each with two decimals.
    QString debit;
    QString credit;
    // "借", "贷" or "" (the subject's normal side).
    QString normalSide;
    // "余额 … （借）", or "—".
    QString balance;
    // The balance sits on the side opposite the subject's normal one.
    bool balanceOpposite = false;
    // "凭证号 …", "记账时间 …".
    QStringList subLines;
    std::optional<ReversalNote> reversal;
};

}  // namespace acct_book_text
