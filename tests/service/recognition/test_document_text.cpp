/*
 * Table-driven checks of the text rules in `document_reading`: cleaning a printed line, taking
 * amounts out of it in cents, and finding the date that belongs to a label. Qt Test runs each
 * `_data` function first and then calls the test of the same name once per row, so the rows hold
 * the cases and the test bodies only convert and compare. Many rows expect nothing: a figure or
 * day that may have been misread has to give no value rather than a plausible wrong one. The tests
 * share no state, and each row stands alone.
 */
#include "service/recognition/document_text.h"
#include "support/test_registry.h"

#include <QTest>

// One spelling of a printed line, and the figures and dates any reader takes out of it.
class TestDocumentText : public QObject {
    Q_OBJECT

private slots:
    void cleanLines_data() {
        QTest::addColumn<QString>("printed");
        QTest::addColumn<QString>("cleaned");
        QTest::newRow("full-width marks, yen and brackets")
            << u"价税合计（小写）：￥１２０．５０"_qs << u"价税合计(小写):¥120.50"_qs;
        QTest::newRow("blanks between Chinese characters go") << u"购 买 方 名 称"_qs << u"购买方名称"_qs;
        QTest::newRow("blanks between figures stay") << u"1234 5678"_qs << u"1234 5678"_qs;
        QTest::newRow("a wide gap between columns is a tab") << u"税种   增值税"_qs << u"税种\t增值税"_qs;
        QTest::newRow("table bars are gaps") << u"| 交易日期 | 2026-11-10 |"_qs << u"交易日期\t2026-11-10"_qs;
        QTest::newRow("a letterspaced label closes up") << u"名　　称：青禾小店"_qs << u"名称:青禾小店"_qs;
        QTest::newRow("Y before a figure is the yen sign") << u"合计 Y3000.00"_qs << u"合计¥3000.00"_qs;
        QTest::newRow("dotted leaders are a wide gap")
            << u"交易日期 ........................ 2026年10月20日"_qs << u"交易日期\t2026年10月20日"_qs;
    }
    void cleanLines() {
        QFETCH(QString, printed);
        QFETCH(QString, cleaned);
        // Trimming leaves blanks at the line's ends out of the comparison, so these rows do not
        // pin down what `cleanLine` does there.
        QCOMPARE(document_reading::cleanLine(printed).trimmed(), cleaned);
    }

