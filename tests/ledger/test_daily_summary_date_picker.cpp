/*
 * Drives the date picker dialog through a real window, with a fixed clock and a month loader whose
 * answers the test controls. Opening the picker starts a coroutine whose task is kept in the
 * fixture; the test then clicks or navigates, and awaiting that task gives the confirmed day or
 * nothing. Meanwhile the dialog asks the loader for months, and each request waits until the test
 * answers or fails it by its index. The clock, window, loader and task are built anew for each run
 * and torn down in a fixed order, because they refer to one another.
 */
#include "base/seam.h"
#include "support/await_task.h"
#include "support/fakes.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/kit/navigator.h"
#include "ui/ledger/daily_summary_date_picker.h"
#include "ui/shell/main_window.h"

#include <QCoro/QCoroFuture>
#include <QLabel>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <memory>

namespace {

// "Today" of every test: Monday 14 December 2026.
const QDate kDailySummaryDatePickerToday(2026, 12, 14);
const QDate kFirst(1970, 1, 1);

// The future is taken by value, so the coroutine frame owns it while suspended and the caller's
// copy may go away.
QCoro::Task<DailySummaries> awaitSums(QFuture<DailySummaries> sums) {
    co_return co_await sums;
}

// A month loader the test answers by hand, one call at a time.
class ScriptedLoader {
public:
    // Gives every request still waiting an empty result. Destroying an unfinished QPromise would
    // cancel its future instead, and the waiting coroutine would have no result to read.
    ~ScriptedLoader() {
        for (const auto& promise : pending_)
            if (!promise->future().isFinished()) finish(*promise, {});
    }
    // The returned function captures this, so the ScriptedLoader must outlive whatever holds it.
    // Each request is recorded before its future is handed out, and stays pending until answer(),
    // fail() or the destructor.
    MonthSummaryLoader loader() {
        return [this](int year, int month) {
            calls_.append(QDate(year, month, 1));
            auto promise = std::make_shared<QPromise<DailySummaries>>();
            promise->start();
            pending_.append(promise);
            return awaitSums(promise->future());
        };
    }
    // The months asked for, as their first days.
    const QList<QDate>& calls() const { return calls_; }
    // The index counts requests from zero and is not checked here, so wait until calls() has grown
    // far enough before answering.
    void answer(int call, DailySummaries sums) { finish(*pending_[call], std::move(sums)); }
    // The stored exception is rethrown where the future is awaited, so the dialog meets a load
    // that throws, not an empty month. finish() is still needed to end the future.
    void fail(int call) {
        pending_[call]->setException(std::make_exception_ptr(QUnhandledException()));
        pending_[call]->finish();
    }

private:
    static void finish(QPromise<DailySummaries>& promise, DailySummaries sums) {
        promise.addResult(std::move(sums));
        promise.finish();
    }
    // Grows in step with pending_: entry n of both lists belongs to the same request.
    QList<QDate> calls_;
    // Shared pointers, because QPromise can be moved but not copied, while copying a QList may
    // copy its elements.
    QList<std::shared_ptr<QPromise<DailySummaries>>> pending_;
};

// Expense comes first, then income. The parse results are dereferenced unchecked, so pass only
// literals that Money can parse.
DaySummary sums(const char* expense, const char* income) {
    return {*Money::parse(QString::fromLatin1(expense)), *Money::parse(QString::fromLatin1(income))};
}

// The cells of the grid, blanks as "", days as "<day>" and their lines.
QStringList drawn(const DailySummaryMonthGrid* grid) {
    QStringList out;
    for (const auto& cell : grid->cells()) {
        if (!cell) {
            out.append(QString());
            continue;
        }
        // Once either line is set the slash is written too: "1 -35.5/" is a day with an expense
        // only, "2 /+1200" one with an income only. A day with neither is just its number.
        QString text = QString::number(cell->date.day());
        if (!cell->expenseLine.isEmpty() || !cell->incomeLine.isEmpty())
            text += u' ' + cell->expenseLine + u'/' + cell->incomeLine;
        out.append(text);
    }
    return out;
}

// Returns a copy taken at the time of the call, so fetch the cell again after a click or a load. A
// day the grid does not show gives nullopt, which callers that dereference directly must avoid.
std::optional<DailySummaryDayCell> cellOf(const DailySummaryMonthGrid* grid, QDate day) {
    for (const auto& cell : grid->cells())
        if (cell && cell->date == day) return cell;
    return std::nullopt;
}

}  // namespace

