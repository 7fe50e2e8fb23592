#pragma once

#include "core/acct/assets/acct_fixed_asset_figures.h"

#include <QWidget>

class QLabel;
class QPainter;

// The three drawings of a card's depreciation chart, on the plot rectangle of
// acctDepreciationPlotRect: the grid, axes and labels alone, the straight-line plan, and the
// recorded months.
void paintAcctDepreciationAxis(QPainter& painter, const QSizeF& size, const QList<AcctAxisTick>& ticks,
                               double max);
void paintAcctDepreciationPlan(QPainter& painter, const QSizeF& size,
                               const AcctDepreciationChartModel& model);
void paintAcctDepreciationActual(QPainter& painter, const QSizeF& size,
                                 const AcctDepreciationChartModel& model);

// `AcctFixedAssetDepreciationChart`: a drawing 132 high as wide as the card, then the caption in
// grey; nothing at all for an asset without an original value. It repaints only when what it
// draws changes.
class AcctFixedAssetDepreciationChart : public QWidget {
    Q_OBJECT
public:
    explicit AcctFixedAssetDepreciationChart(QWidget* parent = nullptr);
    void setModel(AcctDepreciationChartModel model);
    const AcctDepreciationChartModel& model() const { return model_; }
    QString caption() const;

private:
    class Canvas;
    AcctDepreciationChartModel model_;
    Canvas* canvas_;
    QLabel* caption_;
};
