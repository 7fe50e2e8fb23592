/*
 * Checks how typed year, month, week and day texts are validated and turned into a statistics
 * period, by calling the functions directly without a dialog. Most cases are tables: a _data slot
 * lists the rows, and the slot of the same name builds a period with periodOf(), runs the function
 * under test and compares the toast, title, list or number with the row. init() puts a fixed clock
 * in place before each row and cleanup() removes it, so results that depend on today stay the same
 * on any date. Periods have to be built inside a slot, because a new one already takes its day
 * from that clock.
 */
#include "base/seam.h"
#include "core/stats/period_edit.h"
#include "support/fakes.h"
#include "support/metatypes.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

// Wednesday 11 March 2026.
const QDateTime kPeriodEditNow(QDate(2026, 3, 11), QTime(10, 0));
// The earliest record of most cases: a Wednesday, in week 1 of May 2023 (5/1~5/7).
const QDate kPeriodEditEarliest(2023, 5, 3);

// An invalid date leaves earliestDate unset, which stands for having no records; the lower bound
// is then 1 January 2019, as the hint cases at the end show.
StatsPeriod periodOf(ChartMode mode, QDate earliest = kPeriodEditEarliest) {
    StatsPeriod period;
    period.chartMode = mode;
    if (earliest.isValid()) period.earliestDate = earliest;
    return period;
}

// The shown and the compare period as the titles name them.
QString titles(const StatsPeriod& period) {
    return period.navTitle() + QStringLiteral(" | ") + period.compareNavTitle();
}

}  // namespace

// The period dialog's rules, with today 11 March 2026: the checks in their order with their texts,
// the writes into the period, the weeks offered, and the lower bound at the period that holds the
// earliest record.
class TestPeriodEdit : public QObject {
    Q_OBJECT

    FakeClock clock_{kPeriodEditNow};
    // Declared after clock_, so it is destroyed before the clock it was built from. It is optional
    // so that init() and cleanup() can start and end the override around each row.
    std::optional<ScopedOverride<Clock>> useClock_;

private slots:
    // Qt Test runs this before each data row, not just once per slot, so a row starts from the
    // same time whatever ran before it.
    void init() {
        clock_.set(kPeriodEditNow);
        useClock_.emplace(clock_);
    }
    void cleanup() { useClock_.reset(); }

