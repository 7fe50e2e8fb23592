/*
 * Shows one trial balance through two table views over a single model: the left view shows only
 * the label column, the right one only the six amounts, so labels stay in place while amounts move
 * sideways. setColumns() works out the verdict once for the card, then hands the model its rows
 * and totals. Vertical scrolling is linked both ways between the views. Sideways, the amounts view
 * gives its range to the bar under the table and takes its position from that bar, which header
 * drags move too.
 */
#include "ui/acct/books/acct_trial_balance_table.h"

#include "ui/kit/table_kit.h"
#include "ui/kit/ui_kit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

using TrialRow = acct_trial::Row;

// "科目", then each pair's debit and credit: amounts rounded to the cent, blank when that is 0.
QList<TableColumn<TrialRow>> trialColumnsSpec() {
    // Model column 0 is the label and amounts[c] sits in column c + 1: c = 3 is the credit of the
    // second pair, in column 4. The getter copies c, since it runs long after the loop has ended.
    QList<TableColumn<TrialRow>> columns{{.title = u"科目"_s,
                                          .alignment = Qt::AlignCenter,
                                          .text = [](const TrialRow& row) { return row.label; }}};
    for (size_t c = 0; c < 6; ++c)
        columns.append({.title = c % 2 == 0 ? u"借"_s : u"贷"_s,
                        .format = CellFormat::debitCredit,
                        .alignment = Qt::AlignCenter,
                        .money = [c](const TrialRow& row) { return row.amounts[c].roundedToCents(); },
                        .negativeInRed = false});
    return columns;
}

// Both views are built here with the same header class, header height and row height. A difference
// between them would put a label beside the wrong amounts.
QTableView* trialView(QAbstractItemModel* model, QList<HeaderGroup> groups, QWidget* parent) {
    auto* view = new QTableView(parent);
    view->setModel(model);
    view->setHorizontalHeader(
        new GroupedHeaderView(std::move(groups), AcctTrialBalanceTable::kHeaderRow, view));
    QHash<int, int> widths{{0, AcctTrialBalanceTable::kSubjectWidth}};
    for (int c = 1; c <= 6; ++c) widths.insert(c, AcctTrialBalanceTable::kAmountWidth);
    styleGridTable(view, AcctTrialBalanceTable::kBodyRow, widths);
    return view;
}

}  // namespace

AcctTrialBalanceTable::AcctTrialBalanceTable(QWidget* parent)
    : QWidget(parent), model_(new RowTableModel<TrialRow>(trialColumnsSpec(), this)) {
    model_->setTotalsFill(AppColors::kTotalsFill);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    card_ = new QFrame(this);
    card_->setObjectName(u"trial_result_card"_s);
    auto* cardLayout = new QVBoxLayout(card_);
    cardLayout->setContentsMargins(12, 10, 12, 10);
    cardLayout->setSpacing(4);
    cardTitle_ = new QLabel(card_);
    cardTitle_->setObjectName(u"trial_result_title"_s);
    cardTitle_->setTextFormat(Qt::PlainText);
    cardText_ = new QLabel(card_);
    cardText_->setObjectName(u"trial_result_text"_s);
    cardText_->setTextFormat(Qt::PlainText);
    cardText_->setWordWrap(true);
    cardLayout->addWidget(cardTitle_);
    cardLayout->addWidget(cardText_);
    layout->addWidget(card_);

    // The fixed "科目" column and the amount block beside it, over one model; header, body and
    // scroll bar meet without gaps.
    auto* table = new QVBoxLayout();
    table->setSpacing(0);
    auto* row = new QHBoxLayout();
    row->setSpacing(0);
    subjects_ = trialView(model_, {}, this);
    subjects_->setObjectName(u"trial_subjects"_s);
    subjects_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Columns are hidden in the view, not left out of the model, so both views always have the
    // same rows in the same order.
    for (int c = 1; c <= 6; ++c) subjects_->setColumnHidden(c, true);
    subjects_->setFixedWidth(kSubjectWidth);
    row->addWidget(subjects_);
    QList<HeaderGroup> pairs;
    // Groups count model columns, the hidden label column included: pair 0 starts at column 1,
    // pair 1 at 3 and pair 2 at 5, each two wide.
    for (int p = 0; p < acct_trial::kPairs; ++p) pairs.append({acct_trial::pairName(p), 1 + 2 * p, 2});
    amounts_ = trialView(model_, pairs, this);
    amounts_->setObjectName(u"trial_body"_s);
    amounts_->setColumnHidden(0, true);
    // Mouse events of a header view arrive at its viewport; a filter on the header itself would
    // not see them.
    amounts_->horizontalHeader()->viewport()->installEventFilter(this);
    amounts_->horizontalHeader()->viewport()->setCursor(Qt::OpenHandCursor);
    row->addWidget(amounts_, 1);
    table->addLayout(row, 1);
    // The subject column scrolls down with the amounts, whichever is wheeled.
    connect(amounts_->verticalScrollBar(), &QScrollBar::valueChanged, subjects_->verticalScrollBar(),
            &QScrollBar::setValue);
    // The two connections do not loop: a scroll bar emits valueChanged only when its value really
    // changes.
    connect(subjects_->verticalScrollBar(), &QScrollBar::valueChanged, amounts_->verticalScrollBar(),
            &QScrollBar::setValue);

    // The one scroll bar the amount block follows, under the whole table.
    bar_ = new QScrollBar(Qt::Horizontal, this);
    bar_->setObjectName(u"trial_horizontal_bar"_s);
    table->addWidget(bar_);
    layout->addLayout(table, 1);
    // A narrower range can clamp the bar's value, and the connection below then passes the new
    // value on to the amounts.
    connect(amounts_->horizontalScrollBar(), &QScrollBar::rangeChanged, bar_, [this](int min, int max) {
        bar_->setRange(min, max);
        bar_->setPageStep(amounts_->viewport()->width());
        bar_->setVisible(max > 0);
    });
    connect(bar_, &QScrollBar::valueChanged, amounts_->horizontalScrollBar(), &QScrollBar::setValue);

    auto* note = new QLabel(
        u"说明：金额留空表示该侧为 0.00（余额只在一侧）；表头与「科目」列固定，金额区可左右滑动。\n"
        "本表含已红冲凭证与其红字凭证：两笔在发生额与余额里自动相抵，不影响平衡；要看是哪两笔对冲，请到「明细分类账」或「日记账」看行上的「红字（冲 …）」「已红冲（已被 … 冲销）」标注。"_s,
        this);
    note->setObjectName(u"trial_note"_s);
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    layout->addWidget(note);
}

