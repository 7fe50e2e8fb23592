/*
 * Lists the messages of an AI conversation and paints each as a chat bubble. The model mirrors the
 * message ids and adds a last row while an answer is awaited; texts are read from the conversation
 * when asked for. The delegate turns a message and a width into a Geometry, on which sizing, hit
 * testing and painting rest. To stay quick, heights may start as estimates; texts are measured and
 * pictures decoded on worker threads, charts are rendered between frames, and signals then ask for
 * a new layout or a repaint.
 */
#include "ui/ai/ai_chat_list.h"

#include "base/format_msg_time.h"
#include "core/ai/chat/ai_conversation.h"
#include "core/ai/content/ai_chat_rules.h"
#include "ui/ai/ai_rich_content_view.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/bundled_picture.h"
#include "ui/kit/chat_list_view.h"
#include "ui/kit/list_swipe_to_delete.h"
#include "ui/kit/material_icons.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTimer>
#include <QToolTip>
#include <QtConcurrent>

// ---------------------------------------------------------------------------------------------

AiChatListModel::AiChatListModel(AiConversation& conversation, QObject* parent)
    : QAbstractListModel(parent), conversation_(conversation) {
    // Takes the conversation as it stands. From here on ids_ and loading_ are changed in sync, so
    // the rows the view knows of move only with the model's signals.
    for (const AiChatMessage& m : conversation_.messages()) ids_.append(m.id);
    loading_ = conversation_.isLoading();
}

int AiChatListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(ids_.size()) + (loading_ ? 1 : 0);
}

// The waiting row comes right after the last message, at the index where the next message would
// go.
bool AiChatListModel::isLoadingRow(int row) const {
    return loading_ && row == ids_.size();
}

// Answers null for the waiting row and for rows out of range; the delegate paints the waiting row
// on null. The usual case finds the message at its own index. Between a change of the conversation
// and the next sync the indexes may differ, and then the id is looked up.
const AiChatMessage* AiChatListModel::messageAt(int row) const {
    if (row < 0 || row >= ids_.size()) return nullptr;
    const QList<AiChatMessage>& messages = conversation_.messages();
    if (row < messages.size() && messages.at(row).id == ids_.at(row)) return &messages.at(row);
    return conversation_.message(ids_.at(row));
}

QVariant AiChatListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (role == IsLoadingRowRole) return isLoadingRow(index.row());
    if (role == MessageIdRole && index.row() < ids_.size()) return QVariant::fromValue(ids_.at(index.row()));
    if (role == Qt::DisplayRole) {
        const AiChatMessage* m = messageAt(index.row());
        return m ? AiConversation::aiContent(*m) : QStringLiteral("AI 思考中...");
    }
    return {};
}

// Brings the rows in line with the conversation. If the ids shown are still the first ones, rows
// are only added at the end and the view keeps its place; a message removed or put in earlier
// resets the model.
void AiChatListModel::sync() {
    QList<quint64> ids;
    for (const AiChatMessage& m : conversation_.messages()) ids.append(m.id);
    const bool loading = conversation_.isLoading();
    const bool appended = ids.size() >= ids_.size() && ids.mid(0, ids_.size()) == ids_;
    if (!appended) {
        beginResetModel();
        ids_ = ids;
        loading_ = loading;
        endResetModel();
        return;
    }
    // The waiting row goes first so that new messages can be appended after the old ones, and it
    // is added again below if still needed. With messages 1 and 2 and a waiting row, the arrival
    // of 3 removes row 2 and inserts 3 as the new row 2.
    if (loading_) {
        beginRemoveRows({}, int(ids_.size()), int(ids_.size()));
        loading_ = false;
        endRemoveRows();
    }
    if (ids.size() > ids_.size()) {
        beginInsertRows({}, int(ids_.size()), int(ids.size()) - 1);
        ids_ = ids;
        endInsertRows();
    }
    if (loading) {
        beginInsertRows({}, int(ids_.size()), int(ids_.size()));
        loading_ = true;
        endInsertRows();
    }
    // Flags and texts of earlier messages may have changed (failed, a transcript).
    if (!ids_.isEmpty()) emit dataChanged(index(0), index(int(ids_.size()) - 1));
}

// ---------------------------------------------------------------------------------------------

