/*
 * Draws a list of category tiles in a single widget and turns mouse, keyboard, context menu and
 * assistive input into calls of onTap and onLongPress with a tile index. Geometry is lazy:
 * layOut() fills rects_ and empties the cut labels, the lookups call it before they read, and
 * setting laidOutWidth_ to -1 makes it run again. A mouse or Space press lives in pressed_ and
 * down_ and is ended with release() before its callback runs, because the callback may replace the
 * tiles. Backgrounds and badges come from Qt's shared pixmap cache, which showEvent() fills ahead
 * of paintEvent(). The accessible interfaces hold no tile data and read the grid by index.
 */
#include "ui/ledger/record_category_grid.h"

#include "base/ticker.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/tile_grid_layout.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QCursor>
#include <QEnterEvent>
#include <QHash>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QPointer>
#include <QScrollArea>
#include <QToolTip>
#include <algorithm>

namespace {

// Sizes are in logical pixels. A 22 px icon in a 40 px circle leaves (40 - 22) / 2 = 9 px on each
// side.
constexpr int kRecordCategoryGridCircle = 40;
constexpr int kRecordCategoryGridIconSize = 22;
constexpr int kRecordCategoryGridRadius = 12;
constexpr int kRecordCategoryGridLabelGap = 6;
constexpr int kRecordCategoryGridLabelPadding = 4;

// Replaces the colour's alpha instead of multiplying it, so a half-transparent input at 0.10 also
// comes out at 0.10.
QColor recordCategoryGridOpacity(QColor color, double opacity) {
    color.setAlphaF(float(opacity));
    return color;
}

// Measuring in shownText() and drawing in paintEvent() both have to use this font; with two
// different ones, a label cut to fit could overrun its tile.
QFont recordCategoryGridLabelFont(const QFont& base) {
    QFont font = base;
    font.setPixelSize(12);
    return font;
}

// Pictures drawn once and reused by every tile that looks the same: each tab that is built again
// (a sign-in, a ledger change) shows the same few dozen. Tiles lie on whole pixels; a circle may
// lie half a pixel to the right (an odd width left beside it), which its picture keeps. The
// picture under `key` is drawn by `draw` when the application's picture cache does not hold it.
QPixmap recordCategoryGridPicture(const QString& key, QSize size, qreal ratio,
                                  const std::function<void(QPainter&)>& draw) {
    QPixmap picture;
    if (QPixmapCache::find(key, &picture)) return picture;
    // The pixmap is allocated in device pixels and then told its ratio, so `draw` works in logical
    // units: 41x40 at ratio 2 is stored as 82x80.
    picture = QPixmap(size * ratio);
    picture.setDevicePixelRatio(ratio);
    // A new QPixmap has undefined content, which would show outside the rounded or round shape.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    // Painting ends before the pixmap is copied into the cache, as sharing a pixmap that is still
    // being painted on forces a deep copy.
    painter.end();
    QPixmapCache::insert(key, picture);
    return picture;
}

// The white rounded tile of that size.
QPixmap recordCategoryGridTilePicture(QSize size, qreal ratio) {
    // The key has to name whatever changes the pixels, or two different pictures would share one
    // entry. A 90x80 tile at ratio 2 gives "recordCategoryGrid|tile|90x80|2".
    const QString key =
        QStringLiteral("recordCategoryGrid|tile|%1x%2|%3").arg(size.width()).arg(size.height()).arg(ratio);
    return recordCategoryGridPicture(key, size, ratio, [size](QPainter& painter) {
        QPainterPath shape;
        // The half-pixel inset matches the outline in paintEvent(), so a 1 px border centred on
        // this edge lies just inside the tile.
        shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5),
                             kRecordCategoryGridRadius, kRecordCategoryGridRadius);
        painter.fillPath(shape, AppColors::frost(217));
    });
}

// The icon, drawn on its own whole pixels, so that it is as sharp in a shifted circle as in another.
QPixmap recordCategoryGridGlyphPicture(const QString& icon, const QColor& color, qreal ratio) {
    const QString key =
        QStringLiteral("recordCategoryGrid|glyph|%1|%2|%3").arg(icon).arg(color.rgba(), 0, 16).arg(ratio);
    const QSize size(kRecordCategoryGridIconSize, kRecordCategoryGridIconSize);
    // Capturing by reference is fine here because `draw` runs, if at all, before
    // recordCategoryGridPicture() returns.
    return recordCategoryGridPicture(key, size, ratio, [&](QPainter& painter) {
        material_icons::paint(painter, QRectF(QPointF(0, 0), QSizeF(size)), icon, color);
    });
}

