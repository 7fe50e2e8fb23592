/*
 * Gives table views their look and paints their cells and headers. styleTable installs
 * MoneyDelegate, which reads a cell's emphasis, note, sign and rule from the model's roles; its
 * sizeHint and paint have to reserve and use the same space, or rows come out cut or loose.
 * styleGridTable builds on styleTable and replaces its content-sized rows and columns with fixed
 * ones. The helpers at the end keep column widths or the table's height up to date by listening to
 * the view's viewport or headers, and they live as long as the view.
 */
#include "ui/kit/table_kit.h"

#include "ui/kit/ui_kit.h"

#include <QApplication>
#include <QEvent>
#include <QFontInfo>
#include <QHeaderView>
#include <QPainter>
#include <QTableView>
#include <numeric>

namespace {

// Between a cell's text and its note.
constexpr int kTableKitNoteGap = 2;

RowRule tableKitRuleOf(const QModelIndex& index) {
    return RowRule(index.data(table_roles::kRule).toInt());
}

// pixelSize() is -1 for a font set in points; QFontInfo then gives the size in pixels that is
// really used.
int tableKitPixelSize(const QFont& font) {
    return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}

// A note's font: three pixels under the cell's text, never bold.
QFont tableKitNoteFont(const QFont& text) {
    QFont font = text;
    // Text of 14 px gets a note of 11; from 12 px down the note stays at 9 to remain readable.
    font.setPixelSize(std::max(9, tableKitPixelSize(text) - 3));
    font.setWeight(QFont::Normal);
    return font;
}

const QStyle* tableKitStyle(const QStyleOptionViewItem& option) {
    return option.widget ? option.widget->style() : QApplication::style();
}

// Where a cell's text goes: inside the item padding and the style's text margins, as the style
// places the text it paints.
QRect tableKitTextArea(const QStyleOptionViewItem& option) {
    const QStyle* style = tableKitStyle(option);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &option, option.widget) + 1;
    return style->subElementRect(QStyle::SE_ItemViewItemText, &option, option.widget)
        .adjusted(margin, 0, -margin, 0);
}

}  // namespace

// In a debit and credit pair a zero amount leaves its cell blank; in the other formats zero is
// written out.
QString moneyCellText(Money amount, CellFormat format, int decimals) {
    if (format == CellFormat::debitCredit && amount.isZero()) return QString();
    return formatFixed(amount, decimals);
}

Qt::Alignment cellAlignment(CellFormat format, std::optional<Qt::Alignment> given) {
    if (given) return *given;
    return format == CellFormat::money || format == CellFormat::debitCredit ? Qt::AlignRight : Qt::AlignLeft;
}

// Qt's own paint and sizeHint call this too, so the larger bold font is used for measuring as well
// as for painting, and the two agree.
void MoneyDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.data(table_roles::kStrong).toBool()) {
        option->font.setPixelSize(tableKitPixelSize(option->font) + 1);
        option->font.setWeight(QFont::Bold);
    }
    if (index.data(table_roles::kTotals).toBool()) option->font.setBold(true);
    const QVariant micros = index.data(table_roles::kMicros);
    // Cells without an amount keep their colour. A negative amount turns to the error colour
    // unless the model asks for a plain sign.
    if (!micros.isValid()) return;
    if (micros.toLongLong() < 0 && !index.data(table_roles::kPlainSign).toBool())
        option->palette.setColor(QPalette::Text, AppColors::kError);
}

void MoneyDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
    // The row's rule takes the bottom of the cell.
    const RowRule rule = tableKitRuleOf(index);
    const int thickness = rowRuleThickness(rule);
    QStyleOptionViewItem cell = option;
    // QRect::bottom() is the last pixel row inside. For a cell from 0 to 39 with a section rule of
    // 3, the content ends at 36 and the rule fills 37 to 39.
    cell.rect.setBottom(option.rect.bottom() - thickness);
    // A style sheet that styles ::item leaves the model's background out.
    if (const QVariant fill = index.data(Qt::BackgroundRole); fill.canConvert<QBrush>())
        painter->fillRect(cell.rect, fill.value<QBrush>());
    const QString note = index.data(table_roles::kNote).toString();
    if (note.isEmpty()) {
        QStyledItemDelegate::paint(painter, cell, index);
    } else {
        // The text over its note, the two centred together in the cell.
        QStyleOptionViewItem opt = cell;
        initStyleOption(&opt, index);
        const QStyle* style = tableKitStyle(opt);
        const QRect area = tableKitTextArea(opt);
        const QString text = opt.text;
        // The text and its area are taken first; the style then draws the rest of the item without
        // text, and both lines are painted by hand below.
        opt.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        const QFont small = tableKitNoteFont(opt.font);
        // Just the horizontal part of the alignment is kept, since the vertical place is worked
        // out in `top`.
        const int flags = int(opt.displayAlignment & Qt::AlignHorizontal_Mask) | Qt::TextWordWrap;
        const int textHeight = QFontMetrics(opt.font).boundingRect(area, flags, text).height();
        const int noteHeight = QFontMetrics(small).boundingRect(area, flags, note).height();
        // With an area 60 high, text of 16 and a note of 13, the free 29 px put the text 14 below
        // the area's top. When the two do not fit, the text starts at the top and the excess is at
        // the bottom.
        const int top =
            area.top() + std::max(0, (area.height() - textHeight - kTableKitNoteGap - noteHeight) / 2);
        painter->save();
        painter->setFont(opt.font);
        painter->setPen(opt.palette.color(QPalette::Text));
        painter->drawText(QRect(area.left(), top, area.width(), textHeight), flags, text);
        painter->setFont(small);
        painter->setPen(AppColors::kHintGrey);
        painter->drawText(QRect(area.left(), top + textHeight + kTableKitNoteGap, area.width(), noteHeight),
                          flags, note);
        painter->restore();
    }
    if (thickness > 0)
        painter->fillRect(
            QRect(option.rect.left(), option.rect.bottom() - thickness + 1, option.rect.width(), thickness),
            rule == RowRule::section ? AppColors::kBlueGrey : AppColors::kCardBorder);
}

// Starts from Qt's hint for the text, then adds what paint puts under it: the gap and the wrapped
// note, and the row's rule.
QSize MoneyDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // A style sheet's item padding narrows wrapped text where it is painted but not where the style
    // measures it: measured at the full width, a text that needs two lines gets one, cut short.
    QStyleOptionViewItem measured = option;
    // Only wrapped text in a column of known width depends on the width; otherwise the option is
    // measured as it came.
    if (measured.rect.width() > 0 && (option.features & QStyleOptionViewItem::WrapText)) {
        QStyleOptionViewItem probe = option;
        initStyleOption(&probe, index);
        const QRect area =
            tableKitStyle(probe)->subElementRect(QStyle::SE_ItemViewItemText, &probe, probe.widget);
        if (area.width() > 0 && area.width() < measured.rect.width()) measured.rect.setWidth(area.width());
    }
    QSize size = QStyledItemDelegate::sizeHint(measured, index);
    if (const QString note = index.data(table_roles::kNote).toString(); !note.isEmpty()) {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // Measured at the column's width where the view gives one.
        if (opt.rect.width() <= 0) opt.rect.setWidth(size.width());
        // Only the width of the text area is used below; the height just has to leave the style
        // enough room.
        opt.rect.setHeight(std::max(opt.rect.height(), 1000));
        const QRect area = tableKitTextArea(opt);
        const QFont small = tableKitNoteFont(opt.font);
        size.rheight() += kTableKitNoteGap + QFontMetrics(small)
                                                 .boundingRect(QRect(0, 0, std::max(1, area.width()), 1000),
                                                               Qt::TextWordWrap, note)
                                                 .height();
    }
    size.rheight() += rowRuleThickness(tableKitRuleOf(index));
    return size;
}

