/*
 * Makes up Chinese invoices, tax certificates and bank papers as data, then draws them as slightly
 * tilted, noisy page pictures whose right readings are known. randomRegisterDocument fills the
 * figures and randomRegisterStyle picks the look; drawRegisterPicture hands both to drawPage,
 * which chooses a drawing function by layout, and those place their text through Sheet.
 * registerPrintedLines runs the same drawing with a record to learn which lines the picture shows.
 * Both start a generator from style.seed, so they must make the same draws in the same order up to
 * the end of the page. Money is in whole cents, positions in units of the body print.
 */
#include "register_pictures.h"

#include "printed_lines.h"

#include <QDate>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// One draw picks one entry, each as likely as the next. The list must hold at least one entry,
// because the index runs from zero to its size less one.
QString pick(QRandomGenerator& random, const QStringList& from) {
    return from[int(random.bounded(quint32(from.size())))];
}

// Both ends can come up: between(random, 1, 3) asks for bounded(3), which gives 0 to 2, and adds
// 1. The high end must not lie below the low one, since the width is passed on as an unsigned
// number.
int between(QRandomGenerator& random, int low, int high) {
    return low + int(random.bounded(quint32(high - low + 1)));
}

// Kept as text because these numbers may begin with zeros and run to 19 figures. Each figure costs
// one draw, so changing a count moves the picks that follow.
QString digits(QRandomGenerator& random, int count) {
    QString out;
    for (int i = 0; i < count; ++i) out += QChar(u'0' + int(random.bounded(10)));
    return out;
}

// The fifth of March 2025 comes out as 2025年03月05日 when padded and as 2025年3月5日 when not. For an
// invalid date the padded form is empty, since QDate::toString then returns an empty string.
QString chineseDate(const QDate& date, bool padded) {
    return padded ? date.toString(QStringLiteral("yyyy年MM月dd日"))
                  : QStringLiteral("%1年%2月%3日").arg(date.year()).arg(date.month()).arg(date.day());
}

// Built at the first call and handed out by reference, so callers share one list. Its length and
// order decide which city a seed gives; adding a name changes the pages of seeds already in use.
const QStringList& cities() {
    static const QStringList names{
        QStringLiteral("杭州"), QStringLiteral("上海"), QStringLiteral("宁波"), QStringLiteral("苏州"),
        QStringLiteral("广州"), QStringLiteral("成都"), QStringLiteral("武汉"), QStringLiteral("南京"),
        QStringLiteral("温州"), QStringLiteral("合肥"), QStringLiteral("厦门"), QStringLiteral("青岛"),
        QStringLiteral("长沙"), QStringLiteral("郑州"), QStringLiteral("绍兴"), QStringLiteral("无锡")};
    return names;
}

// Below ten thousand, with the zeros a cheque writes.
QString capitalBelowTenThousand(int value, bool leadingZero) {
    static const QString numerals = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
    static const QString units[] = {QString(), QStringLiteral("拾"), QStringLiteral("佰"),
                                    QStringLiteral("仟")};
    QString out;
    // Remembers zeros not yet written. A run of them becomes a single 零, put just before the next
    // figure that isn't zero: 1005 gives 壹仟零伍. In 1050 the last zero finds no figure after it, so
    // the text ends at 壹仟零伍拾. A value of 0 gives an empty text.
    bool zero = leadingZero;
    for (int place = 3; place >= 0; --place) {
        // The power becomes an int before the division, so the step stays in whole numbers: for
        // 2345 at place 2 it is 2345 / 100 % 10 = 3. From ten thousand up, the % 10 would drop the
        // higher figures.
        const int digit = value / int(std::pow(10, place)) % 10;
        if (digit == 0) {
            // Zeros ahead of the first figure count only when the caller asked for a leading one:
            // 50 gives 零伍拾 with the flag, as it must read after 万, and 伍拾 without it.
            zero = zero || !out.isEmpty();
            continue;
        }
        if (zero && (!out.isEmpty() || leadingZero)) out += numerals[0];
        // The unit of the last place is an empty string, so the ones stand bare. A ten keeps its
        // figure too: 10 gives 壹拾.
        out += numerals[digit] + units[place];
        zero = false;
    }
    return out;
}

