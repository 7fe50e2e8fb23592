#include "service/server/spooled_text.h"
#include "support/test_registry.h"

#include <QTest>

// A reply read whole before it is sent: what goes in comes out in order, byte for byte, whether it
// stayed in memory or went on to the file, and a client that stops taking it stops the sending.
class TestSpooledText : public QObject {
    Q_OBJECT

    // Pieces of the given sizes, each byte telling its piece and place apart from its neighbours.
    static QList<QByteArray> pieces(const QList<int>& sizes) {
        QList<QByteArray> made;
        int n = 0;
        for (const int size : sizes) {
            QByteArray piece(size, Qt::Uninitialized);
            for (char& c : piece) c = char('a' + (n++ * 7) % 26);
            made << piece;
        }
        return made;
    }

private slots:
    void whatGoesInComesOutWhole_data() {
        QTest::addColumn<int>("memoryBytes");
        QTest::addColumn<QList<int>>("sizes");

        QTest::newRow("nothing") << 16 << QList<int>{};
        QTest::newRow("in memory") << 16 << QList<int>{5, 0, 7};
        QTest::newRow("up to the bound") << 16 << QList<int>{10, 6};
        QTest::newRow("one byte past the bound") << 16 << QList<int>{10, 7};
        QTest::newRow("one piece larger than the bound") << 16 << QList<int>{40};
        QTest::newRow("to the file, then more") << 16 << QList<int>{8, 20, 1, 3, 0, 30};
        QTest::newRow("in memory, longer than a sent piece") << (1 << 20) << QList<int>{70000, 70000, 10};
        QTest::newRow("on file, longer than a sent piece") << 100000 << QList<int>{90000, 90000, 5};
    }
    void whatGoesInComesOutWhole() {
        QFETCH(int, memoryBytes);
        QFETCH(QList<int>, sizes);
        SpooledText text(memoryBytes);
        QByteArray whole;
        for (const QByteArray& piece : pieces(sizes)) {
            text.append(piece);
            whole += piece;
        }
        QCOMPARE(text.size(), whole.size());

        QByteArray sent;
        int calls = 0;
        QVERIFY(text.writeTo([&](QByteArrayView piece) {
            ++calls;
            if (piece.isEmpty()) return false;
            sent += piece;
            return true;
        }));
        QCOMPARE(sent, whole);
        if (whole.isEmpty()) QCOMPARE(calls, 0);
    }

    // A client that stops reading: nothing more is handed on, and the caller learns it.
    void aWriterThatRefusesEndsTheSending_data() {
        QTest::addColumn<int>("memoryBytes");
        QTest::newRow("in memory") << (1 << 20);
        QTest::newRow("on file") << 1000;
    }
    void aWriterThatRefusesEndsTheSending() {
        QFETCH(int, memoryBytes);
        SpooledText text(memoryBytes);
        for (const QByteArray& piece : pieces({300000, 300000})) text.append(piece);
        int calls = 0;
        QVERIFY(!text.writeTo([&](QByteArrayView) { return ++calls < 2; }));
        QCOMPARE(calls, 2);
    }
};

MOSS_TEST(TestSpooledText, unit)
#include "test_spooled_text.moc"
