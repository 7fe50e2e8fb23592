#include "ui/acct/books/acct_trial_balance_table.h"

#include "core/acct/books/acct_trial_balance.h"
#include "ui/kit/app_colors.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int kSubject = AcctTrialBalanceTable::kSubjectWidth;
constexpr int kAmount = AcctTrialBalanceTable::kAmountWidth;
constexpr int kHeader = AcctTrialBalanceTable::kHeaderRow;
constexpr int kRow = AcctTrialBalanceTable::kBodyRow;
const QColor kHeaderFill = AppColors::kCellGrey;
const QColor kTotalsFill{0xF5, 0xF5, 0xF5};
const QColor kBorder{0xD5, 0xDB, 0xD7};

QFont cellFont(bool bold) {
    QFont font = QWidget().font();
    font.setPixelSize(12);
    if (bold) font.setWeight(QFont::DemiBold);
    return font;
}

// The text broken into at most two lines of `width`, the second cut with an ellipsis.
QStringList twoLines(const QFont& font, int width, const QString& text) {
    const QFontMetrics metrics(font);
    if (metrics.horizontalAdvance(text) <= width) return {text};
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    first.setLineWidth(width);
    layout.endLayout();
    const int cut = first.textLength();
    return {text.left(cut), metrics.elidedText(text.mid(cut), Qt::ElideRight, width)};
}

QScrollArea* bareArea(QWidget* parent) {
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(false);
    return area;
}

}  // namespace

// Bordered cells at fixed places, text centred in at most two lines.
class AcctTrialCells : public QWidget {
public:
    struct Cell {
        QRect rect;
        QString text;
        bool bold = false;
        QColor fill = Qt::white;
    };
    using QWidget::QWidget;

    void setCells(QList<Cell> cells, QSize size) {
        cells_ = std::move(cells);
        setFixedSize(size);
        update();
    }
    const QList<Cell>& cells() const { return cells_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        for (const Cell& cell : cells_) {
            painter.fillRect(cell.rect, cell.fill);
            painter.setPen(kBorder);
            painter.drawRect(cell.rect.adjusted(0, 0, -1, -1));
            const QFont font = cellFont(cell.bold);
            painter.setFont(font);
            painter.setPen(AppColors::kText);
            const QRect inner = cell.rect.adjusted(4, 2, -4, -2);
            painter.drawText(inner, Qt::AlignCenter, twoLines(font, inner.width(), cell.text).join(u'\n'));
        }
    }

private:
    QList<Cell> cells_;
};

AcctTrialBalanceTable::AcctTrialBalanceTable(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    card_ = new QFrame(this);
    card_->setObjectName(u"trial_result_card"_s);
    auto* cardLayout = new QVBoxLayout(card_);
    cardLayout->setContentsMargins(12, 10, 12, 10);
    cardLayout->setSpacing(4);
    cardTitle_ = new QLabel(card_);
    cardTitle_->setTextFormat(Qt::PlainText);
    cardText_ = new QLabel(card_);
    cardText_->setTextFormat(Qt::PlainText);
    cardText_->setWordWrap(true);
    cardLayout->addWidget(cardTitle_);
    cardLayout->addWidget(cardText_);
    layout->addWidget(card_);

    // Header: "科目" over both header rows, then the amount part, which follows the body sideways.
    auto* header = new QWidget(this);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(0);
    auto* subjectHeader = new AcctTrialCells(header);
    subjectHeader->setCells({{QRect(0, 0, kSubject, 2 * kHeader), u"科目"_s, true, kHeaderFill}},
                            {kSubject, 2 * kHeader});
    headerLayout->addWidget(subjectHeader);
    headerAmounts_ = bareArea(header);
    headerAmounts_->setFixedHeight(2 * kHeader);
    auto* headerCells = new AcctTrialCells();
    QList<AcctTrialCells::Cell> cells;
    for (int p = 0; p < acct_trial::kPairs; ++p) {
        cells.append(
            {QRect(2 * p * kAmount, 0, 2 * kAmount, kHeader), acct_trial::pairName(p), true, kHeaderFill});
        cells.append({QRect(2 * p * kAmount, kHeader, kAmount, kHeader), u"借"_s, true, kHeaderFill});
        cells.append({QRect((2 * p + 1) * kAmount, kHeader, kAmount, kHeader), u"贷"_s, true, kHeaderFill});
    }
    headerCells->setCells(cells, {6 * kAmount, 2 * kHeader});
    headerAmounts_->setWidget(headerCells);
    headerAmounts_->viewport()->installEventFilter(this);
    headerAmounts_->viewport()->setCursor(Qt::OpenHandCursor);
    headerLayout->addWidget(headerAmounts_, 1);
    // Header, body and scroll bar meet without gaps.
    auto* table = new QVBoxLayout();
    table->setSpacing(0);
    table->addWidget(header);

    // Body: label and amounts scroll down together; the amounts alone scroll sideways.
    body_ = new QScrollArea(this);
    body_->setObjectName(u"trial_body"_s);
    body_->setFrameShape(QFrame::NoFrame);
    body_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body_->setWidgetResizable(true);
    auto* content = new QWidget();
    auto* contentLayout = new QHBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    labels_ = new AcctTrialCells(content);
    contentLayout->addWidget(labels_, 0, Qt::AlignTop);
    bodyAmounts_ = bareArea(content);
    amounts_ = new AcctTrialCells();
    bodyAmounts_->setWidget(amounts_);
    contentLayout->addWidget(bodyAmounts_, 1, Qt::AlignTop);
    body_->setWidget(content);
    table->addWidget(body_, 1);

    // The one scroll bar both amount parts follow.
    bar_ = new QScrollBar(Qt::Horizontal, this);
    bar_->setObjectName(u"trial_horizontal_bar"_s);
    table->addWidget(bar_);
    layout->addLayout(table, 1);
    connect(bodyAmounts_->horizontalScrollBar(), &QScrollBar::rangeChanged, bar_, [this](int min, int max) {
        bar_->setRange(min, max);
        bar_->setPageStep(bodyAmounts_->viewport()->width());
        bar_->setVisible(max > 0);
    });
    connect(bar_, &QScrollBar::valueChanged, this, [this](int value) {
        bodyAmounts_->horizontalScrollBar()->setValue(value);
        headerAmounts_->horizontalScrollBar()->setValue(value);
    });

    auto* note = new QLabel(
        u"说明：金额留空表示该侧为 0.00（余额只在一侧）；表头与「科目」列固定，金额区可左右滑动。\n"
        "本表含已红冲凭证与其红字凭证：两笔在发生额与余额里自动相抵，不影响平衡；要看是哪两笔对冲，请到「明细分类账」或「日记账」看行上的「红字（冲 …）」「已红冲（已被 … 冲销）」标注。"_s,
        this);
    note->setObjectName(u"trial_note"_s);
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    note->setStyleSheet(u"color: %1; font-size: 11px;"_s.arg(AppColors::kHintGrey.name()));
    layout->addWidget(note);
}

