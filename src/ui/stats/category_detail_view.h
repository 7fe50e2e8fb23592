#pragma once

#include "core/record/record_entry.h"
#include "core/stats/stats_period.h"

#include <QWidget>
#include <functional>

class LoadStateStack;
class QAbstractItemDelegate;
class QLabel;
class QListView;
class QToolButton;
class StatsControls;
class StatsRecordCardModel;
class StatsRecordModel;
class StatsRecordProxy;

// The records of one category in the shown period, shown in the chart area of the statistics tab
// while a category detail is open: a header (back button, the category, the total), then the
// records newest first in one card per day (the day, its weekday, its total), or "正在加载数据…"
// while they load, or "暂无记录". Light red for an expense category, green for an income one.
//
// It lists the records of HomeStats::detailRecords that have the detail's direction and exact
// category, pass the posted filter of that direction and fall within the shown period, as
// model → proxy → cards → list view, so thousands of records open and scroll quickly.
class CategoryDetailView : public QWidget {
    Q_OBJECT
public:
    explicit CategoryDetailView(StatsControls& controls, QWidget* parent = nullptr);

    // Shows the detail as the statistics now stand.
    void refresh();

    QToolButton* backButton() const { return back_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* totalLabel() const { return total_; }
    QListView* list() const { return list_; }
    StatsRecordCardModel* cards() const { return cards_; }
    QWidget* loadingPane() const;
    QLabel* emptyLabel() const;

    // The category as the header shows it, uncut.
    QString category() const { return category_; }

    // A tap on a record row.
    std::function<void(const RecordEntry&)> onRecordTapped;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elideTitle();

    StatsControls& controls_;
    StatsRecordModel* records_;
    StatsRecordProxy* proxy_;
    StatsRecordCardModel* cards_;
    QToolButton* back_;
    QLabel* title_;
    QLabel* total_;
    QListView* list_;
    LoadStateStack* body_;
    QAbstractItemDelegate* delegate_ = nullptr;
    QString category_;
    bool isExpense_ = true;
};
