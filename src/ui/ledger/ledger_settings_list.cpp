/*
 * Supplies the model, the card drawing and the view of the ledger settings list. The model answers
 * names, lines, keys and current marks through roles, and the delegate gets its content from those
 * roles alone. One set of geometry helpers serves measuring, painting and hit-testing, so a click
 * lands on what is drawn. sizeHint and paint must keep using the same fonts, gaps and widths, or
 * cards come out too short or too tall for their text. A left-button release on a card leaves the
 * delegate as one of two signals, for the menu or for the row.
 */
#include "ui/ledger/ledger_settings_list.h"

#include "ui/kit/material_icons.h"
#include "ui/kit/ui_kit.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

namespace {

// Around the card, inside the item: the list's side margins and half the gap between two cards.
constexpr int kSideMargin = 16;
constexpr int kVerticalMargin = 6;
constexpr int kLedgerSettingsListPadding = 14;
constexpr int kIconBox = 40;
constexpr int kLedgerSettingsListIconSize = 24;
constexpr int kLedgerSettingsListIconGap = 12;
constexpr int kMoreButton = 32;
constexpr int kLedgerSettingsListTitleGap = 6;
constexpr int kLedgerSettingsListLineGap = 3;
constexpr int kBadgeGap = 6;
constexpr int kLedgerSettingsListRadius = 12;

const QColor kLedgerSettingsListCardBorder = AppColors::kCardBorder;
const QColor kBadgeText = AppColors::kWhite;

// The weight depends on the current mark and changes the text's width, so measuring and painting
// must pass the same mark.
QFont ledgerSettingsListTitleFont(const QFont& base, bool current) {
    QFont font = base;
    font.setPixelSize(15);
    font.setWeight(current ? QFont::Bold : QFont::Medium);
    return font;
}

// A pixel size replaces the base font's own size, so only its other traits, such as the family,
// carry over.
QFont lineFont(const QFont& base) {
    QFont font = base;
    font.setPixelSize(12);
    return font;
}

QFont badgeFont(const QFont& base) {
    QFont font = base;
    font.setPixelSize(11);
    font.setWeight(QFont::Bold);
    return font;
}

// Measuring and drawing share this one text, so the badge always fits what is written in it.
const QString& ledgerSettingsListBadgeText() {
    static const QString text = QStringLiteral("使用中");
    return text;
}

// Adds 7 pixels on each side of the text and 2 above and below it.
QSize badgeSize(const QFont& base) {
    const QFontMetrics metrics(badgeFont(base));
    return QSize(metrics.horizontalAdvance(ledgerSettingsListBadgeText()) + 14, metrics.height() + 4);
}

// The text column of a card: the lines run to the card's padding; the name stops before the menu
// button and the badge (see titleWidth).
QRect textColumn(const QRect& card) {
    // In an item 360 wide at x 0 the card spans 16 to 343, so the column starts at 16 + 14 + 40 +
    // 12 = 82 and ends before 343 + 1 - 14 = 330, giving 248. The + 1 is needed because
    // QRect::right() is the last pixel inside. The minimum of 40 keeps the wrapping width positive
    // in a very narrow view.
    const int left = card.left() + kLedgerSettingsListPadding + kIconBox + kLedgerSettingsListIconGap;
    const int right = card.right() + 1 - kLedgerSettingsListPadding;
    return QRect(left, card.top() + kLedgerSettingsListPadding, std::max(40, right - left),
                 card.height() - 2 * kLedgerSettingsListPadding);
}

// From a column of 248 the menu button and a gap of 4 leave 212; the current card also gives up
// the badge and its gap. The minimum of 24 keeps the width positive for eliding.
int titleWidth(const QRect& column, const QFont& base, bool current) {
    int width = column.width() - kMoreButton - 4;
    if (current) width -= badgeSize(base).width() + kBadgeGap;
    return std::max(24, width);
}

// The height of 10000 is only room to grow: the width alone decides the wrapping, and the result
// is the height the wrapped text really takes.
int lineHeight(const QFontMetrics& metrics, int width, const QString& line) {
    return metrics.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, line).height();
}

