/*
 * Reads short Chinese bookkeeping sentences against a fixed today and compares the days and times
 * found with values worked out beforehand. Today is passed into each reader, so the results don't
 * depend on the date of the run. A slot ending in _data fills the table for the slot named without
 * that ending, which Qt Test runs once per row, so column names and types must match the QFETCH
 * calls. Absence is expected too: an invalid QDate or QTime, an empty list or an empty string
 * stands for nothing found. Spans that come back are cut out of the same text, which checks the
 * exact words as well as the date.
 */
#include "service/ai/ai_days.h"
#include "service/ai/ai_reading.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The day words of a bookkeeping sentence against a fixed today, those that name no day a calendar
// has, and times of day.
class TestAiDays : public QObject {
    Q_OBJECT

    // 2026-03-09 is a Monday; 2026-03-15 a Sunday.
    const QDate monday_{2026, 3, 9};
    // Both dates lie in the same week, counted from Monday, so a week word read on either one
    // shows that Sunday closes a week and doesn't open the next.
    const QDate sunday_{2026, 3, 15};

private slots:
    void days_data() {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("day");
        QTest::newRow("今天") << monday_ << u"今天午饭35"_s << monday_;
        QTest::newRow("昨天") << monday_ << u"昨天午饭35"_s << QDate(2026, 3, 8);
        QTest::newRow("前天") << monday_ << u"前天打车"_s << QDate(2026, 3, 7);
        QTest::newRow("大前天") << monday_ << u"大前天打车"_s << QDate(2026, 3, 6);
        // A bare weekday is the latest one not after today: this week's Friday is 13 March, still
        // ahead, so the answer goes back to the 6th.
        QTest::newRow("周五 on a Monday") << monday_ << u"周五聚餐"_s << QDate(2026, 3, 6);
        QTest::newRow("上周五 on a Monday") << monday_ << u"上周五打车 28.5 元"_s << QDate(2026, 3, 6);
        // 上 counts calendar weeks. On Sunday the 15th the week before is 2 to 8 March, which gives
        // the 6th, while the bare 周五 of the next row gives the 13th, only two days back.
        QTest::newRow("上周五 on a Sunday") << sunday_ << u"上周五打车"_s << QDate(2026, 3, 6);
        QTest::newRow("周五 on a Sunday") << sunday_ << u"周五打车"_s << QDate(2026, 3, 13);
        QTest::newRow("周日 on a Sunday is today") << sunday_ << u"星期天看电影"_s << sunday_;
        QTest::newRow("这周三") << sunday_ << u"这周三买菜"_s << QDate(2026, 3, 11);
        QTest::newRow("3月5日") << monday_ << u"3月5日买书"_s << QDate(2026, 3, 5);
        QTest::newRow("3月5号") << monday_ << u"3月5号买书"_s << QDate(2026, 3, 5);
        // Without a year, a month still to come falls back a year: 24 December 2026 is ahead of 9
        // March, so 2025 is meant.
        QTest::newRow("a month day after today is last year's")
            << monday_ << u"12月24日聚餐"_s << QDate(2025, 12, 24);
        // A day number with no month goes back a month when it would be ahead: 15 March becomes 15
        // February. Once the month is said, as in 3月20日 or 这个月20号 below, the day stays ahead.
        QTest::newRow("15号 after today is last month's") << monday_ << u"15号交房租"_s << QDate(2026, 2, 15);
        QTest::newRow("5号") << monday_ << u"5号交房租"_s << QDate(2026, 3, 5);
        QTest::newRow("上个月15号") << monday_ << u"上个月15号交房租"_s << QDate(2026, 2, 15);
        QTest::newRow("iso date") << monday_ << u"2024-03-05 午饭"_s << QDate(2024, 3, 5);
        QTest::newRow("年月日") << monday_ << u"2024年3月5日午饭"_s << QDate(2024, 3, 5);
        // February 30 must not roll over into March. Here it gives no day, and missingDays checks
        // that such words are reported instead.
        QTest::newRow("an invalid date is none") << monday_ << u"2月30日午饭"_s << QDate();
        QTest::newRow("no day") << monday_ << u"午饭35"_s << QDate();
        QTest::newRow("明天 is ahead") << monday_ << u"明天交房租"_s << QDate(2026, 3, 10);
        QTest::newRow("后天") << monday_ << u"后天打车"_s << QDate(2026, 3, 11);
        QTest::newRow("大后天") << monday_ << u"大后天聚餐"_s << QDate(2026, 3, 12);
        QTest::newRow("下周一") << sunday_ << u"下周一交学费"_s << QDate(2026, 3, 16);
        // 下个 moves a whole calendar week on: from Monday the 9th the next week is 16 to 22 March,
        // so its Friday is the 20th and not the 13th.
        QTest::newRow("下个星期五") << monday_ << u"下个星期五聚餐"_s << QDate(2026, 3, 20);
        QTest::newRow("下个月5号") << monday_ << u"下个月5号还款"_s << QDate(2026, 4, 5);
        // The current month is not sent back a year, unlike 12月24日 above: 20 March stays in 2026
        // although it is still ahead.
        QTest::newRow("a later day of this month is ahead")
            << monday_ << u"3月20日聚餐"_s << QDate(2026, 3, 20);
        QTest::newRow("a full date ahead") << monday_ << u"2026-04-01 房租"_s << QDate(2026, 4, 1);
        QTest::newRow("昨晚") << monday_ << u"昨晚打车"_s << QDate(2026, 3, 8);
        // Once the full date proves invalid, the shorter forms inside it, 2月30日 and 30日, must not
        // be read as a day in its place.
        QTest::newRow("an invalid long date hides its tail") << monday_ << u"2026年2月30日午饭"_s << QDate();
        QTest::newRow("这个月 before a later day") << monday_ << u"这个月20号体检"_s << QDate(2026, 3, 20);
        QTest::newRow("本月 before an earlier day") << monday_ << u"本月5号 加油"_s << QDate(2026, 3, 5);
        QTest::newRow("这月的 and a numeral") << monday_ << u"这月的二十八号聚餐"_s << QDate(2026, 3, 28);
        // April has 30 days, so 本月31号 comes out as the day after its end, 1 May, which is ahead of
        // today. It differs from a bare 31号, which missingDays expects to be reported as not
        // existing.
        QTest::newRow("a day this month does not have is ahead")
            << QDate(2026, 4, 16) << u"本月31号 房租"_s << QDate(2026, 5, 1);
        QTest::newRow("上周末 is last week's Saturday") << monday_ << u"上周末看电影"_s << QDate(2026, 3, 7);
        // Last week is still 2 to 8 March on this Sunday, so its Saturday is the 7th; the Saturday
        // just gone, the 14th, belongs to the bare 周末 of the next row.
        QTest::newRow("上个周末 on a Sunday") << sunday_ << u"上个周末 聚餐"_s << QDate(2026, 3, 7);
        QTest::newRow("周末 on a Sunday is yesterday") << sunday_ << u"周末 打球"_s << QDate(2026, 3, 14);
        QTest::newRow("这周末 on a Monday is ahead") << monday_ << u"这周末 爬山"_s << QDate(2026, 3, 14);
        QTest::newRow("2026.3.5") << monday_ << u"2026.3.5 午饭 30"_s << QDate(2026, 3, 5);
        // A number with 号 is a day only if the next words allow it: 号线 is a metro line, and in the
        // row below 日元 is a currency.
        QTest::newRow("3号线 names no day") << monday_ << u"3号线地铁 4块"_s << QDate();
        QTest::newRow("5日元 names no day") << monday_ << u"糖果5日元"_s << QDate();
        QTest::newRow("full-width figures") << monday_ << u"３月５号买书"_s << QDate(2026, 3, 5);
        QTest::newRow("昨儿") << monday_ << u"昨儿打车"_s << QDate(2026, 3, 8);
        QTest::newRow("昨儿个") << monday_ << u"昨儿个打车"_s << QDate(2026, 3, 8);
        QTest::newRow("前儿") << monday_ << u"前儿买菜"_s << QDate(2026, 3, 7);
        QTest::newRow("大前儿") << monday_ << u"大前儿买菜"_s << QDate(2026, 3, 6);
        QTest::newRow("今儿") << monday_ << u"今儿午饭"_s << monday_;
        QTest::newRow("明儿 is ahead") << monday_ << u"明儿交房租"_s << QDate(2026, 3, 10);
        QTest::newRow("去年3月5号") << monday_ << u"去年3月5号体检"_s << QDate(2025, 3, 5);
        // 今年 pins the year, so 1 May stays in 2026 and is ahead. The same date without it, in the
        // 车险 row below, goes back to 2025.
        QTest::newRow("今年 with a later month is ahead") << monday_ << u"今年5月1号"_s << QDate(2026, 5, 1);
        QTest::newRow("前年12月3号") << monday_ << u"前年12月3号"_s << QDate(2024, 12, 3);
        QTest::newRow("明年 is ahead") << monday_ << u"明年1月2号"_s << QDate(2027, 1, 2);
        QTest::newRow("a month keeps 号 before an item") << monday_ << u"5月1号车险"_s << QDate(2025, 5, 1);
        // 口 after 号 marks a station exit, as in the next row, but 口红 is an item, so here the 8
        // remains a day. Checking the one character 口 would lose this date.
        QTest::newRow("8号口红 is a day") << monday_ << u"8号口红 35"_s << QDate(2026, 3, 8);
        QTest::newRow("8号口 is no day") << monday_ << u"地铁8号口"_s << QDate();
    }