void AcctTrialBalanceTable::setRows(const Json& list) {
    const acct_trial::Columns columns = acct_trial::trialColumns(list);
    const bool balanced = acct_trial::isBalanced(columns);
    const QColor tone = balanced ? AppColors::kSuccess : AppColors::kError;
    card_->setProperty("balanced", balanced);
    card_->setStyleSheet(
        u"QFrame#trial_result_card { background: %1; border: 1px solid %2; border-radius: 8px; }"_s.arg(
            balanced ? AppColors::kPaleGreen.name() : u"#FDECEA"_s, tone.name()));
    cardTitle_->setText(balanced ? u"试算平衡：借贷平衡"_s : u"试算平衡：借贷不平衡"_s);
    cardTitle_->setStyleSheet(u"color: %1; font-weight: 600; font-size: 14px;"_s.arg(tone.name()));
    cardText_->setText(acct_trial::trialConclusionText(columns));
    cardText_->setStyleSheet(u"color: %1; font-size: 12px;"_s.arg(AppColors::kText.name()));

    QList<AcctTrialCells::Cell> labelCells;
    QList<AcctTrialCells::Cell> amountCells;
    const auto addRow = [&](int index, const QString& label, const std::array<Money, 6>& values,
                            bool totals) {
        const QColor fill = totals ? kTotalsFill : Qt::white;
        const int y = index * kRow;
        labelCells.append({QRect(0, y, kSubject, kRow), label, totals, fill});
        for (int c = 0; c < 6; ++c)
            amountCells.append(
                {QRect(c * kAmount, y, kAmount, kRow), acct_trial::tbMoney(values[size_t(c)]), totals, fill});
    };
    int index = 0;
    for (const acct_trial::Row& row : columns.rows) addRow(index++, row.label, row.amounts, false);
    addRow(index++, u"合计"_s, columns.totals, true);
    labels_->setCells(labelCells, {kSubject, index * kRow});
    amounts_->setCells(amountCells, {6 * kAmount, index * kRow});
    bodyAmounts_->setFixedHeight(index * kRow);
}

QList<QStringList> AcctTrialBalanceTable::bodyTexts() const {
    QList<QStringList> out;
    const QList<AcctTrialCells::Cell>& labels = labels_->cells();
    const QList<AcctTrialCells::Cell>& amounts = amounts_->cells();
    for (qsizetype r = 0; r < labels.size(); ++r) {
        QStringList row{labels[r].text};
        for (int c = 0; c < 6; ++c) row << amounts[r * 6 + c].text;
        out << row;
    }
    return out;
}

int AcctTrialBalanceTable::trialBodyHorizontalOffset() const {
    return bodyAmounts_->isVisible() ? bar_->value() : 0;
}

void AcctTrialBalanceTable::scrollTrialBodyByHorizontalDrag(int dx) {
    if (!bodyAmounts_->isVisible()) return;
    bar_->setValue(std::clamp(bar_->value() - dx, bar_->minimum(), bar_->maximum()));
}

bool AcctTrialBalanceTable::eventFilter(QObject* watched, QEvent* event) {
    if (watched == headerAmounts_->viewport()) {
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
