/*
 * Shows a customer-service conversation as list rows. The model reads the conversation's messages
 * directly and adds one last row while a message is being sent; the delegate sizes, paints and
 * hit-tests rows through one shared layout function, so a tap lands on what was drawn. Text
 * heights start as estimates and are replaced by real ones, measured on worker threads or when the
 * row is painted, and rowHeightsChanged tells when a height turned out different. Local pictures
 * are decoded in the background too, with a placeholder in the bubble until they are there.
 */
#include "ui/message/cs_chat_list_view.h"

#include "base/spawn.h"
#include "core/foundation/net/trusted_remote_asset.h"
#include "core/message/cs_conversation.h"
#include "core/message/message_media.h"
#include "core/message/video_thumbnail_cache.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/chat_list_view.h"
#include "ui/kit/list_swipe_to_delete.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/trusted_network_image.h"
#include "ui/message/message_list_view.h"

#include <QAbstractItemView>
#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QHelpEvent>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

// ---- model ----

CsChatModel::CsChatModel(CsConversation* conversation, QObject* parent)
    : QAbstractListModel(parent), conversation_(conversation), loadingRow_(conversation->isSending()) {
    connect(conversation, &CsConversation::conversationReset, this, [this] {
        beginResetModel();
        // Read again inside the reset, so a sendingChanged signal for the same change finds the
        // flag already right and inserts or removes nothing.
        loadingRow_ = conversation_->isSending();
        endResetModel();
    });
    connect(conversation, &CsConversation::messageChanged, this, [this](int row) {
        // Also keeps out the loading row, whose number is one past the last message.
        if (row < 0 || row >= conversation_->messages().size()) return;
        emit dataChanged(index(row), index(row));
    });
    connect(conversation, &CsConversation::sendingChanged, this, [this](bool sending) {
        const int last = int(conversation_->messages().size());
        // Comparing with the flag makes a repeated signal harmless. The flag changes between the
        // begin and end calls because rowCount counts it: with 5 messages, row 5 is inserted and
        // the count goes from 5 to 6.
        if (sending && !loadingRow_) {
            beginInsertRows({}, last, last);
            loadingRow_ = true;
            endInsertRows();
        } else if (!sending && loadingRow_) {
            beginRemoveRows({}, last, last);
            loadingRow_ = false;
            endRemoveRows();
        }
    });
}

int CsChatModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return int(conversation_->messages().size()) + (loadingRow_ ? 1 : 0);
}

QVariant CsChatModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    // Must come before the message lookup, which has nothing for this row.
    if (isLoadingRow(index.row())) return role == LoadingRole ? QVariant(true) : QVariant();
    const CsChatMessage* m = message(index.row());
    if (!m) return {};
    switch (role) {
        case Qt::DisplayRole:
            return cs_chat::messageContent(*m);
        case KeyRole:
            return QVariant::fromValue(m->key);
        case LoadingRole:
            return false;
        default:
            return {};
    }
}

// Null for the loading row and for rows out of range. The pointer leads into the conversation's
// own list, so use it at once and do not keep it across a change of the messages.
const CsChatMessage* CsChatModel::message(int row) const {
    if (row < 0 || row >= conversation_->messages().size()) return nullptr;
    return &conversation_->messages().at(row);
}

bool CsChatModel::isLoadingRow(int row) const {
    return loadingRow_ && row == conversation_->messages().size();
}

// Compares the source after the check for what a message may show, so a message whose picture is
// refused is not found by that picture's address.
QList<int> CsChatModel::rowsShowing(const QString& source) const {
    QList<int> rows;
    const QList<CsChatMessage>& messages = conversation_->messages();
    for (int i = 0; i < messages.size(); ++i)
        if (CsChatDelegate::pictureSource(messages.at(i)) == source) rows << i;
    return rows;
}

