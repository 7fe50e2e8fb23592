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
    // One amount without signs beside a balance that may be negative, no direction: all expenses.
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
    // 发生金额 and a balance.
    brokerage,
    // An order export: 下单时间, quantity, price, freight and discount beside 实付金额.
    order,
};
inline constexpr Layout kLayouts[] = {Layout::direction,    Layout::split,         Layout::splitExpenseFirst,
                                      Layout::signedAmount, Layout::kinds,         Layout::balance,
                                      Layout::currencies,   Layout::wordElsewhere, Layout::kindsSigned,
                                      Layout::debitCredit,  Layout::ledgerSides,   Layout::brokerage,
                                      Layout::order};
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
    switch (layout) {
        case Layout::direction:
            return {QStringLiteral("交易时间"), QStringLiteral("收/支"), QStringLiteral("金额(元)"),
                    QStringLiteral("交易对方"), QStringLiteral("商品"),  QStringLiteral("备注")};
        case Layout::split:
            return {QStringLiteral("日期"), QStringLiteral("时间"), QStringLiteral("收入"),
                    QStringLiteral("支出"), QStringLiteral("摘要")};
        case Layout::splitExpenseFirst:
            return {QStringLiteral("日期"), QStringLiteral("时间"), QStringLiteral("支出"),
                    QStringLiteral("收入"), QStringLiteral("摘要")};
        case Layout::signedAmount:
            return {QStringLiteral("交易时间"), QStringLiteral("金额"), QStringLiteral("分类"),
                    QStringLiteral("备注")};
        case Layout::kinds:
            return {QStringLiteral("记账日期"), QStringLiteral("交易类型"), QStringLiteral("收支类型"),
                    QStringLiteral("交易金额"), QStringLiteral("类别"),     QStringLiteral("商户名称"),
                    QStringLiteral("备注")};
        case Layout::balance:
            return {QStringLiteral("交易时间"), QStringLiteral("金额"), QStringLiteral("余额"),
                    QStringLiteral("备注")};
        case Layout::account:
            return {QStringLiteral("交易时间"), QStringLiteral("对方户名"), QStringLiteral("收/支"),
                    QStringLiteral("账户余额"), QStringLiteral("交易金额")};
        case Layout::currencies:
            return {QStringLiteral("交易日期"), QStringLiteral("记账日期"), QStringLiteral("交易摘要"),
                    QStringLiteral("交易币种"), QStringLiteral("交易金额"), QStringLiteral("记账币种"),
                    QStringLiteral("记账金额")};
        case Layout::wordElsewhere:
            return {QStringLiteral("日期"),   QStringLiteral("项目"), QStringLiteral("金额"),
                    QStringLiteral("经手人"), QStringLiteral("类别"), QStringLiteral("标记")};
        case Layout::kindsSigned:
            return {QStringLiteral("交易日期"), QStringLiteral("交易类型"), QStringLiteral("交易金额"),
                    QStringLiteral("摘要"), QStringLiteral("对方户名")};
        case Layout::debitCredit:
            return {QStringLiteral("交易日"), QStringLiteral("记账日"), QStringLiteral("交易描述"),
                    QStringLiteral("交易金额")};
        case Layout::ledgerSides:
            return {QStringLiteral("交易日期"), QStringLiteral("交易时间"), QStringLiteral("借方发生额"),
                    QStringLiteral("贷方发生额"), QStringLiteral("摘要")};
        case Layout::brokerage:
            return {QStringLiteral("发生日期"), QStringLiteral("业务名称"), QStringLiteral("证券名称"),
                    QStringLiteral("成交数量"), QStringLiteral("成交价格"), QStringLiteral("手续费"),
                    QStringLiteral("发生金额"), QStringLiteral("资金余额")};
        case Layout::order:
            return {QStringLiteral("订单号"),   QStringLiteral("下单时间"), QStringLiteral("商品名称"),
                    QStringLiteral("数量"),     QStringLiteral("单价"),     QStringLiteral("运费"),
                    QStringLiteral("优惠金额"), QStringLiteral("实付金额"), QStringLiteral("订单状态")};
    }
    return {};
}