    // Words that name a month and a day no calendar has, and words that name no day at all.
    void missingDays_data() {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("missing");
        // In mid-December the month before has 30 days, so 上月31号 points at a 31 November that
        // doesn't exist.
        const QDate december(2026, 12, 14);
        QTest::newRow("2月30号") << december << u"2月30号午饭"_s << QStringList{u"2月30号"_s};
        QTest::newRow("4月31日") << december << u"4月31日 打车"_s << QStringList{u"4月31日"_s};
        QTest::newRow("上月31号 after November")
            << december << u"上月31号 午饭"_s << QStringList{u"上月31号"_s};
        // The same words a month earlier mean 31 October, a real day, so the list stays empty.
        QTest::newRow("上月31号 after October") << QDate(2026, 11, 14) << u"上月31号 午饭"_s << QStringList{};
        // 31 December is still ahead on the 14th, so the bare number falls back to November, which
        // has no such day.
        QTest::newRow("31号 of a month of 30") << december << u"31号 房租"_s << QStringList{u"31号"_s};
        QTest::newRow("去年2月29号") << december << u"去年2月29号"_s << QStringList{u"去年2月29号"_s};
        QTest::newRow("a full date") << december << u"2026-02-30 午饭"_s << QStringList{u"2026-02-30"_s};
        // No month has a 32nd, so this is not taken for a day at all. Missing is kept for numbers
        // that some month could have.
        QTest::newRow("32号 names no day") << december << u"32号 午饭"_s << QStringList{};
        QTest::newRow("13月5号 names no day") << december << u"13月5号"_s << QStringList{};
        QTest::newRow("a valid day") << december << u"11月30号 午饭"_s << QStringList{};
    }
    void missingDays() {
        QFETCH(QDate, today);
        QFETCH(QString, text);
        QFETCH(QStringList, missing);
        QStringList found;
        for (const AiSpan& span : aiFindMissingDays(text, today))
            found.append(text.mid(span.start, span.length));
        QCOMPARE(found, missing);
        // A day reported as missing must not also come back as a real one, for instance through
        // the tail 30号 of 2月30号.
        if (!missing.isEmpty()) QVERIFY(aiFindDays(text, today).isEmpty());
    }
    void days() {
        QFETCH(QDate, today);
        QFETCH(QString, text);
        QFETCH(QDate, day);
        const std::optional<AiDayMatch> found = aiReadMessage(text, today).firstDay();
        // No match becomes a default QDate, which equals the invalid date of the rows that expect
        // no day.
        QCOMPARE(found ? found->date : QDate(), day);
    }