// The width the view gives its items.
int itemWidth(const QStyleOptionViewItem& option) {
    // While the view is asking for sizes the option's rectangle is not yet the item's, so the
    // width comes from the viewport, which leaves out the scroll bar. The rectangle serves only
    // when no item view is behind the option.
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
        return view->viewport()->width();
    return option.rect.width();
}

// The current mark wins over the system flag: a system ledger in use shows the check, not the
// person.
QString iconName(bool current, bool system) {
    if (current) return QStringLiteral("check_circle");
    return system ? QStringLiteral("person_outline") : QStringLiteral("bookmark_border");
}

}  // namespace

int LedgerListModel::rowCount(const QModelIndex& parent) const {
    // A flat list has no children, so a valid parent must answer 0.
    return parent.isValid() ? 0 : int(ledgers_.size());
}

QVariant LedgerListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= ledgers_.size()) return {};
    const Ledger& row = ledgers_.at(index.row());
    switch (role) {
        case Qt::DisplayRole:
            return row.name;
        case Qt::AccessibleTextRole:
            // Gives a screen reader the whole card in one text: a name A with the lines x and y
            // reads "A，x，y".
            return (QStringList{row.name} + ledgerCardLines(row)).join(u'，');
        case LedgerRole:
            return QVariant::fromValue(row);
        case CurrentRole:
            return current_.value(index.row());
        case LinesRole:
            return ledgerCardLines(row);
        case KeyRole:
            return QStringLiteral("ledger_item_") + row.identityKey();
        case MoreKeyRole:
            return QStringLiteral("ledger_more_") + row.name;
        default:
            return {};
    }
}

QHash<int, QByteArray> LedgerListModel::roleNames() const {
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(LedgerRole, "ledger");
    names.insert(CurrentRole, "current");
    names.insert(LinesRole, "lines");
    names.insert(KeyRole, "key");
    names.insert(MoreKeyRole, "moreKey");
    return names;
}

// The members may change only between the begin and end calls. The reset invalidates plain model
// indexes held outside, so look rows up again by key afterwards.
void LedgerListModel::setLedgers(QList<Ledger> ledgers, QList<bool> current) {
    beginResetModel();
    ledgers_ = std::move(ledgers);
    current_ = std::move(current);
    // Keeps one mark per row: with three ledgers, a single true becomes true, false, false, and
    // surplus marks are dropped.
    current_.resize(ledgers_.size());
    endResetModel();
}

// Moving the mark from row 0 to row 2 signals those two rows and leaves row 1 alone. A mark
// missing from a short list counts as false. Without a reset, indexes stay valid and the scroll
// position is kept.
void LedgerListModel::setCurrent(const QList<bool>& current) {
    for (int row = 0; row < ledgers_.size(); ++row) {
        const bool mark = current.value(row);
        if (current_.value(row) == mark) continue;
        current_[row] = mark;
        emit dataChanged(index(row), index(row), {CurrentRole});
    }
}

// Scans from the top and returns the first match. Menu keys are built from the name, so for two
// ledgers of the same name the menu key finds the upper one; the item key comes from the ledger's
// identity. An empty key matches no row, since both kinds carry a prefix.
QModelIndex LedgerListModel::indexOfKey(const QString& key) const {
    for (int row = 0; row < ledgers_.size(); ++row) {
        const QModelIndex at = index(row);
        if (at.data(KeyRole).toString() == key || at.data(MoreKeyRole).toString() == key) return at;
    }
    return {};
}

LedgerListView::LedgerListView(QWidget* parent) : QListView(parent) {
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    // Cards can be tall and of different heights, so scrolling item by item would jump.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setResizeMode(QListView::Adjust);
    // Uniform sizes would let the view measure one card and use its height for all, but the
    // heights differ with the number and wrapping of the lines.
    setUniformItemSizes(false);
    // The view then only emits customContextMenuRequested and leaves showing a menu to whoever is
    // connected.
    setContextMenuPolicy(Qt::CustomContextMenu);
    viewport()->setCursor(Qt::PointingHandCursor);
    // Lets the background behind the list show between the cards.
    viewport()->setAutoFillBackground(false);
}