// How far (0 or 0.5 px) the circle of a tile at `rect` lies from whole pixels: it is centred in the
// tile, and an odd width left beside it leaves half a pixel.
qreal recordCategoryGridBadgeShift(const QRect& rect) {
    // A 91 px tile leaves 51 px, which is odd, so 0.5; a 90 px tile leaves 50 px, so 0. The test
    // is != 0 because a tile narrower than the circle gives a negative remainder: 35 - 40 = -5,
    // and -5 % 2 is -1.
    return (rect.width() - kRecordCategoryGridCircle) % 2 != 0 ? 0.5 : 0;
}

// The tinted circle with the icon in it, `shift` (0 or 0.5) px from the picture's left edge.
QPixmap recordCategoryGridBadgePicture(const QString& icon, const QColor& color, qreal shift, qreal ratio) {
    // The shift belongs in the key, since the circle's smoothed edge differs between the two
    // positions.
    const QString key = QStringLiteral("recordCategoryGrid|badge|%1|%2|%3|%4")
                            .arg(icon)
                            .arg(color.rgba(), 0, 16)
                            .arg(shift)
                            .arg(ratio);
    // One pixel wider than the circle, so that a circle shifted by 0.5 ends at 40.5 and is not
    // clipped.
    const QSize size(kRecordCategoryGridCircle + 1, kRecordCategoryGridCircle);
    return recordCategoryGridPicture(key, size, ratio, [&](QPainter& painter) {
        const QRectF circle(shift, 0, kRecordCategoryGridCircle, kRecordCategoryGridCircle);
        painter.setPen(Qt::NoPen);
        painter.setBrush(recordCategoryGridOpacity(color, 0.10));
        painter.drawEllipse(circle);
        // The icon's top left corner lands at (9 + shift, 9), so it moves along with the circle.
        // The glyph has its own cache entry, shared by both shifts.
        painter.drawPixmap(
            circle.center() - QPointF(kRecordCategoryGridIconSize / 2.0, kRecordCategoryGridIconSize / 2.0),
            recordCategoryGridGlyphPicture(icon, color, ratio));
    });
}

}  // namespace

// ---- accessibility: the grid is a list of buttons, one per tile ----

class RecordCategoryTileAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // Stands for a position in the grid, not for a certain category: after setTiles() the same
    // object reports whatever tile now has this index.
    RecordCategoryTileAccessible(RecordCategoryGrid* grid, int index) : grid_(grid), index_(index) {}

    // An assistive tool may keep this object after the grid is gone or has fewer tiles. The
    // QPointer then reads null or the index is out of range, and the other methods check this
    // before they touch tiles_.
    bool isValid() const override { return grid_ && index_ < grid_->count(); }
    // No QObject stands behind a tile, which is why the grid's interface registers these objects
    // by hand.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return grid_ ? grid_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(grid_); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        return t == QAccessible::Name ? grid_->tiles_[index_].label : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return {};
        const QRect local = grid_->tileRect(index_);
        return QRect(grid_->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.focusable = true;
        state.focused = grid_->focusedTile() == index_;
        // Follows the drawn state: a press whose pointer has slid off the tile is not reported as
        // pressed.
        state.pressed = grid_->pressed_ == index_ && grid_->down_;
        // Uses the same condition as the menu action in actionNames(), so a tile that announces a
        // popup also offers the action that opens it.
        state.hasPopup = grid_->takesLongPress(index_);
        // Follows the grid as a whole; a tile that is merely scrolled out of sight is not marked
        // invisible.
        state.invisible = !grid_->isVisible();
        return state;
    }
    // The cast matters: with two base classes the action part lies at another address than the
    // object itself, and the caller reads the returned void pointer as that part.
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override {
        if (!isValid()) return {};
        QStringList names{pressAction()};
        if (grid_->takesLongPress(index_)) names.append(showMenuAction());
        return names;
    }
    // Calls the grid's tap or long press directly, without going through pressed_, down_ or the
    // hold timer.
    void doAction(const QString& name) override {
        if (!isValid()) return;
        if (name == pressAction())
            grid_->tap(index_);
        else if (name == showMenuAction() && grid_->takesLongPress(index_))
            grid_->longPress(index_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<RecordCategoryGrid> grid_;
    int index_;
};

namespace {

// The grid's own accessible interface. Tile interfaces are made when first asked for and
// remembered by id, so repeated queries for one index get the same object.
class RecordCategoryGridAccessible : public QAccessibleWidget {
public:
    explicit RecordCategoryGridAccessible(RecordCategoryGrid* grid)
        : QAccessibleWidget(grid, QAccessible::List) {}
    // The tile interfaces belong to Qt's accessibility registry and have no QObject whose end
    // would remove them, so they are deleted here.
    ~RecordCategoryGridAccessible() override {
        for (const QAccessible::Id id : std::as_const(children_)) QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return grid()->count(); }
    QAccessibleInterface* child(int index) const override {
        // Also takes the -1 that tileAt() gives between tiles, so childAt() answers null there. An
        // index remembered from a longer list is turned away before the lookup.
        if (index < 0 || index >= grid()->count()) return nullptr;
        if (const auto it = children_.constFind(index); it != children_.constEnd())
            return QAccessible::accessibleInterface(*it);
        auto* tile = new RecordCategoryTileAccessible(grid(), index);
        // Registering hands ownership to the registry; from here on the tile is reached through
        // its id.
        children_.insert(index, QAccessible::registerAccessibleInterface(tile));
        return tile;
    }
    // Searches just the children made so far; an interface that did not come from child() gives
    // -1.
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (auto it = children_.constBegin(); it != children_.constEnd(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == child) return it.key();
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        return child(grid()->tileAt(grid()->mapFromGlobal(QPoint(x, y))));
    }
    QAccessibleInterface* focusChild() const override {
        const int focused = grid()->focusedTile();
        return focused >= 0 ? child(focused) : QAccessibleWidget::focusChild();
    }

private:
    RecordCategoryGrid* grid() const { return static_cast<RecordCategoryGrid*>(widget()); }

    // Mutable because child() is const but fills this on demand.
    mutable QHash<int, QAccessible::Id> children_;
};

// Returning null tells Qt to go on to other factories. The class name is checked before the
// static_cast, which relies on it.
QAccessibleInterface* recordCategoryGridAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("RecordCategoryGrid") && object && object->isWidgetType())
        return new RecordCategoryGridAccessible(static_cast<RecordCategoryGrid*>(object));
    return nullptr;
}

}  // namespace

// ---- RecordCategoryGrid ----

RecordCategoryGrid::RecordCategoryGrid(GridLayoutRule rule, QColor color, QWidget* parent)
    : QWidget(parent), rule_(rule), color_(color) {
    // The static's initialiser runs once, with the first grid built, however many follow.
    static const bool accessibleFactoryInstalled = [] {
        QAccessible::installFactory(recordCategoryGridAccessibleFactory);
        return true;
    }();
    Q_UNUSED(accessibleFactoryInstalled);
    // Reached with Tab; a click leaves no focus ring on the tile behind the sheet it opens.
    setFocusPolicy(Qt::TabFocus);
    // Without tracking, move events arrive only while a button is held, and hover would not follow
    // the pointer.
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Started by a left press on a tile that takes a long press; release(), setTiles() and
    // holdElapsed() stop it.
    holdTimer_ = TickerFactory::instance().create(this);
    connect(holdTimer_, &Ticker::ticked, this, &RecordCategoryGrid::holdElapsed);
}

RecordCategoryGrid::~RecordCategoryGrid() = default;

// Equal tiles change nothing, so a press in progress survives such a call. Otherwise the press is
// dropped first, as its index belongs to the old list. The focus index is clamped: focus on 9 with
// six new tiles becomes 5, and with no tiles -1.
void RecordCategoryGrid::setTiles(QList<Tile> tiles) {
    if (tiles == tiles_) return;
    holdTimer_->stop();
    pressed_ = -1;
    down_ = false;
    tiles_ = std::move(tiles);
    if (focused_ >= count()) focused_ = count() - 1;
    laidOutWidth_ = -1;
    // Must follow the reset of laidOutWidth_, since the lookup under the pointer has to use the
    // new tiles' rectangles.
    hoverUnderPointer();
    updateGeometry();
    update();
}