QImage csServicePicture() {
    QImageReader reader(QStringLiteral(":/support/customer_service.png"), "png");
    // With detection off the reader sticks to PNG. A failed read gives a null image, for which
    // drawServiceAvatar has an icon.
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

// ---- local pictures ----

CsLocalImageCache::State CsLocalImageCache::request(const QString& path) {
    // Each path is loaded once: later calls return the stored state, and a failed path stays
    // failed.
    const auto known = states_.constFind(path);
    if (known != states_.constEnd()) return *known;
    // Noted before the load starts, so that repaints in the meantime do not start a second one.
    states_.insert(path, State::loading);
    // The path is a parameter and not a capture: the coroutine keeps its parameters, while this
    // lambda object is gone once request returns.
    const auto load = [](QString file) -> QCoro::Task<QImage> {
        co_return co_await QtConcurrent::run([file] {
            QImageReader reader(file);
            reader.setAutoTransform(true);
            // Never more than the bubble needs, twice over for sharp screens.
            const QSize size = reader.size();
            // Scaling while decoding saves memory: a picture of 4000 by 3000 is read as 1600 by
            // 1200. The limit is square, so it holds whichever way the picture is turned
            // afterwards. If the size is not known in advance, the picture is read in full.
            if (size.isValid() && (size.width() > 1600 || size.height() > 1600))
                reader.setScaledSize(size.scaled(1600, 1600, Qt::KeepAspectRatio));
            return reader.read();
        });
    };
    spawn(load(path), this, [this, path](const QImage& image) {
        if (image.isNull()) {
            states_.insert(path, State::failed);
        } else {
            states_.insert(path, State::loaded);
            images_.insert(path, image);
        }
        // Sent after the state and image are stored, on failure too, so a listener that asks again
        // gets the final answer.
        emit finished(path);
    });
    return State::loading;
}

// ---- delegate ----

namespace {

// Row geometry in pixels. The loading row adds some of these up by hand in sizeHint, measureTail
// and paint, so a change here has to fit all three as well as layout.
constexpr int kCsChatListViewMargin = 12;
constexpr int kCsChatListViewGap = 8;
constexpr int kTop = 6;
constexpr int kCsChatListViewNameHeight = 16;
constexpr int kCsChatListViewTimeHeight = 14;
constexpr int kPadX = 14;
constexpr int kPadY = 10;
constexpr int kCsChatListViewMark = 22;
constexpr int kRetry = 22;
constexpr int kCsChatListViewVoiceHeight = 22;
const QColor kUserBubble = AppColors::kTeal;
const QColor kDarkGreyText{0x33, 0x33, 0x33};

// Measuring and painting must share this font, or the text will not fit the height reserved for
// it. It is also called on worker threads.
QFont textFont() {
    QFont font;
    font.setPixelSize(15);
    return font;
}

QFont csChatListViewSmallFont() {
    QFont font;
    font.setPixelSize(11);
    return font;
}

// Decides which cache a picture goes to; whatever is not a web address is taken for a local path.
bool isRemote(const QString& source) {
    return source.startsWith(u"http://") || source.startsWith(u"https://");
}

// A media source a message may show: a trusted address for anyone's message, a local file only
// for the user's own.
QString usableSource(const CsChatMessage& message, const std::optional<QString>& source) {
    if (!source || source->isEmpty()) return {};
    if (isTrustedRemoteAssetUrl(*source)) return *source;
    // A web address that is not trusted is refused even in the user's own message.
    if (message.isUser() && !isRemote(*source)) return *source;
    // The empty result is what pictureOf and the video box treat as failed.
    return {};
}

bool has(const std::optional<QString>& value) {
    return value && !value->isEmpty();
}

// Three corners have a radius of 16 and the bottom one on the speaker's side has 4: right for the
// user, left for the service. Each corner is a curve with the rectangle's own corner as its
// control point.
QPainterPath csChatListViewBubblePath(const QRectF& rect, bool isUser) {
    const qreal r = 16;
    const qreal small = 4;
    const qreal bl = isUser ? r : small;
    const qreal br = isUser ? small : r;
    QPainterPath path;
    path.moveTo(rect.left() + r, rect.top());
    path.lineTo(rect.right() - r, rect.top());
    path.quadTo(rect.topRight(), QPointF(rect.right(), rect.top() + r));
    path.lineTo(rect.right(), rect.bottom() - br);
    path.quadTo(rect.bottomRight(), QPointF(rect.right() - br, rect.bottom()));
    path.lineTo(rect.left() + bl, rect.bottom());
    path.quadTo(rect.bottomLeft(), QPointF(rect.left(), rect.bottom() - bl));
    path.lineTo(rect.left(), rect.top() + r);
    path.quadTo(rect.topLeft(), QPointF(rect.left() + r, rect.top()));
    path.closeSubpath();
    return path;
}

// Our customer-service picture in a circle; the support icon on teal if it cannot be read.
void drawServiceAvatar(QPainter* p, const QRect& rect) {
    // Read once, on the first call, and kept for the life of the program.
    static const QImage picture = csServicePicture();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    p->setPen(Qt::NoPen);
    p->setBrush(AppColors::kTeal);
    p->drawEllipse(rect);
    if (!picture.isNull()) {
        QPainterPath clip;
        clip.addEllipse(QRectF(rect));
        p->setClipPath(clip);
        // The picture's own rounded corners fall outside the circle.
        p->drawImage(QRectF(rect).adjusted(-rect.width() * 0.06, -rect.height() * 0.06, rect.width() * 0.06,
                                           rect.height() * 0.06),
                     picture);
    } else {
        material_icons::icon(u"support_agent", Qt::white).paint(p, rect.adjusted(6, 6, -6, -6));
    }
    p->restore();
}

void drawUserAvatar(QPainter* p, const QRect& rect, const QImage& picture) {
    if (!picture.isNull()) {
        QPainterPath clip;
        clip.addEllipse(QRectF(rect));
        // The clip has to be undone before returning, or the rest of the row would be cut to the
        // circle.
        p->save();
        p->setClipPath(clip);
        p->drawImage(fittedImageRect(picture.size(), QRectF(rect), ImageFit::cover, Qt::AlignCenter),
                     picture);
        p->restore();
        return;
    }
    p->setPen(Qt::NoPen);
    p->setBrush(QColor(0x00, 0x4D, 0x40));
    p->drawEllipse(rect);
    material_icons::icon(u"person", Qt::white).paint(p, rect.adjusted(6, 6, -6, -6));
}

void drawBrokenPicture(QPainter* p, const QRectF& box) {
    p->fillRect(box, QColor(0xEE, 0xEE, 0xEE));
    material_icons::icon(u"broken_image", AppColors::kIdleGrey)
        .paint(p, QRectF(box.center() - QPointF(14, 14), QSizeF(28, 28)).toRect());
}

void drawSpinner(QPainter* p, const QPointF& centre, qreal radius, const QColor& colour) {
    // The angle comes from the clock, so no state is kept, but the spinner only moves when
    // something repaints it. One turn takes 360 times 3, or 1080 milliseconds.
    const int angle = int(QDateTime::currentMSecsSinceEpoch() / 3 % 360);
    p->setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::RoundCap));
    p->setBrush(Qt::NoBrush);
    // Qt counts arcs in sixteenths of a degree, counter-clockwise; the minus sign makes it turn
    // clockwise. The arc covers three quarters of the circle.
    p->drawArc(QRectF(centre - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius)), -angle * 16,
               270 * 16);
}

}  // namespace