namespace {

constexpr int kAiChatListMargin = 12;
constexpr int kAiChatListAvatar = 36;
constexpr int kAiChatListGap = 8;
constexpr int kAiChatListIcon = 22;
constexpr int kAiChatListNameHeight = 18;
constexpr int kAiChatListTimeHeight = 16;
constexpr int kAiChatListPad = 10;
constexpr int kAiChatListPicture = 180;
constexpr int kAiChatListVoiceHeight = 22;
constexpr int kAiChatListRadius = 12;

QFont baseFont(int pixelSize, bool bold = false) {
    // From the application font, so that bold draws as every other bold text does.
    QFont font;
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei")});
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QPainterPath aiChatListBubblePath(const QRectF& r, bool user) {
    // Every corner round but the lower one on the sender's side.
    const qreal big = kAiChatListRadius;
    const qreal small = 3;
    const qreal tl = big, tr = big, br = user ? small : big, bl = user ? big : small;
    QPainterPath path;
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    path.quadTo(r.right(), r.top(), r.right(), r.top() + tr);
    path.lineTo(r.right(), r.bottom() - br);
    path.quadTo(r.right(), r.bottom(), r.right() - br, r.bottom());
    path.lineTo(r.left() + bl, r.bottom());
    path.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - bl);
    path.lineTo(r.left(), r.top() + tl);
    path.quadTo(r.left(), r.top(), r.left() + tl, r.top());
    return path;
}

// The text as a bubble shows it: line breaks that end it ("✅ 记账成功！…\n") would close the bubble
// with an empty line.
QString aiChatListShownText(const QString& text) {
    QString shown = text;
    while (shown.endsWith(u'\n') || shown.endsWith(u'\r')) shown.chop(1);
    return shown;
}

// Lays `text` out paragraph by paragraph within `width` as the rows show it; its height, and its
// widest line in `widest`. Keeps the paragraphs' layouts in `keep` when given. Any thread.
int aiChatListLayOutText(const QString& text, bool forTranscript, int width, int& widest,
                         QList<std::shared_ptr<QTextLayout>>* keep) {
    // Font, option and layouts are made anew in the call and nothing is shared, which is what lets
    // the measuring threads use this function.
    const QFont font = baseFont(forTranscript ? 13 : 14);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    int y = 0;
    widest = 0;
    for (const QString& paragraph : aiChatListShownText(text).split(u'\n')) {
        auto layout = std::make_shared<QTextLayout>(paragraph, font);
        layout->setTextOption(option);
        layout->beginLayout();
        for (;;) {
            QTextLine line = layout->createLine();
            if (!line.isValid()) break;
            line.setLineWidth(width);
            // `y` runs on from one paragraph to the next, so all the layouts can be drawn from a
            // single origin, as paint does.
            line.setPosition(QPointF(0, y));
            y += int(std::ceil(line.height()));
            widest = std::max(widest, int(std::ceil(line.naturalTextWidth())));
        }
        layout->endLayout();
        if (keep) keep->append(std::move(layout));
    }
    return y;
}

void paintCircleIcon(QPainter& p, const QRect& rect, const QColor& fill, const char* icon) {
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(rect);
    material_icons::paint(p, QRectF(rect).adjusted(7, 7, -7, -7), icon, Qt::white);
}

}  // namespace

struct AiMessageDelegate::TextBlock {
    // The text the layouts were made from; textLayout compares it to find out whether the block is
    // stale.
    QString text;
    QList<std::shared_ptr<QTextLayout>> layouts;  // one per paragraph
    // The widest line's width, not the width that was allowed, so short texts get narrow bubbles.
    int width = 0;
    int height = 0;
    QSize size() const { return {width, height}; }
};

// Where the parts of one row lie, relative to the row's top left corner. A part that is absent
// keeps its null rectangle, and paint goes by that to leave it out.
struct AiMessageDelegate::Geometry {
    bool user = false;
    QRect name;
    QRect badge;
    QRect mark;
    QRect failed;
    QRect avatar;
    QRect speak;
    QRect bubble;
    QRect picture;
    QRect voice;
    QRect rich;
    QRect text;
    QRect transcript;
    QRect recognizing;
    QRect time;
    QRect retry;
    // The width the bubble's texts are laid out for.
    int inner = 0;
    int height = 0;
};

AiMessageDelegate::AiMessageDelegate(const AiChatListModel& model, const AiChatRowState& state,
                                     QObject* parent)
    : QStyledItemDelegate(parent), model_(model), state_(state) {
    aiAvatar_ = bundledPicture(QStringLiteral(":/ai_avatar.png"));
}

AiMessageDelegate::~AiMessageDelegate() {
    // Decoding runs on the pool; nothing may outlive the delegate.
    for (QFutureWatcher<QImage>* watcher : std::as_const(watchers_)) {
        // Disconnected first, so that no finished handler runs on a delegate being destroyed. The
        // wait then blocks until the decoding has ended, and after that the watcher can be
        // deleted.
        watcher->disconnect();
        watcher->waitForFinished();
        delete watcher;
    }
}

// Lays the text out for painting and keeps the result. The returned reference lasts as long as its
// cache entry, so use it before another call, which may clear the cache.
const AiMessageDelegate::TextBlock& AiMessageDelegate::textLayout(quint64 id, const QString& text, int width,
                                                                  bool forTranscript) const {
    // By message, width and kind; a changed text (a new transcript) is laid out afresh.
    const TextKey key{id, width, forTranscript};
    if (auto it = texts_.constFind(key); it != texts_.constEnd() && (*it)->text == text) return **it;
    auto block = std::make_shared<TextBlock>();
    block->text = text;
    block->height = aiChatListLayOutText(text, forTranscript, width, block->width, &block->layouts);
    // Every width a resize passed through leaves layouts behind; past a bound they all go.
    if (texts_.size() > 50000) texts_.clear();
    // The row was laid out with an estimate: the list is laid out again with the real size.
    const QSize exact(block->width, block->height);
    // If the row was sized with an estimate that proves wrong, its cached height is dropped, so
    // that the next sizeHint works it out from the exact size stored below.
    const auto known = sizes_.constFind(key);
    if (known != sizes_.constEnd() && known->text == text && known->size != exact) {
        heights_.remove(id);
        // This can happen in the middle of painting, so the signal is queued and not sent at once.
        // The flag folds the changes of several rows into one signal.
        if (!heightsChanged_) {
            heightsChanged_ = true;
            QMetaObject::invokeMethod(
                const_cast<AiMessageDelegate*>(this),
                [this] {
                    heightsChanged_ = false;
                    emit const_cast<AiMessageDelegate*>(this)->rowHeightsChanged();
                },
                Qt::QueuedConnection);
        }
    }
    if (sizes_.size() > 50000) sizes_.clear();
    // Marked exact, so that a background measurement of the same text still under way is ignored
    // when it arrives.
    sizes_.insert(key, {text, exact, true});
    return **texts_.insert(key, block);
}

