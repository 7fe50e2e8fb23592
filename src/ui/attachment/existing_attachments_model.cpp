/*
 * Holds the attachment list in memory, puts it in order and draws each entry as a card. Painting
 * drives the thumbnails: the delegate reads the thumbnail role, the model queues the missing
 * picture, a queued call starts up to four loads, and a finished load announces its row so that
 * the view paints it again. An id moves between the cache, the known set (queued or loading) and
 * the failed set, and those sets keep one picture from being fetched twice at once. Selection and
 * thumbnails are keyed by id, so neither sorting nor a reload mixes them up. The delegate uses the
 * same rectangles for painting and for clicks.
 */
#include "ui/attachment/existing_attachments_model.h"

#include "base/life_guard.h"
#include "base/spawn.h"
#include "core/attachment/attachment_library.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/trusted_remote_asset.h"
#include "ui/kit/image_preview_dialog.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/ui_kit.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace {

// Pictures whose load has not started yet, at most; the oldest requests are forgotten first
// (their cards scrolled away long ago) and asked again when painted again.
constexpr qsizetype kPendingThumbnails = 64;

const QColor kExistingAttachmentsModelCardBorder = AppColors::kCardBorder;
const QColor kSelectedFill = AppColors::kSelectedFill;
const QColor kExistingAttachmentsModelIconTile = AppColors::kTileFill;

// "2024-05-01 09:30" is cut at the blank and "2024-05-01T09:30" at ten characters; both give
// "2024-05-01".
QString dateOf(const QString& createdAt) {
    if (createdAt.isEmpty()) return u"未知"_s;
    const qsizetype blank = createdAt.indexOf(u' ');
    if (blank >= 0) return createdAt.left(blank);
    return createdAt.size() > 10 ? createdAt.left(10) : createdAt;
}

// Sizes are in pixels because the card has a fixed pixel height; the font is a copy, so the
// caller's option font stays as it was.
QFont existingAttachmentsModelWithPixelSize(QFont font, int pixels, bool bold = false) {
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// The picture flag is tested first, so the suffix lists matter just for the other files. The name
// is lowered once, which makes ".MP3" match too, and a name without a listed suffix gets the plain
// document icon.
QString fileIconOf(const QString& name, bool picture) {
    if (picture) return u"image"_s;
    const QString lower = name.toLower();
    for (const char* audio : {".mp3", ".m4a", ".aac", ".wav", ".flac", ".ogg"})
        if (lower.endsWith(QLatin1StringView(audio))) return u"audiotrack"_s;
    for (const char* video : {".mp4", ".mov", ".avi", ".mkv", ".3gp"})
        if (lower.endsWith(QLatin1StringView(video))) return u"movie"_s;
    if (lower.endsWith(u".pdf"_s)) return u"picture_as_pdf"_s;
    return u"description"_s;
}

// An icon as a picture at the painter's pixel ratio, made once per name, colour and size: a card
// paints three of them, and filling glyph outlines for every card of a fast scroll costs frames.
QPixmap iconPixmap(const QString& name, const QColor& color, int side, qreal ratio) {
    // Lives as long as the program and drops nothing; it stays small because names, colours and
    // sizes come from a short fixed set. It has no lock, so call this from the GUI thread.
    static QHash<QString, QPixmap> cache;
    // The ratio belongs to the key: a window moved to a screen with another ratio needs a sharper
    // or smaller picture, not the old one scaled.
    const QString key = name + u'|' + color.name(QColor::HexArgb) + u'|' + QString::number(side) + u'|' +
                        QString::number(ratio);
    auto found = cache.constFind(key);
    if (found != cache.constEnd()) return *found;
    // A side of 24 at ratio 2 gives 48 x 48 device pixels. With the ratio set before the painter
    // opens, the painting below still works in 24 x 24 units.
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    material_icons::paint(painter, QRectF(0, 0, side, side), name, color);
    // Ended before the pixmap is copied into the cache, as a pixmap should not be shared while a
    // painter is still open on it.
    painter.end();
    return *cache.insert(key, pixmap);
}

// The width alone gives the side of the icon, so the rectangle has to be square.
void existingAttachmentsModelDrawIcon(QPainter* painter, const QRect& rect, const QString& name,
                                      const QColor& color) {
    painter->drawPixmap(rect.topLeft(),
                        iconPixmap(name, color, rect.width(), painter->device()->devicePixelRatioF()));
}

}  // namespace

