/*
 * Runs two Qt Test tables over the guard. The first calls aiLeftovers directly with the placed
 * words named by the row, so no reader takes part; the second passes a raw message through
 * aiReadBookings and checks which part then waits for its sum or its day. Both turn the result
 * into short strings, so a row states its whole expectation, order included, as one string list.
 */
#include "service/ai/ai_booking.h"
#include "service/ai/ai_guard.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The guard over a reading: what looks like a number, a rough sum or a time and was placed by no
// reader is left over, and the part that holds it is asked about, never booked as read.
class TestAiGuard : public QObject {
    Q_OBJECT

    // Each left-over word as "number:3k", "rough:大概", "time:天前".
    static QStringList leftovers(const QString& text, const QStringList& placedWords) {
        QList<AiSpan> placed;
        // indexOf finds the first occurrence, so a word standing twice in the text marks just the
        // earlier one, and a word missing from the text gives a span that starts at -1. Choose the
        // words of a new row accordingly.
        for (const QString& w : placedWords) placed.append({text.indexOf(w), w.size()});
        QStringList out;
        for (const AiLeftover& left : aiLeftovers(text, placed)) {
            const QString kind = left.kind == AiLeftoverKind::number  ? u"number"_s
                                 : left.kind == AiLeftoverKind::rough ? u"rough"_s
                                                                      : u"time"_s;
            out.append(kind + u':' + text.mid(left.span.start, left.span.length));
        }
        return out;
    }

    static QStringList read(const QString& text) {
        AiBookingContext c;
        c.today = QDate(2026, 3, 9);
        QStringList out;
        // A draft without an amount shows the words it is unsure of instead, so the optional is
        // not dereferenced when empty. An unclear day likewise replaces the date: the row with
        // 300.00|?「年前」 does not check which date the draft carries.
        for (const AiBookingDraft& d : aiReadBookings(text, c))
            out.append(
                (d.amount ? d.amount->toFixed(2) : u"≈「"_s + d.unclearAmount + u'」') + u'|' +
                (d.unclearDay.isEmpty() ? d.date.toString(Qt::ISODate) : u"?「"_s + d.unclearDay + u'」'));
        return out;
    }

private slots:
    void leftovers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("placed");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("all placed") << u"昨天午饭 35，2杯咖啡"_s << QStringList{u"昨天"_s, u"35"_s, u"2杯"_s}
                                    << QStringList{};
        QTest::newRow("a figure with its unit")
            << u"3k买了个显示器"_s << QStringList{} << QStringList{u"number:3k"_s};
        QTest::newRow("a numeral") << u"午饭 几十块"_s << QStringList{u"十块"_s}
                                   << QStringList{u"number:几"_s};
        QTest::newRow("零五毛 beside a placed sum")
            << u"十块零五毛买水果"_s << QStringList{u"十块"_s} << QStringList{u"number:零五毛"_s};
        QTest::newRow("a rough word away from its sum")
            << u"大概午饭花了40"_s << QStringList{u"40"_s} << QStringList{u"rough:大概"_s};
        // The placed 三十多天 covers positions 0 to 3 and 天前 starts at 3, so the two overlap on 天. A
        // time word that is covered in part is still expected whole.
        QTest::newRow("a time no reader made a day of")
            << u"三十多天前 买的鞋 300"_s << QStringList{u"三十多天"_s, u"300"_s}
            << QStringList{u"time:天前"_s};
        QTest::newRow("words of a time")
            << u"去年的今天 买的 300"_s << QStringList{u"今天"_s, u"300"_s} << QStringList{u"time:去年"_s};
        QTest::newRow("everyday words hold numerals")
            << u"一共 统一冰红茶 零食 三明治 百货 零碎 3"_s << QStringList{u" 3"_s} << QStringList{};
        QTest::newRow("上下班 is no time and no rough word")
            << u"上下班打车 30"_s << QStringList{u"30"_s} << QStringList{};
        // 月中 would overlap the placed 这个月 just as 天前 does above, yet nothing is expected, because
        // 中 belongs to 中午.
        QTest::newRow("月中午 is no 月中")
            << u"这个月中午饭 30"_s << QStringList{u"这个月"_s, u"30"_s} << QStringList{};
    }
    void leftovers() {
        QFETCH(QString, text);
        QFETCH(QStringList, placed);
        QFETCH(QStringList, left);
        QCOMPARE(leftovers(text, placed), left);
    }

    // In a reading: a part with a word left over waits for its sum or its day; the other parts of
    // the message are read as they are. Today is 2026-03-09.
    void readings_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("records");
        QTest::newRow("二两 no reader places")
            << u"买了二两茶叶 60"_s << QStringList{u"≈「二两茶叶 60」|2026-03-09"_s};
        QTest::newRow("only its own part waits")
            << u"午饭 30，买了二两茶叶 60"_s
            << QStringList{u"30.00|2026-03-09"_s, u"≈「二两茶叶 60」|2026-03-09"_s};
        QTest::newRow("a rough word away from its sum")
            << u"大概午饭花了40"_s << QStringList{u"≈「大概午饭花了40」|2026-03-09"_s};
        QTest::newRow("a time left over asks the day")
            << u"年前 买的鞋 300"_s << QStringList{u"300.00|?「年前」"_s};
        QTest::newRow("a numeral without a sum asks the sum")
            << u"买了二两茶叶"_s << QStringList{u"≈「二两」|2026-03-09"_s};
        QTest::newRow("a rough word without a sum is none") << u"大概是这样"_s << QStringList{};
        QTest::newRow("a holiday's numerals go with it")
            << u"六一儿童节给孩子买玩具 100"_s << QStringList{u"100.00|?「六一儿童节」"_s};
        QTest::newRow("everyday words") << u"买了个二手手机 1500"_s << QStringList{u"1500.00|2026-03-09"_s};
        // The day said in the first part also holds for the second, hence 2026-03-08 twice. The 3
        // of 3号线 becomes neither a day nor a sum.
        QTest::newRow("placed, booked as read") << u"昨天一笔定金 800，3号线地铁 4块"_s
                                                << QStringList{u"800.00|2026-03-08"_s, u"4.00|2026-03-08"_s};
    }
    void readings() {
        QFETCH(QString, text);
        QFETCH(QStringList, records);
        QCOMPARE(read(text), records);
    }
};

MOSS_TEST(TestAiGuard, unit)
#include "test_ai_guard.moc"