// The date picker with each day's sums: its month grid, its bounds, the month loads it asks for one
// at a time, and what it answers.
class TestDailySummaryDatePicker : public QObject {
    Q_OBJECT

    FakeClock clock_{QDateTime(kDailySummaryDatePickerToday, QTime(9, 30))};
    // QtTest runs all slots on one object. Optionals let init() and cleanup() build and destroy
    // these members around each run, in an order they choose.
    std::optional<ScopedOverride<Clock>> useClock_;
    std::optional<PageTestBed> bed_;
    std::optional<ScriptedLoader> loader_;
    // The picker's running task: set by open(), taken out by result(), dropped by cleanup() if a
    // test leaves the dialog open.
    std::optional<QCoro::Task<std::optional<QDate>>> result_;

    // Opens the picker as the records tab does: from 1970 up to now, on `selected`.
    DailySummaryDatePickerDialog* open(QDate selected, DailySummaries initial = {},
                                       QDate last = kDailySummaryDatePickerToday) {
        // With today selected, 15:20 is later than the 09:30 of the last date, yet today must
        // still be selectable and be the answer. Bounds therefore have to go by day, not by time.
        result_.emplace(showDailySummaryDatePicker(
            bed_->navigator()->top(), QDateTime(kFirst, QTime(0, 0)), QDateTime(selected, QTime(15, 20)),
            QDateTime(last, QTime(9, 30)), loader_->loader(), std::move(initial)));
        // Callers check the pointer with QVERIFY before using it.
        return bed_->find<DailySummaryDatePickerDialog>();
    }
    // Waits for the picker to answer, so call it after a button has closed the dialog. It empties
    // result_ first, which allows one call per open().
    std::optional<QDate> result() {
        auto task = std::move(*result_);
        result_.reset();
        return awaitTask(std::move(task));
    }
    // The rectangle is in the grid's own coordinates, as mouseClick expects. The day must be in
    // the month shown; a failed QVERIFY leaves only this helper, not the calling slot.
    void click(DailySummaryDatePickerDialog* dialog, QDate day) {
        const QRect rect = dialog->grid()->cellRect(day);
        QVERIFY(!rect.isEmpty());
        QTest::mouseClick(dialog->grid(), Qt::LeftButton, {}, rect.center());
    }

private slots:
    void init() {
        // The clock is replaced before the window is built, so nothing in it can start with the
        // real date.
        useClock_.emplace(clock_);
        bed_.emplace();
        loader_.emplace();
        QVERIFY(bed_->open());
    }
    void cleanup() {
        // The task and the window go first, because the dialog may still hold the loader function,
        // which points into loader_. The clock override goes last, so teardown still sees the
        // fixed date.
        result_.reset();
        bed_.reset();
        loader_.reset();
        useClock_.reset();
    }

    void monthLayoutStartsOnMonday_data() {
        // Any day may stand for its month: rows pass 10 February and 30 November as well as first
        // days.
        QTest::addColumn<QDate>("month");
        QTest::addColumn<int>("blanks");
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("rows");
        QTest::newRow("starts on a Monday: no blank") << QDate(2026, 6, 1) << 0 << 30 << 5;
        QTest::newRow("February of a common year from a Monday: four rows")
            << QDate(2027, 2, 10) << 0 << 28 << 4;
        // 6 blanks and 30 days make 36 cells, one more than five rows of seven hold, hence the
        // sixth row.
        QTest::newRow("starts on a Sunday: six blanks") << QDate(2026, 11, 30) << 6 << 30 << 6;
        QTest::newRow("leap February from a Thursday") << QDate(2024, 2, 29) << 3 << 29 << 5;
        QTest::newRow("January 1970 from a Thursday") << QDate(1970, 1, 1) << 3 << 31 << 5;
    }
    void monthLayoutStartsOnMonday() {
        QFETCH(QDate, month);
        QFETCH(int, blanks);
        QFETCH(int, days);
        QFETCH(int, rows);
        const DailySummaryMonthLayout layout = dailySummaryMonthLayout(month);
        QCOMPARE(layout.leadingBlanks, blanks);
        QCOMPARE(layout.days, days);
        QCOMPARE(layout.rows, rows);
    }

