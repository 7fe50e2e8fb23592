/*
 * Pins the exact text that attachmentSizeText gives for chosen byte counts. Qt Test runs sizeText
 * once for each row that sizeText_data adds.
 */
#include "core/attachment/record_attachments.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The size text of the record's attachment list at the edges of its three units.
class TestRecordAttachments : public QObject {
    Q_OBJECT

private slots:
    void sizeText_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << qint64(0) << u"0 B"_s;
        QTest::newRow("last byte count") << qint64(1023) << u"1023 B"_s;
        QTest::newRow("first KB") << qint64(1024) << u"1.0 KB"_s;
        // 1076 / 1024 is about 1.051, which rounds to 1.1.
        QTest::newRow("half up") << qint64(1076) << u"1.1 KB"_s;
        // 1048575 / 1024 is about 1023.999. The unit is chosen from the byte count before
        // rounding, hence 1024.0 KB and not 1.0 MB.
        QTest::newRow("last KB") << qint64(1048575) << u"1024.0 KB"_s;
        QTest::newRow("first MB") << qint64(1048576) << u"1.0 MB"_s;
        QTest::newRow("large") << qint64(52428800) << u"50.0 MB"_s;
    }
    void sizeText() {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(attachmentSizeText(bytes), text);
    }
};

MOSS_TEST(TestRecordAttachments, unit)
#include "test_record_attachments.moc"
