/*
 * Checks two readers directly, without a running service: aiReadBookings, which turns a Chinese
 * bookkeeping message into drafts, and chooseRecordCategory, which picks a category from words.
 * Many checks are data tables, where a function ending in _data fills the rows and Qt Test runs
 * the function of the same name once per row. The booking tables flatten drafts into strings
 * through read, so one comparison covers count, order, amount, direction, category, moment and
 * description. Days are counted from a date passed in, not from the system clock, so expected
 * dates hold only for the day the checking function passes.
 */
#include "base/ledger_categories.h"
#include "base/record_category_choice.h"
#include "service/ai/ai_booking.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The records a bookkeeping message asks for, and the category a text names or suggests.
class TestAiBooking : public QObject {
    Q_OBJECT

    static AiBookingContext context(QDate today = QDate(2026, 3, 9)) {
        // The default day is Monday 2026-03-09, from which many expected dates below are counted.
        // One own name, 猫, is the beginning of the other, 猫咪用品, so a text with the longer name
        // matches both.
        AiBookingContext c;
        c.today = today;
        c.ownExpenseNames = {u"猫"_s, u"猫咪用品"_s};
        return c;
    }
    // "amount|direction|category|date time|description" per record; an amount that is not sure
    // shows as ≈「its words」, one in another currency as 外「its words」.
    static QStringList read(const QString& text, QDate today = QDate(2026, 3, 9)) {
        // One string per draft in the order returned, so comparing the lists also catches a
        // missing, extra or swapped record. A message with nothing to book gives an empty list.
        QStringList out;
        for (const AiBookingDraft& d : aiReadBookings(text, context(today))) {
            // Built for each draft but used only when the amount is absent and there are words for
            // it. The prefix tells a foreign sum from a rough one: 外「50美元」 against ≈「20多块」.
            const QString unclear = (d.foreignAmount ? u"外「"_s : u"≈「"_s) + d.unclearAmount + u'」';
            // A direction that is neither income nor expense shows as ?, which is what 红包200 must
            // give, since a red packet may be given or received.
            const QString direction = d.direction == AiDirection::income    ? u"收入"_s
                                      : d.direction == AiDirection::expense ? u"支出"_s
                                                                            : u"?"_s;
            // A sure amount comes first, then the unclear words, then - for no amount. The outer
            // brackets are needed because + binds tighter than ?:, so without them the rest of the
            // row would attach to the last branch alone. toFixed(2) writes 28.5 as 28.50, so the
            // rows must give two decimals.
            out.append((d.amount                     ? d.amount->toFixed(2)
                        : !d.unclearAmount.isEmpty() ? unclear
                                                     : u"-"_s) +
                       u'|' + direction + u'|' + d.category.value_or(u"-"_s) + u'|' +
                       d.date.toString(Qt::ISODate) + u' ' + d.time.toString(u"HH:mm") + u'|' +
                       d.description);
        }
        return out;
    }

