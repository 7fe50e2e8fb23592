#pragma once

#include "base/json_util.h"
#include "core/acct/books/acct_books.h"

// The register rows and totals as the service sends them, read into what the books page shows,
// and the request body of a row.

// "本账册合计：" + all + "　（凭证汇总 " + voucher + " + 手工登记 " + manual + "）", each with two
// decimals, or "—" when missing or no number (a negative manual part reads " − 手工登记 " and its
// size); "" when the totals are no object or empty. Totals
// that carry "income" and "expense" (registers of both directions) read "本账册合计：收入 " + income +
// "　支出 " + expense + "\n收支差额 " + their difference instead.
QString acctBooksTotalsText(const Json& totals);
// The words of a simple-book row's origin badge ("凭证汇总", "报表汇总", "流水登记", "发票导入"),
// "" for a hand-made row.
QString acctBooksOriginBadge(const Json& row);
// The row's "attachment_id" read as an integer (its text form); none when it does not read.
std::optional<qint64> acctBooksAttachmentId(const Json& row);

// The first line of a row: its date, an ideographic space and its summary.
QString acctBooksRowTitle(const Json& row);
// The row's "amount" as sent.
QString acctBooksRowAmount(const Json& row);
// What the correction of a row starts with.
AcctBookRowTexts acctBooksRowTexts(const Json& row);

// One row of `rows` read once for a register `book` of simple books, or of plain registers when
// `basic` (source lines, no badge).
AcctBookRow acctBookRowOf(const Json& row, const Json& rows, bool basic, const QString& book);

// The request body of a new row, or of a correction of the row `correctOf`.
Json acctBookEntryBody(const QString& phone, qint64 ledgerId, const QString& book, bool basic,
                       const AcctBookEntry& entry, std::optional<qint64> correctOf = std::nullopt);

struct AcctBooksController::Wire {
    Json rows = Json::array();
    Json totals = Json::object();
};
