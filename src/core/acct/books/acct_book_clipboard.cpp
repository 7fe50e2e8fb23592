/*
 * Turns the reply behind an accounting book into plain text for the clipboard. The text opens with
 * the source and the period; then the trial balance follows as one bordered table, and the other
 * books as a block of lines per row. Copying and counting choose their rows through the same
 * helper, so the count agrees with the text. Columns are aligned with spaces by QString length, in
 * which a Chinese character counts as one like a Latin letter.
 */
#include "core/acct/books/acct_book_clipboard.h"

#include "core/acct/acct_clip_table.h"
#include "core/acct/books/acct_trial_wire.h"

using namespace Qt::StringLiterals;
namespace text = acct_book_text;

namespace acct_book_clip {

namespace {

// The row objects of the list in order.
Json objectsOf(const Json& list) {
    // Anything but an array gives an empty array, and entries that are not objects are dropped, so
    // the row functions get objects only.
    Json out = Json::array();
    if (list.is_array())
        for (const Json& row : list)
            if (row.is_object()) out.push_back(row);
    return out;
}

// The rows a book copies: the detail ledger filtered and newest first, the others as sent.
Json copiedRows(AcctBookType book, const Json& list, const Context& context) {
    return book == AcctBookType::detail ? text::detailRowsForDisplay(list, context.detailCode)
                                        : objectsOf(list);
}

qsizetype longest(const QStringList& lines) {
    qsizetype out = 0;
    for (const QString& line : lines) out = std::max(out, line.size());
    return out;
}

}  // namespace

QString bookSourceName(AcctBookType book, const Context& context) {
    // Only the journal can carry a subject in its name. Without a chosen code, or when the code is
    // not among the subjects, the plain 日记账 is used.
    if (book != AcctBookType::journal) return acctBookTabLabel(book);
    if (context.journalCode && context.journalSubjects.is_array()) {
        for (const Json& subject : context.journalSubjects) {
            const QString code = json::text(subject, "code");
            if (code == *context.journalCode)
                return u"日记账（"_s + text::journalLabelOf(code, json::text(subject, "name")) + u"）"_s;
        }
    }
    return u"日记账"_s;
}

QString periodText(const Context& context) {
    if (context.month) return u"%1 年 %2 月"_s.arg(context.year).arg(*context.month);
    return u"%1 年（全年）"_s.arg(context.year);
}

// The general ledger gets three lines with the balance at the end of the last one. The other books
// get a title block, the amounts, the sub-lines and a possible reversal note, with the balance
// beside the title block.
QStringList listRowClipboardLines(AcctBookType book, const Json& row, const text::ReversalMaps& maps,
                                  const text::DirectionMap& directions) {
    const QString balance = text::rowBalanceText(row);
    if (book == AcctBookType::general) {
        const QString first = text::rowTitle(row);
        const QString second =
            u"本期发生额：借 "_s + text::debitText(row) + u" 贷 "_s + text::creditText(row);
        const QString normal = text::normalDirectionText(row, directions);
        const QString direction = normal.isEmpty() ? QString() : u"正常余额方向："_s + normal;
        // The + 1 guarantees a space between direction and balance. With lengths 8 and 10 and
        // other lines of 12 and 30, the width is 30 and the gap 30 − 8 − 10 = 12, so the balance
        // ends level with the longest line.
        const qsizetype width =
            std::max({direction.size() + balance.size() + 1, first.size(), second.size()});
        return {first, second,
                direction + QString(width - direction.size() - balance.size(), u' ') + balance};
    }
    QStringList lines{text::rowTitle(row)};
    const QStringList extras = text::rowTitleExtraLines(row);
    lines << extras;
    lines << u"借 "_s + text::debitText(row) + u" 贷 "_s + text::creditText(row);
    lines << text::rowSubLines(row);
    // Added before the width is measured, so a long note also moves the balance to the right.
    if (const std::optional<text::ReversalNote> note = text::rowReversalNote(row, maps)) lines << note->text;
    // The balance starts two characters after the row's longest line, on the title block's last line.
    const qsizetype width = longest(lines);
    QString& target = lines[extras.size()];
    target += QString(width + 2 - target.size(), u' ') + balance;
    return lines;
}

QStringList trialClipboardLines(const Json& list) {
    const acct_trial::Columns columns = acct_trial::trialColumns(list);
    // Both widths are the longest text plus 2, and these starting values are the minimum, which
    // also holds for a list without rows.
    int subjectWidth = 4;
    int amountWidth = 5;
    for (const acct_trial::Row& row : columns.rows) {
        subjectWidth = std::max(subjectWidth, int(row.label.size()) + 2);
        for (const Money amount : row.amounts)
            amountWidth = std::max(amountWidth, int(acct_trial::tbMoney(amount).size()) + 2);
    }
    // The totals are measured too, as a sum can be longer than any single amount. All six amount
    // columns share the one width.
    for (const Money total : columns.totals)
        amountWidth = std::max(amountWidth, int(acct_trial::tbMoney(total).size()) + 2);
    const QList<int> amounts(6, amountWidth);
    const QList<int> widths = QList<int>{subjectWidth} + amounts;
    // A heading cell spans a debit and a credit column plus the border between them: with a width
    // of 8 that is 17. Without the + 1 the heading row would not line up with the rows below.
    const int group = 2 * amountWidth + 1;
    const auto amountCells = [](const std::array<Money, 6>& values) {
        QStringList cells;
        for (const Money value : values) cells << acct_trial::tbMoney(value);
        return cells;
    };
    QStringList lines{
        u"试算平衡结论："_s + acct_trial::trialConclusionText(columns),
        acctClipBorder(widths),
        acctClipRow({u"科目"_s, acct_trial::pairName(0), acct_trial::pairName(1), acct_trial::pairName(2)},
                    {subjectWidth, group, group, group}),
        acctClipMergedDivider(subjectWidth, amounts),
        acctClipRow({QString(), u"借"_s, u"贷"_s, u"借"_s, u"贷"_s, u"借"_s, u"贷"_s}, widths),
        acctClipBorder(widths)};
    for (const acct_trial::Row& row : columns.rows)
        lines << acctClipRow(QStringList{row.label} + amountCells(row.amounts), widths);
    lines << acctClipBorder(widths)
          << acctClipRow(QStringList{u"合计"_s} + amountCells(columns.totals), widths)
          << acctClipBorder(widths);
    return lines;
}

QString clipboardText(AcctBookType book, const Json& list, const Context& context) {
    // The empty third entry becomes the blank line between the heading and the book.
    QStringList lines{u"数据来源："_s + bookSourceName(book, context),
                      u"数据所属日期："_s + periodText(context), QString()};
    if (book == AcctBookType::trial) {
        lines << trialClipboardLines(list);
    } else {
        // The reversal maps come from every row of the reply, before the detail filter.
        const text::ReversalMaps maps = text::reversalMaps(objectsOf(list));
        const Json rows = copiedRows(book, list, context);
        for (size_t i = 0; i < rows.size(); ++i) {
            // The rule goes between rows only, so a single row has none and an empty book ends
            // after the heading.
            if (i > 0) lines << QString(73, u'-');
            lines << listRowClipboardLines(book, rows[i], maps, context.directions);
        }
    }
    return lines.join(u'\n');
}

int clipboardRowCount(AcctBookType book, const Json& list, const Context& context) {
    // The totals line counts as a row: 12 subjects give 13, and an empty trial balance still gives
    // 1.
    if (book == AcctBookType::trial) return int(acct_trial::trialColumns(list).rows.size()) + 1;
    return int(copiedRows(book, list, context).size());
}

}  // namespace acct_book_clip