// Expects the view to have its model when a column is to be stretched, because that column must
// exist by then. A negative stretchColumn stretches none.
void styleTable(QTableView* view, int stretchColumn) {
    view->setProperty("appTable", true);
    // A view does not own its delegate; the view as parent is what deletes it.
    view->setItemDelegate(new MoneyDelegate(view));
    view->setShowGrid(false);
    view->setAlternatingRowColors(false);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setFocusPolicy(Qt::NoFocus);
    view->setFrameShape(QFrame::NoFrame);
    // Sets the wrap flag in the items' options, which MoneyDelegate::sizeHint tests before it
    // measures at the narrower width.
    view->setWordWrap(true);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    QHeaderView* header = view->horizontalHeader();
    header->setObjectName(QStringLiteral("appTableHeader"));
    header->setHighlightSections(false);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Has to follow the call for all sections, which would set this column back to its content's
    // width.
    if (stretchColumn >= 0) header->setSectionResizeMode(stretchColumn, QHeaderView::Stretch);
}

// The height that shows every row without scrolling: a header of 32, three rows of 40 and a frame
// of 0 give 152. Without a model there are no rows to add.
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

// The range is half open: first 2 and count 3 cover columns 2, 3 and 4. Where groups overlap, the
// earlier one in the list wins.
std::optional<HeaderGroup> GroupedHeaderView::groupOf(int logicalIndex) const {
    for (const HeaderGroup& group : groups_)
        if (logicalIndex >= group.first && logicalIndex < group.first + group.count) return group;
    return std::nullopt;
}

// One row for the group titles and one for the column titles; paintSection splits the height at
// rowHeight_.
QSize GroupedHeaderView::sizeHint() const {
    return {QHeaderView::sizeHint().width(), 2 * rowHeight_};
}

// A column outside any group fills both rows with its title. A grouped one paints its share of the
// group's band above and its own title below.
void GroupedHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    QFont font = this->font();
    font.setPixelSize(12);
    font.setWeight(QFont::Bold);
    painter->setFont(font);
    const auto cell = [painter](const QRect& area, const QString& title) {
        painter->fillRect(area, AppColors::kCellGrey);
        painter->setPen(AppColors::kTableGrid);
        // drawRect with a one pixel pen reaches a pixel past the rectangle's width and height, so
        // the border is drawn one smaller to stay inside.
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
        // Positions are those in the viewport, so the band moves along when the table is scrolled
        // sideways, and may begin left of the visible part.
        const int x = sectionViewportPosition(i);
        left = std::min(left, x);
        right = std::max(right, x + sectionSize(i) - 1);
    }
    painter->save();
    // Three columns of 80 px starting at 100 make a band from 100 to 339. The middle one paints
    // all of it but shows only 180 to 259, so the centred title joins up across the columns.
    painter->setClipRect(rect);
    cell(QRect(QPoint(left, rect.top()), QPoint(right, rect.top() + rowHeight_ - 1)), group->title);
    painter->restore();
    cell(QRect(QPoint(rect.left(), rect.top() + rowHeight_), rect.bottomRight()), title);
}

void styleGridTable(QTableView* view, int rowHeight, const QHash<int, int>& widths) {
    // Comes first, because the grid, resize modes and section sizes set below replace its choices.
    styleTable(view);
    view->setProperty("gridTable", true);
    view->setShowGrid(true);
    view->setTextElideMode(Qt::ElideRight);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    QHeaderView* rows = view->verticalHeader();
    // Rows no longer follow the delegate's size hint, so a note or a wrapped text gets no extra
    // height here.
    rows->setSectionResizeMode(QHeaderView::Fixed);
    // Lifts the style's own minimum, which could otherwise make rows higher than rowHeight.
    rows->setMinimumSectionSize(1);
    rows->setDefaultSectionSize(rowHeight);
    QHeaderView* header = view->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setMinimumSectionSize(1);
    // Keys are column indexes. Qt ignores a width for a column that does not exist, so the model
    // has to be set before this runs; columns without an entry keep their present width.
    for (auto it = widths.constBegin(); it != widths.constEnd(); ++it)
        header->resizeSection(it.key(), it.value());
}

