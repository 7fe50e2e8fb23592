#pragma once

#include "base/money.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QDate>
#include <QHeaderView>
#include <QList>
#include <QString>
#include <QStyledItemDelegate>
#include <functional>
#include <optional>

class QTableView;

// How a column shows its value.
enum class CellFormat {
    text,
    date,         // "yyyy-MM-dd"
    money,        // with the column's decimals; zero shows as 0.00
    debitCredit,  // one side of an entry: with the column's decimals, blank when zero
};

// The roles a table model of the kit answers besides the display text and alignment.
namespace table_roles {
inline constexpr int kFormat = Qt::UserRole + 1;  // int(CellFormat)
inline constexpr int kMicros = Qt::UserRole + 2;  // a money cell's amount in millionths (qint64)
inline constexpr int kTotals = Qt::UserRole + 3;  // true on the totals row
// true on an amount cell whose negative value keeps the text colour (see TableColumn::negativeInRed)
inline constexpr int kPlainSign = Qt::UserRole + 4;
inline constexpr int kRule = Qt::UserRole + 5;    // int(RowRule): the line under the cell's row
inline constexpr int kNote = Qt::UserRole + 6;    // a second, smaller line under the cell's text
inline constexpr int kStrong = Qt::UserRole + 7;  // true on a cell shown in the strong font
}  // namespace table_roles

// The line a ruled table draws under a row: none, the thin line between rows, or the thicker one
// that closes a section. The last row has none: the table ends there.
enum class RowRule { none, thin, section };

// One column over rows of type Row: its title, alignment, format and the reader of its value (the
// one its format needs).
template <class Row>
struct TableColumn {
    QString title;
    CellFormat format = CellFormat::text;
    // Left for text and dates, right for amounts, when not given.
    std::optional<Qt::Alignment> alignment;
    int decimals = 2;
    std::function<QString(const Row&)> text;
    std::function<QDate(const Row&)> date;
    std::function<Money(const Row&)> money;
    // A negative amount shows in the error colour; off where a sign is part of the figure (a side
    // of a trial balance) and the table shows it as text.
    bool negativeInRed = true;
    // A second, smaller and greyer line under the text (a row's note); none where it answers "".
    std::function<QString(const Row&)> note;
    // The text bold and a pixel larger than the table's: the figures of a statement.
    bool strong = false;
};

// The text of an amount cell in `format` (money or debitCredit).
QString moneyCellText(Money amount, CellFormat format, int decimals);
// A column's alignment: the one given, else by its format.
Qt::Alignment cellAlignment(CellFormat format, std::optional<Qt::Alignment> given);

// A table of typed rows described column by column, with an optional totals row at the end: the label in
// the first column and a sum per money column the caller gives (sums are computed by the caller's
// core code, not here).
template <class Row>
class RowTableModel : public QAbstractTableModel {
public:
    RowTableModel(QList<TableColumn<Row>> columns, QObject* parent = nullptr)
        : QAbstractTableModel(parent), columns_(std::move(columns)) {}