// Answers at once, from the cache or with an estimate, and has the text measured in the
// background. The list asks for many rows in one layout, and laying each text out there would hold
// up the window.
QSize AiMessageDelegate::textSize(quint64 id, const QString& text, int width, bool forTranscript) const {
    const TextKey key{id, width, forTranscript};
    if (auto it = sizes_.constFind(key); it != sizes_.constEnd() && it->text == text) return it->size;
    // Built once, for the two font sizes that aiChatListLayOutText uses; the sizes have to agree
    // for the estimates to come close.
    static const ChatListView::TextMetrics body(baseFont(14));
    static const ChatListView::TextMetrics transcript(baseFont(13));
    const QSize estimate =
        ChatListView::estimateWrappedText(aiChatListShownText(text), forTranscript ? transcript : body, width);
    if (sizes_.size() > 50000) sizes_.clear();
    // Stored although it is not exact, so that asking again for the same text finds it here and
    // does not queue it twice.
    sizes_.insert(key, {text, estimate, false});
    waiting_.append({key, text});
    // The first text posts one call; those that follow before the event loop runs join the same
    // batch. A first layout of 500 new texts is thus one batch, not 500 tasks started one by one.
    if (!measuring_) {
        measuring_ = true;
        QMetaObject::invokeMethod(
            const_cast<AiMessageDelegate*>(this), [this] { measureWaiting(); }, Qt::QueuedConnection);
    }
    return estimate;
}

// Measures all waiting texts as one batch. measuring_ stays true while it runs, so texts that come
// in meanwhile only gather in waiting_, and the handler below starts them as the next batch.
void AiMessageDelegate::measureWaiting() const {
    const QList<QPair<TextKey, QString>> batch = std::exchange(waiting_, {});
    if (batch.isEmpty()) {
        measuring_ = false;
        return;
    }
    auto* self = const_cast<AiMessageDelegate*>(this);
    auto* watcher = new QFutureWatcher<QSize>(self);
    QObject::connect(watcher, &QFutureWatcher<QSize>::finished, self, [self, watcher, batch] {
        const QList<QSize> sizes = watcher->future().results();
        watcher->deleteLater();
        bool changed = false;
        // mapped keeps the order of its input, so result i belongs to batch entry i.
        for (qsizetype i = 0; i < batch.size() && i < sizes.size(); ++i) {
            const auto known = self->sizes_.find(batch.at(i).first);
            // Laid out meanwhile, or the message's text is another now.
            if (known == self->sizes_.end() || known->exact || known->text != batch.at(i).second) continue;
            // The row's height is dropped only when the size really differs. An estimate of 200 by
            // 40 measured as 200 by 60 leads to a new layout; one that was right is merely marked
            // exact.
            if (known->size != sizes.at(i)) {
                changed = true;
                self->heights_.remove(batch.at(i).first.id);
            }
            known->size = sizes.at(i);
            known->exact = true;
        }
        self->measuring_ = false;
        if (!self->waiting_.isEmpty()) {
            self->measuring_ = true;
            self->measureWaiting();
        }
        // Sent once for the batch, after all its sizes are stored, so the list is not laid out
        // again for each text.
        if (changed) emit self->rowHeightsChanged();
    });
    // Set after the handler is connected, so the finish cannot be missed. The mapped function
    // works on its argument alone and touches none of the delegate's caches.
    watcher->setFuture(
        QtConcurrent::mapped(ChatListView::measuringPool(), batch, [](const QPair<TextKey, QString>& text) {
            int widest = 0;
            const int height =
                aiChatListLayOutText(text.second, text.first.transcript, text.first.width, widest, nullptr);
            return QSize(widest, height);
        }));
}

// Lays out the texts of the last rows for real until they fill `height`, so the end of the list
// has true text sizes without waiting for the background. With rows of 100 and a height of 250 it
// takes three rows.
void AiMessageDelegate::measureTail(int width, int height) {
    if (width <= 0) return;
    int filled = 0;
    for (int row = model_.rowCount() - 1; row >= 0 && filled < height; --row) {
        const AiChatMessage* m = model_.messageAt(row);
        // The full geometry, not the height-only one: that is what goes through textLayout and
        // stores exact sizes.
        filled += m ? geometry(*m, width).height : kLowestRow;
    }
}

// Kept by message id and made at first use. The width is not part of it, as it is passed in on
// each call for a height or a painting. The entry stays until forgetExcept drops it.
AiRichContentLayout& AiMessageDelegate::richLayout(const AiChatMessage& message) const {
    auto it = rich_.find(message.id);
    if (it == rich_.end()) {
        auto layout = std::make_shared<AiRichContentLayout>(message.blocks, message.role == u"user");
        // Charts are drawn from pictures made after the frame, so a frame never renders one.
        layout->setChartsFromPictures(true);
        it = rich_.insert(message.id, std::move(layout));
    }
    return **it;
}

