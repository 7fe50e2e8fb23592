/*
 * Drives the period bar of the statistics tab and its dialog with mouse clicks, against a scripted
 * service and a clock held at one instant. init() builds a new page bed, HomeStats and StatsTab
 * for each case and for each data row, and waits for the first load. A case then writes a
 * PeriodSetup into the live period through apply(), or works the arrows and the dialog, and reads
 * back titles, enabled states, toasts and the ranges the service was asked for. The helpers look
 * the dialog up anew on each call, so they follow it as it opens and closes.
 */
#include "base/seam.h"
#include "core/foundation/session/login_manager.h"
#include "core/stats/home_stats.h"
#include "stats_tab_fixtures.h"
#include "support/await_task.h"
#include "support/choice_clicks.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/kit/dialogs.h"
#include "ui/shell/main_window.h"
#include "ui/stats/category_pie_chart.h"
#include "ui/stats/line_chart_card.h"
#include "ui/stats/stats_period_bar.h"
#include "ui/stats/stats_tab.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// The earliest record of the cases that have one: week 1 of May 2023 is 5/1~5/7.
const QDate kStatsPeriodBarEarliest(2023, 5, 3);

// How a case sets up the period on top of the start values (week 3 of March 2026, offset 0, the
// compare period February or week 1 of March).
struct PeriodSetup {
    // These defaults stand for the start state, so a row names only the fields in which it differs
    // and PeriodSetup{} alone means week mode with a single curve on a line chart.
    ChartMode mode = ChartMode::week;
    CurveMode curve = CurveMode::single;
    ChartType type = ChartType::line;
    bool earliest = false;
    // An invalid date, which a default QDate is, tells apply() to keep the start value; the same
    // holds for weekMonth.
    QDate day;
    QDate weekMonth;
    // Weeks count from 1, which leaves 0 free to mean "keep the current week".
    int weekIndex = 0;
    // Counted in units of the mode and always written, since 0 is a real value here: the current
    // period. Negative goes back, so -34 in month mode leads from March 2026 to May 2023.
    int offset = 0;
};

}  // namespace

// Lets a PeriodSetup travel through a QVariant, which addColumn() and QFETCH need. The macro
// specialises a Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(PeriodSetup)

