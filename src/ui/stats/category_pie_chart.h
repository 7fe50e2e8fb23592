#pragma once

#include "core/stats/stats_series.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

class QLabel;
class CategoryPieLegend;
class CategoryPieView;

// The sections of a category pie: the totals as given, or with more than 15 the first 14 and
// "其他" holding the sum of the rest.
QList<CategoryTotal> pieSections(const QList<CategoryTotal>& totals);

// A section's share of `sum` in per cent with one decimal ("25.0"); "0.0" when sum is not above 0.
QString pieShareText(Money total, Money sum);

// A legend line: the category, " 元", the amount (chartLegendAmountText) and, after a space, the
// share in brackets (chartLegendPercentText).
QString pieLegendText(const CategoryTotal& section, Money sum);

// A category pie with its legend: one section per category in palette colour i mod 15 with a hole
// in the centre, each titled with its share; the section under the pointer (hovered or pressed) is
// drawn larger with a check badge, and a box tinted with the card's colour under the legend names
// its category, amount and share. Releasing, leaving the pie and new data clear the selection.
// Totals that are empty or sum to 0 or less show nothing.
class CategoryPieChart : public QWidget {
    Q_OBJECT
public:
    explicit CategoryPieChart(QColor cardColor, QWidget* parent = nullptr);
    ~CategoryPieChart() override;

    // Shows `totals` under the identity "pie_" + revision; a new identity or new totals make a new
    // pie with nothing selected, the same ones change nothing.
    void setTotals(const QList<CategoryTotal>& totals, int revision);
    bool isEmpty() const { return sections_.isEmpty(); }
    QString identity() const { return identity_; }
    const QList<CategoryTotal>& sections() const { return sections_; }
    Money sum() const { return sum_; }
    QStringList legendTexts() const;

    // The selected section, -1 for none.
    int selectedIndex() const { return selected_; }
    // The widget that takes the pointer over the pie.
    QWidget* pieBox() const;
    // A point in the middle of section i, in pieBox coordinates; none without such a section.
    std::optional<QPointF> sectionCenter(int index) const;
    // The box under the legend while a section is selected, and its texts.
    QWidget* selectionBox() const { return selectionBox_; }
    QString selectionText() const;

    // Whether new pies animate in (on by default; screenshots turn it off). Process-wide.
    static void setAnimationsEnabled(bool enabled);
    static void resetForTesting();

signals:
    void selectionChanged(int index);

private:
    friend class CategoryPieView;
    void select(int index);

    QColor cardColor_;
    QList<CategoryTotal> totals_;
    QList<CategoryTotal> sections_;
    Money sum_;
    QString identity_;
    int selected_ = -1;
    CategoryPieView* view_;
    CategoryPieLegend* legend_;
    QWidget* selectionBox_;
    QLabel* selectionIcon_;
    QLabel* selectionCategory_;
    QLabel* selectionAmount_;
    QLabel* selectionShare_;
};
