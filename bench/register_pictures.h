#pragma once

#include <QImage>
#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <memory>

// Pictures of the papers the invoice and tax-payment registers are filled from, drawn on the
// layouts they come in: the paper VAT invoices (special with "No" and its code unlabelled, ordinary
// with 发票代码 and 校验码; parties stacked with their block labels upright, one character a line,
// beside a cipher area; a footer with 收款人, 复核, 开票人 and the seller's stamp), the electronic
// invoices (parties side by side or stacked, block labels upright or across), the tax office's
// 税收完税证明 and the bank's 电子缴税付款凭证. Each picture varies by its seed: font, print size
// (24–50 px), a turn of up to 2°, paper tint, speckle and JPEG quality. Needs a GUI application.

enum class RegisterLayout {
    paperSpecial,          // 增值税专用发票 on paper
    paperOrdinary,         // 增值税普通发票 on paper
    electronicSideBySide,  // 电子发票, buyer left and seller right
    electronicStacked,     // 电子发票, buyer above the seller
    taxCertificate,        // 税收完税证明
    bankPaymentSlip,       // 电子缴税付款凭证
    // The third family: layouts that print their fields otherwise.
    rollInvoice,         // 增值税普通发票（卷票）: narrow, the seller first, no tax column
    redInvoice,          // a red electronic invoice (负数): every figure negative
    generalPaymentBook,  // 税收通用缴款书 with surcharge rows (附征, 附加)
    bankReceipt,         // a bank's 电子回单 of a tax payment, its cells between table bars
    // The fourth family: what a reader must not take for what it is not.
    discountInvoice,  // an electronic invoice with a discount row (negative) under an item
    twoInvoices,      // two electronic invoices on one page, one above the other
    blankThousands,   // an electronic invoice whose figures print a blank for thousands ("17 100,00")
    itinerary,  // 电子发票（航空运输电子客票行程单）: fare, fuel surcharge, rate, tax, fund, total
    insurancePolicy,  // a 交强险 policy: its premium's total, then the 车船税 it collects in a block
    // The fifth family: a paper's fields that other fields of it must bear out.
    monthlyCertificate,  // 税收完税证明 of one tax paid month by month: a row a month, its period the first
};

bool isInvoiceLayout(RegisterLayout layout);
// Every layout, in the order above.
QList<RegisterLayout> registerLayouts();
const char* registerLayoutName(RegisterLayout layout);

struct RegisterItem {
    QString name;  // "*餐饮服务*餐费"
    QString unit;
    int quantity = 1;  // 0: a discount row, which prints no unit, quantity nor price
    qint64 netCents = 0;
    int ratePercent = 6;
    qint64 taxCents = 0;
};

struct RegisterTaxRow {
    QString printedType;  // as printed: "印花税（购销合同）"
    QString type;         // as the register's pick list names it: "印花税"
    QString item;         // 品目名称
    QString from, to;     // yyyy-MM-dd
    qint64 cents = 0;
};

// What a picture prints: the truth a reading is checked against.
struct RegisterDocument {
    RegisterLayout layout = RegisterLayout::electronicSideBySide;
    QString no;    // the invoice's or the certificate's number
    QString code;  // 发票代码 of a paper invoice; 原凭证号 of a certificate's first row
    QString date;  // yyyy-MM-dd
    QString buyer, seller;
    QList<RegisterItem> items;
    QList<RegisterTaxRow> taxes;
    QString payer;          // a certificate's taxpayer
    qint64 totalCents = 0;  // negative on a red invoice
    qint64 taxCents = 0;    // an invoice's tax; none printed on a roll invoice
    // An itinerary's fare, fuel surcharge and fund (the total is their sum); a policy's premium.
    qint64 fareCents = 0, fuelCents = 0, fundCents = 0, premiumCents = 0;
    // The second invoice of a page that prints two.
    std::shared_ptr<RegisterDocument> second;
};

struct RegisterPictureStyle {
    QString family = QStringLiteral("Noto Sans CJK SC");
    int pixels = 32;            // the body print's size; titles and numbers are drawn larger
    double degrees = 0;         // turned clockwise by this much
    int noise = 0;              // the most a pixel's grey level moves
    int jpegQuality = 75;       // of the saved picture
    bool uprightLabels = true;  // electronic invoices: block labels down the edge, else across
    bool qrCode = false;        // a square of modules at the top left
    quint32 seed = 1;
};

// An amount in figures as the papers print it, with its minus when negative ("-1130.00").
QString registerYuan(qint64 cents);

// Capital numerals of an amount, as a total prints it ("壹仟零伍拾元陆角整").
QString registerCapitalAmount(qint64 cents);

// A random document of `layout`: `ours` is the ledger's business; on an invoice it is the seller
// when `oursSells`, else the buyer, or neither party when `oursAbsent`.
RegisterDocument randomRegisterDocument(RegisterLayout layout, QRandomGenerator& random, const QString& ours,
                                        bool oursSells, bool oursAbsent);
// A random style; the seed drives the picture's noise.
RegisterPictureStyle randomRegisterStyle(QRandomGenerator& random, quint32 seed);

QImage drawRegisterPicture(const RegisterDocument& document, const RegisterPictureStyle& style);
// The lines the picture prints, in reading order, as the texts drawn on one baseline joined from
// left to right (three blanks where a column was left empty): what a perfect reading would give.
QStringList registerPrintedLines(const RegisterDocument& document, const RegisterPictureStyle& style);
// Draws and saves as JPEG at the style's quality; false when it cannot be written.
bool saveRegisterPicture(const RegisterDocument& document, const RegisterPictureStyle& style,
                         const QString& path);
// A business name made of a city, a brand, a trade and a legal form.
QString randomBusinessName(QRandomGenerator& random);