// Pens and a font kept together: texts are placed in units of the body print's size. With a
// record, every text drawn is also noted there.
class Sheet {
public:
    // The painter and the style are held by reference and must outlive the sheet. The record isn't
    // owned either; without one, texts are drawn and measured but noted nowhere.
    Sheet(QPainter& painter, const RegisterPictureStyle& style, std::vector<DrawnText>* record = nullptr)
        : p_(painter), style_(style), record_(record) {
        font_.setFamilies(
            {style.family, QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei")});
        // Hinting would pull the glyphs, and with them the advances, towards the pixel grid.
        // Without it the widths measured here stay closer to proportion from one print size to the
        // next, where the platform honours the request.
        font_.setHintingPreference(QFont::PreferNoHinting);
    }
    // Pixels to one unit. Sheet multiplies by it when it hands a position to the painter and
    // divides by it when it reports a width, so callers stay in units throughout.
    double unit() const { return style_.pixels; }
    // Everything after is drawn this many units lower (a second paper on one page).
    void setTop(double top) { top_ = top; }
    // Draws `text` with its baseline at (x, y) units, at `scale` times the body size.
    double text(double x, double y, const QString& text, double scale = 1.0, const QColor& colour = ink(),
                bool bold = false) {
        // The shift is added here, before drawing and before noting, so the record holds positions
        // on the whole page. centred, right and upright end in this method and must not add it
        // again.
        y += top_;
        // The size is rounded to whole pixels and kept at 8 or more: 0.85 of a 24 pixel body is
        // 20.4 and becomes 20. Because of the rounding and the floor, the measured width isn't
        // exactly proportional to the scale.
        font_.setPixelSize(std::max(8, int(std::lround(unit() * scale))));
        font_.setBold(bold);
        p_.setFont(font_);
        p_.setPen(colour);
        p_.drawText(QPointF(x * unit(), y * unit()), text);
        // Measured with the very font just used and given back in units, so a caller can set the
        // next text right behind this one, as the number is set after its "No".
        const double width = QFontMetricsF(font_).horizontalAdvance(text) / unit();
        // The note holds the left end of the baseline, the width and the text, all before the page
        // is tilted, since the tilt lives in the painter alone.
        if (record_) record_->push_back({x, y, width, text});
        return width;
    }
    // Centred on x.
    void centred(double x, double y, const QString& line, double scale, const QColor& colour,
                 bool bold = false) {
        font_.setPixelSize(std::max(8, int(std::lround(unit() * scale))));
        font_.setBold(bold);
        text(x - QFontMetricsF(font_).horizontalAdvance(line) / unit() / 2, y, line, scale, colour, bold);
    }
    // Right-aligned at x.
    void right(double x, double y, const QString& line, double scale = 1.0) {
        font_.setPixelSize(std::max(8, int(std::lround(unit() * scale))));
        // font_ keeps the weight of the call before, which may have been a bold heading. Without
        // this line the width would be measured bold and the text then drawn regular, and the
        // right edges of a column would not meet.
        font_.setBold(false);
        text(x - QFontMetricsF(font_).horizontalAdvance(line) / unit(), y, line, scale);
    }
    // One character a line, downwards from y.
    void upright(double x, double y, const QString& label, double step, const QColor& colour) {
        // mid() cuts by UTF-16 unit, so the label may hold only characters that take a single
        // unit, as the Chinese labels here do. Each character goes through text() on its own, so a
        // record receives as many notes as the label has characters.
        for (qsizetype i = 0; i < label.size(); ++i)
            text(x, y + step * double(i), label.mid(i, 1), 1.0, colour);
    }
    // Ends are given in units and moved down by top_ like the texts. Lines and boxes aren't noted
    // in the record, which holds text only.
    void line(double x1, double y1, double x2, double y2, const QColor& colour) {
        y1 += top_;
        y2 += top_;
        // Rules grow with the print but stay at 1.5 pixels or more: a 42 pixel body gives a pen of
        // 3, and below 21 pixels the floor takes over.
        p_.setPen(QPen(colour, std::max(1.5, unit() / 14)));
        p_.drawLine(QPointF(x1 * unit(), y1 * unit()), QPointF(x2 * unit(), y2 * unit()));
    }
    void box(double x, double y, double w, double h, const QColor& colour) {
        y += top_;
        p_.setPen(QPen(colour, std::max(1.5, unit() / 12)));
        // The brush is cleared so that the rectangle is a frame alone; a fill would cover whatever
        // had been drawn inside it.
        p_.setBrush(Qt::NoBrush);
        p_.drawRect(QRectF(x * unit(), y * unit(), w * unit(), h * unit()));
    }
    // Draws a square of dark and blank cells that looks like a QR code but carries no data. It has
    // a generator of its own, so turning the code on or off in the style leaves the page's other
    // picks as they were.
    void modules(double x, double y, double side, quint32 seed) {
        y += top_;
        QRandomGenerator random(seed);
        const int count = 21;
        const double cell = side / count;
        // The pen stays off after this method returns. That does no harm as long as text, line and
        // box each set their own pen before drawing, as they do now.
        p_.setPen(Qt::NoPen);
        p_.setBrush(QColor(0x10, 0x10, 0x10));
        for (int r = 0; r < count; ++r)
            for (int c = 0; c < count; ++c) {
                // Three corners of seven by seven cells are worked out by rule: rows 0 to 6 and 14
                // to 20 at the left, and rows 0 to 6 at the right, where 14 is 21 - 7. The cells
                // elsewhere take one draw each from the local generator.
                const bool finder = ((r < 7 || r >= count - 7) && c < 7) || (r < 7 && c >= count - 7);
                const bool on = finder ? (r % 6 == 0 || c % 6 == 0 ||
                                          (r % 7 >= 2 && r % 7 <= 4 && c % 7 >= 2 && c % 7 <= 4))
                                       : random.bounded(2) == 1;
                if (on)
                    p_.drawRect(QRectF((x + c * cell) * unit(), (y + r * cell) * unit(), cell * unit(),
                                       cell * unit()));
            }
        p_.setBrush(Qt::NoBrush);
    }
    static QColor ink() { return QColor(0x1c, 0x1c, 0x1c); }

private:
    // Shared with drawRegisterPicture, which has set its tilt beforehand; the sheet changes font,
    // pen and brush but leaves the transform alone.
    QPainter& p_;
    const RegisterPictureStyle& style_;
    // Null while a picture is made, set while registerPrintedLines collects the texts.
    std::vector<DrawnText>* record_;
    // One font changed in place by each call. Whoever measures with it has to set size and weight
    // first, as nothing resets it between calls.
    QFont font_;
    // In units, like the positions it is added to; zero for a page with one paper.
    double top_ = 0;
};

// Brown marks what the invoice forms have printed on them, captions and rules, while the filled-in
// values are mostly in ink. The two bank papers use the blue below in the same way.
const QColor kBrown(0x9b, 0x55, 0x33);
const QColor kBlue(0x2a, 0x4d, 0x8f);

// 91, six figures and ten more signs make the 18 characters. The alphabet leaves out I, O, S, V
// and Z. The last sign is drawn like the others and not worked out as a check character, so the
// result has the right shape but need not pass a checksum.
QString taxpayerId(QRandomGenerator& random) {
    static const QString letters = QStringLiteral("0123456789ABCDEFGHJKLMNPQRTUWXY");
    QString out = QStringLiteral("91") + digits(random, 6);
    while (out.size() < 18) out += letters[int(random.bounded(quint32(letters.size())))];
    return out;
}

// City, road and house number, then a telephone number after a blank: a zero and three figures for
// the area, a dash and eight more. The area figures come by lot and don't follow the city.
QString address(QRandomGenerator& random, const QString& city) {
    static const QStringList roads{QStringLiteral("文三路"), QStringLiteral("解放路"),
                                   QStringLiteral("人民路"), QStringLiteral("中山路"),
                                   QStringLiteral("建设路"), QStringLiteral("学院路")};
    return city + QStringLiteral("市") + pick(random, roads) + QString::number(between(random, 1, 388)) +
           QStringLiteral("号 0") + digits(random, 3) + u'-' + digits(random, 8);
}

// Picks a city itself, so the branch need not be in the city of the address printed above it.
QString bankAccount(QRandomGenerator& random) {
    static const QStringList banks{QStringLiteral("中国工商银行"), QStringLiteral("中国建设银行"),
                                   QStringLiteral("招商银行"), QStringLiteral("中国农业银行")};
    return pick(random, banks) + pick(random, cities()) + QStringLiteral("支行 ") + digits(random, 19);
}

// 27 marks from an alphabet of 16, drawn evenly; they stand for no data of the document. The line
// is plain text to the sheet, so it is noted in the record like the rest.
QString cipherLine(QRandomGenerator& random) {
    static const QString marks = QStringLiteral("0123456789+-*/<>");
    QString out;
    for (int i = 0; i < 27; ++i) out += marks[int(random.bounded(quint32(marks.size())))];
    return out;
}

// The two rows of the item table and its totals, shared by the paper and electronic invoices:
// column starts in units.
struct TableColumns {
    // The two tables fill this by position, so a new or moved member has to be matched in both
    // initialisers. The figure columns are set by their right edge, found by adding a fixed width
    // to the start, such as amount + 5.5. The model column has a heading but no values.
    double name, model, unit, quantity, price, amount, rate, tax;
};

// An amount as the document prints its figures: with a blank for the thousands' separator and a
// comma for the decimal point on the layout that prints them so ("17 100,00").
QString figureText(const RegisterDocument& document, qint64 cents) {
    if (document.layout != RegisterLayout::blankThousands) return registerYuan(cents);
    // Works on the size without its sign, because / and % would otherwise give negative parts and
    // the grouping would count the minus as a figure.
    const qint64 size = cents < 0 ? -cents : cents;
    QString whole = QString::number(size / 100);
    // Goes from the right, so a blank put in doesn't shift the places still to come: 1234567
    // becomes 1234 567 and then 1 234 567. Stopping at zero keeps a blank from the front of a
    // number with exactly three figures.
    for (qsizetype at = whole.size() - 3; at > 0; at -= 3) whole.insert(at, u' ');
    // The sign is written apart from the figures so that it survives below one yuan: -5 cents
    // gives -0,05. The cents are filled up to two figures.
    return (cents < 0 ? QStringLiteral("-") : QString()) + whole + u',' +
           QStringLiteral("%1").arg(size % 100, 2, 10, QChar(u'0'));
}

// Places row i at top + step * i and doesn't check for room. With a step of 1.5, four rows stay
// above the totals on both invoices that use it; a fifth would run into them.
void itemRows(Sheet& sheet, const RegisterDocument& document, const TableColumns& at, double top,
              double step) {
    for (qsizetype i = 0; i < document.items.size(); ++i) {
        const RegisterItem& item = document.items[i];
        const double y = top + step * double(i);
        sheet.text(at.name, y, item.name, 0.85);
        // A discount row prints no unit, quantity nor price.
        if (item.quantity > 0) {
            sheet.text(at.unit, y, item.unit, 0.85);
            sheet.right(at.quantity + 2.5, y, QString::number(item.quantity), 0.85);
            // The enclosing test on the quantity also guards this division. For the items made by
            // randomRegisterDocument it is exact, as the net was price times quantity: 3750 / 3 =
            // 1250. Other amounts would be cut to the cent.
            sheet.right(at.price + 4.5, y, figureText(document, item.netCents / item.quantity), 0.85);
        }
        // Amount, rate and tax are printed for a discount row too, where the negative amounts
        // carry their minus.
        sheet.right(at.amount + 5.5, y, figureText(document, item.netCents), 0.85);
        sheet.text(at.rate + 0.5, y, QString::number(item.ratePercent) + u'%', 0.85);
        sheet.right(at.tax + 5.5, y, figureText(document, item.taxCents), 0.85);
    }
}

// Sum before tax over the rows as they are signed, so a discount row lowers it and a red invoice
// gives a negative sum. Without items it is zero.
qint64 netOf(const RegisterDocument& document) {
    qint64 net = 0;
    for (const RegisterItem& item : document.items) net += item.netCents;
    return net;
}

// Draws both paper kinds in one frame; they differ in the title, the code and number at the head,
// and the check code. The draws differ as well: the ordinary kind spends twenty more on its check
// code, so the same seed gives the two kinds different names and accounts below.
void drawPaperInvoice(Sheet& sheet, const RegisterDocument& d, QRandomGenerator& random) {
    const bool special = d.layout == RegisterLayout::paperSpecial;
    const QDate date = QDate::fromString(d.date, Qt::ISODate);
    // Head: province and kind, the copy's name, the code and the number.
    const QString province =
        pick(random, {QStringLiteral("浙江"), QStringLiteral("江苏"), QStringLiteral("广东"),
                      QStringLiteral("上海"), QStringLiteral("四川")});
    sheet.centred(33, 3.2,
                  province + (special ? QStringLiteral("增值税专用发票") : QStringLiteral("增值税普通发票")),
                  1.5, kBrown, true);
    sheet.line(24, 3.8, 42, 3.8, kBrown);
    sheet.centred(33, 5.2, special ? QStringLiteral("发 票 联") : QStringLiteral("发票联"), 0.9, kBrown);
    if (special) {
        sheet.text(2, 3.0, d.code, 1.2);
        // The width that comes back places the number half a unit after "No", whatever the font.
        const double w = sheet.text(47, 3.0, QStringLiteral("No"), 1.2, kBrown);
        sheet.text(47 + w + 0.5, 3.0, d.no, 1.4);
        sheet.text(50, 5.0, d.code, 0.8);
        sheet.text(50, 6.1, d.no, 0.8);
    } else {
        sheet.text(44, 2.4, QStringLiteral("发票代码：") + d.code, 0.85, kBrown);
        sheet.text(44, 3.8, QStringLiteral("发票号码：") + d.no, 0.85, kBrown);
    }
    // The special kind repeats its code and number at 5.0 and 6.1, so its date goes down to 7.3;
    // the ordinary kind has room for it at 5.2.
    sheet.text(44, special ? 7.3 : 5.2,
               QStringLiteral("开票日期：") + chineseDate(date, random.bounded(2) == 0), 0.85, kBrown);
    if (!special)
        sheet.text(44, 6.6,
                   QStringLiteral("校 验 码：") + digits(random, 5) + u' ' + digits(random, 5) + u' ' +
                       digits(random, 5) + u' ' + digits(random, 5),
                   0.8, kBrown);
    sheet.text(2, 7.3, QStringLiteral("机器编号：") + digits(random, 12), 0.85, kBrown);

    // Buyer block with the cipher area, the table, the totals, seller block with the notes.
    const double left = 1.5, right = 64.5;
    // The frame runs from 8.0 to 35.0 and holds the buyer, the table, the totals and the seller.
    // The heights below are fixed figures inside it, so moving one part means moving those under
    // it.
    sheet.box(left, 8.0, right - left, 27.0, kBrown);
    // Draws one party: the upright label, four captioned lines and, right of 42.0, a side cell. It
    // is 6.2 units high, so the buyer's block from 8.0 ends at 14.2, just where the table's upper
    // rule is drawn. Only the name comes from the document; tax number, address and account are
    // drawn anew at each call.
    const auto block = [&](double top, const QString& label, const QString& name, const QString& side,
                           const QString& sideLabel) {
        sheet.line(left, top, right, top, kBrown);
        sheet.line(left + 1.6, top, left + 1.6, top + 6.2, kBrown);
        sheet.upright(left + 0.3, top + 1.7, label, 1.9, kBrown);
        const QString city = pick(random, cities());
        sheet.text(left + 2.2, top + 1.3, QStringLiteral("名　　　称："), 0.85, kBrown);
        sheet.text(left + 9.2, top + 1.3, name, 1.0);
        sheet.text(left + 2.2, top + 2.8, QStringLiteral("纳税人识别号："), 0.85, kBrown);
        sheet.text(left + 9.2, top + 2.8, taxpayerId(random), 0.95);
        sheet.text(left + 2.2, top + 4.3, QStringLiteral("地 址、电 话："), 0.85, kBrown);
        sheet.text(left + 9.2, top + 4.3, address(random, city), 0.8);
        sheet.text(left + 2.2, top + 5.8, QStringLiteral("开户行及账号："), 0.85, kBrown);
        sheet.text(left + 9.2, top + 5.8, bankAccount(random), 0.8);
        sheet.line(40.5, top, 40.5, top + 6.2, kBrown);
        sheet.line(42.0, top, 42.0, top + 6.2, kBrown);
        sheet.upright(40.8, top + 1.7, sideLabel, 2.0, kBrown);
        if (!side.isEmpty()) {
            // The word "cipher" is a signal and is never printed: it asks for four lines of marks.
            // Another text is printed as it stands, and an empty one leaves the cell blank.
            if (side == u"cipher")
                for (int i = 0; i < 4; ++i) sheet.text(42.6, top + 1.4 + 1.5 * i, cipherLine(random), 0.85);
            else
                sheet.text(42.6, top + 1.8, side, 0.8);
        }
    };
    block(8.0, QStringLiteral("购买方"), d.buyer, QStringLiteral("cipher"), QStringLiteral("密码区"));
    const TableColumns at{2.2, 19.0, 25.0, 28.0, 32.0, 39.0, 46.5, 53.0};
    sheet.line(left, 14.2, right, 14.2, kBrown);
    sheet.text(at.name, 15.4, QStringLiteral("货物或应税劳务、服务名称"), 0.8, kBrown);
    sheet.text(at.model, 15.4, QStringLiteral("规格型号"), 0.8, kBrown);
    sheet.text(at.unit, 15.4, QStringLiteral("单位"), 0.8, kBrown);
    sheet.text(at.quantity, 15.4, QStringLiteral("数 量"), 0.8, kBrown);
    sheet.text(at.price, 15.4, QStringLiteral("单 价"), 0.8, kBrown);
    sheet.text(at.amount + 1, 15.4, QStringLiteral("金 额"), 0.8, kBrown);
    sheet.text(at.rate, 15.4, QStringLiteral("税率"), 0.8, kBrown);
    sheet.text(at.tax + 1, 15.4, QStringLiteral("税 额"), 0.8, kBrown);
    itemRows(sheet, d, at, 17.0, 1.5);
    // Worked out from the rows and not stored, while tax and total are taken from the document.
    // The three agree on paper only if the document keeps its total equal to net plus tax.
    const qint64 net = netOf(d);
    sheet.text(at.name + 2, 22.3, QStringLiteral("合　　　计"), 0.85, kBrown);
    sheet.right(at.amount + 5.5, 22.3, QStringLiteral("¥") + registerYuan(net), 0.85);
    sheet.right(at.tax + 5.5, 22.3, QStringLiteral("¥") + registerYuan(d.taxCents), 0.85);
    sheet.line(left, 23.2, right, 23.2, kBrown);
    sheet.text(at.name, 24.6, QStringLiteral("价税合计（大写）"), 0.85, kBrown);
    sheet.text(15.5, 24.6, QStringLiteral("⊗") + registerCapitalAmount(d.totalCents), 0.95);
    sheet.text(44.0, 24.6, QStringLiteral("（小写）"), 0.85, kBrown);
    sheet.text(48.0, 24.6, QStringLiteral("¥") + registerYuan(d.totalCents), 0.95);
    // The ten figures of the order number are drawn even when the empty choice wins, since the
    // list is built before the pick. The draws after it are therefore the same in both cases.
    block(25.6, QStringLiteral("销售方"), d.seller,
          pick(random, {QString(), QStringLiteral("订单号 ") + digits(random, 10)}), QStringLiteral("备注"));

    // The footer: who received, checked and drew it, and the seller's stamp.
    const QStringList people{QStringLiteral("张敏"), QStringLiteral("李娜"), QStringLiteral("王强"),
                             QStringLiteral("陈静"), QStringLiteral("刘洋"), QStringLiteral("赵磊")};
    // The three names are picked one by one from the same list, so one person may receive, check
    // and draw up the same invoice.
    sheet.text(2.0, 36.8, QStringLiteral("收款人：") + pick(random, people), 0.85, kBrown);
    sheet.text(17.0, 36.8, QStringLiteral("复核：") + pick(random, people), 0.85, kBrown);
    sheet.text(31.0, 36.8, QStringLiteral("开票人：") + pick(random, people), 0.85, kBrown);
    sheet.text(46.0, 36.8, QStringLiteral("销售方：（章）"), 0.85, kBrown);
}

// Serves the side by side, stacked, red, discount and blank thousands layouts, and both halves of
// a page with two invoices. Only the stacked flag changes the geometry: it decides where the table
// starts, and what follows in the table and totals is placed from there.
void drawElectronicInvoice(Sheet& sheet, const RegisterDocument& d, const RegisterPictureStyle& style,
                           QRandomGenerator& random) {
    const bool stacked = d.layout == RegisterLayout::electronicStacked;
    const bool red = d.layout == RegisterLayout::redInvoice;
    const QDate date = QDate::fromString(d.date, Qt::ISODate);
    // The title's kind is decided by lot and isn't kept in the document, so a check against the
    // document can't expect one or the other.
    const bool special = random.bounded(2) == 0;
    sheet.centred(
        32, 3.4,
        special ? QStringLiteral("电子发票（增值税专用发票）") : QStringLiteral("电子发票（普通发票）"), 1.4,
        kBrown, true);
    sheet.line(20, 4.2, 44, 4.2, kBrown);
    // The seed is passed by value and the page's generator isn't touched. On a page with two
    // invoices both get the same pattern, as both are given the style's seed.
    if (style.qrCode) sheet.modules(2.0, 1.0, 4.6, style.seed);
    sheet.text(45.0, 3.0, QStringLiteral("发票号码：") + d.no, 0.9, kBrown);
    // An electronic invoice prints its month and day in two figures each. (The draw stays, so that
    // what is drawn after it stays as it was.)
    random.bounded(3);
    sheet.text(45.0, 4.7, QStringLiteral("开票日期：") + chineseDate(date, true), 0.9, kBrown);

    const double left = 1.5, right = 64.5;
    double top = 6.0;
    // Prints one party's name and tax number, either side by side for the wide bands or one under
    // the other for the half-width cells. In the second form the number starts after the measured
    // caption. Each call draws a new tax number, so the buyer has to be done before the seller in
    // both arrangements to keep the draws in step.
    const auto fields = [&](double x, double y, const QString& name, bool oneLine) {
        sheet.text(x, y, QStringLiteral("名称："), 0.85, kBrown);
        sheet.text(x + 2.9, y, name, 1.0);
        const QString code = QStringLiteral("统一社会信用代码/纳税人识别号：");
        if (oneLine) {
            sheet.text(x + 27.0, y, code, 0.8, kBrown);
            sheet.text(x + 40.5, y, taxpayerId(random), 0.85);
        } else {
            const double w = sheet.text(x, y + 2.0, code, 0.8, kBrown);
            sheet.text(x + w + 0.3, y + 2.0, taxpayerId(random), 0.85);
        }
    };
    double tableTop = 0;
    if (!stacked) {
        // Buyer left, seller right.
        const double height = 6.5;
        sheet.box(left, top, right - left, 25.0, kBrown);
        sheet.line(32.5, top, 32.5, top + height, kBrown);
        // Upright labels take a narrow strip of 1.5 units, so the fields begin further right; flat
        // labels take a line of their own, so the fields begin lower. Either way the block is
        // equally high and the table doesn't move.
        if (style.uprightLabels) {
            sheet.line(left + 1.5, top, left + 1.5, top + height, kBrown);
            sheet.line(34.0, top, 34.0, top + height, kBrown);
            sheet.upright(left + 0.3, top + 1.2, QStringLiteral("购买方信息"), 1.25, kBrown);
            sheet.upright(32.8, top + 1.2, QStringLiteral("销售方信息"), 1.25, kBrown);
            fields(left + 2.0, top + 2.6, d.buyer, false);
            fields(34.5, top + 2.6, d.seller, false);
        } else {
            sheet.text(left + 0.8, top + 1.4, QStringLiteral("购买方信息"), 0.9, kBrown, true);
            sheet.text(33.3, top + 1.4, QStringLiteral("销售方信息"), 0.9, kBrown, true);
            fields(left + 0.8, top + 3.2, d.buyer, false);
            fields(33.3, top + 3.2, d.seller, false);
        }
        tableTop = top + height;
    } else {
        // Buyer above the seller, each on a band of its own.
        const double height = 4.4;
        sheet.box(left, top, right - left, 27.0, kBrown);
        // Band 0 is the buyer and band 1 the seller. Each is 4.4 high, so they start at 6.0 and
        // 10.4 and the table begins at 14.8.
        for (int band = 0; band < 2; ++band) {
            const double y = top + height * band;
            const QString label = band == 0 ? QStringLiteral("购买方") : QStringLiteral("销售方");
            const QString name = band == 0 ? d.buyer : d.seller;
            sheet.line(left, y, right, y, kBrown);
            if (style.uprightLabels) {
                sheet.line(left + 1.5, y, left + 1.5, y + height, kBrown);
                sheet.upright(left + 0.3, y + 1.2, label, 1.4, kBrown);
                fields(left + 2.0, y + 2.6, name, true);
            } else {
                sheet.text(left + 0.6, y + 2.6, label + QStringLiteral("信息"), 0.9, kBrown, true);
                fields(left + 6.8, y + 2.6, name, true);
            }
        }
        tableTop = top + 2 * height;
    }
    sheet.line(left, tableTop, right, tableTop, kBrown);
    const TableColumns at{2.2, 17.5, 24.0, 27.5, 31.5, 38.5, 46.5, 53.0};
    // Everything in the table and totals hangs on this line. Side by side, tableTop is 12.5, the
    // heads stand at 14.0 and the totals at 21.0; stacked, they stand at 16.3 and 23.3.
    const double head = tableTop + 1.5;
    sheet.text(at.name, head, QStringLiteral("项目名称"), 0.85, kBrown);
    sheet.text(at.model, head, QStringLiteral("规格型号"), 0.85, kBrown);
    sheet.text(at.unit, head, QStringLiteral("单位"), 0.85, kBrown);
    sheet.text(at.quantity, head, QStringLiteral("数量"), 0.85, kBrown);
    sheet.text(at.price + 1, head, QStringLiteral("单价"), 0.85, kBrown);
    sheet.text(at.amount + 2, head, QStringLiteral("金额"), 0.85, kBrown);
    sheet.text(at.rate, head, QStringLiteral("税率/征收率"), 0.85, kBrown);
    sheet.text(at.tax + 2, head, QStringLiteral("税额"), 0.85, kBrown);
    itemRows(sheet, d, at, head + 1.6, 1.5);
    // Seven units below the heads whatever the number of items, which leaves room for four rows:
    // the fourth stands at head + 6.1. The discount layout needs that many, three items and the
    // discount.
    const double totals = head + 7.0;
    sheet.text(at.name + 1.5, totals, QStringLiteral("合　　计"), 0.85, kBrown);
    // The totals go through figureText like the rows, so the layout with blank thousands prints
    // its figures in one manner throughout.
    sheet.right(at.amount + 5.5, totals, QStringLiteral("¥") + figureText(d, netOf(d)), 0.85);
    sheet.right(at.tax + 5.5, totals, QStringLiteral("¥") + figureText(d, d.taxCents), 0.85);
    sheet.line(left, totals + 0.9, right, totals + 0.9, kBrown);
    sheet.text(at.name, totals + 2.4, QStringLiteral("价税合计（大写）"), 0.85, kBrown);
    // registerCapitalAmount takes amounts of zero or more, so a red invoice's negative total is
    // turned round and the minus is told by the word （负数） in front. The figures beside it keep
    // their minus sign.
    sheet.text(15.0, totals + 2.4,
               (red ? QStringLiteral("⊗（负数）") : QStringLiteral("⊗")) +
                   registerCapitalAmount(red ? -d.totalCents : d.totalCents),
               0.95);
    sheet.text(44.0, totals + 2.4, QStringLiteral("（小写）¥") + figureText(d, d.totalCents), 0.95);
    sheet.line(left, totals + 3.3, right, totals + 3.3, kBrown);
    sheet.upright(left + 0.4, totals + 4.8, QStringLiteral("备注"), 1.3, kBrown);
    if (red) {
        // The blue invoice it cancels, and the confirmation that allowed it.
        sheet.text(3.0, totals + 4.8,
                   QStringLiteral("被红冲蓝字数电发票号码：") + QString::number(date.year() % 100) +
                       digits(random, 18),
                   0.8);
        sheet.text(3.0, totals + 6.2, QStringLiteral("红字发票信息确认单编号：") + digits(random, 16), 0.8);
    }
    const QStringList people{QStringLiteral("周婷"), QStringLiteral("吴刚"), QStringLiteral("孙丽"),
                             QStringLiteral("郑浩")};
    // The stacked layout's frame ends at 33.0 and the other's at 31.0, so this line goes to 35.5
    // or 34.0, below the frame in both cases.
    sheet.text(2.0, (stacked ? 34.0 : 32.5) + 1.5, QStringLiteral("开票人：") + pick(random, people), 0.85,
               kBrown);
}

void drawTaxCertificate(Sheet& sheet, const RegisterDocument& d, QRandomGenerator& random) {
    const QDate date = QDate::fromString(d.date, Qt::ISODate);
    sheet.centred(32, 2.6, QStringLiteral("中华人民共和国"), 1.1, Sheet::ink(), true);
    sheet.centred(32, 4.6,
                  pick(random, {QStringLiteral("税收完税证明"), QStringLiteral("税 收 完 税 证 明")}), 1.5,
                  Sheet::ink(), true);
    const double w = sheet.text(47.0, 4.6, pick(random, {QStringLiteral("No."), QStringLiteral("No")}), 1.0);
    sheet.text(47.0 + w + 0.4, 4.6, d.no, 1.0);
    sheet.text(2.0, 7.0, QStringLiteral("填发日期：") + chineseDate(date, random.bounded(2) == 0), 0.9);
    const QString city = pick(random, cities());
    sheet.text(30.0, 7.0, QStringLiteral("税务机关：国家税务总局") + city + QStringLiteral("市税务局"), 0.9);
    const double left = 1.5, right = 64.5;
    sheet.box(left, 8.0, right - left, 19.5, Sheet::ink());
    sheet.text(2.2, 9.8, QStringLiteral("纳税人识别号"), 0.85);
    sheet.text(9.0, 9.8, taxpayerId(random), 0.9);
    sheet.text(32.0, 9.8, QStringLiteral("纳税人名称"), 0.85);
    sheet.text(38.0, 9.8, d.payer, 0.95);
    sheet.line(left, 10.8, right, 10.8, Sheet::ink());
    const double head = 12.4;
    sheet.text(2.2, head, QStringLiteral("原凭证号"), 0.85);
    sheet.text(13.5, head, QStringLiteral("税种"), 0.85);
    sheet.text(21.5, head, QStringLiteral("品目名称"), 0.85);
    sheet.text(30.0, head, QStringLiteral("税款所属时期"), 0.85);
    sheet.text(44.0, head, QStringLiteral("入（退）库日期"), 0.85);
    sheet.text(54.0, head, QStringLiteral("实缴（退）金额"), 0.85);
    sheet.line(left, head + 0.8, right, head + 0.8, Sheet::ink());
    for (qsizetype i = 0; i < d.taxes.size(); ++i) {
        const RegisterTaxRow& row = d.taxes[i];
        const double y = head + 2.2 + 1.6 * double(i);
        // The first row prints the document's code. Later ones keep all but its last two figures
        // and end in 11, 12 and so on, which makes them look like neighbouring numbers. These
        // later numbers exist only on paper; the document doesn't hold them. The code must have
        // two characters or more.
        sheet.text(2.2, y,
                   i == 0 ? d.code : d.code.left(d.code.size() - 2) + QStringLiteral("%1").arg(i + 10), 0.8);
        // The printed name may be less exact than row.type: a wage tax row prints 个人所得税 here, and
        // only the item beside it, 工资薪金所得, tells which kind it is.
        sheet.text(13.5, y, row.printedType, 0.8);
        sheet.text(21.5, y, row.item, 0.8);
        sheet.text(30.0, y, row.from + QStringLiteral("至") + row.to, 0.8);
        // Each row carries the document's own date as the day of payment, also when the rows cover
        // different months.
        sheet.text(44.0, y, date.toString(Qt::ISODate), 0.8);
        sheet.right(62.5, y, registerYuan(row.cents), 0.85);
    }
    sheet.line(left, 21.6, right, 21.6, Sheet::ink());
    sheet.text(2.2, 22.9, QStringLiteral("金额合计"), 0.85);
    sheet.text(9.0, 22.9, QStringLiteral("（大写）") + registerCapitalAmount(d.totalCents), 0.9);
    sheet.right(62.5, 22.9, QStringLiteral("¥") + registerYuan(d.totalCents), 0.9);
    sheet.line(left, 23.8, right, 23.8, Sheet::ink());
    sheet.text(2.2, 25.6, QStringLiteral("税务机关"), 0.85);
    sheet.text(6.8, 26.8, QStringLiteral("（盖章）"), 0.75);
    sheet.text(20.0, 25.6, QStringLiteral("填票人"), 0.85);
    sheet.text(24.0, 25.6, pick(random, {QStringLiteral("电子税务局"), QStringLiteral("王丽")}), 0.85);
    sheet.text(36.0, 25.6, QStringLiteral("备注"), 0.85);
    sheet.text(39.0, 25.6, pick(random, {QStringLiteral("正常申报"), QStringLiteral("一般申报 主管税务所")}),
               0.8);
    sheet.text(2.0, 29.2, QStringLiteral("妥善保管"), 0.8);
}

// The city is picked once and used for the tax office, the payer's bank and the treasury, so the
// three agree. Rows start at 21.5 in a frame that ends at 27.0, which leaves room for four.
void drawBankSlip(Sheet& sheet, const RegisterDocument& d, QRandomGenerator& random) {
    const QDate date = QDate::fromString(d.date, Qt::ISODate);
    sheet.centred(32, 3.0, QStringLiteral("电子缴税付款凭证"), 1.4, kBlue, true);
    sheet.text(2.0, 6.0, QStringLiteral("转账日期：") + chineseDate(date, true), 0.9);
    sheet.text(36.0, 6.0, QStringLiteral("凭证字号：") + d.no, 0.9);
    const double left = 1.5, right = 64.5;
    sheet.box(left, 7.0, right - left, 20.0, kBlue);
    const QString id = taxpayerId(random);
    const QString city = pick(random, cities());
    sheet.text(2.2, 8.6, QStringLiteral("纳税人全称及纳税人识别号：") + id + u' ' + d.payer, 0.85);
    sheet.text(2.2, 10.4, QStringLiteral("付款人全称：") + d.payer, 0.85);
    sheet.text(2.2, 12.2, QStringLiteral("付款人账号：") + digits(random, 19), 0.85);
    sheet.text(33.0, 12.2, QStringLiteral("征收机关名称：国家税务总局") + city + QStringLiteral("市税务局"),
               0.85);
    sheet.text(2.2, 14.0, QStringLiteral("付款人开户银行：中国工商银行") + city + QStringLiteral("支行"),
               0.85);
    sheet.text(33.0, 14.0,
               QStringLiteral("收款国库（银行）名称：国家金库") + city + QStringLiteral("市中心支库"), 0.85);
    sheet.text(2.2, 15.8, QStringLiteral("小写（合计）金额：¥") + registerYuan(d.totalCents), 0.85);
    sheet.text(33.0, 15.8, QStringLiteral("缴款书交易流水号：") + digits(random, 16), 0.85);
    sheet.text(2.2, 17.6, QStringLiteral("大写（合计）金额：") + registerCapitalAmount(d.totalCents), 0.85);
    sheet.text(33.0, 17.6, QStringLiteral("税票号码：") + d.code, 0.85);
    sheet.line(left, 18.5, right, 18.5, kBlue);
    sheet.text(2.2, 19.9, QStringLiteral("税（费）种名称"), 0.85);
    sheet.text(24.0, 19.9, QStringLiteral("所属日期"), 0.85);
    sheet.text(52.0, 19.9, QStringLiteral("实缴金额"), 0.85);
    // Chosen once for the whole slip, so its rows agree: one slip in three prints
    // 20250301-20250331, the others 2025-03-01至2025-03-31.
    const bool compactDates = random.bounded(3) == 0;
    for (qsizetype i = 0; i < d.taxes.size(); ++i) {
        const RegisterTaxRow& row = d.taxes[i];
        const double y = 21.5 + 1.6 * double(i);
        sheet.text(2.2, y, row.printedType, 0.85);
        const auto day = [compactDates](const QString& iso) {
            // QString::remove changes the string it is called on, so a copy is made and the row's
            // date stays as it is.
            return compactDates ? QString(iso).remove(u'-') : iso;
        };
        sheet.text(24.0, y,
                   day(row.from) + (compactDates ? QStringLiteral("-") : QStringLiteral("至")) + day(row.to),
                   0.85);
        sheet.right(61.0, y, registerYuan(row.cents), 0.85);
    }
    sheet.text(2.0, 28.6, QStringLiteral("第1次打印"), 0.8);
    // The slip is printed on the day of payment or up to 40 days later, between 08:00:00 and
    // 18:59:59. A reader of the page thus meets a second date that isn't the document's.
    sheet.text(34.0, 28.6,
               QStringLiteral("打印时间：") + chineseDate(date.addDays(between(random, 0, 40)), true) + u' ' +
                   QStringLiteral("%1:%2:%3")
                       .arg(between(random, 8, 18), 2, 10, QChar(u'0'))
                       .arg(between(random, 0, 59), 2, 10, QChar(u'0'))
                       .arg(between(random, 0, 59), 2, 10, QChar(u'0')),
               0.8);
    sheet.text(2.0, 30.2, QStringLiteral("客户回单联  验证码：") + digits(random, 12), 0.75);
}

// 增值税普通发票（卷票）: a till's narrow roll, the seller above the buyer, the items with their
// price, quantity and amount (tax included), the total in figures and capitals, the check code.
void drawRollInvoice(Sheet& sheet, const RegisterDocument& d, QRandomGenerator& random) {
    // The roll is 32 units wide, so its headings are centred on 16 and not on 32 or 33 as on the
    // wide papers.
    const QString province =
        pick(random, {QStringLiteral("浙江"), QStringLiteral("江苏"), QStringLiteral("广东")});
    sheet.centred(16, 2.4, province + QStringLiteral("增值税普通发票"), 1.2, Sheet::ink(), true);
    sheet.centred(16, 3.8, QStringLiteral("（卷票）"), 0.9, Sheet::ink());
    sheet.text(1.0, 5.6, QStringLiteral("发票代码：") + d.code, 0.85);
    sheet.text(1.0, 7.0, QStringLiteral("发票号码：") + d.no, 0.85);
    sheet.text(1.0, 8.4, QStringLiteral("机打号码：") + d.no, 0.85);
    sheet.text(1.0, 9.8, QStringLiteral("机器编号：") + digits(random, 12), 0.85);
    sheet.text(1.0, 11.2, QStringLiteral("销售方名称：") + d.seller, 0.85);
    sheet.text(1.0, 12.6, QStringLiteral("纳税人识别号：") + taxpayerId(random), 0.85);
    // The date is printed as the document holds it, 2025-03-05, unlike the other invoices, which
    // write it with 年, 月 and 日.
    sheet.text(1.0, 14.0, QStringLiteral("开票日期：") + d.date, 0.85);
    sheet.text(18.0, 14.0,
               QStringLiteral("收款员：") + pick(random, {QStringLiteral("张敏"), QStringLiteral("王强")}),
               0.85);
    sheet.text(1.0, 15.4, QStringLiteral("购买方名称：") + d.buyer, 0.85);
    sheet.text(1.0, 16.8, QStringLiteral("纳税人识别号：") + taxpayerId(random), 0.85);
    sheet.text(1.0, 18.4, QStringLiteral("项目"), 0.85);
    sheet.text(12.0, 18.4, QStringLiteral("单价"), 0.85);
    sheet.text(19.0, 18.4, QStringLiteral("数量"), 0.85);
    sheet.text(25.0, 18.4, QStringLiteral("金额"), 0.85);
    // Runs down the roll, since the lines under the items have no fixed place. With three items it
    // goes from 19.8 to 24.0, then by 0.4 to 24.4, and the check code stands at 27.2.
    double y = 19.8;
    for (const RegisterItem& item : d.items) {
        sheet.text(1.0, y, item.name, 0.8);
        // Each item needs a quantity above zero, which randomRegisterDocument gives on this layout
        // (1 to 12). The price holds the tax already, so price times quantity is the amount and
        // the amounts add up to the total.
        sheet.right(17.0, y, registerYuan(item.netCents / item.quantity), 0.8);
        sheet.right(22.0, y, QString::number(item.quantity), 0.8);
        sheet.right(30.5, y, registerYuan(item.netCents), 0.8);
        y += 1.4;
    }
    y += 0.4;
    sheet.text(1.0, y, QStringLiteral("合计金额(小写)：¥") + registerYuan(d.totalCents), 0.85);
    sheet.text(1.0, y + 1.4, QStringLiteral("合计金额(大写)：") + registerCapitalAmount(d.totalCents), 0.85);
    sheet.text(1.0, y + 2.8,
               QStringLiteral("校验码：") + digits(random, 5) + u' ' + digits(random, 5) + u' ' +
                   digits(random, 5) + u' ' + digits(random, 5),
               0.8);
}

// 税收通用缴款书: the office's book of payment, its rows the tax and the surcharges that go with
// it (城市维护建设税 市区（增值税附征）, 教育费附加 增值税教育费附加 …), with the period and the day
// the payment falls due.
void drawGeneralPaymentBook(Sheet& sheet, const RegisterDocument& d, QRandomGenerator& random) {
    const QDate date = QDate::fromString(d.date, Qt::ISODate);
    // Used for the office, the payer's bank and the treasury alike, so the book names one city
    // throughout.
    const QString city = pick(random, cities());
    sheet.centred(32, 2.6, QStringLiteral("中华人民共和国"), 1.1, Sheet::ink(), true);
    sheet.centred(32, 4.6, QStringLiteral("税收通用缴款书"), 1.5, Sheet::ink(), true);
    const double w = sheet.text(47.0, 4.6, QStringLiteral("No."), 1.0);
    sheet.text(47.0 + w + 0.4, 4.6, d.no, 1.0);
    sheet.text(2.0, 7.0, QStringLiteral("隶属关系：区级"), 0.85);
    sheet.text(14.0, 7.0, QStringLiteral("注册类型：个体工商户"), 0.85);
    sheet.text(30.0, 7.0, QStringLiteral("填发日期：") + chineseDate(date, random.bounded(2) == 0), 0.9);
    sheet.text(48.0, 7.0, QStringLiteral("征收机关：") + city + QStringLiteral("税务局"), 0.85);
    const double left = 1.5, right = 64.5;
    sheet.box(left, 8.0, right - left, 21.0, Sheet::ink());
    sheet.text(2.2, 9.6, QStringLiteral("缴款单位（人） 代码：") + taxpayerId(random), 0.85);
    sheet.text(34.0, 9.6, QStringLiteral("预算科目 编码：") + QStringLiteral("1010") + digits(random, 5),
               0.85);
    sheet.text(2.2, 11.2, QStringLiteral("全称：") + d.payer, 0.85);
    sheet.text(34.0, 11.2,
               QStringLiteral("级次：") + pick(random, {QStringLiteral("中央"), QStringLiteral("地方")}),
               0.85);
    sheet.text(2.2, 12.8, QStringLiteral("开户银行：中国工商银行") + city + QStringLiteral("支行"), 0.85);
    sheet.text(34.0, 12.8, QStringLiteral("收缴国库：") + city + QStringLiteral("市中心支库"), 0.85);
    // The head shows the period of the first row for the whole book, so the rows should share one,
    // as randomRegisterDocument makes them. value(0) gives an empty row when there are none; both
    // dates are then invalid and only 至 is printed between them.
    const QDate from = QDate::fromString(d.taxes.value(0).from, Qt::ISODate);
    const QDate to = QDate::fromString(d.taxes.value(0).to, Qt::ISODate);
    sheet.text(2.2, 14.4,
               QStringLiteral("税款所属时期：") + chineseDate(from, true) + QStringLiteral("至") +
                   chineseDate(to, true),
               0.85);
    // Due on the day of issue or up to ten days later, so this date may be the same as the one
    // above it or differ from it.
    sheet.text(40.0, 14.4,
               QStringLiteral("税款限缴日期：") + chineseDate(date.addDays(between(random, 0, 10)), true),
               0.85);
    sheet.line(left, 15.2, right, 15.2, Sheet::ink());
    const double head = 16.6;
    sheet.text(2.2, head, QStringLiteral("税种"), 0.85);
    sheet.text(13.0, head, QStringLiteral("品目名称"), 0.85);
    sheet.text(27.0, head, QStringLiteral("计税金额"), 0.85);
    sheet.text(37.0, head, QStringLiteral("税率"), 0.85);
    sheet.text(54.0, head, QStringLiteral("实缴金额"), 0.85);
    for (qsizetype i = 0; i < d.taxes.size(); ++i) {
        const RegisterTaxRow& row = d.taxes[i];
        const double y = head + 1.8 + 1.5 * double(i);
        sheet.text(2.2, y, row.printedType, 0.8);
        sheet.text(13.0, y, row.item, 0.8);
        // The taxed amount is worked back from the tax so that the printed 5% holds to the cent: a
        // tax of 12.34 stands on 246.80. Change the 20 and the 5% together.
        sheet.right(34.0, y, registerYuan(row.cents * 20), 0.8);
        sheet.text(37.0, y, QStringLiteral("5%"), 0.8);
        sheet.right(62.5, y, registerYuan(row.cents), 0.85);
    }
    sheet.line(left, 24.2, right, 24.2, Sheet::ink());
    sheet.text(2.2, 25.6, QStringLiteral("金额合计"), 0.85);
    sheet.text(9.0, 25.6, QStringLiteral("（大写）") + registerCapitalAmount(d.totalCents), 0.9);
    sheet.right(62.5, 25.6, QStringLiteral("¥") + registerYuan(d.totalCents), 0.9);
    sheet.text(2.2, 27.8, QStringLiteral("经办人（章）"), 0.8);
    sheet.text(
        30.0, 27.8,
        QStringLiteral("备注：") + pick(random, {QStringLiteral("正常申报"), QStringLiteral("一般申报")}),
        0.8);
}

// A bank's 电子回单 of a tax payment: label and value in cells between table bars, printed as bars.
void drawBankReceipt(Sheet& sheet, const RegisterDocument& d, QRandomGenerator& random) {
    const QDate date = QDate::fromString(d.date, Qt::ISODate);
    const QString city = pick(random, cities());
    sheet.centred(32, 3.0,
                  pick(random, {QStringLiteral("中国工商银行 电子回单"), QStringLiteral("网上银行电子回单")}),
                  1.3, kBlue, true);
    // A receipt has room for one tax. value(0) takes the first row, or an empty one when the
    // document has none, where indexing would read past the end.
    const RegisterTaxRow& row = d.taxes.value(0);
    // The entries of a braced list are worked out from left to right, which fixes the order of the
    // three draws in it: the receipt's number, the payer's account, the payee's account. Each row
    // must have four cells, as the loop below reads four without checking.
    const QList<QStringList> rows{
        {QStringLiteral("交易日期"), d.date, QStringLiteral("回单编号"), digits(random, 16)},
        {QStringLiteral("付款人"), d.payer, QStringLiteral("收款人"),
         QStringLiteral("国家金库") + city + QStringLiteral("市中心支库")},
        {QStringLiteral("付款账号"), digits(random, 19), QStringLiteral("收款账号"), digits(random, 12)},
        {QStringLiteral("金额（小写）"), QStringLiteral("¥") + registerYuan(d.totalCents),
         QStringLiteral("金额（大写）"), registerCapitalAmount(d.totalCents)},
        {QStringLiteral("用途"), QStringLiteral("缴税"), QStringLiteral("电子税票号码"), d.no},
        {QStringLiteral("税种"), row.printedType, QStringLiteral("所属时期"),
         row.from + QStringLiteral("至") + row.to},
    };
    const double cells[] = {2.0, 11.0, 33.0, 42.0};
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const double y = 6.4 + 2.0 * double(r);
        sheet.line(1.5, y - 1.4, 64.5, y - 1.4, kBlue);
        sheet.text(1.5, y, QStringLiteral("|"), 1.0, kBlue);
        for (int c = 0; c < 4; ++c) {
            sheet.text(cells[c], y, rows[r][c], 0.85);
            // Labels have 8 units and values 21, so the bars stand at 10, 32, 41 and 63. They are
            // drawn as text and not as lines, so a record notes them too, and whoever reads the
            // printed lines has to reckon with them.
            sheet.text(cells[c] + (c % 2 ? 21.0 : 8.0), y, QStringLiteral("|"), 1.0, kBlue);
        }
    }
    // The closing rule stands where the rule above a seventh row would be: 6.4 + 12.0 - 1.4 = 17.0
    // for six rows.
    sheet.line(1.5, 6.4 + 2.0 * double(rows.size()) - 1.4, 64.5, 6.4 + 2.0 * double(rows.size()) - 1.4,
               kBlue);
    sheet.text(2.0, 20.0,
               QStringLiteral("打印时间：") + chineseDate(date.addDays(between(random, 0, 30)), true), 0.8);
}

// 电子发票（航空运输电子客票行程单）: the passenger and the flight, then one row of figures — fare,
// fuel surcharge, the VAT rate and tax, the civil aviation fund, other charges and the total — and
// the total again. It prints no total with tax in capitals.
void drawItinerary(Sheet& sheet, const RegisterDocument& d, QRandomGenerator& random) {
    const QDate date = QDate::fromString(d.date, Qt::ISODate);
    sheet.centred(33, 3.0, QStringLiteral("电子发票（航空运输电子客票行程单）"), 1.3, kBrown, true);
    sheet.text(2.0, 5.6, QStringLiteral("发票号码：") + d.no, 0.9, kBrown);
    sheet.text(36.0, 5.6, QStringLiteral("开票日期：") + chineseDate(date, true), 0.9, kBrown);
    sheet.box(1.5, 6.6, 63.0, 14.5, kBrown);
    sheet.text(2.2, 8.2,
               QStringLiteral("旅客姓名：") + pick(random, {QStringLiteral("张敏"), QStringLiteral("陈静")}),
               0.85);
    sheet.text(24.0, 8.2, QStringLiteral("有效身份证件号码：330102********") + digits(random, 4), 0.85);
    sheet.text(2.2, 9.9, QStringLiteral("购买方名称：") + d.buyer, 0.85);
    sheet.text(36.0, 9.9, QStringLiteral("统一社会信用代码：") + taxpayerId(random), 0.85);
    const QStringList heads{QStringLiteral("始发站"), QStringLiteral("目的站"),   QStringLiteral("承运人"),
                            QStringLiteral("航班号"), QStringLiteral("座位等级"), QStringLiteral("日期")};
    // The two airports are picked one after the other from the same list and may be the same. The
    // flight is on the day of issue or up to twenty days before it.
    const QStringList flight{
        pick(random, cities()), pick(random, cities()),
        QStringLiteral("CA"),   QStringLiteral("CA") + digits(random, 4),
        QStringLiteral("Y"),    date.addDays(-between(random, 0, 20)).toString(Qt::ISODate)};
    for (int i = 0; i < 6; ++i) {
        sheet.text(2.2 + 10.0 * i, 11.8, heads[i], 0.8, kBrown);
        sheet.text(2.2 + 10.0 * i, 13.3, flight[i], 0.85);
    }
    sheet.line(1.5, 14.2, 64.5, 14.2, kBrown);
    const QStringList figureHeads{QStringLiteral("票价"),         QStringLiteral("燃油附加费"),
                                  QStringLiteral("增值税税率"),   QStringLiteral("增值税税额"),
                                  QStringLiteral("民航发展基金"), QStringLiteral("其他税费"),
                                  QStringLiteral("合计")};
    // Groups with commas and a decimal point: 130000 cents gives 1,300.00. There is no care for a
    // minus sign here; the fares, charges and taxes made for this paper are above zero.
    const auto grouped = [](qint64 cents) {
        QString whole = QString::number(cents / 100);
        for (qsizetype at = whole.size() - 3; at > 0; at -= 3) whole.insert(at, u',');
        return whole + QStringLiteral(".%1").arg(cents % 100, 2, 10, QChar(u'0'));
    };
    // Matched to the heads by position, seven of each. The tax is a part of the fare and the
    // surcharge, so the total is fare, surcharge and fund; adding up the whole printed row would
    // count the tax twice.
    const QStringList figures{QStringLiteral("CNY ") + grouped(d.fareCents),
                              grouped(d.fuelCents),
                              QStringLiteral("9%"),
                              grouped(d.taxCents),
                              grouped(d.fundCents),
                              QStringLiteral("0.00"),
                              grouped(d.totalCents)};
    for (int i = 0; i < 7; ++i) {
        sheet.text(2.2 + 9.0 * i, 15.8, figureHeads[i], 0.8, kBrown);
        sheet.text(2.2 + 9.0 * i, 17.3, figures[i], 0.85);
    }
    sheet.text(2.2, 19.6, QStringLiteral("合计 CNY ") + grouped(d.totalCents), 0.9);
    sheet.text(36.0, 19.6, QStringLiteral("电子客票号码：") + digits(random, 13), 0.85);
}

// A 交强险 policy: the insurer's figures and the premium's total in capitals and figures, then the
// block of the vehicle and vessel tax it collects, with that tax's own total and its period.
void drawInsurancePolicy(Sheet& sheet, const RegisterDocument& d, QRandomGenerator& random) {
    const QDate date = QDate::fromString(d.date, Qt::ISODate);
    // The vehicle tax is this one row and the premium is d.premiumCents. The page prints a total
    // for each, in capitals and in figures, so a reader can easily take the wrong one.
    const RegisterTaxRow& row = d.taxes.value(0);
    sheet.centred(33, 3.0, QStringLiteral("机动车交通事故责任强制保险单"), 1.3, Sheet::ink(), true);
    sheet.text(2.0, 5.4, QStringLiteral("保险单号：PDZA") + QString::number(date.year()) + digits(random, 16),
               0.85);
    sheet.text(2.0, 7.0, QStringLiteral("被保险人：") + d.payer, 0.85);
    sheet.text(2.0, 8.6, QStringLiteral("号牌号码：浙F") + digits(random, 5), 0.85);
    sheet.text(24.0, 8.6, QStringLiteral("发动机号码：") + digits(random, 8), 0.85);
    // Cover starts one to five days after signing and ends a year later less a day: from 4 March
    // 2025 at 零时 to 3 March 2026 at 二十四时.
    const QDate from = date.addDays(between(random, 1, 5));
    sheet.text(2.0, 10.2,
               QStringLiteral("保险期间：自") + chineseDate(from, true) + QStringLiteral("零时起至") +
                   chineseDate(from.addYears(1).addDays(-1), true) + QStringLiteral("二十四时止"),
               0.85);
    sheet.text(2.0, 11.8,
               QStringLiteral("保险费合计（人民币大写）：") + registerCapitalAmount(d.premiumCents) +
                   QStringLiteral(" （¥：") + registerYuan(d.premiumCents) + QStringLiteral("元）"),
               0.85);
    sheet.line(1.5, 12.7, 64.5, 12.7, Sheet::ink());
    sheet.text(2.0, 14.0, QStringLiteral("代收车船税"), 0.95, Sheet::ink(), true);
    sheet.text(2.0, 15.6, QStringLiteral("纳税人识别号：") + taxpayerId(random), 0.85);
    sheet.text(2.0, 17.2,
               QStringLiteral("当年应缴：¥") + registerYuan(row.cents) +
                   QStringLiteral("  往年补缴：¥0.00  滞纳金：¥0.00"),
               0.85);
    sheet.text(2.0, 18.8,
               QStringLiteral("合计（人民币大写）：") + registerCapitalAmount(row.cents) +
                   QStringLiteral(" （¥：") + registerYuan(row.cents) + QStringLiteral("元）"),
               0.85);
    sheet.text(2.0, 20.4, QStringLiteral("税款所属期：") + row.from + QStringLiteral("至") + row.to, 0.85);
    sheet.text(2.0, 22.0, QStringLiteral("签单日期：") + d.date, 0.85);
}

// Width and height of the page in units for each layout. The height must reach below the last line
// its drawing function sets: the paper invoice ends with a baseline at 36.8 and gets 38.5. The
// cases are listed without a default, so a compiler that checks switches can point out a layout
// that was forgotten.
QSizeF pageUnits(RegisterLayout layout) {
    switch (layout) {
        case RegisterLayout::paperSpecial:
        case RegisterLayout::paperOrdinary:
            return {66, 38.5};
        case RegisterLayout::electronicSideBySide:
            return {66, 34.5};
        case RegisterLayout::electronicStacked:
            return {66, 36.5};
        case RegisterLayout::taxCertificate:
        case RegisterLayout::monthlyCertificate:
            return {66, 30.5};
        case RegisterLayout::bankPaymentSlip:
            return {66, 31.5};
        case RegisterLayout::rollInvoice:
            return {32, 36};
        case RegisterLayout::redInvoice:
            return {66, 36.5};
        case RegisterLayout::generalPaymentBook:
            return {66, 30};
        case RegisterLayout::bankReceipt:
            return {66, 21.5};
        case RegisterLayout::discountInvoice:
        case RegisterLayout::blankThousands:
            return {66, 36.5};
        case RegisterLayout::twoInvoices:
            // Two halves of 35 units; drawPage moves the second invoice down by the same 35.0, so
            // the two figures must change together.
            return {66, 70};
        case RegisterLayout::itinerary:
            return {66, 22};
        case RegisterLayout::insurancePolicy:
            return {66, 23.5};
    }
    return {66, 36};
}

}  // namespace