    // The jump of the single curve. `shown` is the title after a jump; after a refusal the period
    // is unchanged.
    void jump_data() {
        // The values of a row are streamed in the order of these columns. An empty toast together
        // with an empty title means a refusal without a message, which only all mode produces
        // here.
        QTest::addColumn<ChartMode>("mode");
        QTest::addColumn<QDate>("earliest");
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("week");
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("shown");
        // The year range runs from the year of the earliest record to the current year, both
        // included.
        const QString years = QStringLiteral("年份超出有效范围（2023~2026）");
        const QString early = QStringLiteral("所选日期早于最早时间（2023年5月3日）");
        const QString future = QStringLiteral("不能跳转到未来");
        const QString months = QStringLiteral("月份超出有效范围（1~12）");
        // An invalid date, used for the rows without an earliest record.
        const QDate none;
        using M = ChartMode;

        QTest::newRow("year") << M::year << kPeriodEditEarliest << "2024"
                              << ""
                              << ""
                              << ""
                              << ""
                              << "2024年";
        // The year of the earliest record: the back arrow reaches it, so it can be typed too.
        QTest::newRow("year of the earliest record") << M::year << kPeriodEditEarliest << "2023"
                                                     << ""
                                                     << ""
                                                     << ""
                                                     << ""
                                                     << "2023年";
        QTest::newRow("year before the earliest record") << M::year << kPeriodEditEarliest << "2022"
                                                         << ""
                                                         << ""
                                                         << "" << years << "";
        QTest::newRow("future year") << M::year << kPeriodEditEarliest << "2027"
                                     << ""
                                     << ""
                                     << "" << years << "";
        // Text that is empty or not a number gets the same toast as a year out of range.
        QTest::newRow("empty year") << M::year << kPeriodEditEarliest << ""
                                    << ""
                                    << ""
                                    << "" << years << "";
        QTest::newRow("year not a number") << M::year << kPeriodEditEarliest << "20x4"
                                           << ""
                                           << ""
                                           << "" << years << "";
        // Without a record the range starts at 2019, so 2019 is the first year accepted and 2018,
        // in the next row, the first refused.
        QTest::newRow("year without an earliest record") << M::year << none << "2019"
                                                         << ""
                                                         << ""
                                                         << ""
                                                         << ""
                                                         << "2019年";
        QTest::newRow("year before 2019") << M::year << none << "2018"
                                          << ""
                                          << ""
                                          << "" << QStringLiteral("年份超出有效范围（2019~2026）") << "";

        QTest::newRow("month") << M::month << kPeriodEditEarliest << "2026"
                               << "2"
                               << ""
                               << ""
                               << ""
                               << "2026年2月";
        // May 2023 is accepted although 1 May lies before the record of 3 May: the bound is the
        // month that holds the record, not the month's first day.
        QTest::newRow("month of the earliest record") << M::month << kPeriodEditEarliest << "2023"
                                                      << "5"
                                                      << ""
                                                      << ""
                                                      << ""
                                                      << "2023年5月";
        // The year 2023 passes its own check, so the refusal comes from the date check and carries
        // the other text.
        QTest::newRow("month before the earliest record") << M::month << kPeriodEditEarliest << "2023"
                                                          << "4"
                                                          << ""
                                                          << "" << early << "";
        QTest::newRow("current month") << M::month << kPeriodEditEarliest << "2026"
                                       << "3"
                                       << ""
                                       << ""
                                       << ""
                                       << "2026年3月";
        // April 2026 lies in an allowed year and is a valid month number, so only the test against
        // the future can refuse it.
        QTest::newRow("future month") << M::month << kPeriodEditEarliest << "2026"
                                      << "4"
                                      << ""
                                      << "" << future << "";
        // The year is checked first.
        QTest::newRow("month of a future year") << M::month << kPeriodEditEarliest << "2027"
                                                << "1"
                                                << ""
                                                << "" << years << "";
        QTest::newRow("month 13") << M::month << kPeriodEditEarliest << "2026"
                                  << "13"
                                  << ""
                                  << "" << months << "";
        QTest::newRow("month 0") << M::month << kPeriodEditEarliest << "2026"
                                 << "0"
                                 << ""
                                 << "" << months << "";
        QTest::newRow("empty month") << M::month << kPeriodEditEarliest << "2026"
                                     << ""
                                     << ""
                                     << "" << months << "";

        // Weeks run Monday to Sunday but are cut at the month's ends. 1 February 2026 is a Sunday
        // and makes up week 1 alone, week 2 starts on 2/2, and week 5 is 2/23 to 2/28.
        QTest::newRow("week") << M::week << kPeriodEditEarliest << "2026"
                              << "2"
                              << "5"
                              << ""
                              << ""
                              << "2026-2 第5周 2/23~2/28";
        // The week starts two days before the record but ends after it, which is enough.
        QTest::newRow("week holding the earliest record") << M::week << kPeriodEditEarliest << "2023"
                                                          << "5"
                                                          << "1"
                                                          << ""
                                                          << ""
                                                          << "2023-5 第1周 5/1~5/7";
        // Week 5 of April 2023 ends on 4/30, three days before the record.
        QTest::newRow("week before the earliest record") << M::week << kPeriodEditEarliest << "2023"
                                                         << "4"
                                                         << "5"
                                                         << "" << early << "";
        // No test against the future in week mode.
        QTest::newRow("later week of this year") << M::week << kPeriodEditEarliest << "2026"
                                                 << "12"
                                                 << "2"
                                                 << ""
                                                 << ""
                                                 << "2026-12 第2周 12/7~12/13";
        // The upper limit in the text is the number of weeks of the typed month: 5 for February
        // 2026 here, 6 for March 2026 in the next row.
        QTest::newRow("week past the month's weeks") << M::week << kPeriodEditEarliest << "2026"
                                                     << "2"
                                                     << "6"
                                                     << "" << QStringLiteral("周数超出有效范围（1~5）") << "";
        QTest::newRow("week 0") << M::week << kPeriodEditEarliest << "2026"
                                << "3"
                                << "0"
                                << "" << QStringLiteral("周数超出有效范围（1~6）") << "";
        // The month is checked before the week, whose limit depends on it.
        QTest::newRow("week of month 13") << M::week << kPeriodEditEarliest << "2026"
                                          << "13"
                                          << "1"
                                          << "" << months << "";

        // A day past the month's end runs on into the next month.
        QTest::newRow("day overflow") << M::day << kPeriodEditEarliest << "2026"
                                      << "2"
                                      << ""
                                      << "30"
                                      << ""
                                      << "2026-03-02 周一";
        QTest::newRow("day overflow in a leap year") << M::day << kPeriodEditEarliest << "2024"
                                                     << "2"
                                                     << ""
                                                     << "30"
                                                     << ""
                                                     << "2024-03-01 周五";
        // The day is checked against 1 to 31 whatever the month, which is why February 30 gets
        // through above and 32 does not.
        QTest::newRow("day 32") << M::day << kPeriodEditEarliest << "2026"
                                << "3"
                                << ""
                                << "32" << QStringLiteral("日期超出有效范围（1~31）") << "";
        // April 31 passes the range check and becomes 1 May 2026; the test against the future
        // looks at that resulting date.
        QTest::newRow("April 31 into the future") << M::day << kPeriodEditEarliest << "2026"
                                                  << "4"
                                                  << ""
                                                  << "31" << future << "";
        // Today is the last day allowed; the next row shows that tomorrow is refused.
        QTest::newRow("today") << M::day << kPeriodEditEarliest << "2026"
                               << "3"
                               << ""
                               << "11"
                               << ""
                               << "2026-03-11 周三";
        QTest::newRow("tomorrow") << M::day << kPeriodEditEarliest << "2026"
                                  << "3"
                                  << ""
                                  << "12" << future << "";
        // In day mode the period holding the record is the day itself, so 3 May is accepted and 2
        // May is not.
        QTest::newRow("the earliest record's day") << M::day << kPeriodEditEarliest << "2023"
                                                   << "5"
                                                   << ""
                                                   << "3"
                                                   << ""
                                                   << "2023-05-03 周三";
        QTest::newRow("the day before it") << M::day << kPeriodEditEarliest << "2023"
                                           << "5"
                                           << ""
                                           << "2" << early << "";
        QTest::newRow("day 0") << M::day << kPeriodEditEarliest << "2026"
                               << "3"
                               << ""
                               << "0" << QStringLiteral("日期超出有效范围（1~31）") << "";
        // The month is checked in day mode too, and its text wins over anything about the day.
        QTest::newRow("day month 0") << M::day << kPeriodEditEarliest << "2026"
                                     << "0"
                                     << ""
                                     << "1" << months << "";

        // All mode takes nothing: silently with a valid year, with the year's toast otherwise.
        QTest::newRow("all with a valid year") << M::all << kPeriodEditEarliest << "2025"
                                               << "3"
                                               << ""
                                               << ""
                                               << ""
                                               << "";
        QTest::newRow("all with no year") << M::all << kPeriodEditEarliest << ""
                                          << ""
                                          << ""
                                          << "" << years << "";
    }
    void jump() {
        QFETCH(ChartMode, mode);
        QFETCH(QDate, earliest);
        QFETCH(QString, year);
        QFETCH(QString, month);
        QFETCH(QString, week);
        QFETCH(QString, day);
        QFETCH(QString, toast);
        QFETCH(QString, shown);
        StatsPeriod period = periodOf(mode, earliest);
        // Kept to show that a refused edit leaves the period as it was, since applyEdit() works on
        // the period passed to it.
        const StatsPeriod before = period;
        const PeriodEditOutcome outcome =
            applyEdit(period, {.year = year, .month = month, .week = week, .day = day});
        QCOMPARE(outcome.toast, toast);
        // Checked apart from the toast, because the silent refusal of all mode has an empty toast
        // just like a success.
        QCOMPARE(outcome.applied, !shown.isEmpty());
        if (outcome.applied) {
            QCOMPARE(period.navTitle(), shown);
        } else {
            // The title covers what is shown; the day and the offset are compared as well, because
            // a title names only the field of its own mode and would hide a stray write to
            // another.
            QCOMPARE(period.navTitle(), before.navTitle());
            QCOMPARE(period.dayTarget, before.dayTarget);
            QCOMPARE(period.periodOffset, before.periodOffset);
        }
    }

