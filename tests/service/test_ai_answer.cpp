/*
 * Builds record rows in memory, asks aiAnswerQuestion about them and checks the reply sentence and
 * the blocks that come with it. No database or service takes part: question() and daily() supply
 * the input, and the answer is a function of the two. The cases cover exact sums, the change from
 * chart to table or from days to months as a period grows, the folding of small categories, and
 * the wording for a category, for income, for a balance and for an empty period.
 */
#include "service/ai/ai_answer.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Answers to questions about records: exact sums, and blocks that stay within the limits the
// client reads (30 chart categories, 15 slices, 200 table rows).
class TestAiAnswer : public QObject {
    Q_OBJECT

    static AiQuestion question(QDate from, QDate to, AiAnswerShape shape,
                               AiMeasure measure = AiMeasure::expense) {
        // The category is left unset, which makes the question cover all categories; a test that
        // wants one sets it afterwards. The fixed 期间 is the opening words of the expected replies.
        AiQuestion q;
        q.from = from;
        q.to = to;
        q.periodText = u"期间"_s;
        q.shape = shape;
        q.measure = measure;
        return q;
    }
    // One expense of `amount` on every day from `from` to `to`.
    static QList<AiRecordRow> daily(QDate from, QDate to, const char* amount = "0.1") {
        // Both ends are included, so 1 to 10 March gives ten rows. The amount must be one that
        // Money::parse accepts, since its result is dereferenced unchecked.
        QList<AiRecordRow> rows;
        for (QDate d = from; d <= to; d = d.addDays(1))
            rows.append(
                {d, u"12:00"_s, u"餐饮"_s, *Money::parse(QString::fromLatin1(amount)), true, QString()});
        return rows;
    }

private slots:
    void sumsAreExact() {
        // Ten times 0.1 is exactly 1.00, never 0.99999….
        const AiAnswer a = aiAnswerQuestion(question({2026, 3, 1}, {2026, 3, 10}, AiAnswerShape::total),
                                            daily({2026, 3, 1}, {2026, 3, 10}));
        QCOMPARE(a.reply, u"期间总支出 ¥1.00，共 10 笔。"_s);
        QVERIFY(a.blocks.empty());
    }

    void shapesStayWithinTheBlockLimits_data() {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<int>("shape");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("size");
        QTest::newRow("30 days: line")
            << QDate(2026, 4, 1) << QDate(2026, 4, 30) << int(AiAnswerShape::perDay) << u"line"_s << 30;
        // One day more than the 30 categories a chart can hold, so the days move to a table with
        // 31 rows.
        QTest::newRow("31 days: table")
            << QDate(2026, 3, 1) << QDate(2026, 3, 31) << int(AiAnswerShape::perDay) << u"table"_s << 31;
        // 365 days fit neither 30 categories nor 200 rows, so a question per day is answered per
        // month, with 12 bars.
        QTest::newRow("a year: bar by month")
            << QDate(2025, 1, 1) << QDate(2025, 12, 31) << int(AiAnswerShape::perDay) << u"bar"_s << 12;
        // Three full years and four months are 3 × 12 + 4 = 40 months, again too many for a chart.
        QTest::newRow("40 months: table by month")
            << QDate(2023, 1, 1) << QDate(2026, 4, 30) << int(AiAnswerShape::perDay) << u"table"_s << 40;
        // March is covered up to the 9th only and still counts as a month of its own.
        QTest::newRow("by month: one bar a month")
            << QDate(2026, 1, 1) << QDate(2026, 3, 9) << int(AiAnswerShape::perMonth) << u"bar"_s << 3;
        QTest::newRow("by month over 31 months: a table")
            << QDate(2023, 1, 1) << QDate(2026, 4, 30) << int(AiAnswerShape::perMonth) << u"table"_s << 40;
        QTest::newRow("largest ten") << QDate(2026, 3, 1) << QDate(2026, 3, 31) << int(AiAnswerShape::largest)
                                     << u"table"_s << 10;
        // The year has 365 expenses; the table is cut at 200 rows, and the reply has to tell the
        // user so.
        QTest::newRow("list of 200") << QDate(2025, 1, 1) << QDate(2025, 12, 31) << int(AiAnswerShape::list)
                                     << u"table"_s << 200;
    }
    void shapesStayWithinTheBlockLimits() {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(int, shape);
        QFETCH(QString, kind);
        QFETCH(int, size);
        // The shape travels through the data table as an int and is cast back to the enum here.
        const AiAnswer a = aiAnswerQuestion(question(from, to, AiAnswerShape(shape)), daily(from, to));
        QCOMPARE(a.blocks.size(), size_t(1));
        const Json& block = a.blocks[0];
        if (kind == u"table") {
            QCOMPARE(json::text(block, "type"), u"table"_s);
            QCOMPARE(block.at("rows").size(), size_t(size));
        } else {
            // Chart categories and series values are parallel lists, so both lengths are checked.
            QCOMPARE(json::text(block, "chart_type"), kind);
            QCOMPARE(block.at("categories").size(), size_t(size));
            QCOMPARE(block.at("series")[0].at("values").size(), size_t(size));
        }
        if (shape == int(AiAnswerShape::list)) QVERIFY(a.reply.contains(u"只列出前 200 笔"_s));
    }