AcctTrialBalanceTable::~AcctTrialBalanceTable() = default;

QAbstractScrollArea* AcctTrialBalanceTable::body() const {
    return amounts_;
}

void AcctTrialBalanceTable::setColumns(const acct_trial::Columns& columns) {
    const bool balanced = acct_trial::isBalanced(columns);
    // The card's colours follow the verdict through the style sheet.
    setStyleProperty(card_, "balanced", balanced);
    setStyleProperty(cardTitle_, "balanced", balanced);
    cardTitle_->setText(balanced ? u"试算平衡：借贷平衡"_s : u"试算平衡：借贷不平衡"_s);
    cardText_->setText(acct_trial::trialConclusionText(columns));

    model_->setRows(columns.rows);
    QHash<int, Money> sums;
    // Totals are keyed by model column, hence c + 1, and rounded to the cent as the cells above
    // them are.
    for (int c = 0; c < 6; ++c) sums.insert(c + 1, columns.totals[size_t(c)].roundedToCents());
    model_->setTotals(u"合计"_s, sums);
}

// Reads the model, not the views, so the columns hidden in either view are included.
QList<QStringList> AcctTrialBalanceTable::bodyTexts() const {
    QList<QStringList> out;
    for (int r = 0; r < model_->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < model_->columnCount(); ++c) row << model_->index(r, c).data().toString();
        out << row;
    }
    return out;
}

int AcctTrialBalanceTable::trialBodyHorizontalOffset() const {
    // isVisible() is also false while a parent is hidden. The bar keeps its value then, although 0
    // is returned.
    return amounts_->isVisible() ? bar_->value() : 0;
}

void AcctTrialBalanceTable::scrollTrialBodyByHorizontalDrag(int dx) {
    if (!amounts_->isVisible()) return;
    // Dragging right by 30 from offset 100 gives 70; from offset 20 it gives -10, which is raised
    // to the bar's minimum.
    bar_->setValue(std::clamp(bar_->value() - dx, bar_->minimum(), bar_->maximum()));
}

// dragX_ holds the x of the last event, not of the press, so each move scrolls by its own step: a
// press at 200 and moves to 190 and 170 add 10, then 20. It is an optional because x = 0 is a
// valid position. Returning true keeps these events from the header's own mouse handling.
bool AcctTrialBalanceTable::eventFilter(QObject* watched, QEvent* event) {
    if (watched == amounts_->horizontalHeader()->viewport()) {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
                dragX_ = int(static_cast<QMouseEvent*>(event)->position().x());
                return true;
            case QEvent::MouseMove:
                if (dragX_) {
                    const int x = int(static_cast<QMouseEvent*>(event)->position().x());
                    scrollTrialBodyByHorizontalDrag(x - *dragX_);
                    dragX_ = x;
                }
                return true;
            case QEvent::MouseButtonRelease:
                dragX_.reset();
                return true;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