// Names the layouts that aren't invoices, so a new layout counts as an invoice until it is added
// here. randomRegisterDocument uses the answer to choose between items with a buyer and seller and
// tax rows with a payer.
bool isInvoiceLayout(RegisterLayout layout) {
    return layout != RegisterLayout::taxCertificate && layout != RegisterLayout::bankPaymentSlip &&
           layout != RegisterLayout::generalPaymentBook && layout != RegisterLayout::bankReceipt &&
           layout != RegisterLayout::insurancePolicy && layout != RegisterLayout::monthlyCertificate;
}

// Written out by hand: a new layout is left out of whatever runs over this list until it is added.
QList<RegisterLayout> registerLayouts() {
    return {RegisterLayout::paperSpecial,         RegisterLayout::paperOrdinary,
            RegisterLayout::electronicSideBySide, RegisterLayout::electronicStacked,
            RegisterLayout::taxCertificate,       RegisterLayout::bankPaymentSlip,
            RegisterLayout::rollInvoice,          RegisterLayout::redInvoice,
            RegisterLayout::generalPaymentBook,   RegisterLayout::bankReceipt,
            RegisterLayout::discountInvoice,      RegisterLayout::twoInvoices,
            RegisterLayout::blankThousands,       RegisterLayout::itinerary,
            RegisterLayout::insurancePolicy,      RegisterLayout::monthlyCertificate};
}

