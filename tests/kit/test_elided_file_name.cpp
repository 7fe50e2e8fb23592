#include "file_name_fixtures.h"
#include "support/test_registry.h"
#include "ui/kit/elided_file_name.h"

#include <QApplication>
#include <QFont>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A folder of `count` names made from `pattern` with its "%1" filled by `words` in turn, each with
// the number of its round.
QStringList elidedNamesOfWords(const QString& pattern, int count, const QStringList& words) {
    QStringList names;
    for (int i = 0; i < count; ++i) names << pattern.arg(words.at(i % words.size()) + QString::number(i / words.size()));
    return names;
}

QFont elidedNamesFont() {
    QFont font;
    font.setFamilies({u"Noto Sans CJK SC"_s, u"WenQuanYi Micro Hei"_s});
    font.setPixelSize(14);
    return font;
}

}  // namespace

// The shortening of file names in the file dialogs: names of one folder that share long starts and
// long ends and differ only in a short run between them stay told apart at every width, the narrow
// ones where neither the end from the character before the shared end nor the start up to the
// first unlike character fits included.
class TestElidedFileName : public QObject {
    Q_OBJECT

private slots:
    void namesStayToldApart_data() {
        QTest::addColumn<QStringList>("names");
        // Widths in ideographs of the font: from where little more than the differing run fits up
        // to where the names nearly fit whole.
        QTest::addColumn<QList<int>>("widths");
        const QList<int> narrowToWide{5, 6, 7, 8, 10, 12, 15, 18, 22};
        QTest::newRow("bills numbered in their middle")
            << file_name_fixtures::numbered(u"2026年12月个人日常账单第%1号支付宝合并最终核对版本.txt"_s, 150, 3)
            << narrowToWide;
        QTest::newRow("payment pictures")
            << file_name_fixtures::numbered(u"微信支付凭证截图第%1张付款成功页面.png"_s, 150, 3) << narrowToWide;
        QTest::newRow("two digits")
            << file_name_fixtures::numbered(u"银行流水明细导出（第%1页）已核对无误版.xlsx"_s, 60, 2) << narrowToWide;
        QTest::newRow("one word in the middle")
            << elidedNamesOfWords(u"家庭账单备份之%1号文件最终版本的副本.xlsx"_s, 40,
                                   {u"甲"_s, u"乙"_s, u"丙"_s, u"丁"_s, u"戊"_s, u"己"_s, u"庚"_s, u"辛"_s})
            << narrowToWide;
        QTest::newRow("latin")
            << file_name_fixtures::numbered(u"Invoice_2026_12_statement_%1_final_reviewed_version.pdf"_s, 120, 3)
            << narrowToWide;
        QTest::newRow("several differences") << file_name_fixtures::savedBills() << narrowToWide;
    }

    void namesStayToldApart() {
        QFETCH(QStringList, names);
        QFETCH(QList<int>, widths);
        const QFontMetrics metrics(elidedNamesFont());
        const QHash<QString, SharedWithNeighbours> shared = sharedWithNeighbours(names);
        const int ideograph = metrics.horizontalAdvance(u"宽"_s);
        int narrowWidths = 0;
        for (const int ideographs : widths) {
            const int width = ideographs * ideograph;
            QHash<QString, QString> shownAs;
            int neitherEndFits = 0;
            for (const QString& name : names) {
                const SharedWithNeighbours around = shared.value(name);
                const QString shown = elidedKeepingTheEnd(metrics, name, width, around);
                QVERIFY2(metrics.horizontalAdvance(shown) <= width,
                         qPrintable(u"%1 at %2: %3"_s.arg(name).arg(width).arg(shown)));
                QVERIFY2(!shown.isEmpty(), qPrintable(name));
                QVERIFY2(!shownAs.contains(shown),
                         qPrintable(u"at %1 px both %2 and %3 read %4"_s.arg(width).arg(shownAs.value(shown),
                                                                                        name, shown)));
                shownAs.insert(shown, name);
                // The end from the character before the shared end, and the start up to and with
                // the first unlike character.
                const QString end = name.right(around.end + 1);
                const QString start = name.left(around.start + 1);
                if (metrics.horizontalAdvance(end) + metrics.horizontalAdvance(u"…"_s) > width &&
                    metrics.horizontalAdvance(start) + metrics.horizontalAdvance(u"…"_s) > width)
                    ++neitherEndFits;
            }
            if (neitherEndFits == names.size()) ++narrowWidths;
        }
        // The table reaches widths where no name can be told apart by either end.
        QVERIFY2(narrowWidths >= 2, qPrintable(u"only %1 widths where neither end fits"_s.arg(narrowWidths)));
    }

