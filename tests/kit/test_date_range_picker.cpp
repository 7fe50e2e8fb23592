/*
 * Opens the date range picker over a page with the clock held still, drives its two side-by-side
 * calendars with mouse and keys, and checks the summary line, the confirm button, the month
 * headings and the final answer. A test calls open(), which starts the picker in a coroutine and
 * returns once the dialog is found; the coroutine later stores the answer in result_ and raises
 * resolved_. Tests that end the dialog wait for resolved_ before they read result_.
 */
#include "base/clock.h"
#include "base/seam.h"
#include "base/spawn.h"
#include "support/calendar_clicks.h"
#include "support/fakes.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/kit/date_range_picker.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/navigator.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

using DateRangePickerResult = std::optional<std::pair<QDate, QDate>>;

// One step of a user: a click on a day of one of the two months, or Enter after moving the
// keyboard there with the arrow keys.
struct DateRangeGesture {
    enum Kind { click, enter } kind;
    // Picks the calendar the gesture goes to: false for the left month, true for the right one.
    bool secondMonth;
    QDate day;
};

}  // namespace

// QFETCH and addColumn need the list known to the meta-type system, and the macro has to stand at
// global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(QList<DateRangeGesture>)

// The range picker answers a user's clicks and keys, and heads each month with the month it shows.
class TestDateRangePicker : public QObject {
    Q_OBJECT
    std::optional<PageTestBed> bed_;
    std::optional<FakeClock> clock_;
    // Built from clock_ in init() and dropped before it in cleanup(), so the override does not
    // outlast the clock it was given.
    std::optional<ScopedOverride<Clock>> useClock_;
    DateRangePickerResult result_;
    // Tells a cancelled picker from one still open, since result_ is empty in both cases.
    bool resolved_ = false;

    AppDialog* picker() const { return bed_->find<AppDialog>(QStringLiteral("dateRangePicker")); }
    QCalendarWidget* month(bool second) const {
        return picker()->findChild<QCalendarWidget*>(second ? QStringLiteral("dateRangeEndMonth")
                                                            : QStringLiteral("dateRangeStartMonth"));
    }
    QString summary() const {
        return picker()->findChild<QLabel*>(QStringLiteral("dateRangeSummary"))->text();
    }
    QString title(bool second) const {
        const auto* label = picker()->findChild<QLabel*>(second ? QStringLiteral("dateRangeEndMonthTitle")
                                                                : QStringLiteral("dateRangeStartMonthTitle"));
        // A missing label gives an empty string, so a comparison fails with readable output
        // instead of dereferencing null.
        return label ? label->text() : QString();
    }
    QPushButton* confirm() const {
        return picker()->findChild<QPushButton*>(QStringLiteral("dateRangeConfirm"));
    }

    // Clears the last answer, starts the picker and waits until it can be found. The picker is
    // still unanswered on return.
    void open(DateRangePickerOptions options) {
        result_.reset();
        resolved_ = false;
        // The lambda captures nothing and gets what it needs as parameters. A coroutine keeps its
        // parameters in its frame, while captures live in the lambda object, which is gone after
        // this statement although the coroutine is still suspended.
        spawn(
            [](TestDateRangePicker* self, QWidget* parent, DateRangePickerOptions o) -> QCoro::Task<> {
                self->result_ = co_await showDateRangePicker(parent, o);
                // Set after result_, so whoever sees the flag also sees the answer.
                self->resolved_ = true;
            }(this, bed_->navigator(), std::move(options)),
            QStringLiteral("日期范围测试"));
        QTRY_VERIFY(picker());
    }

