#pragma once

// Bills made whole from parts whose reading is known: each line after a header says what the
// service must make of it (stored with its amount, direction and description, failed, or skipped
// with its reason). The same rows are written as CSV text, TAB text or a workbook, in UTF-8 with or
// without a byte-order mark or in UTF-16 after its mark, with LF or CRLF line ends; the truth of a
// cell follows what each form can carry (a TAB or line break inside a cell becomes a blank where the
// form cannot hold it, a quote opens a field only in CSV).

#include "bill_fixtures.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringEncoder>
#include <QStringList>
#include <QTime>
#include <iterator>
#include <optional>

namespace bill_lines {

enum class Form { csv, tab, workbook };
enum class Layout {
    // 交易时间, 收/支, 金额 and three description columns.
    direction,
    // 日期 and 时间 apart, 收入 then 支出 apart.
    split,
    // The same with 支出 before 收入.
    splitExpenseFirst,
    // One signed amount, a category column, no direction.
    signedAmount,
    // A transaction kind, a direction kind, a category and a counterpart.
    kinds,
    // One amount without signs beside a running balance that may be negative, no direction word:
    // the balance's change tells each row's direction (the first row's, which no row before
    // checks, is money out).
    balance,
    // The second table of every bill: its own header, the balance before the amount.
    account,
    // A card's amount in the transaction's currency and the yuan posted, each with its currency
    // column (人民币 or CNY, JPY, USD): the yuan are stored.
    currencies,
    // A hand-kept sheet: the direction word under 类别, or under a column of no known name.
    wordElsewhere,
    // Signed amounts beside transaction kinds known (消费, 代发工资) and not (网银转出, 跨行汇入),
    // money in written with "+" or without.
    kindsSigned,
    // A card's 交易日, 记账日 and 交易描述, its amounts marked DR (out) or CR (in).
    debitCredit,
    // A bank's 借方发生额 before 贷方发生额.
    ledgerSides,
    // A brokerage's 资金流水: 发生日期 as digits, a kind, quantity, price and fee beside the signed
    // 发生金额 (which holds the fee: quantity times price with it) and a running balance.
    brokerage,
    // An order export: 下单时间, quantity, price, freight and discount beside 实付金额.
    order,
    // 交易金额 beside a 手续费 column: money out is the amount with the fee, money in without it.
    fee,
    // 金额 beside a 服务费 and a running balance that shows, row by row, whether the amount holds
    // the charge (the first row's, which no row before checks, does not).
    serviceCharge,
    // An order export's 订单金额 and 优惠 beside 实付: what was paid is stored.
    paid,
    // A shared-expense sheet: 总金额 of the group, 人数 and 人均: the user's share is stored.
    share,
    // A payroll slip: 应发合计, 扣款合计 and 实发工资: the net pay is stored, as money in.
    payroll,
    // 金额 beside 到账金额: what arrived is stored (0.00 arrived: nothing moved).
    received,
    // A 交易状态 column: 交易关闭, and 已全额退款 on a purchase, mean no money moved (skipped);
    // 已全额退款 on the refund's own line is the refund; 退款中 on a purchase leaves the money moved
    // untold (failed).
    status,
    // Unsigned amounts beside a "+/-" column of signs; a row whose amount is signed the other way
    // fails.
    signColumn,
    // 收款 and 付款 under 收付类别.
    collectPay,
    // 进账 and 出账 under 进出.
    inOut,
    // A bank's 借方发生额(USD) and 贷方发生额(USD): no yuan, every figure fails.
    foreignLedger,
    // 支出(USD) and 收入(美元): no yuan, every figure fails.
    foreignInOut,
    // Plain bills whose columns' names are not the table's: a collection code's 收款时间 and
    // 收款金额 (money in), a utility bill's 缴费日期 and 缴费金额 (out), a reimbursement sheet's
    // 报销日期, 报销金额 (in) and 审批状态 (待审批: nothing moved yet), an instalment plan's 还款日,
    // 本金, 利息, 应还金额 (out) and 还款状态 (未到期: skipped), a member app's 消费时间, 消费额 (out)
    // and 余额.
    collection,
    utility,
    reimbursement,
    instalment,
    memberApp,
    // A figure column whose role is not known (补贴), and a direction column of words no one knows
    // (收方, 付方) beside unsigned amounts: the bill is not imported, its reason naming the column.
    unknownFigure,
    unknownDirection,
};
inline constexpr Layout kLayouts[] = {Layout::direction,
                                      Layout::split,
                                      Layout::splitExpenseFirst,
                                      Layout::signedAmount,
                                      Layout::kinds,
                                      Layout::balance,
                                      Layout::currencies,
                                      Layout::wordElsewhere,
                                      Layout::kindsSigned,
                                      Layout::debitCredit,
                                      Layout::ledgerSides,
                                      Layout::brokerage,
                                      Layout::order,
                                      Layout::fee,
                                      Layout::serviceCharge,
                                      Layout::paid,
                                      Layout::share,
                                      Layout::payroll,
                                      Layout::received,
                                      Layout::status,
                                      Layout::signColumn,
                                      Layout::collectPay,
                                      Layout::inOut,
                                      Layout::foreignLedger,
                                      Layout::foreignInOut,
                                      Layout::collection,
                                      Layout::utility,
                                      Layout::reimbursement,
                                      Layout::instalment,
                                      Layout::memberApp,
                                      Layout::unknownFigure,
                                      Layout::unknownDirection};
// What a description cell holds.
enum class Text { plain, tab, quoteAtStart, quoteInside, comma, lineBreak, blank, placeholder };
inline constexpr Text kTexts[] = {Text::plain, Text::tab,       Text::quoteAtStart, Text::quoteInside,
                                  Text::comma, Text::lineBreak, Text::blank,        Text::placeholder};
// How an amount is written.
enum class Figure { plain, yuanSign, thousands, yuanSignThousands };
inline constexpr Figure kFigures[] = {Figure::plain, Figure::yuanSign, Figure::thousands,
                                      Figure::yuanSignThousands};
// How a negative figure is written: "-12.50", "(12.50)", "¥-12.50" (the sign after the yuan sign),
// "−12.50" (the typographic minus) and "－12.50" (the full-width one). With a yuan sign figure,
// "-" gives "-¥12.50".
enum class Negative { minus, brackets, signAfterYuan, mathMinus, fullWidthMinus };
inline constexpr Negative kNegatives[] = {Negative::minus, Negative::brackets, Negative::signAfterYuan,
                                          Negative::mathMinus, Negative::fullWidthMinus};
// How the text of a text bill is encoded.
enum class Encoding { utf8, utf8Bom, utf16le, utf16be };

struct Cell {
    QString text;
    // A workbook writes a number or a date-time cell where these are set; text otherwise.
    std::optional<double> number;
    std::optional<QDateTime> when;
    // CSV writes it as it stands, never quoted (a quote at its start is left open).
    bool raw = false;
};

// What the service must make of a line.
struct Truth {
    enum class Outcome { stored, failed, skipped } outcome = Outcome::stored;
    // For a skipped line: its reason exactly; for a failed one: empty (any reason will do).
    QString reason;
    // A stored line: "HH:mm", cents, direction and description.
    QString time;
    qint64 cents = 0;
    bool isExpense = true;
    QString description;
};

struct Row {
    // Empty for a blank line.
    QList<Cell> cells;
    // Lines before a header (a title) and the headers themselves have none.
    std::optional<Truth> truth;
    // A CSV truth of its own where CSV reads the row otherwise (a quote left open).
    std::optional<Truth> csvTruth;
};

// A row with the line number the written form gives it.
struct NumberedTruth {
    int line = 0;
    Truth truth;
};

struct Written {
    QByteArray bytes;
    QList<NumberedTruth> lines;
};

inline QString figureText(qint64 cents, Figure figure, std::optional<Negative> negative = std::nullopt) {
    const qint64 whole = cents / 100;
    QString yuan = QString::number(whole);
    if (figure == Figure::thousands || figure == Figure::yuanSignThousands)
        for (qsizetype at = yuan.size() - 3; at > 0; at -= 3) yuan.insert(at, u',');
    QString text = yuan + u'.' + QStringLiteral("%1").arg(cents % 100, 2, 10, QChar(u'0'));
    const bool yuanSign = figure == Figure::yuanSign || figure == Figure::yuanSignThousands;
    if (!negative) return yuanSign ? u'¥' + text : text;
    switch (*negative) {
        case Negative::minus:
            return (yuanSign ? QStringLiteral("-¥") : QStringLiteral("-")) + text;
        case Negative::brackets:
            return u'(' + (yuanSign ? u'¥' + text : text) + u')';
        case Negative::signAfterYuan:
            return QStringLiteral("¥-") + text;
        case Negative::mathMinus:
            return (yuanSign ? QStringLiteral("¥") : QString()) + QChar(0x2212) + text;
        case Negative::fullWidthMinus:
            return (yuanSign ? QStringLiteral("¥") : QString()) + QChar(0xFF0D) + text;
    }
    return text;
}

inline QString descriptionText(Text text, int i) {
    switch (text) {
        case Text::plain:
            return QStringLiteral("午饭%1").arg(i);
        case Text::tab:
            return QStringLiteral("午饭%1\t同事").arg(i);
        case Text::quoteAtStart:
            return QStringLiteral("\"特价\"钢化膜%1").arg(i);
        case Text::quoteInside:
            return QStringLiteral("6.1\" 钢化膜%1").arg(i);
        case Text::comma:
            return QStringLiteral("苹果,香蕉%1").arg(i);
        case Text::lineBreak:
            return QStringLiteral("第一行%1\n第二行").arg(i);
        case Text::blank:
            return QString();
        case Text::placeholder:
            return QStringLiteral("/");
    }
    return {};
}

// A cell's text as the service gets it from `form`: a CSV field as written (a TAB is a blank),
// elsewhere TABs and line breaks are blanks; trimmed.
inline QString asRead(Form form, QString text) {
    for (QChar& c : text)
        if (c == u'\t' || (form != Form::csv && (c == u'\n' || c == u'\r'))) c = u' ';
    return text.trimmed();
}

inline bool isPlaceholder(const QString& text) {
    return text.isEmpty() || text == QStringLiteral("/") || text == QStringLiteral("-");
}

// The description of a stored row: the description cells that say something, in column order,
// each once, joined by a blank.
inline QString descriptionOf(Form form, const QStringList& cells) {
    QStringList parts;
    for (const QString& cell : cells) {
        const QString read = asRead(form, cell);
        if (!isPlaceholder(read) && !parts.contains(read)) parts << read;
    }
    return parts.join(u' ');
}

inline QStringList headerOf(Layout layout) {
    const auto names = [](std::initializer_list<const char16_t*> list) {
        QStringList out;
        for (const char16_t* name : list) out << QString::fromUtf16(name);
        return out;
    };
    switch (layout) {
        case Layout::direction:
            return names({u"交易时间", u"收/支", u"金额(元)", u"交易对方", u"商品", u"备注"});
        case Layout::split:
            return names({u"日期", u"时间", u"收入", u"支出", u"摘要"});
        case Layout::splitExpenseFirst:
            return names({u"日期", u"时间", u"支出", u"收入", u"摘要"});
        case Layout::signedAmount:
            return names({u"交易时间", u"金额", u"分类", u"备注"});
        case Layout::kinds:
            return names({u"记账日期", u"交易类型", u"收支类型", u"交易金额", u"类别", u"商户名称", u"备注"});
        case Layout::balance:
            return names({u"交易时间", u"金额", u"余额", u"备注"});
        case Layout::account:
            return names({u"交易时间", u"对方户名", u"收/支", u"账户余额", u"交易金额"});
        case Layout::currencies:
            return names(
                {u"交易日期", u"记账日期", u"交易摘要", u"交易币种", u"交易金额", u"记账币种", u"记账金额"});
        case Layout::wordElsewhere:
            return names({u"日期", u"项目", u"金额", u"经手人", u"类别", u"标记"});
        case Layout::kindsSigned:
            return names({u"交易日期", u"交易类型", u"交易金额", u"摘要", u"对方户名"});
        case Layout::debitCredit:
            return names({u"交易日", u"记账日", u"交易描述", u"交易金额"});
        case Layout::ledgerSides:
            return names({u"交易日期", u"交易时间", u"借方发生额", u"贷方发生额", u"摘要"});
        case Layout::brokerage:
            return names({u"发生日期", u"业务名称", u"证券名称", u"成交数量", u"成交价格", u"手续费",
                          u"发生金额", u"资金余额"});
        case Layout::order:
            return names({u"订单号", u"下单时间", u"商品名称", u"数量", u"单价", u"运费", u"优惠金额",
                          u"实付金额", u"订单状态"});
        case Layout::fee:
            return names({u"交易日期", u"收/支", u"交易金额", u"手续费", u"备注"});
        case Layout::serviceCharge:
            return names({u"交易时间", u"收/支", u"金额", u"服务费", u"余额", u"摘要"});
        case Layout::paid:
            return names({u"订单号", u"下单时间", u"商品名称", u"订单金额", u"优惠", u"实付"});
        case Layout::share:
            return names({u"日期", u"项目", u"总金额", u"人数", u"人均"});
        case Layout::payroll:
            return names({u"发放日期", u"姓名", u"项目", u"应发合计", u"扣款合计", u"实发工资"});
        case Layout::received:
            return names({u"交易时间", u"收/支", u"金额", u"到账金额", u"备注"});
        case Layout::status:
            return names({u"交易时间", u"商品", u"收/支", u"金额", u"交易状态"});
        case Layout::signColumn:
            return names({u"交易时间", u"+/-", u"金额", u"备注"});
        case Layout::collectPay:
            return names({u"交易时间", u"收付类别", u"金额", u"交易对方", u"备注"});
        case Layout::inOut:
            return names({u"日期", u"进出", u"金额", u"摘要"});
        case Layout::foreignLedger:
            return names({u"交易日期", u"摘要", u"借方发生额(USD)", u"贷方发生额(USD)"});
        case Layout::foreignInOut:
            return names({u"日期", u"摘要", u"支出(USD)", u"收入(美元)"});
        case Layout::collection:
            return names({u"收款时间", u"付款人", u"收款金额", u"收款方式", u"备注"});
        case Layout::utility:
            return names({u"缴费日期", u"户号", u"缴费项目", u"用量(度)", u"缴费金额"});
        case Layout::reimbursement:
            return names({u"报销日期", u"报销事由", u"报销金额", u"审批状态"});
        case Layout::instalment:
            return names({u"期数", u"还款日", u"本金", u"利息", u"应还金额", u"还款状态", u"备注"});
        case Layout::memberApp:
            return names({u"消费时间", u"门店", u"消费额", u"积分", u"余额", u"备注"});
        case Layout::unknownFigure:
            return names({u"交易时间", u"收/支", u"金额", u"补贴", u"备注"});
        case Layout::unknownDirection:
            return names({u"交易时间", u"流向", u"金额", u"备注"});
    }
    return {};
}

// The columns of a row's day, of its amount (the expense column where income and expense are
// apart) and of one of its texts: where a total writes its figure and a dated subtotal its word.
struct KeyColumns {
    int date = 0;
    int amount = 1;
    int text = 1;
};
inline KeyColumns keyColumnsOf(Layout layout) {
    switch (layout) {
        case Layout::direction:
            return {0, 2, 4};
        case Layout::split:
            return {0, 3, 4};
        case Layout::splitExpenseFirst:
            return {0, 2, 4};
        case Layout::signedAmount:
            return {0, 1, 3};
        case Layout::kinds:
            return {0, 3, 6};
        case Layout::balance:
            return {0, 1, 3};
        case Layout::account:
            return {0, 4, 1};
        case Layout::currencies:
            return {0, 6, 2};
        case Layout::wordElsewhere:
            return {0, 2, 1};
        case Layout::kindsSigned:
            return {0, 2, 3};
        case Layout::debitCredit:
            return {0, 3, 2};
        case Layout::ledgerSides:
            return {0, 2, 4};
        case Layout::brokerage:
            return {0, 6, 2};
        case Layout::order:
            return {1, 7, 2};
        case Layout::fee:
            return {0, 2, 4};
        case Layout::serviceCharge:
            return {0, 2, 5};
        case Layout::paid:
            return {1, 5, 2};
        case Layout::share:
            return {0, 4, 1};
        case Layout::payroll:
            return {0, 5, 2};
        case Layout::received:
            return {0, 3, 4};
        case Layout::status:
            return {0, 3, 1};
        case Layout::signColumn:
            return {0, 2, 3};
        case Layout::collectPay:
            return {0, 2, 4};
        case Layout::inOut:
            return {0, 2, 3};
        case Layout::foreignLedger:
        case Layout::foreignInOut:
            return {0, 2, 1};
        case Layout::collection:
            return {0, 2, 4};
        case Layout::utility:
            return {0, 4, 2};
        case Layout::reimbursement:
            return {0, 2, 1};
        case Layout::instalment:
            return {1, 4, 6};
        case Layout::memberApp:
            return {0, 2, 5};
        case Layout::unknownFigure:
            return {0, 2, 4};
        case Layout::unknownDirection:
            return {0, 2, 3};
    }
    return {};
}

// Layouts whose rows carry a direction word, where one row says 不计收支.
inline bool hasDirection(Layout layout) {
    switch (layout) {
        case Layout::direction:
        case Layout::kinds:
        case Layout::account:
        case Layout::fee:
        case Layout::serviceCharge:
        case Layout::received:
        case Layout::status:
        case Layout::collectPay:
        case Layout::inOut:
            return true;
        default:
            return false;
    }
}

inline bool isSplit(Layout layout) {
    return layout == Layout::split || layout == Layout::splitExpenseFirst || layout == Layout::ledgerSides ||
           layout == Layout::foreignLedger || layout == Layout::foreignInOut;
}

// Tables whose figures are in another currency only: every row with a figure fails.
inline bool isForeign(Layout layout) {
    return layout == Layout::foreignLedger || layout == Layout::foreignInOut;
}

// Tables whose every row moves money one way: out (true) or in (false); nothing for tables that
// tell each row's direction.
inline std::optional<bool> fixedDirection(Layout layout) {
    switch (layout) {
        case Layout::currencies:
        case Layout::order:
        case Layout::paid:
        case Layout::share:
        case Layout::utility:
        case Layout::instalment:
        case Layout::memberApp:
            return true;
        case Layout::payroll:
        case Layout::collection:
        case Layout::reimbursement:
            return false;
        default:
            return std::nullopt;
    }
}

// Tables that write money out with a minus (in each of its forms).
inline bool signsOut(Layout layout) {
    return layout == Layout::signedAmount || layout == Layout::kindsSigned || layout == Layout::brokerage;
}

// Tables that keep a running balance beside their amounts.
inline bool keepsBalance(Layout layout) {
    return layout == Layout::balance || layout == Layout::account || layout == Layout::brokerage ||
           layout == Layout::serviceCharge || layout == Layout::memberApp;
}

// Tables whose rows' words could say the other way than their balance moved.
inline bool wordsBesideBalance(Layout layout) {
    return layout == Layout::account || layout == Layout::serviceCharge || layout == Layout::brokerage;
}

// The reason a bill of the layout is not imported at all; nothing for one that is read.
inline std::optional<QString> refusalOf(Layout layout) {
    if (layout == Layout::unknownFigure) return QStringLiteral("无法确定「补贴」列的含义，未导入");
    if (layout == Layout::unknownDirection) return QStringLiteral("无法确定「流向」列的含义，未导入");
    return std::nullopt;
}

inline QList<Cell> textCells(const QStringList& texts) {
    QList<Cell> cells;
    for (const QString& text : texts) cells << Cell{text, std::nullopt, std::nullopt};
    return cells;
}

// One transaction: `i` makes its minute and counterpart its own (a copy of it is a duplicate).
struct Transaction {
    int i = 0;
    QDate day;
    Text text = Text::plain;
    Figure figure = Figure::plain;
    bool isExpense = true;
    // The money the row moved: the amount stored.
    qint64 cents = 0;
    // The amount cell holds this instead of the figure (an unreadable row).
    std::optional<QString> amountText;
    // The direction cell holds this instead (a row outside income and expense).
    std::optional<QString> directionText;
    // How the negative figures of the row are written (a signed amount, a balance).
    Negative negative = Negative::minus;
    // Where income and expense stand apart: the other amount cell says "0.00" rather than nothing;
    // or holds an amount too (a row that could be read two ways).
    bool zeroBeside = false;
    bool bothAmounts = false;
    // The counterpart cell instead of "商户<i>", written as it stands (see Cell::raw).
    std::optional<QString> counterpart;
    // The account's balance after the row, in cents (negative: overdrawn), where the table keeps one:
    // set by the bill as its rows move it.
    qint64 balanceCents = 0;
    // Where a card lists both: the currencies of the amount and of the yuan posted ("" as the row's
    // place in the bill gives them), and an amount in yuan that differs from the one posted.
    std::optional<QString> tradeCurrency;
    std::optional<QString> postedCurrency;
    std::optional<qint64> tradeCents;
    // Where the direction word stands elsewhere: a second word that says the other way.
    bool wordsDisagree = false;
    // Where the table keeps a balance: the balance moved by this much more than the amount says, or
    // the other way than its words say.
    qint64 balanceOff = 0;
    bool balanceTheOtherWay = false;
    // Where a column of signs stands beside the amount: the amount is signed the other way.
    bool signDisagrees = false;
    // The status column's word ("" as the row's place in the bill gives it).
    std::optional<QString> status;
};

// What one bill's transaction writes where the layout asks, by its place `i` in the bill.
inline QString tradeCurrencyOf(const Transaction& t) {
    static const QStringList currencies{QStringLiteral("CNY"), QStringLiteral("JPY"), QStringLiteral("USD")};
    return t.tradeCurrency.value_or(currencies[t.i % 3]);
}

// The fee of a row where the layout has one: 0, 1.00 or 2.00 by its place.
inline qint64 feeOf(const Transaction& t) {
    return t.cents > 0 ? (t.i % 3) * 100 : 0;
}

// The status word of a row where the layout has a status column, and what it makes of the row.
inline QString statusOf(Layout layout, const Transaction& t) {
    if (t.status) return *t.status;
    switch (layout) {
        case Layout::status:
            if (t.i % 5 == 3) return QStringLiteral("交易关闭");
            if (t.i % 7 == 4) return QStringLiteral("已全额退款");
            if (t.i % 11 == 6) return QStringLiteral("退款中");
            return QStringLiteral("交易成功");
        case Layout::reimbursement:
            return t.i % 5 == 3 ? QStringLiteral("待审批") : QStringLiteral("已报销");
        case Layout::instalment:
            return t.i % 4 == 3 ? QStringLiteral("未到期") : QStringLiteral("已还款");
        default:
            return {};
    }
}
inline QString statusNameOf(Layout layout) {
    switch (layout) {
        case Layout::status:
            return QStringLiteral("交易状态");
        case Layout::reimbursement:
            return QStringLiteral("审批状态");
        case Layout::instalment:
            return QStringLiteral("还款状态");
        default:
            return {};
    }
}

// What the service must make of a row that stores nothing, by what its cells say; nothing for a row
// that stores its money. A status that says no money moved skips the row before anything else is
// read; a word of money given back does so only on a purchase.
inline std::optional<Truth> truthWithoutRecord(Layout layout, const Transaction& t) {
    const QString status = statusOf(layout, t);
    const auto skipped = [](const QString& reason) {
        return Truth{Truth::Outcome::skipped, reason, {}, 0, true, {}};
    };
    const Truth failed{Truth::Outcome::failed, {}, {}, 0, true, {}};
    const bool noMoney = status == QStringLiteral("交易关闭") || status == QStringLiteral("待审批") ||
                         status == QStringLiteral("未到期");
    if (noMoney) return skipped(QStringLiteral("「%1」为%2，已跳过").arg(statusNameOf(layout), status));
    const bool foreignOnly =
        layout == Layout::currencies && t.postedCurrency && tradeCurrencyOf(t) != QStringLiteral("CNY");
    const bool twoYuan = layout == Layout::currencies && t.tradeCents && *t.tradeCents != t.cents;
    if (t.amountText || t.bothAmounts || foreignOnly || twoYuan || t.wordsDisagree || t.signDisagrees ||
        isForeign(layout))
        return failed;
    if (t.cents == 0) return skipped(QStringLiteral("金额为 0，已跳过"));
    if (t.directionText) return skipped(QStringLiteral("不计收支，已跳过"));
    if (t.isExpense && status == QStringLiteral("已全额退款"))
        return skipped(QStringLiteral("「交易状态」为已全额退款，已跳过"));
    if (t.isExpense && status == QStringLiteral("退款中")) return failed;
    if (t.balanceOff != 0 || t.balanceTheOtherWay) return failed;
    return std::nullopt;
}

// The money a row moves its balance by (money in positive), as its truth has it.
inline qint64 balanceMoveOf(Layout layout, const Transaction& t) {
    if (truthWithoutRecord(layout, t)) {
        // A row the balance proves wrong still moved the account: by what the balance says.
        if (t.balanceOff == 0 && !t.balanceTheOtherWay) return 0;
    }
    const qint64 moved = t.cents + t.balanceOff;
    return (t.isExpense != t.balanceTheOtherWay) ? -moved : moved;
}

// Layouts whose rows write their day alone, without a time.
inline bool writesTime(Layout layout) {
    switch (layout) {
        case Layout::fee:
        case Layout::share:
        case Layout::payroll:
        case Layout::inOut:
        case Layout::foreignLedger:
        case Layout::foreignInOut:
        case Layout::utility:
        case Layout::reimbursement:
        case Layout::instalment:
            return false;
        default:
            return true;
    }
}

inline Row transactionRow(Form form, Layout layout, const Transaction& t) {
    const QTime time = QTime(8, 0).addSecs(60 * t.i);
    const QDateTime when(t.day, time);
    const QString whenText = when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const bool signedFigure = signsOut(layout) && t.isExpense;
    const std::optional<Negative> sign = signedFigure ? std::optional<Negative>(t.negative) : std::nullopt;
    const qint64 fee = feeOf(t);
    // The amount cell's own figure: the money moved, but for a fee beside it, which money out adds
    // to it and money in takes from it (unless the balance shows the amount holding it).
    qint64 amountCents = t.cents;
    const bool feeInside = layout == Layout::serviceCharge && t.i % 2 == 1;
    if ((layout == Layout::fee || (layout == Layout::serviceCharge && !feeInside)) && t.cents > 0)
        amountCents = t.isExpense ? t.cents - fee : t.cents + fee;
    QString figure = figureText(amountCents, t.figure, sign);
    // Money in beside signed money out: every other one says "+".
    if (signsOut(layout) && !t.isExpense && t.i % 2 == 1) figure = u'+' + figure;
    if (layout == Layout::debitCredit && t.i % 2 == 0) figure += u' ';
    if (layout == Layout::debitCredit) figure += t.isExpense ? QStringLiteral("DR") : QStringLiteral("CR");
    // Beside a column of signs every other amount carries its own sign, the same (or, on a row that
    // fails, the other) way.
    if (layout == Layout::signColumn && (t.i % 4 == 1 || t.signDisagrees) && t.cents > 0)
        figure = ((t.isExpense != t.signDisagrees) ? QStringLiteral("-") : QStringLiteral("+")) + figure;
    Cell amount{t.amountText.value_or(figure), std::nullopt, std::nullopt};
    // A workbook keeps a plain figure as a number.
    if (!t.amountText && t.figure == Figure::plain && form == Form::workbook &&
        layout != Layout::debitCredit && (!signedFigure || t.negative == Negative::minus) &&
        !figure.startsWith(u'+') && !(layout == Layout::signColumn && figure.startsWith(u'-')))
        amount.number = double(signedFigure ? -amountCents : amountCents) / 100.0;
    const QString counterpart = t.counterpart.value_or(QStringLiteral("商户%1").arg(t.i));
    const QString described = descriptionText(t.text, t.i);
    const QString direction =
        t.directionText.value_or(t.isExpense ? QStringLiteral("支出") : QStringLiteral("收入"));
    const auto text = [](const QString& value) { return Cell{value, std::nullopt, std::nullopt}; };
    const auto plain = [&](qint64 cents) { return text(figureText(cents, Figure::plain)); };
    const auto balance = [&] {
        return text(t.balanceCents < 0 ? figureText(-t.balanceCents, Figure::thousands, t.negative)
                                       : figureText(t.balanceCents, Figure::thousands));
    };
    const QString day = t.day.toString(Qt::ISODate);
    Row row;
    QStringList descriptionCells;
    switch (layout) {
        case Layout::direction:
            row.cells = {
                Cell{whenText, std::nullopt,
                     form == Form::workbook && t.i % 2 == 0 ? std::optional<QDateTime>(when) : std::nullopt},
                text(direction),
                amount,
                text(counterpart),
                text(described),
                text(QStringLiteral("/"))};
            descriptionCells = {counterpart, described, QStringLiteral("/")};
            break;
        case Layout::split:
        case Layout::splitExpenseFirst:
        case Layout::ledgerSides:
        case Layout::foreignLedger:
        case Layout::foreignInOut: {
            // The other amount cell is left empty (a workbook writes no cell there), or says 0.00;
            // or holds a figure of its own.
            Cell other = text(t.zeroBeside ? QStringLiteral("0.00") : QString());
            if (t.bothAmounts) other = text(figureText(t.cents + 100, Figure::plain));
            const Cell& income = t.isExpense ? other : amount;
            const Cell& expense = t.isExpense ? amount : other;
            const QString summary = t.text == Text::blank         ? QString()
                                    : t.text == Text::placeholder ? described
                                                                  : counterpart + u' ' + described;
            if (layout == Layout::foreignLedger || layout == Layout::foreignInOut) {
                row.cells = {text(day), text(summary), expense, income};
                descriptionCells = {summary};
                break;
            }
            const bool incomeFirst = layout == Layout::split;
            row.cells = {text(day), text(time.toString(QStringLiteral("HH:mm:ss"))),
                         incomeFirst ? income : expense, incomeFirst ? expense : income, text(summary)};
            descriptionCells = {summary};
            break;
        }
        case Layout::signedAmount:
            row.cells = {text(whenText), amount, text(QStringLiteral("交通")), text(described)};
            descriptionCells = {described};
            break;
        case Layout::kinds:
            row.cells = {text(whenText), text(QStringLiteral("商户消费")), text(direction),
                         amount,         text(QStringLiteral("餐饮")),     text(counterpart),
                         text(described)};
            descriptionCells = {counterpart, described};
            break;
        case Layout::balance:
            row.cells = {text(whenText), amount, balance(), text(described)};
            descriptionCells = {described};
            break;
        case Layout::account:
            row.cells = {text(whenText), text(counterpart), text(direction), balance(), amount};
            row.cells[1].raw = t.counterpart.has_value();
            descriptionCells = {counterpart};
            break;
        case Layout::currencies: {
            // The amount in another currency is a figure of its own; in yuan it is the posted one,
            // or another where the row says two.
            // Some foreign rows write no currency at all: the posted amount is the yuan.
            const QString trade = tradeCurrencyOf(t);
            const bool unwritten = t.i % 6 == 5 && !t.postedCurrency;
            Cell tradeAmount = amount;
            if (trade != QStringLiteral("CNY") && !t.amountText)
                tradeAmount = text(figureText(t.cents * 20 + 7, Figure::thousands));
            else if (t.tradeCents)
                tradeAmount = plain(*t.tradeCents);
            row.cells = {text(whenText),
                         text(t.day.addDays(1).toString(Qt::ISODate)),
                         text(described),
                         text(unwritten ? QString() : trade),
                         tradeAmount,
                         text(unwritten ? QString()
                                        : t.postedCurrency.value_or(t.i % 2 == 0 ? QStringLiteral("人民币")
                                                                                 : QStringLiteral("CNY"))),
                         amount};
            descriptionCells = {described};
            break;
        }
        case Layout::wordElsewhere: {
            // The word under 类别, or under 标记 beside a category that says none.
            const bool marked = t.i % 4 == 1 && !t.wordsDisagree;
            const QString word = t.isExpense ? QStringLiteral("支出") : QStringLiteral("收入");
            const QString mark = t.isExpense ? QStringLiteral("支") : QStringLiteral("收");
            const QString otherMark = t.isExpense ? QStringLiteral("收") : QStringLiteral("支");
            row.cells = {text(whenText),
                         text(described),
                         amount,
                         text(QStringLiteral("自己")),
                         text(marked ? QStringLiteral("日常") : word),
                         text(t.wordsDisagree ? otherMark
                              : marked        ? mark
                                              : QString())};
            descriptionCells = {described};
            break;
        }
        case Layout::kindsSigned: {
            const QString kind =
                t.isExpense ? (t.i % 2 == 1 ? QStringLiteral("消费") : QStringLiteral("网银转出"))
                            : (t.i % 4 == 1 ? QStringLiteral("代发工资") : QStringLiteral("跨行汇入"));
            row.cells = {text(whenText), text(kind), amount, text(described), text(counterpart)};
            descriptionCells = {counterpart, described};
            break;
        }
        case Layout::debitCredit:
            row.cells = {text(whenText), text(t.day.addDays(1).toString(Qt::ISODate)), text(described),
                         amount};
            descriptionCells = {described};
            break;
        case Layout::brokerage: {
            // A trade's amount holds its fee: quantity 1 at the price that comes to the amount with
            // the fee (out: price and fee; in: price less the fee). A transfer has neither.
            const bool trade = t.isExpense || t.i % 2 == 1;
            const QString kind =
                t.isExpense ? QStringLiteral("证券买入")
                            : (t.i % 2 == 1 ? QStringLiteral("证券卖出") : QStringLiteral("银证转入"));
            const qint64 tradeFee = trade && t.cents > 500 ? 500 : 0;
            const qint64 value = t.isExpense ? t.cents - tradeFee : t.cents + tradeFee;
            row.cells = {text(when.toString(QStringLiteral("yyyyMMdd HHmmss"))),
                         text(kind),
                         text(described),
                         text(trade ? QStringLiteral("1") : QStringLiteral("0")),
                         text(trade ? figureText(value, Figure::plain) + u'0' : QStringLiteral("0.000")),
                         plain(tradeFee),
                         amount,
                         balance()};
            descriptionCells = {described};
            break;
        }
        case Layout::order:
            row.cells = {text(QStringLiteral("88%1").arg(t.i, 6, 10, QChar(u'0'))),
                         text(whenText),
                         text(described),
                         text(QStringLiteral("2")),
                         plain(t.cents / 2),
                         text(QStringLiteral("6.00")),
                         text(QStringLiteral("5.00")),
                         amount,
                         text(QStringLiteral("已完成"))};
            descriptionCells = {described};
            break;
        case Layout::fee:
            row.cells = {text(day), text(direction), amount,
                         text(fee > 0 ? figureText(fee, Figure::plain)
                                      : (t.i % 2 ? QStringLiteral("0.00") : QString())),
                         text(described)};
            descriptionCells = {described};
            break;
        case Layout::serviceCharge:
            row.cells = {text(whenText), text(direction), amount, plain(fee), balance(), text(described)};
            descriptionCells = {described};
            break;
        case Layout::paid: {
            const qint64 discount = (t.i % 3) * 500;
            row.cells = {text(QStringLiteral("66%1").arg(t.i, 6, 10, QChar(u'0'))),
                         text(whenText),
                         text(described),
                         plain(t.cents + discount),
                         plain(discount),
                         amount};
            descriptionCells = {described};
            break;
        }
        case Layout::share: {
            const int people = 2 + t.i % 3;
            row.cells = {text(day), text(described), plain(t.cents * people), text(QString::number(people)),
                         amount};
            descriptionCells = {described};
            break;
        }
        case Layout::payroll: {
            const qint64 deducted = (t.i % 4) * 100 + 50;
            row.cells = {text(day),       text(QStringLiteral("员工")),
                         text(described), plain(t.cents + deducted),
                         plain(deducted), amount};
            descriptionCells = {described};
            break;
        }
        case Layout::received:
            row.cells = {text(whenText), text(direction),
                         plain(t.cents > 0 ? t.cents + (t.i % 2) * 50 : 2000), amount, text(described)};
            descriptionCells = {described};
            break;
        case Layout::status:
            row.cells = {text(whenText), text(described), text(direction), amount, text(statusOf(layout, t))};
            descriptionCells = {described};
            break;
        case Layout::signColumn:
            row.cells = {text(whenText), text(t.isExpense ? QStringLiteral("-") : QStringLiteral("+")),
                         amount, text(described)};
            descriptionCells = {described};
            break;
        case Layout::collectPay:
            row.cells = {
                text(whenText),
                text(t.directionText.value_or(t.isExpense ? QStringLiteral("付款") : QStringLiteral("收款"))),
                amount, text(counterpart), text(described)};
            descriptionCells = {counterpart, described};
            break;
        case Layout::inOut:
            row.cells = {
                text(day),
                text(t.directionText.value_or(t.isExpense ? QStringLiteral("出账") : QStringLiteral("进账"))),
                amount, text(described)};
            descriptionCells = {described};
            break;
        case Layout::collection:
            row.cells = {text(whenText), text(QStringLiteral("顾客%1").arg(t.i)), amount,
                         text(t.i % 2 ? QStringLiteral("微信") : QStringLiteral("支付宝")), text(described)};
            descriptionCells = {described};
            break;
        case Layout::utility:
            row.cells = {text(day), text(QStringLiteral("3301000123")), text(described),
                         text(QString::number(100 + t.i)), amount};
            descriptionCells = {described};
            break;
        case Layout::reimbursement:
            row.cells = {text(day), text(described), amount, text(statusOf(layout, t))};
            descriptionCells = {described};
            break;
        case Layout::instalment: {
            const qint64 interest = t.cents > 100 ? 100 + t.i % 7 : 0;
            row.cells = {text(QStringLiteral("%1/36").arg(t.i + 1)),
                         text(day),
                         plain(t.cents - interest),
                         plain(interest),
                         amount,
                         text(statusOf(layout, t)),
                         text(described)};
            descriptionCells = {described};
            break;
        }
        case Layout::memberApp:
            row.cells = {text(whenText), text(QStringLiteral("门店")),
                         amount,         text(QString::number(t.cents / 100)),
                         balance(),      text(described)};
            descriptionCells = {described};
            break;
        case Layout::unknownFigure:
            row.cells = {text(whenText), text(direction), amount, plain(300 + t.i), text(described)};
            descriptionCells = {described};
            break;
        case Layout::unknownDirection:
            row.cells = {text(whenText), text(t.isExpense ? QStringLiteral("付方") : QStringLiteral("收方")),
                         amount, text(described)};
            descriptionCells = {described};
            break;
    }
    Truth truth;
    if (const std::optional<Truth> none = truthWithoutRecord(layout, t)) {
        truth = *none;
    } else {
        truth.time = writesTime(layout) ? time.toString(QStringLiteral("HH:mm")) : QStringLiteral("00:00");
        truth.cents = t.cents;
        truth.isExpense = t.isExpense;
        truth.description = descriptionOf(form, descriptionCells);
    }
    row.truth = truth;
    return row;
}

// The rows of one bill. A title, the first table's header, every description cell kind with every
// way of writing an amount (an expense's sign in each of its forms where the layout signs them), a
// row listed twice, a row whose amount says nothing, a row outside income and expense (where the
// layout has a direction), income and expense both filled (where they stand apart), a row only in
// other currencies and one of two different yuan figures (where a card lists both), two words for
// two directions (where the word stands elsewhere), a row whose balance moved by another amount (and
// one the other way than its words, where it has words) where the table keeps a balance, a row
// signed against its sign column, a row of 0.00, the header again, a subtotal named by its span
// (本页小计) and a dated one, a blank line, totals and a note. Then, after a blank line, a second table
// with a header of its own whose balance stands before its amount and whose counterpart may look like
// a figure; its last rows are one whose counterpart opens a quote that never closes (CSV cannot read
// it; the rows after it are read as ever) and two plain rows. Where a table keeps a balance, each
// row's balance is the one before it moved by the row's money (as its truth has it).
inline QList<Row> billRows(Form form, Layout layout, QDate day) {
    QList<Row> rows;
    rows << Row{textCells({QStringLiteral("交易明细导出")}), std::nullopt, std::nullopt};
    rows << Row{textCells(headerOf(layout)), std::nullopt, std::nullopt};
    int i = 0;
    qint64 sum = 0;
    qint64 running = 100000;
    const auto add = [&](Transaction t, Layout in) {
        t.day = day;
        t.i = i++;
        running += balanceMoveOf(in, t);
        t.balanceCents = running;
        rows << transactionRow(form, in, t);
        return t;
    };
    const std::optional<bool> fixed = fixedDirection(layout);
    std::optional<Transaction> first;
    for (const Text text : kTexts) {
        for (const Figure figure : kFigures) {
            const bool large = figure == Figure::thousands || figure == Figure::yuanSignThousands;
            const qint64 cents = (large ? 123456 + 1000 * i : 1250 + 7 * i) + i % 3;
            // A table without signs or words holds money one way alone.
            const bool isExpense = fixed.value_or(i % 3 != 2);
            const Transaction made = add({.text = text,
                                          .figure = figure,
                                          .isExpense = isExpense,
                                          .cents = cents,
                                          .negative = kNegatives[i % std::size(kNegatives)],
                                          .zeroBeside = i % 2 == 1},
                                         layout);
            if (!first) first = made;
            sum += cents;
        }
    }
    // The same purchase listed twice: two records (beside a balance, the balance moved again).
    Transaction again = *first;
    running += balanceMoveOf(layout, again);
    again.balanceCents = running;
    rows << transactionRow(form, layout, again);
    // Beside a balance (right after a row read whole, which the balance checks them against): a row
    // whose balance moved by more than its amount, and one whose balance moved the other way than
    // its words say.
    if (keepsBalance(layout)) {
        add({.text = Text::plain, .isExpense = fixed.value_or(true), .cents = 3100, .balanceOff = 300},
            layout);
        if (wordsBesideBalance(layout))
            add({.text = Text::plain, .isExpense = true, .cents = 3200, .balanceTheOtherWay = true}, layout);
    }
    add({.text = Text::plain, .isExpense = true, .cents = 100, .amountText = QStringLiteral("很多")}, layout);
    if (hasDirection(layout))
        add({.text = Text::plain,
             .isExpense = true,
             .cents = 500,
             .directionText = QStringLiteral("不计收支")},
            layout);
    if (isSplit(layout)) {
        add({.text = Text::plain, .isExpense = true, .cents = 4550, .bothAmounts = true}, layout);
        add({.text = Text::plain, .isExpense = false, .cents = 30000, .bothAmounts = true}, layout);
    }
    if (layout == Layout::currencies) {
        add({.text = Text::plain,
             .cents = 8880,
             .tradeCurrency = QStringLiteral("USD"),
             .postedCurrency = QStringLiteral("USD")},
            layout);
        add({.text = Text::plain, .cents = 9800, .tradeCurrency = QStringLiteral("CNY"), .tradeCents = 10000},
            layout);
    }
    if (layout == Layout::wordElsewhere) {
        add({.text = Text::plain, .isExpense = true, .cents = 2600, .wordsDisagree = true}, layout);
        add({.text = Text::plain, .isExpense = false, .cents = 2700, .wordsDisagree = true}, layout);
    }
    if (layout == Layout::signColumn) {
        add({.text = Text::plain, .isExpense = true, .cents = 3300, .signDisagrees = true}, layout);
        add({.text = Text::plain, .isExpense = false, .cents = 3400, .signDisagrees = true}, layout);
    }
    // Nothing moved: "0.00" (with its sign or mark where the layout writes one).
    add({.text = Text::plain, .figure = Figure::plain, .isExpense = fixed.value_or(i % 2 == 0), .cents = 0},
        layout);
    rows << Row{textCells(headerOf(layout)),
                Truth{Truth::Outcome::skipped, QStringLiteral("重复表头，已跳过")}, std::nullopt};
    add({.text = Text::comma,
         .figure = Figure::yuanSignThousands,
         .isExpense = fixed.value_or(false),
         .cents = 200000},
        layout);
    const KeyColumns key = keyColumnsOf(layout);
    QStringList subtotal(headerOf(layout).size());
    subtotal[0] = QStringLiteral("本页小计");
    subtotal[key.amount] = figureText(sum, Figure::plain);
    rows << Row{textCells(subtotal), Truth{Truth::Outcome::skipped, QStringLiteral("合计行，已跳过")},
                std::nullopt};
    // A subtotal on a date of its own: a total still, never a line.
    QStringList dated(headerOf(layout).size());
    dated[key.date] = day.toString(Qt::ISODate);
    dated[key.text] = QStringLiteral("小计");
    dated[key.amount] = figureText(sum, Figure::thousands);
    rows << Row{textCells(dated), Truth{Truth::Outcome::skipped, QStringLiteral("合计行，已跳过")},
                std::nullopt};
    rows << Row{};
    // Totals: the word in the first cell, the sum under the amount.
    QStringList totals(headerOf(layout).size());
    totals[0] = QStringLiteral("合计");
    totals[key.amount] = figureText(sum, Figure::yuanSignThousands);
    rows << Row{textCells(totals), Truth{Truth::Outcome::skipped, QStringLiteral("合计行，已跳过")},
                std::nullopt};
    rows << Row{textCells({QStringLiteral("说明：以上数据仅供参考，请以实际到账为准")}),
                Truth{Truth::Outcome::skipped, QStringLiteral("非交易行，已跳过")}, std::nullopt};

    // The second table.
    rows << Row{};
    rows << Row{textCells(headerOf(Layout::account)), std::nullopt, std::nullopt};
    running = 1234567;
    add({.isExpense = true, .cents = 50000}, Layout::account);
    add({.isExpense = false, .cents = 30000}, Layout::account);
    add({.isExpense = true, .cents = 750, .counterpart = QStringLiteral("7")}, Layout::account);
    add({.isExpense = true, .cents = 1800, .negative = Negative::brackets, .balanceOff = 200},
        Layout::account);
    add({.isExpense = false, .cents = 2100, .balanceTheOtherWay = true}, Layout::account);
    // No quote at a field's start may follow the one left open: figures without thousands.
    add({.isExpense = true, .cents = 1300, .counterpart = QStringLiteral("\"未闭合的备注")}, Layout::account);
    rows.last().csvTruth = Truth{Truth::Outcome::failed, {}, {}, 0, true, {}};
    add({.isExpense = true, .cents = 1400}, Layout::account);
    add({.isExpense = false, .cents = 1500}, Layout::account);
    return rows;
}

// CSV as the exports write it: a field is quoted only when it holds a comma or a line break or
// begins with a quote (its quotes doubled); a quote elsewhere and a TAB stay as they are.
inline QString csvField(const Cell& cell) {
    const QString& text = cell.text;
    if (cell.raw || (!text.contains(u',') && !text.contains(u'\n') && !text.startsWith(u'"'))) return text;
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

inline QByteArray encoded(const QString& text, Encoding encoding) {
    switch (encoding) {
        case Encoding::utf8:
            return text.toUtf8();
        case Encoding::utf8Bom:
            return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
        case Encoding::utf16le: {
            QStringEncoder encoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
            return encoder.encode(text);
        }
        case Encoding::utf16be: {
            QStringEncoder encoder(QStringEncoder::Utf16BE, QStringEncoder::Flag::WriteBom);
            return encoder.encode(text);
        }
    }
    return {};
}

inline Written writeText(Form form, const QList<Row>& rows, Encoding encoding, bool crlf) {
    Written out;
    QString text;
    int line = 1;
    const QString end = crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    for (const Row& row : rows) {
        QStringList fields;
        for (const Cell& cell : row.cells)
            fields << (form == Form::csv ? csvField(cell) : asRead(form, cell.text));
        QString written = fields.join(form == Form::csv ? u',' : u'\t');
        if (row.truth)
            out.lines << NumberedTruth{line, form == Form::csv && row.csvTruth ? *row.csvTruth : *row.truth};
        line += 1 + int(written.count(u'\n'));
        if (crlf) written.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        text += written + end;
    }
    out.bytes = encoded(text, encoding);
    return out;
}

inline Written writeWorkbook(const QString& path, const QList<Row>& rows) {
    Written out;
    out.bytes = bill_fixtures::writeWorkbook(path, [&](lxw_workbook* book) {
        lxw_worksheet* sheet = workbook_add_worksheet(book, "账单");
        lxw_format* dateFormat = bill_fixtures::numberFormat(book, "yyyy-mm-dd hh:mm:ss");
        for (int r = 0; r < rows.size(); ++r) {
            const Row& row = rows[r];
            if (row.truth) out.lines << NumberedTruth{r + 1, *row.truth};
            for (int c = 0; c < row.cells.size(); ++c) {
                const Cell& cell = row.cells[c];
                if (cell.when) {
                    lxw_datetime at{cell.when->date().year(),   cell.when->date().month(),
                                    cell.when->date().day(),    cell.when->time().hour(),
                                    cell.when->time().minute(), double(cell.when->time().second())};
                    worksheet_write_datetime(sheet, lxw_row_t(r), lxw_col_t(c), &at, dateFormat);
                } else if (cell.number) {
                    worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), *cell.number, nullptr);
                } else if (!cell.text.isEmpty()) {
                    bill_fixtures::writeText(sheet, r, c, cell.text);
                }
            }
        }
    });
    return out;
}

}  // namespace bill_lines
