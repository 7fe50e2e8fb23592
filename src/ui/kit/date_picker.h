#pragma once

#include <QCoro/QCoroTask>
#include <QDate>
#include <QString>
#include <optional>

class QWidget;

// What the date picker offers.
struct DatePickerOptions {
    // The line above the calendar.
    QString helpText;
    // The selectable days, both included.
    QDate firstDate;
    QDate lastDate;
    // Selected when the picker opens (brought into the selectable days).
    QDate initialDate;
};

// A centred dialog with a month calendar ("datePickerCalendar") and the buttons "取消" and "确定"
// ("datePickerConfirm"): the picked day, or nothing when the user cancelled or clicked beside it.
// A double click on a day picks it at once.
QCoro::Task<std::optional<QDate>> showDatePicker(QWidget* parent, DatePickerOptions options);
