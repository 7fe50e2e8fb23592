#pragma once

#include "base/json_util.h"

#include <QString>
#include <optional>

// Register rows of simple books and plain registers as the service sends them (loosely typed
// objects: any member may be missing or of another type), read into what the books screens show;
// the register a record category maps to; and the book-type word. All pure: inputs are never
// changed, nothing throws.
//
// "The text of" a member below is its text form (json::text), "" when missing or null.

// The three plain registers of third-tier (BASIC) books.
namespace acct_registers {
inline const QString kVoucherPasteBook = QStringLiteral("收支凭证粘贴簿");
inline const QString kPurchaseSalesBook = QStringLiteral("进货销货登记簿");
inline const QString kTaxDeviceRecord = QStringLiteral("税控装置记录");
}  // namespace acct_registers

// Whether the trimmed text of the value names one of the three plain registers.
bool acctIsBasicBookName(const Json& value);

// "FULL", "SIMPLE" or "BASIC" from the trimmed, upper-cased text of the value; "" for anything else.
QString acctNormalizeBookType(const Json& value);

// The register of a category from the category-to-register map, or "". The category is trimmed
// ("" gives ""); rows that are not objects are skipped; a row matches on its trimmed "category"
// and its direction ("is_expense": a bool as it is, anything else, a missing one too, is
// expense unless its text reads as the integer 0). The first matching row decides: its trimmed
// "book" when that is a plain register, else "" without looking further.
QString acctBookForCategory(const Json& rows, const QString& category, bool isExpense);

// A sorted copy: by the text of "date", larger first (plain text order, so a row without a date
// comes last), then by "id" read as an integer (0 when it does not read), larger first.
Json acctBookRowsNewestFirst(const Json& rows);

// Where a row came from: "record", "import", "voucher", "report" or "manual". A "source" of
// record or import (any case, trimmed) decides; otherwise "origin", or "source" when there is no
// "origin", read the same way with voucher and report allowed too; anything else is "manual".
QString acctBookRowOrigin(const Json& row);

// Only hand entries ("manual") may be corrected.
bool acctBookRowReadOnly(const Json& row);
// Whether the service takes a correction of the row: a hand entry with an id, not corrected yet
// ("corrected" true) and not in a closed month ("period_closed" true).
bool acctBookRowCorrectable(const Json& row);

// The text of "id" read as an integer; none when it does not read.
std::optional<qint64> acctBookRowId(const Json& row);

// "change_count": a number cut to an integer, anything else its trimmed text read as an
// integer; 0 when that fails or is negative.
qint64 acctBookRowChangeCount(const Json& row);

// "来源：…" by origin.
QString acctBookRowSourceText(const Json& row);

// The line under a row by origin: the voucher number, the record hint, the direction of a hand
// entry, or "". A hand entry of a simple-book register (`book`) takes its direction from the
// register: 经营收入账 收入, 经营费用账 and 商品（材料）购进账 支出, the others none.
QString acctBookRowSubtitle(const Json& row, const QString& book = QString());

// What the row says about corrections: "更正自：…" when it corrects another row of `rows` (found
// by id; its date and summary, or "原记录 #N" when it is not there or has neither), "已被更正（…）"
// when a later row corrects it, else "".
QString acctBookCorrectionText(const Json& row, const Json& rows);

// "INCOME" for the trimmed, upper-cased text "INCOME" or "收入"; "EXPENSE" for anything else.
QString acctBasicNormalizeDirection(const Json& value);

// "收入" or "支出" by acctBasicNormalizeDirection.
QString acctBasicDirectionLabel(const Json& value);