QString CsChatDelegate::pictureSource(const CsChatMessage& message) {
    return usableSource(message, message.image);
}

QString CsChatDelegate::videoSource(const CsChatMessage& message) {
    return usableSource(message, message.video);
}

// Where the parts of one row lie, measured from the row's top left corner. A null rectangle means
// the row does not have that part, and paint and hitAt rely on this.
struct CsChatDelegate::Layout {
    bool isUser = false;
    bool selecting = false;
    QRect mark;
    QRect avatar;
    QRect retry;
    QRect bubble;
    QRect name;
    QRect time;
    QRect picture;
    QRect video;
    QRect voice;
    QRect text;
    int textFlags = Qt::TextWordWrap;
    int height = 0;
};

// The context must bring a model. Its callbacks, caches and swipe helper may be absent, and each
// use here has a fallback.
CsChatDelegate::CsChatDelegate(Context context, QObject* parent)
    : QStyledItemDelegate(parent), context_(std::move(context)) {}

// Three outcomes: an image, a null image with failed set, or a null image without it, which means
// still loading. A missing cache also reads as loading. Asking for a local picture starts its
// load, so layout alone is enough to fetch it.
QImage CsChatDelegate::pictureOf(const QString& source, bool* failed) const {
    *failed = false;
    if (source.isEmpty()) {
        *failed = true;
        return {};
    }
    if (isRemote(source)) {
        if (!context_.remoteImages) return {};
        const MessageImageCache::State state = context_.remoteImages->request(source);
        *failed = state == MessageImageCache::State::failed;
        return context_.remoteImages->image(source);
    }
    if (!context_.localImages) return {};
    const CsLocalImageCache::State state = context_.localImages->request(source);
    *failed = state == CsLocalImageCache::State::failed;
    return context_.localImages->image(source);
}

