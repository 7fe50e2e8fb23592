#include "ui/kit/table_kit.h"

#include "ui/kit/ui_kit.h"

#include <QHeaderView>
#include <QPainter>
#include <QTableView>

QString moneyCellText(Money amount, CellFormat format, int decimals) {
    if (format == CellFormat::debitCredit && amount.isZero()) return QString();
    return formatFixed(amount, decimals);
}

Qt::Alignment cellAlignment(CellFormat format, std::optional<Qt::Alignment> given) {
    if (given) return *given;
    return format == CellFormat::money || format == CellFormat::debitCredit ? Qt::AlignRight : Qt::AlignLeft;
}

void MoneyDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.data(table_roles::kTotals).toBool()) option->font.setBold(true);
    const QVariant micros = index.data(table_roles::kMicros);
    if (!micros.isValid()) return;
    if (micros.toLongLong() < 0 && !index.data(table_roles::kPlainSign).toBool())
        option->palette.setColor(QPalette::Text, AppColors::kError);
}

void MoneyDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // A style sheet that styles ::item leaves the model's background out.
    if (const QVariant fill = index.data(Qt::BackgroundRole); fill.canConvert<QBrush>())
        painter->fillRect(option.rect, fill.value<QBrush>());
    QStyledItemDelegate::paint(painter, option, index);
}

void styleTable(QTableView* view, int stretchColumn) {
    view->setProperty("appTable", true);
    view->setItemDelegate(new MoneyDelegate(view));
    view->setShowGrid(false);
    view->setAlternatingRowColors(false);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setFocusPolicy(Qt::NoFocus);
    view->setFrameShape(QFrame::NoFrame);
    view->setWordWrap(true);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    QHeaderView* header = view->horizontalHeader();
    header->setObjectName(QStringLiteral("appTableHeader"));
    header->setHighlightSections(false);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    if (stretchColumn >= 0) header->setSectionResizeMode(stretchColumn, QHeaderView::Stretch);
}

int tableFullHeight(const QTableView* view) {
    int height = view->horizontalHeader()->isVisible() ? view->horizontalHeader()->sizeHint().height() : 0;
    const int rows = view->model() ? view->model()->rowCount() : 0;
    for (int row = 0; row < rows; ++row) height += view->rowHeight(row);
    return height + 2 * view->frameWidth();
}

GroupedHeaderView::GroupedHeaderView(QList<HeaderGroup> groups, int rowHeight, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), groups_(std::move(groups)), rowHeight_(rowHeight) {
    setSectionsClickable(false);
    setHighlightSections(false);
}

std::optional<HeaderGroup> GroupedHeaderView::groupOf(int logicalIndex) const {
    for (const HeaderGroup& group : groups_)
        if (logicalIndex >= group.first && logicalIndex < group.first + group.count) return group;
    return std::nullopt;
}

QSize GroupedHeaderView::sizeHint() const {
    return {QHeaderView::sizeHint().width(), 2 * rowHeight_};
}

void GroupedHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    QFont font = this->font();
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    painter->setFont(font);
    const auto cell = [painter](const QRect& area, const QString& title) {
        painter->fillRect(area, AppColors::kCellGrey);
        painter->setPen(AppColors::kTableGrid);
        painter->drawRect(area.adjusted(0, 0, -1, -1));
        painter->setPen(AppColors::kText);
        painter->drawText(area.adjusted(4, 2, -4, -2), Qt::AlignCenter | Qt::TextWordWrap, title);
    };
    const QString title = model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
    const std::optional<HeaderGroup> group = groupOf(logicalIndex);
    if (!group) {
        cell(rect, title);
        return;
    }
    // The group's band spans its visible columns; each column paints its own part of it.
    int left = rect.left();
    int right = rect.right();
    for (int i = group->first; i < group->first + group->count; ++i) {
        if (isSectionHidden(i)) continue;
        const int x = sectionViewportPosition(i);
        left = std::min(left, x);
        right = std::max(right, x + sectionSize(i) - 1);
    }
    painter->save();
    painter->setClipRect(rect);
    cell(QRect(QPoint(left, rect.top()), QPoint(right, rect.top() + rowHeight_ - 1)), group->title);
    painter->restore();
    cell(QRect(QPoint(rect.left(), rect.top() + rowHeight_), rect.bottomRight()), title);
}

void styleGridTable(QTableView* view, int rowHeight, const QHash<int, int>& widths) {
    styleTable(view);
    view->setProperty("gridTable", true);
    view->setShowGrid(true);
    view->setTextElideMode(Qt::ElideRight);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    QHeaderView* rows = view->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(1);
    rows->setDefaultSectionSize(rowHeight);
    QHeaderView* header = view->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setMinimumSectionSize(1);
    for (auto it = widths.constBegin(); it != widths.constEnd(); ++it)
        header->resizeSection(it.key(), it.value());
}
