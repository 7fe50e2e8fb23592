#include "core/stats/week_of_month.h"
#include "support/test_registry.h"

#include <QTest>

using DateList = QList<QDate>;

// The weeks cut out of months: week 1 from the 1st to the first Sunday, then Monday to Sunday,
// the last week ending on the month's last day.
class TestWeekOfMonth : public QObject {
    Q_OBJECT

private slots:
    // Every week of a month, as first and last days, and the week count.
    void weeksOfAMonth_data() {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<DateList>("firsts");
        QTest::addColumn<DateList>("lasts");
        const auto days = [](int year, int month, std::initializer_list<int> list) {
            DateList out;
            for (int day : list) out.append(QDate(year, month, day));
            return out;
        };
        QTest::newRow("February 2021, from a Monday")
            << 2021 << 2 << days(2021, 2, {1, 8, 15, 22}) << days(2021, 2, {7, 14, 21, 28});
        QTest::newRow("February 2024, from a Thursday, leap year")
            << 2024 << 2 << days(2024, 2, {1, 5, 12, 19, 26}) << days(2024, 2, {4, 11, 18, 25, 29});
        QTest::newRow("March 2026, from a Sunday")
            << 2026 << 3 << days(2026, 3, {1, 2, 9, 16, 23, 30}) << days(2026, 3, {1, 8, 15, 22, 29, 31});
        QTest::newRow("December 2026, from a Tuesday")
            << 2026 << 12 << days(2026, 12, {1, 7, 14, 21, 28}) << days(2026, 12, {6, 13, 20, 27, 31});
        QTest::newRow("February 2026, from a Sunday, ends on a Saturday")
            << 2026 << 2 << days(2026, 2, {1, 2, 9, 16, 23}) << days(2026, 2, {1, 8, 15, 22, 28});
    }
    void weeksOfAMonth() {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(DateList, firsts);
        QFETCH(DateList, lasts);
        QCOMPARE(weekCountInMonth(year, month), int(firsts.size()));
        for (int week = 1; week <= firsts.size(); ++week) {
            QCOMPARE(mondayOfWeek(year, month, week), firsts[week - 1]);
            QCOMPARE(weekEndOfMonth(year, month, week), lasts[week - 1]);
            // Every day of the week says it is in that week.
            for (QDate day = firsts[week - 1]; day <= lasts[week - 1]; day = day.addDays(1))
                QCOMPARE(weekOfMonth(day), week);
        }
        // The weeks cover the month without a gap.
        QCOMPARE(firsts.first(), QDate(year, month, 1));
        QCOMPARE(lasts.last(), QDate(year, month, 1).addMonths(1).addDays(-1));
        for (int i = 1; i < firsts.size(); ++i) QCOMPARE(lasts[i - 1].addDays(1), firsts[i]);
    }

    // Every month from 2019 to 2030 has 4 to 6 weeks that tile it.
    void everyMonthIsTiled() {
        for (int year = 2019; year <= 2030; ++year) {
            for (int month = 1; month <= 12; ++month) {
                const int count = weekCountInMonth(year, month);
                QVERIFY2(count >= 4 && count <= 6, qPrintable(QStringLiteral("%1-%2").arg(year).arg(month)));
                const QDate last = QDate(year, month, 1).addMonths(1).addDays(-1);
                QCOMPARE(weekEndOfMonth(year, month, count), last);
                QCOMPARE(weekOfMonth(last), count);
            }
        }
    }
};

MOSS_TEST(TestWeekOfMonth, unit)
#include "test_week_of_month.moc"