    // A jump writes only the field of its mode: the shared offset of month and year mode, the
    // week's month and number, the day.
    void jumpWritesTheFieldsOfItsMode() {
        StatsPeriod month = periodOf(ChartMode::month);
        QVERIFY(applyEdit(month, {.year = "2025", .month = "1"}).applied);
        // Offsets count months from the current one: from March 2026 to January 2025 is -12 for
        // the year and -2 for the months.
        QCOMPARE(month.periodOffset, -14);
        StatsPeriod year = periodOf(ChartMode::year);
        QVERIFY(applyEdit(year, {.year = "2024"}).applied);
        // In year mode the same field counts years: 2024 - 2026 = -2.
        QCOMPARE(year.periodOffset, -2);
        StatsPeriod week = periodOf(ChartMode::week);
        QVERIFY(applyEdit(week, {.year = "2024", .month = "2", .week = "5"}).applied);
        // The month of a week is stored as its first day.
        QCOMPARE(week.weekMonth, QDate(2024, 2, 1));
        QCOMPARE(week.weekIndex, 5);
        // 1 February 2024 is a Thursday, so week 1 is 2/1 to 2/4 and week 5 starts on 2/26. It is
        // cut at 2/29, the end of a leap February, instead of running on to Sunday.
        QCOMPARE(week.periodRange(), (DateRange{QDate(2024, 2, 26), QDate(2024, 2, 29)}));
        // The offset and the day keep their starting values after a week jump: 0 and today.
        QCOMPARE(week.periodOffset, 0);
        QCOMPARE(week.dayTarget, kPeriodEditNow.date());
    }

