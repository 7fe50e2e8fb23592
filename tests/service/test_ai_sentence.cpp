#include "service/ai/ai_sentence.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The parts of a bookkeeping sentence: amounts in figures and in Chinese numerals, day words
// against a fixed today, and times of day.
class TestAiSentence : public QObject {
    Q_OBJECT

    // 2026-03-09 is a Monday; 2026-03-15 a Sunday.
    const QDate monday_{2026, 3, 9};
    const QDate sunday_{2026, 3, 15};

    static QStringList amountsOf(const QString& text) {
        QStringList out;
        for (const AiAmountMatch& match : aiFindAmounts(text)) out.append(match.amount.toFixed(2));
        return out;
    }

private slots:
    void chineseNumbers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("value");
        QTest::newRow("三十五") << u"三十五"_s << qint64(35);
        QTest::newRow("十二") << u"十二"_s << qint64(12);
        QTest::newRow("一百二十") << u"一百二十"_s << qint64(120);
        QTest::newRow("一百二: shortened") << u"一百二"_s << qint64(120);
        QTest::newRow("两千三: shortened") << u"两千三"_s << qint64(2300);
        QTest::newRow("三万五: shortened") << u"三万五"_s << qint64(35000);
        QTest::newRow("一百零五") << u"一百零五"_s << qint64(105);
        QTest::newRow("一万二千") << u"一万二千"_s << qint64(12000);
        QTest::newRow("五") << u"五"_s << qint64(5);
    }
    void chineseNumbers() {
        QFETCH(QString, text);
        QFETCH(qint64, value);
        QCOMPARE(aiChineseNumber(text), value);
    }

    void amounts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("amounts");
        QTest::newRow("figures") << u"午饭 35"_s << QStringList{u"35.00"_s};
        QTest::newRow("decimals") << u"打车35.5"_s << QStringList{u"35.50"_s};
        QTest::newRow("yuan sign") << u"咖啡¥35"_s << QStringList{u"35.00"_s};
        QTest::newRow("元") << u"咖啡35元"_s << QStringList{u"35.00"_s};
        QTest::newRow("35块5") << u"水果35块5"_s << QStringList{u"35.50"_s};
        QTest::newRow("1.2万") << u"奖金1.2万"_s << QStringList{u"12000.00"_s};
        QTest::newRow("thousands comma") << u"房租 2,000"_s << QStringList{u"2000.00"_s};
        QTest::newRow("5毛") << u"塑料袋5毛"_s << QStringList{u"0.50"_s};
        QTest::newRow("三十五") << u"午饭三十五"_s << QStringList{u"35.00"_s};
        QTest::newRow("一百二十块五") << u"买菜一百二十块五"_s << QStringList{u"120.50"_s};
        QTest::newRow("两千三") << u"手机两千三"_s << QStringList{u"2300.00"_s};
        QTest::newRow("五毛") << u"五毛"_s << QStringList{u"0.50"_s};
        QTest::newRow("counting words are no amounts") << u"2杯咖啡30元"_s << QStringList{u"30.00"_s};
        QTest::newRow("a numeral before a word is no amount")
            << u"一杯咖啡 十五"_s << QStringList{u"15.00"_s};
        QTest::newRow("two records") << u"早餐12，午饭28"_s << QStringList{u"12.00"_s, u"28.00"_s};
        QTest::newRow("none") << u"今天吃了什么"_s << QStringList{};
    }
    void amounts() {
        QFETCH(QString, text);
        QFETCH(QStringList, amounts);
        QCOMPARE(amountsOf(text), amounts);
    }

    void days_data() {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("day");
        QTest::newRow("今天") << monday_ << u"今天午饭35"_s << monday_;
        QTest::newRow("昨天") << monday_ << u"昨天午饭35"_s << QDate(2026, 3, 8);
        QTest::newRow("前天") << monday_ << u"前天打车"_s << QDate(2026, 3, 7);
        QTest::newRow("大前天") << monday_ << u"大前天打车"_s << QDate(2026, 3, 6);
        QTest::newRow("周五 on a Monday") << monday_ << u"周五聚餐"_s << QDate(2026, 3, 6);
        QTest::newRow("上周五 on a Monday") << monday_ << u"上周五打车 28.5 元"_s << QDate(2026, 3, 6);
        QTest::newRow("上周五 on a Sunday") << sunday_ << u"上周五打车"_s << QDate(2026, 3, 6);
        QTest::newRow("周五 on a Sunday") << sunday_ << u"周五打车"_s << QDate(2026, 3, 13);
        QTest::newRow("周日 on a Sunday is today") << sunday_ << u"星期天看电影"_s << sunday_;
        QTest::newRow("这周三") << sunday_ << u"这周三买菜"_s << QDate(2026, 3, 11);
        QTest::newRow("3月5日") << monday_ << u"3月5日买书"_s << QDate(2026, 3, 5);
        QTest::newRow("3月5号") << monday_ << u"3月5号买书"_s << QDate(2026, 3, 5);
        QTest::newRow("a month day after today is last year's")
            << monday_ << u"12月24日聚餐"_s << QDate(2025, 12, 24);
        QTest::newRow("15号 after today is last month's") << monday_ << u"15号交房租"_s << QDate(2026, 2, 15);
        QTest::newRow("5号") << monday_ << u"5号交房租"_s << QDate(2026, 3, 5);
        QTest::newRow("上个月15号") << monday_ << u"上个月15号交房租"_s << QDate(2026, 2, 15);
        QTest::newRow("iso date") << monday_ << u"2024-03-05 午饭"_s << QDate(2024, 3, 5);
        QTest::newRow("年月日") << monday_ << u"2024年3月5日午饭"_s << QDate(2024, 3, 5);
        QTest::newRow("an invalid date is none") << monday_ << u"2月30日午饭"_s << QDate();
        QTest::newRow("no day") << monday_ << u"午饭35"_s << QDate();
        QTest::newRow("明天 is ahead") << monday_ << u"明天交房租"_s << QDate(2026, 3, 10);
        QTest::newRow("后天") << monday_ << u"后天打车"_s << QDate(2026, 3, 11);
        QTest::newRow("大后天") << monday_ << u"大后天聚餐"_s << QDate(2026, 3, 12);
        QTest::newRow("下周一") << sunday_ << u"下周一交学费"_s << QDate(2026, 3, 16);
        QTest::newRow("下个星期五") << monday_ << u"下个星期五聚餐"_s << QDate(2026, 3, 20);
        QTest::newRow("下个月5号") << monday_ << u"下个月5号还款"_s << QDate(2026, 4, 5);
        QTest::newRow("a later day of this month is ahead")
            << monday_ << u"3月20日聚餐"_s << QDate(2026, 3, 20);
        QTest::newRow("a full date ahead") << monday_ << u"2026-04-01 房租"_s << QDate(2026, 4, 1);
        QTest::newRow("昨晚") << monday_ << u"昨晚打车"_s << QDate(2026, 3, 8);
        QTest::newRow("an invalid long date hides its tail") << monday_ << u"2026年2月30日午饭"_s << QDate();
    }
    void days() {
        QFETCH(QDate, today);
        QFETCH(QString, text);
        QFETCH(QDate, day);
        const std::optional<AiDayMatch> found = aiFindDay(text, today);
        QCOMPARE(found ? found->date : QDate(), day);
    }

    void times_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QTime>("time");
        QTest::newRow("clock") << u"19:30 看电影"_s << QTime(19, 30);
        QTest::newRow("早上") << u"早上买早餐"_s << QTime(8, 0);
        QTest::newRow("中午") << u"中午吃饭"_s << QTime(12, 0);
        QTest::newRow("下午") << u"下午茶"_s << QTime(15, 0);
        QTest::newRow("晚上") << u"晚上打车"_s << QTime(19, 0);
        QTest::newRow("下午3点") << u"下午3点咖啡"_s << QTime(15, 0);
        QTest::newRow("晚上七点半") << u"晚上七点半吃饭"_s << QTime(19, 30);
        QTest::newRow("早上8点") << u"早上8点早餐"_s << QTime(8, 0);
        QTest::newRow("晚上12点 is midnight") << u"晚上12点夜宵"_s << QTime(0, 0);
        QTest::newRow("夜里十二点") << u"夜里十二点泡面"_s << QTime(0, 0);
        QTest::newRow("半夜12点") << u"半夜12点外卖"_s << QTime(0, 0);
        QTest::newRow("凌晨12点") << u"凌晨12点打车"_s << QTime(0, 0);
        QTest::newRow("中午12点 is noon") << u"中午12点午饭"_s << QTime(12, 0);
        QTest::newRow("12点 alone is noon") << u"12点吃饭"_s << QTime(12, 0);
        QTest::newRow("凌晨3点") << u"凌晨3点打车"_s << QTime(3, 0);
        QTest::newRow("凌晨五点半") << u"凌晨五点半"_s << QTime(5, 30);
        QTest::newRow("晚上11点") << u"晚上11点宵夜"_s << QTime(23, 0);
        QTest::newRow("夜里2点") << u"夜里2点打车"_s << QTime(2, 0);
        QTest::newRow("中午1点") << u"中午1点吃饭"_s << QTime(13, 0);
        QTest::newRow("下午3:15") << u"下午3:15 咖啡"_s << QTime(15, 15);
        QTest::newRow("十点一刻") << u"十点一刻 早餐"_s << QTime(10, 15);
        QTest::newRow("an hour before a period word alone") << u"晚上吃饭 8点30"_s << QTime(8, 30);
        QTest::newRow("一点 is a little") << u"便宜一点的咖啡"_s << QTime();
        QTest::newRow("none") << u"午饭35"_s << QTime();
    }
    void times() {
        QFETCH(QString, text);
        QFETCH(QTime, time);
        const std::optional<AiTimeMatch> found = aiFindTime(text);
        QCOMPARE(found ? found->time : QTime(), time);
    }

    // Masking the day and time leaves only the amount.
    // Every day word of a message, in order.
    void allDays() {
        QList<QDate> found;
        for (const AiDayMatch& day : aiFindDays(u"昨天午饭30，3月5日打车20，明天房租"_s, monday_))
            found.append(day.date);
        QCOMPARE(found, (QList<QDate>{QDate(2026, 3, 8), QDate(2026, 3, 5), QDate(2026, 3, 10)}));
    }

    void maskedSentence() {
        const QString text = u"3月5日晚上7点半打车28.5元"_s;
        const AiDayMatch day = *aiFindDay(text, monday_);
        const AiTimeMatch time = *aiFindTime(text);
        QCOMPARE(amountsOf(aiMasked(text, {day.span, time.span})), QStringList{u"28.50"_s});
    }

    void direction() {
        QVERIFY(aiIsIncomeText(u"这个月工资8000"_s));
        QVERIFY(aiIsIncomeText(u"闲鱼卖了旧手机 500"_s));
        QVERIFY(!aiIsIncomeText(u"午饭 35"_s));
    }
};

MOSS_TEST(TestAiSentence, unit)
#include "test_ai_sentence.moc"