    void amountTextDropsZeroDecimals_data() {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << "12"
                               << "12";
        QTest::newRow("one decimal") << "12.5"
                                     << "12.5";
        QTest::newRow("two decimals") << "12.34"
                                      << "12.34";
        // Rounding half to even would give 0.12 here.
        QTest::newRow("rounded half away from zero") << "0.125"
                                                     << "0.13";
        // Decimals are dropped after rounding: 9.999 becomes 10.00, then 10.
        QTest::newRow("rounds up to a whole") << "9.999"
                                              << "10";
        QTest::newRow("no separators") << "123456.7"
                                       << "123456.7";
    }
    void amountTextDropsZeroDecimals() {
        QFETCH(QString, amount);
        QFETCH(QString, text);
        QCOMPARE(dailySummaryAmountText(*Money::parse(amount)), text);
    }

    void gridShowsTheMonthWithItsSums() {
        DailySummaries initial;
        // The keys are ISO dates, and the four days cover expense only, income only, both, and
        // neither.
        initial.insert(QStringLiteral("2026-12-01"), sums("35.5", "0"));
        initial.insert(QStringLiteral("2026-12-02"), sums("0", "1200"));
        initial.insert(QStringLiteral("2026-12-03"), sums("12", "8.25"));
        initial.insert(QStringLiteral("2026-12-04"), sums("0", "0"));
        auto* dialog = open(QDate(2026, 12, 3), initial);
        QVERIFY(dialog);
        QCOMPARE(dialog->selectedLabel()->text(), QStringLiteral("2026年12月3日 周四"));
        QCOMPARE(dialog->monthLabel()->text(), QStringLiteral("2026年12月"));

        // December 2026 starts on a Tuesday: one blank, 31 days, five rows of seven.
        const QStringList cells = drawn(dialog->grid());
        QCOMPARE(cells.size(), 35);
        QCOMPARE(cells.mid(0, 5), (QStringList{"", "1 -35.5/", "2 /+1200", "3 -12/+8.25", "4"}));
        // 1 blank and 31 days fill 32 of the 35 cells; the last three are blanks as well.
        QCOMPARE(cells.last(), QString());
        // With one leading blank, a day's index equals its number.
        QCOMPARE(cells[31], QStringLiteral("31"));

        const auto selected = cellOf(dialog->grid(), QDate(2026, 12, 3));
        QVERIFY(selected->selected && !selected->today);
        const auto today = cellOf(dialog->grid(), kDailySummaryDatePickerToday);
        QVERIFY(today->today && !today->selected && !today->disabled);
        // Days after the last date are grey and do not react.
        QVERIFY(cellOf(dialog->grid(), kDailySummaryDatePickerToday.addDays(1))->disabled);
        // The click lands on 15 December, one day past the limit, and the selection must stay on
        // the 3rd.
        click(dialog, kDailySummaryDatePickerToday.addDays(1));
        QCOMPARE(dialog->selectedDate(), QDate(2026, 12, 3));
        click(dialog, QDate(2026, 12, 9));
        QCOMPARE(dialog->selectedDate(), QDate(2026, 12, 9));
        QCOMPARE(dialog->selectedLabel()->text(), QStringLiteral("2026年12月9日 周三"));
        QVERIFY(cellOf(dialog->grid(), QDate(2026, 12, 9))->selected);

        dialog->confirmButton()->click();
        QCOMPARE(result(), std::optional<QDate>(QDate(2026, 12, 9)));
    }

    void cancelAnswersNothingAfterOtherDaysWereSelected() {
        auto* dialog = open(QDate(2026, 12, 3));
        QVERIFY(dialog);
        // Selecting a day changes only the dialog; the day becomes the answer on confirm, so
        // cancelling must still give nullopt.
        click(dialog, QDate(2026, 12, 10));
        dialog->cancelButton()->click();
        QCOMPARE(result(), std::nullopt);
    }

