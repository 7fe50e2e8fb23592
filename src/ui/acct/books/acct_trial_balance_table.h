#pragma once

#include "core/acct/books/acct_trial_balance.h"

#include <QWidget>
#include <optional>

class QAbstractScrollArea;
class QFrame;
class QLabel;
class QScrollBar;
class QTableView;
template <class Row>
class RowTableModel;

// The trial balance tab: the verdict card, the table (a fixed "科目" column, a two-row header whose
// amount part follows the body's horizontal scroll, the body and its totals row) and the note.
// The six amount columns scroll sideways as one block under one shared scroll bar; a horizontal
// drag on the header moves the block too.
class AcctTrialBalanceTable : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSubjectWidth = 108;
    static constexpr int kAmountWidth = 82;
    static constexpr int kHeaderRow = 30;
    static constexpr int kBodyRow = 40;

    explicit AcctTrialBalanceTable(QWidget* parent = nullptr);
    ~AcctTrialBalanceTable() override;

    // Shows a trial balance.
    void setColumns(const acct_trial::Columns& columns);

    QFrame* resultCard() const { return card_; }
    QLabel* resultTitle() const { return cardTitle_; }
    QLabel* conclusion() const { return cardText_; }
    QScrollBar* horizontalBar() const { return bar_; }
    // The amount block, whose vertical scroll the subject column follows.
    QAbstractScrollArea* body() const;
    // The texts of the body's cells, row by row (the totals row last), label first.
    QList<QStringList> bodyTexts() const;

    // The amount block's horizontal offset; 0 while the block is not shown.
    int trialBodyHorizontalOffset() const;
    // Moves the amount block with a drag of `dx` pixels (right is positive): the offset decreases
    // by dx, held within its range; nothing while the block is not shown.
    void scrollTrialBodyByHorizontalDrag(int dx);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QFrame* card_;
    QLabel* cardTitle_;
    QLabel* cardText_;
    RowTableModel<acct_trial::Row>* model_;
    QTableView* subjects_;
    QTableView* amounts_;
    QScrollBar* bar_;
    std::optional<int> dragX_;
};