    void setRows(QList<Row> rows) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }
    const QList<Row>& rows() const { return rows_; }
    // The totals row: `label` under the first column, `sums[column]` under amount columns.
    void setTotals(QString label, QHash<int, Money> sums) {
        beginResetModel();
        totalsLabel_ = std::move(label);
        totals_ = std::move(sums);
        totalsRow_.reset();
        hasTotals_ = true;
        endResetModel();
    }
    // A totals row the columns read like the others (where the totals come with the rows, as
    // texts); none with std::nullopt.
    void setTotalsRow(std::optional<Row> row) {
        beginResetModel();
        totalsRow_ = std::move(row);
        hasTotals_ = totalsRow_.has_value();
        totalsLabel_.clear();
        totals_.clear();
        endResetModel();
    }
    // The line under each row (the totals row included); none for the last row.
    void setRowRule(std::function<RowRule(const Row&)> rule) {
        beginResetModel();
        rule_ = std::move(rule);
        endResetModel();
    }
    bool isTotalsRow(int row) const { return hasTotals_ && row == rows_.size(); }
    // The totals row on a band of `fill` (none by default).
    void setTotalsFill(QColor fill) { totalsFill_ = fill; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : int(rows_.size()) + (hasTotals_ ? 1 : 0);
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : int(columns_.size());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || section < 0 || section >= columns_.size()) return {};
        const TableColumn<Row>& column = columns_[section];
        if (role == Qt::DisplayRole) return column.title;
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(cellAlignment(column.format, column.alignment) | Qt::AlignVCenter);
        return {};
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.column() >= columns_.size() || index.row() >= rowCount()) return {};
        const TableColumn<Row>& column = columns_[index.column()];
        const bool amount = column.format == CellFormat::money || column.format == CellFormat::debitCredit;
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(cellAlignment(column.format, column.alignment) | Qt::AlignVCenter);
        if (role == table_roles::kFormat) return int(column.format);
        if (role == table_roles::kTotals) return isTotalsRow(index.row());
        if (role == table_roles::kPlainSign) return amount && !column.negativeInRed;
        if (role == Qt::BackgroundRole)
            return isTotalsRow(index.row()) && totalsFill_.isValid() ? QVariant(totalsFill_) : QVariant();
        if (role == table_roles::kStrong) return column.strong;
        const Row* typed = rowAt(index.row());
        if (role == table_roles::kRule) {
            if (!rule_ || !typed || index.row() == rowCount() - 1) return int(RowRule::none);
            return int(rule_(*typed));
        }
        if (role == table_roles::kNote)
            return typed && column.note && !amount ? QVariant(column.note(*typed)) : QVariant();
        std::optional<Money> value;
        if (isTotalsRow(index.row()) && !totalsRow_) {
            if (index.column() == 0 && !amount)
                return role == Qt::DisplayRole ? QVariant(totalsLabel_) : QVariant();
            if (const auto sum = totals_.constFind(index.column()); sum != totals_.constEnd())
                value = *sum;
            else
                return {};
        } else if (amount && column.money) {
            value = column.money(*typed);
        }
        if (role == table_roles::kMicros) return value ? QVariant(value->micros()) : QVariant();
        if (role != Qt::DisplayRole) return {};
        if (value) return moneyCellText(*value, column.format, column.decimals);
        const Row& row = *typed;
        if (column.format == CellFormat::date)
            return column.date ? column.date(row).toString(QStringLiteral("yyyy-MM-dd")) : QString();
        return column.text ? column.text(row) : QString();
    }

private:
    // The typed row behind a table row: the totals row's own when it has one; null for a totals
    // row of sums.
    const Row* rowAt(int row) const {
        if (!isTotalsRow(row)) return &rows_[row];
        return totalsRow_ ? &*totalsRow_ : nullptr;
    }

    QList<TableColumn<Row>> columns_;
    QList<Row> rows_;
    bool hasTotals_ = false;
    QString totalsLabel_;
    QHash<int, Money> totals_;
    std::optional<Row> totalsRow_;
    QColor totalsFill_;
    std::function<RowRule(const Row&)> rule_;
};

// Paints amount cells: a negative one in the error colour, the
// totals row in bold. Other cells as the style paints them (bold on the totals row). A cell's
// background (Qt::BackgroundRole, the totals band) is painted under it even where the style sheet
// styles the items.
class MoneyDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Taller by a cell's note and its row's rule.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

// The one look of the kit's tables: the header style, no grid or vertical header, rows as tall as
// their text, no selection or editing, the money delegate, columns stretched after `stretchColumn`.
void styleTable(QTableView* view, int stretchColumn = -1);
// The height that shows every row of `view` without scrolling (tables inside a scrolling page).
int tableFullHeight(const QTableView* view);

// Columns under a shared title: `count` columns from `first` (logical indexes).
struct HeaderGroup {
    QString title;
    int first = 0;
    int count = 1;
};

// A horizontal header of two rows for gridded tables: a group's title over its columns' titles, a
// column outside every group titled across both rows. Cells are bordered and filled like a grid.
class GroupedHeaderView : public QHeaderView {
    Q_OBJECT
public:
    GroupedHeaderView(QList<HeaderGroup> groups, int rowHeight, QWidget* parent = nullptr);

    const QList<HeaderGroup>& groups() const { return groups_; }
    // The group a column (logical index) belongs to; none outside every group.
    std::optional<HeaderGroup> groupOf(int logicalIndex) const;
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    QList<HeaderGroup> groups_;
    int rowHeight_;
};

// The gridded look over styleTable (a trial balance's): every cell bordered, rows of a fixed
// `rowHeight`, columns of fixed widths (`widths` by logical index; others keep theirs), the totals
// row on its band. The style sheet gives the grid its colour and size by the view's "gridTable"
// property.
void styleGridTable(QTableView* view, int rowHeight, const QHash<int, int>& widths);


// The thickness in pixels of a row's rule.
int rowRuleThickness(RowRule rule);

// Gives the columns of `view` the shares of its width in `ratios` (by logical index), again
// whenever the view is resized, and lets word-wrapped rows grow to their text.
void stretchColumnsInRatio(QTableView* view, QList<int> ratios);
// Keeps `view` exactly as tall as its header and rows, as they change (a table inside a scrolling
// page: the page scrolls, not the table).
void fitTableHeight(QTableView* view);