void RecordCategoryGrid::setRule(GridLayoutRule rule) {
    rule_ = rule;
    // The width may be the same as before, so layOut() would not notice the new rule without this.
    laidOutWidth_ = -1;
    updateGeometry();
    update();
}

QRect RecordCategoryGrid::tileRect(int index) const {
    layOut();
    return index >= 0 && index < rects_.size() ? rects_[index] : QRect();
}

int RecordCategoryGrid::tileAt(const QPoint& point) const {
    layOut();
    for (int i = 0; i < rects_.size(); ++i)
        if (rects_[i].contains(point)) return i;
    return -1;
}

QString RecordCategoryGrid::shownLabel(int index) const {
    if (index < 0 || index >= count()) return {};
    return shownText(index).text();
}

// The index must be valid; shownLabel() checks it for outside callers. The reference points into
// shown_ and holds until layOut() rebuilds that list.
const QStaticText& RecordCategoryGrid::shownText(int index) const {
    layOut();
    std::optional<QStaticText>& shown = shown_[index];
    if (!shown) {
        const QFont font = recordCategoryGridLabelFont(this->font());
        // With 4 px of padding on each side, a 90 px tile has 82 px for its label.
        const int width = std::max(0, rects_[index].width() - 2 * kRecordCategoryGridLabelPadding);
        shown.emplace(tiles_[index].label);
        // Keeps a label that looks like markup from being read as rich text.
        shown->setTextFormat(Qt::PlainText);
        // Lays the text out now so that size() is measured in the font used for drawing. setText()
        // discards that layout, hence the second prepare() after a cut.
        shown->prepare(QTransform(), font);
        // Most names fit; only a long one is measured again to be cut.
        if (shown->size().width() > width) {
            shown->setText(QFontMetrics(font).elidedText(tiles_[index].label, Qt::ElideRight, width));
            shown->prepare(QTransform(), font);
        }
    }
    return *shown;
}

int RecordCategoryGrid::focusedTile() const {
    return hasFocus() ? focused_ : -1;
}

bool RecordCategoryGrid::hasHeightForWidth() const {
    return true;
}

// Margins come off before the rule is asked and go back on the height: a width of 360 with 16 px
// on both sides lays out 328. Margins wider than the grid count as a content width of 0.
int RecordCategoryGrid::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    const int content = std::max(0, width - margins.left() - margins.right());
    return TileGridLayout::tilesHeight(rule_, content, count()) + margins.top() + margins.bottom();
}

QSize RecordCategoryGrid::sizeHint() const {
    const QMargins margins = contentsMargins();
    const int outer = TileGridLayout::preferredWidth(rule_, count()) + margins.left() + margins.right();
    return QSize(outer, heightForWidth(outer));
}

// Just the margins, so a parent layout may narrow the grid and let the rule rearrange the tiles.
QSize RecordCategoryGrid::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    return QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void RecordCategoryGrid::layOut() const {
    const QRect content = contentsRect();
    // The origin is compared as well as the width, because changed margins can move the tiles
    // without changing the content width.
    if (content.width() == laidOutWidth_ && content.topLeft() == laidOutAt_ && rects_.size() == tiles_.size())
        return;
    laidOutWidth_ = content.width();
    laidOutAt_ = content.topLeft();
    rects_ = TileGridLayout::tileRects(rule_, content.width(), count());
    // The rule's rectangles are relative to the content area; this puts them in widget
    // coordinates. With margins of 16 left and 8 top, a tile at (0, 0) moves to (16, 8).
    for (QRect& rect : rects_) rect.translate(content.topLeft());
    // A cut label fits one tile width only, so a new layout starts with empty entries that
    // shownText() fills as needed.
    shown_ = QList<std::optional<QStaticText>>(tiles_.size());
}

// Reads rects_ without laying out, and ignores -1, so callers can pass hovered_, focused_ or
// pressed_ unchecked.
void RecordCategoryGrid::updateTile(int index) {
    if (index >= 0 && index < rects_.size()) update(rects_[index]);
}

