#pragma once

// Bills made whole from parts whose reading is known: each line after the header says what the
// service must make of it (stored with its amount, direction and description, failed, or skipped
// with its reason). The same rows are written as CSV text, TAB text or a workbook, with or without a
// byte-order mark and with LF or CRLF line ends; the truth of a cell follows what each form can
// carry (a TAB or line break inside a cell becomes a blank where the form cannot hold it).

#include "bill_fixtures.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <optional>

namespace bill_lines {

enum class Form { csv, tab, workbook };
enum class Layout {
    // 交易时间, 收/支, 金额 and three description columns.
    direction,
    // 日期 and 时间 apart, 收入 and 支出 apart.
    split,
    // One signed amount, a category column, no direction.
    signedAmount,
    // A transaction kind, a direction kind, a category and a counterpart.
    kinds,
};
// What a description cell holds.
enum class Text { plain, tab, quoteAtStart, quoteInside, comma, lineBreak, blank, placeholder };
inline constexpr Text kTexts[] = {Text::plain, Text::tab,       Text::quoteAtStart, Text::quoteInside,
                                  Text::comma, Text::lineBreak, Text::blank,        Text::placeholder};
// How an amount is written.
enum class Figure { plain, yuanSign, thousands, yuanSignThousands };
inline constexpr Figure kFigures[] = {Figure::plain, Figure::yuanSign, Figure::thousands,
                                      Figure::yuanSignThousands};

struct Cell {
    QString text;
    // A workbook writes a number or a date-time cell where these are set; text otherwise.
    std::optional<double> number;
    std::optional<QDateTime> when;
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
    // Lines before the header (a title) and the header itself have none.
    std::optional<Truth> truth;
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

inline QString figureText(qint64 cents, Figure figure, bool negative) {
    const qint64 whole = cents / 100;
    QString yuan = QString::number(whole);
    if (figure == Figure::thousands || figure == Figure::yuanSignThousands)
        for (qsizetype at = yuan.size() - 3; at > 0; at -= 3) yuan.insert(at, u',');
    QString text = yuan + u'.' + QStringLiteral("%1").arg(cents % 100, 2, 10, QChar(u'0'));
    if (figure == Figure::yuanSign || figure == Figure::yuanSignThousands) text.prepend(u'¥');
    if (negative) text.prepend(u'-');
    return text;
}

inline QString descriptionText(Text text, int i) {
    switch (text) {
        case Text::plain: return QStringLiteral("午饭%1").arg(i);
        case Text::tab: return QStringLiteral("午饭%1\t同事").arg(i);
        case Text::quoteAtStart: return QStringLiteral("\"特价\"钢化膜%1").arg(i);
        case Text::quoteInside: return QStringLiteral("6.1\" 钢化膜%1").arg(i);
        case Text::comma: return QStringLiteral("苹果,香蕉%1").arg(i);
        case Text::lineBreak: return QStringLiteral("第一行%1\n第二行").arg(i);
        case Text::blank: return QString();
        case Text::placeholder: return QStringLiteral("/");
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
            return {QStringLiteral("日期"), QStringLiteral("时间"), QStringLiteral("收入"), QStringLiteral("支出"),
                    QStringLiteral("摘要")};
        case Layout::signedAmount:
            return {QStringLiteral("交易时间"), QStringLiteral("金额"), QStringLiteral("分类"),
                    QStringLiteral("备注")};
        case Layout::kinds:
            return {QStringLiteral("记账日期"), QStringLiteral("交易类型"), QStringLiteral("收支类型"),
                    QStringLiteral("交易金额"), QStringLiteral("类别"),     QStringLiteral("商户名称"),
                    QStringLiteral("备注")};
    }
    return {};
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
};

inline Row transactionRow(Form form, Layout layout, const Transaction& t) {
    const QTime time = QTime(8, 0).addSecs(60 * t.i);
    const QDateTime when(t.day, time);
    const QString whenText = when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const bool signedFigure = layout == Layout::signedAmount && t.isExpense;
    Cell amount{t.amountText.value_or(figureText(t.cents, t.figure, signedFigure)), std::nullopt, std::nullopt};
    // A workbook keeps a plain figure as a number.
    if (!t.amountText && t.figure == Figure::plain && form == Form::workbook)
        amount.number = double(signedFigure ? -t.cents : t.cents) / 100.0;
    const QString counterpart = QStringLiteral("商户%1").arg(t.i);
    const QString described = descriptionText(t.text, t.i);
    const QString direction = t.directionText.value_or(t.isExpense ? QStringLiteral("支出") : QStringLiteral("收入"));
    Row row;
    QStringList descriptionCells;
    switch (layout) {
        case Layout::direction:
            row.cells = {Cell{whenText, std::nullopt, form == Form::workbook && t.i % 2 == 0
                                                          ? std::optional<QDateTime>(when)
                                                          : std::nullopt},
                         Cell{direction, std::nullopt, std::nullopt},
                         amount,
                         Cell{counterpart, std::nullopt, std::nullopt},
                         Cell{described, std::nullopt, std::nullopt},
                         Cell{QStringLiteral("/"), std::nullopt, std::nullopt}};
            descriptionCells = {counterpart, described, QStringLiteral("/")};
            break;
        case Layout::split: {
            // A workbook leaves no cell empty between two amounts (its empty cells are dropped, so
            // the other column says 0.00); a text bill leaves it blank.
            const Cell none{form == Form::workbook ? QStringLiteral("0.00") : QString(), std::nullopt, std::nullopt};
            row.cells = {Cell{t.day.toString(Qt::ISODate), std::nullopt, std::nullopt},
                         Cell{time.toString(QStringLiteral("HH:mm:ss")), std::nullopt, std::nullopt},
                         t.isExpense ? none : amount,
                         t.isExpense ? amount : none,
                         Cell{t.text == Text::blank         ? QString()
                              : t.text == Text::placeholder ? described
                                                            : counterpart + u' ' + described,
                              std::nullopt, std::nullopt}};
            descriptionCells = {row.cells[4].text};
            break;
        }
        case Layout::signedAmount:
            row.cells = {Cell{whenText, std::nullopt, std::nullopt}, amount,
                         Cell{QStringLiteral("交通"), std::nullopt, std::nullopt},
                         Cell{described, std::nullopt, std::nullopt}};
            descriptionCells = {row.cells[3].text};
            break;
        case Layout::kinds:
            row.cells = {Cell{whenText, std::nullopt, std::nullopt},
                         Cell{QStringLiteral("商户消费"), std::nullopt, std::nullopt},
                         Cell{direction, std::nullopt, std::nullopt},
                         amount,
                         Cell{QStringLiteral("餐饮"), std::nullopt, std::nullopt},
                         Cell{counterpart, std::nullopt, std::nullopt},
                         Cell{described, std::nullopt, std::nullopt}};
            descriptionCells = {counterpart, described};
            break;
    }
    Truth truth;
    if (t.amountText) {
        truth.outcome = Truth::Outcome::failed;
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

// The rows of one bill: a title, the header, every description cell kind with every figure, a row
// listed twice, a row whose amount says nothing, a row outside income and expense (where the
// layout has a direction), the header again, a blank line, totals and a note.
inline QList<Row> billRows(Form form, Layout layout, QDate day) {
    QList<Row> rows;
    rows << Row{textCells({QStringLiteral("交易明细导出")}), std::nullopt};
    rows << Row{textCells(headerOf(layout)), std::nullopt};
    int i = 0;
    qint64 sum = 0;
    const auto add = [&](Transaction t) {
        t.day = day;
        t.i = i++;
        rows << transactionRow(form, layout, t);
    };
    for (const Text text : kTexts) {
        for (const Figure figure : kFigures) {
            const bool large = figure == Figure::thousands || figure == Figure::yuanSignThousands;
            const qint64 cents = (large ? 123456 + 1000 * i : 1250 + 7 * i) + i % 3;
            add({.text = text, .figure = figure, .isExpense = i % 3 != 2, .cents = cents});
            sum += cents;
        }
    }
    // The same purchase listed twice: two records.
    Row twice = rows[2];
    rows << twice;
    add({.text = Text::plain, .isExpense = true, .cents = 100, .amountText = QStringLiteral("很多")});
    if (layout == Layout::direction || layout == Layout::kinds)
        add({.text = Text::plain, .isExpense = true, .cents = 500, .directionText = QStringLiteral("不计收支")});
    Row header{textCells(headerOf(layout)), Truth{Truth::Outcome::skipped, QStringLiteral("重复表头，已跳过")}};
    rows << header;
    add({.text = Text::comma, .figure = Figure::yuanSignThousands, .isExpense = false, .cents = 200000});
    rows << Row{};
    // Totals: the word in the first cell, the sum under the amount.
    QStringList totals(headerOf(layout).size());
    totals[0] = QStringLiteral("合计");
    totals[layout == Layout::split ? 3 : layout == Layout::kinds ? 3 : layout == Layout::direction ? 2 : 1] =
        figureText(sum, Figure::yuanSignThousands, false);
    rows << Row{textCells(totals), Truth{Truth::Outcome::skipped, QStringLiteral("合计行，已跳过")}};
    rows << Row{textCells({QStringLiteral("说明：以上数据仅供参考，请以实际到账为准")}),
                Truth{Truth::Outcome::skipped, QStringLiteral("非交易行，已跳过")}};
    return rows;
}

// CSV as the exports write it: a field is quoted only when it holds a comma or a line break or
// begins with a quote (its quotes doubled); a quote elsewhere and a TAB stay as they are.
inline QString csvField(const QString& text) {
    if (!text.contains(u',') && !text.contains(u'\n') && !text.startsWith(u'"')) return text;
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

inline Written writeText(Form form, const QList<Row>& rows, bool bom, bool crlf) {
    Written out;
    QString text;
    int line = 1;
    const QString end = crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    for (const Row& row : rows) {
        QStringList fields;
        for (const Cell& cell : row.cells)
            fields << (form == Form::csv ? csvField(cell.text) : asRead(form, cell.text));
        QString written = fields.join(form == Form::csv ? u',' : u'\t');
        if (row.truth) out.lines << NumberedTruth{line, *row.truth};
        line += 1 + int(written.count(u'\n'));
        if (crlf) written.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        text += written + end;
    }
    out.bytes = (bom ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + text.toUtf8();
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
                    lxw_datetime at{cell.when->date().year(), cell.when->date().month(), cell.when->date().day(),
                                    cell.when->time().hour(), cell.when->time().minute(),
                                    double(cell.when->time().second())};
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