// Joins the parts that apply. Created "2024-05-01 09:30" with 2 records, 1 voucher and 0 register
// entries, it gives "添加于 2024-05-01 · 已绑定 2 条记录 · 已挂接 1 张凭证". The record part is there even at
// zero, while the other two vanish below 1.
QString existingAttachmentMetaLine(const ExistingAttachmentItem& item) {
    const QString binding = item.refCount < 1 ? u"未绑定（可引用到记账或凭证）"_s
                                              : u"已绑定 "_s + QString::number(item.refCount) + u" 条记录"_s;
    const QString vouchers = item.voucherRefCount < 1
                                 ? QString()
                                 : u" · 已挂接 "_s + QString::number(item.voucherRefCount) + u" 张凭证"_s;
    const QString registers =
        item.registerRefCount < 1
            ? QString()
            : u" · 已挂接 "_s + QString::number(item.registerRefCount) + u" 条台账记录"_s;
    return u"添加于 "_s + dateOf(item.createdAt) + u" · "_s + binding + vouchers + registers;
}

// ---- model ----

ExistingAttachmentsModel::ExistingAttachmentsModel(QObject* parent) : QAbstractListModel(parent) {}

// A list has no children, so a valid parent must answer 0.
int ExistingAttachmentsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(items_.size());
}

// Reading is free of side effects but for the thumbnail role, which may queue a load. An unknown
// role or a row past the end gives an empty QVariant.
QVariant ExistingAttachmentsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= items_.size()) return {};
    const ExistingAttachmentItem& item = items_[index.row()];
    switch (role) {
        case Qt::DisplayRole:
            return item.name;
        case Qt::ToolTipRole:
            return item.name + u'\n' + existingAttachmentMetaLine(item);
        case IdRole:
            return item.id;
        case CreatedAtRole:
            return item.createdAt.trimmed();
        case MetaRole:
            return existingAttachmentMetaLine(item);
        case SelectedRole:
            return selected_.contains(item.id);
        case PictureRole:
            return isInAppPreviewableImage(item.name);
        case ThumbnailRole: {
            // The lookup also marks the entry as recently used. The cache owns the pointer and may
            // delete it at a later insert, hence the image is returned by value, which shares its
            // pixels.
            if (const QImage* image = thumbnails_.object(item.id)) return *image;
            if (isInAppPreviewableImage(item.name)) requestThumbnail(item.id);
            return QImage();
        }
        default:
            return {};
    }
}

// Works inside a model reset, so views drop their old indexes. Selected ids that are missing from
// the new list are dropped, or the selected count could exceed what is on screen. Queued thumbnail
// requests stay queued: their rows are looked up again when they start.
void ExistingAttachmentsModel::setItems(QList<ExistingAttachmentItem> items) {
    beginResetModel();
    items_ = std::move(items);
    rowOf_.clear();
    rowOf_.reserve(items_.size());
    for (int row = 0; row < items_.size(); ++row) rowOf_.insert(items_[row].id, row);
    QSet<qint64> kept;
    for (const qint64 id : std::as_const(selected_))
        if (rowOf_.contains(id)) kept.insert(id);
    selected_ = std::move(kept);
    // A reload is the user's way of trying again.
    failedThumbnails_.clear();
    endResetModel();
    // Sent even if the selection is the same, because allSelected() also depends on the number of
    // entries. It follows the end of the reset so that listeners read the new rows.
    emit selectionChanged();
}

// An id that is not in the list is ignored, which keeps the selection a subset of the entries.
// remove() tells whether the id was there; if not, this click selects it.
void ExistingAttachmentsModel::toggleSelected(qint64 id) {
    if (!rowOf_.contains(id)) return;
    if (!selected_.remove(id)) selected_.insert(id);
    emitRowChanged(id, SelectedRole);
    emit selectionChanged();
}

