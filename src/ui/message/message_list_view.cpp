/*
 * Shows messages as a list of cards. The model keeps its own copies of the source's items and
 * turns the source's signals into model resets, changes and removals; the proxy can narrow the
 * list to a set of source rows. The delegate runs one layout for measuring, hit-testing and
 * painting, so the three agree as long as they get the same width and selection state. Layout and
 * painting both ask the picture cache for addresses, which starts a download on the first request
 * and reports its end through a signal. Because a loaded picture changes its card's height, the
 * list has to be measured again after that signal, not just repainted.
 */
#include "ui/message/message_list_view.h"

#include "base/log_names.h"
#include "base/logger.h"
#include "base/spawn.h"
#include "core/foundation/net/trusted_remote_asset.h"
#include "core/message/message_item_source.h"
#include "core/message/video_thumbnail_cache.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/list_swipe_to_delete.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/trusted_network_image.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QUrl>

namespace {

// The card is inset by these margins on both sides of the row, so they count twice in the row's
// width and height. Layout, hit test and painting all use them.
constexpr int kOuterX = 12;
constexpr int kOuterY = 5;
constexpr int kMessageListViewPadding = 12;
constexpr int kLeading = 20;
constexpr int kMessageListViewGap = 8;
// The column reserves 28 px for the speaker: the 20 px icon plus the 4 px that the hit test adds
// on both sides.
constexpr int kSpeaker = 28;
constexpr int kMessageListViewBlockGap = 6;
// A link card has a fixed height, so its label is cut to one line when painted and is not
// measured.
constexpr int kLinkHeight = 52;
constexpr qreal kMessageListViewCardRadius = 12;

const QColor kMessageListViewCardFill = Qt::white;
const QColor kContentGrey{0x61, 0x6E, 0x66};
const QColor kTimeGrey{0xA0, 0xA8, 0xA2};
const QColor kPlaceholderFill{0xEE, 0xF1, 0xEE};
const QColor kUnreadDot = AppColors::kExpenseRed;

// Takes the font by value, so the caller's base font stays unchanged and can be reused for the
// next size.
QFont messageListViewSized(QFont font, int pixels, QFont::Weight weight = QFont::Normal) {
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// Lines broken at word boundaries, or anywhere in a word too long for the line (addresses).
QTextLayout* laidOut(QTextLayout& layout, int width) {
    // The same wrap mode serves measuring and drawing. If the two differed, text could break into
    // more lines than its block has room for.
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set before the height is read, since it decides which characters fall
        // on this line. The next line then starts where this one ends.
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return &layout;
}

// Rounds up, so that a fractional line height does not cut the last line: 31.2 becomes 32.
int messageListViewTextHeight(const QFont& font, const QString& text, int width) {
    QTextLayout layout(text, font);
    laidOut(layout, width);
    return qCeil(layout.boundingRect().height());
}

// Uses only the rectangle's top left and width. The text is not clipped to its height, so callers
// have to reserve the height measured for the same font and width.
void messageListViewDrawText(QPainter& painter, const QFont& font, const QColor& color, const QString& text,
                             const QRect& rect) {
    QTextLayout layout(text, font);
    laidOut(layout, rect.width());
    painter.setPen(color);
    layout.draw(&painter, rect.topLeft());
}

}  // namespace

MessageListModel::MessageListModel(MessageItemSource* list, QObject* parent)
    : QAbstractListModel(parent), list_(list) {
    // The first fill needs no reset signals, as no view can be attached during construction.
    rebuild();
    // The copies are replaced between the begin and end calls, so views drop their old indexes
    // before the row count changes.
    const auto reset = [this] {
        beginResetModel();
        rebuild();
        endResetModel();
    };
    connect(list, &MessageItemSource::reloaded, this, reset);
    connect(list, &MessageItemSource::messagesReset, this, reset);
    connect(list, &MessageItemSource::messageUpdated, this, [this](int row) {
        // A row outside the copies is ignored, because the signal's number comes from the source
        // and is used directly as an index.
        if (row < 0 || row >= items_.size()) return;
        items_[row] = list_->itemAt(row);
        emit dataChanged(index(row), index(row));
    });
    // Refreshes the copies in place and leaves the row count alone, so this signal suits changed
    // contents but not added or removed messages. With no rows there is no valid index to report,
    // hence the check for empty.
    connect(list, &MessageItemSource::messagesUpdated, this, [this] {
        for (int row = 0; row < items_.size(); ++row) items_[row] = list_->itemAt(row);
        if (!items_.isEmpty()) emit dataChanged(index(0), index(int(items_.size()) - 1));
    });
    connect(list, &MessageItemSource::messageRemoved, this, [this](int row) {
        if (row < 0 || row >= items_.size()) return;
        // The copy is removed between the begin and end calls, which lets views and the proxy
        // shift their later rows by one. Nothing is read from the source here.
        beginRemoveRows({}, row, row);
        items_.removeAt(row);
        endRemoveRows();
    });
}

// Replaces the copies without telling the views; once views are attached, callers must wrap it in
// a model reset.
void MessageListModel::rebuild() {
    items_.clear();
    const int count = list_->itemCount();
    items_.reserve(count);
    for (int row = 0; row < count; ++row) items_ << list_->itemAt(row);
}

// The list is flat, so a valid parent has no children.
int MessageListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(items_.size());
}

