#pragma once

#include "base/money.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

// One row of the default table: an expense category, its default monthly threshold and the
// Material icon its row shows.
struct ExpenseThresholdDefault {
    QString category;
    qint64 yuan = 0;
    QString icon;
};

// The 34 default expense categories, in the order in which a threshold map that lacks them gets
// them.
const QList<ExpenseThresholdDefault>& expenseThresholdDefaults();
// The table's value of the category; none for a category outside the table.
std::optional<Money> defaultExpenseThreshold(const QString& category);
// The threshold a custom category starts with (and is reset to).
Money customExpenseThreshold();
// The row icon: the table's, "label_outline" for a category outside it.
QString expenseThresholdIcon(const QString& category);

// Monthly thresholds per expense category, in insertion order. A value keeps its place when it is
// changed.
class ExpenseThresholds {
public:
    bool isEmpty() const { return entries_.isEmpty(); }
    qsizetype size() const { return entries_.size(); }
    bool contains(const QString& category) const { return index_.contains(category); }
    std::optional<Money> value(const QString& category) const;
    const QList<QPair<QString, Money>>& entries() const { return entries_; }
    QStringList categories() const;

    // Changes the value in place, or appends the category.
    void set(const QString& category, Money value);
    void remove(const QString& category);

    // The sum of every value.
    Money total() const;

    // The wire and file forms are in expense_thresholds_wire.h.

    bool operator==(const ExpenseThresholds& other) const { return entries_ == other.entries_; }

private:
    QList<QPair<QString, Money>> entries_;
    QHash<QString, qsizetype> index_;
};

// The map a threshold screen shows, made from what was read (the service's map, the local file's,
// or nothing): every default category it lacks is appended with its default, in table order; then,
// when the user's custom categories are known, every category that is neither a default nor a
// custom one is dropped and every custom one it lacks is appended with customExpenseThreshold().
// When they could not be read (none), nothing is dropped, so that a later save does not lose the
// thresholds of custom categories.
ExpenseThresholds completeExpenseThresholds(ExpenseThresholds read, const std::optional<QStringList>& custom);

// Spending per category this month, in yuan.
using MonthlySpent = QHash<QString, Money>;

// The sum of the spending of the categories that have a threshold; spending elsewhere is not
// counted.
Money totalSpentWithThreshold(const ExpenseThresholds& thresholds, const MonthlySpent& spent);

// The categories in row order: those with spending above 0, largest first (equal spending keeps
// map order), then the rest in map order.
QStringList expenseThresholdRowOrder(const ExpenseThresholds& thresholds, const MonthlySpent& spent);

// The spending query's "start" and "end" of the month of `day`: its first and last day as
// yyyy-MM-dd.
QPair<QString, QString> expenseMonthBounds(QDate day);
// The month number without padding and "月": "5月".
QString expenseMonthLabel(QDate day);

// A typed threshold: digits with at most one decimal point, at most twelve integer digits, not
// negative; none for anything else (an empty field included).
std::optional<Money> parseExpenseThresholdInput(const QString& text);
// The value rounded to whole yuan, half away from zero, without a decimal point: "1500", "13".
QString expenseThresholdWholeText(Money value);
