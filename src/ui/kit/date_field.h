#pragma once

#include <QCoro/QCoroTask>
#include <QDate>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QPushButton;
class QToolButton;

struct DateFieldOptions {
    // Shown while no date is set.
    QString placeholder;
    // The object names of the date button and of the clear button.
    QString key;
    QString clearKey;
    // The clear button's tool tip; no clear button when empty.
    QString clearTip;
    // The line above the picker's calendar.
    QString helpText;
    // The days offered, asked each time the picker opens (the clock moves on).
    std::function<std::pair<QDate, QDate>()> range;
};

// A date as a chip ("yyyy-MM-dd", or the placeholder) that opens the date picker on the date set
// (else on the last day offered), with a small button that clears it. Emits picked() for every
// day picked, the same one again included, and cleared() when cleared; a cancelled picker changes
// nothing.
class DateField : public QWidget {
    Q_OBJECT
public:
    explicit DateField(DateFieldOptions options, QWidget* parent = nullptr);

    const std::optional<QDate>& date() const { return date_; }
    // Sets the date shown without emitting anything.
    void setDate(std::optional<QDate> date);
    QPushButton* button() const { return button_; }
    QToolButton* clearButton() const { return clear_; }

signals:
    void picked(QDate date);
    void cleared();

private:
    QCoro::Task<> pick();

    DateFieldOptions options_;
    std::optional<QDate> date_;
    QPushButton* button_;
    QToolButton* clear_ = nullptr;
};