// Gives just the title, for display and for accessibility. The delegate takes the whole item from
// the model directly and does not go through these roles.
QVariant MessageListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= items_.size()) return {};
    const MessageItem& item = items_[index.row()];
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return item.title.value_or(QStringLiteral("系统通知"));
    return {};
}

// Finds the source rows whose look depends on a picture address, including addresses used as a
// video's poster. A row is listed once even when it holds the address several times.
QList<int> MessageListModel::rowsShowing(const QString& url) const {
    QList<int> rows;
    for (int row = 0; row < items_.size(); ++row) {
        const MessageItem& item = items_[row];
        // A message with segments shows theirs, not its pictures.
        bool shows = item.segments.isEmpty() && item.images.contains(url);
        for (const MessageSegment& segment : item.segments) {
            if (shows) break;
            shows = segment.url == url || segment.posterUrl == url;
        }
        if (shows) rows << row;
    }
    return rows;
}

// No value shows every row, while an empty list hides them all. The numbers are source rows and
// are not shifted here when a message is removed, so the set has to match the source's current
// order.
void MessageFilterProxy::setVisibleRows(std::optional<QList<int>> rows) {
    if (rows)
        visible_ = QSet<int>(rows->begin(), rows->end());
    else
        visible_.reset();
    invalidateFilter();
}

bool MessageFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    return !visible_ || visible_->contains(sourceRow);
}

// Answers at once and never waits for a download. A known address returns its stored state,
// failures included, so repeated layouts and repaints do not start new loads.
MessageImageCache::State MessageImageCache::request(const QString& url) {
    const auto known = states_.constFind(url);
    if (known != states_.constEnd()) return *known;
    // An address that is not trusted is stored as failed without a network request. The finished
    // signal is not sent in this case, as the caller already gets the result; storing it also
    // keeps the warning from being logged again on the next repaint.
    if (!isTrustedRemoteAssetUrl(url)) {
        Logger::logWarn(QStringLiteral("远程图片地址不在可信主机白名单内，已跳过加载"),
                        {.ctx = {{QStringLiteral("host"), remoteAssetHost(url)}}, .logger = log_names::kSystem});
        states_.insert(url, State::failed);
        return State::failed;
    }
    // Stored before the load starts, so that further requests meanwhile find it, and so that a
    // load ending at once is not overwritten by this state.
    states_.insert(url, State::loading);
    // The address is a by-value parameter and not a capture: a coroutine keeps its parameters in
    // its own frame, whereas this lambda is gone once the method returns.
    const auto load = [](QString address) -> QCoro::Task<std::optional<QImage>> {
        try {
            co_return co_await loadTrustedRemoteImage(address);
        } catch (const std::exception&) {
            // A failed download becomes an empty result, so it takes the same path below as a
            // picture that could not be decoded.
            co_return std::nullopt;
        }
    };
    spawn(load(url), this, [this, url](const std::optional<QImage>& image) {
        if (image && !image->isNull()) {
            // State and picture are both stored before the signal, so a receiver that asks again
            // gets the final state.
            states_.insert(url, State::loaded);
            images_.insert(url, *image);
        } else {
            states_.insert(url, State::failed);
        }
        emit finished(url);
    });
    return State::loading;
}

// One thing painted inside a card, at a place relative to the card's text column.
struct MessageItemDelegate::Block {
    enum class Kind { title, text, time, picture, video, link };
    Kind kind;
    // Filled in by the layout's add step, so the places that create a block leave it empty. It
    // spans the column's full width even when the picture in it is narrower.
    QRect rect;
    QString text;
    QString url;
    // For a video the poster's address, for a link the host shown under its label; empty for the
    // other kinds.
    QString second;
    int seconds = 0;
};

