/*
 * Draws a made-up invoice and also tells which lines it prints, both from one layout routine, so
 * the picture and the expected text cannot drift apart. drawFace places everything by fractions of
 * the page and by the print sizes. drawInvoicePicture runs it on a white page turned about its
 * centre and speckles the pixels afterwards. invoicePrintedLines runs it unturned on a throwaway
 * image, collects the texts with their positions and hands them to printedLines.
 */
#include "invoice_picture.h"

#include "printed_lines.h"

#include <QDate>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QRandomGenerator>
#include <QStringList>
#include <algorithm>

namespace {

// A digit's value is its index here, so the order must stay 0 to 9.
const QString kCapitalDigits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");

// Below ten thousand, with the zeros a cheque writes ("壹仟零伍").
QString capitalSection(int value) {
    static const QStringList units{QString(), QStringLiteral("拾"), QStringLiteral("佰"),
                                   QStringLiteral("仟")};
    QString out;
    // Set when a zero follows a written digit, and spent by the next digit that is not zero. A run
    // of zeros thus gives one 零 (1005 is 壹仟零伍), while leading and closing zeros give none (1500 is
    // 壹仟伍佰). A value of 0 returns an empty text.
    bool zero = false;
    for (int place = 3; place >= 0; --place) {
        int divisor = 1;
        for (int i = 0; i < place; ++i) divisor *= 10;
        const int digit = value / divisor % 10;
        if (digit == 0) {
            zero = !out.isEmpty();
            continue;
        }
        if (zero) out += kCapitalDigits[0];
        out += kCapitalDigits[digit] + units[place];
        zero = false;
    }
    return out;
}

// The cents are padded to two digits, so 5 becomes "0.05" and 318000 becomes "3180.00".
QString money(qint64 cents) {
    return QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QChar(u'0'));
}

}  // namespace

// Writes the yuan in sections of four digits, each followed by its own unit, then jiao and fen.
// For 10005005 cents the yuan are 100050: middle is 10 and low is 50, which gives 壹拾万零伍拾元, and the
// 5 fen add 零伍分.
QString capitalAmountText(qint64 cents) {
    const qint64 yuan = cents / 100;
    const int jiao = int(cents / 10 % 10);
    const int fen = int(cents % 10);
    QString out;
    // capitalSection reads four digits only, so `high` must stay below 10,000.
    const qint64 high = yuan / 100'000'000, middle = yuan / 10'000 % 10'000, low = yuan % 10'000;
    if (high) out += capitalSection(int(high)) + QStringLiteral("亿");
    if (middle)
        out += (high && middle < 1000 ? QStringLiteral("零") : QString()) + capitalSection(int(middle)) +
               QStringLiteral("万");
    // A section below 1000 lacks its thousands digit, and capitalSection drops leading zeros, so
    // the 零 after a higher section has to be added here.
    if (low)
        out += ((high || middle) && low < 1000 ? QStringLiteral("零") : QString()) + capitalSection(int(low));
    if (!out.isEmpty()) out += QStringLiteral("元");
    if (jiao == 0 && fen == 0) return out + QStringLiteral("整");
    if (jiao) out += kCapitalDigits[jiao] + QStringLiteral("角");
    // The 零 stands for a missing jiao after whole yuan: 1.05 ends in 元零伍分, while 0.05 is 伍分 alone.
    if (fen)
        out += (jiao == 0 && yuan ? QStringLiteral("零") : QString()) + kCapitalDigits[fen] +
               QStringLiteral("分");
    return out;
}