    // Moves the keyboard's day to `day` with arrow keys, as a user does, then presses Enter.
    void enterDay(QCalendarWidget* calendar, QDate day) {
        QAbstractItemView* view = calendarDayView(calendar);
        view->setFocus(Qt::TabFocusReason);
        // Goes by weeks while at least seven days remain, then by single days. A target 17 days
        // back takes Up at -17 and -10, then Left at -3, -2 and -1. The guard stops after 60 keys,
        // so a calendar that ignores them fails the comparison below instead of looping forever.
        for (int guard = 0; calendar->selectedDate() != day && guard < 60; ++guard) {
            const qint64 apart = calendar->selectedDate().daysTo(day);
            const Qt::Key key = apart >= 7    ? Qt::Key_Down
                                : apart <= -7 ? Qt::Key_Up
                                : apart > 0   ? Qt::Key_Right
                                              : Qt::Key_Left;
            QTest::keyClick(view, key);
        }
        QCOMPARE(calendar->selectedDate(), day);
        QTest::keyClick(view, Qt::Key_Return);
    }

private slots:
    void init() {
        // The row without bounds expects March 2026 on the left, which is this clock's month. With
        // the real clock its result would change from month to month.
        clock_.emplace(QDateTime(QDate(2026, 3, 20), QTime(10, 0)));
        useClock_.emplace(*clock_);
        bed_.emplace();
        QVERIFY(bed_->open());
    }
    void cleanup() {
        // Takes things down in the reverse order of init(), so the page still has the fake clock
        // while it closes.
        bed_.reset();
        useClock_.reset();
        clock_.reset();
    }

    void gesturesPickTheRange_data() {
        QTest::addColumn<QList<DateRangeGesture>>("gestures");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        using G = DateRangeGesture;
        // The summary still asks for an end, yet confirming is allowed and returns the start as
        // both ends.
        QTest::newRow("one click: a start, taken as one day")
            << QList<G>{{G::click, false, QDate(2026, 2, 10)}} << "2026/2/10 ~ 请选择结束日期"
            << QDate(2026, 2, 10) << QDate(2026, 2, 10);
        QTest::newRow("two clicks across the months")
            << QList<G>{{G::click, false, QDate(2026, 2, 10)}, {G::click, true, QDate(2026, 3, 4)}}
            << "2026/2/10 ~ 2026/3/4" << QDate(2026, 2, 10) << QDate(2026, 3, 4);
        // March 5 becomes the start. February 20 lies before it, so it replaces the start instead
        // of closing the range, and March 1 then ends it: 2/20 to 3/1.
        QTest::newRow("a day before the start begins again")
            << QList<G>{{G::click, true, QDate(2026, 3, 5)},
                        {G::click, false, QDate(2026, 2, 20)},
                        {G::click, true, QDate(2026, 3, 1)}}
            << "2026/2/20 ~ 2026/3/1" << QDate(2026, 2, 20) << QDate(2026, 3, 1);
        QTest::newRow("Enter on the keyboard's day")
            << QList<G>{{G::enter, false, QDate(2026, 2, 3)}, {G::enter, false, QDate(2026, 2, 17)}}
            << "2026/2/3 ~ 2026/2/17" << QDate(2026, 2, 3) << QDate(2026, 2, 17);
    }
    void gesturesPickTheRange() {
        QFETCH(QList<DateRangeGesture>, gestures);
        QFETCH(QString, summary);
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        // A last day in March puts February on the left and March on the right, the months the
        // rows click in.
        open({.firstDate = QDate(2026, 1, 5), .lastDate = QDate(2026, 3, 20)});
        // Needs this-> because the fetched column of the same name hides the method.
        QCOMPARE(this->summary(), QStringLiteral("请选择开始日期"));
        QVERIFY(!confirm()->isEnabled());
        for (const DateRangeGesture& g : gestures) {
            QCalendarWidget* calendar = month(g.secondMonth);
            if (g.kind == DateRangeGesture::enter) {
                enterDay(calendar, g.day);
                continue;
            }
            clickCalendarDay(calendar, g.day);
        }
        QCOMPARE(this->summary(), summary);
        QVERIFY(confirm()->isEnabled());
        QTest::mouseClick(confirm(), Qt::LeftButton);
        QTRY_VERIFY(resolved_);
        QCOMPARE(result_, DateRangePickerResult(std::pair(start, end)));
    }

    void aDoubleClickTakesItsDay() {
        open({.firstDate = QDate(2026, 1, 5), .lastDate = QDate(2026, 3, 20)});
        // As the window system delivers it: press, release, the double click, release.
        QWidget* viewport = calendarDayView(month(true))->viewport();
        const QPoint at = calendarDayRect(month(true), QDate(2026, 3, 2)).center();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
        // Had the second press counted as the end, the summary would show a finished range. It
        // still asks for an end, so the double click set the start alone.
        QCOMPARE(summary(), QStringLiteral("2026/3/2 ~ 请选择结束日期"));
        QVERIFY(confirm()->isEnabled());
    }