namespace {

// The speaker icon's place: 20 px at the card's top right, inside its padding.
QRectF speakerRect(const QRect& card) {
    return QRectF(card.right() - kMessageListViewPadding - 20, card.top() + kMessageListViewPadding, 20, 20);
}

}  // namespace

MessageItemDelegate::MessageItemDelegate(Context context, QObject* parent)
    : QStyledItemDelegate(parent), context_(std::move(context)) {}

// Stacks the item's blocks from top to bottom and gives the whole row's height through the
// pointer, which must not be null. It also requests the pictures it meets, so merely measuring a
// row starts their downloads.
QList<MessageItemDelegate::Block> MessageItemDelegate::layout(const MessageItem& item, int width, bool selecting,
                                                             int* height) const {
    // What the margins, padding, leading mark and speaker leave over. A 360 px row gives 360 - 24
    // - 24 - 20 - 8 = 284 px while selecting, and 284 - 36 = 248 px otherwise. The floor of 80
    // keeps a very narrow row from getting a zero or negative text width.
    const int column =
        std::max(80, width - 2 * kOuterX - 2 * kMessageListViewPadding - kLeading - kMessageListViewGap -
                         (selecting ? 0 : kSpeaker + kMessageListViewGap));
    const QFont base = QFont();
    const QFont titleFont = messageListViewSized(base, 15, QFont::Bold);
    const QFont textFont = messageListViewSized(base, 13);
    const QFont timeFont = messageListViewSized(base, 11);
    QList<Block> blocks;
    int y = 0;
    // The gap goes between blocks, not before the first. For example a title of 20 and a time of
    // 14 sit at 0 and 26 and end at 40; with 24 of padding and 10 of outer margin the row is 74
    // high.
    const auto add = [&](Block block, int h) {
        if (!blocks.isEmpty()) y += kMessageListViewBlockGap;
        block.rect = QRect(0, y, column, h);
        blocks << block;
        y += h;
    };
    // A picture gets the placeholder height until it is loaded, then its fitted height, which is
    // why the row grows or shrinks after a download. The minimum of 1 keeps an extremely wide
    // picture from ending up with no height.
    const auto picture = [&](const QString& url) {
        int h = kPicturePlaceholderHeight;
        if (context_.images && context_.images->request(url) == MessageImageCache::State::loaded) {
            const QImage image = context_.images->image(url);
            const QRectF fitted = fittedImageRect(image.size(), QRectF(0, 0, column, kPictureMaxHeight),
                                                  ImageFit::contain, Qt::AlignCenter);
            h = std::max(1, qCeil(fitted.height()));
        }
        add({Block::Kind::picture, {}, {}, url, {}}, h);
    };
    const QString title = item.title.value_or(QStringLiteral("系统通知"));
    // A missing title gets the default, but an empty one stays empty; the font's own height then
    // still reserves one line for it.
    add({Block::Kind::title, {}, title, {}, {}},
        std::max(QFontMetrics(titleFont).height(), messageListViewTextHeight(titleFont, title, column)));
    // Segments replace the item's pictures and content altogether. Those are used only when there
    // are no segments, and then the pictures come before the text.
    if (!item.segments.isEmpty()) {
        for (const MessageSegment& segment : item.segments) {
            switch (segment.kind) {
            case MessageSegment::Kind::image:
                if (!segment.url.isEmpty()) picture(segment.url);
                break;
            case MessageSegment::Kind::video: {
                if (segment.url.isEmpty()) break;
                // The frame is 16:9 in whole pixels: a 248 px column gives 139. Painting repeats
                // this division to separate the frame from the title, so both must change
                // together.
                int h = column * 9 / 16;
                if (!segment.title.isEmpty())
                    h += 4 + messageListViewTextHeight(textFont, segment.title, column);
                add({Block::Kind::video, {}, segment.title, segment.url, segment.posterUrl,
                     segment.durationSeconds},
                    h);
                // Requested early so that the download is under way before the card is painted.
                // The poster is drawn into a frame of fixed shape, so its arrival needs a repaint
                // but does not alter the height.
                if (!segment.posterUrl.isEmpty() && context_.images) context_.images->request(segment.posterUrl);
                break;
            }
            case MessageSegment::Kind::link:
                // A link is dropped only when it has neither label nor address. With an address
                // alone, the address serves as its label.
                if (segment.text.isEmpty() && segment.url.isEmpty()) break;
                add({Block::Kind::link, {}, segment.text.isEmpty() ? segment.url : segment.text, segment.url,
                     segmentDisplayHost(segment.url)},
                    kLinkHeight);
                break;
            case MessageSegment::Kind::text:
                // Text of nothing but white space would leave an empty gap, so it is skipped.
                // Other text keeps its own leading and trailing spaces.
                if (segment.content.trimmed().isEmpty()) break;
                add({Block::Kind::text, {}, segment.content, {}, {}},
                    messageListViewTextHeight(textFont, segment.content, column));
                break;
            }
        }
    } else {
        for (const QString& url : item.images) picture(url);
        if (!item.content.isEmpty())
            add({Block::Kind::text, {}, item.content, {}, {}},
                messageListViewTextHeight(textFont, item.content, column));
    }
    if (!item.createdAt.isEmpty())
        add({Block::Kind::time, {}, item.createdAt, {}, {}}, QFontMetrics(timeFont).height());
    *height = y + 2 * kMessageListViewPadding + 2 * kOuterY;
    return blocks;
}