void AiMessageDelegate::keepChartPictures(quint64 id) const {
    // Chart pictures are kept for the charts shown last; one seen again is drawn afresh.
    constexpr int kKept = 12;
    // Moving the id to the end keeps the list in order of last use, so the front is the one unseen
    // for longest. When a thirteenth message shows charts, the first loses its pictures but keeps
    // its layout.
    chartPictures_.removeOne(id);
    chartPictures_.append(id);
    while (chartPictures_.size() > kKept) {
        if (const auto it = rich_.constFind(chartPictures_.takeFirst()); it != rich_.constEnd())
            (*it)->dropChartPictures();
    }
}

// Runs from a zero timer, outside painting. Ids whose layout has gone or that had nothing to
// render are passed over at once; the first one that rendered something ends the turn, and a new
// timer takes the rest.
void AiMessageDelegate::renderPendingCharts() {
    chartsScheduled_ = false;
    // One message's charts a turn, so each turn stays short.
    while (!pendingCharts_.isEmpty()) {
        const quint64 id = pendingCharts_.takeFirst();
        const auto it = rich_.constFind(id);
        if (it == rich_.constEnd() || !(*it)->renderChartPictures()) continue;
        keepChartPictures(id);
        if (!pendingCharts_.isEmpty()) {
            chartsScheduled_ = true;
            QTimer::singleShot(0, this, &AiMessageDelegate::renderPendingCharts);
        }
        // Sent after the next turn is scheduled, so the flags are already right if a receiver
        // causes a repaint at once.
        emit pictureReady();
        return;
    }
}

// Three answers: null while the picture is being decoded, an empty image when decoding failed,
// otherwise the picture cut to `size`. Paint shows the first two differently. The failure is
// cached too, so a broken file is not read again at each repaint.
const QImage* AiMessageDelegate::picture(const QString& path, QSize size) const {
    // The size belongs to the key because the cached image is already cropped; the same file in a
    // box of another size is a separate entry.
    const QString key = path + QStringLiteral("@%1x%2").arg(size.width()).arg(size.height());
    if (const QImage* cached = pictures_.object(key)) return cached;
    if (loading_.contains(key)) return nullptr;
    // Repaints ask again while the decoding runs; this mark keeps them from starting it a second
    // time.
    loading_.insert(key);
    auto* watcher = new QFutureWatcher<QImage>();
    watchers_.append(watcher);
    auto* self = const_cast<AiMessageDelegate*>(this);
    QObject::connect(watcher, &QFutureWatcher<QImage>::finished, self, [self, watcher, key] {
        auto* image = new QImage(watcher->result());
        // The cost is in kilobytes. A 32-bit image of 180 by 135 costs 94, and an empty one, with
        // no bytes, still counts as 1.
        self->pictures_.insert(key, image, std::max<qsizetype>(1, image->sizeInBytes() / 1024));
        self->loading_.remove(key);
        // Taken off the list before its deletion, so that the destructor does not delete it again.
        self->watchers_.removeOne(watcher);
        watcher->deleteLater();
        emit self->pictureReady();
    });
    watcher->setFuture(QtConcurrent::run([path, size] {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QSize full = reader.size();
        if (full.isValid()) {
            // Cropped to fill: scale the shorter side to the box.
            reader.setScaledSize(full.scaled(size, Qt::KeepAspectRatioByExpanding));
        }
        QImage image = reader.read();
        if (image.isNull()) return QImage();
        // Cuts out the middle. A picture of 3000 by 4000 for a box of 180 by 135 is read at 180 by
        // 240, and the crop starts at (0, 52).
        const QRect crop((image.width() - size.width()) / 2, (image.height() - size.height()) / 2,
                         size.width(), size.height());
        return image.copy(crop);
    }));
    return nullptr;
}

// Drops what is kept for messages other than those in `ids`. The decoded pictures stay, since they
// are kept by path and size, not by message.
void AiMessageDelegate::forgetExcept(const QSet<quint64>& ids) {
    for (auto it = rich_.begin(); it != rich_.end();)
        it = ids.contains(it.key()) ? std::next(it) : rich_.erase(it);
    for (auto it = texts_.begin(); it != texts_.end();)
        it = ids.contains(it.key().id) ? std::next(it) : texts_.erase(it);
    for (auto it = sizes_.begin(); it != sizes_.end();)
        it = ids.contains(it.key().id) ? std::next(it) : sizes_.erase(it);
    for (auto it = heights_.begin(); it != heights_.end();)
        it = ids.contains(it.key()) ? std::next(it) : heights_.erase(it);
    for (auto it = richSeen_.begin(); it != richSeen_.end();)
        it = ids.contains(*it) ? std::next(it) : richSeen_.erase(it);
    chartPictures_.removeIf([&ids](quint64 id) { return !ids.contains(id); });
}

// Marks the rows with rich content as seen, which makes geometry use their real height in place of
// the estimate. No signal is sent: true means that a row was newly marked and the caller has to
// lay the list out again.
bool AiMessageDelegate::layOutRows(int first, int last) {
    bool any = false;
    for (int row = std::max(0, first); row <= last; ++row) {
        const AiChatMessage* m = model_.messageAt(row);
        if (!m || m->blocks.isEmpty() || richSeen_.contains(m->id) ||
            !shouldRenderAiRichBlocks(m->blocks, m->content))
            continue;
        richSeen_.insert(m->id);
        any = true;
    }
    return any;
}

