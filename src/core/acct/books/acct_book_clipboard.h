#pragma once

#include "base/json_util.h"
#include "core/acct/books/acct_book_query.h"
#include "core/acct/books/acct_book_text.h"

#include <QString>
#include <QStringList>
#include <optional>

// The shown book as plain text for the clipboard: a two-line heading (which book, which period),
// then the rows in the words of the screen, or the trial balance drawn with "+", "-" and "|".
// Widths count UTF-16 code units (a Chinese character counts 1): the text is for a fixed-width view.
namespace acct_book_clip {

// What the text depends on besides the reply.
struct Context {
    int year = 0;
    std::optional<int> month;
    // Journal subjects in reply order and the chosen code.
    Json journalSubjects = Json::array();
    std::optional<QString> journalCode;
    std::optional<QString> detailCode;
    acct_book_text::DirectionMap directions;
};

// "总分类账", "明细分类账", "试算平衡", "日记账（<journal name>）" or "日记账" without a chosen subject.
QString bookSourceName(AcctBookType book, const Context& context);
// "2024 年 3 月" or "2024 年（全年）".
QString periodText(const Context& context);

// The lines of one row of the general ledger, detail ledger or journal.
QStringList listRowClipboardLines(AcctBookType book, const Json& row,
                                  const acct_book_text::ReversalMaps& maps,
                                  const acct_book_text::DirectionMap& directions);
// The conclusion line and the table of the trial balance.
QStringList trialClipboardLines(const Json& list);

// The whole text of one book from its reply's list.
QString clipboardText(AcctBookType book, const Json& list, const Context& context);
// The book rows that text holds: the trial balance's subjects plus its totals row, the detail
// rows after the subject filter, the row objects of the general ledger and journal.
int clipboardRowCount(AcctBookType book, const Json& list, const Context& context);

}  // namespace acct_book_clip