    // A name that fits is shown whole; one shortened keeps the run that tells it apart with as much
    // of both ends as the room leaves.
    void shapes() {
        const QFontMetrics metrics(elidedNamesFont());
        const QStringList names =
            file_name_fixtures::numbered(u"2026年12月个人日常账单第%1号支付宝合并最终核对版本.txt"_s, 150, 3);
        const QHash<QString, SharedWithNeighbours> shared = sharedWithNeighbours(names);
        const QString name = names.at(100);  // 第101号
        QCOMPARE(elidedKeepingTheEnd(metrics, name, metrics.horizontalAdvance(name), shared.value(name)),
                 name);
        const QString narrow =
            elidedKeepingTheEnd(metrics, name, 10 * metrics.horizontalAdvance(u"宽"_s), shared.value(name));
        QVERIFY2(narrow.count(u'…') == 2, qPrintable(narrow));
        QVERIFY2(narrow.contains(u"101"_s), qPrintable(narrow));
        QVERIFY2(narrow.startsWith(u"20"_s) && narrow.endsWith(u"txt"_s), qPrintable(narrow));
        // Nothing known of the folder: the end, as before.
        const QString alone = elidedKeepingTheEnd(metrics, name, 10 * metrics.horizontalAdvance(u"宽"_s));
        QVERIFY2(alone.endsWith(u"版本.txt"_s) && alone.count(u'…') == 1, qPrintable(alone));
        // Not even "…" fits.
        QCOMPARE(elidedKeepingTheEnd(metrics, name, 1, shared.value(name)), QString());
    }

    void neighbours() {
        const QHash<QString, SharedWithNeighbours> shared =
            sharedWithNeighbours({u"ab1xy"_s, u"ab2xy"_s, u"c9z"_s});
        QCOMPARE(shared.value(u"ab1xy"_s), (SharedWithNeighbours{2, 2, 2, 3}));
        QCOMPARE(shared.value(u"c9z"_s), (SharedWithNeighbours{0, 0, 0, 1}));
        QCOMPARE(sharedWithNeighbours({u"alone"_s}).value(u"alone"_s), (SharedWithNeighbours{0, 0, -1, -1}));
        // The shortest run that holds a difference from each name of its length: "10" tells
        // "a10b" from "a11b" (place 2) and from "a20b" (place 1).
        const QHash<QString, SharedWithNeighbours> runs =
            sharedWithNeighbours({u"a10b"_s, u"a11b"_s, u"a20b"_s});
        QCOMPARE(runs.value(u"a10b"_s).runFrom, 1);
        QCOMPARE(runs.value(u"a10b"_s).runTo, 3);
        QCOMPARE(runs.value(u"a20b"_s).runFrom, 1);
        QCOMPARE(runs.value(u"a20b"_s).runTo, 2);
    }

    // A folder of thousands of alike names is listed without weighing each name against every
    // other: the names keep their shared start and end, and no run.
    void aLargeFolderKeepsStartsAndEnds() {
        QStringList names;
        for (int n = 0; n < 3000; ++n) names << u"账单第%1号.txt"_s.arg(n, 4, 10, QChar(u'0'));
        const QHash<QString, SharedWithNeighbours> shared = sharedWithNeighbours(names);
        QCOMPARE(shared.size(), names.size());
        // "账单第000" with 0000 and 0002; "001号.txt" with 1001 and 2001.
        QCOMPARE(shared.value(u"账单第0001号.txt"_s), (SharedWithNeighbours{6, 8, -1, -1}));
    }
};

MOSS_GUI_TEST(TestElidedFileName, ui)
#include "test_elided_file_name.moc"
