/*
 * Feeds question sentences to aiReadQuestion and checks the period, measure, answer shape and
 * category it reads, against fixed dates so that relative words have one right answer. The tables
 * share the context() helper, which supplies the day, the kind of ledger and one category name of
 * the user's own. Most tables run on a Monday; the recent periods use a Wednesday, where the
 * current week is longer than a day. A last test checks that messages which ask nothing give no
 * question.
 */
#include "service/ai/ai_question.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Makes the two enums known to Qt's meta type system, through which the data tables store and
// fetch their columns. The macro has to stand outside any namespace and ahead of the first use of
// the types.
Q_DECLARE_METATYPE(AiMeasure)
Q_DECLARE_METATYPE(AiAnswerShape)

// Questions about the caller's records: their period, measure, shape and category.
class TestAiQuestion : public QObject {
    Q_OBJECT

    // A Monday.
    const QDate today_{2026, 3, 9};

    // An invalid date stands for today_, because a default argument cannot refer to a non-static
    // member. The own name 猫粮零食 is present in every context, so the other rows also show that it
    // does not disturb them.
    AiBookingContext context(bool isBusiness = false, QDate today = QDate()) const {
        AiBookingContext c;
        c.today = today.isValid() ? today : today_;
        c.isBusiness = isBusiness;
        c.ownExpenseNames = {u"猫粮零食"_s};
        return c;
    }

private slots:
    void periods_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::newRow("今天") << u"今天花了多少"_s << today_ << today_;
        QTest::newRow("昨天") << u"昨天花了多少"_s << QDate(2026, 3, 8) << QDate(2026, 3, 8);
        // Weeks start on Monday, and a current period ends today, so on Monday the 9th this week
        // is a single day.
        QTest::newRow("本周 on a Monday") << u"本周花了多少"_s << today_ << today_;
        // A finished period runs to its own end, here Monday the 2nd to Sunday the 8th.
        QTest::newRow("上周") << u"上周花了多少"_s << QDate(2026, 3, 2) << QDate(2026, 3, 8);
        QTest::newRow("这个月") << u"这个月花了多少"_s << QDate(2026, 3, 1) << today_;
        QTest::newRow("上个月") << u"上个月各类支出占比"_s << QDate(2026, 2, 1) << QDate(2026, 2, 28);
        QTest::newRow("今年") << u"今年收入多少"_s << QDate(2026, 1, 1) << today_;
        QTest::newRow("去年") << u"去年结余多少"_s << QDate(2025, 1, 1) << QDate(2025, 12, 31);
        // Today counts as one of the days: seven days ending on the 9th begin on the 3rd, not the
        // 2nd.
        QTest::newRow("最近7天") << u"最近7天花了多少"_s << QDate(2026, 3, 3) << today_;
        // The same count with a written numeral and across a month's end: 29 days before 9 March
        // is 8 February.
        QTest::newRow("最近三十天") << u"最近三十天花了多少"_s << QDate(2026, 2, 8) << today_;
        QTest::newRow("2月") << u"2月花了多少"_s << QDate(2026, 2, 1) << QDate(2026, 2, 28);
        // May 2026 has not begun on 9 March 2026, so a bare month name goes back to the latest one
        // that has, May 2025.
        QTest::newRow("a month ahead is last year's")
            << u"5月花了多少"_s << QDate(2025, 5, 1) << QDate(2025, 5, 31);
        // With the year given no guess is made, and the leap year gives February 29 days.
        QTest::newRow("yyyy年N月") << u"2024年2月花了多少"_s << QDate(2024, 2, 1) << QDate(2024, 2, 29);
        QTest::newRow("no period: this month") << u"花了多少"_s << QDate(2026, 3, 1) << today_;
    }
    void periods() {
        QFETCH(QString, text);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        const std::optional<AiQuestion> question = aiReadQuestion(text, context());
        // QVERIFY returns from the test when nothing was read, so the dereferences below it are
        // not reached with an empty optional.
        QVERIFY(question);
        QCOMPARE(question->from, from);
        QCOMPARE(question->to, to);
    }

    void shapes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<AiMeasure>("measure");
        QTest::addColumn<AiAnswerShape>("shape");
        QTest::addColumn<QString>("category");
        QTest::newRow("total") << u"这个月花了多少"_s << AiMeasure::expense << AiAnswerShape::total
                               << QString();
        // No word of spending more exact than 支出 is needed for the measure; 各类 and 占比 set the
        // shape and must not be taken for a category, which stays empty.
        QTest::newRow("by category") << u"上个月各类支出占比"_s << AiMeasure::expense
                                     << AiAnswerShape::byCategory << QString();
        QTest::newRow("per day") << u"本月每天支出趋势"_s << AiMeasure::expense << AiAnswerShape::perDay
                                 << QString();
        QTest::newRow("largest") << u"本月最大的几笔支出"_s << AiMeasure::expense << AiAnswerShape::largest
                                 << QString();
        QTest::newRow("list") << u"上周的支出明细"_s << AiMeasure::expense << AiAnswerShape::list
                              << QString();
        QTest::newRow("income") << u"今年收入多少"_s << AiMeasure::income << AiAnswerShape::total
                                << QString();
        QTest::newRow("balance") << u"这个月结余多少"_s << AiMeasure::balance << AiAnswerShape::total
                                 << QString();
        QTest::newRow("a category narrows")
            << u"上个月餐饮花了多少"_s << AiMeasure::expense << AiAnswerShape::total << u"餐饮"_s;
        QTest::newRow("每个月 asks for the months")
            << u"今年每个月花了多少"_s << AiMeasure::expense << AiAnswerShape::perMonth << QString();
        QTest::newRow("每月") << u"今年每月支出"_s << AiMeasure::expense << AiAnswerShape::perMonth
                              << QString();
        QTest::newRow("各月") << u"去年各月收入多少？"_s << AiMeasure::income << AiAnswerShape::perMonth
                              << QString();
        QTest::newRow("按月") << u"按月统计今年的开销"_s << AiMeasure::expense << AiAnswerShape::perMonth
                              << QString();
        // Shape and category are read independently: 逐月 asks for months while 吃饭 narrows them to
        // 餐饮.
        QTest::newRow("逐月, with a category")
            << u"逐月看看今年吃饭花了多少"_s << AiMeasure::expense << AiAnswerShape::perMonth << u"餐饮"_s;
        QTest::newRow("每个月的结余")
            << u"今年每个月结余多少"_s << AiMeasure::balance << AiAnswerShape::perMonth << QString();
        // The pair to 今年每个月花了多少: a long period does not split the answer by itself, a word for
        // each month has to ask for it.
        QTest::newRow("a year without 每月 is one total")
            << u"今年花了多少"_s << AiMeasure::expense << AiAnswerShape::total << QString();
        QTest::newRow("每天 asks for the days")
            << u"这个月每天花了多少"_s << AiMeasure::expense << AiAnswerShape::perDay << QString();
    }
    void shapes() {
        QFETCH(QString, text);
        QFETCH(AiMeasure, measure);
        QFETCH(AiAnswerShape, shape);
        QFETCH(QString, category);
        const std::optional<AiQuestion> question = aiReadQuestion(text, context());
        QVERIFY(question);
        QCOMPARE(question->measure, measure);
        QCOMPARE(question->shape, shape);
        // A question without a category compares equal to the empty string in the row, so a
        // category that was set but empty would pass here too.
        QCOMPARE(question->category.value_or(QString()), category);
    }

    // A question's category is read with the words that book one.
    void categories_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isBusiness");
        QTest::addColumn<QString>("category");
        QTest::newRow("吃饭") << u"这个月吃饭花了多少"_s << false << u"餐饮"_s;
        QTest::newRow("打车, a full-width mark") << u"上个月打车花了多少钱？"_s << false << u"交通"_s;
        QTest::newRow("房租, a preset name") << u"今年交房租一共多少"_s << false << u"房租"_s;
        QTest::newRow("奶茶, 几块") << u"这周奶茶花了几块"_s << false << u"餐饮"_s;
        QTest::newRow("话费") << u"本月话费多少"_s << false << u"通讯"_s;
        QTest::newRow("看电影") << u"去年 看电影 花了多少 🎬"_s << false << u"娱乐"_s;
        // The month has to be taken out as the period and 滴滴 still recognised right behind it,
        // with no blank between them.
        QTest::newRow("滴滴 in a month") << u"3月份滴滴花了多少"_s << false << u"交通"_s;
        QTest::newRow("医院, blanks") << u"上个月 医院 花了多少?"_s << false << u"医疗"_s;
        QTest::newRow("快递") << u"这个月快递花了多少"_s << false << u"快递/物流"_s;
        // 猫粮零食 comes from the context's ownExpenseNames, and the whole name is expected back, not
        // a category for a part of it.
        QTest::newRow("an own name") << u"这个月猫粮零食花了多少"_s << false << u"猫粮零食"_s;
        QTest::newRow("income words") << u"今年工资收入多少"_s << false << u"工资"_s;
        // The flag selects the business ledger's words, so 进货 leads to 商品采购. The other rows pass
        // false.
        QTest::newRow("a business ledger's table") << u"这个月进货花了多少"_s << true << u"商品采购"_s;
        QTest::newRow("no category: the total") << u"这个月一共花了多少"_s << false << QString();
        // Words that fit no category leave it unset, so the question falls back to the total and
        // is still a question.
        QTest::newRow("words of no category") << u"最近7天买书花了多少"_s << false << QString();
        QTest::newRow("the period is no category word") << u"上个月花了多少"_s << false << QString();
    }
    void categories() {
        QFETCH(QString, text);
        QFETCH(bool, isBusiness);
        QFETCH(QString, category);
        const std::optional<AiQuestion> question = aiReadQuestion(text, context(isBusiness));
        QVERIFY(question);
        QCOMPARE(question->category.value_or(QString()), category);
    }

    // The last week, this week and last week name their periods for totals, categories and the
    // day chart; so do the last N days, weeks and months, a day word and two joined by 到. Today is
    // Wednesday 2026-03-11 (Monday is the 9th).
    void recentPeriods_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<AiAnswerShape>("shape");
        QTest::addColumn<QString>("category");
        const QDate today(2026, 3, 11);
        // Seven days counting today: 11 March minus six days is the 5th.
        const QDate weekAgo(2026, 3, 5);
        QTest::newRow("最近一周每天各花了多少")
            << u"最近一周每天各花了多少"_s << weekAgo << today << AiAnswerShape::perDay << QString();
        QTest::newRow("最近一周花了多少？")
            << u"最近一周花了多少？"_s << weekAgo << today << AiAnswerShape::total << QString();
        QTest::newRow("近一周每天支出")
            << u"近一周每天支出"_s << weekAgo << today << AiAnswerShape::perDay << QString();
        QTest::newRow("近7天, a category")
            << u"近7天打车花了多少"_s << weekAgo << today << AiAnswerShape::total << u"交通"_s;
        QTest::newRow("full-width 最近７天")
            << u"最近７天花了多少"_s << weekAgo << today << AiAnswerShape::total << QString();
        QTest::newRow("一周内, 吃饭")
            << u"一周内 吃饭花了多少"_s << weekAgo << today << AiAnswerShape::total << u"餐饮"_s;
        // 这一周 is the calendar week and starts on Monday the 9th, three days so far, while 最近一周
        // above reaches back seven days to the 5th.
        QTest::newRow("这一周") << u"这一周花了多少"_s << QDate(2026, 3, 9) << today << AiAnswerShape::total
                                << QString();
        QTest::newRow("本周 by category")
            << u"本周各类支出占比"_s << QDate(2026, 3, 9) << today << AiAnswerShape::byCategory << QString();
        QTest::newRow("这个礼拜 每天")
            << u"这个礼拜 每天 支出"_s << QDate(2026, 3, 9) << today << AiAnswerShape::perDay << QString();
        QTest::newRow("上周") << u"上周花了多少钱"_s << QDate(2026, 3, 2) << QDate(2026, 3, 8)
                              << AiAnswerShape::total << QString();
        QTest::newRow("上周每天的开销") << u"上周每天的开销"_s << QDate(2026, 3, 2) << QDate(2026, 3, 8)
                                        << AiAnswerShape::perDay << QString();
        QTest::newRow("上个星期, blanks") << u"上个星期 打车 花了多少？"_s << QDate(2026, 3, 2)
                                          << QDate(2026, 3, 8) << AiAnswerShape::total << u"交通"_s;
        // 上周末 must not be read as 上周 with a stray character: it is Saturday the 7th and Sunday the
        // 8th, not the full week from the 2nd.
        QTest::newRow("上周末") << u"上周末花了多少"_s << QDate(2026, 3, 7) << QDate(2026, 3, 8)
                                << AiAnswerShape::total << QString();
        QTest::newRow("上周五 is a day") << u"上周五花了多少"_s << QDate(2026, 3, 6) << QDate(2026, 3, 6)
                                         << AiAnswerShape::total << QString();
        QTest::newRow("最近 14 天 收入")
            << u"最近 14 天 收入多少"_s << QDate(2026, 2, 26) << today << AiAnswerShape::total << QString();
        // Two weeks are fourteen days including today, so the start is 26 February, the same as
        // for 最近 14 天.
        QTest::newRow("近两周各类开销")
            << u"近两周各类开销"_s << QDate(2026, 2, 26) << today << AiAnswerShape::byCategory << QString();
        QTest::newRow("过去30天每天")
            << u"过去30天每天花多少"_s << QDate(2026, 2, 10) << today << AiAnswerShape::perDay << QString();
        // A month is counted by the calendar and not as 30 days: it starts the day after 11
        // February, on the 12th, whereas 过去30天 starts on the 10th.
        QTest::newRow("最近一个月") << u"最近一个月花了多少"_s << QDate(2026, 2, 12) << today
                                    << AiAnswerShape::total << QString();
        QTest::newRow("3月1号到3月5号") << u"3月1号到3月5号花了多少"_s << QDate(2026, 3, 1)
                                        << QDate(2026, 3, 5) << AiAnswerShape::total << QString();
        // Full-width digits are read like plain ones, and a past month named with its year covers
        // all of its days.
        QTest::newRow("a full-width year and month")
            << u"２０２５年１２月花了多少"_s << QDate(2025, 12, 1) << QDate(2025, 12, 31)
            << AiAnswerShape::total << QString();
    }
    void recentPeriods() {
        QFETCH(QString, text);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(AiAnswerShape, shape);
        QFETCH(QString, category);
        // The Wednesday is passed in explicitly; with the default Monday, 这一周 would shrink to one
        // day and the expected dates would not hold.
        const std::optional<AiQuestion> question = aiReadQuestion(text, context(false, QDate(2026, 3, 11)));
        QVERIFY(question);
        QCOMPARE(question->from, from);
        QCOMPARE(question->to, to);
        QCOMPARE(question->shape, shape);
        QCOMPARE(question->category.value_or(QString()), category);
    }

    // A sentence that records a spend and a plain greeting must both give an empty result. The
    // first holds a day, a category word and a figure, so those alone do not make a question.
    void notQuestions() {
        QVERIFY(!aiReadQuestion(u"昨天午饭 35"_s, context()));
        QVERIFY(!aiReadQuestion(u"你好"_s, context()));
    }
};

MOSS_TEST(TestAiQuestion, unit)
#include "test_ai_question.moc"