// Both the tile left and the tile entered are repainted; the cursor is a hand only over a tile.
void RecordCategoryGrid::setHovered(int index) {
    if (index == hovered_) return;
    updateTile(hovered_);
    hovered_ = index;
    updateTile(hovered_);
    if (hovered_ >= 0)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void RecordCategoryGrid::hoverUnderPointer() {
    // During a press hover belongs to mouseMoveEvent(), which limits it to the pressed tile.
    if (pressed_ < 0) setHovered(underMouse() ? tileAt(mapFromGlobal(QCursor::pos())) : -1);
}

void RecordCategoryGrid::setFocusedTile(int index) {
    if (count() == 0) return;
    // Clamping makes Left on the first tile and Right on the last one stay put; the check that
    // follows then skips the scrolling and the focus event.
    index = std::clamp(index, 0, count() - 1);
    if (index == focused_) return;
    updateTile(focused_);
    focused_ = index;
    updateTile(focused_);
    // The focused tile scrolls into view, as a focused widget does in a scroll area.
    if (auto* area = qobject_cast<QScrollArea*>(parentWidget() ? parentWidget()->parentWidget() : nullptr)) {
        const QRect rect = tileRect(focused_);
        // The margins are half the tile plus one around its centre, so the whole tile comes into
        // view: 46 and 41 for a 90x80 tile.
        area->ensureVisible(rect.center().x(), rect.center().y(), rect.width() / 2 + 1,
                            rect.height() / 2 + 1);
    }
    // Assistive tools see the grid as one focused widget, so a move between tiles is announced as
    // focus on a child.
    if (hasFocus() && QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(focused_);
        QAccessible::updateAccessibility(&event);
    }
}

bool RecordCategoryGrid::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        // The whole name where the tile cuts it.
        const auto* help = static_cast<QHelpEvent*>(event);
        const int index = tileAt(help->pos());
        // The shown text differs from the full label only when it was cut. Passing the tile's
        // rectangle makes the tooltip vanish once the pointer leaves that tile.
        if (index >= 0 && shownLabel(index) != tiles_[index].label)
            QToolTip::showText(help->globalPos(), tiles_[index].label, this, tileRect(index));
        else
            QToolTip::hideText();
        return true;
    }
    if (event->type() == QEvent::FontChange) {
        // The width is unchanged, but the cut labels were measured in the old font and have to be
        // made again.
        laidOutWidth_ = -1;
        update();
    }
    return QWidget::event(event);
}

void RecordCategoryGrid::paintEvent(QPaintEvent* event) {
    if (tiles_.isEmpty()) return;
    layOut();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = recordCategoryGridLabelFont(this->font());
    const QFontMetrics metrics(font);
    painter.setFont(font);
    const qreal ratio = devicePixelRatioF();
    const int focused = focusedTile();
    for (int i = 0; i < tiles_.size(); ++i) {
        const QRect& rect = rects_[i];
        // Skipping tiles outside the dirty area also spares them the shaping of their labels.
        if (!event->rect().intersects(rect)) continue;
        painter.drawPixmap(rect.topLeft(), recordCategoryGridTilePicture(rect.size(), ratio));
        const bool pressed = i == pressed_ && down_;
        if (pressed || i == hovered_ || i == focused || tiles_[i].isCustom) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), kRecordCategoryGridRadius,
                                 kRecordCategoryGridRadius);
            // Pressed wins over hover, and the focus ring below takes the place of the custom
            // border.
            if (pressed)
                painter.fillPath(shape, recordCategoryGridOpacity(color_, 0.12));
            else if (i == hovered_)
                painter.fillPath(shape, recordCategoryGridOpacity(color_, 0.06));
            if (i == focused)
                painter.strokePath(shape, QPen(recordCategoryGridOpacity(color_, 0.6), 1.5));
            else if (tiles_[i].isCustom)
                painter.strokePath(shape, QPen(recordCategoryGridOpacity(color_, 0.25), 1.0));
        }

        // The circle and the label as one block, centred; a short tile closes the gap first.
        const int height = rect.height();
        // With a 15 px text line, an 80 px tile has 25 px to spare and gets the full gap of 6; a
        // 58 px tile gets 3, and from 55 px down the gap is 0.
        const int gap =
            std::clamp(height - kRecordCategoryGridCircle - metrics.height(), 0, kRecordCategoryGridLabelGap);
        const int block = kRecordCategoryGridCircle + gap + metrics.height();
        const int top = rect.top() + std::max(0, (height - block) / 2);
        const int spare = rect.width() - kRecordCategoryGridCircle;
        // Rounds down for negative values too, where integer division would round towards zero.
        // The badge's own shift adds the missing half: spare 51 gives 25 + 0.5 = 25.5, and spare
        // -5 gives -3 + 0.5 = -2.5, both exactly half.
        const int left = rect.left() + (spare >= 0 ? spare / 2 : -((1 - spare) / 2));
        painter.drawPixmap(QPoint(left, top),
                           recordCategoryGridBadgePicture(tiles_[i].icon, color_,
                                                          recordCategoryGridBadgeShift(rect), ratio));

        // Centred across the label's line, which is as high as the text.
        const QStaticText& label = shownText(i);
        const QRect line(rect.left() + kRecordCategoryGridLabelPadding, top + kRecordCategoryGridCircle + gap,
                         std::max(0, rect.width() - 2 * kRecordCategoryGridLabelPadding), metrics.height());
        painter.setPen(AppColors::kLabelGrey);
        painter.drawStaticText(QPointF(line.left() + (line.width() - label.size().width()) / 2, line.top()),
                               label);
    }
}