// One range signal covers all rows instead of one per card. With no entries there is no first or
// last index to name, so that signal is skipped.
void ExistingAttachmentsModel::selectAll() {
    for (const ExistingAttachmentItem& item : std::as_const(items_)) selected_.insert(item.id);
    if (!items_.isEmpty()) emit dataChanged(index(0), index(int(items_.size()) - 1), {SelectedRole});
    emit selectionChanged();
}

// Returns without a signal when nothing was selected, so a load that starts by clearing costs no
// extra refresh.
void ExistingAttachmentsModel::clearSelection() {
    if (selected_.isEmpty()) return;
    selected_.clear();
    if (!items_.isEmpty()) emit dataChanged(index(0), index(int(items_.size()) - 1), {SelectedRole});
    emit selectionChanged();
}

// Does nothing for an id without a row, as when a thumbnail arrives after a reload has dropped its
// entry.
void ExistingAttachmentsModel::emitRowChanged(qint64 id, int role) {
    const int row = rowOf_.value(id, -1);
    if (row >= 0) emit dataChanged(index(row), index(row), {role});
}

// Called from data() during a paint, so it does no more than note the id and post a call. A card
// painted many times while its picture is on the way passes the first check just once.
void ExistingAttachmentsModel::requestThumbnail(qint64 id) const {
    // One that left the cache is asked for again.
    if (knownThumbnails_.contains(id) || failedThumbnails_.contains(id)) return;
    knownThumbnails_.insert(id);
    pendingThumbnails_.append(id);
    // The 65th waiting request pushes out the oldest. That id must leave the known set as well, or
    // its card could not ask again.
    if (pendingThumbnails_.size() > kPendingThumbnails)
        knownThumbnails_.remove(pendingThumbnails_.takeFirst());
    // Not from inside a paint: the loads start once the view has finished painting.
    auto* self = const_cast<ExistingAttachmentsModel*>(this);
    // The model is the context object, so Qt discards the call if the model is destroyed first.
    // Several queued calls do no harm: a later one finds the queue empty or the slots taken.
    QMetaObject::invokeMethod(
        self, [self] { self->startThumbnailLoads(); }, Qt::QueuedConnection);
}

void ExistingAttachmentsModel::startThumbnailLoads() {
    // With ids 1 to 6 waiting and no load running, 6, 5, 4 and 3 start; 2 and 1 wait until a load
    // ends and calls this again.
    while (loading_ < kThumbnailLoads && !pendingThumbnails_.isEmpty()) {
        // The latest painted first: those are the cards on screen now.
        const qint64 id = pendingThumbnails_.takeLast();
        // The row is looked up now, not when the request was made, since a reload may have moved
        // or removed the entry in between.
        const int row = rowOf_.value(id, -1);
        if (row < 0) {
            knownThumbnails_.remove(id);
            continue;
        }
        const QString path = items_[row].filePath;
        // An address off the service is never fetched: the card keeps its icon.
        if (!isServiceFilePath(path)) {
            // Moved from known to failed, so further paints do not queue it again until setItems()
            // clears the failures.
            knownThumbnails_.remove(id);
            failedThumbnails_.insert(id);
            continue;
        }
        // Counted before the coroutine is spawned, because loadThumbnail() lowers the count when
        // it ends and may run some of its body at once.
        ++loading_;
        ++loadsStarted_;
        spawn(loadThumbnail(id, ApiConfig::baseUrl() + path), u"附件缩略图"_s);
    }
}

// Takes the url by value, since the coroutine outlives the call that made it. Both outcomes give
// the slot back and start the next load; a failure shows as a null image.
QCoro::Task<> ExistingAttachmentsModel::loadThumbnail(qint64 id, QString url) {
    const LifeGuard alive = lifeGuard(this);
    QImage thumbnail;
    try {
        const QImage image = co_await loadTrustedRemoteImage(url);
        // Expanding makes the shorter side 96: a 400 x 200 picture becomes 192 x 96. The square
        // tile can then be filled without enlarging a short side.
        thumbnail = image.scaled(kThumbnailSide, kThumbnailSide, Qt::KeepAspectRatioByExpanding,
                                 Qt::SmoothTransformation);
    } catch (const std::exception&) {
        // Not a picture after all, or not reachable: the card keeps its icon.
    }
    // The model may have been destroyed during the wait, so no member may be touched before this
    // test.
    if (alive.gone()) co_return;
    --loading_;
    // Leaves the known set on success too; otherwise a thumbnail later pushed out of the cache
    // could not be requested again.
    knownThumbnails_.remove(id);
    if (thumbnail.isNull()) {
        failedThumbnails_.insert(id);
    } else {
        // The cache takes ownership of the image. Each one has the default cost of 1, so the
        // budget counts pictures, not bytes.
        thumbnails_.insert(id, new QImage(std::move(thumbnail)));
        emitRowChanged(id, ThumbnailRole);
    }
    startThumbnailLoads();
}

