#include "service/recognition/document_tax_types.h"
#include "support/test_registry.h"

#include <QTest>

// The tax type a paper names, as the register's pick list names it.
class TestDocumentTaxTypes : public QObject {
    Q_OBJECT

private slots:
    void named_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("named");  // in the text
        QTest::addColumn<QString>("row");    // as a table's row
        QTest::newRow("the longest name at one place")
            << u"土地增值税 2026-10"_qs << u"土地增值税"_qs << u"土地增值税"_qs;
        QTest::newRow("personal income tax by its kind")
            << u"个人所得税(经营所得)"_qs << u"经营所得个人所得税"_qs << u"经营所得个人所得税"_qs;
        QTest::newRow("personal income tax on wages")
            << u"个人所得税 工资薪金所得 2026-07-01至2026-07-31"_qs << u"个人所得税（工资薪金）"_qs
            << u"个人所得税（工资薪金）"_qs;
        // The list has no personal income tax of no kind: its kind lost, the type is not told.
        QTest::newRow("personal income tax, its kind lost")
            << u"个人所得税 #@^ 2026-07-01至2026-07-31"_qs << QString() << QString();
        QTest::newRow("a surcharge's tax is not the type")
            << u"品目:市区(增值税附征) 税种:城市维护建设税"_qs << u"城市维护建设税"_qs << QString();
        QTest::newRow("nor the tax an education surcharge goes with")
            << u"增值税教育费附加"_qs << u"教育费附加"_qs << QString();
        QTest::newRow("a row whose type went, its item left")
            << u"市区(增值税附征) 12.60"_qs << QString() << QString();
        QTest::newRow("a row's type misread in one character")
            << u"教育费峙加 3.60"_qs << QString() << u"教育费附加"_qs;
    }
    void named() {
        QFETCH(QString, text);
        QFETCH(QString, named);
        QFETCH(QString, row);
        QCOMPARE(document_reading::taxTypeIn(text).value_or(QString()), named);
        QCOMPARE(document_reading::rowTaxType(text).value_or(QString()), row);
    }
};

MOSS_TEST(TestDocumentTaxTypes, unit)
#include "test_document_tax_types.moc"