CsChatDelegate::TextSize CsChatDelegate::measureText(const QString& text, int width) {
    const QFontMetrics fm(textFont());
    TextSize out{.text = text, .flags = Qt::TextWordWrap, .exact = true};
    // The height of 100000 is only ample room, so that the width alone decides how the text wraps.
    QRect bounds = fm.boundingRect(QRect(0, 0, width, 100000), out.flags, text);
    // A word longer than the line (an address) breaks anywhere.
    if (bounds.width() > width) {
        // The flags travel with the size because paint must draw with the same ones to get the
        // same line breaks.
        out.flags = Qt::TextWordWrap | Qt::TextWrapAnywhere;
        bounds = fm.boundingRect(QRect(0, 0, width, 100000), out.flags, text);
    }
    out.size = bounds.size();
    return out;
}

// Sizes are cached by message key and width, and the text is compared as well, since it can change
// under the same key. Callers that only need a row height accept an estimate; painting, hit tests
// and measureTail ask for the exact size.
CsChatDelegate::TextSize CsChatDelegate::textSize(const CsChatMessage& m, int width, bool exact) const {
    // Messages with key 0 would share one cache entry per width, so they are measured each time.
    if (m.key == 0) return measureText(m.content, width);
    const TextKey key{m.key, width};
    const auto known = texts_.constFind(key);
    const bool same = known != texts_.constEnd() && known->text == m.content;
    if (same && (known->exact || !exact)) return *known;
    if (exact) {
        TextSize measured = measureText(m.content, width);
        // The row was laid out with an estimate: the list is laid out again with the real size.
        if (same && measured.size != known->size && !heightsChanged_) {
            // Several corrections before the event loop runs again lead to one signal.
            heightsChanged_ = true;
            // This can run in the middle of a paint, so the signal is queued and the list is laid
            // out again only after the paint is done.
            QMetaObject::invokeMethod(
                const_cast<CsChatDelegate*>(this),
                [this] {
                    heightsChanged_ = false;
                    emit const_cast<CsChatDelegate*>(this)->rowHeightsChanged();
                },
                Qt::QueuedConnection);
        }
        texts_.insert(key, measured);
        return measured;
    }
    static const ChatListView::TextMetrics metrics(textFont());
    TextSize estimate{.text = m.content,
                      .size = ChatListView::estimateWrappedText(m.content, metrics, width),
                      .flags = Qt::TextWordWrap};
    // Storing the estimate also keeps the next call for this text and width from queuing it twice.
    texts_.insert(key, estimate);
    waiting_.append({key, m.content});
    // Queued, so that the estimates of a whole layout pass are collected first and measured as one
    // batch. The flag allows one batch at a time.
    if (!measuring_) {
        measuring_ = true;
        QMetaObject::invokeMethod(
            const_cast<CsChatDelegate*>(this), [this] { measureWaiting(); }, Qt::QueuedConnection);
    }
    return estimate;
}

void CsChatDelegate::measureWaiting() const {
    // Takes the whole list. Texts that arrive while this batch is measured gather in the emptied
    // list and are picked up when it finishes.
    const QList<QPair<TextKey, QString>> batch = std::exchange(waiting_, {});
    if (batch.isEmpty()) {
        measuring_ = false;
        return;
    }
    const auto measureAll = [](QList<QPair<TextKey, QString>> texts) -> QCoro::Task<QList<TextSize>> {
        // The workers get copies of the texts and touch neither the cache nor the model.
        QFuture<TextSize> sizes = QtConcurrent::mapped(
            ChatListView::measuringPool(), texts,
            [](const QPair<TextKey, QString>& text) { return measureText(text.second, text.first.width); });
        co_await sizes;
        // Results come in the order of the input, which lets the caller match them to the batch by
        // index.
        co_return sizes.results();
    };
    auto* self = const_cast<CsChatDelegate*>(this);
    spawn(measureAll(batch), self, [self, batch](const QList<TextSize>& sizes) {
        bool changed = false;
        for (qsizetype i = 0; i < batch.size() && i < sizes.size(); ++i) {
            const auto known = self->texts_.find(batch.at(i).first);
            // Measured meanwhile, or the message's text is another now.
            if (known == self->texts_.end() || known->exact || known->text != batch.at(i).second) continue;
            // An estimate that was right does not count as a change, so it causes no new layout.
            changed = changed || known->size != sizes.at(i).size;
            *known = sizes.at(i);
        }
        self->measuring_ = false;
        // Starts the next batch for texts queued meanwhile; without this they would keep their
        // estimates until painted, as the set flag stopped textSize from starting one.
        if (!self->waiting_.isEmpty()) {
            self->measuring_ = true;
            self->measureWaiting();
        }
        // One signal for the batch, after all its sizes are stored.
        if (changed) emit self->rowHeightsChanged();
    });
}