// Stacks the content from (0, 0), sizes the bubble around it, places the bubble among its
// neighbours and then moves the content inside. With heightOnly the texts may be estimates and the
// name, badge, time and retry parts stay null, so that form serves for sizes, not for painting or
// hit testing.
AiMessageDelegate::Geometry AiMessageDelegate::geometry(const AiChatMessage& m, int width, bool heightOnly) const {
    Geometry g;
    g.user = m.role == u"user";
    const bool selecting = state_.selectionMode;
    const bool hasPicture = m.imagePath && !m.imagePath->isEmpty();
    const bool hasVoice = m.audioPath && !m.audioPath->isEmpty();
    const bool speak = !selecting && aiCanSpeakText(m);
    const bool failed = g.user && m.failed && !selecting;
    const bool userAvatar = g.user && !selecting;

    // The room of the bubble: the row less everything beside it.
    int side = kAiChatListMargin * 2;
    if (selecting) side += kAiChatListIcon + kAiChatListGap;
    if (failed) side += kAiChatListIcon + kAiChatListGap;
    if (!g.user || userAvatar) side += kAiChatListAvatar + kAiChatListGap;
    if (speak) side += kAiChatListIcon + kAiChatListGap;
    // An answer with a speak icon in a row 400 wide gives up 24 for margins, 44 for the avatar and
    // 30 for the icon: the room is 302 and the content 282. Very narrow rows still get a room of
    // 120.
    const int room = std::max(120, width - side);
    const int inner = room - kAiChatListPad * 2;
    g.inner = inner;

    int contentWidth = 0;
    int contentHeight = 0;
    // Puts a block under those before it, 6 pixels apart, and answers its place in the content.
    // After a picture 135 high, a text 20 high starts at 141 and the content ends at 161.
    const auto add = [&](int w, int h) {
        contentWidth = std::max(contentWidth, w);
        if (contentHeight > 0) contentHeight += 6;
        const int top = contentHeight;
        contentHeight += h;
        return QRect(0, top, w, h);
    };
    // A box of four by three, at most 180 by 135, whatever the picture's own shape; `picture`
    // crops to fit it.
    if (hasPicture)
        g.picture = add(std::min(inner, kAiChatListPicture), std::min(inner, kAiChatListPicture) * 3 / 4);
    // A voice message shows its bar here and not its content as text; spoken words appear through
    // the transcript below.
    if (hasVoice) {
        const bool playing = state_.playing == m.id;
        g.voice = add(std::min(inner, playing ? 160 : 110), kAiChatListVoiceHeight);
    } else if (shouldRenderAiRichBlocks(m.blocks, m.content)) {
        // Until the row has come into view its rich content is only estimated.
        AiRichContentLayout& rich = richLayout(m);
        g.rich = add(inner, richSeen_.contains(m.id) ? rich.heightForWidth(inner) : rich.estimatedHeight(inner));
    } else if (!m.content.isEmpty()) {
        // The list's layout takes the text's size; painting lays the text out.
        const QSize text = heightOnly ? textSize(m.id, m.content, inner, false)
                                      : textLayout(m.id, m.content, inner, false).size();
        g.text = add(text.width(), text.height());
    }
    // The transcript has a tinted box of its own, 6 pixels wider on each side and 4 higher above
    // and below. Its text is laid out 12 narrower to make room, and paint has to use the same
    // numbers.
    if (hasVoice && m.transcript && !m.transcript->isEmpty()) {
        const QSize text = heightOnly ? textSize(m.id, *m.transcript, inner - 12, true)
                                      : textLayout(m.id, *m.transcript, inner - 12, true).size();
        g.transcript = add(text.width() + 12, text.height() + 8);
    }
    if (hasVoice && state_.transcribing == m.id) g.recognizing = add(60, 16);
    // A message with nothing to show still gets a bubble of one line's height or so.
    if (contentHeight == 0) contentHeight = 20;
    const int bubbleWidth = std::max(contentWidth, 24) + kAiChatListPad * 2;
    const int bubbleHeight = contentHeight + kAiChatListPad * 2;

    const int top = 8;
    const int contentTop = top + kAiChatListNameHeight + 4;
    // The items in their order, left to right, pushed to the sender's side.
    QList<std::pair<QRect*, int>> items;
    if (selecting) items.append({&g.mark, kAiChatListIcon});
    if (failed) items.append({&g.failed, kAiChatListIcon});
    if (!g.user) items.append({&g.avatar, kAiChatListAvatar});
    if (g.user && speak) items.append({&g.speak, kAiChatListIcon});
    items.append({&g.bubble, bubbleWidth});
    if (!g.user && speak) items.append({&g.speak, kAiChatListIcon});
    if (userAvatar) items.append({&g.avatar, kAiChatListAvatar});
    int total = 0;
    for (const auto& item : items) total += item.second;
    total += kAiChatListGap * int(items.size() - 1);
    // The user's row is placed from its right end. In a width of 400, a bubble of 200 with an
    // avatar totals 244 and starts at 144, so the avatar ends at the right margin.
    int x = g.user ? width - kAiChatListMargin - total : kAiChatListMargin;
    for (const auto& [rect, w] : items) {
        const int h =
            rect == &g.bubble ? bubbleHeight : (rect == &g.avatar ? kAiChatListAvatar : kAiChatListIcon);
        // The icons are 14 pixels lower than the avatar, so starting 7 lower centres them on it.
        const int y = rect == &g.bubble || rect == &g.avatar ? contentTop : contentTop + 7;
        *rect = QRect(x, y, w, h);
        x += w + kAiChatListGap;
    }
    const QPoint inside = g.bubble.topLeft() + QPoint(kAiChatListPad, kAiChatListPad);
    for (QRect* r : {&g.picture, &g.voice, &g.rich, &g.text, &g.transcript, &g.recognizing})
        if (!r->isNull()) r->translate(inside);

    const int timeTop = g.bubble.bottom() + 5;
    // A bubble 40 high covers 30 to 69; the time line then starts at 74 and the row is 98 high.
    g.height = timeTop + kAiChatListTimeHeight + 8;
    // The name and time lines' widths change no height; the list's layout does without them.
    if (heightOnly) return g;

    // The labels and fonts are fixed, so their widths are measured once and shared by all rows.
    static const int userNameWidth = QFontMetrics(baseFont(12)).horizontalAdvance(QStringLiteral("我"));
    static const int aiNameWidth = QFontMetrics(baseFont(12)).horizontalAdvance(QStringLiteral("AI 助手"));
    static const int badgeTextWidth = QFontMetrics(baseFont(10)).horizontalAdvance(QStringLiteral("AI 生成"));
    const int nameWidth = g.user ? userNameWidth : aiNameWidth;
    const int badgeWidth = m.isAi && !g.user ? badgeTextWidth + 8 : 0;
    if (g.user)
        g.name = QRect(g.bubble.right() - nameWidth, top, nameWidth, kAiChatListNameHeight);
    else
        g.name = QRect(g.bubble.left(), top, nameWidth, kAiChatListNameHeight);
    if (badgeWidth > 0) g.badge = QRect(g.name.right() + 6, top + 2, badgeWidth, kAiChatListNameHeight - 4);

    const int timeWidth = QFontMetrics(baseFont(11)).horizontalAdvance(formatMsgTime(m.time));
    if (g.user) {
        // The time ends under the avatar, or under the bubble when selection mode has taken the
        // avatar away.
        const int right = userAvatar ? g.avatar.right() : g.bubble.right();
        g.time = QRect(right - timeWidth, timeTop, timeWidth, kAiChatListTimeHeight);
        if (m.imageRetry && !selecting)
            g.retry =
                QRect(g.time.left() - kAiChatListIcon - 6, timeTop - 3, kAiChatListIcon, kAiChatListIcon);
    } else {
        g.time = QRect(g.avatar.left(), timeTop, timeWidth, kAiChatListTimeHeight);
    }
    return g;
}