// The period bar over the statistics tab (its titles, its arrows and what they step and reload) and
// the period dialog it opens (its fields, the week drop-down, the refusals as toasts and the
// jumps), with today Wednesday 11 March 2026.
class TestStatsPeriodBar : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    // Declared before useClock_, so that it is destroyed after the override that was made from it.
    FakeClock clock_{stats_tab_fixtures::kNow};
    std::optional<ScopedOverride<Clock>> useClock_;
    std::unique_ptr<HomeStats> stats_;
    StatsTab* tab_ = nullptr;
    // Optional because a spy needs its sender when it is constructed, and the HomeStats it listens
    // to exists only from init() on.
    std::optional<QSignalSpy> toasts_;

    StatsPeriodBar* bar() const { return tab_->periodBar(); }
    AppDialog* dialog() const { return bed_->find<AppDialog>(QStringLiteral("periodEditDialog")); }
    QLineEdit* edit(const QString& name) const { return bed_->find<QLineEdit>(name); }
    QComboBox* weeks(const QString& name = QStringLiteral("period_edit_week")) const {
        return bed_->find<QComboBox>(name);
    }
    // Gives an empty string when the dialog or its label is absent, so a wrong state shows up as a
    // failed comparison and not as a null dereference.
    QString dialogTitle() const {
        auto* label = dialog() ? dialog()->findChild<QLabel*>(QStringLiteral("dialogTitle")) : nullptr;
        return label ? label->text() : QString();
    }
    // The spy collects from init() to cleanup(), so a comparison with the whole list also proves
    // that no earlier step of the case raised a toast.
    QStringList toasts() const {
        QStringList texts;
        for (const QList<QVariant>& args : *toasts_) texts << args.at(0).toString();
        return texts;
    }
    // The requests to `path` (the stats by default) for one range.
    int statsRequestsFor(const QString& start, const QString& end,
                         const QString& path = stats_tab_fixtures::kStatsPath) {
        // Both ends must match exactly. The log also holds what init() loaded, so the cases count
        // ranges other than the week shown at the start.
        int count = 0;
        for (const FakeRequest& r : bed_->service().requestsTo(path)) {
            if (r.queryValue(QStringLiteral("start")) == start && r.queryValue(QStringLiteral("end")) == end)
                ++count;
        }
        return count;
    }

    // QVERIFY returns from this helper only, not from the case that called it; here that keeps a
    // null widget from reaching the click.
    void click(QWidget* widget) {
        QVERIFY(widget);
        QVERIFY(widget->isVisible());
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    void openDialog() {
        click(bar()->titleArea());
        // Polls, because the dialog need not be up when the click returns; the cases may use its
        // fields right after this.
        QTRY_VERIFY(dialog() && dialog()->isVisible());
    }
    void type(const QString& field, const QString& text) {
        QLineEdit* line = edit(field);
        QVERIFY2(line, qPrintable(field));
        // Replaces the whole text. setText() emits textChanged but not textEdited, so whatever the
        // dialog does in answer to these helpers has to hang on the former.
        line->setText(text);
    }
    void confirm() { click(bed_->find<QPushButton>(QStringLiteral("period_edit_confirm"))); }

    // Writes past the navigation methods, straight into the period that HomeStats holds, so a case
    // can start from a place the arrows would reach only after many steps. The refresh() comes
    // last, so that the bar shows all the new values together.
    void apply(const PeriodSetup& setup) {
        StatsPeriod& period = stats_->period();
        period.chartMode = setup.mode;
        period.curveMode = setup.curve;
        if (setup.earliest) period.earliestDate = kStatsPeriodBarEarliest;
        if (setup.day.isValid()) period.dayTarget = setup.day;
        if (setup.weekMonth.isValid()) period.weekMonth = setup.weekMonth;
        if (setup.weekIndex > 0) period.weekIndex = setup.weekIndex;
        period.periodOffset = setup.offset;
        stats_->setChartType(setup.type);
        bar()->refresh();
    }

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 800)});
        // The clock is set and installed before HomeStats is built, so the start period is worked
        // out from the fixed day and not from the real one.
        clock_.set(stats_tab_fixtures::kNow);
        useClock_.emplace(clock_);
        LineChartCard::setAnimationsEnabled(false);
        CategoryPieChart::setAnimationsEnabled(false);
        bed_->signIn(stats_tab_fixtures::kPhone, TestSession::tokenOnly());
        // The replies have to be scripted before the tab opens and the first load runs.
        stats_tab_fixtures::answerWeek(bed_->service());
        stats_ = std::make_unique<HomeStats>(stats_tab_fixtures::kPhone, bed_->loginManager());
        // Attached before the tab exists, so a toast raised while the page opens would be counted
        // too.
        toasts_.emplace(stats_.get(), &HomeStats::toastRequested);
        tab_ = new StatsTab(*stats_, {});
        // A failed check in init() makes Qt Test skip the case itself, so no case runs on a page
        // that did not open.
        QVERIFY(bed_->open(tab_));
        // Waits for the first load to finish, so that it does not run on into the steps of the
        // case.
        awaitTask(stats_->fetchChartData());
        QVERIFY(bar());
        QVERIFY(bar()->isVisible());
    }
    // The order matters: the bed with its page goes before the statistics the tab was built on,
    // the spy before its sender, and the clock override last.
    void cleanup() {
        bed_.reset();
        toasts_.reset();
        stats_.reset();
        useClock_.reset();
    }

    // "back" and "forward" are the expected enabled states of the arrows; an empty "compare" means
    // that no second line is shown.
    void titlesAndArrows_data() {
        QTest::addColumn<PeriodSetup>("setup");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("compare");
        QTest::addColumn<bool>("back");
        QTest::addColumn<bool>("forward");
        using M = ChartMode;
        const QDate may2023(2023, 5, 1);
        // Weeks run from Monday to Sunday and are cut at the month's edges. 1 March 2026 is a
        // Sunday, so week 1 is that single day, week 2 is 3/2~3/8 and week 3, with today in it, is
        // 3/9~3/15.
        QTest::newRow("this week") << PeriodSetup{} << "2026-3 第3周 3/9~3/15"
                                   << "" << true << false;
        QTest::newRow("one-day week") << PeriodSetup{.weekIndex = 1} << "2026-3 第1周 3/1~3/1"
                                      << "" << true << true;
        // Back is off although the week begins on 5/1, two days before the earliest record: what
        // counts is that the week contains 5/3, so nothing older can be reached.
        QTest::newRow("week holding the earliest record")
            << PeriodSetup{.earliest = true, .weekMonth = may2023, .weekIndex = 1} << "2023-5 第1周 5/1~5/7"
            << "" << false << true;
        // One week later back is on again, since the week before still holds the record.
        QTest::newRow("the week after it")
            << PeriodSetup{.earliest = true, .weekMonth = may2023, .weekIndex = 2} << "2023-5 第2周 5/8~5/14"
            << "" << true << true;
        QTest::newRow("today") << PeriodSetup{.mode = M::day} << "2026-03-11 周三"
                               << "" << true << false;
        QTest::newRow("the earliest record's day")
            << PeriodSetup{.mode = M::day, .earliest = true, .day = kStatsPeriodBarEarliest}
            << "2023-05-03 周三"
            << "" << false << true;
        QTest::newRow("this month") << PeriodSetup{.mode = M::month} << "2026年3月"
                                    << "" << true << false;
        QTest::newRow("month of the earliest record")
            << PeriodSetup{.mode = M::month, .earliest = true, .offset = -34} << "2023年5月"
            << "" << false << true;
        QTest::newRow("year of the earliest record")
            << PeriodSetup{.mode = M::year, .earliest = true, .offset = -3} << "2023年"
            << "" << false << true;
        // With no earliest record the floor is the year 2019, seven years before 2026; the dialog
        // shows the same limit as "2019~2026".
        QTest::newRow("2019 without an earliest record")
            << PeriodSetup{.mode = M::year, .offset = -7} << "2019年"
            << "" << false << true;
        // All mode has no neighbouring period, so both arrows are off.
        QTest::newRow("all") << PeriodSetup{.mode = M::all} << "全部数据"
                             << "" << false << false;
        // The compare period starts one month behind the current one, which gives February 2026.
        QTest::newRow("dual month, line")
            << PeriodSetup{.mode = M::month, .curve = CurveMode::dual} << "2026年3月"
            << "vs 2026年2月" << true << false;
        QTest::newRow("dual week, line") << PeriodSetup{.curve = CurveMode::dual} << "2026-3 第3周 3/9~3/15"
                                         << "vs 2026-3 第1周 3/1~3/1" << true << false;
        QTest::newRow("dual year, line") << PeriodSetup{.mode = M::year, .curve = CurveMode::dual} << "2026年"
                                         << "vs 2025年" << true << false;
        // The compare line belongs to the line chart, outside day and all mode.
        QTest::newRow("dual month, bars")
            << PeriodSetup{.mode = M::month, .curve = CurveMode::dual, .type = ChartType::bar} << "2026年3月"
            << "" << true << false;
        QTest::newRow("dual day") << PeriodSetup{.mode = M::day, .curve = CurveMode::dual}
                                  << "2026-03-11 周三"
                                  << "" << true << false;
        QTest::newRow("dual all") << PeriodSetup{.mode = M::all, .curve = CurveMode::dual} << "全部数据"
                                  << "" << false << false;
    }
    void titlesAndArrows() {
        QFETCH(PeriodSetup, setup);
        QFETCH(QString, title);
        QFETCH(QString, compare);
        QFETCH(bool, back);
        QFETCH(bool, forward);
        // The refresh inside apply() takes effect at once, so the comparisons below need no
        // polling.
        apply(setup);
        QCOMPARE(bar()->titleArea()->title(), title);
        QCOMPARE(bar()->titleArea()->compareLine(), compare);
        QCOMPARE(bar()->backArrow()->isEnabled(), back);
        QCOMPARE(bar()->forwardArrow()->isEnabled(), forward);
    }

    // An active arrow steps the period, redraws the title and reloads that period; a greyed one
    // ignores the click.
    void arrowsStepAndReload() {
        QSignalSpy navigated(stats_.get(), &HomeStats::navigated);
        click(bar()->backArrow());
        QCOMPARE(bar()->titleArea()->title(), QStringLiteral("2026-3 第2周 3/2~3/8"));
        QCOMPARE(navigated.size(), 1);
        // The title changes within the click, but the request may leave later, hence the polling
        // here and not above.
        QTRY_COMPARE(statsRequestsFor(QStringLiteral("2026-03-02"), QStringLiteral("2026-03-08")), 1);
        QVERIFY(bar()->forwardArrow()->isEnabled());

        click(bar()->forwardArrow());
        QCOMPARE(bar()->titleArea()->title(), QStringLiteral("2026-3 第3周 3/9~3/15"));
        QVERIFY(!bar()->forwardArrow()->isEnabled());
        QTest::mouseClick(bar()->forwardArrow(), Qt::LeftButton);
        // Gives any queued reaction to the greyed arrow a chance to run; without this the checks
        // below could pass merely by being early.
        QCoreApplication::processEvents();
        QCOMPARE(bar()->titleArea()->title(), QStringLiteral("2026-3 第3周 3/9~3/15"));
        // One step back and one forward make two; the click on the greyed arrow must not add a
        // third.
        QCOMPARE(navigated.size(), 2);
        QCOMPARE(stats_->period().weekIndex, 3);
        // 3/16~3/22 is the week a further step forward would have loaded.
        QCOMPARE(statsRequestsFor(QStringLiteral("2026-03-16"), QStringLiteral("2026-03-22")), 0);
    }

    // The title opens the jump dialog with the shown week; "取消" changes nothing.
    void titleOpensTheJumpDialog() {
        openDialog();
        QCOMPARE(dialogTitle(), QStringLiteral("跳转到"));
        QCOMPARE(edit(QStringLiteral("period_edit_year"))->text(), QStringLiteral("2026"));
        QCOMPARE(edit(QStringLiteral("period_edit_year"))->placeholderText(), QStringLiteral("2019~2026"));
        QCOMPARE(edit(QStringLiteral("period_edit_month"))->text(), QStringLiteral("3"));
        QCOMPARE(edit(QStringLiteral("period_edit_month"))->placeholderText(), QStringLiteral("1~12"));
        // Week mode has no day field, and a single curve has no compare group.
        QVERIFY(!edit(QStringLiteral("period_edit_day")));
        QVERIFY(!edit(QStringLiteral("period_edit_compare_year")));
        // March 2026 touches six weeks, from 3/1~3/1 to 3/30~3/31. The three that begin after
        // today are listed as well, so the list itself does not keep the future out.
        QCOMPARE(weeks()->count(), 6);
        QCOMPARE(weeks()->currentText(), QStringLiteral("第3周 3/9~3/15"));
        // Leaves a changed field behind, so that the cancel has something to discard.
        type(QStringLiteral("period_edit_month"), QStringLiteral("1"));
        click(bed_->find<QPushButton>(QStringLiteral("period_edit_cancel")));
        QTRY_VERIFY(!dialog());
        QCOMPARE(bar()->titleArea()->title(), QStringLiteral("2026-3 第3周 3/9~3/15"));
    }

    // Typed periods: a refusal shows its toast and keeps the dialog open with what was typed; a jump
    // closes it, retitles the bar and reloads the new period.
    void jumpDialog_data() {
        // An empty title marks a row that must not jump; its toast may be empty too. A row with a
        // title must close the dialog without a toast and load its range.
        QTest::addColumn<PeriodSetup>("setup");
        // The name is appended to "period_edit_". Fields a row leaves out keep what the dialog
        // filled in, so "day=12" alone means 12 March 2026.
        QTest::addColumn<QStringList>("fields");  // name=text
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("range");  // the reloaded range, "start end"
        using M = ChartMode;
        using L = QStringList;
        // Days past the end run on into the next month: February 2026 has 28 days, so day 30
        // becomes 2 March. The result lies before today and is accepted.
        QTest::newRow("day past the month's end")
            << PeriodSetup{.mode = M::day} << L{"year=2026", "month=2", "day=30"} << ""
            << "2026-03-02 周一"
            << "2026-03-02 2026-03-02";
        QTest::newRow("future day") << PeriodSetup{.mode = M::day} << L{"day=12"} << "不能跳转到未来"
                                    << ""
                                    << "";
        QTest::newRow("day before the earliest record")
            << PeriodSetup{.mode = M::day, .earliest = true} << L{"year=2023", "month=5", "day=2"}
            << "所选日期早于最早时间（2023年5月3日）"
            << ""
            << "";
        QTest::newRow("future month") << PeriodSetup{.mode = M::month} << L{"month=4"} << "不能跳转到未来"
                                      << ""
                                      << "";
        // A month is accepted when it contains the earliest record, and it loads whole: the range
        // starts on 5/1, not on 5/3.
        QTest::newRow("month of the earliest record")
            << PeriodSetup{.mode = M::month, .earliest = true} << L{"year=2023", "month=5"} << ""
            << "2023年5月"
            << "2023-05-01 2023-05-31";
        // With an earliest record the lower limit of the year is that record's year, 2023, and no
        // longer 2019.
        QTest::newRow("year out of range") << PeriodSetup{.mode = M::year, .earliest = true} << L{"year=2022"}
                                           << "年份超出有效范围（2023~2026）"
                                           << ""
                                           << "";
        QTest::newRow("year of the earliest record")
            << PeriodSetup{.mode = M::year, .earliest = true} << L{"year=2023"} << ""
            << "2023年"
            << "2023-01-01 2023-12-31";
        QTest::newRow("month 13") << PeriodSetup{.mode = M::month} << L{"month=13"}
                                  << "月份超出有效范围（1~12）"
                                  << ""
                                  << "";
        // The year passes the check, yet there is nothing to jump to: no toast, and the dialog
        // stays open.
        QTest::newRow("all mode with a valid year") << PeriodSetup{.mode = M::all} << L{"year=2025"} << ""
                                                    << ""
                                                    << "";
        QTest::newRow("all mode without a year")
            << PeriodSetup{.mode = M::all} << L{} << "年份超出有效范围（2019~2026）"
            << ""
            << "";
    }
    void jumpDialog() {
        QFETCH(PeriodSetup, setup);
        QFETCH(QStringList, fields);
        QFETCH(QString, toast);
        QFETCH(QString, title);
        QFETCH(QString, range);
        apply(setup);
        // Taken after apply(), so a refusal is measured against the row's own start and not
        // against the week from init().
        const QString before = bar()->titleArea()->title();
        openDialog();
        QCOMPARE(dialogTitle(), QStringLiteral("跳转到"));
        for (const QString& field : fields) {
            const QStringList parts = field.split(u'=');
            type(QStringLiteral("period_edit_") + parts[0], parts[1]);
        }
        confirm();
        if (title.isEmpty()) {
            QCOMPARE(toasts(), toast.isEmpty() ? QStringList() : QStringList{toast});
            QVERIFY(dialog() && dialog()->isVisible());
            // The typed text must stay as it was, so 13 is still there for the user to correct and
            // is not pulled back to 12.
            for (const QString& field : fields) {
                const QStringList parts = field.split(u'=');
                QCOMPARE(edit(QStringLiteral("period_edit_") + parts[0])->text(), parts[1]);
            }
            QCOMPARE(bar()->titleArea()->title(), before);
            return;
        }
        QTRY_VERIFY(!dialog());
        QCOMPARE(toasts(), QStringList());
        QCOMPARE(bar()->titleArea()->title(), title);
        const QStringList ends = range.split(u' ');
        QTRY_VERIFY(statsRequestsFor(ends[0], ends[1]) >= 1);
    }

    // In week mode the drop-down follows the typed month: a chosen week past its weeks becomes its
    // last week, and weeks that end before the earliest record are not offered.
    void weekDropDownFollowsTheMonth() {
        apply({.earliest = true, .weekMonth = QDate(2026, 3, 1), .weekIndex = 6});
        openDialog();
        QCOMPARE(weeks()->currentText(), QStringLiteral("第6周 3/30~3/31"));
        type(QStringLiteral("period_edit_month"), QStringLiteral("2"));
        // February 2026 also starts on a Sunday but ends on the 28th, so it has five weeks,
        // 2/1~2/1 to 2/23~2/28, and the chosen sixth falls back to the fifth. The list is already
        // rebuilt when setText() returns.
        QCOMPARE(weeks()->count(), 5);
        QCOMPARE(weeks()->currentText(), QStringLiteral("第5周 2/23~2/28"));

        type(QStringLiteral("period_edit_year"), QStringLiteral("2023"));
        // April 2023 ends on 4/30, before the record of 5/3, so no week is left and the drop-down
        // is disabled with its placeholder showing.
        type(QStringLiteral("period_edit_month"), QStringLiteral("4"));
        QCOMPARE(weeks()->count(), 0);
        QVERIFY(!weeks()->isEnabled());
        QCOMPARE(weeks()->placeholderText(), QStringLiteral("请选择周数"));
        // Week 1 of May ends on 5/7, after the record, so the list fills up again and is enabled.
        type(QStringLiteral("period_edit_month"), QStringLiteral("5"));
        QVERIFY(weeks()->isEnabled());
        QCOMPARE(weeks()->itemText(0), QStringLiteral("第1周 5/1~5/7"));
        QVERIFY(chooseComboEntry(weeks(), 0));
        confirm();
        QTRY_VERIFY(!dialog());
        QCOMPARE(bar()->titleArea()->title(), QStringLiteral("2023-5 第1周 5/1~5/7"));
        // The arrows agree: nothing before it, forward allowed.
        QVERIFY(!bar()->backArrow()->isEnabled());
        QVERIFY(bar()->forwardArrow()->isEnabled());
    }

    // With the dual curve both groups are checked before anything changes; then both periods are
    // written and the statistics reload once for them.
    void dualDialogSetsBothPeriods() {
        apply({.mode = ChartMode::month, .curve = CurveMode::dual});
        openDialog();
        QCOMPARE(dialogTitle(), QStringLiteral("设置对比周期"));
        QStringList captions;
        // The captions are compared as a list, so their order counts too: the current period
        // first, the compare period second.
        for (QLabel* label : dialog()->findChildren<QLabel*>(QStringLiteral("periodEditGroupLabel")))
            captions << label->text();
        QCOMPARE(captions, (QStringList{"曲线1（当前周期）", "曲线2（对比周期）"}));
        QCOMPARE(edit(QStringLiteral("period_edit_compare_year"))->text(), QStringLiteral("2026"));
        QCOMPARE(edit(QStringLiteral("period_edit_compare_month"))->text(), QStringLiteral("2"));

        // January 2026 is valid for curve 1, but May 2026 is in the future for curve 2. The
        // offsets checked after the refusal, still 0 and -1, show that the valid half was not
        // written on its own.
        type(QStringLiteral("period_edit_month"), QStringLiteral("1"));
        type(QStringLiteral("period_edit_compare_month"), QStringLiteral("5"));
        confirm();
        QCOMPARE(toasts(), QStringList{QStringLiteral("不能跳转到未来")});
        QVERIFY(dialog() && dialog()->isVisible());
        QCOMPARE(stats_->period().periodOffset, 0);
        QCOMPARE(stats_->period().dualPeriodOffset, -1);

        // Only the year is typed again. Month 5 and the January of curve 1 are still in the
        // dialog, so the second try means January 2026 against May 2025.
        type(QStringLiteral("period_edit_compare_year"), QStringLiteral("2025"));
        confirm();
        QTRY_VERIFY(!dialog());
        QCOMPARE(bar()->titleArea()->title(), QStringLiteral("2026年1月"));
        QCOMPARE(bar()->titleArea()->compareLine(), QStringLiteral("vs 2025年5月"));
        // The compare period's records.
        QTRY_VERIFY(statsRequestsFor(QStringLiteral("2025-05-01"), QStringLiteral("2025-05-31"),
                                     stats_tab_fixtures::kListPath) >= 1);
    }

    // A click beside the dialog closes it like "取消".
    void clickBesideCloses() {
        openDialog();
        type(QStringLiteral("period_edit_month"), QStringLiteral("1"));
        QWidget* window = bed_->window();
        // childAt() gives the topmost child at that point, so the click lands on whatever really
        // covers the window's corner; mapFrom() then turns the point into that widget's own
        // coordinates.
        QWidget* beside = window->childAt(QPoint(3, 3));
        QVERIFY(beside);
        QTest::mouseClick(beside, Qt::LeftButton, {}, beside->mapFrom(window, QPoint(3, 3)));
        QTRY_VERIFY(!dialog());
        QCOMPARE(bar()->titleArea()->title(), QStringLiteral("2026-3 第3周 3/9~3/15"));
        QCOMPARE(toasts(), QStringList());
    }
};

// Registers the class as a GUI test. The .moc include below is needed because a Q_OBJECT class is
// defined in a .cpp here, so its meta-object code has to be pulled in after it.
MOSS_GUI_TEST(TestStatsPeriodBar, ui)
#include "test_stats_period_bar.moc"