// ---- proxy ----

ExistingAttachmentsProxy::ExistingAttachmentsProxy(QObject* parent) : QSortFilterProxyModel(parent) {
    // The order takes effect once sort() is called, which the page does; from then on a changed
    // source is sorted again without further calls.
    setSortRole(ExistingAttachmentsModel::CreatedAtRole);
    setDynamicSortFilter(true);
}

// The cast requires the source model to be an ExistingAttachmentsModel. Both indexes are source
// rows, so the entries are read directly, and equal entries give false, as a sort needs.
bool ExistingAttachmentsProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    // Ascending order of the proxy is newest first.
    const auto* model = static_cast<const ExistingAttachmentsModel*>(sourceModel());
    const ExistingAttachmentItem& a = model->item(left.row());
    const ExistingAttachmentItem& b = model->item(right.row());
    return compareAttachmentsNewestFirst(a.createdAt, b.createdAt, a.id, b.id) < 0;
}

// ---- delegate ----

ExistingAttachmentDelegate::ExistingAttachmentDelegate(bool multiSelect, QObject* parent)
    : QStyledItemDelegate(parent), multiSelect_(multiSelect) {}

// The height is the same for every entry, which the view's uniform item sizes depend on. 360
// stands in while the view has not given a width yet.
QSize ExistingAttachmentDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return QSize(option.rect.width() > 0 ? option.rect.width() : 360, kCardHeight);
}

// An item of 360 x 76 holds a card of 336 x 68, which leaves 8 pixels between neighbouring cards.
QRect ExistingAttachmentDelegate::cardRect(const QRect& itemRect) {
    return itemRect.adjusted(12, 4, -12, -4);
}

// For an item of 360 x 76 at the origin the card's right edge is 347, so the button starts at 347
// - 8 - 32 = 307. Paint and the click test share it, so a change here moves both.
QRect ExistingAttachmentDelegate::menuButtonRect(const QRect& itemRect) {
    const QRect card = cardRect(itemRect);
    return QRect(card.right() - 8 - 32, card.center().y() - 16, 32, 32);
}

QRect ExistingAttachmentDelegate::checkBoxRect(const QRect& itemRect) const {
    if (!multiSelect_) return {};
    const QRect card = cardRect(itemRect);
    return QRect(card.left() + 12, card.center().y() - 10, 20, 20);
}

void ExistingAttachmentDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Stays false in single-select mode, so no highlight appears there whatever the model holds.
    const bool selected = multiSelect_ && index.data(ExistingAttachmentsModel::SelectedRole).toBool();
    const QRect card = cardRect(option.rect);
    painter->setPen(QPen(selected ? AppColors::kPrimary : kExistingAttachmentsModelCardBorder, 1));
    painter->setBrush(selected ? kSelectedFill : QColor(Qt::white));
    // Half a pixel inwards puts the one-pixel border on pixel centres, which keeps it crisp under
    // antialiasing and inside the card.
    painter->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);

    int x = card.left() + 12;
    if (multiSelect_) {
        const QRect box = checkBoxRect(option.rect);
        painter->setPen(QPen(selected ? AppColors::kPrimary : AppColors::kMutedText, 1.5));
        painter->setBrush(selected ? AppColors::kPrimary : QColor(Qt::white));
        painter->drawRoundedRect(QRectF(box).adjusted(1, 1, -1, -1), 4, 4);
        if (selected)
            material_icons::paint(*painter, QRectF(box).adjusted(2, 2, -2, -2), u"check"_s, Qt::white);
        x = box.right() + 12;
    }

    // The picture, or a file icon on a tile until it is there (and for every other file).
    const QRect tile(x, card.center().y() - 22, 44, 44);
    const bool picture = index.data(ExistingAttachmentsModel::PictureRole).toBool();
    // This read is what starts the load of a missing picture; a card that is not painted costs no
    // request.
    const QImage thumbnail = index.data(ExistingAttachmentsModel::ThumbnailRole).value<QImage>();
    QPainterPath tileShape;
    tileShape.addRoundedRect(QRectF(tile), 8, 8);
    if (!thumbnail.isNull()) {
        // An inner save keeps the clip to the tile; without the matching restore the menu icon and
        // the texts would be cut away.
        painter->save();
        painter->setClipPath(tileShape);
        // A 192 x 96 thumbnail is drawn 88 x 44 on the 44 x 44 tile, centred, and the clip cuts
        // off both sides.
        const QSizeF size = thumbnail.size().scaled(tile.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(tile.center().x() - size.width() / 2 + 0.5,
                            tile.center().y() - size.height() / 2 + 0.5, size.width(), size.height());
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(target, thumbnail);
        painter->restore();
    } else {
        painter->setPen(Qt::NoPen);
        painter->setBrush(selected ? QColor(Qt::white) : kExistingAttachmentsModelIconTile);
        painter->drawPath(tileShape);
        existingAttachmentsModelDrawIcon(painter, tile.adjusted(10, 10, -10, -10),
                                         fileIconOf(index.data().toString(), picture), AppColors::kPrimary);
    }

    const QRect menu = menuButtonRect(option.rect);
    material_icons::paint(*painter, QRectF(menu).adjusted(6, 6, -6, -6), u"more_vert"_s,
                          AppColors::kMutedText);

    const int textLeft = tile.right() + 12;
    // In a 360 wide item without a check box the text starts at 79 and gets 307 - 8 - 79 = 220
    // pixels; with one it starts at 110 and gets 189. A very narrow view would go negative, hence
    // the 0.
    const int textWidth = std::max(0, menu.left() - 8 - textLeft);
    const QFont nameFont = existingAttachmentsModelWithPixelSize(option.font, 15, true);
    const QFont metaFont = existingAttachmentsModelWithPixelSize(option.font, 12);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics metaMetrics(metaFont);
    const int blockHeight = nameMetrics.height() + 4 + metaMetrics.height();
    const int top = card.center().y() - blockHeight / 2;
    painter->setFont(nameFont);
    painter->setPen(AppColors::kText);
    // Cutting the middle keeps the file's suffix readable at the end of a long name.
    painter->drawText(QRect(textLeft, top, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      nameMetrics.elidedText(index.data().toString(), Qt::ElideMiddle, textWidth));
    painter->setFont(metaFont);
    painter->setPen(AppColors::kMutedText);
    painter->drawText(QRect(textLeft, top + nameMetrics.height() + 4, textWidth, metaMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      metaMetrics.elidedText(index.data(ExistingAttachmentsModel::MetaRole).toString(),
                                             Qt::ElideRight, textWidth));
    painter->restore();
}

// Acts on the release of the left button inside the card; the margins around it and other events
// are left unhandled. The menu button is tested first because it lies within the card, so opening
// the menu does not also count as a card click.
bool ExistingAttachmentDelegate::editorEvent(QEvent* event, QAbstractItemModel*,
                                             const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() != QEvent::MouseButtonRelease) return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton || !cardRect(option.rect).contains(mouse->position().toPoint()))
        return false;
    const QRect menu = menuButtonRect(option.rect);
    if (menu.contains(mouse->position().toPoint())) {
        // Global minus local position is where the view's corner is on screen. A click at (320,
        // 40) that is (920, 340) globally gives (600, 300), and the button at (307, 21) moves to
        // (907, 321).
        const QPoint origin = mouse->globalPosition().toPoint() - mouse->position().toPoint();
        emit menuRequested(index, menu.translated(origin));
    } else {
        emit cardClicked(index);
    }
    return true;
}
