/*
 * Tests the day rollover in three layers: whether two moments share a calendar day, what a change
 * of day decides for the day and week targets, and how syncTodayAnchor applies that to a
 * StatsPeriod. The anchor is the day last taken as today; a target moves when it matches the
 * anchor and stays when it does not. The first two layers are plain tables, while the last also
 * sets the clock, because a new StatsPeriod starts from it.
 */
#include "core/home/date_rollover.h"
#include "core/stats/stats_period.h"
#include "support/fakes.h"
#include "support/test_registry.h"

#include <QTest>

// Lets the struct serve as a column type in the data table, which stores its values as QVariant.
Q_DECLARE_METATYPE(DateRolloverDecision)

// How a change of calendar day moves the home screen's periods: only what showed the old today
// follows it.
class TestDateRollover : public QObject {
    Q_OBJECT

private slots:
    void sameCalendarDay_data() {
        QTest::addColumn<QDateTime>("a");
        QTest::addColumn<QDateTime>("b");
        QTest::addColumn<bool>("same");
        const QDate day(2026, 12, 14);
        QTest::newRow("first and last moment")
            << QDateTime(day, QTime(0, 0)) << QDateTime(day, QTime(23, 59, 59, 999)) << true;
        QTest::newRow("across midnight")
            << QDateTime(day, QTime(23, 59, 59, 999)) << QDateTime(day.addDays(1), QTime(0, 0)) << false;
        QTest::newRow("same day of another month")
            << QDateTime(day, QTime(9, 0)) << QDateTime(QDate(2026, 11, 14), QTime(9, 0)) << false;
        QTest::newRow("same day of another year")
            << QDateTime(day, QTime(9, 0)) << QDateTime(QDate(2025, 12, 14), QTime(9, 0)) << false;
    }
    void sameCalendarDay() {
        QFETCH(QDateTime, a);
        QFETCH(QDateTime, b);
        QFETCH(bool, same);
        QCOMPARE(isSameCalendarDay(a, b), same);
        // The answer must not depend on the order of the two moments.
        QCOMPARE(isSameCalendarDay(b, a), same);
    }

    void decision_data() {
        QTest::addColumn<QDate>("anchor");
        QTest::addColumn<QDate>("dayTarget");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDate>("weekMonth");
        QTest::addColumn<int>("weekIndex");
        QTest::addColumn<DateRolloverDecision>("decision");
        const QDate sunday(2026, 3, 1);  // week 1 of March 2026 is this one day
        const QDateTime monday(QDate(2026, 3, 2), QTime(0, 0, 1));
        QTest::newRow("same day, later")
            << sunday << sunday << QDateTime(sunday, QTime(23, 59)) << sunday << 1 << kDateUnchanged;
        QTest::newRow("midnight, both on today")
            << sunday << sunday << monday << sunday << 1 << DateRolloverDecision{true, true, true};
        QTest::newRow("midnight, another day and week chosen")
            << sunday << QDate(2026, 2, 20) << monday << QDate(2026, 2, 1) << 3
            << DateRolloverDecision{true, false, false};
        // The week is compared with the old anchor's, not the new day's. Week 2 already holds 2
        // March, yet the anchor, 1 March, is in week 1, so the week target stays.
        QTest::newRow("another week number of the anchor's month")
            << sunday << sunday << monday << sunday << 2 << DateRolloverDecision{true, true, false};
        QTest::newRow("the same week number of another month")
            << sunday << sunday << monday << QDate(2026, 2, 1) << 1
            << DateRolloverDecision{true, true, false};
        // A change is any different day, not just a later one, so a clock set back moves the
        // targets as well.
        QTest::newRow("back to an earlier day (clock set back)")
            << sunday << sunday << QDateTime(QDate(2026, 2, 28), QTime(22, 0)) << sunday << 1
            << DateRolloverDecision{true, true, true};
    }
    void decision() {
        QFETCH(QDate, anchor);
        QFETCH(QDate, dayTarget);
        QFETCH(QDateTime, now);
        QFETCH(QDate, weekMonth);
        QFETCH(int, weekIndex);
        QFETCH(DateRolloverDecision, decision);
        // The week rule is handed in as a function; weekOfMonth gives 1 for the anchor, 1 March
        // 2026.
        const DateRolloverDecision got =
            decideDateRollover(anchor, dayTarget, now, weekMonth, weekIndex, &weekOfMonth);
        QCOMPARE(got.changed, decision.changed);
        QCOMPARE(got.moveDayTarget, decision.moveDayTarget);
        QCOMPARE(got.moveWeekTarget, decision.moveWeekTarget);
    }

    // Across midnight from the last day of a month on today's day and week: both move into the new
    // month's first week; a day and a week the user chose stay, the month offset too, and a second
    // call on the same day changes nothing.
    void syncMovesOnlyWhatShowedToday() {
        // The clock stays on 28 February for the whole test, since the new moment is passed in by
        // hand. Both StatsPeriod objects are made under it and so begin on that day and its week.
        FakeClock clock(QDateTime(QDate(2026, 2, 28), QTime(23, 0)));
        ScopedOverride<Clock> useClock(clock);
        const QDateTime midnight(QDate(2026, 3, 1), QTime(0, 0));

        QDate anchor(2026, 2, 28);
        StatsPeriod onToday;
        // Weeks start on Monday and the first may be short: 1 February 2026 is a Sunday and fills
        // week 1 alone, 2 to 8 is week 2, and 23 to 28 is week 5.
        QCOMPARE(onToday.weekIndex, 5);
        QVERIFY(syncTodayAnchor(anchor, onToday, midnight));
        QCOMPARE(anchor, QDate(2026, 3, 1));
        QCOMPARE(onToday.dayTarget, QDate(2026, 3, 1));
        QCOMPARE(onToday.weekMonth, QDate(2026, 3, 1));
        QCOMPARE(onToday.weekIndex, 1);
        // The first call moved the anchor to 1 March, so 01:00 on that day is no change.
        QVERIFY(!syncTodayAnchor(anchor, onToday, midnight.addSecs(3600)));

        // Put back by hand, because the first sync moved it.
        anchor = QDate(2026, 2, 28);
        StatsPeriod chosen;
        chosen.dayTarget = QDate(2026, 2, 10);
        chosen.weekMonth = QDate(2026, 1, 1);
        chosen.weekIndex = 2;
        chosen.periodOffset = -3;
        QVERIFY(syncTodayAnchor(anchor, chosen, midnight));
        QCOMPARE(anchor, QDate(2026, 3, 1));
        QCOMPARE(chosen.dayTarget, QDate(2026, 2, 10));
        QCOMPARE(chosen.weekMonth, QDate(2026, 1, 1));
        QCOMPARE(chosen.weekIndex, 2);
        QCOMPARE(chosen.periodOffset, -3);
    }
};

MOSS_TEST(TestDateRollover, unit)
#include "test_date_rollover.moc"