void LedgerListView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // A list view lays its items out again only when its height changes; the cards' heights follow
    // the width.
    if (event->size().width() != event->oldSize().width()) scheduleDelayedItemsLayout();
}

// The base of all card geometry. The margins belong to the item but not to the card, so
// editorEvent ignores clicks there.
QRect LedgerCardDelegate::cardRect(const QRect& itemRect) {
    return itemRect.adjusted(kSideMargin, kVerticalMargin, -kSideMargin, -kVerticalMargin);
}

// Goes 6 pixels right and 4 up past the card's padding. In the 360 wide item it covers 303 to 334;
// paint insets the glyph by 6, so it ends about where the text column does, while the area to
// click stays 32 wide.
QRect LedgerCardDelegate::moreButtonRect(const QRect& itemRect) {
    const QRect card = cardRect(itemRect);
    return QRect(card.right() - kLedgerSettingsListPadding + 6 - kMoreButton,
                 card.top() + kLedgerSettingsListPadding - 4, kMoreButton, kMoreButton);
}

// Adds up the same vertical steps that paint takes. With a title 20 high and two single lines of
// 16: 20 + 6 + 19 + 19 = 64, less the gap after the last line = 61, plus 28 of padding and 12 of
// margins = 101. A card without lines falls back to the icon box: 40 + 28 + 12 = 80.
QSize LedgerCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const bool current = index.data(LedgerListModel::CurrentRole).toBool();
    const int width = itemWidth(option);
    // Only the width of this rectangle matters here; its height is a placeholder.
    const QRect card = cardRect(QRect(0, 0, width, 10000));
    const QRect column = textColumn(card);
    const QFontMetrics title(ledgerSettingsListTitleFont(option.font, current));
    const QFontMetrics lines(lineFont(option.font));
    int height = title.height() + kLedgerSettingsListTitleGap;
    for (const QString& line : index.data(LedgerListModel::LinesRole).toStringList())
        height += lineHeight(lines, column.width(), line) + kLedgerSettingsListLineGap;
    height = std::max(height - kLedgerSettingsListLineGap, kIconBox) + 2 * kLedgerSettingsListPadding +
             2 * kVerticalMargin;
    return QSize(width, height);
}

void LedgerCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    const bool current = index.data(LedgerListModel::CurrentRole).toBool();
    const Ledger row = index.data(LedgerListModel::LedgerRole).value<Ledger>();
    const QRect card = cardRect(option.rect);
    const QColor accent = AppColors::kPrimary;

    // The view uses the same painter for the other items, so pen, brush, font and render hint must
    // be put back at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    // A soft shadow under the card; the current card stands higher.
    const int lift = current ? 4 : 1;
    // Stacks faint rounded rectangles from the largest to the smallest; where they overlap the
    // shade deepens towards the card. For the current card the outermost reaches 2 pixels to the
    // sides and 3.6 below, which stays within the vertical margin of 6.
    for (int i = lift; i >= 1; --i) {
        QColor shade(0, 0, 0, current ? 10 : 8);
        painter->setPen(Qt::NoPen);
        painter->setBrush(shade);
        painter->drawRoundedRect(QRectF(card).adjusted(-i * 0.5, i * 0.6, i * 0.5, i * 0.9),
                                 kLedgerSettingsListRadius + i * 0.5, kLedgerSettingsListRadius + i * 0.5);
    }
    painter->setBrush(Qt::white);
    painter->setPen(current ? QPen(accent, 1.5) : QPen(kLedgerSettingsListCardBorder, 1.0));
    painter->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), kLedgerSettingsListRadius,
                             kLedgerSettingsListRadius);

    // The icon box, tinted more strongly for the current ledger.
    const QRect iconBox(card.left() + kLedgerSettingsListPadding, card.top() + kLedgerSettingsListPadding,
                        kIconBox, kIconBox);
    QColor tint = accent;
    tint.setAlpha(current ? 56 : 22);
    painter->setPen(Qt::NoPen);
    painter->setBrush(tint);
    painter->drawRoundedRect(iconBox, 10, 10);
    // QRect::center() rounds down for an even size, and the + 1 makes up for it: a box at x 30 and
    // 40 wide has its centre at 49, so the icon starts at 49 - 12 + 1 = 38, with 8 pixels free on
    // both sides.
    const QRect iconRect(iconBox.center().x() - kLedgerSettingsListIconSize / 2 + 1,
                         iconBox.center().y() - kLedgerSettingsListIconSize / 2 + 1,
                         kLedgerSettingsListIconSize, kLedgerSettingsListIconSize);
    material_icons::paint(*painter, iconRect, iconName(current, row.isSystem), accent);

    // Name and lines.
    const QRect column = textColumn(card);
    const QFont title = ledgerSettingsListTitleFont(option.font, current);
    const QFontMetrics titleMetrics(title);
    painter->setFont(title);
    painter->setPen(AppColors::kText);
    const int nameWidth = titleWidth(column, option.font, current);
    const QRect titleRect(column.left(), column.top(), nameWidth, titleMetrics.height());
    // The name keeps to one line and ends in an ellipsis when too long, so it cannot run under the
    // badge or the menu button.
    painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(row.name, Qt::ElideRight, nameWidth));

    const QFont lines = lineFont(option.font);
    const QFontMetrics lineMetrics(lines);
    painter->setFont(lines);
    painter->setPen(current ? accent : AppColors::kMutedText);
    // QRect::bottom() is the last row inside the title, so the + 1 steps below it before the gap.
    int y = titleRect.bottom() + 1 + kLedgerSettingsListTitleGap;
    for (const QString& line : index.data(LedgerListModel::LinesRole).toStringList()) {
        // Measured exactly as in sizeHint; a different width or font here would wrap the text
        // differently and run past the card's height.
        const int height = lineHeight(lineMetrics, column.width(), line);
        painter->drawText(QRect(column.left(), y, column.width(), height), Qt::TextWordWrap | Qt::AlignLeft,
                          line);
        y += height + kLedgerSettingsListLineGap;
    }

    // The badge and the menu button at the trailing edge.
    const QRect more = moreButtonRect(option.rect);
    if (current) {
        const QSize size = badgeSize(option.font);
        // Placed leftwards from the menu button and centred on the title's height; titleWidth has
        // already kept this space free of the name. A corner radius of half the height gives it
        // round ends.
        const QRect badge(more.left() - kBadgeGap - size.width(),
                          titleRect.center().y() - size.height() / 2 + 1, size.width(), size.height());
        painter->setPen(Qt::NoPen);
        painter->setBrush(accent);
        painter->drawRoundedRect(badge, size.height() / 2.0, size.height() / 2.0);
        painter->setFont(badgeFont(option.font));
        painter->setPen(kBadgeText);
        painter->drawText(badge, Qt::AlignCenter, ledgerSettingsListBadgeText());
    }
    material_icons::paint(*painter, QRectF(more).adjusted(6, 6, -6, -6), QStringLiteral("more_vert"),
                          AppColors::kMutedText);
    painter->restore();
}

bool LedgerCardDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                     const QStyleOptionViewItem& option, const QModelIndex& index) {
    // Acts on the release of the left button. The mouse position and the item's rectangle are both
    // in viewport coordinates, so they compare directly and the button's rectangle can be passed
    // on as it is.
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        if (mouse->button() == Qt::LeftButton && cardRect(option.rect).contains(at)) {
            const QRect more = moreButtonRect(option.rect);
            // The button lies inside the card, so it is tested first; otherwise a click on it
            // would count as a tap on the row.
            if (more.contains(at))
                emit menuRequested(index, more);
            else
                emit rowTapped(index);
            return true;
        }
    }
    // Other events, other buttons and releases in the margins keep the default handling.
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