    // A table of messages and the records each reads as (read's form), against `today`.
    static void recordColumns() {
        // The column names must match those fetched in checkRecords, since Qt Test looks the
        // values up by that text when a row runs.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("records");
    }
    // The day given here has to be the one the table's dates were counted from: daysOfThisMonth
    // passes 2026-03-16, the other callers keep the default. With the wrong day the relative rows
    // fail even though the reader is right.
    static void checkRecords(QDate today = QDate(2026, 3, 9)) {
        QFETCH(QString, text);
        QFETCH(QStringList, records);
        QCOMPARE(read(text, today), records);
    }

private slots:
    // An empty expected category means that nothing was chosen. The own names are no column but
    // are fixed in categories, so a row about an own name depends on the list there.
    void categories_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isExpense");
        QTest::addColumn<QString>("category");
        // The text holds both 猫 and 猫咪用品. The shorter name is passed first, so taking the first
        // match in list order would give 猫 and fail the row.
        QTest::newRow("own name, longest first") << u"买猫咪用品"_s << true << u"猫咪用品"_s;
        QTest::newRow("preset name") << u"交通卡充值"_s << true << u"交通"_s;
        QTest::newRow("merchant") << u"瑞幸拿铁"_s << true << u"餐饮"_s;
        // The same text as the row above with the direction turned: 瑞幸拿铁 points to 餐饮 among
        // expenses, so as income it must name nothing.
        QTest::newRow("merchant of the other direction is no match") << u"瑞幸拿铁"_s << false << QString();
        QTest::newRow("nothing") << u"随便"_s << true << QString();
    }
    void categories() {
        QFETCH(QString, text);
        QFETCH(bool, isExpense);
        QFETCH(QString, category);
        // The false is the business flag, so the personal ledger's names apply. value_or turns no
        // choice into an empty string, which is how the table writes it.
        QCOMPARE(chooseRecordCategory(text, {u"猫"_s, u"猫咪用品"_s}, false, isExpense).value_or(QString()),
                 category);
    }

    // One table test over every row of both tables: each word alone gives its row's category,
    // for every ledger kind and direction where that category is a preset, unless the word holds a
    // preset's name (a name said is that category: 房租 of the 居住 row is 房租). A row that never
    // decides fails here.
    void everyRowOfBothTablesDecides() {
        // Failures are gathered and reported together at the end, so a change to the tables shows
        // the words it broke in one run instead of the first alone.
        QStringList wrong;
        int rows = 0;
        for (const bool business : {false, true}) {
            for (const bool expense : {false, true}) {
                QStringList presets;
                for (const LedgerCategory& c : presetCategories(business, expense))
                    presets.append(c.name.toString());
                // Longest name first, so that the first preset found in a word below is the
                // longest one it holds. The stable sort keeps names of equal length in preset
                // order, which settles a tie the same way on each run.
                std::stable_sort(presets.begin(), presets.end(),
                                 [](const QString& a, const QString& b) { return a.size() > b.size(); });
                // Runs one word through the chooser and compares the result with the row's
                // category, or with a preset's name held in the word. rows counts these calls, so
                // within one pass a table row with five keywords adds five.
                const auto check = [&](const QString& word, const QString& category, const char* table) {
                    ++rows;
                    QString expected = category;
                    for (const QString& name : presets)
                        if (word.contains(name)) {
                            expected = name;
                            break;
                        }
                    // No own names are passed, so a user's names cannot decide. No choice becomes
                    // -, which differs from the expected category and is therefore reported.
                    const QString got = chooseRecordCategory(word, {}, business, expense).value_or(u"-"_s);
                    if (got != expected)
                        wrong.append(u"%1 %2/%3「%4」: %5, not %6"_s.arg(QLatin1String(table))
                                         .arg(business ? u"business"_s : u"personal"_s,
                                              expense ? u"expense"_s : u"income"_s, word, got, expected));
                };
                // Keywords are fetched per ledger kind and direction, so each pass gets its own
                // rows. The table of words below takes no kind or direction, so its rows are
                // filtered by whether the category is a preset of this pass; a word whose category
                // is a preset in two passes is checked twice.
                for (const CategoryKeywordRow& row : categoryKeywords(business, expense))
                    for (const QStringView keyword : row.keywords())
                        check(keyword.toString(), row.category.toString(), "keyword");
                for (const RecordCategoryWord& row : recordCategoryWords())
                    if (presets.contains(row.category.toString()))
                        check(row.word.toString(), row.category.toString(), "word");
            }
        }
        // The count in the log makes an empty table visible, since the loops would then pass
        // without checking a single word.
        qInfo().noquote() << u"%1 rows of the keyword and word tables checked"_s.arg(rows);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
        // No word stands twice in the table of words.
        QStringList words;
        // A word repeated with the same category passes the check above, so the repeat itself has
        // to be looked for here. The list grows while it is searched, so a second occurrence fails
        // with its own text.
        for (const RecordCategoryWord& row : recordCategoryWords()) {
            QVERIFY2(!words.contains(row.word.toString()), qPrintable(row.word.toString()));
            words.append(row.word.toString());
        }
    }

    // The longest word of both tables decides; on a tie the earlier one in the text.
    void longestWordDecides_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("category");
        QTest::newRow("面膜 before 面") << u"买了两片面膜"_s << u"美妆/护理"_s;
        QTest::newRow("奶粉 before 粉") << u"给闺女买奶粉两罐"_s << u"母婴"_s;
        QTest::newRow("蛋糕") << u"生日蛋糕"_s << u"餐饮"_s;
        QTest::newRow("超市") << u"去超市"_s << u"购物"_s;
        QTest::newRow("电影") << u"看电影"_s << u"娱乐"_s;
        QTest::newRow("游戏充值 before 充值") << u"游戏充值"_s << u"游戏/充值"_s;
        // 话费 and 充值 are both two characters long, so length cannot decide, and the one that stands
        // earlier, 话费, gives 通讯.
        QTest::newRow("the earlier on a tie") << u"话费充值"_s << u"通讯"_s;
        QTest::newRow("公交 before 充值") << u"给公交卡充了八十"_s << u"交通"_s;
        QTest::newRow("退了我 is no expense word") << u"外卖退了我"_s << u"餐饮"_s;
        // A keyword of one character inside another word is none.
        QTest::newRow("铺面 is no noodle") << u"铺面租金"_s << u"房租"_s;
        // The 面 in 面试 must not count as noodles, so 打车 is left to decide. The row with 面试完吃了碗面
        // holds the character again as a word of its own, and there it does count.
        QTest::newRow("面试 is no noodle") << u"去面试打车"_s << u"交通"_s;
        QTest::newRow("面试 alone names nothing") << u"面试"_s << QString();
        QTest::newRow("粉丝 is no rice noodle") << u"给粉丝买礼物"_s << QString();
        QTest::newRow("a noodle beside it still is") << u"面试完吃了碗面"_s << u"餐饮"_s;
    }
    void longestWordDecides() {
        QFETCH(QString, text);
        QFETCH(QString, category);
        QCOMPARE(chooseRecordCategory(text, {}, false, true).value_or(QString()), category);
    }

    void bookings_data() {
        recordColumns();
        // Without a time word the moment is 00:00 of the day, and 昨天 counted from 2026-03-09 is
        // 2026-03-08. The day word and the sum leave the description.
        QTest::newRow("yesterday's lunch")
            << u"昨天午饭 35"_s << QStringList{u"35.00|支出|餐饮|2026-03-08 00:00|午饭"_s};
        // 2026-03-09 is a Monday, so 上周五 is three days back, 2026-03-06, and 晚上 turns 8点 into
        // 20:00.
        QTest::newRow("last Friday's taxi")
            << u"上周五晚上8点打车 28.5 元"_s << QStringList{u"28.50|支出|交通|2026-03-06 20:00|打车"_s};
        QTest::newRow("two records share the day") << u"昨天早餐12，午饭28"_s
                                                   << QStringList{u"12.00|支出|餐饮|2026-03-08 00:00|早餐"_s,
                                                                  u"28.00|支出|餐饮|2026-03-08 00:00|午饭"_s};
        QTest::newRow("income by its words")
            << u"收到工资8000"_s << QStringList{u"8000.00|收入|工资|2026-03-09 00:00|收到工资"_s};
        QTest::newRow("a red packet without a direction")
            << u"红包200"_s << QStringList{u"200.00|?|-|2026-03-09 00:00|红包"_s};
        QTest::newRow("a red packet given")
            << u"发红包200"_s << QStringList{u"200.00|支出|社交|2026-03-09 00:00|发红包"_s};
        // A bare sum defaults to an expense, with no category and nothing after the last bar. A
        // bare category also makes a draft, with - for the sum, while 你好 has neither and makes
        // none.
        QTest::newRow("an amount without a category")
            << u"35"_s << QStringList{u"35.00|支出|-|2026-03-09 00:00|"_s};
        QTest::newRow("a category without an amount")
            << u"打车"_s << QStringList{u"-|支出|交通|2026-03-09 00:00|打车"_s};
        QTest::newRow("neither") << u"你好"_s << QStringList{};
    }
    void bookings() { checkRecords(); }

    // Each part of a split message takes the time words of its own part; the day carries.
    void timesPerPart_data() {
        recordColumns();
        QTest::newRow("afternoon taxi, late snack")
            << u"下午5点半打车回家28，晚上10点夜宵45"_s
            << QStringList{u"28.00|支出|交通|2026-03-09 17:30|打车回家"_s,
                           u"45.00|支出|餐饮|2026-03-09 22:00|夜宵"_s};
        // 三十五块五 is 35.50: a lone numeral after 块 counts tenths of a yuan.
        QTest::newRow("numerals, 块五") << u"早上8点早餐十五，中午12点午饭三十五块五"_s
                                        << QStringList{u"15.00|支出|餐饮|2026-03-09 08:00|早餐"_s,
                                                       u"35.50|支出|餐饮|2026-03-09 12:00|午饭"_s};
        // The day 昨天 carries into the second part but 中午 does not, as that part has 晚上七点半 of its
        // own. 一百二 is 120, the last numeral taking the place right below the hundred.
        QTest::newRow("no comma, the day carries")
            << u"昨天中午吃饭 32 晚上七点半看电影 一百二"_s
            << QStringList{u"32.00|支出|餐饮|2026-03-08 12:00|吃饭"_s,
                           u"120.00|支出|娱乐|2026-03-08 19:30|看电影"_s};
        QTest::newRow("a clock after a period word, emoji")
            << u"上午10:15 咖啡 18，下午3:20 奶茶 16🧋"_s
            << QStringList{u"18.00|支出|餐饮|2026-03-09 10:15|咖啡"_s,
                           u"16.00|支出|餐饮|2026-03-09 15:20|奶茶"_s};
        // A period word without an hour stands for a fixed hour, 19:00 for 晚上. It is the only time
        // word in the message, so the second record takes it as well.
        QTest::newRow("one time word is for all") << u"晚上打车20，夜宵 45"_s
                                                  << QStringList{u"20.00|支出|交通|2026-03-09 19:00|打车"_s,
                                                                 u"45.00|支出|餐饮|2026-03-09 19:00|夜宵"_s};
        QTest::newRow("period words alone") << u"中午吃面 18，晚上7点 吃粉 20"_s
                                            << QStringList{u"18.00|支出|餐饮|2026-03-09 12:00|吃面"_s,
                                                           u"20.00|支出|餐饮|2026-03-09 19:00|吃粉"_s};
        QTest::newRow("small hours") << u"凌晨1点打车 56，早上7点早餐 8块"_s
                                     << QStringList{u"56.00|支出|交通|2026-03-09 01:00|打车"_s,
                                                    u"8.00|支出|餐饮|2026-03-09 07:00|早餐"_s};
        QTest::newRow("a date, clocks and a semicolon")
            << u"2026-03-05 14:00 超市 66.6；19:30 晚饭 88"_s
            << QStringList{u"66.60|支出|购物|2026-03-05 14:00|超市"_s,
                           u"88.00|支出|餐饮|2026-03-05 19:30|晚饭"_s};
        QTest::newRow("no time words") << u"午饭 30 晚饭 50"_s
                                       << QStringList{u"30.00|支出|餐饮|2026-03-09 00:00|午饭"_s,
                                                      u"50.00|支出|餐饮|2026-03-09 00:00|晚饭"_s};
        QTest::newRow("a time only in the second part")
            << u"早上地铁 4 块，傍晚6点 地铁 4 块"_s
            << QStringList{u"4.00|支出|交通|2026-03-09 08:00|地铁"_s,
                           u"4.00|支出|交通|2026-03-09 18:00|地铁"_s};
        QTest::newRow("昨晚 and 今天 name their own days")
            << u"昨晚11点打车回家三十五，今天中午午饭 二十八"_s
            << QStringList{u"35.00|支出|交通|2026-03-08 23:00|打车回家"_s,
                           u"28.00|支出|餐饮|2026-03-09 12:00|午饭"_s};
        // Counted from Monday 2026-03-09, 周六 without 上 is the Saturday just past, 2026-03-07. It
        // carries over the enumeration comma to the second record, which changes only the hour.
        QTest::newRow("a weekday, 两点半 and an enumeration comma")
            << u"周六下午两点半 电影票 ¥78 、 晚上九点 打车 32"_s
            << QStringList{u"78.00|支出|娱乐|2026-03-07 14:30|电影票"_s,
                           u"32.00|支出|交通|2026-03-07 21:00|打车"_s};
        // Here two parts have times of their own, so the middle one takes neither and stays at
        // 00:00, unlike the message with a single 晚上 above, whose time went to both records.
        QTest::newRow("three parts, the middle one without time words")
            << u"早上7点包子5块，地铁三块；晚上8点 火锅 两百"_s
            << QStringList{u"5.00|支出|餐饮|2026-03-09 07:00|包子"_s,
                           u"3.00|支出|交通|2026-03-09 00:00|地铁"_s,
                           u"200.00|支出|餐饮|2026-03-09 20:00|火锅"_s};
    }
    void timesPerPart() { checkRecords(); }

    // Midnight and the small hours, and a day word ahead read as it is.
    void midnightAndDaysAhead_data() {
        recordColumns();
        // 晚上12点 must give 00:00 of the day named, neither 12:00 nor the following date, and
        // 昨天半夜12点 likewise stays on 2026-03-08. 中午12点 gives 12:00, so it is the period word that
        // decides.
        QTest::newRow("晚上12点 is the start of the day")
            << u"晚上12点夜宵30"_s << QStringList{u"30.00|支出|餐饮|2026-03-09 00:00|夜宵"_s};
        QTest::newRow("yesterday's midnight")
            << u"昨天半夜12点 外卖 四十"_s << QStringList{u"40.00|支出|餐饮|2026-03-08 00:00|外卖"_s};
        QTest::newRow("中午12点 is noon")
            << u"中午12点午饭 25"_s << QStringList{u"25.00|支出|餐饮|2026-03-09 12:00|午饭"_s};
        QTest::newRow("凌晨3点") << u"凌晨3点打车 88"_s
                                 << QStringList{u"88.00|支出|交通|2026-03-09 03:00|打车"_s};
        QTest::newRow("明天 is read ahead")
            << u"明天交房租3000"_s << QStringList{u"3000.00|支出|房租|2026-03-10 00:00|交房租"_s};
        // This week's Wednesday is 2026-03-11, so 下周三 is 2026-03-18. The reader itself returns the
        // day ahead; the tests of the chat route are the ones that expect it to be refused.
        QTest::newRow("下周三 is read ahead")
            << u"下周三 看电影 60"_s << QStringList{u"60.00|支出|娱乐|2026-03-18 00:00|看电影"_s};
    }
    void midnightAndDaysAhead() { checkRecords(); }

    // A description is the part's words less the amount, day and time words and joining marks.
    void descriptions_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("descriptions");
        QTest::newRow("time words") << u"下午5点半打车回家28"_s << QStringList{u"打车回家"_s};
        QTest::newRow("a late hour") << u"晚上10点夜宵45"_s << QStringList{u"夜宵"_s};
        QTest::newRow("a trailing sign") << u"午饭-30"_s << QStringList{u"午饭"_s};
        QTest::newRow("emoji and 块五") << u"🍜午饭 三十五块五！"_s << QStringList{u"午饭"_s};
        QTest::newRow("花了") << u"昨天 打车花了 二十"_s << QStringList{u"打车"_s};
        QTest::newRow("还有 joins two items")
            << u"买了件衣服299，还有双鞋子459"_s << QStringList{u"买了件衣服"_s, u"双鞋子"_s};
        QTest::newRow("a colon and a full stop") << u"咖啡：18元。"_s << QStringList{u"咖啡"_s};
        QTest::newRow("a first 和 is the user's own word")
            << u"周五 晚上 和朋友吃火锅 两百"_s << QStringList{u"和朋友吃火锅"_s};
        QTest::newRow("yuan sign with blanks") << u"打车 ¥ 25.5 ~"_s << QStringList{u"打车"_s};
        QTest::newRow("an emoji with its selector")
            << u"早上7点 ☕️咖啡 18"_s << QStringList{u"咖啡"_s};
        QTest::newRow("a date") << u"3月5号买菜一百二"_s << QStringList{u"买菜"_s};
        QTest::newRow("下午茶 keeps its name") << u"下午茶 32"_s << QStringList{u"下午茶"_s};
        QTest::newRow("emoji after the amount") << u"火锅 200 🔥🔥"_s << QStringList{u"火锅"_s};
        QTest::newRow("a joining 和") << u"午饭 35，和 晚饭 40"_s << QStringList{u"午饭"_s, u"晚饭"_s};
        // 花了 before a sum is dropped, as in 打车花了 二十, but the 花 of 买花 is the thing bought and must
        // stay.
        QTest::newRow("a word that ends in 花 keeps it") << u"买花 30"_s << QStringList{u"买花"_s};
        QTest::newRow("nothing left") << u"昨天 35"_s << QStringList{QString()};
        QTest::newRow("还 joins a later part") << u"午饭 30 还打车 20"_s << QStringList{u"午饭"_s, u"打车"_s};
        QTest::newRow("又, no blank") << u"早餐12又买了瓶水3块"_s << QStringList{u"早餐"_s, u"买了瓶水"_s};
        QTest::newRow("另外 after a full stop")
            << u"电影票 80。另外爆米花 35"_s << QStringList{u"电影票"_s, u"爆米花"_s};
        QTest::newRow("然后又") << u"打车 25，然后又 坐地铁 4"_s << QStringList{u"打车"_s, u"坐地铁"_s};
        // 还 joins a later item in 还打车, yet in 还款 and 还信用卡 it is the verb for paying back, so
        // cutting it off would change what the record says.
        QTest::newRow("还款 keeps its 还") << u"午饭 30，还款 500"_s << QStringList{u"午饭"_s, u"还款"_s};
        QTest::newRow("还信用卡 keeps its 还")
            << u"奶茶15 还信用卡2000"_s << QStringList{u"奶茶"_s, u"还信用卡"_s};
        QTest::newRow("这个月 leaves a description") << u"这个月房租 2000"_s << QStringList{u"房租"_s};
        QTest::newRow("the 的 after a day word") << u"1月15号的电费 一百零八"_s << QStringList{u"电费"_s};
        QTest::newRow("花了 before the words")
            << u"午饭30，又花了20打车"_s << QStringList{u"午饭"_s, u"打车"_s};
        QTest::newRow("另外还 in a first part") << u"另外还花了 15 买水"_s << QStringList{u"买水"_s};
    }
    // Only descriptions are compared, so a wrong sum or day in these rows does not show here. The
    // lists still fix how many drafts a message gives.
    void descriptions() {
        QFETCH(QString, text);
        QFETCH(QStringList, descriptions);
        QStringList found;
        for (const AiBookingDraft& d : aiReadBookings(text, context())) found.append(d.description);
        QCOMPARE(found, descriptions);
    }

    // 这个月 / 本月 / 这月 before a day name this month's day, ahead of today or not; they leave the
    // description. Today is Monday 2026-03-16.
    void daysOfThisMonth_data() {
        recordColumns();
        QTest::newRow("这个月28号, 八百")
            << u"这个月28号体检费八百"_s << QStringList{u"800.00|支出|医疗|2026-03-28 00:00|体检费"_s};
        QTest::newRow("本月25号, 两百")
            << u"本月25号加油两百"_s << QStringList{u"200.00|支出|交通|2026-03-25 00:00|加油"_s};
        QTest::newRow("这月, blanks and 块")
            << u"这月 20号 停车费 15块"_s << QStringList{u"15.00|支出|交通|2026-03-20 00:00|停车费"_s};
        QTest::newRow("本月的, an earlier day")
            << u"本月的10号，买菜 ¥36.5"_s << QStringList{u"36.50|支出|-|2026-03-10 00:00|买菜"_s};
        QTest::newRow("a numeral day, today")
            << u"这个月十六号 午饭 二十八"_s << QStringList{u"28.00|支出|餐饮|2026-03-16 00:00|午饭"_s};
        QTest::newRow("full-width figures")
            << u"本月２８号 体检 ８００元"_s << QStringList{u"800.00|支出|医疗|2026-03-28 00:00|体检"_s};
        QTest::newRow("当月, a time")
            << u"当月20号晚上7点 聚餐 三百五"_s << QStringList{u"350.00|支出|餐饮|2026-03-20 19:00|聚餐"_s};
        QTest::newRow("two days of this month") << u"这个月3号 理发 35；这个月28号 体检 八百"_s
                                                << QStringList{u"35.00|支出|-|2026-03-03 00:00|理发"_s,
                                                               u"800.00|支出|医疗|2026-03-28 00:00|体检"_s};
        QTest::newRow("本月31号 is ahead")
            << u"本月31号 房租 3千"_s << QStringList{u"3000.00|支出|房租|2026-03-31 00:00|房租"_s};
        // On 2026-03-16 a bare 28号 would lie ahead, so it is read back as 2026-02-28, while 这个月28号
        // above gives 2026-03-28. A bare 12号 is already past and stays in March.
        QTest::newRow("bare 28号 after today is last month's")
            << u"28号体检费八百"_s << QStringList{u"800.00|支出|医疗|2026-02-28 00:00|体检费"_s};
        QTest::newRow("bare 12号 before today")
            << u"12号 加油 两百"_s << QStringList{u"200.00|支出|交通|2026-03-12 00:00|加油"_s};
    }
    void daysOfThisMonth() { checkRecords(QDate(2026, 3, 16)); }
    // A day this month does not have lies ahead: in a February, 本月30号 reads as the first of March.
    void aDayThisMonthDoesNotHave() {
        // February 2026 ends on the 28th. Both the 30th and the 29th must become 2026-03-01: the
        // surplus days are not counted on, or the 30th would give 2026-03-02.
        QCOMPARE(read(u"本月30号 房租两千"_s, QDate(2026, 2, 16)),
                 QStringList{u"2000.00|支出|房租|2026-03-01 00:00|房租"_s});
        QCOMPARE(read(u"这个月29号 电费 120"_s, QDate(2026, 2, 16)),
                 QStringList{u"120.00|支出|水电燃气|2026-03-01 00:00|电费"_s});
    }

    // Digits of every width are read alike, in amounts, days and times; a mixed run is one number.
    void digitWidths_data() {
        recordColumns();
        QTest::newRow("mixed widths and a full-width point")
            << u"午饭３5.５元"_s << QStringList{u"35.50|支出|餐饮|2026-03-09 00:00|午饭"_s};
        QTest::newRow("full-width point")
            << u"打车２８．５"_s << QStringList{u"28.50|支出|交通|2026-03-09 00:00|打车"_s};
        QTest::newRow("full-width yuan sign and digits")
            << u"咖啡 ￥１８"_s << QStringList{u"18.00|支出|餐饮|2026-03-09 00:00|咖啡"_s};
        QTest::newRow("a full-width day")
            << u"５号交房租２０００"_s << QStringList{u"2000.00|支出|房租|2026-03-05 00:00|交房租"_s};
        QTest::newRow("a full-width clock")
            << u"昨天１９：３０ 看电影 ６０"_s << QStringList{u"60.00|支出|娱乐|2026-03-08 19:30|看电影"_s};
        QTest::newRow("a full-width hour")
            << u"晚上８点 夜宵 ４５"_s << QStringList{u"45.00|支出|餐饮|2026-03-09 20:00|夜宵"_s};
        QTest::newRow("a full-width date") << u"２０２６年３月２日 超市 ６６.６"_s
                                           << QStringList{u"66.60|支出|购物|2026-03-02 00:00|超市"_s};
        QTest::newRow("full-width with 块")
            << u"水果３５块５"_s << QStringList{u"35.50|支出|水果|2026-03-09 00:00|水果"_s};
        // １．２万 is 1.2 times 10000, so 12000.00, with the full-width point read as a decimal point.
        QTest::newRow("full-width with 万")
            << u"奖金１．２万"_s << QStringList{u"12000.00|收入|奖金|2026-03-09 00:00|奖金"_s};
        QTest::newRow("two records, mixed widths") << u"早餐1２，午饭２8"_s
                                                   << QStringList{u"12.00|支出|餐饮|2026-03-09 00:00|早餐"_s,
                                                                  u"28.00|支出|餐饮|2026-03-09 00:00|午饭"_s};
        QTest::newRow("a full-width comma group")
            << u"房租 ２,０００"_s << QStringList{u"2000.00|支出|房租|2026-03-09 00:00|房租"_s};
        // The superscript two is no readable digit, so the run is kept as words and not cut to 35.
        // The kept words show the full-width ３ as a plain 3.
        QTest::newRow("an unreadable digit beside a figure is no sure amount")
            << u"午饭３5²"_s << QStringList{u"≈「35²」|支出|餐饮|2026-03-09 00:00|午饭"_s};
        QTest::newRow("an input method's full stop in a figure")
            << u"午饭３５。５元"_s << QStringList{u"≈「35。5元」|支出|餐饮|2026-03-09 00:00|午饭"_s};
    }
    void digitWidths() { checkRecords(); }

    // An amount given roughly or in another currency is no sum in yuan: the draft keeps its words.
    void unclearAmounts_data() {
        recordColumns();
        QTest::newRow("30 dollars") << u"午饭 30 dollars"_s
                                    << QStringList{u"外「30 dollars」|支出|餐饮|2026-03-09 00:00|午饭"_s};
        QTest::newRow("50美元") << u"门票50美元"_s
                                << QStringList{u"外「50美元」|支出|-|2026-03-09 00:00|门票"_s};
        // An unclear part leaves the other alone: 打车 keeps its words without a sum while 午饭 has a
        // sure 30.00.
        QTest::newRow("20多块, beside a sure one")
            << u"打车20多块，午饭 30"_s
            << QStringList{u"≈「20多块」|支出|交通|2026-03-09 00:00|打车"_s,
                           u"30.00|支出|餐饮|2026-03-09 00:00|午饭"_s};
        QTest::newRow("a rough amount without a category")
            << u"一百来块"_s << QStringList{u"≈「一百来块」|支出|-|2026-03-09 00:00|"_s};
    }
    void unclearAmounts() { checkRecords(); }

    // 上周末 is last week's Saturday, never today.
    void weekends_data() {
        // From Monday 2026-03-09 the last weekend is 7 and 8 March, and its Saturday is the day
        // taken. 晚上 adds 19:00, as in the tables above.
        recordColumns();
        QTest::newRow("上周末") << u"上周末看电影 80"_s
                                << QStringList{u"80.00|支出|娱乐|2026-03-07 00:00|看电影"_s};
        QTest::newRow("上个周末, a numeral")
            << u"上个周末 聚餐 两百"_s << QStringList{u"200.00|支出|餐饮|2026-03-07 00:00|聚餐"_s};
        QTest::newRow("上周末晚上") << u"上周末晚上打车 35"_s
                                    << QStringList{u"35.00|支出|交通|2026-03-07 19:00|打车"_s};
    }
    void weekends() { checkRecords(); }

    // A pasted page is read in bounded time, one record per amount.
    void aLongMessage() {
        // The piece is five characters long, so the loop stops at exactly 5000 with 1000 pieces,
        // the count expected below. Changing the piece or the bound changes that number. No time
        // is measured, so a slow reader would show only as a long run.
        QString text;
        while (text.size() < 5000) text += u"午饭35，"_s;
        const QList<AiBookingDraft> drafts = aiReadBookings(text, context());
        QCOMPARE(drafts.size(), 1000);
        QCOMPARE(drafts.last().description, u"午饭"_s);
        QVERIFY(aiReadBookings(u"12"_s, context()).size() == 1);
    }
};

MOSS_TEST(TestAiBooking, unit)
#include "test_ai_booking.moc"
