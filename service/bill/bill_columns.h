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
    // The value before discounts, fees and refunds (订单金额, 成交金额, 应发合计, 本金): the money moved
    // only where nothing else tells it, less its discounts and with its fees.
    valueAmount,
    // The money that moved after discounts, fees and refunds (实付, 到账金额, 实发工资): stored
    // before any other amount of its line, which its fees and discounts never change.
    paid,
    // The user's part of an amount shared out (人均, 每人应摊): stored before the amount it is a part of.
    share,
    // Money given back on the line (退款金额): the money moved is the amount less it.
    refund,
    // Money in and money out in columns apart.
    income,
    expense,
    balance,
    // Money taken on the line beside its amount (手续费, 服务费, 利息, 扣款合计): more money out on an
    // expense, less money in on an income, unless the line's amount holds it already.
    fee,
    discount,
    quantity,
    price,
    rate,
    // The currency of an amount (交易币种 of 交易金额, 记账币种 of 记账金额, or 币种 alone).
    currency,
    // What became of the line (交易成功, 交易关闭, 未到期): a line whose status says no money moved is
    // no transaction.
    status,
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

// A header of no known role that still names money ("补贴金额", "…额", "amount", "金额(USD)"): its
// cells are figures that could change a line's amount.
bool headerNamesMoney(QStringView cell);

// A unit in a header's brackets that is no currency ("用量（度）", "重量(kg)", "比例(%)"): its cells
// are counts or measures, never money.
bool headerNamesMeasure(QStringView cell);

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

// A cell of a column of signs: "+" (money in) or "-" (money out) in any of their forms; unknown for
// anything else.
Direction signCell(QStringView text);

// The direction an amount column's name says its money goes, where nothing on its line tells:
// 收款金额, 实发工资, 报销金额 in; 缴费金额, 应还金额, 消费额, 人均 out; unknown for a name that says
// neither (金额, 交易金额).
Direction nameDirection(QStringView name);

// What a status cell says of the money of its line.
enum class Status {
    // It moved (交易成功, 已完成, 已还款, 退款成功), or the word says nothing against it.
    moved,
    // None moved (交易关闭, 未到期, 支付失败, 已取消, 待付款).
    none,
    // All of it went back (已全额退款): on a purchase, no money moved; on the refund's own line (money
    // in), the refund did.
    refunded,
    // Part of it may have gone back (已退款(￥5.00), 部分退款, 退款中): on a purchase, the money moved
    // is not told; on the refund's own line, the refund moved.
    partlyRefunded,
};
Status statusOf(QStringView text);

// What a cell holds, as the roles of columns are told from their cells.
enum class CellKind {
    // Empty or a placeholder.
    empty,
    date,
    // A time of day alone.
    time,
    // A figure written as money: with cents, a currency, thousands commas or a DR/CR mark.
    money,
    // Another figure: a count, a whole number, more than two decimals, a long number.
    number,
    // "+" or "-" alone.
    sign,
    // A short text without digits (at most six characters): a word of a column of few words.
    word,
    text,
};
CellKind cellKind(const QString& text);

// The role of one column of a table, told by one function (columnRolesOf) from its name and cells.
struct ColumnVerdict {
    // Nothing for a column of no role (text beside the line, an empty column).
    std::optional<ColumnRole> role;
    // The role was told by its cells (the name is not one of the table's).
    bool byCells = false;
    // A direction column of "+" and "-".
    bool signs = false;
    // A column of figures of money, or of direction words beside unsigned amounts, whose role is not
    // known: no line of its table can be read safely, and the bill is not imported.
    bool unknown = false;
    // Its name says money but its cells held no figure: a figure that turns up further down its
    // table fails its line.
    bool moneyByName = false;
};

// The roles of a table's columns, from its header's cells and the first rows under it:
// - a name of the table of roles (columnRoles, roleOfHeader) gives its role (a direction column's
//   cells may still show it is one of signs);
// - a column whose header's unit is a measure (度, kg) holds counts;
// - a column of no named role is known by its cells: dates on most rows a date; money on most rows
//   (or some, under a name that says money) a figure column: the amount where the table names none
//   (a value before discounts or in another currency is none) and it is the only one, else of no
//   known role; a column of few distinct short words, each a direction word (收款, 进账, 出账 …) or a
//   sign (+, -), a direction column; each a status word (交易成功, 交易关闭), a status column; two or
//   three short words that each look like a direction (收方, 付方) beside amounts that carry no sign
//   and no other direction, a direction column of no known word;
// - where nothing else is money, one charge named by its end alone (电费, 话费) is the amount.
// Answers one verdict per header cell.
QList<ColumnVerdict> columnRolesOf(const QStringList& header, const QList<QStringList>& rows);

// Why a bill is not imported for a column whose role is not known: "无法确定「人均」列的含义，未导入".
QString unknownColumnReason(const QStringList& header, int column);

}  // namespace bill
