/*
 * Builds the two kinds of half panel of the records tab, one for expense and one for income: a
 * grid of category tiles for entering records, and a list of cards for the day's records. In the
 * data half, records run from the day model through a filter proxy and a grouping model into a
 * list view, whose delegate paints headings and rows. One geometry function serves painting,
 * tooltips and hit tests, so a mark reacts where it is drawn. Presses are read from the viewport's
 * events and leave through callbacks that the owner sets; an unset callback is skipped.
 */
#include "ui/ledger/record_page_views.h"

#include "base/spawn.h"
#include "base/ticker.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/card_rows.h"
#include "ui/kit/label_kit.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/popup_menu.h"
#include "ui/ledger/record_category_grid.h"
#include "ui/ledger/record_day_models.h"
#include "ui/ledger/record_entry_actions.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <utility>

namespace {

// Sizes of the category cards of the data view.
constexpr int kRecordPageViewsCardMargin = 10;
// The margin and this padding together inset a row's content by 22 pixels on each side.
constexpr int kCardPadding = 12;
constexpr int kRecordPageViewsCardRadius = 12;
// The gap belongs to the last record row of a card: sizeHint adds it and paint takes it off again,
// so both must use the same value.
constexpr int kCardGap = 10;
constexpr int kHeadingHeight = 40;
constexpr int kRecordHeight = 42;

const QColor kDarkText = AppColors::kDarkText;
const QColor kDescriptionGrey = AppColors::kDescriptionGrey;
const QColor kLightGrey = AppColors::kRecordLightGrey;
const QColor kMarkerGrey = AppColors::kBlueGrey;
const QColor kDivider = AppColors::kRecordDivider;
const QColor kRecordPageViewsCardFill{255, 255, 255, 235};

QColor colorOf(bool isExpense) {
    return isExpense ? record_colors::kExpense : record_colors::kIncome;
}

QString titleOf(bool isExpense) {
    return isExpense ? QStringLiteral("支出") : QStringLiteral("收入");
}

// Works on a copy of the view's font, so family and other traits stay and only size and weight
// change.
QFont pixelFont(const QFont& base, int pixels, bool bold = false) {
    QFont font = base;
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// The half's panel behind its content.
void paintPanel(QWidget* widget) {
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset keeps the antialiased edge inside the widget: a panel 300 wide is
    // filled from 0.5 to 299.5.
    path.addRoundedRect(QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    painter.fillPath(path, AppColors::frost(110));
}

// Where the parts of a record row lie, right to left: the amount, the paper-clip (a saved record with
// attachments), the voucher marker (a record with a voucher), the posted chip, the time, and the
// description in the width that is left.
struct RecordRowGeometry {
    QRect amount;
    // The two mark rectangles stay empty when the row has no such mark; painting and hit tests
    // read that as absent.
    QRectF attachment;
    QRectF voucher;
    QRectF chip;
    QRect time;
    QRect description;
};

constexpr int kRecordPageViewsMark = 16;
// Marks take clicks a little beyond what they paint.
constexpr int kMarkSlack = 2;

// The fonts of the amount, chip and time come from these helpers both when measuring and when
// painting. A size changed in just one of those places would clip the text or leave a hole.
QFont amountFontOf(const QFont& base) {
    return pixelFont(base, 14, true);
}
QFont chipFontOf(const QFont& base) {
    return pixelFont(base, 11);
}
QFont timeFontOf(const QFont& base) {
    return pixelFont(base, 12);
}

QString chipText(const RecordEntry& entry) {
    return entry.isPosted ? QStringLiteral("入账") : QStringLiteral("未入账");
}

// A record without an id shows no clip even if its flag is set, since the attachments are opened
// by id.
bool showsAttachment(const RecordEntry& entry) {
    return entry.hasAttachment && entry.id.has_value();
}

// Lays the parts out from the right edge, with `right` as the first free pixel boundary. For a row
// 300 wide at x 0, the content runs from 22 to 278. An amount 50 wide starts at 228, a clip then
// takes 204 to 220, a chip with 22 pixels of text starts at 164, and a time 30 wide at 126. That
// leaves the description 94 pixels from x 22. The order of these steps is the order on screen.
RecordRowGeometry recordRowGeometry(const QRect& rowRect, const QFont& font, const RecordEntry& entry,
                                    bool hasVoucher) {
    QRect inner = rowRect.adjusted(kRecordPageViewsCardMargin + kCardPadding, 0,
                                   -kRecordPageViewsCardMargin - kCardPadding, 0);
    // The last row of a card is 52 high with its gap; cutting to 42 keeps its parts centred on the
    // card and not on the gap.
    inner.setHeight(kRecordHeight);
    RecordRowGeometry g;
    // QRect::right() is the last pixel inside, so one is added to get the boundary.
    int right = inner.right() + 1;
    const int amountWidth = QFontMetrics(amountFontOf(font)).horizontalAdvance(formatYuan(entry.amount));
    g.amount = QRect(right - amountWidth, inner.top(), amountWidth, inner.height());
    right -= amountWidth + 8;
    const auto mark = [&]() {
        // In a row whose top is 0, the integer centre is 20, so the mark spans 12.5 to 28.5.
        const QRectF rect(right - kRecordPageViewsMark, inner.center().y() - kRecordPageViewsMark / 2.0 + 0.5,
                          kRecordPageViewsMark, kRecordPageViewsMark);
        right -= kRecordPageViewsMark + 6;
        return rect;
    };
    // A mark that is absent moves nothing, so the parts to its left close up.
    if (showsAttachment(entry)) g.attachment = mark();
    if (hasVoucher) g.voucher = mark();
    const int chipWidth = QFontMetrics(chipFontOf(font)).horizontalAdvance(chipText(entry)) + 12;
    g.chip = QRectF(right - chipWidth, inner.center().y() - 9 + 0.5, chipWidth, 18);
    right -= chipWidth + 8;
    const int timeWidth = QFontMetrics(timeFontOf(font)).horizontalAdvance(recordTimeText(entry.date.time()));
    g.time = QRect(right - timeWidth, inner.top(), timeWidth, inner.height());
    right -= timeWidth + 10;
    // A wide amount can use up the row; the width then stops at 0 instead of going negative.
    g.description = QRect(inner.left(), inner.top(), std::max(0, right - inner.left()), inner.height());
    return g;
}

// A missing status and an empty one both read as an empty string, and so as no voucher.
bool hasVoucherAt(const QModelIndex& index) {
    return !index.data(RecordDayModel::VoucherStatusRole).toString().isEmpty();
}

// The validity test is needed because an invalid index yields 0 for the role, which could be
// mistaken for a row kind.
bool isRecordRow(const QModelIndex& index) {
    return index.isValid() && index.data(RecordCategoryGroupModel::KindRole).toInt() ==
                                  int(RecordCategoryGroupModel::RowKind::record);
}

// The category cards of one half: a heading row (category and subtotal) and the record rows, each
// row painting its part of the card.
class RecordCardDelegate : public QStyledItemDelegate {
public:
    RecordCardDelegate(QColor color, QObject* parent) : QStyledItemDelegate(parent), color_(color) {}

    // Heights are 40 for a heading, 42 for a record and 52 for the last record of a card.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        if (isHeading(index)) return {200, kHeadingHeight};
        const bool last = index.data(RecordCategoryGroupModel::LastInCardRole).toBool();
        return {200, kRecordHeight + (last ? kCardGap : 0)};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The view hands the same painter to row after row, so pen, brush, font and hints must be
        // put back. The early return in paintRecord does not skip the restore.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const bool heading = isHeading(index);
        const bool last = !heading && index.data(RecordCategoryGroupModel::LastInCardRole).toBool();
        QRect card = option.rect.adjusted(kRecordPageViewsCardMargin, 0, -kRecordPageViewsCardMargin, 0);
        // Leaves the gap unpainted, so the panel shows between two cards.
        if (last) card.setBottom(card.bottom() - kCardGap);
        paintCardRowBackground(painter, card, heading, last,
                               {.radius = kRecordPageViewsCardRadius,
                                .padding = kCardPadding,
                                .fill = kRecordPageViewsCardFill,
                                .divider = kDivider});
        // Only the heading uses this rectangle. A record row passes the full option.rect, because
        // recordRowGeometry applies the same insets itself.
        const QRect inner = card.adjusted(kCardPadding, 0, -kCardPadding, 0);
        if (heading)
            paintHeading(painter, option, inner, index);
        else
            paintRecord(painter, option, index);
        painter->restore();
    }

    // The voucher marker names the voucher's status; nothing else of a row has a tooltip.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event->type() != QEvent::ToolTip)
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        if (isRecordRow(index) && hasVoucherAt(index)) {
            const RecordEntry entry = index.data(RecordDayModel::EntryRole).value<RecordEntry>();
            // Passing true is right here because the voucher was just tested; the marker's place
            // also depends on whether a clip stands to its right.
            const QRectF voucher = recordRowGeometry(option.rect, option.font, entry, true).voucher;
            if (voucher.adjusted(-kMarkSlack, -kMarkSlack, kMarkSlack, kMarkSlack).contains(event->pos())) {
                QToolTip::showText(
                    event->globalPos(),
                    recordVoucherTooltip(index.data(RecordDayModel::VoucherStatusRole).toString()),
                    view->viewport(), voucher.toAlignedRect());
                return true;
            }
        }
        // Removes a tooltip still showing from a marker the pointer has left. Returning true keeps
        // the base class from showing one of its own.
        QToolTip::hideText();
        event->ignore();
        return true;
    }

private:
    static bool isHeading(const QModelIndex& index) {
        return index.data(RecordCategoryGroupModel::KindRole).toInt() ==
               int(RecordCategoryGroupModel::RowKind::heading);
    }

    // The subtotal is measured first and shown in full; the category gets the rest and is elided.
    // With 256 pixels inside and a subtotal of 60, the name has 256 - 60 - 12 = 184.
    void paintHeading(QPainter* painter, const QStyleOptionViewItem& option, const QRect& inner,
                      const QModelIndex& index) const {
        const QFont font = pixelFont(option.font, 14, true);
        const QFontMetrics metrics(font);
        const QString subtotal = index.data(RecordCategoryGroupModel::SubtotalRole).toString();
        const int subtotalWidth = metrics.horizontalAdvance(subtotal);
        painter->setFont(font);
        painter->setPen(color_);
        painter->drawText(inner, Qt::AlignRight | Qt::AlignVCenter, subtotal);
        const int nameWidth = std::max(0, inner.width() - subtotalWidth - 12);
        painter->setPen(kDarkText);
        painter->drawText(QRect(inner.left(), inner.top(), nameWidth, inner.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(index.data(RecordCategoryGroupModel::CategoryRole).toString(),
                                             Qt::ElideRight, nameWidth));
    }

    // The parts of recordRowGeometry, painted.
    void paintRecord(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
        const RecordEntry entry = index.data(RecordDayModel::EntryRole).value<RecordEntry>();
        const RecordRowGeometry g = recordRowGeometry(option.rect, option.font, entry, hasVoucherAt(index));

        painter->setFont(amountFontOf(option.font));
        painter->setPen(color_);
        painter->drawText(g.amount, Qt::AlignRight | Qt::AlignVCenter, formatYuan(entry.amount));
        if (!g.attachment.isEmpty())
            material_icons::paint(*painter, g.attachment, "attach_file", kMarkerGrey);
        if (!g.voucher.isEmpty())
            material_icons::paint(*painter, g.voucher, "receipt_long", record_colors::kHeader);

        // The chip's colour follows the posted state and not the half, so a posted expense has a
        // chip in the income colour beside an amount in the expense colour.
        const QColor chipColor = entry.isPosted ? record_colors::kIncome : record_colors::kExpense;
        QColor chipFill = chipColor;
        chipFill.setAlphaF(0.12f);
        painter->setPen(Qt::NoPen);
        painter->setBrush(chipFill);
        painter->drawRoundedRect(g.chip, 9, 9);
        painter->setFont(chipFontOf(option.font));
        painter->setPen(chipColor);
        painter->drawText(g.chip, Qt::AlignCenter, chipText(entry));

        painter->setFont(timeFontOf(option.font));
        painter->setPen(kLightGrey);
        painter->drawText(g.time, Qt::AlignRight | Qt::AlignVCenter, recordTimeText(entry.date.time()));

        // The description is painted last, so returning here leaves nothing else out.
        if (entry.description.isEmpty()) return;
        const QFont descriptionFont = pixelFont(option.font, 13);
        painter->setFont(descriptionFont);
        painter->setPen(kDescriptionGrey);
        painter->drawText(g.description, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(descriptionFont)
                              .elidedText(entry.description, Qt::ElideRight, g.description.width()));
    }

    // The colour of the half, used for subtotals and amounts.
    QColor color_;
};

}  // namespace

// ---- RecordHalfHeader ----

RecordHalfHeader::RecordHalfHeader(bool isExpense, const QString& objectPrefix, QWidget* parent)
    : QWidget(parent),
      filterButton_(new QToolButton(this)),
      total_(new QLabel(this)),
      row_(new QHBoxLayout(this)) {
    const QColor color = colorOf(isExpense);
    // The style sheet colours the title and the total by it.
    const QString direction = isExpense ? QStringLiteral("expense") : QStringLiteral("income");
    row_->setContentsMargins(12, 0, 8, 0);
    row_->setSpacing(6);
    row_->addWidget(iconLabel(isExpense ? "arrow_upward" : "arrow_downward", color, 18));
    auto* title = new QLabel(titleOf(isExpense));
    title->setObjectName(QStringLiteral("recordHalfTitle"));
    title->setProperty("direction", direction);
    row_->addWidget(title);

    filterButton_->setObjectName(objectPrefix + QStringLiteral("Filter"));
    filterButton_->setProperty("recordFilter", true);
    filterButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The drop-down mark after the text.
    filterButton_->setLayoutDirection(Qt::RightToLeft);
    filterButton_->setIcon(material_icons::icon("arrow_drop_down", AppColors::kFilterIconGrey));
    filterButton_->setIconSize(QSize(18, 18));
    filterButton_->setCursor(Qt::PointingHandCursor);
    filterButton_->setToolTip(QStringLiteral("按入账状态筛选"));
    row_->addWidget(filterButton_);
    row_->addStretch(1);

    total_->setObjectName(objectPrefix + QStringLiteral("Total"));
    total_->setProperty("recordHalfTotal", true);
    total_->setProperty("direction", direction);
    row_->addWidget(total_);

    connect(filterButton_, &QToolButton::clicked, this, &RecordHalfHeader::openFilterMenu);
    // Gives both labels a text before the owner sets anything. The data half's first follow()
    // replaces the total at once.
    setFilter(StatsFilter::posted);
    setTotal(Money());
}

// Updates the label and the value that the menu ticks, without calling onFilterChosen, so an owner
// may call it from that callback without a loop.
void RecordHalfHeader::setFilter(StatsFilter filter) {
    filter_ = filter;
    filterButton_->setText(statsFilterLabel(filter));
}

void RecordHalfHeader::setTotal(Money total) {
    total_->setText(formatYuan(total));
}

// The stretch lies before the total, so a widget added here sits at the right edge, after the
// total.
void RecordHalfHeader::addTrailing(QWidget* widget) {
    row_->addWidget(widget);
}

// Offers the filters as menu entries whose value is the enum's number as text, and turns the
// chosen text back afterwards. The header does not switch itself: filter_ and the label change
// when the owner answers with setFilter. A dismissed menu gives no value and reports nothing.
void RecordHalfHeader::openFilterMenu() {
    QList<PopupMenuEntry> entries;
    for (const StatsFilter filter : kStatsFilters) {
        const int value = int(filter);
        entries.append(
            {.value = QString::number(value),
             .label = statsFilterLabel(filter),
             .objectName = filterButton_->objectName() + QStringLiteral("_") + QString::number(value),
             .checked = filter == filter_});
    }
    // The menu is answered later, so the handler is bound to this header and tests onFilterChosen
    // at that moment.
    spawn(showPopupMenu(filterButton_, filterButton_->rect(), entries), this,
          [this](std::optional<QString> chosen) {
              if (!chosen || !onFilterChosen) return;
              const int value = chosen->toInt();
              // Only a number that belongs to one of the offered filters reaches the callback.
              for (const StatsFilter filter : kStatsFilters)
                  if (int(filter) == value) onFilterChosen(filter);
          });
}

// ---- RecordEntrySection ----

RecordEntrySection::RecordEntrySection(bool isExpense, QWidget* parent)
    : QFrame(parent), isExpense_(isExpense), color_(colorOf(isExpense)) {
    const QString name = isExpense ? QStringLiteral("Expense") : QStringLiteral("Income");
    setObjectName(QStringLiteral("record") + name + QStringLiteral("Section"));
    // The two halves share the height evenly, whatever their content asks.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(4);
    header_ = new RecordHalfHeader(isExpense, QStringLiteral("record") + name, this);
    addButton_ = new QToolButton(header_);
    addButton_->setObjectName(QStringLiteral("recordAdd") + name + QStringLiteral("Category"));
    const QString tip = QStringLiteral("添加") + titleOf(isExpense) + QStringLiteral("分类");
    addButton_->setIcon(material_icons::icon("add_circle_outline", color_));
    addButton_->setIconSize(QSize(24, 24));
    addButton_->setAutoRaise(true);
    addButton_->setCursor(Qt::PointingHandCursor);
    addButton_->setToolTip(tip);
    addButton_->setAccessibleName(tip);
    header_->addTrailing(addButton_);
    // The callback is tested at the click, so it may be set after construction.
    connect(addButton_, &QToolButton::clicked, this, [this] {
        if (onAddCategory) onAddCategory();
    });
    layout->addWidget(header_);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("recordTileScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The grid for the shortest side of the screen, as the category grid is chosen.
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // A default QSize holds -1 in both directions, so without any screen the grid is configured
    // for -1. A screen of 1920 by 1080 gives 1080.
    const QSize screenSize = screen ? screen->size() : QSize();
    grid_ = new RecordCategoryGrid(
        categoryGridUiConfig(std::min(screenSize.width(), screenSize.height())).toGridDelegate(), color_);
    grid_->setObjectName(QStringLiteral("recordTileGrid"));
    grid_->setContentsMargins(10, 4, 10, 10);
    grid_->onTap = [this](int index) {
        // A copy: the tap's work may give the grid new tiles.
        const RecordCategory tile = tiles_.value(index);
        if (onTileTapped) onTileTapped(tile);
    };
    // The grid reports a position, which is looked up in tiles_; value() returns a default
    // category for a position out of range instead of failing.
    grid_->onLongPress = [this](int index) {
        const RecordCategory tile = tiles_.value(index);
        if (onTileLongPressed) onTileLongPressed(tile);
    };
    scroll_->setWidget(grid_);
    // The tiles lie on the panel: setWidget made both opaque.
    grid_->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    layout->addWidget(scroll_, 1);
}

// tiles_ and the grid must hold the same tiles in the same order, because taps come back as
// positions. An equal list returns early and spares the grid a rebuild.
void RecordEntrySection::setTiles(const QList<RecordCategory>& tiles) {
    if (tiles == tiles_) return;
    tiles_ = tiles;
    QList<RecordCategoryGrid::Tile> shown;
    shown.reserve(tiles.size());
    // Preset tiles draw without border and take no long press.
    for (const RecordCategory& tile : tiles)
        shown.append({.icon = tile.icon, .label = tile.name, .isCustom = !tile.isPreset});
    grid_->setTiles(std::move(shown));
}

void RecordEntrySection::paintEvent(QPaintEvent*) {
    paintPanel(this);
}

// ---- RecordDataSection ----

RecordDataSection::RecordDataSection(bool isExpense, RecordDayModel* day, QWidget* parent)
    : QFrame(parent),
      proxy_(new RecordFilterProxy(isExpense, this)),
      cards_(new RecordCategoryGroupModel(this)) {
    const QString name = isExpense ? QStringLiteral("Expense") : QStringLiteral("Income");
    setObjectName(QStringLiteral("recordData") + name + QStringLiteral("Section"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    // The chain is day, proxy, cards, list: the proxy picks this half's records by direction and
    // filter, and cards_ groups what is left.
    proxy_->setSourceModel(day);
    cards_->setSourceModel(proxy_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 4);
    layout->setSpacing(6);
    header_ = new RecordHalfHeader(isExpense, QStringLiteral("recordData") + name, this);
    // As tall as the record view's head row, which holds the add button.
    header_->setMinimumHeight(30);
    layout->addWidget(header_);

    stack_ = new QStackedLayout();
    empty_ = new QLabel(QStringLiteral("暂无记录"));
    empty_->setObjectName(QStringLiteral("recordHalfEmpty"));
    empty_->setAlignment(Qt::AlignCenter);
    list_ = new QListView();
    list_->setObjectName(QStringLiteral("recordCardList"));
    list_->setModel(cards_);
    // setItemDelegate does not take ownership, so the list is made the delegate's parent.
    list_->setItemDelegate(new RecordCardDelegate(colorOf(isExpense), list_));
    list_->setFrameShape(QFrame::NoFrame);
    // Selection and focus are off because taps are worked out in eventFilter and not by the view.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->viewport()->setAutoFillBackground(false);
    // Children before they join the stack: a stack that is in no layout yet shows its first widget,
    // which would flash up as a window of its own.
    empty_->setParent(this);
    list_->setParent(this);
    stack_->addWidget(empty_);
    stack_->addWidget(list_);
    layout->addLayout(stack_, 1);

    // A scroll area gets its mouse events on the viewport, so the filter has to sit there and not
    // on the list.
    list_->viewport()->installEventFilter(this);
    longPressTimer_ = TickerFactory::instance().create(this);
    connect(longPressTimer_, &Ticker::ticked, this, &RecordDataSection::longPress);
    // A press on a row that a change of the day takes away is no tap.
    connect(cards_, &QAbstractItemModel::modelReset, this, [this] {
        longPressTimer_->stop();
        pressed_ = QPersistentModelIndex();
    });
    // The total and the empty notice are refreshed on a reset and on changed data. Rows announced
    // by cards_ through other signals would not reach follow().
    connect(cards_, &QAbstractItemModel::modelReset, this, &RecordDataSection::follow);
    connect(cards_, &QAbstractItemModel::dataChanged, this, &RecordDataSection::follow);
    follow();
}

bool RecordDataSection::isExpense() const {
    return proxy_->isExpense();
}

// Label and proxy are set together; changing one alone would show a filter that the rows do not
// obey.
void RecordDataSection::setFilter(StatsFilter filter) {
    header_->setFilter(filter);
    proxy_->setFilter(filter);
}

// The total comes from the proxy, while the card model decides between the list and the notice.
// The cast gives both branches of the conditional a common type.
void RecordDataSection::follow() {
    header_->setTotal(proxy_->total());
    stack_->setCurrentWidget(cards_->rowCount() == 0 ? static_cast<QWidget*>(empty_) : list_);
}

void RecordDataSection::paintEvent(QPaintEvent*) {
    paintPanel(this);
}

// Gives the clickable area of a part in viewport coordinates, or an empty rectangle for a heading
// or an absent mark; an empty one contains no point, so hitAt needs no further test. A clip at x
// 204 and y 12.5 grows by 2 on each side and is rounded outwards to 20 by 21 pixels at 202, 10.
QRect RecordDataSection::partRect(const QModelIndex& index, RowPart part) const {
    if (!isRecordRow(index)) return QRect();
    const QRect row = list_->visualRect(index);
    if (part == RowPart::row) return row;
    const RecordEntry entry = index.data(RecordDayModel::EntryRole).value<RecordEntry>();
    // Measured with the list's font, while the delegate measures with option.font; the two must
    // stay the same, or clicks miss the marks.
    const RecordRowGeometry g = recordRowGeometry(row, list_->font(), entry, hasVoucherAt(index));
    const QRectF mark = part == RowPart::voucher ? g.voucher : g.attachment;
    if (mark.isEmpty()) return QRect();
    return mark.adjusted(-kMarkSlack, -kMarkSlack, kMarkSlack, kMarkSlack).toAlignedRect();
}

std::pair<QPersistentModelIndex, RecordDataSection::RowPart> RecordDataSection::hitAt(
    const QPoint& point) const {
    const QModelIndex index = list_->indexAt(point);
    if (!isRecordRow(index)) return {QPersistentModelIndex(), RowPart::row};
    // The marks are tried before the row that holds them. They lie 6 pixels apart and grow by 2
    // each, so their areas do not overlap.
    for (const RowPart part : {RowPart::voucher, RowPart::attachment})
        if (partRect(index, part).contains(point)) return {index, part};
    return {index, RowPart::row};
}

// Turns press, move and release into one tap or one long press. pressed_ and pressedPart_ remember
// where the press began, and an invalid pressed_ means that no press is pending. Press and move
// events still go on to the base class; a completed tap and a context menu on a record row are
// consumed.
bool RecordDataSection::eventFilter(QObject* watched, QEvent* event) {
    if (watched != list_->viewport()) return QFrame::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton) break;
            // A press on a heading or on empty space stores an invalid index, which also clears
            // whatever was pending.
            std::tie(pressed_, pressedPart_) = hitAt(mouse->position().toPoint());
            // The delay runs only for the row itself: holding the clip or the voucher marker gives
            // no long press.
            if (pressed_.isValid() && pressedPart_ == RowPart::row) longPressTimer_->start(kLongPressDelay);
            break;
        }
        case QEvent::MouseMove: {
            if (!pressed_.isValid()) break;
            const auto [index, part] = hitAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            // Leaving the pressed part ends the press for good; coming back before the release
            // does not revive it.
            if (index != pressed_ || part != pressedPart_) {
                longPressTimer_->stop();
                pressed_ = QPersistentModelIndex();
            }
            break;
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton) break;
            longPressTimer_->stop();
            // The press is cleared before the action runs, because the action may change the list
            // or open something. After a long press nothing is pending here, so the release does
            // not count as a tap as well.
            const QPersistentModelIndex pressed = std::exchange(pressed_, QPersistentModelIndex());
            if (!pressed.isValid()) break;
            const auto [index, part] = hitAt(mouse->position().toPoint());
            // A tap needs the release on the same row and the same part as the press.
            if (index != pressed || part != pressedPart_) break;
            run(part == RowPart::voucher      ? onVoucherTapped
                : part == RowPart::attachment ? onAttachmentTapped
                                              : onRecordTapped,
                index);
            return true;
        }
        case QEvent::ContextMenu: {
            // Drops a pending press so that its timer cannot open the action sheet a second time.
            longPressTimer_->stop();
            pressed_ = QPersistentModelIndex();
            // Unlike a long press, the context menu works anywhere on a record row, the marks
            // included.
            const QModelIndex index = list_->indexAt(static_cast<QContextMenuEvent*>(event)->pos());
            if (!isRecordRow(index)) break;
            run(onRecordLongPressed, index);
            return true;
        }
        default:
            break;
    }
    return QFrame::eventFilter(watched, event);
}

void RecordDataSection::longPress() {
    // Stopped first, so that one press gives one call even if the ticker would tick again.
    longPressTimer_->stop();
    const QPersistentModelIndex pressed = std::exchange(pressed_, QPersistentModelIndex());
    // The persistent index turns invalid if its row has gone in the meantime, and nothing is run.
    if (pressed.isValid()) run(onRecordLongPressed, pressed);
}

// The common exit for taps, long presses and the context menu. The entry is read from the model
// into a value of its own, so the action may change the model while it works on the entry.
void RecordDataSection::run(const std::function<void(RecordEntry)>& action, const QModelIndex& index) {
    if (!action || !isRecordRow(index)) return;
    action(index.data(RecordDayModel::EntryRole).value<RecordEntry>());
}