// Measures the last rows exactly, going upwards until they fill the given height, so the end of
// the conversation does not rest on estimates. With a height of 600 and rows of 120 it stops after
// five. Without a known width it does nothing.
void CsChatDelegate::measureTail(int height) {
    const int width = context_.rowWidth ? context_.rowWidth() : 0;
    if (width <= 0) return;
    int filled = 0;
    for (int row = context_.model->rowCount() - 1; row >= 0 && filled < height; --row) {
        const CsChatMessage* m = context_.model->message(row);
        filled += m ? layout(*m, row, width, true).height : kTop + kCsChatListViewNameHeight + 2 + 44 + 16;
    }
}

// Works in two steps: the contents are stacked from the bubble's own corner at 0, 0 to find its
// width and height, then moved to where the bubble lies in the row. Only then are the name, time,
// retry mark and avatar heights settled.
CsChatDelegate::Layout CsChatDelegate::layout(const CsChatMessage& m, int row, int width,
                                              bool exactText) const {
    Layout l;
    l.isUser = m.isUser();
    l.selecting = context_.selectionMode && context_.selectionMode();
    // While selecting, the user's avatar and the retry mark are left out, and the selection mark
    // moves the left edge in by 22 plus 8.
    const bool userAvatar = l.isUser && !l.selecting;
    const bool serviceAvatar = !l.isUser;
    const bool retry = l.isUser && m.failed && !l.selecting;
    int left = kCsChatListViewMargin;
    if (l.selecting) {
        l.mark = QRect(left, 0, kCsChatListViewMark, kCsChatListViewMark);
        left += kCsChatListViewMark + kCsChatListViewGap;
    }
    int right = width - kCsChatListViewMargin;
    if (serviceAvatar) {
        // The top is provisional here and for the mark; both are moved level with the bubble at
        // the end.
        l.avatar = QRect(left, 0, kAvatar, kAvatar);
        left += kAvatar + kCsChatListViewGap;
    }
    if (userAvatar) {
        l.avatar = QRect(right - kAvatar, 0, kAvatar, kAvatar);
        right -= kAvatar + kCsChatListViewGap;
    }
    // Room for the other side, so a long text never reaches across.
    const int reserve = retry ? kRetry + 6 : 0;
    // For a user's message in a row 400 wide while selecting, left is 42 and right is 388, which
    // leaves 388 - 42 - 36 = 310. The minimum of 80 keeps the text width positive once 28 of
    // padding is taken off.
    const int maxBubble = std::max(80, right - left - reserve - 36);

    static const int lineHeight = QFontMetrics(textFont()).height();
    // These ask the raw fields, not the usable sources, so a refused picture or video still gets
    // its box and shows as failed.
    const bool hasPicture = has(m.image);
    const bool hasVideo = has(m.video);
    const bool hasVoice = has(m.audio);
    int contentWidth = 0;
    int y = 0;
    QRect picture;
    QRect video;
    QRect voice;
    QRect text;
    if (hasPicture) {
        const int boxWidth = std::min(int(width * kPictureWidthShare), maxBubble);
        bool failed = false;
        const QImage image = pictureOf(pictureSource(m), &failed);
        // The placeholder size holds until the picture is loaded, so the row's height can change
        // at that moment.
        QSize size(boxWidth, kPicturePlaceholderHeight);
        if (!image.isNull()) size = image.size().scaled(boxWidth, kPictureMaxHeight, Qt::KeepAspectRatio);
        // A picture smaller than its box is not enlarged by the scaling above.
        if (!image.isNull() && image.width() < size.width() && image.height() < size.height())
            size = image.size();
        // At least 60 by 40: a picture of 50 by 30 still gets a box large enough to tap.
        picture = QRect(0, y, std::max(60, size.width()), std::max(40, size.height()));
        y += picture.height();
        contentWidth = std::max(contentWidth, picture.width());
    }
    if (hasVideo) {
        // The box follows the video's shape once its first frame is known.
        VideoThumbnailCache::Entry known;
        if (context_.thumbnails) known = context_.thumbnails->entry(videoSource(m));
        const QSizeF exact =
            videoThumbnailSize(known.videoSize, known.state == VideoThumbnailCache::State::ready);
        // Width and height are capped separately, which can change the shape; paint fills the box
        // by cropping the frame, so it is not distorted.
        const QSize box = exact.toSize().boundedTo(QSize(maxBubble, 240));
        video = QRect(0, y, box.width(), box.height());
        y += video.height();
        contentWidth = std::max(contentWidth, video.width());
    }
    // A voice message shows no text, even if it has content: the text is laid out only in the
    // other branch.
    if (hasVoice) {
        // Playing widens the bar from 40 to 70 but leaves the height alone. Paint repeats this
        // test and both numbers, and the two places must agree.
        const bool playing = context_.playingKey && context_.playingKey() == m.key && m.key != 0;
        const int bar = playing ? 70 : 40;
        // Measured once per duration: a long conversation holds hundreds of voice messages.
        auto width = voiceLabelWidths_.constFind(m.audioDuration);
        // Inside this block width is the cached label width and hides the row width.
        if (width == voiceLabelWidths_.cend())
            width = voiceLabelWidths_.insert(m.audioDuration,
                                             QFontMetrics(csChatListViewSmallFont())
                                                 .horizontalAdvance(cs_chat::voiceLabel(m.audioDuration)));
        const int label = *width + 4;
        // Icon, gap, bar, gap and label in one row. A label of 34 beside a resting bar gives 22 +
        // 6 + 40 + 6 + 34 = 108, and a bubble of 136.
        voice = QRect(kPadX, y + kPadY, kCsChatListViewVoiceHeight + 6 + bar + 6 + label,
                      kCsChatListViewVoiceHeight);
        y += kCsChatListViewVoiceHeight + 2 * kPadY;
        contentWidth = std::max(contentWidth, voice.width() + 2 * kPadX);
    } else if (!m.content.isEmpty()) {
        // Under a picture the text keeps to the picture's width.
        const int textWidth = (hasPicture ? std::max(picture.width(), 120) : maxBubble) - 2 * kPadX;
        const TextSize measured = textSize(m, textWidth, exactText);
        l.textFlags = measured.flags;
        const QSize bounds = measured.size;
        // The spare pixel, with two more in paint, keeps the text from wrapping earlier when drawn
        // than when measured.
        text = QRect(kPadX, y + kPadY, bounds.width() + 1, bounds.height());
        y += bounds.height() + 2 * kPadY;
        contentWidth = std::max(contentWidth, bounds.width() + 1 + 2 * kPadX);
    }
    if (contentWidth == 0) {
        // Nothing to show but the bubble itself.
        contentWidth = 40;
        y = lineHeight + 2 * kPadY;
    }
    // A picture or video box spans the bubble.
    if (!picture.isNull()) picture.setWidth(contentWidth);
    const int bubbleTop = kTop + kCsChatListViewNameHeight + 2;
    // The user's bubble grows leftwards from the right edge, the service's rightwards from the
    // left.
    const int bubbleLeft = l.isUser ? right - contentWidth : left;
    l.bubble = QRect(bubbleLeft, bubbleTop, contentWidth, y);
    auto place = [&](QRect r) { return r.isNull() ? r : r.translated(bubbleLeft, bubbleTop); };
    l.picture = place(picture);
    l.video = place(video);
    l.voice = place(voice);
    l.text = place(text);
    l.name = QRect(left, kTop, right - left, kCsChatListViewNameHeight);
    l.time = QRect(left, l.bubble.bottom() + 4, right - left, kCsChatListViewTimeHeight);
    if (retry)
        l.retry = QRect(l.bubble.left() - 6 - kRetry, l.bubble.center().y() - kRetry / 2, kRetry, kRetry);
    // Moving a null rectangle leaves it null, so an absent avatar still counts as absent.
    l.avatar.moveTop(bubbleTop);
    l.mark.moveTop(bubbleTop + 4);
    // QRect's bottom is the last pixel inside. A bubble 40 high runs from 24 to 63, the time line
    // from 67 to 80, and the row is 90 high.
    l.height = l.time.bottom() + 10;
    Q_UNUSED(row);
    return l;
}