QSize MessageItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The view's index may belong to the proxy, while the model and the context's callbacks use
    // source rows. With source rows 2 and 5 visible, proxy row 1 maps to source row 5.
    const int source = context_.proxy ? context_.proxy->mapToSource(index).row() : index.row();
    int height = 0;
    const bool selecting = context_.selectionMode && context_.selectionMode();
    // Before the view has given the row a width, 360 is assumed so that the text can still be
    // wrapped and measured. The returned width stays the option's own.
    layout(context_.model->item(source), option.rect.width() > 0 ? option.rect.width() : 360, selecting, &height);
    return {option.rect.width(), height};
}

// Finds what lies under the point by laying the row out again, so nothing has to be remembered
// from painting. Title, text, time and the space between blocks give no hit. The row rectangle
// must have the width used for painting, or the blocks will be looked for in the wrong places.
std::optional<MessageItemDelegate::Hit> MessageItemDelegate::hitAt(const QModelIndex& index, const QRect& rowRect,
                                                                  const QPoint& point) const {
    const int source = context_.proxy ? context_.proxy->mapToSource(index).row() : index.row();
    const bool selecting = context_.selectionMode && context_.selectionMode();
    int height = 0;
    const QList<Block> blocks = layout(context_.model->item(source), rowRect.width(), selecting, &height);
    const QRect card = rowRect.adjusted(kOuterX, kOuterY, -kOuterX, -kOuterY);
    // The icon's target grows from 20 to 28 px square. In selection mode the speaker is not
    // painted, so it cannot be hit either.
    if (!selecting && speakerRect(card).adjusted(-4, -4, 4, 4).contains(point)) return Hit{Hit::Kind::speaker, {}};
    // The column starts 12 + 20 + 8 = 40 px from the card's left edge and 12 px below its top;
    // painting must use the same origin.
    const QPoint column = card.topLeft() + QPoint(kMessageListViewPadding + kLeading + kMessageListViewGap,
                                                  kMessageListViewPadding);
    for (const Block& block : blocks) {
        // Blocks do not overlap, so the first one containing the point decides. Its rectangle
        // spans the column, so a click beside a narrow picture still counts as a click on it.
        if (!block.rect.translated(column).contains(point)) continue;
        switch (block.kind) {
        case Block::Kind::picture:
            return Hit{Hit::Kind::picture, block.url};
        case Block::Kind::video:
            return Hit{Hit::Kind::video, block.url};
        case Block::Kind::link:
            return Hit{Hit::Kind::link, block.url};
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Lays the row out afresh and draws it from back to front. Pictures are requested again here, so a
// card shows whatever state the cache has at this moment.
void MessageItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int source = context_.proxy ? context_.proxy->mapToSource(index).row() : index.row();
    const MessageItem& item = context_.model->item(source);
    const bool selecting = context_.selectionMode && context_.selectionMode();
    int height = 0;
    const QList<Block> blocks = layout(item, option.rect.width(), selecting, &height);
    const qreal offset = context_.swipe ? context_.swipe->offsetOf(index) : 0;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect card = option.rect.adjusted(kOuterX, kOuterY, -kOuterX, -kOuterY);
    // Drawn before the painter is shifted, so the strip stays in place while the card and
    // everything after it moves with the swipe.
    ListSwipeToDelete::paintStrip(*painter, card, offset);
    painter->translate(offset, 0);
    QPainterPath cardPath;
    cardPath.addRoundedRect(QRectF(card), kMessageListViewCardRadius, kMessageListViewCardRadius);
    painter->fillPath(cardPath, kMessageListViewCardFill);
    painter->setPen(QPen(AppColors::kCardBorder, 1));
    painter->drawPath(cardPath);

    const QPoint origin = card.topLeft() + QPoint(kMessageListViewPadding, kMessageListViewPadding);
    // The leading mark.
    if (selecting) {
        // The callback is optional and takes a source row; without it the mark is shown as not
        // selected.
        const bool on = context_.selected && context_.selected(source);
        material_icons::paint(*painter, QRectF(origin.x(), origin.y(), kLeading, kLeading),
                              on ? u"check_circle" : u"radio_button_unchecked",
                              on ? AppColors::kTeal : AppColors::kIdleGrey);
    } else if (!item.isRead()) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(kUnreadDot);
        // The 8 px dot is centred in the 20 px leading space: 6 + 8 + 6. It shares that space with
        // the selection mark, so unread messages show no dot while selecting.
        painter->drawEllipse(QRectF(origin.x() + 6, origin.y() + 6, 8, 8));
    }

    // The speaker at the right, outside selection mode.
    if (!selecting) {
        const bool speaking = context_.speaking && context_.speaking(source);
        material_icons::paint(*painter, speakerRect(card), u"volume_up",
                              speaking ? AppColors::kTeal : QColor(0xC5, 0xCC, 0xC7));
    }

    const QPoint column = origin + QPoint(kLeading + kMessageListViewGap, 0);
    const QFont base = QFont();
    for (const Block& block : blocks) {
        const QRect r = block.rect.translated(column);
        switch (block.kind) {
        case Block::Kind::title:
            messageListViewDrawText(*painter, messageListViewSized(base, 15, QFont::Bold),
                                    AppColors::kText, block.text, r);
            break;
        case Block::Kind::text:
            messageListViewDrawText(*painter, messageListViewSized(base, 13), kContentGrey, block.text, r);
            break;
        case Block::Kind::time:
            // The time is drawn as a single line without wrapping, which matches its block's
            // height of one font line.
            painter->setFont(messageListViewSized(base, 11));
            painter->setPen(kTimeGrey);
            painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, block.text);
            break;
        case Block::Kind::picture: {
            // Without a cache the picture counts as failed and gets the broken mark, not a spinner
            // that would never end.
            const MessageImageCache::State state =
                context_.images ? context_.images->request(block.url) : MessageImageCache::State::failed;
            if (state == MessageImageCache::State::loaded) {
                const QImage image = context_.images->image(block.url);
                // Fitted again inside the block, because a picture limited by the maximum height
                // is narrower than the column. The rounded corners then follow the picture and not
                // the block.
                const QRectF fitted = fittedImageRect(image.size(), QRectF(r), ImageFit::contain, Qt::AlignCenter);
                QPainterPath clip;
                clip.addRoundedRect(fitted, 8, 8);
                // The clip must end with this picture, or the blocks below it would be cut off.
                painter->save();
                painter->setClipPath(clip);
                painter->setRenderHint(QPainter::SmoothPixmapTransform);
                painter->drawImage(fitted, image);
                painter->restore();
            } else {
                QPainterPath box;
                box.addRoundedRect(QRectF(r), 8, 8);
                painter->fillPath(box, kPlaceholderFill);
                if (state == MessageImageCache::State::loading) {
                    // A small spinner's arc.
                    painter->setPen(QPen(AppColors::kTeal, 2.5, Qt::SolidLine, Qt::RoundCap));
                    painter->setBrush(Qt::NoBrush);
                    // Qt counts angles in sixteenths of a degree: the arc starts at the top (90)
                    // and runs 270 degrees clockwise, three quarters of a circle.
                    painter->drawArc(QRectF(r.center().x() - 10, r.center().y() - 10, 20, 20), 90 * 16, -270 * 16);
                } else {
                    material_icons::paint(*painter, QRectF(r.center().x() - 14, r.center().y() - 14, 28, 28),
                                          u"broken_image", AppColors::kIdleGrey);
                }
            }
            break;
        }
        case Block::Kind::video: {
            // Just the 16:9 frame; whatever the block has below it belongs to the title.
            const QRect box(r.topLeft(), QSize(r.width(), r.width() * 9 / 16));
            QPainterPath path;
            path.addRoundedRect(QRectF(box), 8, 8);
            painter->fillPath(path, QColor(0x21, 0x21, 0x21));
            // Starting as failed sends a video without a poster straight to its own frame. While a
            // poster is still loading neither picture is used and the dark box stays visible.
            MessageImageCache::State posterState = MessageImageCache::State::failed;
            if (!block.second.isEmpty() && context_.images)
                posterState = context_.images->request(block.second);
            QImage poster;
            if (posterState == MessageImageCache::State::loaded) {
                poster = context_.images->image(block.second);
            } else if (posterState == MessageImageCache::State::failed && context_.videos &&
                       isTrustedRemoteAssetUrl(block.url) &&
                       context_.videos->request(block.url) == VideoThumbnailCache::State::ready) {
                // Without a poster the video's own first frame stands in, as the chat shows it. Only
                // a trusted address is opened: a message's address is never read as a local file.
                poster = context_.videos->entry(block.url).frame;
            }
            if (!poster.isNull()) {
                painter->save();
                painter->setClipPath(path);
                // The frame is covered completely, so parts of the poster may reach beyond it; the
                // clip cuts them off and rounds the corners.
                painter->drawImage(fittedImageRect(poster.size(), QRectF(box), ImageFit::cover, Qt::AlignCenter), poster);
                painter->restore();
            }
            material_icons::paint(*painter, QRectF(box.center().x() - 24, box.center().y() - 24, 48, 48),
                                  u"play_circle_outline", Qt::white);
            // An empty duration text means there is nothing to show, so no pill is drawn.
            if (const QString duration = formatSegmentDuration(block.seconds); !duration.isEmpty()) {
                painter->setFont(messageListViewSized(base, 11));
                const QFontMetrics metrics(painter->font());
                // The pill is the text's width plus 5 px on both sides, 6 px from the frame's
                // right edge and 8 px from its bottom. A 30 px text gives a pill 40 px wide.
                const QRect label(box.right() - metrics.horizontalAdvance(duration) - 16, box.bottom() - 26,
                                  metrics.horizontalAdvance(duration) + 10, 18);
                QPainterPath pill;
                pill.addRoundedRect(QRectF(label), 4, 4);
                painter->fillPath(pill, QColor(0, 0, 0, 150));
                painter->setPen(Qt::white);
                painter->drawText(label, Qt::AlignCenter, duration);
            }
            // The bottom of a QRect is its last pixel row, so adding 5 leaves a gap of 4 px, the
            // same 4 that the layout added to the block's height.
            if (!block.text.isEmpty())
                messageListViewDrawText(
                    *painter, messageListViewSized(base, 13), AppColors::kText, block.text,
                    QRect(box.left(), box.bottom() + 5, r.width(), r.bottom() - box.bottom()));
            break;
        }
        case Block::Kind::link: {
            QPainterPath path;
            path.addRoundedRect(QRectF(r), 8, 8);
            painter->fillPath(path, QColor(0xF2, 0xF4, 0xF2));
            material_icons::paint(*painter, QRectF(r.left() + 10, r.center().y() - 10, 20, 20), u"link", AppColors::kTeal);
            const QString host = block.second;
            // Leaves 40 px at the left for the link icon, which ends at 30, and 36 px at the right
            // for the open mark, which starts 28 px before the edge. The 52 px card keeps 40 px of
            // height for label and host.
            const QRect textRect = r.adjusted(40, 6, -36, -6);
            painter->setFont(messageListViewSized(base, 13));
            painter->setPen(AppColors::kTeal);
            const QFontMetrics metrics(painter->font());
            // With a host the label moves to the top and the host takes the bottom; alone it is
            // centred. A long label is shortened with dots, so it cannot run under the mark at the
            // right.
            painter->drawText(textRect, Qt::AlignLeft | (host.isEmpty() ? Qt::AlignVCenter : Qt::AlignTop),
                              metrics.elidedText(block.text, Qt::ElideRight, textRect.width()));
            if (!host.isEmpty()) {
                painter->setFont(messageListViewSized(base, 11));
                painter->setPen(kTimeGrey);
                painter->drawText(textRect, Qt::AlignLeft | Qt::AlignBottom, host);
            }
            material_icons::paint(*painter, QRectF(r.right() - 28, r.center().y() - 9, 18, 18), u"open_in_new",
                                  AppColors::kIdleGrey);
            break;
        }
        }
    }
    // Undoes the swipe shift along with the pens and brushes, as the view paints the next row with
    // the same painter.
    painter->restore();
}