    void times_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QTime>("time");
        QTest::newRow("clock") << u"19:30 看电影"_s << QTime(19, 30);
        // A period word alone stands for one set hour: 8, 12, 15 or 19 in this and the next three
        // rows.
        QTest::newRow("早上") << u"早上买早餐"_s << QTime(8, 0);
        QTest::newRow("中午") << u"中午吃饭"_s << QTime(12, 0);
        QTest::newRow("下午") << u"下午茶"_s << QTime(15, 0);
        QTest::newRow("晚上") << u"晚上打车"_s << QTime(19, 0);
        QTest::newRow("下午3点") << u"下午3点咖啡"_s << QTime(15, 0);
        // An evening hour gains twelve, 7 to 19, and 半 adds thirty minutes.
        QTest::newRow("晚上七点半") << u"晚上七点半吃饭"_s << QTime(19, 30);
        QTest::newRow("早上8点") << u"早上8点早餐"_s << QTime(8, 0);
        // Twelve with a night word is hour 0; adding twelve as for the other evening hours would
        // give 24, which is no valid QTime. With 中午 or alone, twelve stays noon.
        QTest::newRow("晚上12点 is midnight") << u"晚上12点夜宵"_s << QTime(0, 0);
        QTest::newRow("夜里十二点") << u"夜里十二点泡面"_s << QTime(0, 0);
        QTest::newRow("半夜12点") << u"半夜12点外卖"_s << QTime(0, 0);
        QTest::newRow("凌晨12点") << u"凌晨12点打车"_s << QTime(0, 0);
        QTest::newRow("中午12点 is noon") << u"中午12点午饭"_s << QTime(12, 0);
        QTest::newRow("12点 alone is noon") << u"12点吃饭"_s << QTime(12, 0);
        QTest::newRow("凌晨3点") << u"凌晨3点打车"_s << QTime(3, 0);
        QTest::newRow("凌晨五点半") << u"凌晨五点半"_s << QTime(5, 30);
        QTest::newRow("晚上11点") << u"晚上11点宵夜"_s << QTime(23, 0);
        // 夜里 reaches past midnight, so 2 stays 02:00 and doesn't become 14:00.
        QTest::newRow("夜里2点") << u"夜里2点打车"_s << QTime(2, 0);
        QTest::newRow("中午1点") << u"中午1点吃饭"_s << QTime(13, 0);
        QTest::newRow("下午3:15") << u"下午3:15 咖啡"_s << QTime(15, 15);
        QTest::newRow("十点一刻") << u"十点一刻 早餐"_s << QTime(10, 15);
        // An hour that stands apart from the period word wins over that word's own 19:00, and it
        // is not shifted to 20:30 either.
        QTest::newRow("an hour before a period word alone") << u"晚上吃饭 8点30"_s << QTime(8, 30);
        QTest::newRow("一点 is a little") << u"便宜一点的咖啡"_s << QTime();
        QTest::newRow("none") << u"午饭35"_s << QTime();
        QTest::newRow("full-width clock") << u"１９：３０ 看电影"_s << QTime(19, 30);
        QTest::newRow("full-width hour") << u"晚上８点半 夜宵"_s << QTime(20, 30);
    }
    void times() {
        QFETCH(QString, text);
        QFETCH(QTime, time);
        const std::optional<AiTimeMatch> found = aiReadMessage(text, monday_).firstTime();
        QCOMPARE(found ? found->time : QTime(), time);
    }

    // Relative days by grammar: each word gives its day, says it names a stretch whose day must
    // be asked ("?"), says what period an item is for ("for"), or is a day that does not exist
    // ("missing"); never today by default. Monday 2026-03-09 and Sunday 2026-03-15; "?" rows hold the
    // words asked about.
    void dayWords_data() {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("text");
        // The expected reading is an ISO date, "?", "for" or "missing", then a bar and the exact
        // words. An empty string means that no word was read.
        QTest::addColumn<QString>("read");
        const auto day = [](int y, int m, int d) { return QDate(y, m, d).toString(Qt::ISODate); };
        // 大 before 前天 and 后天, as many as said.
        QTest::newRow("大大前天") << monday_ << u"大大前天 球拍 120"_s << day(2026, 3, 5) + u"|大大前天"_s;
        // Each 大 goes one day further back: 前天 is the 7th, 大前天 the 6th, 大大前天 the 5th and this one
        // the 4th.
        QTest::newRow("大大大前天") << monday_ << u"大大大前天买菜"_s << day(2026, 3, 4) + u"|大大大前天"_s;
        QTest::newRow("大大前儿") << monday_ << u"大大前儿打车"_s << day(2026, 3, 5) + u"|大大前儿"_s;
        QTest::newRow("大大后天 is ahead")
            << monday_ << u"大大后天交房租"_s << day(2026, 3, 13) + u"|大大后天"_s;
        // 上 before a week or a weekday, as many as said.
        QTest::newRow("上上周五") << monday_ << u"上上周五 聚餐"_s << day(2026, 2, 27) + u"|上上周五"_s;
        QTest::newRow("上上个星期一")
            << sunday_ << u"上上个星期一 加油"_s << day(2026, 2, 23) + u"|上上个星期一"_s;
        // Three calendar weeks before the week of 9 March is 16 to 22 February, and Sunday is its
        // last day.
        QTest::newRow("上上上周日") << monday_ << u"上上上周日 电影"_s << day(2026, 2, 22) + u"|上上上周日"_s;
        QTest::newRow("下下周一 is ahead")
            << monday_ << u"下下周一 学费"_s << day(2026, 3, 23) + u"|下下周一"_s;
        // N 天 / 周 / 个月 / 年 前.
        QTest::newRow("三天前") << monday_ << u"三天前 加油"_s << day(2026, 3, 6) + u"|三天前"_s;
        QTest::newRow("3天之前") << monday_ << u"3天之前 加油"_s << day(2026, 3, 6) + u"|3天之前"_s;
        QTest::newRow("两周前") << monday_ << u"两周前买书"_s << day(2026, 2, 23) + u"|两周前"_s;
        QTest::newRow("两个星期前") << monday_ << u"两个星期前买书"_s << day(2026, 2, 23) + u"|两个星期前"_s;
        // A month back keeps the day number, 9 March to 9 February; counting 30 days would give
        // the 7th.
        QTest::newRow("一个月前") << monday_ << u"一个月前 买药"_s << day(2026, 2, 9) + u"|一个月前"_s;
        QTest::newRow("一年前") << monday_ << u"一年前 体检"_s << day(2025, 3, 9) + u"|一年前"_s;
        QTest::newRow("几天前 asks") << monday_ << u"几天前 打车"_s << u"?|几天前"_s;
        QTest::newRow("半个月前 asks") << monday_ << u"半个月前 打车"_s << u"?|半个月前"_s;
        QTest::newRow("三天后 is ahead") << monday_ << u"三天后 交房租"_s << day(2026, 3, 12) + u"|三天后"_s;
        // The parts of a month: 初 its first day, 底 and 末 its last, the others a stretch.
        QTest::newRow("月初") << monday_ << u"月初 物业费"_s << day(2026, 3, 1) + u"|月初"_s;
        QTest::newRow("上个月底") << monday_ << u"上个月底 交房租"_s << day(2026, 2, 28) + u"|上个月底"_s;
        QTest::newRow("上月末") << monday_ << u"上月末 交房租"_s << day(2026, 2, 28) + u"|上月末"_s;
        QTest::newRow("上上个月初") << monday_ << u"上上个月初 学费"_s << day(2026, 1, 1) + u"|上上个月初"_s;
        QTest::newRow("这个月初") << monday_ << u"这个月初 物业"_s << day(2026, 3, 1) + u"|这个月初"_s;
        QTest::newRow("2月底") << monday_ << u"2月底 交房租"_s << day(2026, 2, 28) + u"|2月底"_s;
        QTest::newRow("去年12月底") << monday_ << u"去年12月底 体检"_s
                                    << day(2025, 12, 31) + u"|去年12月底"_s;
        QTest::newRow("月底 is ahead") << monday_ << u"月底 交房租"_s << day(2026, 3, 31) + u"|月底"_s;
        QTest::newRow("下个月初 is ahead")
            << monday_ << u"下个月初 学费"_s << day(2026, 4, 1) + u"|下个月初"_s;
        // Today is the 25th here so that the middle of March already lies behind; on the 9th it
        // would still be ahead.
        QTest::newRow("月中 asks") << QDate(2026, 3, 25) << u"月中 买衣服"_s << u"?|月中"_s;
        QTest::newRow("上个月中旬 asks") << monday_ << u"上个月中旬 买衣服"_s << u"?|上个月中旬"_s;
        // The 中 belongs to 中午, so the span must end at 这个月 and not take in 这个月中.
        QTest::newRow("月中午 is no 月中") << monday_ << u"这个月中午饭钱"_s << u"?|这个月"_s;
        // The parts of a year ask.
        QTest::newRow("年底 asks") << monday_ << u"去年年底 体检"_s << u"?|去年年底"_s;
        QTest::newRow("去年底 asks") << monday_ << u"去年底 体检"_s << u"?|去年底"_s;
        QTest::newRow("年初 asks") << monday_ << u"年初 交保险"_s << u"?|年初"_s;
        // A week, a month or a year alone asks, unless it is wholly ahead or today is its only day.
        QTest::newRow("上周 asks") << monday_ << u"上周 买鞋"_s << u"?|上周"_s;
        QTest::newRow("上上周 asks") << monday_ << u"上上周 买鞋"_s << u"?|上上周"_s;
        QTest::newRow("上个月 asks") << monday_ << u"上个月 买鞋"_s << u"?|上个月"_s;
        QTest::newRow("5月份 of last year asks") << monday_ << u"5月份 买鞋"_s << u"?|5月份"_s;
        QTest::newRow("去年 asks") << monday_ << u"去年 买鞋"_s << u"?|去年"_s;
        QTest::newRow("这周 asks") << sunday_ << u"这周 买鞋"_s << u"?|这周"_s;
        // Monday is the only day of this week not ahead, so there is nothing to ask. On Sunday, in
        // the row above, seven days are possible.
        QTest::newRow("这周 on a Monday is today")
            << monday_ << u"这周 买鞋"_s << day(2026, 3, 9) + u"|这周"_s;
        // A stretch wholly ahead is given as its first day, 1 April here and Monday 16 March for
        // 下周, so its date shows that it is in the future.
        QTest::newRow("下个月 is ahead") << monday_ << u"下个月 交学费"_s << day(2026, 4, 1) + u"|下个月"_s;
        QTest::newRow("下周 is ahead") << monday_ << u"下周 交学费"_s << day(2026, 3, 16) + u"|下周"_s;
        // A month or week before a word of money that belongs to a period is what it is for.
        QTest::newRow("五月房租") << QDate(2026, 5, 19) << u"租客转来五月房租4500"_s << u"for|五月"_s;
        QTest::newRow("上个月的电费") << monday_ << u"交了上个月的电费 120"_s << u"for|上个月"_s;
        QTest::newRow("这个月房租") << monday_ << u"这个月房租 2000"_s << u"for|这个月"_s;
        // Being ahead comes before the period reading: 房租 follows as in the rows above, yet the
        // result is a day and not "for".
        QTest::newRow("下个月的房租 is ahead")
            << monday_ << u"下个月的房租 2000"_s << day(2026, 4, 1) + u"|下个月"_s;
        // Other words of a time before today that name no day.
        QTest::newRow("前几天") << monday_ << u"前几天 打车"_s << u"?|前几天"_s;
        QTest::newRow("前阵子") << monday_ << u"前阵子 买了个包"_s << u"?|前阵子"_s;
        QTest::newRow("上次") << monday_ << u"上次 理发"_s << u"?|上次"_s;
        QTest::newRow("国庆") << monday_ << u"国庆 门票"_s << u"?|国庆"_s;
        QTest::newRow("十一假期") << monday_ << u"十一假期 门票"_s << u"?|十一"_s;
        // 十一 is also the number eleven, so it takes a word such as 假期 after it to be read as the
        // holiday.
        QTest::newRow("十一 alone is no holiday") << monday_ << u"十一 块"_s << QString();
        // Days that do not exist stay so.
        QTest::newRow("上月31号 after February") << monday_ << u"上月31号 午饭"_s << u"missing|上月31号"_s;
        // 初 with a day after a month of this calendar is that day; lunar days ask.
        QTest::newRow("本月初三") << monday_ << u"本月初三 交了燃气费 150"_s
                                  << day(2026, 3, 3) + u"|本月初三"_s;
        // 初十 is read as one day number. Stopping at 上个月初 would give 1 February and leave a stray
        // 十.
        QTest::newRow("上个月初十") << monday_ << u"上个月初十 交费"_s << day(2026, 2, 10) + u"|上个月初十"_s;
        QTest::newRow("月初 alone is the 1st") << monday_ << u"月初 物业费"_s << day(2026, 3, 1) + u"|月初"_s;
        QTest::newRow("上个月最后一天")
            << monday_ << u"上个月最后一天 交了房租"_s << day(2026, 2, 28) + u"|上个月最后一天"_s;
        QTest::newRow("10月最后一天, last year's")
            << monday_ << u"10月最后一天 聚餐"_s << day(2025, 10, 31) + u"|10月最后一天"_s;
        // The year word and 今天 form one span, so 今天 must not be read a second time as 9 March.
        QTest::newRow("去年今天") << monday_ << u"去年今天交的车险"_s << day(2025, 3, 9) + u"|去年今天"_s;
        QTest::newRow("前年的今天") << monday_ << u"前年的今天 买了台电脑"_s
                                    << day(2024, 3, 9) + u"|前年的今天"_s;
        // Days of the lunar calendar with their month: the latest not after today (the year's dates as
        // calendars print them).
        QTest::newRow("腊月二十三") << monday_ << u"腊月二十三 买了糖瓜 30"_s
                                    << day(2026, 2, 10) + u"|腊月二十三"_s;
        QTest::newRow("正月初五") << monday_ << u"正月初五 红包 200"_s << day(2026, 2, 21) + u"|正月初五"_s;
        // In 2026 this lunar day falls on 25 September, still ahead in March, so the one of 2025
        // is the latest.
        QTest::newRow("农历八月十五, last year's")
            << monday_ << u"农历八月十五 月饼 80"_s << day(2025, 10, 6) + u"|农历八月十五"_s;
        QTest::newRow("大年初一") << monday_ << u"大年初一 压岁钱 500"_s << day(2026, 2, 17) + u"|大年初一"_s;
        QTest::newRow("大年三十 is the last day of 腊月")
            << monday_ << u"大年三十 年夜饭 800"_s << day(2026, 2, 16) + u"|大年三十"_s;
        QTest::newRow("a leap month")
            << monday_ << u"闰六月初一 买菜 20"_s << day(2025, 7, 25) + u"|闰六月初一"_s;
        // With 腊月二十三 on 10 February, the 29th is 16 February, the eve of the new year on the 17th.
        // A 30th doesn't exist that year, so the last day stands in for it.
        QTest::newRow("腊月三十 in a year of 29 days is its last day")
            << monday_ << u"腊月三十 买菜 20"_s << day(2026, 2, 16) + u"|腊月三十"_s;
        // Written in numerals without 号, this may be 15 August or the lunar festival, so the day
        // is asked.
        QTest::newRow("八月十五 without 农历 asks") << monday_ << u"八月十五 月饼 80"_s << u"?|八月十五"_s;
        QTest::newRow("初三 at the head asks") << monday_ << u"初三 交了燃气费"_s << u"?|初三"_s;
        // 初三 is also a school year, which the words after it show, so nothing is read.
        QTest::newRow("初三的孩子 is no day") << monday_ << u"给初三的孩子买资料"_s << QString();
        QTest::newRow("三月二十三 without 号 asks") << monday_ << u"三月二十三 聚餐"_s << u"?|三月二十三"_s;
        QTest::newRow("3月5 in figures is a day")
            << monday_ << u"3月5 聚餐 200"_s << day(2026, 3, 5) + u"|3月5"_s;
        // 500 can't be a day number, so only 3月 is read, and a month alone asks for its day.
        QTest::newRow("3月 500 is no day") << monday_ << u"3月 500"_s << u"?|3月"_s;
    }
    void dayWords() {
        QFETCH(QDate, today);
        QFETCH(QString, text);
        QFETCH(QString, read);
        QStringList found;
        for (const AiDayWord& word : aiReadDayWords(text, today)) {
            const QString words = text.mid(word.span.start, word.span.length);
            switch (word.kind) {
                case AiDayWord::Kind::day:
                    found.append(word.date.toString(Qt::ISODate) + u'|' + words);
                    break;
                case AiDayWord::Kind::unclear:
                    found.append(u"?|"_s + words);
                    break;
                case AiDayWord::Kind::period:
                    found.append(u"for|"_s + words);
                    break;
                case AiDayWord::Kind::missing:
                    found.append(u"missing|"_s + words);
                    break;
            }
        }
        // Comparing the joined list also fails a row when an extra word is found or the order
        // differs.
        QCOMPARE(found.join(u"; "_s), read);
    }

    // Masking the day and time leaves only the amount.
    // Every day word of a message, in order.
    void allDays() {
        QList<QDate> found;
        for (const AiDayMatch& day : aiFindDays(u"昨天午饭30，3月5日打车20，明天房租"_s, monday_))
            found.append(day.date);
        // Matches come in the order of the text, not of the calendar, and the day ahead is kept.
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(found, (QList<QDate>{QDate(2026, 3, 8), QDate(2026, 3, 5), QDate(2026, 3, 10)}));
    }
};

// The include after this line is needed because a Q_OBJECT class defined in a .cpp file must have
// its moc code in the same unit; Qt Test finds the private slots through it.
MOSS_TEST(TestAiDays, unit)
#include "test_ai_days.moc"