// The names are string literals, so the pointer stays good for the whole run and must not be
// freed. A value outside the enumeration gives an empty text, never null.
const char* registerLayoutName(RegisterLayout layout) {
    switch (layout) {
        case RegisterLayout::paperSpecial:
            return "paper special";
        case RegisterLayout::paperOrdinary:
            return "paper ordinary";
        case RegisterLayout::electronicSideBySide:
            return "electronic side by side";
        case RegisterLayout::electronicStacked:
            return "electronic stacked";
        case RegisterLayout::taxCertificate:
            return "tax certificate";
        case RegisterLayout::bankPaymentSlip:
            return "bank payment slip";
        case RegisterLayout::rollInvoice:
            return "roll invoice";
        case RegisterLayout::redInvoice:
            return "red invoice";
        case RegisterLayout::generalPaymentBook:
            return "general payment book";
        case RegisterLayout::bankReceipt:
            return "bank receipt";
        case RegisterLayout::discountInvoice:
            return "discount invoice";
        case RegisterLayout::twoInvoices:
            return "two invoices";
        case RegisterLayout::blankThousands:
            return "blank thousands";
        case RegisterLayout::itinerary:
            return "itinerary";
        case RegisterLayout::insurancePolicy:
            return "insurance policy";
        case RegisterLayout::monthlyCertificate:
            return "monthly certificate";
    }
    return "";
}

