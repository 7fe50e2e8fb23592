/*
 * Feeds short sentences to the amount readers and compares what they return with the expected
 * lists. Three entry points are exercised: aiChineseNumber turns one word into a whole number,
 * aiFindAmounts lists the sums in a sentence, and aiReadNumbers also lists the numbers taken for
 * something else. Rows come from the _data slots; amountsOf and wordsOf turn the matches into
 * string lists, so a failed comparison shows readable text. Three of the tables share one checking
 * body and so have to declare the same columns. Order matters in every comparison, because the
 * lists are compared element by element.
 */
#include "service/ai/ai_amounts.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The amounts of a bookkeeping sentence: figures and Chinese numerals, units, rough sums, other
// currencies, and the numbers that are no amounts (counts, names, percentages).
class TestAiAmounts : public QObject {
    Q_OBJECT

    // Each amount as its figure, "≈" before a rough one and "外" before one in another currency,
    // with the words it took after "|" when they are not the figure alone.
    static QStringList amountsOf(const QString& text) {
        // The kind is folded into the string, so one list comparison checks figure and kind
        // together. A match that is neither rough nor foreign gets no prefix, and two decimals are
        // written even for whole sums: 35 becomes "35.00", a rough 20 becomes "≈20.00".
        QStringList out;
        for (const AiAmountMatch& match : aiFindAmounts(text)) {
            const QString prefix = match.kind == AiAmountKind::rough     ? u"≈"_s
                                   : match.kind == AiAmountKind::foreign ? u"外"_s
                                                                         : QString();
            out.append(prefix + match.amount.toFixed(2));
        }
        return out;
    }
    // Cuts the matched words out of the sentence by their span, so a span that is one character
    // off fails the test. It walks the matches in the same order as amountsOf, which lets a row
    // pair the two lists by position.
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
        // With no digit before it, 十 counts as one ten: 10 + 2 = 12.
        QTest::newRow("十二") << u"十二"_s << qint64(12);
        QTest::newRow("一百二十") << u"一百二十"_s << qint64(120);
        // A last digit with no unit counts in the unit just below the one before it: 一百二 is 100 +
        // 2 × 10 = 120, and 三万五 is 30000 + 5 × 1000 = 35000.
        QTest::newRow("一百二: shortened") << u"一百二"_s << qint64(120);
        QTest::newRow("两千三: shortened") << u"两千三"_s << qint64(2300);
        QTest::newRow("三万五: shortened") << u"三万五"_s << qint64(35000);
        // 零 switches the shortened reading off, so the 5 stays a plain five: 105 and not 150.
        QTest::newRow("一百零五") << u"一百零五"_s << qint64(105);
        QTest::newRow("一万二千") << u"一万二千"_s << qint64(12000);
        QTest::newRow("五") << u"五"_s << qint64(5);
        QTest::newRow("八百") << u"八百"_s << qint64(800);
        QTest::newRow("三千五") << u"三千五"_s << qint64(3500);
        QTest::newRow("3千5: figures and units") << u"3千5"_s << qint64(3500);
        // The fraction is allowed because the unit makes the result whole: 1.5 × 10000 = 15000.
        // The same 1.5 without a unit is refused in the last row.
        QTest::newRow("1.5万") << u"1.5万"_s << qint64(15000);
        QTest::newRow("2w") << u"2w"_s << qint64(20000);
        QTest::newRow("三千万") << u"三千万"_s << qint64(30000000);
        // The part before 万 is read as a number of its own and then multiplied: 1 × 100000000 +
        // 2000 × 10000 = 120000000.
        QTest::newRow("一亿二千万") << u"一亿二千万"_s << qint64(120000000);
        QTest::newRow("full-width figures") << u"２千"_s << qint64(2000);
        // Several digits in a row without a unit are not joined to 123; the reader returns no
        // value.
        QTest::newRow("一二三 is no number") << u"一二三"_s << qint64(-1);
        QTest::newRow("1.5 is not whole") << u"1.5"_s << qint64(-1);
    }
    void chineseNumbers() {
        QFETCH(QString, text);
        QFETCH(qint64, value);
        // An empty result is turned into -1 so that both outcomes fit one integer column. This
        // works as long as no row expects -1 as a real number.
        QCOMPARE(aiChineseNumber(text).value_or(-1), value);
    }

    void amounts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("amounts");
        QTest::newRow("figures") << u"午饭 35"_s << QStringList{u"35.00"_s};
        QTest::newRow("decimals") << u"打车35.5"_s << QStringList{u"35.50"_s};
        QTest::newRow("yuan sign") << u"咖啡¥35"_s << QStringList{u"35.00"_s};
        QTest::newRow("元") << u"咖啡35元"_s << QStringList{u"35.00"_s};
        // A bare digit after 块 counts tenths of a yuan: 35 + 0.5 = 35.50.
        QTest::newRow("35块5") << u"水果35块5"_s << QStringList{u"35.50"_s};
        QTest::newRow("1.2万") << u"奖金1.2万"_s << QStringList{u"12000.00"_s};
        // The comma inside 2,000 groups digits and must not split the figure, while the full-width
        // comma in the "two records" row below separates two sums.
        QTest::newRow("thousands comma") << u"房租 2,000"_s << QStringList{u"2000.00"_s};
        QTest::newRow("5毛") << u"塑料袋5毛"_s << QStringList{u"0.50"_s};
        QTest::newRow("三十五") << u"午饭三十五"_s << QStringList{u"35.00"_s};
        QTest::newRow("一百二十块五") << u"买菜一百二十块五"_s << QStringList{u"120.50"_s};
        QTest::newRow("两千三") << u"手机两千三"_s << QStringList{u"2300.00"_s};
        QTest::newRow("五毛") << u"五毛"_s << QStringList{u"0.50"_s};
        QTest::newRow("counting words are no amounts") << u"2杯咖啡30元"_s << QStringList{u"30.00"_s};
        // The 一 of 一杯 counts cups, so 十五 has to be the one amount found.
        QTest::newRow("a numeral before a word is no amount")
            << u"一杯咖啡 十五"_s << QStringList{u"15.00"_s};
        QTest::newRow("two records") << u"早餐12，午饭28"_s << QStringList{u"12.00"_s, u"28.00"_s};
        QTest::newRow("none") << u"今天吃了什么"_s << QStringList{};
        // The digit after 毛 falls one place lower, to hundredths: 0.50 + 0.05 = 0.55. The next row
        // goes through all three places: 3 + 0.5 + 0.02 = 3.52.
        QTest::newRow("5毛5") << u"冰棍5毛5"_s << QStringList{u"0.55"_s};
        QTest::newRow("3块5毛2") << u"橡皮3块5毛2"_s << QStringList{u"3.52"_s};
        // The 2 belongs to 杯. Taking it as the tenths after 元 would give 35.20.
        QTest::newRow("a figure after 元 that counts") << u"咖啡35元2杯"_s << QStringList{u"35.00"_s};
        QTest::newRow("a percentage") << u"打了8折 优惠20%，付了 80"_s << QStringList{u"80.00"_s};
        QTest::newRow("a model name") << u"iPhone15 手机壳 39"_s << QStringList{u"39.00"_s};
        QTest::newRow("5G") << u"5G流量包 三十"_s << QStringList{u"30.00"_s};
        QTest::newRow("3千步 counts steps") << u"走了3千步 奖励 2块"_s << QStringList{u"2.00"_s};
        QTest::newRow("一块蛋糕 counts pieces") << u"一块蛋糕 十八"_s << QStringList{u"18.00"_s};
        QTest::newRow("第一 is an ordinal") << u"第一次去 吃了两百"_s << QStringList{u"200.00"_s};
        // 块 is ambiguous between yuan and pieces. Here the words before it already name the item,
        // so 12块 is its price and 快递 starts the next record.
        QTest::newRow("N块 after an item's words is yuan")
            << u"水果12块快递8"_s << QStringList{u"12.00"_s, u"8.00"_s};
        QTest::newRow("pieces after a verb, then the price")
            << u"买了3块饼干 10元"_s << QStringList{u"10.00"_s};
        // The same words as in the row above, but no price follows, so 3块 is the only candidate
        // for a sum and is read as yuan.
        QTest::newRow("N块 with no price after is yuan") << u"3块饼干"_s << QStringList{u"3.00"_s};
        QTest::newRow("a numeral before a joining word")
            << u"打车五和午饭八"_s << QStringList{u"5.00"_s, u"8.00"_s};
        // No separator stands between the records, so the numeral has to end at 五 and leave 奶茶 to
        // the second item.
        QTest::newRow("tens before the next item")
            << u"外卖三十五奶茶十五"_s << QStringList{u"35.00"_s, u"15.00"_s};
        QTest::newRow("十一 before 假期 is the holiday")
            << u"十一假期 门票 120"_s << QStringList{u"120.00"_s};
        // 年 could count years after 35, but here it is the first character of 年终奖. Reading it as a
        // unit would lose the price of the cigarettes.
        QTest::newRow("a counting character that begins an item")
            << u"香烟35年终奖到账 8000"_s << QStringList{u"35.00"_s, u"8000.00"_s};
        // 分 is also a money unit, so a greedy reading would make 35分 into 0.35 and leave 红 behind.
        // The word 分红 takes precedence.
        QTest::newRow("35分红") << u"劳务费35分红三十五"_s << QStringList{u"35.00"_s, u"35.00"_s};
        // Letters straight after a figure usually make it a name, as in 5G, but AI工具 begins a new
        // item and the 35 before it remains a sum.
        QTest::newRow("letters that begin a category")
            << u"午饭35AI工具20"_s << QStringList{u"35.00"_s, u"20.00"_s};
        // k multiplies by 1000 here although a word follows it directly; the row below has the
        // opposite case, where 4K is part of a product name.
        QTest::newRow("k before the next item's words")
            << u"房租3k水电2百"_s << QStringList{u"3000.00"_s, u"200.00"_s};
        QTest::newRow("4K电视 is a name") << u"买4K电视 两千"_s << QStringList{u"2000.00"_s};
    }

    // Numbers as people type them: Chinese numerals, figures with Chinese units, k and w, roughly
    // given sums, other currencies and digits the readers cannot take.
    void colloquialAmounts_data() {
        // Besides the amounts, each row here gives the exact words every amount took, because the
        // span must hold the unit and the rough or currency words but nothing of the item.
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
        // The unit may stand after a blank; the span then runs from the figure to 元 and includes
        // the blank.
        QTest::newRow("2w, a space and 元")
            << u"装修 2w 元"_s << QStringList{u"20000.00"_s} << QStringList{u"2w 元"_s};
        QTest::newRow("一百二十块五毛")
            << u"超市一百二十块五毛"_s << QStringList{u"120.50"_s} << QStringList{u"一百二十块五毛"_s};
        QTest::newRow("两块五") << u"豆浆两块五"_s << QStringList{u"2.50"_s} << QStringList{u"两块五"_s};
        QTest::newRow("3kg is no amount")
            << u"苹果3kg 二十五"_s << QStringList{u"25.00"_s} << QStringList{u"二十五"_s};
        // A rough sum keeps the figure that was said, with no attempt to add the 多: 20多块 gives 20,
        // marked as rough.
        QTest::newRow("20多块 is rough")
            << u"打车20多块"_s << QStringList{u"≈20.00"_s} << QStringList{u"20多块"_s};
        QTest::newRow("一百来块 is rough")
            << u"买菜一百来块"_s << QStringList{u"≈100.00"_s} << QStringList{u"一百来块"_s};
        QTest::newRow("30块多 is rough")
            << u"水果30块多"_s << QStringList{u"≈30.00"_s} << QStringList{u"30块多"_s};
        // 。 typed in place of a decimal point is not trusted as one: the value is the 35 before it
        // and the match is rough. The span still covers 35。5元, so the 5 doesn't turn up as a
        // second amount.
        QTest::newRow("an input method's full stop")
            << u"午饭35。5元"_s << QStringList{u"≈35.00"_s} << QStringList{u"35。5元"_s};
        QTest::newRow("a superscript digit")
            << u"午饭35²"_s << QStringList{u"≈35.00"_s} << QStringList{u"35²"_s};
        // A foreign sum keeps the figure as typed, without conversion to yuan; only its kind tells
        // it apart.
        QTest::newRow("30 dollars") << u"午饭 30 dollars"_s << QStringList{u"外30.00"_s}
                                    << QStringList{u"30 dollars"_s};
        QTest::newRow("50美元") << u"门票50美元"_s << QStringList{u"外50.00"_s} << QStringList{u"50美元"_s};
        QTest::newRow("$12.5") << u"咖啡 $12.5"_s << QStringList{u"外12.50"_s} << QStringList{u"$12.5"_s};
        // The currency may stand before or after the figure, and either way it belongs to the
        // span.
        QTest::newRow("HK$ and 日元")
            << u"HK$88 奶茶，寿司 3000日元"_s << QStringList{u"外88.00"_s, u"外3000.00"_s}
            << QStringList{u"HK$88"_s, u"3000日元"_s};
        QTest::newRow("RMB is yuan") << u"RMB 66 书"_s << QStringList{u"66.00"_s} << QStringList{u"RMB 66"_s};
        // Two neighbouring digits give a range, and the upper end is taken: 七八块 is 8, 三四十 is 4 ×
        // 10 = 40, 两三百 is 3 × 100 = 300.
        QTest::newRow("七八块 is rough")
            << u"公交七八块"_s << QStringList{u"≈8.00"_s} << QStringList{u"七八块"_s};
        QTest::newRow("三四十 is rough")
            << u"打车三四十"_s << QStringList{u"≈40.00"_s} << QStringList{u"三四十"_s};
        QTest::newRow("两三百 is rough")
            << u"衣服两三百块"_s << QStringList{u"≈300.00"_s} << QStringList{u"两三百块"_s};
        // 几 after 十 adds nothing to the figure, so 十几 gives 10, and the span reaches back over 大概.
        QTest::newRow("十几块 is rough, with the 大概 before it")
            << u"打车大概十几块"_s << QStringList{u"≈10.00"_s} << QStringList{u"大概十几块"_s};
        QTest::newRow("七八块 before an item")
            << u"报销 七八块物业费 35"_s << QStringList{u"≈8.00"_s, u"35.00"_s}
            << QStringList{u"七八块"_s, u"35"_s};
        QTest::newRow("50 欧 beside yuan")
            << u"打车 50 欧，午饭 30 元"_s << QStringList{u"外50.00"_s, u"30.00"_s}
            << QStringList{u"50 欧"_s, u"30 元"_s};
    }
    // A sum given roughly takes the words that make it rough, before or after it, and is no sure sum.
    void roughSums_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("amounts");
        QTest::addColumn<QStringList>("words");
        // The expected words double as the row's name, so a failure shows which phrase broke. The
        // temporary byte array behind constData() lives until the end of the whole statement,
        // which is long enough for newRow.
        const auto row = [](const char16_t* text, const char16_t* amount, const char16_t* words) {
            QTest::newRow(QString::fromUtf16(words).toUtf8().constData())
                << QString::fromUtf16(text) << QStringList{QString::fromUtf16(amount)}
                << QStringList{QString::fromUtf16(words)};
        };
        row(u"打车 五十左右", u"≈50.00", u"五十左右");
        row(u"打车五十上下", u"≈50.00", u"五十上下");
        row(u"晚饭 大概两百", u"≈200.00", u"大概两百");
        row(u"午饭约35", u"≈35.00", u"约35");
        row(u"加油差不多80", u"≈80.00", u"差不多80");
        row(u"停车40左右", u"≈40.00", u"40左右");
        // The span stops before 的, which belongs to the item's description and not to the sum.
        row(u"大约60的打车", u"≈60.00", u"大约60");
        row(u"估计40块", u"≈40.00", u"估计40块");
        row(u"衣服两百块左右", u"≈200.00", u"两百块左右");
        // 几 before a unit counts as one of that unit: 几十 gives 10 and 好几百 in the next row gives
        // 100.
        row(u"午饭 几十块", u"≈10.00", u"几十块");
        row(u"好几百的鞋", u"≈100.00", u"好几百");
        row(u"两百出头", u"≈200.00", u"两百出头");
        row(u"一千出头", u"≈1000.00", u"一千出头");
        row(u"五十开外", u"≈50.00", u"五十开外");
        row(u"小一百", u"≈100.00", u"小一百");
        row(u"将近100", u"≈100.00", u"将近100");
        // Bounds are treated like estimates: below (不到), above (以上) and at least (至少) all keep the
        // named figure and are marked rough.
        row(u"不到50块", u"≈50.00", u"不到50块");
        row(u"100以上", u"≈100.00", u"100以上");
        row(u"至少300", u"≈300.00", u"至少300");
        // The rough word, the blank and the yuan sign all stand before the figure and are all part
        // of the span.
        row(u"大概 ¥40", u"≈40.00", u"大概 ¥40");
        // A round sum with no digit before its unit.
        row(u"修鞋 百来块", u"≈100.00", u"百来块");
        row(u"千把块的手机", u"≈1000.00", u"千把块");
        row(u"百十块钱", u"≈100.00", u"百十块钱");
    }
    // QFETCH reads the row of the slot that is running, so the shared body sees the rows of
    // roughSums_data. That table must keep the column names text, amounts and words.
    void roughSums() { colloquialAmounts(); }

    // Forms of a sum: N块零M毛 and N块零M, k and w before a verb at the start of what is said.
    void sumForms_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("amounts");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("十块零五毛") << u"十块零五毛买水果"_s << QStringList{u"10.50"_s}
                                    << QStringList{u"十块零五毛"_s};
        // After 零 a bare digit counts hundredths: 一块零五 is 1.05, where 两块五 without it is 2.50. A
        // named unit decides for itself, so 零五毛 above is still 0.50 and 零八角 below 0.80.
        QTest::newRow("一块零五") << u"一块零五"_s << QStringList{u"1.05"_s} << QStringList{u"一块零五"_s};
        QTest::newRow("3块零5分") << u"3块零5分"_s << QStringList{u"3.05"_s} << QStringList{u"3块零5分"_s};
        QTest::newRow("两元零八角") << u"两元零八角"_s << QStringList{u"2.80"_s}
                                    << QStringList{u"两元零八角"_s};
        // The verb 买 after the letter shows that 3k is money spent and not a name such as 4K电视.
        // The span ends at k.
        QTest::newRow("3k买") << u"3k买了个显示器"_s << QStringList{u"3000.00"_s} << QStringList{u"3k"_s};
        QTest::newRow("2w买") << u"2w买了台车"_s << QStringList{u"20000.00"_s} << QStringList{u"2w"_s};
        QTest::newRow("a blank before 5k交")
            << u"昨天 5k交了房租"_s << QStringList{u"5000.00"_s} << QStringList{u"5k"_s};
        QTest::newRow("k before a noun mid-sentence is a name")
            << u"买4K电视 两千"_s << QStringList{u"2000.00"_s} << QStringList{u"两千"_s};
        QTest::newRow("3k before a particle")
            << u"改成3k吧"_s << QStringList{u"3000.00"_s} << QStringList{u"3k"_s};
        QTest::newRow("2w before 那笔")
            << u"2w那笔删了"_s << QStringList{u"20000.00"_s} << QStringList{u"2w"_s};
        QTest::newRow("元整") << u"打印 3.5元整"_s << QStringList{u"3.50"_s} << QStringList{u"3.5元整"_s};
    }
    void sumForms() { colloquialAmounts(); }

    // Pieces or yuan: 块 before a thing counted in 块 counts pieces when a price follows, whatever
    // stands before; the numbers that are no sums are placed as counts, ordinals, percentages or names.
    void countsAndNames_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("amounts");
        QTest::addColumn<QStringList>("counted");
        // Both numbers carry 块. The first stands before something counted in pieces and a price
        // follows, so it lands in the counted list and the second is the sum.
        QTest::newRow("两块豆腐3块") << u"菜市场买了两块豆腐3块"_s << QStringList{u"3块"_s}
                                     << QStringList{u"两块"_s};
        QTest::newRow("一块蛋糕 十八")
            << u"一块蛋糕 十八"_s << QStringList{u"十八"_s} << QStringList{u"一块"_s};
        QTest::newRow("水果12块快递8")
            << u"水果12块快递8"_s << QStringList{u"12块"_s, u"8"_s} << QStringList{};
        // Without a later price the same 两块 changes lists and becomes the amount, leaving nothing
        // counted.
        QTest::newRow("两块豆腐 without a price is yuan")
            << u"两块豆腐"_s << QStringList{u"两块"_s} << QStringList{};
        QTest::newRow("counts") << u"2杯咖啡 一笔定金 800"_s << QStringList{u"800"_s}
                                << QStringList{u"2杯"_s, u"一笔"_s};
        QTest::newRow("an ordinal and a percentage")
            << u"第一次 打了8折 优惠20%，付了 80"_s << QStringList{u"80"_s}
            << QStringList{u"第一"_s, u"8折"_s, u"20%"_s};
        QTest::newRow("names") << u"iPhone15 手机壳 39，5G流量包 30"_s << QStringList{u"39"_s, u"30"_s}
                               << QStringList{u"iPhone15"_s, u"5G"_s};
        QTest::newRow("three or four pieces")
            << u"三四个橘子 10"_s << QStringList{u"10"_s} << QStringList{u"三四个"_s};
        // 七 is part of a name, so it is missing from both lists; the counted list is not simply
        // everything that isn't an amount.
        QTest::newRow("a numeral before any word is neither")
            << u"七喜 3"_s << QStringList{u"3"_s} << QStringList{};
        QTest::newRow("几 before a counting word")
            << u"打印了几页资料 3.5"_s << QStringList{u"3.5"_s} << QStringList{u"几页"_s};
        // The label 工号 makes the number an identifier, but the span covers its digits alone.
        QTest::newRow("a label before a figure")
            << u"工号1234 报销 300"_s << QStringList{u"300"_s} << QStringList{u"1234"_s};
        // 挂号 ends in 号 just like 工号, yet it names a fee, so the number after it has to remain an
        // amount.
        QTest::newRow("挂号 is a fee") << u"医院挂号35"_s << QStringList{u"35"_s} << QStringList{};
        // 200 is the threshold and 30 the reduction; only the 170 paid is a sum.
        QTest::newRow("the terms of a discount")
            << u"满200减30 实付170"_s << QStringList{u"170"_s} << QStringList{u"200"_s, u"30"_s};
        QTest::newRow("a bus line") << u"坐了11路公交 2块"_s << QStringList{u"2块"_s}
                                    << QStringList{u"11路"_s};
    }
    // One call to aiReadNumbers yields both lists, and the test checks where each number was
    // placed by its words alone, without looking at values or kinds.
    void countsAndNames() {
        QFETCH(QString, text);
        QFETCH(QStringList, amounts);
        QFETCH(QStringList, counted);
        const AiNumbers numbers = aiReadNumbers(text);
        QStringList amountWords;
        for (const AiAmountMatch& a : numbers.amounts)
            amountWords.append(text.mid(a.span.start, a.span.length));
        QStringList countWords;
        for (const AiSpan& span : numbers.counted) countWords.append(text.mid(span.start, span.length));
        QCOMPARE(amountWords, amounts);
        QCOMPARE(countWords, counted);
    }

    // Also serves roughSums and sumForms. Figures are compared before words, so a wrong value is
    // reported ahead of a wrong span.
    void colloquialAmounts() {
        QFETCH(QString, text);
        QFETCH(QStringList, amounts);
        QFETCH(QStringList, words);
        QCOMPARE(amountsOf(text), amounts);
        QCOMPARE(wordsOf(text), words);
    }
    // Checks figures and kinds but not spans; the tables with a words column cover those.
    void amounts() {
        QFETCH(QString, text);
        QFETCH(QStringList, amounts);
        QCOMPARE(amountsOf(text), amounts);
    }
};

// The class is declared with Q_OBJECT in a source file, so moc's output has to be included here,
// after the class definition.
MOSS_TEST(TestAiAmounts, unit)
#include "test_ai_amounts.moc"
