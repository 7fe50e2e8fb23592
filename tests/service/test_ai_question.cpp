#include "service/ai/ai_question.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(AiMeasure)
Q_DECLARE_METATYPE(AiAnswerShape)

// Questions about the caller's records: their period, measure, shape and category.
class TestAiQuestion : public QObject {
    Q_OBJECT

    // A Monday.
    const QDate today_{2026, 3, 9};

private slots:
    void periods_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::newRow("今天") << u"今天花了多少"_s << today_ << today_;
        QTest::newRow("昨天") << u"昨天花了多少"_s << QDate(2026, 3, 8) << QDate(2026, 3, 8);
        QTest::newRow("本周 on a Monday") << u"本周花了多少"_s << today_ << today_;
        QTest::newRow("上周") << u"上周花了多少"_s << QDate(2026, 3, 2) << QDate(2026, 3, 8);
        QTest::newRow("这个月") << u"这个月花了多少"_s << QDate(2026, 3, 1) << today_;
        QTest::newRow("上个月") << u"上个月各类支出占比"_s << QDate(2026, 2, 1) << QDate(2026, 2, 28);
        QTest::newRow("今年") << u"今年收入多少"_s << QDate(2026, 1, 1) << today_;
        QTest::newRow("去年") << u"去年结余多少"_s << QDate(2025, 1, 1) << QDate(2025, 12, 31);
        QTest::newRow("最近7天") << u"最近7天花了多少"_s << QDate(2026, 3, 3) << today_;
        QTest::newRow("最近三十天") << u"最近三十天花了多少"_s << QDate(2026, 2, 8) << today_;
        QTest::newRow("2月") << u"2月花了多少"_s << QDate(2026, 2, 1) << QDate(2026, 2, 28);
        QTest::newRow("a month ahead is last year's")
            << u"5月花了多少"_s << QDate(2025, 5, 1) << QDate(2025, 5, 31);
        QTest::newRow("yyyy年N月") << u"2024年2月花了多少"_s << QDate(2024, 2, 1) << QDate(2024, 2, 29);
        QTest::newRow("no period: this month") << u"花了多少"_s << QDate(2026, 3, 1) << today_;
    }
    void periods() {
        QFETCH(QString, text);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        const std::optional<AiQuestion> question = aiReadQuestion(text, today_, {});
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
    }
    void shapes() {
        QFETCH(QString, text);
        QFETCH(AiMeasure, measure);
        QFETCH(AiAnswerShape, shape);
        QFETCH(QString, category);
        const std::optional<AiQuestion> question = aiReadQuestion(text, today_, {u"餐饮"_s, u"交通"_s});
        QVERIFY(question);
        QCOMPARE(question->measure, measure);
        QCOMPARE(question->shape, shape);
        QCOMPARE(question->category.value_or(QString()), category);
    }

    void notQuestions() {
        QVERIFY(!aiReadQuestion(u"昨天午饭 35"_s, today_, {}));
        QVERIFY(!aiReadQuestion(u"你好"_s, today_, {}));
    }
};

MOSS_TEST(TestAiQuestion, unit)
#include "test_ai_question.moc"