void RecordCategoryGrid::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        // An ignored press goes on to the parent widget, here for other buttons and for the gaps
        // between tiles.
        event->ignore();
        return;
    }
    const int index = tileAt(event->position().toPoint());
    if (index < 0) {
        event->ignore();
        return;
    }
    pressed_ = index;
    down_ = true;
    updateTile(index);
    if (takesLongPress(index)) holdTimer_->start(kLongPressDelay);
}

void RecordCategoryGrid::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    // Plain hovering. It also covers a Space press, where pressed_ is set but no left button is
    // down.
    if (!(event->buttons() & Qt::LeftButton) || pressed_ < 0) {
        setHovered(tileAt(point));
        return;
    }
    // Off the pressed tile it is up, and back on it down again, as a button is.
    const bool onPressed = tileRect(pressed_).contains(point);
    // Neighbouring tiles do not light up while a press is dragged across them.
    setHovered(onPressed ? pressed_ : -1);
    if (onPressed != down_) {
        down_ = onPressed;
        updateTile(pressed_);
    }
}

void RecordCategoryGrid::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || pressed_ < 0) {
        event->ignore();
        return;
    }
    // Copied because release() resets pressed_, and released first because the tap may swap the
    // tiles.
    const int index = pressed_;
    // The position is tested again, as the release may come at a point no move event has reported.
    const bool tapped = down_ && tileRect(index).contains(event->position().toPoint());
    release();
    if (tapped) tap(index);
}

void RecordCategoryGrid::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    // Also when the grid comes up under a pointer that does not move.
    if (pressed_ < 0) setHovered(tileAt(event->position().toPoint()));
}

void RecordCategoryGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    hoverUnderPointer();
}

// Scrolling moves the grid under a resting pointer without a mouse move, so the hover is looked up
// again.
void RecordCategoryGrid::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    hoverUnderPointer();
}

void RecordCategoryGrid::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The pictures of the tiles in sight are drawn as the grid is shown, in the turn that shows it,
    // rather than in its first frame, which lays out and draws its labels' glyphs for the first time
    // too: the first frame of the records tab was the longest turn of its first tap.
    const QRect sight = visibleRegion().boundingRect();
    if (sight.isEmpty() || tiles_.isEmpty()) return;
    layOut();
    const qreal ratio = devicePixelRatioF();
    for (int i = 0; i < tiles_.size(); ++i) {
        if (!rects_[i].intersects(sight)) continue;
        // The results are dropped on purpose; the calls only fill the cache, with the same
        // arguments that paintEvent() uses later.
        recordCategoryGridTilePicture(rects_[i].size(), ratio);
        recordCategoryGridBadgePicture(tiles_[i].icon, color_, recordCategoryGridBadgeShift(rects_[i]),
                                       ratio);
    }
}

void RecordCategoryGrid::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHovered(-1);
}

void RecordCategoryGrid::contextMenuEvent(QContextMenuEvent* event) {
    // A right click means the tile under the pointer, the menu key the focused one. Either may be
    // -1, which takesLongPress() turns down.
    const int index = event->reason() == QContextMenuEvent::Mouse ? tileAt(event->pos()) : focusedTile();
    if (!takesLongPress(index)) {
        event->ignore();
        return;
    }
    event->accept();
    // Stops a running hold timer, so holding the left button at the same time does not give a
    // second long press.
    release();
    longPress(index);
}