    void amounts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<qint64>>("cents");
        // -1 can stand for no amount because no row expects a negative one from `leadingAmount`.
        QTest::addColumn<qint64>("leading");  // -1: none
        // Each figure qualifies in its own way: 3000 by the yen sign, 1,000 by its grouping comma,
        // 12.50 by its two decimals. Only the first opens the text, so it alone is the leading
        // amount.
        QTest::newRow("marked, grouped, two decimals")
            << u"¥3000 1,000 12.50"_qs << QList<qint64>{300000, 100000, 1250} << qint64(300000);
        QTest::newRow("quantities, rates and dates are none")
            << u"2 6% 2026-11-10"_qs << QList<qint64>{} << qint64(-1);
        QTest::newRow("a bare figure after a label is none") << u":67"_qs << QList<qint64>{} << qint64(-1);
        QTest::newRow("after a minus, none") << u"-1000.00"_qs << QList<qint64>{} << qint64(-1);
        QTest::newRow("a leading zero is a figure misread") << u"0542.09"_qs << QList<qint64>{} << qint64(-1);
        QTest::newRow("blank thousands: the figure is cut, none")
            << u"¥17 100,00 ¥2 223,00"_qs << QList<qint64>{} << qint64(-1);
        // Taking ¥17 alone would give 1700 cents, and 100.00 alone 10000, both wrong for a printed
        // 17100.00.
        QTest::newRow("blank thousands after the yen sign: the rest is no figure either")
            << u"¥17 100.00"_qs << QList<qint64>{} << qint64(-1);
        // The same figures without the yen sign: 100.00 counts as 10000 cents, but the text opens
        // with the bare 17, so there is no leading amount.
        QTest::newRow("a quantity before a price is no thousands")
            << u"17 100.00"_qs << QList<qint64>{10000} << qint64(-1);
    }

    void signedAmounts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<qint64>>("cents");
        // The signs stay with their figures, -360.00 giving -36000 and -21.60 giving -2160, and
        // the rate between them drops out.
        QTest::newRow("a discount row")
            << u"*茶饮*鲜萃乌龙奶茶 -360.00 6% -21.60"_qs << QList<qint64>{-36000, -2160};
        QTest::newRow("minus before or after the yen sign")
            << u"-¥5000.00 ¥-300.00 ¥ 12.00"_qs << QList<qint64>{-500000, -30000, 1200};
        QTest::newRow("a dash inside a number is no sign")
            << u"0573-82217788 2026-10-01"_qs << QList<qint64>{};
        // The figure is dropped altogether, not kept as a positive 36000.
        QTest::newRow("a dash glued after a figure is no sign") << u"5-360.00"_qs << QList<qint64>{};
    }
    void signedAmounts() {
        QFETCH(QString, text);
        QFETCH(QList<qint64>, cents);
        const std::vector<qint64> read = document_reading::signedAmountsIn(text);
        QCOMPARE(QList<qint64>(read.begin(), read.end()), cents);
    }
    void amounts() {
        QFETCH(QString, text);
        QFETCH(QList<qint64>, cents);
        QFETCH(qint64, leading);
        const std::vector<qint64> read = document_reading::amountsIn(text);
        QCOMPARE(QList<qint64>(read.begin(), read.end()), cents);
        QCOMPARE(document_reading::leadingAmount(text).value_or(-1), leading);
    }

    void dates_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("date");
        QTest::newRow("in words") << u"开票日期:2026年3月5日"_qs << u"2026-03-05"_qs;
        QTest::newRow("in figures behind a bar") << u"交易日期\t2026-11-10"_qs << u"2026-11-10"_qs;
        QTest::newRow("a stroke for a 1") << u"开票日期:2025年l1月02日"_qs << u"2025-11-02"_qs;
        // A day of one figure after a month of two lost a figure: 2026年09月2日 was 2026年09月2x日.
        QTest::newRow("a day that lost a figure") << u"填发日期:2026年09月2日"_qs << QString();
        QTest::newRow("a day that lost a figure, late in the year")
            << u"开票日期:2026年11月2日"_qs << QString();
        QTest::newRow("a month and a day of one figure each")
            << u"开票日期:2026年9月2日"_qs << u"2026-09-02"_qs;
        // Under a label that ends its line, below a line of the form's other column.
        QTest::newRow("a label above its value, a line between")
            << u"开票日期\n白瑟 票日\nLA\t2026年11月03日"_qs << u"2026-11-03"_qs;
        // Unlike the row above, words share the line with the date, so it may belong to them and
        // is not taken for the label's.
        QTest::newRow("a label above a line of words with a date")
            << u"开票日期\n白瑟\n备注2026年11月03日"_qs << QString();
        QTest::newRow("a day with a letter glued is misread") << u"开票日期:2026年11月2O日"_qs << QString();
        QTest::newRow("no such day") << u"开票日期:2026年2月30日"_qs << QString();
        QTest::newRow("a label above its value") << u"缴款时间\n2026-11-14 10:21:45"_qs << u"2026-11-14"_qs;
        // A day whose last figure faded or was lost is no shorter day.
        QTest::newRow("a day's figure lost, in words") << u"开票日期:2026年11月1."_qs << QString();
        QTest::newRow("a day's figure lost, in figures") << u"转账日期:2026-11-1."_qs << QString();
        QTest::newRow("a month of one figure between dashes") << u"转账日期:2026-1-19"_qs << QString();
        QTest::newRow("separators that differ") << u"转账日期:2026-11/19"_qs << QString();
        QTest::newRow("in figures, whole") << u"转账日期:2026/11/19"_qs << u"2026-11-19"_qs;
        QTest::newRow("a label above another label's line") << u"缴款时间\n扣款银行"_qs << QString();
    }
    void dates() {
        QFETCH(QString, line);
        QFETCH(QString, date);
        // The label is whatever stands before the first colon, tab or line break. For
        // "缴款时间\n2026-11-14 10:21:45" the colon cut leaves "缴款时间\n2026-11-14 10", and the line
        // break cut then leaves 缴款时间. Only the half-width colon is cut, so rows must be written in
        // cleaned form.
        const QString label = line.section(u':', 0, 0).section(u'\t', 0, 0).section(u'\n', 0, 0);
        QCOMPARE(document_reading::labelledDate(line.split(u'\n'), label).value_or(QString()), date);
    }
};

MOSS_TEST(TestDocumentText, unit)
#include "test_document_text.moc"
