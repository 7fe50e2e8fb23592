// Draws nine invoice pictures for bench/acct_recognize_load.py (1240 × 820, as a scanned A5
// invoice), each with its number, date, both parties, the tax and the total, as PNG files
// invoice_1.png … invoice_9.png into the folder given.
//
//     bench_draw_invoice_pictures FOLDER

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>

namespace {

bool draw(const QString& path, int n) {
    QImage page(QSize(1240, 820), QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    QFont font;
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei")});
    font.setPixelSize(34);
    p.setFont(font);
    p.setPen(QColor(0x22, 0x22, 0x22));
    const QStringList lines{QStringLiteral("电子发票（普通发票）"),
                            QStringLiteral("发票号码：1234567%1").arg(n),
                            QStringLiteral("开票日期：2024年03月0%1日").arg(n),
                            QStringLiteral("购买方"),
                            QStringLiteral("名称：杭州科技有限公司"),
                            QStringLiteral("销售方"),
                            QStringLiteral("名称：青禾小店"),
                            QStringLiteral("合计税额 1%1.00").arg(n),
                            QStringLiteral("价税合计(小写) 1%1%1.00").arg(n)};
    int y = 40;
    for (const QString& line : lines) {
        p.drawText(QPoint(60, y + 34), line);
        y += 80;
    }
    p.end();
    return page.save(path, "PNG");
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_draw_invoice_pictures FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    for (int n = 1; n <= 9; ++n) {
        if (!draw(folder.filePath(QStringLiteral("invoice_%1.png").arg(n)), n)) return 1;
    }
    return 0;
}
