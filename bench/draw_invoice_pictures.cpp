// Draws nine invoice pictures for bench/acct_recognize_load.py (1800 × 1100, as a scanned VAT
// invoice), each with its number, date, both parties, the tax and the total, as PNG files
// invoice_1.png … invoice_9.png into the folder given. 青禾小店 is the seller on odd pictures and
// the buyer on even ones.
//
//     bench_draw_invoice_pictures FOLDER

#include "invoice_picture.h"

#include <QDir>
#include <QGuiApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_draw_invoice_pictures FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    for (int n = 1; n <= 9; ++n) {
        InvoiceFace face;
        face.no = QStringLiteral("2633200000001234567%1").arg(n);
        face.date = QStringLiteral("2026-03-0%1").arg(n);
        const QString other = QStringLiteral("杭州科技有限公司");
        face.buyer = n % 2 ? other : QStringLiteral("青禾小店");
        face.seller = n % 2 ? QStringLiteral("青禾小店") : other;
        face.item = QStringLiteral("*信息技术服务*软件服务");
        face.netCents = 100'000 * n;
        face.taxCents = 6'000 * n;
        if (!drawInvoicePicture(face, {}).save(folder.filePath(QStringLiteral("invoice_%1.png").arg(n)),
                                               "PNG"))
            return 1;
    }
    return 0;
}