    void aClickBesideItDoesNotCloseIt() {
        auto* dialog = open(QDate(2026, 12, 3));
        QVERIFY(dialog);
        // The point lies near the window's top left corner, beside the dialog.
        QTest::mouseClick(bed_->window(), Qt::LeftButton, {}, QPoint(3, 3));
        QVERIFY(!dialog->isClosed());
        // The task must still be waiting too: an open dialog whose picker had already answered
        // would be just as wrong.
        QVERIFY(result_->isReady() == false);
    }

    void movesStayWithinTheBounds() {
        // The last date's month: no move forward, days after today grey.
        auto* dialog = open(kDailySummaryDatePickerToday);
        QVERIFY(dialog);
        QVERIFY(!dialog->nextMonthButton()->isEnabled());
        QVERIFY(!dialog->nextYearButton()->isEnabled());
        // A disabled button ignores click(), but goNextYear() bypasses the button, so the dialog
        // has to check the bound itself.
        dialog->nextMonthButton()->click();
        dialog->goNextYear();
        QCOMPARE(dialog->visibleMonth(), QDate(2026, 12, 1));

        dialog->prevYearButton()->click();
        QCOMPARE(dialog->visibleMonth(), QDate(2025, 12, 1));
        dialog->goPrevMonth();
        dialog->goPrevMonth();
        QCOMPARE(dialog->visibleMonth(), QDate(2025, 10, 1));
        // A year on from a month later in the year than the last date's month lands on that month.
        dialog->goNextYear();
        QCOMPARE(dialog->visibleMonth(), QDate(2026, 10, 1));
        // Two steps reach December 2026, the last month allowed. A year back and a year on then
        // shows that the bound itself can be reached by a year step.
        dialog->goNextMonth();
        dialog->goNextMonth();
        dialog->goPrevYear();
        QCOMPARE(dialog->visibleMonth(), QDate(2025, 12, 1));
        dialog->goNextYear();
        QCOMPARE(dialog->visibleMonth(), QDate(2026, 12, 1));
    }

    void theFirstMonthAllowsNoMoveBack() {
        auto* dialog = open(QDate(1970, 1, 20));
        QVERIFY(dialog);
        QCOMPARE(dialog->visibleMonth(), QDate(1970, 1, 1));
        QVERIFY(!dialog->prevMonthButton()->isEnabled());
        QVERIFY(!dialog->prevYearButton()->isEnabled());
        // Called directly, past the disabled buttons, so the lower bound must hold inside these
        // methods too.
        dialog->goPrevMonth();
        dialog->goPrevYear();
        QCOMPARE(dialog->visibleMonth(), QDate(1970, 1, 1));
        dialog->goNextMonth();
        // In February 1970 one month back is January 1970, which is allowed, but a year back would
        // be February 1969, before the range.
        QVERIFY(dialog->prevMonthButton()->isEnabled());
        QVERIFY(!dialog->prevYearButton()->isEnabled());
        // From February 1971 a year back lands on January 1970, not before it.
        dialog->goNextYear();
        QCOMPARE(dialog->visibleMonth(), QDate(1971, 2, 1));
        dialog->goPrevYear();
        QCOMPARE(dialog->visibleMonth(), QDate(1970, 2, 1));
    }

    void aSelectedDayOutsideTheRangeOpensOnTheNearestMonth() {
        auto* late = open(QDate(2027, 3, 5));
        QVERIFY(late);
        // March 2027 is past the last date, so the dialog opens on that date's month; below, June
        // 1969 opens on January 1970 in the same way.
        QCOMPARE(late->visibleMonth(), QDate(2026, 12, 1));
        late->cancelButton()->click();
        // The answer is not needed, but awaiting it finishes the first picker before open()
        // replaces result_ and looks for a dialog again.
        result();
        auto* early = open(QDate(1969, 6, 5));
        QVERIFY(early);
        QCOMPARE(early->visibleMonth(), QDate(1970, 1, 1));
    }