    void byCategoryFoldsTheRestIntoOther() {
        QList<AiRecordRow> rows;
        // Twenty categories with falling amounts from 100 down to 81. The zero-padded names run in
        // the same order as the amounts, so the largest slice has to be 类00.
        for (int i = 0; i < 20; ++i)
            rows.append({{2026, 3, 1},
                         u"12:00"_s,
                         u"类%1"_s.arg(i, 2, 10, QChar(u'0')),
                         Money::fromYuan(100 - i),
                         true,
                         {}});
        // A large income that must stay out of an expense question; if it were let in, the table
        // would have 21 rows and the total would be wrong.
        rows.append({{2026, 3, 2}, u"12:00"_s, u"工资"_s, Money::fromYuan(9999), false, {}});
        const AiAnswer a =
            aiAnswerQuestion(question({2026, 3, 1}, {2026, 3, 31}, AiAnswerShape::byCategory), rows);
        QCOMPARE(a.blocks.size(), size_t(2));
        // The table keeps all twenty categories; only the pie is folded, into 14 slices of its own
        // (100 to 87) and one for the rest.
        QCOMPARE(a.blocks[0].at("rows").size(), size_t(20));
        const Json& slices = a.blocks[1].at("slices");
        QCOMPARE(slices.size(), size_t(15));
        QCOMPARE(json::text(slices[0], "name"), u"类00"_s);
        QCOMPARE(json::text(slices[14], "name"), u"其他"_s);
        // 86 + 85 + … + 81
        QCOMPARE(slices[14].at("value"), Json(501));
        QVERIFY(a.reply.contains(u"¥1810.00"_s));
    }

    // A category's sum names the category; a sum of every category says it is the total.
    void totalsNameWhatTheySum() {
        // Two meals of 10 and one ride of 5: 25 over 3 records in total, 20 over 2 once the
        // category is set.
        QList<AiRecordRow> rows = daily({2026, 3, 1}, {2026, 3, 2}, "10");
        rows.append({{2026, 3, 2}, u"18:00"_s, u"交通"_s, Money::fromYuan(5), true, {}});
        AiQuestion q = question({2026, 3, 1}, {2026, 3, 31}, AiAnswerShape::total);
        q.periodText = u"这个月"_s;
        QCOMPARE(aiAnswerQuestion(q, rows).reply, u"这个月总支出 ¥25.00，共 3 笔。"_s);
        q.category = u"餐饮"_s;
        QCOMPARE(aiAnswerQuestion(q, rows).reply, u"这个月餐饮支出 ¥20.00，共 2 笔。"_s);
        q.shape = AiAnswerShape::perMonth;
        const AiAnswer byMonth = aiAnswerQuestion(q, rows);
        QCOMPARE(byMonth.reply, u"这个月餐饮支出 ¥20.00，共 2 笔。"_s);
        // The reply is the same as for the plain total; the month figures appear in the block,
        // here a single value for March.
        QCOMPARE(byMonth.blocks[0].at("series")[0].at("values"), Json::array({20}));
    }

    void incomeAndBalance() {
        // Three expenses of 10.50 make 31.50, so the balance is 100 − 31.50 = 68.50, and its count
        // takes in records of both directions: 3 + 1 = 4.
        QList<AiRecordRow> rows = daily({2026, 3, 1}, {2026, 3, 3}, "10.5");
        rows.append({{2026, 3, 2}, u"09:00"_s, u"工资"_s, Money::fromYuan(100), false, {}});
        QCOMPARE(aiAnswerQuestion(
                     question({2026, 3, 1}, {2026, 3, 31}, AiAnswerShape::total, AiMeasure::income), rows)
                     .reply,
                 u"期间总收入 ¥100.00，共 1 笔。"_s);
        QCOMPARE(aiAnswerQuestion(
                     question({2026, 3, 1}, {2026, 3, 31}, AiAnswerShape::total, AiMeasure::balance), rows)
                     .reply,
                 u"期间收入 ¥100.00，支出 ¥31.50，结余 ¥68.50（共 4 笔）。"_s);
        // A period without matching records gets a sentence of its own and no sum of ¥0.00.
        QCOMPARE(aiAnswerQuestion(question({2026, 4, 1}, {2026, 4, 30}, AiAnswerShape::total), rows).reply,
                 u"期间没有支出记录。"_s);
    }
};

MOSS_TEST(TestAiAnswer, unit)
#include "test_ai_answer.moc"