QSize AiMessageDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // A width for the case that the view asks before it has given the row one.
    const int width = option.rect.width() > 0 ? option.rect.width() : 400;
    const AiChatMessage* m = model_.messageAt(index.row());
    if (!m) return QSize(width, kAiChatListAvatar + 24);
    static_assert(kAiChatListAvatar + 24 >= kLowestRow);
    // The list asks every row at every layout: a row whose height cannot have changed answers
    // from the cache.
    const RowHeight key{width,
                        state_.selectionMode,
                        m->failed,
                        state_.transcribing == m->id,
                        richSeen_.contains(m->id),
                        m->transcript.value_or(QString()),
                        0};
    if (auto it = heights_.constFind(m->id); it != heights_.constEnd() && it->sameRow(key))
        return QSize(width, it->height);
    RowHeight row = key;
    row.height = geometry(*m, width, true).height;
    // Stored under the conditions it was worked out for. Whatever changes a row's height must
    // either be in that key or remove the row from heights_, as the text measuring does; otherwise
    // the old height would go on being answered.
    heights_.insert(m->id, row);
    return QSize(width, row.height);
}

// Works from the full geometry, as paint does, after turning `pos` into row coordinates.
AiRowPart AiMessageDelegate::partAt(const QModelIndex& index, const QRect& rect, const QPoint& pos) const {
    const AiChatMessage* m = model_.messageAt(index.row());
    if (!m) return AiRowPart::none;
    const Geometry g = geometry(*m, rect.width());
    const QPoint p = pos - rect.topLeft();
    // While selecting, bubble and mark are one target, so a click on a picture or voice bar picks
    // the message and does not open or play it.
    if (state_.selectionMode)
        return g.bubble.contains(p) || g.mark.contains(p) ? AiRowPart::selectMark : AiRowPart::none;
    if (g.failed.contains(p)) return AiRowPart::failedIcon;
    if (g.speak.contains(p)) return AiRowPart::speakIcon;
    if (g.user && g.avatar.contains(p)) return AiRowPart::userAvatar;
    if (!g.retry.isNull() && g.retry.contains(p)) return AiRowPart::imageRetry;
    // Picture and voice bar lie inside the bubble, so they have to be tested before it.
    if (!g.picture.isNull() && g.picture.contains(p)) return AiRowPart::picture;
    if (!g.voice.isNull() && g.voice.contains(p)) return AiRowPart::voiceBar;
    if (g.bubble.contains(p)) return AiRowPart::bubble;
    return AiRowPart::none;
}

