// Draws payment pages for bench/recognize_bill_load.py: a desktop capture (1280 × 800) and a phone
// screenshot (1080 × 2340), each with a merchant, a paid amount, a date and time and the usual
// clutter around them, as PNG files into the folder given.
//
//     bench_draw_bill_pages FOLDER

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>

namespace {

bool draw(const QString& path, QSize size, int pixelSize) {
    QImage page(size, QImage::Format_RGB32);
    page.fill(QColor(0xf5, 0xf6, 0xf7));
    QPainter p(&page);
    QFont font;
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei")});
    const QStringList lines{QStringLiteral("账单详情"),   QStringLiteral("支付成功"),
                            QStringLiteral("老王面馆（中关村店）"), QStringLiteral("实付款 ¥36.50"),
                            QStringLiteral("支付方式 零钱"), QStringLiteral("交易时间 2026-02-03 09:05:12"),
                            QStringLiteral("交易单号 4200001234202602031234567890"),
                            QStringLiteral("商户单号 MT20260203090512")};
    int y = size.height() / 8;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        font.setPixelSize(i == 3 ? pixelSize * 2 : pixelSize);
        p.setFont(font);
        p.setPen(i == 0 ? QColor(0x88, 0x88, 0x88) : QColor(0x22, 0x22, 0x22));
        const int height = p.fontMetrics().height();
        p.drawText(QRect(0, y, size.width(), height), Qt::AlignHCenter, lines[i]);
        y += height + pixelSize;
    }
    p.end();
    return page.save(path, "PNG");
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_draw_bill_pages FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const bool ok = draw(folder.filePath(QStringLiteral("desktop_1280x800.png")), {1280, 800}, 26) &&
                    draw(folder.filePath(QStringLiteral("phone_1080x2340.png")), {1080, 2340}, 44);
    return ok ? 0 : 1;
}