// The sign is taken off first and put in front, because -5 / 100 is 0 and would lose it: -5 cents
// gives -0.05. No thousands are marked: 1710000 gives 17100.00.
QString registerYuan(qint64 cents) {
    const qint64 size = cents < 0 ? -cents : cents;
    return (cents < 0 ? QStringLiteral("-") : QString()) +
           QStringLiteral("%1.%2").arg(size / 100).arg(size % 100, 2, 10, QChar(u'0'));
}

// Writes an amount the way cheques do. 1234506 cents is 12345 yuan and 6 fen: high is 1, low is
// 2345, and the result is 壹万贰仟叁佰肆拾伍元零陆分. The amount must not be negative, as its figures index the
// numerals, and must stay below a hundred million yuan, since the part before 万 has four places.
QString registerCapitalAmount(qint64 cents) {
    static const QString numerals = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
    const qint64 whole = cents / 100;
    const int jiao = int(cents / 10 % 10), fen = int(cents % 10);
    QString out;
    const int high = int(whole / 10'000), low = int(whole % 10'000);
    if (high) out += capitalBelowTenThousand(high, false) + QStringLiteral("万");
    // A low part under 1000 after 万 needs a 零 to show the gap: 10050 yuan gives 壹万零伍拾元. With
    // nothing before it, 50 yuan is plain 伍拾元.
    if (low) out += capitalBelowTenThousand(low, high != 0 && low < 1000);
    if (whole) out += QStringLiteral("元");
    // Without jiao and fen the amount closes with 整: 500 cents gives 伍元整.
    if (!jiao && !fen) return out + QStringLiteral("整");
    if (jiao)
        out += numerals[jiao] + QStringLiteral("角");
    else if (whole)
        out += numerals[0];
    // 整 also closes an amount that ends at the jiao: 550 gives 伍元伍角整. An amount with fen needs no
    // closing word: 506 gives 伍元零陆分, and 6 alone gives 陆分, without the 零, as no yuan stand before
    // it.
    if (fen)
        out += numerals[fen] + QStringLiteral("分");
    else
        out += QStringLiteral("整");
    return out;
}

