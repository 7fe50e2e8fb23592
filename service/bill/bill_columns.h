#pragma once

// The columns of a bill: the roles a header's column can have, with the names banks, cards, payment
// apps, brokerages, shops and hand-kept sheets give them, in one table; and what a cell of figures
// or of direction words says. Every column of a header is accounted for by it: a column of a known
// role, a column whose name says money but no known role (its figures could change a line's
// amount), or one whose text may still carry a direction word.

#include "base/money.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

namespace bill {

enum class ColumnRole {
    // A date or a date and time (a second one may carry the time the first lacks).
    date,
    // Its cells are direction words: 收入, 支出, 收, 支, 借, 贷, …
    direction,
    // The transaction's kind (消费, 代发工资, 红包): a hint for the category, and a direction only
    // where the kind is known to be one.
    kind,
    // The money the line moved, signed or not.
    amount,
    // The amount posted to the account in yuan (记账金额), beside the amount in the currency the
    // transaction was made in: the one stored.
    postedAmount,
    // The amount in the transaction's own currency (原币金额): never stored beside another.
    foreignAmount,
    // The value before discounts, fees and refunds (订单金额, 成交金额): stored only where nothing
    // else tells the money moved.
    valueAmount,
    // Money in and money out in columns apart.
    income,
    expense,
    balance,
    fee,
    discount,
    quantity,
    price,
    rate,
    // The currency of an amount (交易币种 of 交易金额, 记账币种 of 记账金额, or 币种 alone).
    currency,
    category,
    counterpart,
    goods,
    remark,
};

struct ColumnRoleNames {
    ColumnRole role;
    // Best first: where two columns could take the role, the better-named one does.
    QStringList names;
};

// The table of roles and their names.
const QList<ColumnRoleNames>& columnRoles();

// A header cell reduced for comparison: no blanks or colons, no unit in brackets ("金额（元）"),
// lower case; a name in two languages by its Chinese ("交易日 Trans Date" is 交易日).
QString headerKey(QStringView cell);

// The role of one of the table's names, as a header cell writes it; nothing for any other text.
std::optional<ColumnRole> roleOfName(QStringView cell);

// The role a header cell names: one of the table's names, else a name holding a word that says it
// ("交易后余额" a balance, "手续费金额" a fee, "原币币种" a currency, "成交单价" a price, "委托数量" a
// quantity, "优惠券抵扣" a discount) or ending in 费 (a fee); nothing for a name of no known role.
std::optional<ColumnRole> roleOfHeader(QStringView cell);

// A header of no known role that still names money ("退款金额", "…额", "amount"): its cells are
// figures that could change a line's amount.
bool headerNamesMoney(QStringView cell);

// A cell text that stands for nothing: empty, "/", "-", "—", "无", "null" and their like.
bool isPlaceholder(const QString& text);

// Whether a role's cells are figures of money.
bool isFigureRole(ColumnRole role);

// "CNY" for the yuan (人民币, RMB, CNY, 元, ¥), the currency's own text otherwise (upper case: "USD",
// "日元"); "" for nothing or a placeholder.
QString currencyOf(QStringView text);

// The currency a header names in its unit or its words: "金额（元）" and "人民币金额" "CNY",
// "金额(USD)" "USD"; "" when it names none.
QString headerCurrency(QStringView cell);

// A figure of money as a cell writes it.
struct Figure {
    enum class Sign {
        // No sign written.
        none,
        // "-8", "(8.00)", "¥-8", "−8".
        minus,
        // "+8".
        plus,
        // "8.00 DR": money out; "8.00 CR": money in.
        debit,
        credit,
    };
    // Signed: negative for minus and debit.
    Money value;
    Sign sign = Sign::none;
    // As currencyOf gives it, from a code or a sign the cell writes ("USD 120.00", "3,000 JPY",
    // "$12", "¥8", "8元"); "" when it writes none.
    QString currency;
    // The currency is only a sign several currencies write (¥, $): a currency column says better.
    bool sharedSign = false;
};

// "12.50", "¥1,234.00", "-8", "¥-8", "-¥8", "8.00-", "(8.00)", "+3 元", "USD 120.00", "3,000JPY",
// "32.00 DR", "99.00 CR", full-width digits and signs; nothing for anything else (words, an
// exponent, a sign written twice).
std::optional<Figure> readFigure(QStringView text);

// What a cell's word says of a line's direction.
enum class Direction { expense, income, neutral, unknown };

// A direction word, whatever column it stands in: 收入, 支出, 收, 支, 转入, 转出, 借, 贷, 借方,
// 贷方, 已收入, 已支出, DR, CR, …; unknown for any other text.
Direction directionWord(QStringView text);

// A cell of a direction column: its direction words, neutral words (不计收支, a placeholder) and the
// longer forms that name one of them ("收入-退款"); unknown for anything else.
Direction directionCell(QStringView text);

// A transaction kind known to move money one way (消费, 取现, 分期手续费 out; 退款, 工资, 结息 in)
// or between the user's own accounts (还款: neutral); unknown for every other kind.
Direction kindDirection(QStringView text);

}  // namespace bill