// The column a total's figure stands under (the expense column where income and expense are apart).
inline int amountColumnOf(Layout layout) {
    switch (layout) {
        case Layout::direction:
            return 2;
        case Layout::split:
            return 3;
        case Layout::splitExpenseFirst:
            return 2;
        case Layout::signedAmount:
            return 1;
        case Layout::kinds:
            return 3;
        case Layout::balance:
            return 1;
        case Layout::account:
            return 4;
        case Layout::currencies:
            return 6;
        case Layout::wordElsewhere:
            return 2;
        case Layout::kindsSigned:
            return 2;
        case Layout::debitCredit:
            return 3;
        case Layout::ledgerSides:
            return 2;
        case Layout::brokerage:
            return 6;
        case Layout::order:
            return 7;
    }
    return 1;
}

inline bool hasDirection(Layout layout) {
    return layout == Layout::direction || layout == Layout::kinds || layout == Layout::account;
}

inline bool isSplit(Layout layout) {
    return layout == Layout::split || layout == Layout::splitExpenseFirst || layout == Layout::ledgerSides;
}

// Tables whose amounts carry no sign and no word says a direction: every row is money out.
inline bool allExpenses(Layout layout) {
    return layout == Layout::balance || layout == Layout::currencies || layout == Layout::order;
}

// Tables that write money out with a minus (in each of its forms).
inline bool signsOut(Layout layout) {
    return layout == Layout::signedAmount || layout == Layout::kindsSigned || layout == Layout::brokerage;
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
    // The account's balance after the row, in cents (negative: overdrawn).
    qint64 balanceCents = 0;
    // Where a card lists both: the currencies of the amount and of the yuan posted ("" as the row's
    // place in the bill gives them), and an amount in yuan that differs from the one posted.
    std::optional<QString> tradeCurrency;
    std::optional<QString> postedCurrency;
    std::optional<qint64> tradeCents;
    // Where the direction word stands elsewhere: a second word that says the other way.
    bool wordsDisagree = false;
};

// What one bill's transaction writes where the layout asks, by its place `i` in the bill.
inline QString tradeCurrencyOf(const Transaction& t) {
    static const QStringList currencies{QStringLiteral("CNY"), QStringLiteral("JPY"), QStringLiteral("USD")};
    return t.tradeCurrency.value_or(currencies[t.i % 3]);
}