// City, brand, trade and form, with 市 after the city one time in three. The lists allow 36,864
// different names, so two draws seldom agree but can; callers who need different parties must
// compare and draw again.
QString randomBusinessName(QRandomGenerator& random) {
    static const QStringList brands{
        QStringLiteral("云栖"), QStringLiteral("浦江"), QStringLiteral("禾丰"), QStringLiteral("明远"),
        QStringLiteral("新锐"), QStringLiteral("同创"), QStringLiteral("华信"), QStringLiteral("恒达"),
        QStringLiteral("鼎盛"), QStringLiteral("瑞祥"), QStringLiteral("星辰"), QStringLiteral("嘉禾"),
        QStringLiteral("润泽"), QStringLiteral("博远"), QStringLiteral("金桥"), QStringLiteral("绿源")};
    static const QStringList trades{
        QStringLiteral("软件"),     QStringLiteral("贸易"),     QStringLiteral("餐饮管理"),
        QStringLiteral("电子科技"), QStringLiteral("文化传媒"), QStringLiteral("物流"),
        QStringLiteral("建材"),     QStringLiteral("服饰"),     QStringLiteral("印务"),
        QStringLiteral("信息技术"), QStringLiteral("商贸"),     QStringLiteral("食品")};
    static const QStringList forms{QStringLiteral("有限公司"),     QStringLiteral("有限责任公司"),
                                   QStringLiteral("股份有限公司"), QStringLiteral("商行"),
                                   QStringLiteral("经营部"),       QStringLiteral("工作室")};
    QString city = pick(random, cities());
    if (random.bounded(3) == 0) city += QStringLiteral("市");
    return city + pick(random, brands) + pick(random, trades) + pick(random, forms);
}