// The one source of rule heights: sizeHint adds this much and paint takes it off again, so a new
// rule needs its thickness here.
int rowRuleThickness(RowRule rule) {
    switch (rule) {
        case RowRule::none:
            return 0;
        case RowRule::thin:
            return 1;
        case RowRule::section:
            return 3;
    }
    // Reached for a number that is none of the rules, which can happen as the value is cast from
    // the model's integer.
    return 0;
}

namespace {

// Shares a view's width among its columns by ratio whenever the view is resized.
class TableKitRatioColumns : public QObject {
public:
    // The view is the parent, so the object is deleted with it. Columns get their first widths
    // right here, without waiting for a resize.
    TableKitRatioColumns(QTableView* view, QList<int> ratios)
        : QObject(view), view_(view), viewport_(view->viewport()), ratios_(std::move(ratios)) {
        QHeaderView* header = view->horizontalHeader();
        header->setSectionResizeMode(QHeaderView::Fixed);
        header->setMinimumSectionSize(1);
        viewport_->installEventFilter(this);
        apply();
    }

protected:
    // The viewport is compared as it was kept, never asked of the view: the viewport still sends
    // events while it is destroyed with the view, when the view is no longer a table to ask.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize && watched == viewport_) apply();
        // Lets the event go on to the viewport, which still has to handle its own resize.
        return QObject::eventFilter(watched, event);
    }

private:
    void apply() {
        const int total = std::accumulate(ratios_.cbegin(), ratios_.cend(), 0);
        // An empty list or ratios that add up to zero leave the columns alone, and the division
        // below never meets a zero total.
        if (total <= 0) return;
        const int width = view_->viewport()->width();
        int used = 0;
        for (int i = 0; i < ratios_.size(); ++i) {
            // The last column takes what rounding left over.
            const int share = i == ratios_.size() - 1 ? width - used : width * ratios_[i] / total;
            // Ratios 1, 1, 1 in 301 px give 100, 100 and 101. A share that rounds to nothing still
            // gets 1 px, so the column does not vanish.
            view_->horizontalHeader()->resizeSection(i, std::max(1, share));
            used += share;
        }
        // Wrapped texts take as many lines as the new widths need.
        view_->resizeRowsToContents();
    }

    QTableView* view_;
    QObject* viewport_;
    QList<int> ratios_;
};

}  // namespace

// The view owns the new object, so no pointer is kept. Each call adds another one, so call it once
// per view, after the model has given it its columns.
void stretchColumnsInRatio(QTableView* view, QList<int> ratios) {
    new TableKitRatioColumns(view, std::move(ratios));
}

void fitTableHeight(QTableView* view) {
    // The headers still report changes while the table is destroyed (its window closing hides
    // them), when it is no longer a table: asked what it is, it says so.
    const auto fit = [widget = static_cast<QWidget*>(view)] {
        // The sum does not use the view's own height, so signals set off by this very change lead
        // to the same figure and the fitting comes to rest.
        if (auto* table = qobject_cast<QTableView*>(widget)) table->setFixedHeight(tableFullHeight(table));
    };
    QHeaderView* rows = view->verticalHeader();
    // Rows that grow, rows that come or go and a header that changes its height all alter the sum.
    // With the view as context, Qt drops these connections when it is destroyed.
    QObject::connect(rows, &QHeaderView::sectionResized, view, fit);
    QObject::connect(rows, &QHeaderView::sectionCountChanged, view, fit);
    QObject::connect(rows, &QHeaderView::geometriesChanged, view, fit);
    QObject::connect(view->horizontalHeader(), &QHeaderView::geometriesChanged, view, fit);
    // Fits the rows that are there already, for which no signal may come.
    fit();
}