inline Row transactionRow(Form form, Layout layout, const Transaction& t) {
    const QTime time = QTime(8, 0).addSecs(60 * t.i);
    const QDateTime when(t.day, time);
    const QString whenText = when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const bool signedFigure = signsOut(layout) && t.isExpense;
    const std::optional<Negative> sign = signedFigure ? std::optional<Negative>(t.negative) : std::nullopt;
    QString figure = figureText(t.cents, t.figure, sign);
    // Money in beside signed money out: every other one says "+".
    if (signsOut(layout) && !t.isExpense && t.i % 2 == 1) figure = u'+' + figure;
    if (layout == Layout::debitCredit && t.i % 2 == 0) figure += u' ';
    if (layout == Layout::debitCredit) figure += t.isExpense ? QStringLiteral("DR") : QStringLiteral("CR");
    Cell amount{t.amountText.value_or(figure), std::nullopt, std::nullopt};
    // A workbook keeps a plain figure as a number.
    if (!t.amountText && t.figure == Figure::plain && form == Form::workbook &&
        layout != Layout::debitCredit && (!signedFigure || t.negative == Negative::minus) &&
        !figure.startsWith(u'+'))
        amount.number = double(signedFigure ? -t.cents : t.cents) / 100.0;
    const QString counterpart = t.counterpart.value_or(QStringLiteral("商户%1").arg(t.i));
    const QString described = descriptionText(t.text, t.i);
    const QString direction =
        t.directionText.value_or(t.isExpense ? QStringLiteral("支出") : QStringLiteral("收入"));
    const auto text = [](const QString& value) { return Cell{value, std::nullopt, std::nullopt}; };
    const auto balance = [&] {
        return text(t.balanceCents < 0 ? figureText(-t.balanceCents, Figure::thousands, t.negative)
                                       : figureText(t.balanceCents, Figure::thousands));
    };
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
        case Layout::ledgerSides: {
            // The other amount cell is left empty (a workbook writes no cell there), or says 0.00;
            // or holds a figure of its own.
            Cell other = text(t.zeroBeside ? QStringLiteral("0.00") : QString());
            if (t.bothAmounts) other = text(figureText(t.cents + 100, Figure::plain));
            const Cell& income = t.isExpense ? other : amount;
            const Cell& expense = t.isExpense ? amount : other;
            const bool incomeFirst = layout == Layout::split;
            row.cells = {text(t.day.toString(Qt::ISODate)), text(time.toString(QStringLiteral("HH:mm:ss"))),
                         incomeFirst ? income : expense, incomeFirst ? expense : income,
                         text(t.text == Text::blank         ? QString()
                              : t.text == Text::placeholder ? described
                                                            : counterpart + u' ' + described)};
            descriptionCells = {row.cells[4].text};
            break;
        }
        case Layout::signedAmount:
            row.cells = {text(whenText), amount, text(QStringLiteral("交通")), text(described)};
            descriptionCells = {row.cells[3].text};
            break;
        case Layout::kinds:
            row.cells = {text(whenText), text(QStringLiteral("商户消费")), text(direction),
                         amount,         text(QStringLiteral("餐饮")),     text(counterpart),
                         text(described)};
            descriptionCells = {counterpart, described};
            break;
        case Layout::balance:
            row.cells = {text(whenText), amount, balance(), text(described)};
            descriptionCells = {row.cells[3].text};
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
                tradeAmount = text(figureText(*t.tradeCents, Figure::plain));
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
            const QString kind =
                t.isExpense ? QStringLiteral("证券买入")
                            : (t.i % 2 == 1 ? QStringLiteral("证券卖出") : QStringLiteral("银证转入"));
            row.cells = {text(when.toString(QStringLiteral("yyyyMMdd HHmmss"))),
                         text(kind),
                         text(described),
                         text(QStringLiteral("100")),
                         text(QStringLiteral("12.340")),
                         text(QStringLiteral("5.00")),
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
                         text(figureText(t.cents / 2, Figure::plain)),
                         text(QStringLiteral("6.00")),
                         text(QStringLiteral("5.00")),
                         amount,
                         text(QStringLiteral("已完成"))};
            descriptionCells = {described};
            break;
    }
    // Rows that no cell of theirs can settle: a figure only in other currencies, two figures in
    // yuan, two words for two directions.
    const bool foreignOnly =
        layout == Layout::currencies && t.postedCurrency && tradeCurrencyOf(t) != QStringLiteral("CNY");
    const bool twoYuan = layout == Layout::currencies && t.tradeCents && *t.tradeCents != t.cents;
    Truth truth;
    if (t.amountText || t.bothAmounts || foreignOnly || twoYuan || t.wordsDisagree) {
        truth.outcome = Truth::Outcome::failed;
    } else if (t.cents == 0) {
        truth.outcome = Truth::Outcome::skipped;
        truth.reason = QStringLiteral("金额为 0，已跳过");
    } else if (t.directionText) {
        truth.outcome = Truth::Outcome::skipped;
        truth.reason = QStringLiteral("不计收支，已跳过");
    } else {
        truth.time = time.toString(QStringLiteral("HH:mm"));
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
// two directions (where the word stands elsewhere), a row of 0.00, the header again, a subtotal named by its
// span (本页小计), a blank line, totals and a note. Then, after a blank line, a second table with a header of
// its own whose balance stands before its amount and whose counterpart may look like a figure; its last rows
// are one whose counterpart opens a quote that never closes (CSV cannot read it; the rows after it are read
// as ever) and two plain rows.
inline QList<Row> billRows(Form form, Layout layout, QDate day) {
    QList<Row> rows;
    rows << Row{textCells({QStringLiteral("交易明细导出")}), std::nullopt, std::nullopt};
    rows << Row{textCells(headerOf(layout)), std::nullopt, std::nullopt};
    int i = 0;
    qint64 sum = 0;
    const auto add = [&](Transaction t, Layout in) {
        t.day = day;
        t.i = i++;
        rows << transactionRow(form, in, t);
    };
    for (const Text text : kTexts) {
        for (const Figure figure : kFigures) {
            const bool large = figure == Figure::thousands || figure == Figure::yuanSignThousands;
            const qint64 cents = (large ? 123456 + 1000 * i : 1250 + 7 * i) + i % 3;
            // A table without signs or words holds expenses alone.
            const bool isExpense = allExpenses(layout) || i % 3 != 2;
            const qint64 balance = (i % 4 == 0 ? -1 : 1) * (3000 + 100 * i);
            add({.text = text,
                 .figure = figure,
                 .isExpense = isExpense,
                 .cents = cents,
                 .negative = kNegatives[i % std::size(kNegatives)],
                 .zeroBeside = i % 2 == 1,
                 .balanceCents = balance},
                layout);
            sum += cents;
        }
    }
    // The same purchase listed twice: two records.
    Row twice = rows[2];
    rows << twice;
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
    // Nothing moved: "0.00" (with its sign or mark where the layout writes one).
    add({.text = Text::plain, .figure = Figure::plain, .isExpense = i % 2 == 0, .cents = 0}, layout);
    rows << Row{textCells(headerOf(layout)),
                Truth{Truth::Outcome::skipped, QStringLiteral("重复表头，已跳过")}, std::nullopt};
    add({.text = Text::comma,
         .figure = Figure::yuanSignThousands,
         .isExpense = allExpenses(layout),
         .cents = 200000,
         .balanceCents = 5000},
        layout);
    QStringList subtotal(headerOf(layout).size());
    subtotal[0] = QStringLiteral("本页小计");
    subtotal[amountColumnOf(layout)] = figureText(sum, Figure::plain);
    rows << Row{textCells(subtotal), Truth{Truth::Outcome::skipped, QStringLiteral("合计行，已跳过")},
                std::nullopt};
    rows << Row{};
    // Totals: the word in the first cell, the sum under the amount.
    QStringList totals(headerOf(layout).size());
    totals[0] = QStringLiteral("合计");
    totals[amountColumnOf(layout)] = figureText(sum, Figure::yuanSignThousands);
    rows << Row{textCells(totals), Truth{Truth::Outcome::skipped, QStringLiteral("合计行，已跳过")},
                std::nullopt};
    rows << Row{textCells({QStringLiteral("说明：以上数据仅供参考，请以实际到账为准")}),
                Truth{Truth::Outcome::skipped, QStringLiteral("非交易行，已跳过")}, std::nullopt};

    // The second table.
    rows << Row{};
    rows << Row{textCells(headerOf(Layout::account)), std::nullopt, std::nullopt};
    add({.isExpense = true, .cents = 50000, .balanceCents = 1234567}, Layout::account);
    add({.isExpense = false, .cents = 30000, .balanceCents = 1204567}, Layout::account);
    add({.isExpense = true, .cents = 750, .counterpart = QStringLiteral("7"), .balanceCents = 1203817},
        Layout::account);
    add({.isExpense = true, .cents = 1800, .negative = Negative::brackets, .balanceCents = -2200},
        Layout::account);
    // No quote at a field's start may follow the one left open: figures without thousands.
    add({.isExpense = true,
         .cents = 1300,
         .counterpart = QStringLiteral("\"未闭合的备注"),
         .balanceCents = -1},
        Layout::account);
    rows.last().csvTruth = Truth{Truth::Outcome::failed, {}, {}, 0, true, {}};
    add({.isExpense = true, .cents = 1400, .balanceCents = 100}, Layout::account);
    add({.isExpense = false, .cents = 1500, .balanceCents = 1600}, Layout::account);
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
