#include "ui/kit/table_kit.h"

#include "ui/kit/ui_kit.h"

#include <QHeaderView>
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
    if (micros.toLongLong() < 0) option->palette.setColor(QPalette::Text, AppColors::kError);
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