    // The two groups of the dual dialog, curve 1 checked first; the texts use a colon where the
    // jump uses brackets. `shown` holds the two titles after both were written.
    void dualPeriods_data() {
        // An empty error means both groups are valid; only then is the last column compared.
        QTest::addColumn<ChartMode>("mode");
        QTest::addColumn<QStringList>("primary");  // year, month, week
        QTest::addColumn<QStringList>("compare");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("shown");
        const QString early = QStringLiteral("所选日期早于最早时间（2023年5月3日）");
        using M = ChartMode;
        using L = QStringList;
        QTest::newRow("months") << M::month << L{"2026", "2", ""} << L{"2025", "2", ""} << ""
                                << "2026年2月 | 2025年2月";
        QTest::newRow("compare month in the future")
            << M::month << L{"2026", "2", ""} << L{"2026", "4", ""} << QStringLiteral("不能跳转到未来") << "";
        // Both groups are wrong here, month 13 and a future month. The expected text is that of
        // the first group, which pins the order of the checks.
        QTest::newRow("curve 1 first") << M::month << L{"2026", "13", ""} << L{"2026", "4", ""}
                                       << QStringLiteral("月份超出有效范围：1~12") << "";
        QTest::newRow("compare month before the earliest record")
            << M::month << L{"2026", "2", ""} << L{"2023", "4", ""} << early << "";
        // The lower bound works as in the jump: the compare month may be the one that holds the
        // record.
        QTest::newRow("compare month of the earliest record")
            << M::month << L{"2026", "2", ""} << L{"2023", "5", ""} << ""
            << "2026年2月 | 2023年5月";
        QTest::newRow("years") << M::year << L{"2025", "", ""} << L{"2023", "", ""} << ""
                               << "2025年 | 2023年";
        QTest::newRow("compare year out of range") << M::year << L{"2025", "", ""} << L{"2022", "", ""}
                                                   << QStringLiteral("年份超出有效范围：2023~2026") << "";
        // Week 3 of March 2026 holds today; the compare week is the one with the earliest record.
        QTest::newRow("weeks") << M::week << L{"2026", "3", "3"} << L{"2023", "5", "1"} << ""
                               << "2026-3 第3周 3/9~3/15 | 2023-5 第1周 5/1~5/7";
        QTest::newRow("week past the month's weeks") << M::week << L{"2026", "2", "6"} << L{"2026", "1", "1"}
                                                     << QStringLiteral("周数超出有效范围：1~5") << "";
        // This week ends on 4/30, before the record of 3 May. The first group is valid, so the
        // text comes from the second.
        QTest::newRow("compare week before the earliest record")
            << M::week << L{"2026", "3", "1"} << L{"2023", "4", "5"} << early << "";
        // An empty month counts as out of range.
        QTest::newRow("week month out of range") << M::week << L{"2026", "3", "1"} << L{"2026", "", "1"}
                                                 << QStringLiteral("月份超出有效范围：1~12") << "";
    }
    void dualPeriods() {
        QFETCH(ChartMode, mode);
        QFETCH(QStringList, primary);
        QFETCH(QStringList, compare);
        QFETCH(QString, error);
        QFETCH(QString, shown);
        StatsPeriod period = periodOf(mode);
        period.curveMode = CurveMode::dual;
        const PeriodEditTexts one{.year = primary[0], .month = primary[1], .week = primary[2]};
        const PeriodEditTexts two{.year = compare[0], .month = compare[1], .week = compare[2]};
        // Returns the text of the problem, or nothing when the group is valid. The second group is
        // looked at only when the first has passed.
        std::optional<QString> problem = validateDualPeriod(period, one);
        if (!problem) problem = validateDualPeriod(period, two);
        // A missing problem becomes a null string, which Qt compares as equal to the empty text of
        // the row.
        QCOMPARE(problem.value_or(QString()), error);
        // Both groups are validated before either is written, so a bad compare group cannot leave
        // the first one already applied.
        if (problem) return;
        applyDualPrimaryPeriod(period, one);
        applyDualComparePeriod(period, two);
        // Compared after both writes, so it also shows that writing the compare period leaves the
        // primary one alone.
        QCOMPARE(titles(period), shown);
    }

