#include "support/calendar_clicks.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QTest>

QAbstractItemView* calendarDayView(const QCalendarWidget* calendar) {
    return calendar ? calendar->findChild<QAbstractItemView*>(QStringLiteral("qt_calendar_calendarview"))
                    : nullptr;
}

QRect calendarDayRect(const QCalendarWidget* calendar, QDate day) {
    QAbstractItemView* view = calendarDayView(calendar);
    if (!view || day.year() != calendar->yearShown() || day.month() != calendar->monthShown()) return {};
    // The grid shows the end of the month before (days above 21) and the start of the month after
    // (days below 15) around the shown month: a low day is its first cell with that number, a
    // high day its last.
    const QAbstractItemModel* model = view->model();
    const QString text = QString::number(day.day());
    QModelIndex found;
    for (int row = 0; row < model->rowCount(); ++row) {
        for (int column = 0; column < model->columnCount(); ++column) {
            const QModelIndex index = model->index(row, column);
            if (model->data(index, Qt::DisplayRole).toString() != text) continue;
            if (day.day() < 15 && found.isValid()) continue;
            found = index;
        }
    }
    return found.isValid() ? view->visualRect(found) : QRect();
}

void clickCalendarDay(QCalendarWidget* calendar, QDate day) {
    const QRect cell = calendarDayRect(calendar, day);
    if (cell.isEmpty()) qFatal("the calendar does not show %s", qPrintable(day.toString(Qt::ISODate)));
    QTest::mouseClick(calendarDayView(calendar)->viewport(), Qt::LeftButton, {}, cell.center());
}