    void loadsOneMonthAtATimeAndThenTheMonthShown() {
        auto* dialog = open(QDate(2026, 10, 8));
        QVERIFY(dialog);
        // The shown month is asked for once the dialog is up.
        QTRY_COMPARE(loader_->calls().size(), 1);
        QCOMPARE(loader_->calls().first(), QDate(2026, 10, 1));
        QVERIFY(dialog->isLoading());
        QVERIFY(dialog->progressBar()->isVisible());

        // Two months on while October loads: nothing more is asked until October is in.
        dialog->goNextMonth();
        dialog->goNextMonth();
        // Gives a wrongly started second load the chance to show up before the count is checked.
        QCoreApplication::processEvents();
        QCOMPARE(loader_->calls().size(), 1);

        DailySummaries october;
        october.insert(QStringLiteral("2026-10-08"), sums("20", "0"));
        loader_->answer(0, october);
        // Then the month shown, December, not November that was passed through.
        QTRY_COMPARE(loader_->calls().size(), 2);
        QCOMPARE(loader_->calls()[1], QDate(2026, 12, 1));
        QVERIFY(dialog->isLoading());
        // October's sums are kept although December is on screen by now.
        QCOMPARE(dialog->summaries().value(QStringLiteral("2026-10-08")), sums("20", "0"));

        DailySummaries december;
        december.insert(QStringLiteral("2026-12-14"), sums("3", "4"));
        loader_->answer(1, december);
        QTRY_VERIFY(!dialog->isLoading());
        QVERIFY(!dialog->progressBar()->isVisible());
        QCOMPARE(cellOf(dialog->grid(), kDailySummaryDatePickerToday)->expenseLine, QStringLiteral("-3"));
        QCOMPARE(cellOf(dialog->grid(), kDailySummaryDatePickerToday)->incomeLine, QStringLiteral("+4"));
        // Still two requests: November was skipped for good, and a finished load of the month
        // shown does not start another.
        QCOMPARE(loader_->calls().size(), 2);
    }

    void aLoadedMonthReplacesDaysItKnowsAndAFailedOneChangesNothing() {
        DailySummaries initial;
        initial.insert(QStringLiteral("2026-12-01"), sums("1", "0"));
        initial.insert(QStringLiteral("2026-12-02"), sums("2", "0"));
        auto* dialog = open(kDailySummaryDatePickerToday, initial);
        QVERIFY(dialog);
        // The month is requested even though the initial sums already cover some of its days.
        QTRY_COMPARE(loader_->calls().size(), 1);
        DailySummaries loaded;
        loaded.insert(QStringLiteral("2026-12-01"), sums("9", "0"));
        // The merge goes day by day: the 1st changes from 1 to 9, while the 2nd, absent from the
        // answer, keeps its 2.
        loader_->answer(0, loaded);
        QTRY_VERIFY(!dialog->isLoading());
        QCOMPARE(cellOf(dialog->grid(), QDate(2026, 12, 1))->expenseLine, QStringLiteral("-9"));
        QCOMPARE(cellOf(dialog->grid(), QDate(2026, 12, 2))->expenseLine, QStringLiteral("-2"));

        dialog->goPrevMonth();
        QTRY_COMPARE(loader_->calls().size(), 2);
        loader_->fail(1);
        QTRY_VERIFY(!dialog->isLoading());
        // The failed November load must leave both December days in place, and the loading state
        // must end as it does after a success.
        QCOMPARE(dialog->summaries().size(), 2);
        // The dialog still works: the month can be left and loaded again.
        dialog->goNextMonth();
        // December was already loaded by the first request, yet returning to it asks again.
        QTRY_COMPARE(loader_->calls().size(), 3);
    }

    void aLoadThatEndsAfterTheDialogClosedChangesNothing() {
        auto* dialog = open(kDailySummaryDatePickerToday);
        QVERIFY(dialog);
        QTRY_COMPARE(loader_->calls().size(), 1);
        dialog->confirmButton()->click();
        // From here on the dialog may be gone, so the test looks only at the loader.
        QCOMPARE(result(), std::optional<QDate>(kDailySummaryDatePickerToday));
        DailySummaries late;
        late.insert(QStringLiteral("2026-12-14"), sums("1", "1"));
        // Resumes the load that was waiting when the dialog closed. It must end quietly, without
        // touching the closed dialog or asking for another month.
        loader_->answer(0, late);
        QCoreApplication::processEvents();
        QCOMPARE(loader_->calls().size(), 1);
    }
};

// The .moc include that follows is needed because a Q_OBJECT class defined in a .cpp file has its
// meta-object code compiled into that same file.
MOSS_GUI_TEST(TestDailySummaryDatePicker, ui)
#include "test_daily_summary_date_picker.moc"