// Fills a document for one layout. On the invoices ours is the seller or the buyer as oursSells
// says, and oursAbsent leaves it out. The itinerary has only a buyer and looks at oursAbsent
// alone; on the tax and bank papers and the policy, ours is the payer whatever the two flags say.
RegisterDocument randomRegisterDocument(RegisterLayout layout, QRandomGenerator& random, const QString& ours,
                                        bool oursSells, bool oursAbsent) {
    switch (layout) {
        case RegisterLayout::discountInvoice:
        case RegisterLayout::twoInvoices:
        case RegisterLayout::blankThousands: {
            // These three start as an ordinary side by side invoice and are changed afterwards.
            // The inner call uses another layout, so it goes no deeper than one level; the layout
            // is then set to the one asked for, which the drawing depends on.
            RegisterDocument d = randomRegisterDocument(RegisterLayout::electronicSideBySide, random, ours,
                                                        oursSells, oursAbsent);
            d.layout = layout;
            if (layout == RegisterLayout::discountInvoice) {
                // Ten per cent off the first item, on a row of its own.
                const RegisterItem& first = d.items.front();
                RegisterItem discount;
                // Keeps the group between the stars and swaps what follows: for *餐饮服务*餐费 the
                // section up to the second star is *餐饮服务, which gives *餐饮服务*折扣.
                discount.name = first.name.section(u'*', 0, 1) + QStringLiteral("*折扣");
                // Zero marks the row as a discount: itemRows then leaves out unit, quantity and
                // price, and with them the division by the quantity.
                discount.quantity = 0;
                discount.ratePercent = first.ratePercent;
                discount.netCents = -std::max<qint64>(1, first.netCents / 10);
                // Rounded half up on the positive size and then made negative, so a discount
                // rounds like a sale. A net of 12345 gives a discount of 1234; at 13% that is
                // 16042, and (16042 + 50) / 100 = 160, stored as -160.
                discount.taxCents = -((-discount.netCents * discount.ratePercent + 50) / 100);
                // The insert can move the items in memory, so first, which refers into the list,
                // must not be read after this line.
                d.items.insert(1, discount);
                // Tax and total were summed before the discount came in. Both are corrected here
                // so that the total is still net plus tax.
                d.taxCents += discount.taxCents;
                d.totalCents += discount.netCents + discount.taxCents;
            } else if (layout == RegisterLayout::twoInvoices) {
                // The second invoice is drawn with oursSells turned round, so ours sells on one
                // half and buys on the other, unless it is left out of both. It holds items,
                // totals and a number of its own, and nothing in it is added to the first.
                d.second = std::make_shared<RegisterDocument>(randomRegisterDocument(
                    RegisterLayout::electronicSideBySide, random, ours, !oursSells, oursAbsent));
            }
            return d;
        }
        case RegisterLayout::itinerary: {
            RegisterDocument d;
            d.layout = layout;
            const QDate date = QDate(2025, 1, 1).addDays(between(random, 0, 600));
            d.date = date.toString(Qt::ISODate);
            d.no = QString::number(date.year() % 100) + digits(random, 18);
            QString other = randomBusinessName(random);
            while (other == ours) other = randomBusinessName(random);
            d.buyer = oursAbsent ? other : ours;
            // From 400 to 4,000 yuan, in steps of a hundred. The surcharge below is 20 to 120 yuan
            // and the fund always 50.
            d.fareCents = between(random, 4, 40) * 10'000;
            d.fuelCents = between(random, 2, 12) * 1'000;
            d.fundCents = 5'000;
            // The tax is in the fare and the surcharge, at 9%.
            d.taxCents = ((d.fareCents + d.fuelCents) * 9 * 2 + 109) / (109 * 2);
            // The tax isn't added, since it was taken out of the fare and surcharge just above.
            // That line adds half of its divisor 218 to round to the nearest cent: for 1,050 yuan,
            // (105000 * 18 + 109) / 218 = 8670 cents, where the exact value is 8669.72.
            d.totalCents = d.fareCents + d.fuelCents + d.fundCents;
            return d;
        }
        case RegisterLayout::insurancePolicy: {
            RegisterDocument d;
            d.layout = layout;
            const QDate date = QDate(2025, 1, 1).addDays(between(random, 0, 600));
            d.date = date.toString(Qt::ISODate);
            d.payer = ours;
            RegisterTaxRow row;
            row.printedType = row.type = QStringLiteral("车船税");
            // The tax covers the whole calendar year, so the period may begin before the day of
            // signing and run on after it.
            row.from = QDate(date.year(), 1, 1).toString(Qt::ISODate);
            row.to = QDate(date.year(), 12, 31).toString(Qt::ISODate);
            row.cents = between(random, 3, 9) * 6'000;
            d.taxes.append(row);
            // The total is the vehicle tax alone. The premium goes into its own field below and is
            // never added to it.
            d.totalCents = row.cents;
            d.premiumCents = between(random, 8, 12) * 9'500;
            return d;
        }
        default:
            break;
    }
    RegisterDocument d;
    d.layout = layout;
    const QDate date = QDate(2025, 1, 1).addDays(between(random, 0, 600));
    d.date = date.toString(Qt::ISODate);
    if (isInvoiceLayout(layout)) {
        QString other = randomBusinessName(random);
        while (other == ours) other = randomBusinessName(random);
        // Drawn even when it won't be used, so that oursAbsent changes the names on the page and
        // nothing that comes after them. The loop also keeps it apart from the other partner, so
        // buyer and seller always differ.
        QString third = randomBusinessName(random);
        while (third == ours || third == other) third = randomBusinessName(random);
        d.buyer = oursAbsent ? third : oursSells ? other : ours;
        d.seller = oursAbsent ? other : oursSells ? ours : other;
        const bool paper = layout == RegisterLayout::paperSpecial ||
                           layout == RegisterLayout::paperOrdinary || layout == RegisterLayout::rollInvoice;
        // Eight figures on paper and on the roll; otherwise the year's two figures and eighteen
        // more, twenty in all.
        d.no = paper ? digits(random, 8) : QString::number(date.year() % 100) + digits(random, 18);
        // Ten figures for the special paper kind, twelve for the rest. The electronic layouts get
        // a code as well, though drawElectronicInvoice doesn't print it.
        d.code = layout == RegisterLayout::paperSpecial
                     ? QStringLiteral("33") + digits(random, 2) + QStringLiteral("19") + digits(random, 4)
                     : QStringLiteral("0") + digits(random, 11);
        if (layout != RegisterLayout::paperSpecial) {
            // A code carries the year it was printed in (its sixth and seventh figures): the
            // invoice's, or the one before.
            const int printed = date.year() % 100 - (d.code[1].digitValue() % 2);
            // Puts the year in place of two figures, so the length stays twelve. The second
            // figure, itself random, serves as the coin for this year or last, which saves a draw:
            // 012345678901 on an invoice of 2025 has a 1 there, takes 24 and becomes 012342478901.
            d.code.replace(5, 2, QStringLiteral("%1").arg(printed, 2, 10, QChar(u'0')));
        }
        static const QStringList names{
            QStringLiteral("*餐饮服务*餐费"),         QStringLiteral("*办公用品*A4打印纸"),
            QStringLiteral("*信息技术服务*软件开发"), QStringLiteral("*运输服务*国内货物运输"),
            QStringLiteral("*现代服务*咨询服务费"),   QStringLiteral("*纸制品*复印纸"),
            QStringLiteral("*日用杂品*清洁用品"),     QStringLiteral("*建筑材料*水泥")};
        static const QStringList units{QStringLiteral("次"), QStringLiteral("箱"), QStringLiteral("件"),
                                       QStringLiteral("项"), QStringLiteral("吨")};
        static const QList<int> rates{1, 3, 6, 9, 13};
        // One rate for the whole invoice; the items below share it.
        const int rate = rates[int(random.bounded(quint32(rates.size())))];
        const int count = between(random, 1, 3);
        for (int i = 0; i < count; ++i) {
            RegisterItem item;
            item.name = pick(random, names);
            item.unit = pick(random, units);
            item.quantity = between(random, 1, 12);
            const qint64 price = between(random, 500, 400'000);
            item.netCents = price * item.quantity;
            item.ratePercent = rate;
            // Rounded half up to the cent for each row, and the invoice's tax is the sum of these
            // rounded rows: 12345 at 13% is 1604.85 and becomes 1605. Taxing the sum of the nets
            // instead could differ by a cent.
            item.taxCents = (item.netCents * rate + 50) / 100;
            if (layout == RegisterLayout::rollInvoice) {
                // A till prints the price with tax; no tax is shown.
                item.netCents =
                    std::max<qint64>(100, price / 100 * 100 + between(random, 0, 99)) * item.quantity;
                item.taxCents = 0;
            } else if (layout == RegisterLayout::redInvoice) {
                // Turned negative after rounding, so a red row mirrors the sale to the cent. The
                // quantity stays positive, so the row still prints its unit and quantity, with a
                // negative price.
                item.netCents = -item.netCents;
                item.taxCents = -item.taxCents;
            }
            d.items.append(item);
            d.taxCents += item.taxCents;
        }
        // The rule the drawing relies on: total is net plus tax. On the roll the tax is zero and
        // the amounts already hold it; on a red invoice all three are negative.
        d.totalCents = netOf(d) + d.taxCents;
        return d;
    }
    d.payer = ours;
    // printed is what the page shows, type the exact kind kept in the row and item the line beside
    // it. printed and type differ where the page says less, as for 个人所得税.
    struct Kind {
        const char16_t* printed;
        const char16_t* type;
        const char16_t* item;
    };
    // The order counts: the payment book starts at one of the first four, the value added tax and
    // what is levied with it. A kind put in among those four changes what the book may begin with.
    static const Kind kinds[] = {
        {u"增值税", u"增值税", u"销售服务"},
        {u"城市维护建设税", u"城市维护建设税", u"市区（增值税附征）"},
        {u"教育费附加", u"教育费附加", u"增值税教育费附加"},
        {u"地方教育附加", u"地方教育附加", u"增值税地方教育附加"},
        {u"印花税", u"印花税", u"购销合同"},
        {u"个人所得税", u"经营所得个人所得税", u"经营所得"},
        {u"房产税", u"房产税", u"从租计征"},
        {u"城镇土地使用税", u"城镇土地使用税", u"一级土地"},
    };
    const bool bank = layout == RegisterLayout::bankPaymentSlip;
    const bool book = layout == RegisterLayout::generalPaymentBook;
    // The bank's number is the day of payment and eight figures, sixteen in all; the other papers
    // have a 3 and seventeen figures.
    d.no = bank ? date.toString(QStringLiteral("yyyyMMdd")) + digits(random, 8)
                : QStringLiteral("3") + digits(random, 17);
    d.code = QStringLiteral("3") + digits(random, 17);
    // The period: the month or the quarter before the payment's.
    QDate from = QDate(date.year(), date.month(), 1).addMonths(-1);
    // One month on and one day back gives the last day whatever the month's length, February
    // included.
    QDate to = from.addMonths(1).addDays(-1);
    if (random.bounded(3) == 0) {
        // Finds the first month of the running quarter and goes back three: for May, (5 - 1) / 3 *
        // 3 + 1 = 4, so the period is January to March. For January it is October to December of
        // the year before.
        from = QDate(date.year(), (date.month() - 1) / 3 * 3 + 1, 1).addMonths(-3);
        to = from.addMonths(3).addDays(-1);
    }
    // Paid month by month: the wages' income tax of the two or three months before.
    if (layout == RegisterLayout::monthlyCertificate) {
        const int months = between(random, 2, 3);
        // This layout sets a period for each row and leaves the one worked out above unused.
        for (int i = 0; i < months; ++i) {
            RegisterTaxRow row;
            row.type = QStringLiteral("个人所得税（工资薪金）");
            row.printedType = QStringLiteral("个人所得税");
            row.item = QStringLiteral("工资薪金所得");
            // Oldest first, ending with the month before the payment: for three months paid in
            // May, i - months is -3, -2 and -1, which gives February, March and April.
            const QDate month = QDate(date.year(), date.month(), 1).addMonths(i - months);
            row.from = month.toString(Qt::ISODate);
            row.to = month.addMonths(1).addDays(-1).toString(Qt::ISODate);
            row.cents = between(random, 12'000, 300'000);
            d.totalCents += row.cents;
            d.taxes.append(row);
        }
        return d;
    }
    // A book of payment: the tax and its surcharges, from one of the first four kinds on; a bank's
    // receipt: one tax.
    const int rows = layout == RegisterLayout::bankReceipt ? 1 : between(random, 1, 3);
    // The first kind is drawn from four for the book and from eight for the other papers.
    int first = int(random.bounded(quint32(book ? 4 : std::size(kinds))));
    for (int i = 0; i < rows; ++i) {
        // Takes neighbours in the table and goes round at its end: starting at 7, three rows give
        // kinds 7, 0 and 1. With at most three rows out of eight kinds, no kind comes twice on one
        // paper.
        const Kind& kind = kinds[(first + i) % int(std::size(kinds))];
        RegisterTaxRow row;
        row.type = QString::fromUtf16(kind.type);
        row.item = QString::fromUtf16(kind.item);
        // A bank's papers print the item beside the type; a receipt prints the kind of personal
        // income tax too.
        const bool receipt = layout == RegisterLayout::bankReceipt && row.type == u"经营所得个人所得税";
        // A payment slip has no column for the item and so prints 增值税（销售服务）, where a certificate
        // prints plain 增值税. Business income is shortened to 个人所得税（经营所得） on the slip and the
        // receipt. The receipt prints its other kinds plain.
        row.printedType = (bank || receipt) && kind.item[0]
                              ? row.type == u"经营所得个人所得税"
                                    ? QStringLiteral("个人所得税（经营所得）")
                                    : QString::fromUtf16(kind.printed) + u'（' + row.item + u'）'
                              : QString::fromUtf16(kind.printed);
        row.from = from.toString(Qt::ISODate);
        row.to = to.toString(Qt::ISODate);
        row.cents = between(random, 120, 900'000);
        // The total grows with the rows, so the printed sum always matches the rows above it.
        d.totalCents += row.cents;
        d.taxes.append(row);
    }
    return d;
}

// Draws the look from random but only stores seed, which later drives the picks and the noise of
// the drawing. The same style with another seed gives a page of the same look with other names and
// numbers.
RegisterPictureStyle randomRegisterStyle(QRandomGenerator& random, quint32 seed) {
    static const QStringList families{QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC"),
                                      QStringLiteral("WenQuanYi Micro Hei"),
                                      QStringLiteral("Noto Sans Mono CJK SC"),
                                      QStringLiteral("WenQuanYi Micro Hei Mono")};
    RegisterPictureStyle style;
    style.family = pick(random, families);
    style.pixels = between(random, 24, 50);
    // From two degrees to the left to two to the right, in hundredths of a degree. Dividing by
    // 100.0 keeps the fraction.
    style.degrees = between(random, -200, 200) / 100.0;
    style.noise = between(random, 0, 45);
    style.jpegQuality = between(random, 55, 80);
    style.uprightLabels = random.bounded(2) == 0;
    style.qrCode = random.bounded(2) == 0;
    style.seed = seed;
    return style;
}

namespace {

// Draws `document` with `painter`; the picks of the layout (province, people, copies) follow the
// style's seed, so that a page drawn twice prints the same.
void drawPage(QPainter& painter, const RegisterDocument& document, const RegisterPictureStyle& style,
              QRandomGenerator& random, std::vector<DrawnText>* record) {
    // A new sheet for each page, so no shift or font setting is carried over from another one.
    Sheet sheet(painter, style, record);
    switch (document.layout) {
        case RegisterLayout::paperSpecial:
        case RegisterLayout::paperOrdinary:
            drawPaperInvoice(sheet, document, random);
            break;
        case RegisterLayout::electronicSideBySide:
        case RegisterLayout::electronicStacked:
            drawElectronicInvoice(sheet, document, style, random);
            break;
        case RegisterLayout::taxCertificate:
        case RegisterLayout::monthlyCertificate:
            drawTaxCertificate(sheet, document, random);
            break;
        case RegisterLayout::bankPaymentSlip:
            drawBankSlip(sheet, document, random);
            break;
        case RegisterLayout::rollInvoice:
            drawRollInvoice(sheet, document, random);
            break;
        case RegisterLayout::redInvoice:
            drawElectronicInvoice(sheet, document, style, random);
            break;
        case RegisterLayout::generalPaymentBook:
            drawGeneralPaymentBook(sheet, document, random);
            break;
        case RegisterLayout::bankReceipt:
            drawBankReceipt(sheet, document, random);
            break;
        case RegisterLayout::discountInvoice:
        case RegisterLayout::blankThousands:
            drawElectronicInvoice(sheet, document, style, random);
            break;
        case RegisterLayout::twoInvoices:
            // Both halves draw from the same generator, one after the other, so the second gets
            // its own tax numbers and clerk. It is moved down by half of the 70 units pageUnits
            // gives this layout.
            drawElectronicInvoice(sheet, document, style, random);
            if (document.second) {
                sheet.setTop(35.0);
                drawElectronicInvoice(sheet, *document.second, style, random);
                sheet.setTop(0);
            }
            break;
        case RegisterLayout::itinerary:
            drawItinerary(sheet, document, random);
            break;
        case RegisterLayout::insurancePolicy:
            drawInsurancePolicy(sheet, document, random);
            break;
    }
}

}  // namespace

// Fills the sheet with its tint, draws the page tilted and lays noise over it, in that order. The
// noise takes its draws last, so its strength changes nothing in what the page says.
QImage drawRegisterPicture(const RegisterDocument& document, const RegisterPictureStyle& style) {
    const QSizeF units = pageUnits(document.layout);
    // Cut down to whole pixels: 38.5 units at 25 pixels are 962.5 and give 962.
    const QSize size(int(units.width() * style.pixels), int(units.height() * style.pixels));
    QImage page(size, QImage::Format_RGB32);
    QRandomGenerator random(style.seed);
    // Paper is rarely white: a faint tint, warmer or cooler.
    const int paper = 236 + int(random.bounded(20));
    // Red is 236 to 255, green up to 5 less and blue up to 13 less, so the tint leans to yellow or
    // stays near grey. Filling comes before the drawing, as a new QImage holds undefined pixels
    // and the tilt leaves corners that nothing else covers. Together with the line above it makes
    // three draws, which registerPrintedLines has to skip.
    page.fill(QColor(paper, paper - int(random.bounded(6)), paper - int(random.bounded(14))));
    {
        // Lives in a block of its own so that the painter has finished before the pixels are
        // changed below and the image is returned.
        QPainter p(&page);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // A painter turns about its origin at the upper left corner. Moving that origin to the
        // middle and back again makes the page turn about its centre.
        p.translate(size.width() / 2.0, size.height() / 2.0);
        p.rotate(style.degrees);
        p.translate(-size.width() / 2.0, -size.height() / 2.0);
        drawPage(p, document, style, random, nullptr);
    }
    if (style.noise > 0) {
        for (int y = 0; y < page.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(page.scanLine(y));
            for (int x = 0; x < page.width(); ++x) {
                // For a noise of 10 this is bounded(21) - 10, so -10 to 10 with the middle at
                // zero. One shift serves all three colours, so the grain is lighter or darker and
                // has no colour of its own; the clamp keeps a bright sheet from wrapping round to
                // black.
                const int shift = int(random.bounded(quint32(2 * style.noise + 1))) - style.noise;
                const QRgb c = row[x];
                row[x] = qRgb(std::clamp(qRed(c) + shift, 0, 255), std::clamp(qGreen(c) + shift, 0, 255),
                              std::clamp(qBlue(c) + shift, 0, 255));
            }
        }
    }
    return page;
}

QStringList registerPrintedLines(const RegisterDocument& document, const RegisterPictureStyle& style) {
    // The same picks as the picture's: the tint's draws first.
    QRandomGenerator random(style.seed);
    // bounded() uses up one number of the generator whatever its limit, so three calls with 20
    // stand for the tint's 20, 6 and 14. A draw added before drawPage in drawRegisterPicture must
    // be added here as well, or the lines would name other cities and people than the picture.
    for (int i = 0; i < 3; ++i) random.bounded(20);
    // A single pixel is enough: the painter needs something to draw on, but the texts are noted
    // whether or not they fall inside it. Widths come from the font and not from this image, so
    // they match the picture's, and the tilt can be left out.
    QImage scratch(1, 1, QImage::Format_RGB32);
    std::vector<DrawnText> texts;
    {
        QPainter p(&scratch);
        drawPage(p, document, style, random, &texts);
    }
    // The texts are moved out, so the vector must not be read after this.
    return printedLines(std::move(texts), 0.5, 1.5);
}

// The format is named, so the file is a JPEG whatever the ending of the path. The result is
// QImage::save's own: false when the file could not be written.
bool saveRegisterPicture(const RegisterDocument& document, const RegisterPictureStyle& style,
                         const QString& path) {
    return drawRegisterPicture(document, style).save(path, "JPEG", style.jpegQuality);
}
