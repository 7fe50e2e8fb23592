/*
 * Turns the text lines of a payment page into bill items by matching labels, signs and number
 * shapes. readBills folds the lines and drops the empty ones, then chooses between two readings:
 * two or more lines ending in a signed amount are a transaction list, anything else is one payment
 * whose amount singleAmount looks for. Both readings share the same helpers for cents, dates,
 * times and categories. An item's description and direction must be set before categorise runs,
 * since it guesses from them.
 */
#include "base/recognition/bill_reader.h"

#include "base/figure_fold.h"
#include "base/ledger_categories.h"

#include <QRegularExpression>
#include <functional>
#include <optional>

namespace {

constexpr qint64 kMaxCents = 100LL * 1000 * 1000 * 100;
constexpr int kMaxListItems = 12;
constexpr int kMaxDescription = 50;

// The order is a priority, as singleAmount tries each label on all lines before the next one.
// Longer labels stand before those they contain, so 实付款 is cut off whole and the bare 金额 comes
// last.
const QStringList kAmountLabels = {"实付款",   "实付",     "支付金额", "付款金额", "交易金额",
                                   "订单金额", "收款金额", "到账金额", "合计",     "金额"};
const QStringList kIncomeWords = {"收款", "收入", "到账", "退款", "已收"};
// 商户名称 must stand before 商户, and 商品说明 before 商品: the shorter label also matches the start of such
// a line and would leave 名称 or 说明 in the value.
const QStringList kDescriptionLabels = {"商户名称", "商户",     "收款方", "收款人",  "付款方",
                                        "对方",     "商品说明", "商品",   "交易对象"};
const QStringList kStatusLines = {"支付成功", "交易成功", "付款成功", "账单详情"};

// A number as bills print it: digits with optional thousands commas and up to two decimals.
const QString kNumber = QStringLiteral(R"((\d{1,3}(?:,\d{3})+|\d+)(?:\.(\d{1,2}))?)");

std::optional<qint64> centsOf(const QString& whole, const QString& fraction) {
    QString digits = whole;
    digits.remove(u',');
    bool ok = false;
    const qint64 yuan = digits.toLongLong(&ok);
    // Testing the yuan first keeps the multiplication by 100 from overflowing.
    if (!ok || yuan > kMaxCents / 100) return std::nullopt;
    // A single decimal means tenths: "5" is padded to "50", so 12.5 gives 1250 cents.
    const qint64 cents = yuan * 100 + (fraction.isEmpty() ? 0 : fraction.leftJustified(2, u'0').toInt());
    // Zero is refused as well as too much, so a printed "0.00" does not count as an amount. The
    // upper bound is tested again because 100000000.01 passes the check on whole yuan.
    if (cents <= 0 || cents > kMaxCents) return std::nullopt;
    return cents;
}

struct Amount {
    qint64 cents = 0;
    bool plus = false;
};

// The first number in `text` (a sign right before it kept), "元" and blanks allowed around it.
std::optional<Amount> firstNumber(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral(R"(([+-]?)\s*[¥￥]?\s*)") + kNumber);
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const std::optional<qint64> cents = centsOf(m.captured(2), m.captured(3));
    // Only the first number counts: when it is out of range, later numbers in the same text are
    // not tried.
    if (!cents) return std::nullopt;
    return Amount{*cents, m.captured(1) == u"+"};
}

int chineseCount(const QString& text) {
    int n = 0;
    for (const QChar c : text)
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) ++n;
    return n;
}

bool hasIncomeWord(const QString& text) {
    for (const QString& w : kIncomeWords)
        if (text.contains(w)) return true;
    return false;
}

