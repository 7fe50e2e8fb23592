#pragma once

#include <QCoro/QCoroTask>
#include <QDate>
#include <optional>
#include <utility>

class QWidget;

struct DateRangePickerOptions {
    QString title;
    // The selectable days, both included.
    QDate firstDate;
    QDate lastDate;
    // Shown selected when the picker opens; none opens without a range.
    std::optional<std::pair<QDate, QDate>> initialRange;
};

// A centred dialog with two months side by side ("dateRangeStartMonth", "dateRangeEndMonth"), in
// Chinese: the first click picks the start, the second the end (a day before the start begins
// again from it), the range between them marked; "确定" ("dateRangeConfirm") takes the range, a
// start alone as one day. Nothing when cancelled or clicked beside.
QCoro::Task<std::optional<std::pair<QDate, QDate>>> showDateRangePicker(QWidget* parent,
                                                                       DateRangePickerOptions options);