namespace {

// Draws the invoice with `p`; with a record, every text drawn is also noted there (in pixels).
void drawFace(QPainter& p, const InvoiceFace& face, const InvoiceStyle& style,
              std::vector<DrawnText>* record) {
    const int w = style.size.width(), h = style.size.height();
    QFont font;
    font.setFamilies(
        {style.family, QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei")});
    // Draws with `at` as the left end of the baseline and returns the advance width, so a caller
    // can set the next text right behind. The position is noted as passed in, before any turn of
    // the painter. It changes the shared font and the painter's pen, so code that measures or
    // rules lines must set its own first.
    const auto text = [&](int pixels, QPointF at, const QString& line,
                          const QColor& colour = QColor(0x1a, 0x1a, 0x1a)) {
        font.setPixelSize(pixels);
        p.setFont(font);
        p.setPen(colour);
        p.drawText(at, line);
        const int width = QFontMetrics(font).horizontalAdvance(line);
        if (record) record->push_back({at.x(), at.y(), double(width), line});
        return width;
    };
    const QColor frame(0x9a, 0x5a, 0x3c);  // the brown of the printed form
    const int small = std::max(22, style.namePixels * 5 / 6);
    const int margin = w / 24;

    // Title, number and date.
    const QString title =
        face.special ? QStringLiteral("电子发票（增值税专用发票）") : QStringLiteral("电子发票（普通发票）");
    font.setPixelSize(style.namePixels * 3 / 2);
    const int titleWidth = QFontMetrics(font).horizontalAdvance(title);
    text(style.namePixels * 3 / 2, QPointF((w - titleWidth) / 2.0, h * 0.09), title, frame);
    // Number and date stand at the top right, the number's last digit at the form's right edge.
    font.setPixelSize(style.numberPixels);
    // Number and label differ in size, so each is measured with the font set to its own size; the
    // sum gives the left edge that label and date share.
    const int numberWidth = QFontMetrics(font).horizontalAdvance(face.no);
    font.setPixelSize(style.namePixels);
    const int right =
        w - margin - numberWidth - QFontMetrics(font).horizontalAdvance(QStringLiteral("发票号码："));
    const int labelWidth = text(style.namePixels, QPointF(right, h * 0.16), QStringLiteral("发票号码："));
    text(style.numberPixels, QPointF(right + labelWidth, h * 0.16), face.no);
    // A date that does not parse gives an invalid QDate, whose text is empty, so only the label is
    // printed.
    const QDate date = QDate::fromString(face.date, QStringLiteral("yyyy-MM-dd"));
    text(style.namePixels, QPointF(right, h * 0.16 + style.namePixels * 1.8),
         QStringLiteral("开票日期：") + date.toString(QStringLiteral("yyyy年MM月dd日")));

    // The two blocks, side by side, each with its label upright at its edge.
    const double top = h * 0.26, blockHeight = h * 0.22;
    p.setPen(QPen(frame, 2));
    p.drawRect(QRectF(margin, top, w - 2 * margin, h * 0.66));
    p.drawLine(QPointF(w / 2.0, top), QPointF(w / 2.0, top + blockHeight));
    p.drawLine(QPointF(margin, top + blockHeight), QPointF(w - margin, top + blockHeight));
    const auto block = [&](double left, const QString& label, const QString& name, const QString& code) {
        // Each character of the label is a text of its own with its own baseline, and is noted as
        // such in the record.
        for (int i = 0; i < label.size(); ++i)
            text(small, QPointF(left + 10, top + small * 1.3 * (i + 1)), label.mid(i, 1), frame);
        const double x = left + small + 34;
        text(style.namePixels, QPointF(x, top + blockHeight * 0.38), QStringLiteral("名称：") + name);
        text(small, QPointF(x, top + blockHeight * 0.72),
             QStringLiteral("统一社会信用代码/纳税人识别号：") + code);
    };
    block(margin, QStringLiteral("购买方信息"), face.buyer, QStringLiteral("92330100MA2B3C4D5E"));
    block(w / 2.0, QStringLiteral("销售方信息"), face.seller, QStringLiteral("91330106MA27Q8R9T0"));

    // The table: header, one item, the total row.
    const double tableTop = top + blockHeight;
    // Left edges as fractions of the page width, matched by index with the headers and the item's
    // cells. The total row takes 5 and 7 from here for amount and tax, so a new column means
    // changing those too.
    const QList<double> columns{0.06, 0.27, 0.37, 0.44, 0.51, 0.60, 0.72, 0.83};
    const QStringList headers{QStringLiteral("项目名称"),    QStringLiteral("规格型号"),
                              QStringLiteral("单位"),        QStringLiteral("数量"),
                              QStringLiteral("单价"),        QStringLiteral("金额"),
                              QStringLiteral("税率/征收率"), QStringLiteral("税额")};
    const double row = small * 2.0;
    for (int i = 0; i < headers.size(); ++i) text(small, QPointF(w * columns[i], tableTop + row), headers[i]);
    // The empty second cell keeps the later values under their headers. With a quantity of 1, unit
    // price and amount are the same; the tax is printed as given, not worked out from the rate.
    const QStringList item{face.item,
                           QString(),
                           QStringLiteral("次"),
                           QStringLiteral("1"),
                           money(face.netCents),
                           money(face.netCents),
                           QString::number(face.ratePercent) + u'%',
                           money(face.taxCents)};
    for (int i = 0; i < item.size(); ++i) text(small, QPointF(w * columns[i], tableTop + 2 * row), item[i]);
    // Set by the page height, while the item row is set by the print size, so large print on a low
    // page brings them together. At 1100 pixels and `small` 25, the item's baseline is at 628 and
    // this one at 825.
    const double totalRow = tableTop + h * 0.27;
    p.setPen(QPen(frame, 2));
    p.drawLine(QPointF(margin, totalRow - row * 0.9), QPointF(w - margin, totalRow - row * 0.9));
    text(small, QPointF(w * columns[0], totalRow), QStringLiteral("合　　计"));
    text(small, QPointF(w * columns[5], totalRow), QStringLiteral("¥") + money(face.netCents));
    text(small, QPointF(w * columns[7], totalRow), QStringLiteral("¥") + money(face.taxCents));

    // The total with tax, then the drawer.
    const double sumRow = totalRow + row * 1.6;
    // text() left its own colour in the pen, so the frame's pen is set again before the line.
    p.setPen(QPen(frame, 2));
    p.drawLine(QPointF(margin, sumRow - row * 0.9), QPointF(w - margin, sumRow - row * 0.9));
    const qint64 total = face.netCents + face.taxCents;
    text(small, QPointF(w * columns[0], sumRow), QStringLiteral("价税合计（大写）"));
    text(style.namePixels, QPointF(w * 0.27, sumRow), QStringLiteral("⊗") + capitalAmountText(total));
    text(small, QPointF(w * 0.65, sumRow), QStringLiteral("（小写）¥") + money(total));
    text(small, QPointF(w * columns[0], top + h * 0.66 + small * 1.6), QStringLiteral("开票人：王芳"));
}

}  // namespace

QImage drawInvoicePicture(const InvoiceFace& face, const InvoiceStyle& style) {
    const int w = style.size.width(), h = style.size.height();
    // 32 bits a pixel, which the QRgb access to the scan lines below relies on.
    QImage page(style.size, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        // The painter's block ends before the noise loop, so painting is finished when the pixels
        // are changed directly.
        QPainter p(&page);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // A painter turns about its origin, the top left corner. Moving the origin to the centre
        // and back again keeps the page centred.
        p.translate(w / 2.0, h / 2.0);
        p.rotate(style.degrees);
        p.translate(-w / 2.0, -h / 2.0);
        drawFace(p, face, style, nullptr);
    }
    if (style.noise > 0) {
        // Seeded from the style, so the same style gives the same speckle on every run.
        QRandomGenerator random(style.seed);
        for (int y = 0; y < page.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(page.scanLine(y));
            for (int x = 0; x < page.width(); ++x) {
                // bounded(2 * noise + 1) gives 0 to 2 * noise, so with noise 10 the shift runs
                // from -10 to 10. One shift serves all three channels, and the clamp stops a
                // channel from wrapping round; white paper can therefore only get darker.
                const int shift = int(random.bounded(2 * style.noise + 1)) - style.noise;
                const QRgb c = line[x];
                line[x] = qRgb(std::clamp(qRed(c) + shift, 0, 255), std::clamp(qGreen(c) + shift, 0, 255),
                               std::clamp(qBlue(c) + shift, 0, 255));
            }
        }
    }
    return page;
}

QStringList invoicePrintedLines(const InvoiceFace& face, const InvoiceStyle& style) {
    // One pixel is enough: the texts are noted whether or not they fall inside the image, and the
    // layout takes its measures from the style. No turn is applied, so texts of one row keep equal
    // baselines.
    QImage scratch(1, 1, QImage::Format_RGB32);
    std::vector<DrawnText> texts;
    {
        QPainter p(&scratch);
        drawFace(p, face, style, &texts);
    }
    // Both limits grow with the print, 15 and 45 pixels at a namePixels of 30.
    return printedLines(std::move(texts), style.namePixels * 0.5, style.namePixels * 1.5);
}
