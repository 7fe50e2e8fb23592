/*
 * Takes one date field through a single long test on a live page: empty, a day confirmed, the
 * picker reopened and cancelled, then cleared. The steps depend on their order, because both
 * signal spies count from the start and the cancel step expects the day confirmed before it.
 */
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/kit/date_field.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/navigator.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

// A date chip that opens the picker on its day and says what was picked or cleared.
class TestDateField : public QObject {
    Q_OBJECT
    std::optional<PageTestBed> bed_;

    // Looks the calendar up afresh at each call, so the waits below can poll it until the picker
    // is up.
    QCalendarWidget* calendar() const {
        return bed_->find<QCalendarWidget>(QStringLiteral("datePickerCalendar"));
    }

private slots:
    void init() {
        bed_.emplace();
        QVERIFY(bed_->open());
    }
    void cleanup() { bed_.reset(); }

    void picksClearsAndCancels() {
        auto* page = new QWidget();
        auto* field =
            new DateField({.placeholder = QStringLiteral("全部日期"),
                           .key = QStringLiteral("day"),
                           .clearKey = QStringLiteral("dayClear"),
                           .clearTip = QStringLiteral("清除日期筛选"),
                           .helpText = QStringLiteral("选一天"),
                           .range = [] { return std::pair(QDate(2026, 11, 1), QDate(2026, 11, 30)); }},
                          page);
        bed_->push(page);
        QSignalSpy picked(field, &DateField::picked);
        QSignalSpy cleared(field, &DateField::cleared);
        QCOMPARE(field->button()->text(), QStringLiteral("全部日期"));
        // Asks whether the button would show if the page did, which does not depend on the window
        // being on screen.
        QVERIFY(!field->clearButton()->isVisibleTo(page));

        field->button()->click();
        QTRY_VERIFY(calendar());
        QCOMPARE(bed_->find<AppDialog>()->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(),
                 QStringLiteral("选一天"));
        QCOMPARE(calendar()->minimumDate(), QDate(2026, 11, 1));
        // Without a date it opens on the last day offered.
        QCOMPARE(calendar()->selectedDate(), QDate(2026, 11, 30));
        calendar()->setSelectedDate(QDate(2026, 11, 5));
        bed_->find<QPushButton>(QStringLiteral("datePickerConfirm"))->click();
        QTRY_COMPARE(picked.size(), 1);
        QCOMPARE(picked[0][0].toDate(), QDate(2026, 11, 5));
        QCOMPARE(field->button()->text(), QStringLiteral("2026-11-05"));
        QVERIFY(field->clearButton()->isVisibleTo(page));

        // Cancelled: nothing.
        QTRY_VERIFY(!bed_->find<AppDialog>());
        // The wait above matters here: with the first dialog still around, the lookups could find
        // the old calendar instead of the new one.
        field->button()->click();
        QTRY_VERIFY(calendar());
        QCOMPARE(calendar()->selectedDate(), QDate(2026, 11, 5));
        bed_->find<QPushButton>(QStringLiteral("dialogCancel"))->click();
        QTRY_VERIFY(!bed_->find<AppDialog>());
        // Still 1 from the confirmed pick, so cancelling emitted nothing.
        QCOMPARE(picked.size(), 1);

        field->clearButton()->click();
        // Compared without waiting, so the signal has to come within the click itself.
        QCOMPARE(cleared.size(), 1);
        QCOMPARE(field->date(), std::optional<QDate>());
        QCOMPARE(field->button()->text(), QStringLiteral("全部日期"));
    }
};

MOSS_GUI_TEST(TestDateField, ui)
#include "test_date_field.moc"