// A date on the line as "yyyy-MM-dd"; "" when none (or an impossible day).
QString dateOf(const QString& line, const QDate& today) {
    static const QRegularExpression full(
        QStringLiteral(R"((\d{4})\s*(?:[-/.]|年)\s*(\d{1,2})\s*(?:[-/.]|月)\s*(\d{1,2}))"));
    static const QRegularExpression monthDay(QStringLiteral(R"((\d{1,2})\s*月\s*(\d{1,2})\s*日)"));
    QDate date;
    // A full date takes precedence. If it names an impossible day the result is "", without trying
    // the form of month and day.
    if (const QRegularExpressionMatch m = full.match(line); m.hasMatch()) {
        date = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    } else if (const QRegularExpressionMatch md = monthDay.match(line); md.hasMatch()) {
        // With today 2026-01-03, "12月30日" first becomes 2026-12-30, which is past 2026-01-04, and
        // so ends as 2025-12-30.
        date = QDate(today.year(), md.captured(1).toInt(), md.captured(2).toInt());
        // A bill is never more than a day ahead: that date was last year.
        if (date.isValid() && date > today.addDays(1))
            date = QDate(today.year() - 1, date.month(), date.day());
    }
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

// A time on the line as "HH:mm"; "" when none.
QString timeOf(const QString& line) {
    // The guards on both sides refuse a piece of a longer run of digits and colons. Seconds are
    // optional; they are checked for validity but left out of the result.
    static const QRegularExpression pattern(
        QStringLiteral(R"((?<![\d:])(\d{1,2}):(\d{2})(?::(\d{2}))?(?![\d:]))"));
    const QRegularExpressionMatch m = pattern.match(line);
    if (!m.hasMatch()) return QString();
    const QTime time(m.captured(1).toInt(), m.captured(2).toInt(),
                     m.captured(3).isEmpty() ? 0 : m.captured(3).toInt());
    return time.isValid() ? time.toString(QStringLiteral("HH:mm")) : QString();
}

bool isStatusLine(const QString& line) {
    for (const QString& s : kStatusLines)
        if (line.contains(s)) return true;
    return false;
}

bool hasAmountLabel(const QString& line) {
    for (const QString& l : kAmountLabels)
        if (line.contains(l)) return true;
    return false;
}

// A line that describes: two Chinese characters or more, no status or heading, no amount label, no
// date and no amount.
bool isDescriptiveLine(const QString& line, const QDate& today) {
    // Only a currency sign or a number with two decimals counts as an amount here, so "豆浆2杯" still
    // describes.
    static const QRegularExpression number(QStringLiteral(R"([¥￥]|\d+\.\d{2})"));
    return chineseCount(line) >= 2 && !isStatusLine(line) && !hasAmountLabel(line) &&
           dateOf(line, today).isEmpty() && !number.match(line).hasMatch();
}

QString labelValue(const QString& line, const QString& label) {
    // The caller must have found the label in the line already. The loop also removes repeated
    // colons and the blanks between them.
    QString rest = line.mid(line.indexOf(label) + label.size()).trimmed();
    while (rest.startsWith(u':') || rest.startsWith(u'：')) rest = rest.mid(1).trimmed();
    return rest;
}

QString descriptionOf(const QStringList& lines, const QDate& today) {
    // Here the topmost labelled line wins and the order of labels matters only within a line, the
    // reverse of singleAmount.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        for (const QString& label : kDescriptionLabels) {
            if (!lines[i].startsWith(label)) continue;
            QString value = labelValue(lines[i], label);
            // A label alone on its line has its value on the next one, as when a page is laid out
            // in two columns.
            if (value.isEmpty() && i + 1 < lines.size()) value = lines[i + 1];
            if (!value.isEmpty()) return value.left(kMaxDescription);
        }
    }
    for (const QString& line : lines)
        if (isDescriptiveLine(line, today)) return line.left(kMaxDescription);
    return QString();
}

void categorise(BillItem& item, const QString& wholeText) {
    // The description is asked first because it is the narrower evidence; the whole text may
    // mention unrelated things. The fallback covers the case where neither gives a category.
    auto pick = [&](bool business, const QString& fallback) {
        if (auto c = guessRecordCategory(item.description, business, item.isExpense)) return *c;
        if (auto c = guessRecordCategory(wholeText, business, item.isExpense)) return *c;
        return fallback;
    };
    item.categoryPrivate = pick(false, item.isExpense ? QStringLiteral("购物") : QStringLiteral("红包"));
    item.categoryBusiness =
        pick(true, item.isExpense ? QStringLiteral("商品采购") : QStringLiteral("其他业务收入"));
}

// The single amount of the page, with whether a "+" sign was printed before it.
std::optional<Amount> singleAmount(const QStringList& lines) {
    // Three passes run from the strongest evidence to the weakest: a label, a currency sign, then
    // a line that is nothing but an amount. With "合计 100.00" above "实付款 ¥88.00" the result is
    // 88.00, because 实付款 is the earlier label.
    for (const QString& label : kAmountLabels) {
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const qsizetype at = lines[i].indexOf(label);
            if (at < 0) continue;
            // The search starts behind the label, so digits printed before it are not taken.
            if (auto amount = firstNumber(lines[i].mid(at + label.size()))) return amount;
            if (i + 1 < lines.size())
                if (auto amount = firstNumber(lines[i + 1])) return amount;
        }
    }
    static const QRegularExpression currency(QStringLiteral(R"(([+-]?)\s*[¥￥]\s*)") + kNumber);
    for (const QString& line : lines) {
        const QRegularExpressionMatch m = currency.match(line);
        if (!m.hasMatch()) continue;
        if (const auto cents = centsOf(m.captured(2), m.captured(3)))
            return Amount{*cents, m.captured(1) == u"+"};
    }
    // Both decimals are required and the whole line must match, which keeps order numbers and bare
    // counts from being read as amounts.
    static const QRegularExpression lone(
        QStringLiteral(R"(^([+-]?)\s*(\d{1,3}(?:,\d{3})+|\d+)\.(\d{2})\s*元?$)"));
    for (const QString& line : lines) {
        const QRegularExpressionMatch m = lone.match(line);
        if (!m.hasMatch()) continue;
        if (const auto cents = centsOf(m.captured(2), m.captured(3)))
            return Amount{*cents, m.captured(1) == u"+"};
    }
    return std::nullopt;
}

