/*
 * Shows category totals as a scrolling list of horizontal bars and turns taps into requests for an
 * amount or for records. The list hands its totals to the model, which keeps the largest one; the
 * delegate reads category, fraction and amount text back through the model's roles as it paints. A
 * single tap waits in a pending index until the ticker fires, while a double tap or Enter cancels
 * that wait and is reported at once. New totals drop a pending tap, since its row may be gone.
 */
#include "ui/stats/category_bar_list.h"

#include "base/ticker.h"
#include "core/stats/stats_controls.h"
#include "ui/kit/ui_kit.h"
#include "ui/stats/stats_colors.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <chrono>

namespace {

constexpr int kRowHeight = 34;
constexpr int kTrackHeight = 20;
constexpr int kSidePadding = 4;
constexpr int kCategoryBarListGap = 8;
constexpr double kTrackRadius = 6;
const QColor kCategoryBarListFocusRing = AppColors::kFocusRing;

}  // namespace

// ---- CategoryBarModel ----

CategoryBarModel::CategoryBarModel(QObject* parent) : QAbstractListModel(parent) {}

void CategoryBarModel::setTotals(const QList<CategoryTotal>& totals) {
    // A reset makes the view forget its current row, so equal totals must not cause one.
    if (totals == totals_) return;
    beginResetModel();
    totals_ = totals;
    // The maximum starts at zero, so a list with only negative totals leaves it there and
    // FractionRole answers 0 instead of dividing by it.
    max_ = Money();
    for (const CategoryTotal& total : totals_) max_ = std::max(max_, total.total);
    endResetModel();
}

int CategoryBarModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is itself a row and has no children.
    return parent.isValid() ? 0 : int(totals_.size());
}

QVariant CategoryBarModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= totals_.size()) return {};
    const CategoryTotal& row = totals_.at(index.row());
    switch (role) {
        case Qt::DisplayRole:
            return row.category;
        case Qt::AccessibleTextRole:
            return row.category + QStringLiteral(" ") + formatNumber(row.total.toDouble());
        case TotalRole:
            return QVariant::fromValue(row.total);
        case TotalTextRole:
            return formatNumber(row.total.toDouble());
        case FractionRole:
            if (max_ <= Money()) return 0.0;
            // With a largest total of 200, a row of 50 gives 0.25; a negative row is clamped to 0
            // and gets no bar.
            return std::clamp(row.total.toDouble() / max_.toDouble(), 0.0, 1.0);
        default:
            return {};
    }
}

// ---- CategoryBarDelegate ----

CategoryBarDelegate::CategoryBarDelegate(QColor color, QObject* parent)
    : QStyledItemDelegate(parent), color_(std::move(color)) {}

QRect CategoryBarDelegate::categoryRect(const QRect& row) {
    // A quarter of the row, held between 56 and 112 px: a 320 px row gives 80, a 600 px row 112.
    const int width = std::clamp(row.width() / 4, 56, 112);
    return {row.left() + kSidePadding, row.top(), width, row.height()};
}

QRect CategoryBarDelegate::trackRect(const QRect& row) {
    const QRect category = categoryRect(row);
    // QRect::right() is the last pixel inside, hence the +1 here and in the width. A 320 px row at
    // x = 0 has its category at 4 to 83 and its track at 92 to 315, 224 px wide. On a very narrow
    // row the width stops at 0.
    const int left = category.right() + 1 + kCategoryBarListGap;
    const int right = row.right() - kSidePadding;
    return {left, row.top() + (row.height() - kTrackHeight) / 2, std::max(0, right - left + 1), kTrackHeight};
}

QSize CategoryBarDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), kRowHeight};
}

void CategoryBarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    // The view paints further rows with the same painter, so pen, brush, font and hints are put
    // back at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;
    if (option.state & QStyle::State_MouseOver) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(stats_colors::withAlpha(color_, 14));
        painter->drawRoundedRect(QRectF(row).adjusted(1, 1, -1, -1), 6, 6);
    }
    // Focus alone draws no ring; the keyboard flag must be set as well.
    if ((option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_KeyboardFocusChange)) {
        painter->setPen(QPen(kCategoryBarListFocusRing, 1.5));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(row).adjusted(1, 1, -1, -1), 6, 6);
    }

    QFont font = option.font;
    font.setPixelSize(13);
    painter->setFont(font);
    const QFontMetrics metrics(font);
    const QRect category = categoryRect(row);
    painter->setPen(AppColors::kText);
    painter->drawText(
        category, Qt::AlignRight | Qt::AlignVCenter,
        metrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, category.width()));

    const QRectF track = trackRect(row);
    painter->setPen(Qt::NoPen);
    painter->setBrush(stats_colors::withAlpha(color_, 40));
    painter->drawRoundedRect(track, kTrackRadius, kTrackRadius);
    const double fraction = index.data(CategoryBarModel::FractionRole).toDouble();
    const double barWidth = track.width() * fraction;
    if (barWidth > 0) {
        painter->setBrush(color_);
        // A bar narrower than its two corner radii could not keep its round ends, so a positive
        // share gets at least 12 px: 1 % of a 224 px track is 2.24 px, drawn as 12. A share of 0
        // draws nothing.
        painter->drawRoundedRect(
            QRectF(track.left(), track.top(), std::max(barWidth, 2 * kTrackRadius), track.height()),
            kTrackRadius, kTrackRadius);
    }

    QFont amountFont = font;
    amountFont.setPixelSize(12);
    amountFont.setWeight(QFont::Bold);
    painter->setFont(amountFont);
    const QString amount = index.data(CategoryBarModel::TotalTextRole).toString();
    const QRectF amountRect = track.adjusted(6, 0, -6, 0);
    // The text is right-aligned, so its left edge is the right edge less its width. On a track
    // from 92 to 316, a 40 px amount starts at 270 and turns white once the bar is longer than 178
    // px.
    const double amountLeft = amountRect.right() - QFontMetricsF(amountFont).horizontalAdvance(amount);
    // White on the bar where the bar reaches under the text, dark on the track otherwise.
    painter->setPen(track.left() + barWidth > amountLeft ? QColor(Qt::white) : AppColors::kText);
    painter->drawText(amountRect, Qt::AlignRight | Qt::AlignVCenter, amount);
    painter->restore();
}

// ---- CategoryBarList ----

CategoryBarList::CategoryBarList(QColor color, bool isExpense, QWidget* parent)
    : QListView(parent),
      model_(new CategoryBarModel(this)),
      isExpense_(isExpense),
      tapTicker_(TickerFactory::instance().create(this)) {
    setObjectName(isExpense ? QStringLiteral("statsExpenseBars") : QStringLiteral("statsIncomeBars"));
    setModel(model_);
    setItemDelegate(new CategoryBarDelegate(std::move(color), this));
    // Holds because sizeHint() gives the same height for every row.
    setUniformItemSizes(true);
    // Without selection there is still a current row, which Enter acts on.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setProperty("statsTransparent", true);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(kRowHeight * 2);

    tapTicker_->setObjectName(QStringLiteral("categoryBarTapTicker"));
    connect(tapTicker_, &Ticker::ticked, this, &CategoryBarList::tapTimeUp);
    connect(this, &QAbstractItemView::clicked, this, &CategoryBarList::tapped);
    connect(this, &QAbstractItemView::doubleClicked, this, &CategoryBarList::doubleTapped);
}

void CategoryBarList::setTotals(const QList<CategoryTotal>& totals) {
    // Checked before the ticker is stopped, so a refresh with equal totals does not swallow a
    // waiting tap.
    if (totals == model_->totals()) return;
    tapTicker_->stop();
    pendingTap_ = QPersistentModelIndex();
    model_->setTotals(totals);
}

void CategoryBarList::tapped(const QModelIndex& index) {
    const Money total = index.data(CategoryBarModel::TotalRole).value<Money>();
    if (!opensFullAmount(total)) return;
    // A second tap may follow: the single tap counts only once the double-tap time has passed.
    pendingTap_ = index;
    tapTicker_->start(std::chrono::milliseconds(QApplication::doubleClickInterval()));
}

// Enter comes through here too, so a waiting single tap is cancelled either way and does not also
// ask for the amount.
void CategoryBarList::doubleTapped(const QModelIndex& index) {
    tapTicker_->stop();
    pendingTap_ = QPersistentModelIndex();
    if (!index.isValid()) return;
    emit detailRequested(index.data(Qt::DisplayRole).toString(), isExpense_);
}

void CategoryBarList::tapTimeUp() {
    tapTicker_->stop();
    // The pending tap is copied and cleared before the signal goes out, so a slot that sets new
    // totals finds no old tap. The persistent index turns invalid when a model reset removes its
    // row.
    const QPersistentModelIndex index = pendingTap_;
    pendingTap_ = QPersistentModelIndex();
    if (!index.isValid()) return;
    emit fullAmountRequested(index.data(Qt::DisplayRole).toString(),
                             index.data(CategoryBarModel::TotalRole).value<Money>());
}

void CategoryBarList::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        doubleTapped(currentIndex());
        return;
    }
    QListView::keyPressEvent(event);
}