    // The drop-down's weeks: those whose last day is on or after the earliest record.
    void weekOptions_data() {
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("month");
        QTest::addColumn<QStringList>("options");
        // The first week is offered although it begins before the record, since it ends on 5/7.
        // The last is cut at 5/31.
        QTest::newRow("month of the earliest record")
            << "2023"
            << "5"
            << QStringList{"1 第1周 5/1~5/7", "2 第2周 5/8~5/14", "3 第3周 5/15~5/21", "4 第4周 5/22~5/28",
                           "5 第5周 5/29~5/31"};
        // The last week of April 2023 ends on 4/30, before 3 May, so nothing is left to offer.
        QTest::newRow("month before it") << "2023"
                                         << "4" << QStringList{};
        // 1 March 2026 is a Sunday and a week of its own, which makes six. Weeks after today, such
        // as the last two, are offered too, in line with week mode having no test against the
        // future.
        QTest::newRow("six weeks") << "2026"
                                   << "3" << QStringList{"1 第1周 3/1~3/1",   "2 第2周 3/2~3/8",
                                                         "3 第3周 3/9~3/15",  "4 第4周 3/16~3/22",
                                                         "5 第5周 3/23~3/29", "6 第6周 3/30~3/31"};
        // A month or year that cannot be used gives an empty list, not an error; the two rows
        // below do the same with an empty month and a year that is no number.
        QTest::newRow("month 13") << "2026"
                                  << "13" << QStringList{};
        QTest::newRow("empty month") << "2026"
                                     << "" << QStringList{};
        QTest::newRow("year not a number") << "x"
                                           << "3" << QStringList{};
    }
    void weekOptions() {
        QFETCH(QString, year);
        QFETCH(QString, month);
        QFETCH(QStringList, options);
        // Number and text are joined so that one list comparison checks both, along with the
        // order.
        QStringList got;
        for (const PeriodWeekOption& option : periodWeekOptions(periodOf(ChartMode::week), year, month))
            got << QString::number(option.week) + u' ' + option.text;
        QCOMPARE(got, options);
    }

    // A typed month whose weeks do not hold the chosen one makes it the month's last week.
    void weekAfterMonthChange_data() {
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("month");
        QTest::addColumn<int>("week");
        QTest::addColumn<int>("expected");
        // February 2026 has five weeks, so 6 becomes 5.
        QTest::newRow("week 6 into February") << "2026"
                                              << "2" << 6 << 5;
        QTest::newRow("week 3 stays") << "2026"
                                      << "2" << 3 << 3;
        // A number below the range also goes to the last week, 5, and not to week 1.
        QTest::newRow("week 0") << "2026"
                                << "2" << 0 << 5;
        // Without a usable year and month there is no week count to check against, so the chosen
        // week is returned as it is. That keeps the choice while the fields are only half typed.
        QTest::newRow("no usable month") << "2026"
                                         << "13" << 6 << 6;
        QTest::newRow("no usable year") << ""
                                        << "2" << 6 << 6;
    }
    void weekAfterMonthChange() {
        QFETCH(QString, year);
        QFETCH(QString, month);
        QFETCH(int, week);
        QFETCH(int, expected);
        QCOMPARE(periodWeekAfterMonthChange(year, month, week), expected);
    }

