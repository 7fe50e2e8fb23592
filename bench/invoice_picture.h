#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

// A VAT invoice drawn as the tax office prints it: title, number and date at the top, the buyer's
// and the seller's blocks side by side with their upright labels, the table of items with its
// total row, the total with tax in capitals and in figures, and the drawer. Needs a GUI
// application (fonts).

struct InvoiceFace {
    QString no;    // 20 digits
    QString date;  // yyyy-MM-dd
    QString buyer;
    QString seller;
    QString item;  // "*信息技术服务*软件服务"
    qint64 netCents = 0;
    int ratePercent = 6;
    qint64 taxCents = 0;
    bool special = true;  // 增值税专用发票, else 普通发票
};

struct InvoiceStyle {
    QString family = QStringLiteral("Noto Sans CJK SC");
    QSize size{1800, 1100};
    int numberPixels = 64;  // the invoice number
    int namePixels = 30;    // the parties' names and the other print
    double degrees = 0;     // turned clockwise by this much
    int noise = 0;          // the most a pixel's grey level is moved, up or down
    quint32 seed = 1;       // of the noise
};

// An amount in capital numerals as the total with tax prints it ("叁仟壹佰捌拾元整").
QString capitalAmountText(qint64 cents);

QImage drawInvoicePicture(const InvoiceFace& face, const InvoiceStyle& style);
// The lines the picture prints, in reading order (texts on one baseline joined from left to right,
// three blanks where a column was left empty): what a perfect reading would give.
QStringList invoicePrintedLines(const InvoiceFace& face, const InvoiceStyle& style);
