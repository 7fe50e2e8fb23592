#pragma once

#include "core/stats/stats_controls.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QFrame>
#include <QString>
#include <QWidget>

class QLabel;
class StatsPillButton;

// The statistics tab's top control row: centred pills for the cumulative switch, the chart type
// and (with the line chart outside day and all mode) the comparison, and the leaderboard entry
// pinned to the right end while the user consented to leaderboards.
class StatsTopControlRow : public QWidget {
    Q_OBJECT
public:
    explicit StatsTopControlRow(QWidget* parent = nullptr);

    struct State {
        bool cumulativeMode = false;
        ChartType chartType = ChartType::line;
        bool curveSwitchShown = true;
        CurveMode curveMode = CurveMode::single;
        bool rankingShown = false;
    };
    void setState(const State& state);

    // The width the row can do with: compact pills and no balance at the left.
    QSize minimumSizeHint() const override;

    StatsPillButton* cumulativeButton() const { return cumulative_; }
    StatsPillButton* chartTypeButton() const { return chartType_; }
    StatsPillButton* curveButton() const { return curve_; }
    StatsPillButton* rankingEntry() const { return ranking_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

signals:
    void cumulativeTapped();
    void chartTypeTapped();
    void curveTapped();
    void rankingTapped();

private:
    StatsPillButton* cumulative_;
    StatsPillButton* chartType_;
    StatsPillButton* curve_;
    StatsPillButton* ranking_;
    // Keeps the pills centred while the entry stands at the right; it gives way when the row is
    // short of room, and then the pills' margins narrow, so that nothing is cut at the edge.
    QWidget* balance_;
    bool rankingShown_ = false;
    // The width the row needs with or without the balance, with full or compact pills.
    int neededWidth(bool balance, bool compact) const;
    void fitToWidth();
};

// One totals card: the icon in the card's colour and the label on one line, and under them the
// compact value in bold. From 1000 (by absolute value) a tap asks for the full amount.
class StatCard : public QWidget {
    Q_OBJECT
public:
    StatCard(const QColor& color, const QString& iconName, QWidget* parent = nullptr);

    void setValue(const QString& label, Money value);
    // No figure: the label over a dash, not tappable.
    void setUnavailable(const QString& label);
    QString label() const { return label_; }
    Money value() const { return value_; }
    // formatNumber of the value.
    QString valueText() const { return valueText_; }
    bool isTappable() const { return opensFullAmount(value_); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // A tap on a tappable card.
    void tapped(const QString& label, Money value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QColor color_;
    QString iconName_;
    QString label_;
    Money value_;
    QString valueText_;
    QFont labelFont_;
    QFont valueFont_;
};

// The three totals cards of equal width: income, expense, and their difference.
class StatCards : public QWidget {
    Q_OBJECT
public:
    explicit StatCards(QWidget* parent = nullptr);
    void setTotals(const StatTotals& totals);

    StatCard* income() const { return income_; }
    StatCard* expense() const { return expense_; }
    StatCard* summary() const { return summary_; }

signals:
    void cardTapped(const QString& label, Money value);

private:
    StatCard* income_;
    StatCard* expense_;
    StatCard* summary_;
    // Under the cards while their figures could not be read: what the read failed with.
    QLabel* failure_;
};

// The mode and filter row: a translucent white bar with the mode menu, then "支出：" with the
// expense filter menu and "收入：" with the income filter menu. Each menu offers its values with
// the current one marked; a choice is reported, never applied here.
class StatsModeFilterRow : public QFrame {
    Q_OBJECT
public:
    explicit StatsModeFilterRow(QWidget* parent = nullptr);

    void setState(ChartMode mode, StatsFilter expenseFilter, StatsFilter incomeFilter);

    StatsPillButton* modeButton() const { return mode_; }
    StatsPillButton* expenseFilterButton() const { return expense_; }
    StatsPillButton* incomeFilterButton() const { return income_; }

    // The menus, open until a choice or a dismissal; their entries are named "stats_mode_" + the
    // mode's index and "stats_expense_filter_" / "stats_income_filter_" + the filter's index.
    QCoro::Task<> openModeMenu();
    QCoro::Task<> openExpenseFilterMenu();
    QCoro::Task<> openIncomeFilterMenu();

signals:
    void modeChosen(ChartMode mode);
    void expenseFilterChosen(StatsFilter filter);
    void incomeFilterChosen(StatsFilter filter);

private:
    ChartMode modeShown_ = ChartMode::week;
    StatsFilter expenseShown_ = StatsFilter::posted;
    StatsFilter incomeShown_ = StatsFilter::posted;
    StatsPillButton* mode_;
    StatsPillButton* expense_;
    StatsPillButton* income_;
};

// The icons of the controls (Material names).
QString chartModeIcon(ChartMode mode);
QString chartTypeIcon(ChartType type);
