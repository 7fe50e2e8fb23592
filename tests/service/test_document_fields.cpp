/*
 * Feeds recognised lines of invoices and tax-payment certificates to readDocumentFields and
 * compares the JSON it returns with a written-out expectation. Each test is a pair: the _data slot
 * lays out the rows, and Qt Test runs the other slot once per row. Both sides are compared as
 * dumped text, so the order of the fields counts as well as their values. A field that can't be
 * read is expected to be absent, not empty.
 */
#include "service/recognition/document_fields.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

Json parsed(const char* text) {
    return json::parse(QByteArray(text)).value();
}

// Empty parts are kept: the text of the "received" row ends in a line break, so the reader also
// gets an empty last line.
QStringList documentFieldsLinesOf(const char* text) {
    return QString::fromUtf8(text).split(u'\n');
}

}  // namespace


// The rules that read an invoice's or a tax-payment certificate's fields off its recognised lines.
class TestDocumentFields : public QObject {
    Q_OBJECT

private slots:
    void invoices_data() {
        QTest::addColumn<QString>("entity");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<Json>("fields");
        const char* invoice = "电子发票（普通发票）\n"
                              "发票号码：24312000000012345678\n"
                              "开票日期：2024年3月5日\n"
                              "购买方信息 名称：上海青禾小店\n"
                              "销售方信息 名称：杭州 某某 科技有限公司\n"
                              "合计税额 ¥13.00\n"
                              "价税合计（小写） ¥1,130.5\n";
        // The padded entity has to match inside the longer buyer's name, which makes the direction
        // 收票 and the seller the partner. Blanks within the seller's name go, and 1,130.5 becomes
        // 1130.50.
        QTest::newRow("received")
            << "  青禾小店 " << documentFieldsLinesOf(invoice)
            << parsed(R"({"date":"2024-03-05","no":"24312000000012345678","amount":"1130.50",
                                       "tax":"13.00","direction":"收票","partner":"杭州某某科技有限公司",
                                       "seller_name":"杭州某某科技有限公司","buyer_name":"上海青禾小店",
                                       "attachment_name":"发票_24312000000012345678"})");
        // Of two bare 名称 on one line, the first is the buyer and the second the seller.
        QTest::newRow("issued, names side by side, 8 digits")
            << "某某科技"
            << documentFieldsLinesOf(
                   "发票号码 1234 5678\n开票日期 2024年12月31日\n名称：甲公司 名称：某某科技有限公司\n"
                   "价税合计(小写)￥200")
            << parsed(R"({"date":"2024-12-31","no":"12345678","amount":"200.00","direction":"开票",
                         "partner":"甲公司","seller_name":"某某科技有限公司","buyer_name":"甲公司",
                         "attachment_name":"发票_12345678"})");
        // Nine digits are no invoice number, and February 30 is passed over for the next line's
        // date. Without a number, attachment_name falls back to the date.
        QTest::newRow("number of 9 digits, no entity, dated name")
            << ""
            << documentFieldsLinesOf("发票号码：123456789\n开票日期：2024年2月30日\n开票日期：2024年02月29日")
            << parsed(R"({"date":"2024-02-29","attachment_name":"发票_2024-02-29"})");
        // Both names are still read, but direction and partner stay out.
        QTest::newRow("entity in neither")
            << "乙" << documentFieldsLinesOf("购买方 名称：甲\n销售方 名称：丙")
            << parsed(R"({"seller_name":"丙","buyer_name":"甲"})");
        QTest::newRow("nothing readable")
            << "乙" << documentFieldsLinesOf("星巴克咖啡\n拿铁 32.00") << parsed("{}");
        QTest::newRow("misread marks")
            << "" << documentFieldsLinesOf("发票号码; 87654321\n价税合计〈小写 ) : 113")
            << parsed(R"({"no":"87654321","amount":"113.00","attachment_name":"发票_87654321"})");
        QTest::newRow("no lines") << "乙" << QStringList() << parsed("{}");
    }
    void invoices() {
        QFETCH(QString, entity);
        QFETCH(QStringList, lines);
        QFETCH(Json, fields);
        const Json read = readDocumentFields(DocumentKind::invoice, entity, lines);
        QCOMPARE(QString::fromStdString(read.dump()), QString::fromStdString(fields.dump()));
    }

    void taxPayments_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<Json>("fields");
        // 增值税 is part of 土地增值税 and also stands alone on a later line, yet the longer name must
        // win. The period is the month in which the range starts, here 2024-04 and not 2024-06.
        QTest::newRow("certificate")
            << documentFieldsLinesOf(
                   "中华人民共和国税收完税证明\n填发日期：2024年7月15日  票证号码：320240715000123\n"
                   "税种 土地增值税 税款所属时期 2024-04-01至2024-06-30\n也含 增值税 字样\n"
                   "实缴金额（小写） ¥1,234.5")
            << parsed(R"({"date":"2024-07-15","no":"320240715000123","amount":"1234.50","period":"2024-04",
                         "tax_type":"土地增值税"})");
        QTest::newRow("other labels")
            << documentFieldsLinesOf(
                   "缴款日期 2024-05-06\n号码 A001\n城市维护建设税 个人所得税（工资薪金）\n金额合计 ¥ 88\n"
                   "税款所属时期：2024年05月01日至2024年05月31日")
            << parsed(R"({"date":"2024-05-06","no":"A001","amount":"88.00","period":"2024-05",
                         "tax_type":"城市维护建设税"})");
        QTest::newRow("nothing") << documentFieldsLinesOf("你好") << parsed("{}");
    }
    void taxPayments() {
        QFETCH(QStringList, lines);
        QFETCH(Json, fields);
        const Json read = readDocumentFields(DocumentKind::taxPayment, "", lines);
        QCOMPARE(QString::fromStdString(read.dump()), QString::fromStdString(fields.dump()));
    }
};

// Q_OBJECT is used in a .cpp file, so the moc output has to be included after the class.
MOSS_TEST(TestDocumentFields, unit)
#include "test_document_fields.moc"