    void daysOutsideTheBoundsAreNotTaken() {
        open({.firstDate = QDate(2026, 2, 10), .lastDate = QDate(2026, 3, 20)});
        // Each click misses its bound by one day: February 9 against a first day of the 10th,
        // March 21 against a last day of the 20th.
        clickCalendarDay(month(false), QDate(2026, 2, 9));
        clickCalendarDay(month(true), QDate(2026, 3, 21));
        QCOMPARE(summary(), QStringLiteral("请选择开始日期"));
        QVERIFY(!confirm()->isEnabled());
        QTest::keyClick(picker(), Qt::Key_Escape);
        // The empty result below proves nothing without this wait, as open() already left result_
        // empty.
        QTRY_VERIFY(resolved_);
        QCOMPARE(result_, DateRangePickerResult());
    }

    void eachMonthIsHeadedWithTheMonthItShows_data() {
        QTest::addColumn<QDate>("firstDate");
        QTest::addColumn<QDate>("lastDate");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        // These rows fix which months open. The last day's month goes on the right with the one
        // before it on the left, unless both bounds share a month: then that month is on the left
        // and the next one beside it. Both bounded rows cross a year's end, so the year in the
        // heading has to change too.
        QTest::newRow("every day in December: January of the next year beside it")
            << QDate(2026, 12, 1) << QDate(2026, 12, 14) << "2026年12月"
            << "2027年1月";
        QTest::newRow("the last day in January: December of the year before on the left")
            << QDate(2025, 6, 1) << QDate(2026, 1, 14) << "2025年12月"
            << "2026年1月";
        QTest::newRow("no bounds") << QDate() << QDate() << "2026年3月"
                                   << "2026年4月";
    }
    void eachMonthIsHeadedWithTheMonthItShows() {
        QFETCH(QDate, firstDate);
        QFETCH(QDate, lastDate);
        QFETCH(QString, left);
        QFETCH(QString, right);
        open({.firstDate = firstDate, .lastDate = lastDate});
        QCOMPARE(title(false), left);
        QCOMPARE(title(true), right);
        for (bool second : {false, true}) {
            const QCalendarWidget* calendar = month(second);
            // Builds the heading from the calendar's own state, so a correct label over a calendar
            // showing another month fails. Months are not padded: March reads 3, not 03.
            QCOMPARE(QStringLiteral("%1年%2月").arg(calendar->yearShown()).arg(calendar->monthShown()),
                     title(second));
        }
    }

    void theArrowsTurnBothMonthsWithinTheBounds() {
        open({.firstDate = QDate(2025, 11, 20), .lastDate = QDate(2026, 3, 20)});
        QCOMPARE(title(false), QStringLiteral("2026年2月"));
        QCOMPARE(title(true), QStringLiteral("2026年3月"));
        auto* next = picker()->findChild<QToolButton*>(QStringLiteral("dateRangeNextMonth"));
        auto* previous = picker()->findChild<QToolButton*>(QStringLiteral("dateRangePrevMonth"));
        // The right side already shows the last day's month, so there is nothing later to turn to.
        QVERIFY(!next->isEnabled());
        QTest::mouseClick(previous, Qt::LeftButton);
        QCOMPARE(title(false), QStringLiteral("2026年1月"));
        QCOMPARE(title(true), QStringLiteral("2026年2月"));
        QCOMPARE(month(true)->monthShown(), 2);
        QVERIFY(next->isEnabled());
        // A year back stops at the first day's month.
        QTest::mouseClick(picker()->findChild<QToolButton*>(QStringLiteral("dateRangePrevYear")),
                          Qt::LeftButton);
        // From January 2026 a full year back would be January 2025, before the first day of
        // 2025-11-20, so the left side stops at November and the right side follows with December.
        QCOMPARE(title(false), QStringLiteral("2025年11月"));
        QCOMPARE(title(true), QStringLiteral("2025年12月"));
        QVERIFY(!previous->isEnabled());
        // Checks that the calendar still takes clicks after turning; the 25th lies inside the
        // bound of the 20th.
        clickCalendarDay(month(false), QDate(2025, 11, 25));
        QCOMPARE(summary(), QStringLiteral("2025/11/25 ~ 请选择结束日期"));
    }
};

MOSS_GUI_TEST(TestDateRangePicker, ui)
#include "test_date_range_picker.moc"