bool AiMessageDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                  const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() == QEvent::ToolTip &&
        partAt(index, option.rect, event->pos()) == AiRowPart::failedIcon) {
        QToolTip::showText(event->globalPos(), QStringLiteral("发送失败，点击重试"), view->viewport(),
                           option.rect);
        return true;
    }
    // Takes down a tip still showing from the failure icon once another place is asked about.
    QToolTip::hideText();
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

void AiMessageDelegate::paintLoadingRow(QPainter& p, const QRect& rect) const {
    const QRect avatar(rect.left() + kAiChatListMargin, rect.top() + 8, kAiChatListAvatar, kAiChatListAvatar);
    if (!aiAvatar_.isNull())
        p.drawPixmap(avatar, aiAvatar_);
    else
        paintCircleIcon(p, avatar, kAiAccent, "auto_awesome");
    const QString text = QStringLiteral("AI 思考中...");
    const QFont font = baseFont(14);
    const int textWidth = QFontMetrics(font).horizontalAdvance(text);
    const QRect bubble(avatar.right() + kAiChatListGap + 1, avatar.top(), textWidth + kAiChatListPad * 3 + 16,
                       kAiChatListAvatar);
    p.setPen(QPen(AppColors::kCardBorder));
    p.setBrush(Qt::white);
    p.drawPath(aiChatListBubblePath(bubble, false));
    const QRect spinner(bubble.left() + kAiChatListPad, bubble.center().y() - 7, 14, 14);
    p.setPen(QPen(kAiAccent, 2));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise. The negated start makes the
    // arc turn clockwise as spinnerAngle_ grows, and 270 degrees leave a quarter open.
    p.drawArc(spinner, -spinnerAngle_ * 16, 270 * 16);
    p.setFont(font);
    p.setPen(AppColors::kMutedText);
    p.drawText(QRect(spinner.right() + 8, bubble.top(), textWidth + 4, bubble.height()), Qt::AlignVCenter,
               text);
}

void AiMessageDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    QPainter& p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect rect = option.rect;
    const AiChatMessage* m = model_.messageAt(index.row());
    if (!m) {
        paintLoadingRow(p, rect);
        p.restore();
        return;
    }
    // A row painted before it was brought into view (see layOutRows) is laid out now, and the
    // list is told its height.
    if (!m->blocks.isEmpty() && !richSeen_.contains(m->id) && shouldRenderAiRichBlocks(m->blocks, m->content)) {
        // Marked before the geometry is taken, so this painting already uses the real height. The
        // row's rectangle is still the old one, and as the view is busy painting, the request for
        // a new layout is queued.
        richSeen_.insert(m->id);
        QMetaObject::invokeMethod(const_cast<AiMessageDelegate*>(this), &AiMessageDelegate::rowHeightsChanged,
                                  Qt::QueuedConnection);
    }
    Geometry g = geometry(*m, rect.width());
    // From here on the row-relative rectangles of the geometry can be used as they are.
    p.translate(rect.topLeft());

    // Name line and badge.
    p.setFont(baseFont(12));
    p.setPen(AppColors::kMutedText);
    p.drawText(g.name, Qt::AlignVCenter | Qt::AlignLeft,
               g.user ? QStringLiteral("我") : QStringLiteral("AI 助手"));
    if (!g.badge.isNull()) {
        p.setPen(QPen(kAiAccent, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(g.badge).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        p.setFont(baseFont(10));
        p.setPen(kAiAccent);
        p.drawText(g.badge, Qt::AlignCenter, QStringLiteral("AI 生成"));
    }

    // Selection mark, failure and speak icons, avatars.
    if (!g.mark.isNull()) {
        // The selection is kept by row number, not by message id.
        if (state_.selected.contains(index.row())) {
            paintCircleIcon(p, g.mark, kAiAccent, "check");
        } else {
            p.setPen(QPen(AppColors::kIdleGrey, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(g.mark).adjusted(1, 1, -1, -1));
        }
    }
    if (!g.failed.isNull()) material_icons::paint(p, g.failed, "error", AppColors::kError);
    if (!g.speak.isNull()) {
        const bool speaking = state_.speaking == m->id;
        material_icons::paint(p, g.speak, speaking ? "volume_up" : "volume_down",
                              speaking ? kAiAccent : AppColors::kIdleGrey);
    }
    if (!g.avatar.isNull()) {
        if (g.user) {
            if (!state_.userAvatar.isNull()) {
                QPainterPath clip;
                clip.addEllipse(g.avatar);
                p.save();
                p.setClipPath(clip);
                p.drawPixmap(g.avatar, state_.userAvatar);
                p.restore();
            } else {
                paintCircleIcon(p, g.avatar, QColor(0x0E, 0x5E, 0x57), "person");
            }
        } else if (!aiAvatar_.isNull()) {
            p.drawPixmap(g.avatar, aiAvatar_);
        } else {
            paintCircleIcon(p, g.avatar, kAiAccent, "auto_awesome");
        }
    }

    // The bubble, slid aside while it is swiped.
    const qreal offset = swipe_ ? swipe_->offsetOf(index) : 0;
    // Painted at the bubble's resting place before the bubble itself, so the shifted bubble
    // uncovers it.
    if (offset != 0) ListSwipeToDelete::paintStrip(p, g.bubble, offset);
    // The shift covers the bubble and its content alone; the matching restore comes before the
    // time line, which stays where it is, as do the name and the avatar.
    p.save();
    p.translate(offset, 0);
    if (g.user) {
        p.setPen(Qt::NoPen);
        p.setBrush(kAiAccent);
    } else {
        p.setPen(QPen(AppColors::kCardBorder));
        p.setBrush(Qt::white);
    }
    // The half pixel puts the one-pixel outline on pixel centres, where antialiasing leaves it
    // sharp.
    p.drawPath(aiChatListBubblePath(QRectF(g.bubble).adjusted(0.5, 0.5, -0.5, -0.5), g.user));
    const QColor textColor = g.user ? Qt::white : AppColors::kText;
    if (!g.picture.isNull()) {
        // No image yet means decoding is under way and only the tile is drawn; an empty image
        // means it failed and the tile gets the broken-picture icon. pictureReady announces the
        // end of the decoding.
        if (const QImage* image = picture(*m->imagePath, g.picture.size()); image && !image->isNull()) {
            QPainterPath clip;
            clip.addRoundedRect(g.picture, 8, 8);
            p.save();
            p.setClipPath(clip);
            p.drawImage(g.picture, *image);
            p.restore();
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(g.user ? QColor(255, 255, 255, 60) : AppColors::kTileFill);
            p.drawRoundedRect(g.picture, 8, 8);
            if (image)
                material_icons::paint(p, QRectF(g.picture.center() - QPoint(14, 14), QSize(28, 28)),
                                      "broken_image", g.user ? Qt::white : AppColors::kIdleGrey);
        }
    }
    if (!g.voice.isNull()) {
        const bool playing = state_.playing == m->id;
        material_icons::paint(
            p, QRectF(g.voice.left(), g.voice.top(), kAiChatListVoiceHeight, kAiChatListVoiceHeight),
            playing ? "pause" : "play_arrow", textColor);
        p.setFont(baseFont(13));
        p.setPen(textColor);
        p.drawText(g.voice.adjusted(kAiChatListVoiceHeight + 4, 0, 0, 0), Qt::AlignVCenter | Qt::AlignRight,
                   aiVoiceLengthText(m->audioDuration));
        p.setPen(QPen(textColor, 2, Qt::SolidLine, Qt::RoundCap));
        const int barLeft = g.voice.left() + kAiChatListVoiceHeight + 6;
        const int barRight = g.voice.right() - 28;
        for (int x = barLeft, i = 0; x < barRight; x += 5, ++i) {
            // A fixed pattern, not the sound's real levels: the heights run 4, 8, 12, 6, 10 and
            // repeat.
            const int h = 4 + (i * 7 % 5) * 2;
            p.drawLine(x, g.voice.center().y() - h / 2, x, g.voice.center().y() + h / 2);
        }
    }
    if (!g.rich.isNull()) {
        AiRichContentLayout& rich = richLayout(*m);
        p.save();
        p.translate(g.rich.topLeft());
        rich.paint(p, g.rich.width());
        p.restore();
        // Tells the cache that these charts were on screen just now, so they are the last to be
        // dropped.
        if (rich.hasChartPictures()) keepChartPictures(m->id);
        // Charts without a picture are queued for after the frame. The test for the id matters
        // because repaints may come before the queue is worked off.
        if (rich.chartPicturesMissing() && !pendingCharts_.contains(m->id)) {
            pendingCharts_.append(m->id);
            if (!chartsScheduled_) {
                chartsScheduled_ = true;
                QTimer::singleShot(0, const_cast<AiMessageDelegate*>(this), &AiMessageDelegate::renderPendingCharts);
            }
        }
    }
    if (!g.text.isNull()) {
        p.setPen(textColor);
        // The same id, text and width as in geometry, so this finds the layouts that the bubble
        // was sized from and lays nothing out again.
        for (const auto& layout : textLayout(m->id, m->content, g.inner, false).layouts)
            layout->draw(&p, g.text.topLeft());
    }
    if (!g.transcript.isNull()) {
        p.setPen(Qt::NoPen);
        p.setBrush(g.user ? QColor(255, 255, 255, 45) : QColor(0x14, 0x9A, 0x8E, 24));
        p.drawRoundedRect(g.transcript, 6, 6);
        p.setPen(textColor);
        // The width less 12 and the offset of 6 and 4 are those geometry allowed for the tinted
        // box.
        for (const auto& layout : textLayout(m->id, *m->transcript, g.inner - 12, true).layouts)
            layout->draw(&p, g.transcript.topLeft() + QPoint(6, 4));
    }
    if (!g.recognizing.isNull()) {
        p.setFont(baseFont(12));
        p.setPen(g.user ? QColor(255, 255, 255, 200) : AppColors::kMutedText);
        p.drawText(g.recognizing, Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("识别中..."));
    }
    // Ends the swipe's shift, so the retry icon and the time are drawn at their own places.
    p.restore();

    // Time line.
    if (!g.retry.isNull())
        material_icons::paint(p, g.retry, "refresh",
                              state_.busy ? AppColors::kDisabledGrey : AppColors::kError);
    p.setFont(baseFont(11));
    p.setPen(AppColors::kHintGrey);
    p.drawText(g.time, Qt::AlignVCenter | Qt::AlignLeft, formatMsgTime(m->time));
    p.restore();
}