    // What the dialog opens with, per mode; the compare group only while dual outside day and all.
    void form_data() {
        // dualCurve is what the period is set to; dual is what the form is expected to report.
        // They differ in day and all mode.
        QTest::addColumn<ChartMode>("mode");
        QTest::addColumn<bool>("dualCurve");
        QTest::addColumn<bool>("dual");
        QTest::addColumn<QStringList>("primary");  // year, month, week, day
        QTest::addColumn<QStringList>("compare");
        using M = ChartMode;
        using L = QStringList;
        // The offsets set in form() have no effect here: the date is still today.
        QTest::newRow("day") << M::day << true << false << L{"2026", "3", "1", "11"} << L{"", "", "", ""};
        // Week 3, 3/9 to 3/15, is the one that holds today. With a single curve the compare texts
        // stay empty.
        QTest::newRow("week") << M::week << false << false << L{"2026", "3", "3", ""} << L{"", "", "", ""};
        // The compare week of an untouched period is week 1 of the same month, not the week before
        // the shown one.
        QTest::newRow("dual week") << M::week << true << true << L{"2026", "3", "3", ""}
                                   << L{"2026", "3", "1", ""};
        // Offsets -3 and -4 from March 2026 give December and November 2025, so the month count
        // crosses the year's start. The week text is filled with 1 although month mode does not
        // use it.
        QTest::newRow("dual month") << M::month << true << true << L{"2025", "12", "1", ""}
                                    << L{"2025", "11", "1", ""};
        // 2026 - 3 = 2023 and 2026 - 4 = 2022. The form repeats what the period holds without
        // applying the lower bound, so 2022 appears although a typed 2022 would be refused.
        QTest::newRow("dual year") << M::year << true << true << L{"2023", "", "1", ""}
                                   << L{"2022", "", "1", ""};
        QTest::newRow("all") << M::all << true << false << L{"", "", "1", ""} << L{"", "", "", ""};
    }
    void form() {
        QFETCH(ChartMode, mode);
        QFETCH(bool, dualCurve);
        QFETCH(bool, dual);
        QFETCH(QStringList, primary);
        QFETCH(QStringList, compare);
        StatsPeriod period = periodOf(mode);
        period.curveMode = dualCurve ? CurveMode::dual : CurveMode::single;
        // Month mode: December 2025 shown against November; year mode: 2023 against 2022.
        period.periodOffset = -3;
        // The compare curve has its own offset, also counted from the current month or year and
        // not from the shown period.
        period.dualPeriodOffset = -4;
        const PeriodEditForm form = periodEditForm(period);
        QCOMPARE(form.dual, dual);
        // Flattens the texts in the column order year, month, week, day, so a mismatch is reported
        // by its index.
        const auto list = [](const PeriodEditTexts& t) {
            return QStringList{t.year, t.month, t.week, t.day};
        };
        QCOMPARE(list(form.primary), primary);
        QCOMPARE(list(form.compare), compare);
    }

    void hintsNameTheLowerBound() {
        QCOMPARE(periodYearHint(periodOf(ChartMode::year)), QStringLiteral("2023~2026"));
        QCOMPARE(minDateDesc(periodOf(ChartMode::year)), QStringLiteral("2023年5月3日"));
        // With no earliest record both hints fall back to the same bound, the start of 2019.
        QCOMPARE(periodYearHint(periodOf(ChartMode::year, QDate())), QStringLiteral("2019~2026"));
        QCOMPARE(minDateDesc(periodOf(ChartMode::year, QDate())), QStringLiteral("2019年1月1日"));
    }
};

MOSS_TEST(TestPeriodEdit, unit)
#include "test_period_edit.moc"
