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

    // Each amount as its figure, "≈" before a rough one and "外" before one in another currency,
    // with the words it took after "|" when they are not the figure alone.
    static QStringList amountsOf(const QString& text) {
        QStringList out;
        for (const AiAmountMatch& match : aiFindAmounts(text)) {
            const QString prefix = match.kind == AiAmountKind::rough     ? u"≈"_s
                                   : match.kind == AiAmountKind::foreign ? u"外"_s
                                                                         : QString();
            out.append(prefix + match.amount.toFixed(2));
        }
        return out;
    }
    static QStringList wordsOf(const QString& text) {
        QStringList out;
        for (const AiAmountMatch& match : aiFindAmounts(text))
            out.append(text.mid(match.span.start, match.span.length));
        return out;
    }

private slots:
    void chineseNumbers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("value");  // -1: no number
        QTest::newRow("三十五") << u"三十五"_s << qint64(35);
        QTest::newRow("十二") << u"十二"_s << qint64(12);
        QTest::newRow("一百二十") << u"一百二十"_s << qint64(120);
        QTest::newRow("一百二: shortened") << u"一百二"_s << qint64(120);
        QTest::newRow("两千三: shortened") << u"两千三"_s << qint64(2300);
        QTest::newRow("三万五: shortened") << u"三万五"_s << qint64(35000);
        QTest::newRow("一百零五") << u"一百零五"_s << qint64(105);
        QTest::newRow("一万二千") << u"一万二千"_s << qint64(12000);
        QTest::newRow("五") << u"五"_s << qint64(5);
        QTest::newRow("八百") << u"八百"_s << qint64(800);
        QTest::newRow("三千五") << u"三千五"_s << qint64(3500);
        QTest::newRow("3千5: figures and units") << u"3千5"_s << qint64(3500);
        QTest::newRow("1.5万") << u"1.5万"_s << qint64(15000);
        QTest::newRow("2w") << u"2w"_s << qint64(20000);
        QTest::newRow("三千万") << u"三千万"_s << qint64(30000000);
        QTest::newRow("一亿二千万") << u"一亿二千万"_s << qint64(120000000);
        QTest::newRow("full-width figures") << u"２千"_s << qint64(2000);
        QTest::newRow("一二三 is no number") << u"一二三"_s << qint64(-1);
        QTest::newRow("1.5 is not whole") << u"1.5"_s << qint64(-1);
    }
    void chineseNumbers() {
        QFETCH(QString, text);
        QFETCH(qint64, value);
        QCOMPARE(aiChineseNumber(text).value_or(-1), value);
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
        QTest::newRow("5毛5") << u"冰棍5毛5"_s << QStringList{u"0.55"_s};
        QTest::newRow("3块5毛2") << u"橡皮3块5毛2"_s << QStringList{u"3.52"_s};
        QTest::newRow("a figure after 元 that counts") << u"咖啡35元2杯"_s << QStringList{u"35.00"_s};
        QTest::newRow("a percentage") << u"打了8折 优惠20%，付了 80"_s << QStringList{u"80.00"_s};
        QTest::newRow("a model name") << u"iPhone15 手机壳 39"_s << QStringList{u"39.00"_s};
        QTest::newRow("5G") << u"5G流量包 三十"_s << QStringList{u"30.00"_s};
        QTest::newRow("3千步 counts steps") << u"走了3千步 奖励 2块"_s << QStringList{u"2.00"_s};
        QTest::newRow("一块蛋糕 counts pieces") << u"一块蛋糕 十八"_s << QStringList{u"18.00"_s};
        QTest::newRow("第一 is an ordinal") << u"第一次去 吃了两百"_s << QStringList{u"200.00"_s};
        QTest::newRow("N块 after an item's words is yuan")
            << u"水果12块快递8"_s << QStringList{u"12.00"_s, u"8.00"_s};
        QTest::newRow("pieces after a verb, then the price") << u"买了3块饼干 10元"_s << QStringList{u"10.00"_s};
        QTest::newRow("N块 with no price after is yuan") << u"3块饼干"_s << QStringList{u"3.00"_s};
        QTest::newRow("a numeral before a joining word") << u"打车五和午饭八"_s
                                                         << QStringList{u"5.00"_s, u"8.00"_s};
        QTest::newRow("tens before the next item") << u"外卖三十五奶茶十五"_s
                                                   << QStringList{u"35.00"_s, u"15.00"_s};
        QTest::newRow("十一 before 假期 is the holiday") << u"十一假期 门票 120"_s << QStringList{u"120.00"_s};
        QTest::newRow("a counting character that begins an item") << u"香烟35年终奖到账 8000"_s
                                                                  << QStringList{u"35.00"_s, u"8000.00"_s};
        QTest::newRow("35分红") << u"劳务费35分红三十五"_s << QStringList{u"35.00"_s, u"35.00"_s};
        QTest::newRow("letters that begin a category") << u"午饭35AI工具20"_s
                                                       << QStringList{u"35.00"_s, u"20.00"_s};
        QTest::newRow("k before the next item's words") << u"房租3k水电2百"_s
                                                        << QStringList{u"3000.00"_s, u"200.00"_s};
        QTest::newRow("4K电视 is a name") << u"买4K电视 两千"_s << QStringList{u"2000.00"_s};
    }

    // Numbers as people type them: Chinese numerals, figures with Chinese units, k and w, roughly
    // given sums, other currencies and digits the readers cannot take.
    void colloquialAmounts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("amounts");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("八百") << u"体检费八百"_s << QStringList{u"800.00"_s} << QStringList{u"八百"_s};
        QTest::newRow("两百块") << u"加油 两百块！"_s << QStringList{u"200.00"_s} << QStringList{u"两百块"_s};
        QTest::newRow("三千五 before a word")
            << u"房租三千五交了"_s << QStringList{u"3500.00"_s} << QStringList{u"三千五"_s};
        QTest::newRow("1.5万") << u"年终奖1.5万"_s << QStringList{u"15000.00"_s} << QStringList{u"1.5万"_s};
        QTest::newRow("3千5") << u"手机 3千5"_s << QStringList{u"3500.00"_s} << QStringList{u"3千5"_s};
        QTest::newRow("1万2 and 8k") << u"工资1万2，奖金8k"_s << QStringList{u"12000.00"_s, u"8000.00"_s}
                                     << QStringList{u"1万2"_s, u"8k"_s};
        QTest::newRow("2w, a space and 元")
            << u"装修 2w 元"_s << QStringList{u"20000.00"_s} << QStringList{u"2w 元"_s};
        QTest::newRow("一百二十块五毛")
            << u"超市一百二十块五毛"_s << QStringList{u"120.50"_s} << QStringList{u"一百二十块五毛"_s};
        QTest::newRow("两块五") << u"豆浆两块五"_s << QStringList{u"2.50"_s} << QStringList{u"两块五"_s};
        QTest::newRow("3kg is no amount")
            << u"苹果3kg 二十五"_s << QStringList{u"25.00"_s} << QStringList{u"二十五"_s};
        QTest::newRow("20多块 is rough")
            << u"打车20多块"_s << QStringList{u"≈20.00"_s} << QStringList{u"20多块"_s};
        QTest::newRow("一百来块 is rough")
            << u"买菜一百来块"_s << QStringList{u"≈100.00"_s} << QStringList{u"一百来块"_s};
        QTest::newRow("30块多 is rough")
            << u"水果30块多"_s << QStringList{u"≈30.00"_s} << QStringList{u"30块多"_s};
        QTest::newRow("an input method's full stop")
            << u"午饭35。5元"_s << QStringList{u"≈35.00"_s} << QStringList{u"35。5元"_s};
        QTest::newRow("a superscript digit")
            << u"午饭35²"_s << QStringList{u"≈35.00"_s} << QStringList{u"35²"_s};
        QTest::newRow("30 dollars") << u"午饭 30 dollars"_s << QStringList{u"外30.00"_s}
                                    << QStringList{u"30 dollars"_s};
        QTest::newRow("50美元") << u"门票50美元"_s << QStringList{u"外50.00"_s} << QStringList{u"50美元"_s};
        QTest::newRow("$12.5") << u"咖啡 $12.5"_s << QStringList{u"外12.50"_s} << QStringList{u"$12.5"_s};
        QTest::newRow("HK$ and 日元")
            << u"HK$88 奶茶，寿司 3000日元"_s << QStringList{u"外88.00"_s, u"外3000.00"_s}
            << QStringList{u"HK$88"_s, u"3000日元"_s};
        QTest::newRow("RMB is yuan") << u"RMB 66 书"_s << QStringList{u"66.00"_s} << QStringList{u"RMB 66"_s};
        QTest::newRow("七八块 is rough") << u"公交七八块"_s << QStringList{u"≈8.00"_s} << QStringList{u"七八块"_s};
        QTest::newRow("三四十 is rough") << u"打车三四十"_s << QStringList{u"≈40.00"_s} << QStringList{u"三四十"_s};
        QTest::newRow("两三百 is rough") << u"衣服两三百块"_s << QStringList{u"≈300.00"_s}
                                         << QStringList{u"两三百块"_s};
        QTest::newRow("十几块 is rough") << u"打车大概十几块"_s << QStringList{u"≈10.00"_s}
                                         << QStringList{u"十几块"_s};
        QTest::newRow("七八块 before an item") << u"报销 七八块物业费 35"_s
                                               << QStringList{u"≈8.00"_s, u"35.00"_s}
                                               << QStringList{u"七八块"_s, u"35"_s};
        QTest::newRow("50 欧 beside yuan")
            << u"打车 50 欧，午饭 30 元"_s << QStringList{u"外50.00"_s, u"30.00"_s}
            << QStringList{u"50 欧"_s, u"30 元"_s};
    }
    void colloquialAmounts() {
        QFETCH(QString, text);
        QFETCH(QStringList, amounts);
        QFETCH(QStringList, words);
        QCOMPARE(amountsOf(text), amounts);
        QCOMPARE(wordsOf(text), words);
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
        QTest::newRow("这个月 before a later day") << monday_ << u"这个月20号体检"_s << QDate(2026, 3, 20);
        QTest::newRow("本月 before an earlier day") << monday_ << u"本月5号 加油"_s << QDate(2026, 3, 5);
        QTest::newRow("这月的 and a numeral") << monday_ << u"这月的二十八号聚餐"_s << QDate(2026, 3, 28);
        QTest::newRow("a day this month does not have is ahead")
            << QDate(2026, 4, 16) << u"本月31号 房租"_s << QDate(2026, 5, 1);
        QTest::newRow("上周末 is last week's Saturday") << monday_ << u"上周末看电影"_s << QDate(2026, 3, 7);
        QTest::newRow("上个周末 on a Sunday") << sunday_ << u"上个周末 聚餐"_s << QDate(2026, 3, 7);
        QTest::newRow("周末 on a Sunday is yesterday") << sunday_ << u"周末 打球"_s << QDate(2026, 3, 14);
        QTest::newRow("这周末 on a Monday is ahead") << monday_ << u"这周末 爬山"_s << QDate(2026, 3, 14);
        QTest::newRow("2026.3.5") << monday_ << u"2026.3.5 午饭 30"_s << QDate(2026, 3, 5);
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
        QTest::newRow("今年 with a later month is ahead") << monday_ << u"今年5月1号"_s << QDate(2026, 5, 1);
        QTest::newRow("前年12月3号") << monday_ << u"前年12月3号"_s << QDate(2024, 12, 3);
        QTest::newRow("明年 is ahead") << monday_ << u"明年1月2号"_s << QDate(2027, 1, 2);
        QTest::newRow("a month keeps 号 before an item") << monday_ << u"5月1号车险"_s << QDate(2025, 5, 1);
        QTest::newRow("8号口红 is a day") << monday_ << u"8号口红 35"_s << QDate(2026, 3, 8);
        QTest::newRow("8号口 is no day") << monday_ << u"地铁8号口"_s << QDate();
    }

    // Words that name a month and a day no calendar has, and words that name no day at all.
    void missingDays_data() {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("missing");
        const QDate december(2026, 12, 14);
        QTest::newRow("2月30号") << december << u"2月30号午饭"_s << QStringList{u"2月30号"_s};
        QTest::newRow("4月31日") << december << u"4月31日 打车"_s << QStringList{u"4月31日"_s};
        QTest::newRow("上月31号 after November") << december << u"上月31号 午饭"_s << QStringList{u"上月31号"_s};
        QTest::newRow("上月31号 after October") << QDate(2026, 11, 14) << u"上月31号 午饭"_s << QStringList{};
        QTest::newRow("31号 of a month of 30") << december << u"31号 房租"_s << QStringList{u"31号"_s};
        QTest::newRow("去年2月29号") << december << u"去年2月29号"_s << QStringList{u"去年2月29号"_s};
        QTest::newRow("a full date") << december << u"2026-02-30 午饭"_s << QStringList{u"2026-02-30"_s};
        QTest::newRow("32号 names no day") << december << u"32号 午饭"_s << QStringList{};
        QTest::newRow("13月5号 names no day") << december << u"13月5号"_s << QStringList{};
        QTest::newRow("a valid day") << december << u"11月30号 午饭"_s << QStringList{};
    }
    void missingDays() {
        QFETCH(QDate, today);
        QFETCH(QString, text);
        QFETCH(QStringList, missing);
        QStringList found;
        for (const AiSpan& span : aiFindMissingDays(text, today)) found.append(text.mid(span.start, span.length));
        QCOMPARE(found, missing);
        if (!missing.isEmpty()) QVERIFY(aiFindDays(text, today).isEmpty());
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
        QTest::newRow("full-width clock") << u"１９：３０ 看电影"_s << QTime(19, 30);
        QTest::newRow("full-width hour") << u"晚上８点半 夜宵"_s << QTime(20, 30);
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
        // Money that comes in without 收到.
        for (const QString& text : {u"理财收益到账 800"_s, u"租客转来房租 2500"_s, u"保险理赔到账 900"_s,
                                    u"奶茶退款到了 16"_s, u"押金退回 500"_s, u"年终奖 2w"_s})
            QVERIFY2(aiIsIncomeText(text), qPrintable(text));
        QVERIFY(!aiIsIncomeText(u"交房租 2500"_s));
        QVERIFY(!aiIsIncomeText(u"转账给妈妈 500"_s));
    }
};

MOSS_TEST(TestAiSentence, unit)
#include "test_ai_sentence.moc"