void RecordCategoryGrid::keyPressEvent(QKeyEvent* event) {
    const int focused = focusedTile();
    if (focused < 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    layOut();
    // At least 1, so that Up and Down always move. With 4 columns and focus on tile 5, Up goes to
    // 1 and Down to 9; if there are just 8 tiles, Down stays where it is.
    const int columns = std::max(1, rule_.columnCount(laidOutWidth_));
    switch (event->key()) {
        case Qt::Key_Left:
            setFocusedTile(focused - 1);
            break;
        case Qt::Key_Right:
            setFocusedTile(focused + 1);
            break;
        case Qt::Key_Up:
            if (focused - columns >= 0) setFocusedTile(focused - columns);
            break;
        case Qt::Key_Down:
            if (focused + columns < count()) setFocusedTile(focused + columns);
            break;
        case Qt::Key_Home:
            setFocusedTile(0);
            break;
        case Qt::Key_End:
            setFocusedTile(count() - 1);
            break;
        case Qt::Key_Space:
            // Key repeat must not begin the press again. The hold timer is not started, so holding
            // Space gives no long press; the tap comes when the key is released.
            if (!event->isAutoRepeat()) {
                pressed_ = focused;
                down_ = true;
                updateTile(focused);
            }
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (!event->isAutoRepeat()) tap(focused);
            break;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    // Accepted even when the focus could not move, so an arrow key at the edge does not pass to
    // the parent.
    event->accept();
}

void RecordCategoryGrid::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Space || event->isAutoRepeat() || pressed_ < 0) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    const int index = pressed_;
    // Moving the focus with an arrow while Space is held cancels the tap.
    const bool tapped = down_ && index == focusedTile();
    release();
    if (tapped) tap(index);
}

void RecordCategoryGrid::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // Tab comes in at the first tile, Shift+Tab at the last; anything else where the focus was.
    if (event->reason() == Qt::TabFocusReason)
        setFocusedTile(0);
    else if (event->reason() == Qt::BacktabFocusReason)
        setFocusedTile(count() - 1);
    else if (focused_ < 0)
        setFocusedTile(0);
    // setFocusedTile() does nothing when the index is unchanged, so the ring of a tile that
    // regains focus needs this repaint.
    updateTile(focused_);
}

// focused_ keeps its value, so focus that returns by other means than Tab lands on the same tile.
// A press whose hold timer is still running is left alone.
void RecordCategoryGrid::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // A press of Space that loses the focus is no tap.
    if (pressed_ >= 0 && !holdTimer_->isActive()) release();
    updateTile(focused_);
}

bool RecordCategoryGrid::focusNextPrevChild(bool next) {
    // Tab walks the tiles before it leaves the grid, as it walked one widget per tile.
    const int focused = focusedTile();
    // With three tiles, Tab on tile 1 goes to 2; from 2 the target 3 is out of range and the base
    // class moves on to the next widget.
    if (focused >= 0) {
        const int to = focused + (next ? 1 : -1);
        if (to >= 0 && to < count()) {
            setFocusedTile(to);
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next);
}

void RecordCategoryGrid::release() {
    holdTimer_->stop();
    // Comes before the reset because it needs the index; update() only schedules the repaint,
    // which then sees the tile as up.
    updateTile(pressed_);
    pressed_ = -1;
    down_ = false;
}

void RecordCategoryGrid::holdElapsed() {
    // Stopped before anything else, so one hold fires at most once even if the ticker repeats.
    holdTimer_->stop();
    const int index = pressed_;
    // Moved off the tile while holding: neither a tap nor a long press.
    if (index < 0 || !down_) return;
    // Up, so that the release that follows is no tap.
    release();
    longPress(index);
}

// The index is checked again here, and an unset callback makes the tap do nothing.
void RecordCategoryGrid::tap(int index) {
    if (onTap && index >= 0 && index < count()) onTap(index);
}

void RecordCategoryGrid::longPress(int index) {
    if (onLongPress && takesLongPress(index)) onLongPress(index);
}

bool RecordCategoryGrid::takesLongPress(int index) const {
    // The range check comes first and keeps tiles_ from being read at -1, which callers pass when
    // no tile is meant.
    return index >= 0 && index < count() && tiles_[index].isCustom && bool(onLongPress);
}