// The index of the line nearest to `at` (ties: the one below) for which `found` gives a text.
QString nearest(const QStringList& lines, qsizetype at, const std::function<QString(const QString&)>& found) {
    for (qsizetype d = 0; d < lines.size(); ++d) {
        for (qsizetype i : {at + d, at - d}) {
            if (i < 0 || i >= lines.size()) continue;
            const QString value = found(lines[i]);
            if (!value.isEmpty()) return value;
        }
    }
    return QString();
}

}  // namespace

QString foldBillLine(const QString& line) {
    QString out;
    out.reserve(line.size());
    for (const QChar c : line) {
        // The page's own extras beside the one fold of figures: colons and slashes.
        if (c == u'：')
            out += u':';
        else if (c == u'／')
            out += u'/';
        else
            out += foldedFigureChar(c);
    }
    return out.trimmed();
}

QList<BillItem> readBills(const QStringList& rawLines, const QDate& today) {
    QStringList lines;
    for (const QString& raw : rawLines) {
        const QString line = foldBillLine(raw);
        // Dropping empty lines makes "the next line" in descriptionOf and singleAmount one that
        // holds text.
        if (!line.isEmpty()) lines << line;
    }
    const QString wholeText = lines.join(u'\n');

    // A list of transactions: several lines that each end in a signed amount.
    static const QRegularExpression signedLine(QStringLiteral(R"(([+-])\s*[¥￥]?\s*)") + kNumber +
                                               QStringLiteral(R"(\s*元?$)"));
    QList<qsizetype> listLines;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (signedLine.match(lines[i]).hasMatch()) listLines << i;
    // A page with just one signed line is read as a single payment further down.
    if (listLines.size() >= 2) {
        QList<BillItem> items;
        for (qsizetype i : listLines) {
            // The limit counts items made, so lines whose amount is refused do not use it up.
            if (items.size() >= kMaxListItems) break;
            const QRegularExpressionMatch m = signedLine.match(lines[i]);
            const std::optional<qint64> cents = centsOf(m.captured(2), m.captured(3));
            if (!cents) continue;
            BillItem item;
            item.cents = *cents;
            // The text before the amount on its own line, else the nearest text line above.
            QString description = lines[i].left(m.capturedStart(0)).trimmed();
            // Text with fewer than two Chinese characters is no description: "12:30 -25.00" leaves
            // "12:30", so the lines above are searched instead.
            if (chineseCount(description) < 2) {
                description.clear();
                for (qsizetype j = i - 1; j >= 0; --j) {
                    // Stops at the previous transaction, whose description must not be borrowed.
                    // If nothing was found by then, the description stays empty.
                    if (signedLine.match(lines[j]).hasMatch()) break;
                    if (isDescriptiveLine(lines[j], today)) {
                        description = lines[j];
                        break;
                    }
                }
            }
            item.description = description.left(kMaxDescription);
            // A minus sign does not settle the direction: a description holding 退款 makes the item
            // income. Only the item's own description is looked at, so a neighbour's words have no
            // effect.
            item.isExpense = !(m.captured(1) == u"+" || hasIncomeWord(item.description));
            // This search does not stop at other transactions, so one date heading can serve
            // several entries that have no nearer date.
            item.recordDate = nearest(lines, i, [&today](const QString& l) { return dateOf(l, today); });
            item.recordTime = nearest(lines, i, timeOf);
            // The description stands in for the whole text, which keeps the words of other
            // transactions out of the guess.
            categorise(item, item.description);
            items << item;
        }
        // May be empty when each amount was refused; the page is not then tried as a single
        // payment.
        return items;
    }

    const std::optional<Amount> amount = singleAmount(lines);
    if (!amount) return {};
    BillItem item;
    item.cents = amount->cents;
    // On a single payment the income word may stand anywhere, for instance in the heading, so the
    // whole page is searched.
    item.isExpense = !(amount->plus || hasIncomeWord(wholeText));
    item.description = descriptionOf(lines, today);
    // The first date and the first time from the top are kept, and they may come from different
    // lines.
    for (const QString& line : lines) {
        if (item.recordDate.isEmpty()) item.recordDate = dateOf(line, today);
        if (item.recordTime.isEmpty()) item.recordTime = timeOf(line);
    }
    categorise(item, wholeText);
    return {item};
}