// Takes estimated text heights, so laying out a long conversation does not measure each text
// first. The width should be the one paint gets, because cached text sizes belong to one width.
QSize CsChatDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int viewWidth = context_.rowWidth ? context_.rowWidth() : 0;
    const int width = viewWidth > 0 ? viewWidth : option.rect.width() > 0 ? option.rect.width() : 400;
    if (context_.model->isLoadingRow(index.row()))
        return QSize(width, kTop + kCsChatListViewNameHeight + 2 + 44 + 16);
    const CsChatMessage* m = context_.model->message(index.row());
    if (!m) return QSize(width, 0);
    return QSize(width, layout(*m, index.row(), width, false).height);
}

void CsChatDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect row = option.rect;
    if (context_.model->isLoadingRow(index.row())) {
        const QRect avatar(row.left() + kCsChatListViewMargin,
                           row.top() + kTop + kCsChatListViewNameHeight + 2, kAvatar, kAvatar);
        drawServiceAvatar(p, avatar);
        const QRect bubble(avatar.right() + kCsChatListViewGap, avatar.top(), 118, 40);
        QPainterPath path = csChatListViewBubblePath(QRectF(bubble), false);
        p->fillPath(path, Qt::white);
        drawSpinner(p, QPointF(bubble.left() + 22, bubble.center().y()), 7, AppColors::kTeal);
        p->setPen(AppColors::kMutedText);
        p->setFont(textFont());
        p->drawText(QRect(bubble.left() + 38, bubble.top(), bubble.width() - 40, bubble.height()),
                    Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("发送中..."));
        p->restore();
        return;
    }
    const CsChatMessage* m = context_.model->message(index.row());
    if (!m) {
        p->restore();
        return;
    }
    // The exact size is needed here: drawing to an estimate could cut the text off. If it differs
    // from the estimate, textSize asks for a new layout.
    Layout l = layout(*m, index.row(), row.width(), true);
    const qreal offset = context_.swipe ? context_.swipe->offsetOf(index) : 0;
    if (offset != 0) {
        // The strip is painted in the list's coordinates, so it comes before the shift that moves
        // the row's contents aside.
        ListSwipeToDelete::paintStrip(*p, row, offset);
        p->translate(offset, 0);
    }
    // From here on the painter uses the same coordinates as the layout.
    p->translate(row.topLeft());

    // Name line.
    p->setFont(csChatListViewSmallFont());
    p->setPen(AppColors::kMutedText);
    p->drawText(l.name, (l.isUser ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                l.isUser ? QStringLiteral("我") : QStringLiteral("人工客服"));

    if (l.selecting) {
        const bool selected = context_.selected && context_.selected(index.row());
        p->setPen(selected ? Qt::NoPen : QPen(AppColors::kIdleGrey, 1.5));
        p->setBrush(selected ? QBrush(AppColors::kTeal) : Qt::NoBrush);
        p->drawEllipse(QRectF(l.mark).adjusted(1, 1, -1, -1));
        if (selected) material_icons::icon(u"check", Qt::white).paint(p, l.mark.adjusted(4, 4, -4, -4));
    }
    if (!l.avatar.isNull()) {
        if (l.isUser)
            drawUserAvatar(p, l.avatar, context_.userAvatar ? context_.userAvatar() : QImage());
        else
            drawServiceAvatar(p, l.avatar);
    }
    if (!l.retry.isNull()) material_icons::icon(u"error", AppColors::kExpenseRed).paint(p, l.retry);

    // The bubble.
    const QPainterPath path = csChatListViewBubblePath(QRectF(l.bubble), l.isUser);
    p->fillPath(path, l.isUser ? kUserBubble : QColor(Qt::white));
    p->save();
    // Cuts pictures and video frames to the bubble's rounded corners; undone before the voice bar
    // and text are drawn.
    p->setClipPath(path);
    if (!l.picture.isNull()) {
        bool failed = false;
        const QImage image = pictureOf(pictureSource(*m), &failed);
        if (!image.isNull()) {
            p->drawImage(fittedImageRect(image.size(), QRectF(l.picture), ImageFit::contain, Qt::AlignCenter),
                         image);
        } else if (failed) {
            drawBrokenPicture(p, QRectF(l.picture));
        } else {
            p->fillRect(l.picture, QColor(0xEE, 0xEE, 0xEE));
            drawSpinner(p, QRectF(l.picture).center(), 9, AppColors::kTeal);
        }
    }
    if (!l.video.isNull()) {
        const QString source = videoSource(*m);
        // Unusable sources and sources without a cache show the failed box: dark, with the play icon.
        VideoThumbnailCache::State state = VideoThumbnailCache::State::failed;
        // Painting is what requests the thumbnail; layout only looks up the entry.
        if (context_.thumbnails && !source.isEmpty()) state = context_.thumbnails->request(source);
        p->fillRect(l.video, QColor(0x26, 0x32, 0x38));
        if (state == VideoThumbnailCache::State::ready) {
            const QImage frame = context_.thumbnails->entry(source).frame;
            if (!frame.isNull())
                p->drawImage(fittedImageRect(frame.size(), QRectF(l.video), ImageFit::cover, Qt::AlignCenter),
                             frame);
        } else if (state == VideoThumbnailCache::State::loading) {
            drawSpinner(p, QRectF(l.video).center(), 25, Qt::white);
        }
        // Drawn over the frame in each state, so a loading or failed video can still be recognised
        // as one.
        const QRect icon(l.video.center() - QPoint(18, 18), QSize(36, 36));
        p->setPen(Qt::NoPen);
        p->setBrush(QColor(0, 0, 0, 110));
        p->drawEllipse(icon.adjusted(-4, -4, 4, 4));
        material_icons::icon(u"play_arrow", Qt::white).paint(p, icon);
        p->setFont(csChatListViewSmallFont());
        p->setPen(Qt::white);
        p->drawText(l.video.adjusted(0, 0, -8, -6), Qt::AlignRight | Qt::AlignBottom, QStringLiteral("视频"));
    }
    p->restore();
    const QColor ink = l.isUser ? QColor(Qt::white) : kDarkGreyText;
    if (!l.voice.isNull()) {
        const QColor voiceInk = l.isUser ? QColor(Qt::white) : AppColors::kTeal;
        const bool playing = context_.playingKey && context_.playingKey() == m->key && m->key != 0;
        const QRect icon(l.voice.left(), l.voice.top(), kCsChatListViewVoiceHeight,
                         kCsChatListViewVoiceHeight);
        material_icons::icon(playing ? u"pause" : u"play_arrow", voiceInk).paint(p, icon);
        const int bar = playing ? 70 : 40;
        p->fillRect(QRect(icon.right() + 6, l.voice.center().y() - 1, bar, 3), voiceInk);
        p->setFont(csChatListViewSmallFont());
        p->setPen(voiceInk);
        // The width works out as the label's own plus 4, whether the bar is long or short.
        p->drawText(QRect(icon.right() + 6 + bar + 6, l.voice.top(),
                          l.voice.right() - icon.right() - bar - 12 + 4, l.voice.height()),
                    Qt::AlignVCenter | Qt::AlignLeft, cs_chat::voiceLabel(m->audioDuration));
    }
    if (!l.text.isNull()) {
        p->setFont(textFont());
        p->setPen(ink);
        // Uses the flags found when measuring, so a long address breaks where its height was
        // counted.
        p->drawText(l.text.adjusted(0, 0, 2, 0), l.textFlags, m->content);
    }
    // Time label.
    p->setFont(csChatListViewSmallFont());
    p->setPen(AppColors::kHintGrey);
    p->drawText(l.time, (l.isUser ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                cs_chat::formatMsgTime(m->time));
    p->restore();
}

bool CsChatDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                               const QModelIndex& index) {
    // Only the retry mark has a tip of ours. Passing the row's rectangle makes Qt hide it once the
    // pointer leaves the row.
    if (event->type() == QEvent::ToolTip && hitAt(index, option.rect, event->pos()) == Hit::retry) {
        QToolTip::showText(event->globalPos(), QStringLiteral("发送失败，点击重试"), view->viewport(),
                           option.rect);
        return true;
    }
    QToolTip::hideText();
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

CsChatDelegate::Hit CsChatDelegate::hitAt(const QModelIndex& index, const QRect& rowRect,
                                          const QPoint& point) const {
    const CsChatMessage* m = context_.model->message(index.row());
    if (!m) return Hit::none;
    // Lays the row out with the exact text, as paint does, so the areas match what is on screen.
    const Layout l = layout(*m, index.row(), rowRect.width(), true);
    const QPoint at = point - rowRect.topLeft();
    // Tested before the bubble because the mark lies outside it. The margin of 4 makes the target
    // 30 by 30.
    if (!l.retry.isNull() && l.retry.adjusted(-4, -4, 4, 4).contains(at)) return Hit::retry;
    if (!l.bubble.contains(at)) return Hit::none;
    // While selecting, the whole bubble is one target and its media do not react separately.
    if (l.selecting) return Hit::bubble;
    if (!l.picture.isNull() && l.picture.contains(at)) return Hit::picture;
    if (!l.video.isNull() && l.video.contains(at)) return Hit::video;
    // Anywhere else in a voice message's bubble counts as the voice bar, padding included.
    if (!l.voice.isNull()) return Hit::voice;
    return Hit::bubble;
}
