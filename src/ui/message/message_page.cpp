/*
 * Runs the message tab: a filtered list whose rows can be opened, previewed, read aloud, swiped
 * away, selected, shared or deleted in bulk. Messages flow from list_ through model_ and proxy_ to
 * view_, where the delegate paints them. List changes, filter choices and selection edits lead to
 * rebuild(), which derives texts, visibility and shown rows afresh from the page's fields. The
 * view speaks in proxy rows, while list_ and selected_ use source positions, so handlers map an
 * index before passing it on. Slow work runs in coroutines that copy what they need before
 * waiting, as the list can change meanwhile.
 */
#include "ui/message/message_page.h"

#include "base/clock.h"
#include "base/logger.h"
#include "base/signal_wait.h"
#include "base/spawn.h"
#include "core/foundation/net/trusted_remote_asset.h"
#include "core/foundation/session/login_manager.h"
#include "core/message/message_list.h"
#include "core/message/message_share_text.h"
#include "core/message/video_thumbnail_cache.h"
#include "core/recognition/tts_helper.h"
#include "platform/system_shell.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/date_range_picker.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/image_preview_dialog.h"
#include "ui/kit/label_kit.h"
#include "ui/kit/list_swipe_to_delete.h"
#include "ui/kit/load_state_stack.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/navigator.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/pull_to_refresh.h"
#include "ui/kit/selectable_text_dialog.h"
#include "ui/kit/share_flow.h"
#include "ui/kit/share_image_capture.h"
#include "ui/kit/spinner.h"
#include "ui/kit/style_sheets.h"
#include "ui/kit/ui_kit.h"
#include "ui/message/customer_service_chat_page.h"
#include "ui/message/message_list_view.h"
#include "ui/message/message_menu_sheet.h"
#include "ui/message/message_share_card.h"
#include "ui/message/message_title_sheet.h"
#include "ui/message/message_video_dialog.h"
#include "ui/ports/acct_pages.h"

#include <QFutureWatcher>
#include <QPromise>

#include <QClipboard>
#include <QContextMenuEvent>
#include <QEasingCurve>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

// The values are page indexes of results_, so they must keep the order in which the constructor
// adds the list and the filtered-empty widget to that stack.
enum ResultsPage { kListPage, kFilteredEmptyPage };

// The filter chips in a row that wraps when they do not fit.
class ChipFlow : public QLayout {
public:
    // The layout has no parent yet; it gets one when it is added to another layout, which then
    // owns it.
    explicit ChipFlow(int spacing) : spacing_(spacing) {}
    // The layout owns its items, and QLayout does not delete them for a subclass. The loop ends
    // when takeAt() returns null for the empty list.
    ~ChipFlow() override {
        while (QLayoutItem* item = takeAt(0)) delete item;
    }
    void addItem(QLayoutItem* item) override { items_ << item; }
    int count() const override { return int(items_.size()); }
    // Qt walks a layout until itemAt() returns null; value() gives null for an index out of range,
    // where at() would assert.
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override {
        return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // A dry run of place(): the same wrapping is computed for the width, but no item is moved, so
    // the height asked for matches what setGeometry() will use.
    int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override { return minimumSize(); }
    // The largest single item decides, not the sum of them, so the row can shrink until each line
    // holds one chip.
    QSize minimumSize() const override {
        QSize size;
        for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
        return size;
    }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        place(rect, true);
    }

private:
    // Sets the items from left to right and returns the height used. With width 200, spacing 8 and
    // chips 90, 80 and 60 wide and 28 high, the first two start at 0 and 98; the third would run
    // from 186 to 246, so it wraps to y 36 and the height is 64.
    int place(const QRect& rect, bool apply) const {
        int x = rect.x();
        int y = rect.y();
        int line = 0;
        for (QLayoutItem* item : items_) {
            // A hidden chip is an empty item; skipping it leaves no gap where the clear chip would
            // stand.
            if (item->isEmpty()) continue;
            const QSize hint = item->sizeHint();
            // The first test keeps an item wider than the whole row on its line instead of
            // wrapping forever downwards with an empty line above it. QRect::right() is left +
            // width - 1, hence the + 1.
            if (x > rect.x() && x + hint.width() > rect.right() + 1) {
                x = rect.x();
                y += line + spacing_;
                line = 0;
            }
            if (apply) item->setGeometry(QRect(QPoint(x, y), hint));
            x += hint.width() + spacing_;
            line = std::max(line, hint.height());
        }
        // The last line's height is still in `line`, as y moves on only when a line wraps. With no
        // visible item the result is 0.
        return y + line - rect.y();
    }

    int spacing_;
    QList<QLayoutItem*> items_;
};

// Makes a chip without text or icon; setChip() fills these in on every rebuild, because both
// depend on whether the filter is active.
QPushButton* filterChip(QAnyStringView icon, const QString& name) {
    auto* button = new QPushButton();
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(28);
    // setChip() reads the icon name back from this property to draw it in the colour of the
    // current state.
    button->setProperty("chipIcon", QString::fromUtf8(icon.toString().toUtf8()));
    button->setProperty("messageFilterChip", true);
    return button;
}

// An active chip is filled with the accent colour; an inactive one is tinted and outlined.
void setChip(QPushButton* chip, const QString& label, bool active, bool arrow) {
    chip->setText(label + (arrow ? QStringLiteral(" ▾") : QString()));
    // Keeps the label without the arrow that the button's text may carry.
    chip->setProperty("chipLabel", label);
    chip->setIcon(material_icons::icon(chip->property("chipIcon").toString(),
                                       active ? QColor(Qt::white) : AppColors::kTeal));
    chip->setIconSize(QSize(16, 16));
    // The style is touched only when the state changes. A property never set reads as false, so a
    // new chip that starts inactive is left as it is.
    if (chip->property("active").toBool() != active) setStyleProperty(chip, "active", active);
}

QPushButton* chip(const QString& text, QAnyStringView icon, const QString& name) {
    auto* button = new QPushButton(material_icons::icon(icon, AppColors::kTeal), text);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setProperty("messageHeaderChip", true);
    button->setFixedHeight(30);
    return button;
}

QToolButton* messagePageRoundButton(QAnyStringView icon, const QString& name) {
    auto* button = new QToolButton();
    button->setObjectName(name);
    button->setIcon(material_icons::icon(icon, AppColors::kTeal));
    button->setIconSize(QSize(22, 22));
    button->setFixedSize(40, 40);
    button->setCursor(Qt::PointingHandCursor);
    button->setProperty("messageRoundButton", true);
    return button;
}

}  // namespace

// Creates the widgets once and connects them; what they show is left to the rebuild() at the end.
// The initialisers of list_, model_ and later members read members such as phone_ and list_, so
// the class must declare those first. The phone parameter itself is empty by then, having been
// moved from.
MessagePage::MessagePage(QString phone, int refreshTick, LoginManager& loginManager,
                         std::function<void(int)> unreadDecreased, QWidget* parent)
    : QWidget(parent),
      phone_(std::move(phone)),
      refreshTick_(refreshTick),
      loginManager_(loginManager),
      unreadDecreased_(std::move(unreadDecreased)),
      list_(new MessageList(
          phone_, [this] { return guardPage(this).shown(); }, this)),
      model_(new MessageListModel(list_, this)),
      proxy_(new MessageFilterProxy(this)),
      images_(new MessageImageCache(this)),
      videos_(new VideoThumbnailCache(this)) {
    // Its own part of the style, before any of its widgets is styled.
    StyleSheets::applyTo(this);
    setObjectName(QStringLiteral("messagePage"));
    proxy_->setSourceModel(model_);

    // Header.
    auto* header = new QWidget();
    header->setObjectName(QStringLiteral("messageHeader"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 12, 16, 8);
    headerRow->setSpacing(10);
    auto* bell = centredIconLabel(u"notifications", AppColors::kTeal, 22);
    bell->setFixedSize(36, 36);
    bell->setObjectName(QStringLiteral("messageBell"));
    title_ = new QLabel(QStringLiteral("系统消息"));
    title_->setObjectName(QStringLiteral("messageTitle"));
    markAll_ = chip(QStringLiteral("全部标为已读"), u"done_all", QStringLiteral("messageMarkAll"));
    cancel_ = chip(QStringLiteral("取消"), u"close", QStringLiteral("messageSelectionCancel"));
    csButton_ = new QToolButton();
    csButton_->setObjectName(QStringLiteral("messageCustomerService"));
    csButton_->setToolTip(QStringLiteral("人工客服"));
    csButton_->setIcon(material_icons::icon(u"support_agent", AppColors::kTeal));
    csButton_->setIconSize(QSize(22, 22));
    csButton_->setFixedSize(36, 36);
    csButton_->setCursor(Qt::PointingHandCursor);
    // A child of the button outside any layout; rebuild() sizes it and puts it in the button's top
    // right corner.
    csBadge_ = new QLabel(csButton_);
    csBadge_->setObjectName(QStringLiteral("messageCsBadge"));
    csBadge_->setAlignment(Qt::AlignCenter);
    csBadge_->hide();
    headerRow->addWidget(bell);
    headerRow->addWidget(title_);
    headerRow->addStretch(1);
    // markAll_ and csButton_ share this end of the header with cancel_: rebuild() shows the first
    // two outside selection mode and the last one inside it.
    headerRow->addWidget(markAll_);
    headerRow->addWidget(csButton_);
    headerRow->addWidget(cancel_);

    // The filter bar.
    filterBar_ = new QWidget();
    filterBar_->setObjectName(QStringLiteral("messageFilterBar"));
    auto* filterLayout = new QVBoxLayout(filterBar_);
    filterLayout->setContentsMargins(16, 0, 16, 6);
    filterLayout->setSpacing(4);
    auto* chips = new ChipFlow(8);
    titleChip_ = filterChip(u"title", QStringLiteral("messageTitleFilter"));
    dateChip_ = filterChip(u"date_range", QStringLiteral("messageDateFilter"));
    clearChip_ = filterChip(u"close", QStringLiteral("messageClearFilters"));
    chips->addWidget(titleChip_);
    chips->addWidget(dateChip_);
    chips->addWidget(clearChip_);
    // Adding the layout here also gives the three chips filterBar_ as their parent widget.
    filterLayout->addLayout(chips);
    filterCount_ = new QLabel();
    filterCount_->setObjectName(QStringLiteral("messageFilterCount"));
    filterLayout->addWidget(filterCount_);

    listPane_ = new QWidget();
    auto* paneLayout = new QVBoxLayout(listPane_);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    view_ = new QListView(listPane_);
    view_->setObjectName(QStringLiteral("messageList"));
    view_->setModel(proxy_);
    view_->setFrameShape(QFrame::NoFrame);
    // Cards can be tall, so scrolling by whole items would jump; the single step below is
    // therefore in pixels.
    view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view_->verticalScrollBar()->setSingleStep(24);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lays the rows out again when the view is resized, since a card's height depends on its
    // width.
    view_->setResizeMode(QListView::Adjust);
    // Rows are laid out fifty at a time with event handling in between, so a long list does not
    // hold up the window.
    view_->setLayoutMode(QListView::Batched);
    view_->setBatchSize(50);
    // Qt's own selection is off: the selected rows live in selected_, which the delegate asks
    // about while painting.
    view_->setSelectionMode(QAbstractItemView::NoSelection);
    view_->setMouseTracking(true);
    view_->viewport()->setAutoFillBackground(false);
    paneLayout->addWidget(view_);
    swipe_ =
        new ListSwipeToDelete(view_, QStringLiteral("删除消息"), QStringLiteral("确定要删除这条消息吗？"));
    // The delegate holds callbacks rather than values, so a repaint is enough to show a new
    // selection or speaker state. The rows it passes in are source rows, which match the positions
    // in selected_ and list_.
    delegate_ = new MessageItemDelegate(
        {.selectionMode = [this] { return selectionMode_; },
         .selected = [this](int row) { return selected_.contains(row); },
         .model = model_,
         .proxy = proxy_,
         .images = images_,
         .videos = videos_,
         .swipe = swipe_,
         .speaking =
             [this](int row) {
                 // Painting may ask about a row that list_ no longer has, so the range is checked
                 // before at().
                 if (!speakingId_ || row < 0 || row >= list_->messages().size()) return false;
                 // Compared by id and not by row, as rows shift when messages are added or removed
                 // during playback.
                 return message_share::speakId(list_->messages().at(row)) == *speakingId_;
             }},
        view_);
    view_->setItemDelegate(delegate_);
    // A scroll area's mouse events go to its viewport, so the filter must sit there and not on
    // view_.
    view_->viewport()->installEventFilter(this);

    auto* filteredEmpty = new QWidget();
    filteredEmpty->setObjectName(QStringLiteral("messageFilteredEmpty"));
    auto* filteredLayout = new QVBoxLayout(filteredEmpty);
    filteredLayout->addStretch(2);
    filteredLayout->addWidget(centredIconLabel(u"filter_alt_off", AppColors::kIdleGrey, 52));
    auto* noMatch = new QLabel(QStringLiteral("没有符合筛选条件的消息"));
    noMatch->setObjectName(QStringLiteral("messageNoMatch"));
    noMatch->setAlignment(Qt::AlignCenter);
    filteredLayout->addWidget(noMatch);
    auto* hint = new QLabel(QStringLiteral("可调整标题或日期筛选条件"));
    hint->setObjectName(QStringLiteral("messageNoMatchHint"));
    hint->setAlignment(Qt::AlignCenter);
    filteredLayout->addWidget(hint);
    filteredLayout->addStretch(3);

    // The list, or in its place the line saying the filters let none of the messages through.
    results_ = new QStackedWidget();
    // The two pages are added in the order of ResultsPage.
    results_->addWidget(listPane_);
    results_->addWidget(filteredEmpty);

    // Body: the spinner, the empty view or the results. A failed load keeps what was shown (it is
    // logged), so there is no failed state.
    body_ = new LoadStateStack(results_, {.spinnerSize = 28,
                                          .retryText = QString(),
                                          .emptyIcon = QStringLiteral("inbox"),
                                          .emptyText = QStringLiteral("暂无消息"),
                                          .iconSize = 56,
                                          .emptyKey = QStringLiteral("messageEmptyText")});
    body_->setObjectName(QStringLiteral("messageBody"));
    QWidget* empty = loadStatePage(*body_, LoadStateStack::State::empty);
    empty->setObjectName(QStringLiteral("messageEmpty"));

    // Floats over the list as a child of listPane_ outside its layout, so placeOverlays() has to
    // position it after each resize.
    scrollButtons_ = new QWidget(listPane_);
    scrollButtons_->setObjectName(QStringLiteral("messageScrollButtons"));
    auto* scrollLayout = new QVBoxLayout(scrollButtons_);
    scrollLayout->setContentsMargins(0, 0, 0, 0);
    scrollLayout->setSpacing(8);
    auto* toTop = messagePageRoundButton(u"arrow_upward", QStringLiteral("messageScrollTop"));
    auto* toEnd = messagePageRoundButton(u"arrow_downward", QStringLiteral("messageScrollEnd"));
    scrollLayout->addWidget(toTop);
    scrollLayout->addWidget(toEnd);
    scrollButtons_->adjustSize();

    // Covers the whole body during a bulk deletion. It is in no layout either; placeOverlays()
    // stretches it over body_.
    bulkLayer_ = new QWidget(body_);
    bulkLayer_->setObjectName(QStringLiteral("messageBulkLayer"));
    bulkLayer_->setAttribute(Qt::WA_StyledBackground);
    auto* bulkLayout = new QVBoxLayout(bulkLayer_);
    bulkLayout->addWidget(new Spinner(bulkLayer_, Spinner::Tone::white, 32), 0, Qt::AlignCenter);
    bulkLayer_->hide();
    // The overlays follow the size of these two widgets; eventFilter() places them again on a
    // resize.
    body_->installEventFilter(this);
    listPane_->installEventFilter(this);

    pull_ = new PullToRefresh(
        this, [this] { spawn(list_->loadMessages(), this, [] {}); }, QStringLiteral("messageRefresh"));
    pull_->attach(view_);
    // The two empty pages replace the list on screen, so they are attached as well; otherwise a
    // user without visible rows could not pull to refresh.
    pull_->attachStatic(empty);
    pull_->attachStatic(filteredEmpty);

    // The selection bar.
    selectionBar_ = new QWidget();
    selectionBar_->setObjectName(QStringLiteral("messageSelectionBar"));
    selectionBar_->setAttribute(Qt::WA_StyledBackground);
    auto* barRow = new QHBoxLayout(selectionBar_);
    barRow->setContentsMargins(16, 10, 16, 10);
    barRow->addWidget(centredIconLabel(u"checklist", AppColors::kTeal, 20));
    selectionCount_ = new QLabel();
    selectionCount_->setObjectName(QStringLiteral("messageSelectionCount"));
    barRow->addWidget(selectionCount_);
    barRow->addStretch(1);
    share_ = new QPushButton(QStringLiteral("分享"));
    share_->setObjectName(QStringLiteral("messageShare"));
    share_->setCursor(Qt::PointingHandCursor);
    barRow->addWidget(share_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(filterBar_);
    layout->addWidget(body_, 1);
    layout->addWidget(selectionBar_);

    connect(titleChip_, &QPushButton::clicked, this, [this] { spawn(openTitleFilterSheet(), this, [] {}); });
    connect(dateChip_, &QPushButton::clicked, this, [this] { spawn(openDateRangePicker(), this, [] {}); });
    connect(clearChip_, &QPushButton::clicked, this, &MessagePage::clearFilters);
    connect(markAll_, &QPushButton::clicked, this, [this] { spawn(list_->markAllAsRead(), this, [] {}); });
    connect(cancel_, &QPushButton::clicked, this, &MessagePage::exitSelection);
    connect(share_, &QPushButton::clicked, this, [this] { spawn(shareSelectedMessages(), this, [] {}); });
    connect(csButton_, &QToolButton::clicked, this, [this] { spawn(openCustomerService(), this, [] {}); });
    connect(toTop, &QToolButton::clicked, this, [this] { scrollAnimated(false); });
    connect(toEnd, &QToolButton::clicked, this, [this] { scrollAnimated(true); });
    longPress_ = new QTimer(this);
    longPress_->setSingleShot(true);
    longPress_->setInterval(500);
    // Runs half a second after a left press that was neither released nor dragged, since
    // eventFilter() stops the timer in both cases.
    connect(longPress_, &QTimer::timeout, this, [this] {
        const QModelIndex index = view_->indexAt(pressAt_);
        // No menu in selection mode, off any row, on a row that a swipe has moved, or while a
        // swipe's deletion is being confirmed.
        if (selectionMode_ || !index.isValid() || swipe_->offsetOf(index) != 0 || swipe_->isConfirming())
            return;
        // Releasing the button after the long press still produces a click; this flag makes the
        // click handler drop it, so that the message is not opened under its menu.
        longPressed_ = true;
        spawn(showMessageMenu(proxy_->mapToSource(index).row()), this, [] {});
    });
    connect(view_, &QListView::clicked, this, [this](const QModelIndex& index) {
        // Reads and resets the flag in one step, so one long press swallows one click and the next
        // tap works again.
        if (std::exchange(longPressed_, false)) return;
        const int row = proxy_->mapToSource(index).row();
        // Comes before the hit test: while selecting, a tap on a picture, link or speaker toggles
        // the row like a tap anywhere else on it.
        if (selectionMode_) {
            toggleSelection(row);
            return;
        }
        // A picture, a video or a link takes the tap for itself.
        if (const auto hit = delegate_->hitAt(index, view_->visualRect(index), releasedAt_)) {
            switch (hit->kind) {
                case MessageItemDelegate::Hit::Kind::picture:
                    spawn(showImagePreview(hit->url), this, [] {});
                    return;
                case MessageItemDelegate::Hit::Kind::video:
                    // The signal goes out even for an empty address; the dialog opens only when
                    // there is one.
                    emit videoRequested(hit->url);
                    if (!hit->url.isEmpty()) spawn(showMessageVideoDialog(this, hit->url), this, [] {});
                    return;
                case MessageItemDelegate::Hit::Kind::link:
                    // A link without an address is an inert label: it takes the tap and does
                    // nothing, and the message is not opened either.
                    if (!hit->url.isEmpty()) spawn(openSegmentLink(hit->url), this, [] {});
                    return;
                case MessageItemDelegate::Hit::Kind::speaker:
                    spawn(toggleSpeak(row), this, [] {});
                    return;
            }
        }
        // Reached when the tap hit none of the controls above.
        spawn(openMessage(row), this, [] {});
    });
    connect(swipe_, &ListSwipeToDelete::deleteConfirmed, this, [this](const QPersistentModelIndex& index) {
        // The persistent index follows its row while the question is open and turns invalid if the
        // row is removed, in which case there is nothing left to delete. Mapping to the source
        // happens after this check, with the row's position as it is now.
        if (!index.isValid() || selectionMode_) return;
        spawn(list_->deleteMessage(proxy_->mapToSource(index).row()), this, [] {});
    });
    connect(images_, &MessageImageCache::finished, this, [this](const QString& url) {
        // A picture that arrived changes its rows' height.
        for (int row : model_->rowsShowing(url))
            emit model_->dataChanged(model_->index(row), model_->index(row));
    });
    // A video's first frame can stand in for its poster, so its arrival refreshes the rows in the
    // same way as a picture's.
    connect(videos_, &VideoThumbnailCache::finished, this, [this](const QString& url) {
        for (int row : model_->rowsShowing(url))
            emit model_->dataChanged(model_->index(row), model_->index(row));
    });
    connect(list_, &MessageList::changed, this, &MessagePage::rebuild);
    // selected_ holds positions, which mean other messages once the list has been loaded anew, so
    // a selection does not survive a reload.
    connect(list_, &MessageList::reloaded, this, [this] {
        selectionMode_ = false;
        selected_.clear();
    });
    connect(list_, &MessageList::unreadDecreased, this, [this](int n) {
        // The callback may be empty, and calling an empty std::function throws.
        if (unreadDecreased_ && n > 0) unreadDecreased_(n);
    });
    connect(list_, &MessageList::errorRaised, this, &MessagePage::showError);
    connect(list_, &MessageList::tipRaised, this, &MessagePage::showTip);

    // Gives the widgets their first texts and visibility; until now several have no text at all.
    rebuild();
}

// Queues the first load instead of running it here. If setRefreshTick() is called before the event
// loop gets to the queued call, it starts the loads itself, and the queued call then finds
// started_ set and does nothing. Later showings return early and load nothing.
void MessagePage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (started_) return;
    // The home screen builds every tab at its start; this one reads the service when it is first
    // shown, so the start's reads keep one owner each (the home screen reads the unread counts).
    // A tap shows the tab and then raises its counter: the counter's load stands for this one.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!started_) startLoads();
        },
        Qt::QueuedConnection);
}

void MessagePage::startLoads() {
    // Set before the loads start, so a call still queued by showEvent() does not load a second
    // time.
    started_ = true;
    spawn(list_->loadMessages(), this, [] {});
    spawn(list_->loadCsUnreadCount(), this, [] {});
}

// Reloads when the counter changes. The new value is stored even if the page has not been shown:
// going from 3 to 4 then loads nothing, and the first showing does one load. After the first load,
// a new value reloads even a hidden page.
void MessagePage::setRefreshTick(int tick) {
    if (tick == refreshTick_) return;
    refreshTick_ = tick;
    // Not shown yet: its first showing loads.
    if (!started_ && !isVisible()) return;
    startLoads();
}

// Gives positions in list_, not proxy rows, on both paths: an active filter is evaluated again on
// the current messages, otherwise the proxy's rows are mapped back in the order shown.
QList<int> MessagePage::visibleIndices() const {
    if (hasActiveFilter()) return filterMessageIndices(list_->messages(), dateRange_, selectedTitles_);
    QList<int> rows;
    rows.reserve(proxy_->rowCount());
    for (int row = 0; row < proxy_->rowCount(); ++row)
        rows << proxy_->mapToSource(proxy_->index(row, 0)).row();
    return rows;
}

// Starts selection mode with this one message selected, replacing any earlier selection. The index
// is a position in list_; one out of range changes nothing.
void MessagePage::enterSelection(int index) {
    if (index < 0 || index >= list_->messages().size()) return;
    selectionMode_ = true;
    selected_ = {index};
    rebuild();
}

void MessagePage::toggleSelection(int index) {
    // remove() tells whether the message was selected. Deselecting the last one also leaves
    // selection mode, so with {2} selected a tap on row 2 brings the normal header back.
    if (selected_.remove(index)) {
        if (selected_.isEmpty()) selectionMode_ = false;
    } else {
        selected_.insert(index);
    }
    rebuild();
}

void MessagePage::exitSelection() {
    selectionMode_ = false;
    selected_.clear();
    rebuild();
}

// Brings the widgets in line with the fields and list_. It can run as often as needed, so code
// that changes the list, the filters or the selection calls it instead of touching widgets itself.
void MessagePage::rebuild() {
    // Counts over the whole list and not the filtered rows, because marking as read is not limited
    // to the rows shown.
    const bool anyUnread = std::any_of(list_->messages().begin(), list_->messages().end(),
                                       [](const MessageItem& m) { return m.isUnread(); });
    title_->setText(selectionMode_ ? QStringLiteral("已选 %1 条").arg(selected_.size())
                                   : QStringLiteral("系统消息"));
    markAll_->setVisible(!selectionMode_ && anyUnread);
    csButton_->setVisible(!selectionMode_);
    cancel_->setVisible(selectionMode_);
    const QString badge = MessageList::csBadgeText(list_->csUnreadCount());
    csBadge_->setText(badge);
    csBadge_->setVisible(!badge.isEmpty());
    if (!badge.isEmpty()) {
        csBadge_->adjustSize();
        // At least 16 wide, the badge's height, so a single digit does not get a narrower box. On
        // the 36 pixel button a text 9 wide gives width 16 at x 20, and one 24 wide starts at x
        // 12.
        const int w = std::max(16, csBadge_->width());
        csBadge_->setGeometry(csButton_->width() - w, 0, w, 16);
        csBadge_->raise();
    }

    // Must come before the filter count, the choice of results page and the scroll buttons, all of
    // which read the proxy's row count.
    applyFilters();
    filterBar_->setVisible(!selectionMode_);
    setChip(titleChip_,
            selectedTitles_.isEmpty() ? QStringLiteral("按标题")
                                      : QStringLiteral("标题（%1）").arg(selectedTitles_.size()),
            !selectedTitles_.isEmpty(), true);
    setChip(dateChip_, dateRange_ ? formatFilterDateRange(*dateRange_) : QStringLiteral("按日期"),
            dateRange_.has_value(), true);
    setChip(clearChip_, QStringLiteral("清除筛选"), false, false);
    clearChip_->setVisible(hasActiveFilter());
    filterCount_->setVisible(hasActiveFilter());
    filterCount_->setText(
        QStringLiteral("筛选后 %1 / %2 条").arg(proxy_->rowCount()).arg(list_->messages().size()));

    // No proxy rows can mean either that the filters hide everything or that there are no
    // messages; the call to showFor() below tells these apart.
    results_->setCurrentIndex(proxy_->rowCount() == 0 ? kFilteredEmptyPage : kListPage);
    // The last argument looks at the unfiltered list, so filters that match nothing lead to the
    // page with the filter hint rather than to the general empty view.
    body_->showFor(list_->isLoading(), QString(), !list_->messages().isEmpty());
    // Off during a load, so that a pull cannot start another one on top of it.
    pull_->setEnabled(!list_->isLoading());
    // A swipe would compete with the taps that select rows, and its deletion is ignored in
    // selection mode anyway.
    swipe_->setEnabled(!selectionMode_);
    scrollButtons_->setVisible(!selectionMode_ && proxy_->rowCount() > 0);
    // Stays hidden while the list is loading, when body_ has a spinner of its own.
    bulkLayer_->setVisible(list_->isBulkDeleting() && !list_->isLoading());
    selectionBar_->setVisible(selectionMode_);
    selectionCount_->setText(QStringLiteral("已选 %1 条").arg(selected_.size()));
    share_->setEnabled(!selected_.isEmpty());
    share_->setIcon(
        material_icons::icon(u"share", selected_.isEmpty() ? AppColors::kIdleGrey : QColor(Qt::white)));
    // Equal values mean the property is out of date, since it should be the opposite of isEmpty().
    // If canShare is true and the selection has just become empty, both sides are true and the
    // property is set to false.
    if (share_->property("canShare").toBool() == selected_.isEmpty())
        setStyleProperty(share_, "canShare", !selected_.isEmpty());
    // Last among the geometry steps, because it needs the visibility and sizes set above.
    placeOverlays();
    // The marks and the speaker's place follow the mode.
    view_->viewport()->update();
    // The property remembers the mode of the last layout. Row layout depends on the mode, so
    // switching needs new row heights, but laying out all rows on each toggled message would be
    // wasted work; the repaint above covers that case.
    if (view_->property("selecting").toBool() != selectionMode_) {
        view_->setProperty("selecting", selectionMode_);
        view_->doItemsLayout();
    }
}

void MessagePage::applyFilters() {
    if (!hasActiveFilter()) {
        // The proxy can only hide rows, so equal counts mean that none is hidden and the reset can
        // be skipped. This keeps ordinary rebuilds from filtering the view again.
        if (proxy_->rowCount() != model_->rowCount()) proxy_->setVisibleRows(std::nullopt);
        return;
    }
    // Computed again on each rebuild, as the proxy stores positions and these go stale when
    // messages come, go or move.
    proxy_->setVisibleRows(filterMessageIndices(list_->messages(), dateRange_, selectedTitles_));
}

// Reads the proxy's current count, so callers must have run rebuild() with the new filter first.
QString MessagePage::hitText() const {
    return QStringLiteral("，命中 %1/%2 条").arg(proxy_->rowCount()).arg(list_->messages().size());
}

QCoro::Task<> MessagePage::openTitleFilterSheet() {
    const QStringList titles = collectMessageTitles(list_->messages());
    // Without titles the sheet would be empty, so a short tip is shown in its place.
    if (titles.isEmpty()) {
        showTip(QStringLiteral("当前没有可筛选的消息标题"));
        co_return;
    }
    auto page = guardPage(this);
    const std::optional<QSet<QString>> chosen =
        co_await page(showMessageTitleSheet(this, titles, selectedTitles_));
    // Nothing means the sheet was dismissed and the filter stays. An empty set is a real choice:
    // it lifts the title filter.
    if (!chosen) co_return;
    selectedTitles_ = *chosen;
    rebuild();
    // A set has no order of its own, so the names are copied out and sorted for the log.
    QStringList names(selectedTitles_.begin(), selectedTitles_.end());
    // In the list's order, then any kept from before that no message carries now.
    std::sort(names.begin(), names.end(), [&titles](const QString& a, const QString& b) {
        // A title missing from the list ranks after the last one. With titles A, B, C and the
        // choice C, X, A the ranks are 2, 3 and 0, which logs A, C, X.
        const qsizetype ia = titles.indexOf(a), ib = titles.indexOf(b);
        return (ia < 0 ? titles.size() : ia) < (ib < 0 ? titles.size() : ib);
    });
    Logger::logInfo(QStringLiteral("消息筛选：标题 ") +
                    (names.isEmpty() ? QStringLiteral("全部") : names.join(QStringLiteral("、"))) +
                    hitText());
}

QCoro::Task<> MessagePage::openDateRangePicker() {
    const std::optional<MessageDateRange> span = messageDateSpan(list_->messages());
    const QDate today = Clock::instance().now().date();
    // The picker starts at the oldest message, or today if the messages give no span.
    const QDate first = span ? span->start : today;
    // The later of today and the newest message. If messages run from 3 to 10 May and today is 12
    // May, the picker offers 3 to 12 May; with a newest message of 15 May it would end on the
    // 15th.
    const QDate last = span && span->end > today ? span->end : today;
    std::optional<std::pair<QDate, QDate>> initial;
    // The current range is offered only if it lies within these bounds. The messages may have
    // changed since it was chosen; it then stays active as the filter, but the picker opens
    // without it.
    if (dateRange_ && dateRange_->start >= first && dateRange_->end <= last)
        initial = std::pair{dateRange_->start, dateRange_->end};
    auto page = guardPage(this);
    const std::optional<std::pair<QDate, QDate>> chosen =
        co_await page(showDateRangePicker(this, {.title = QStringLiteral("按日期筛选"),
                                                 .firstDate = first,
                                                 .lastDate = last,
                                                 .initialRange = initial}));
    // Dismissing the picker keeps the current range; clearFilters() is what removes it.
    if (!chosen) co_return;
    dateRange_ = MessageDateRange{chosen->first, chosen->second};
    rebuild();
    Logger::logInfo(QStringLiteral("消息筛选：日期 ") + formatFilterDateRange(*dateRange_) + hitText());
}

void MessagePage::clearFilters() {
    selectedTitles_.clear();
    dateRange_.reset();
    rebuild();
    Logger::logInfo(QStringLiteral("消息筛选已清除"));
}

// Places the widgets that no layout manages. In a pane of 400 by 600 the two round buttons, 40
// wide and 88 high with their gap, go to (344, 496), leaving 16 pixels to the right and below.
void MessagePage::placeOverlays() {
    scrollButtons_->adjustSize();
    scrollButtons_->move(listPane_->width() - scrollButtons_->width() - 16,
                         listPane_->height() - scrollButtons_->height() - 16);
    // Raised so that widgets added to the pane or the body later do not cover the overlays.
    scrollButtons_->raise();
    bulkLayer_->setGeometry(body_->rect());
    bulkLayer_->raise();
}

// Sees the events of the view's viewport and the resizes of body_ and listPane_ before they do.
// Returning true consumes an event, which happens here for the right press and the context-menu
// request over a message; the rest pass on to their widget.
bool MessagePage::eventFilter(QObject* watched, QEvent* event) {
    // Where a tap ended, for the click that follows it.
    if (watched == view_->viewport() && event->type() == QEvent::MouseButtonRelease) {
        // clicked() carries an index but no position. This filter runs before the view handles the
        // release, so the point is stored by the time the click handler runs its hit test.
        releasedAt_ = static_cast<QMouseEvent*>(event)->position().toPoint();
        longPress_->stop();
    }
    if (watched == view_->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        pressAt_ = mouse->position().toPoint();
        // A long press whose release produced no click leaves the flag set; clearing it on each
        // press keeps it from swallowing a later tap.
        longPressed_ = false;
        if (mouse->button() == Qt::LeftButton) longPress_->start();
        // The secondary button opens the menu at once.
        const QModelIndex index = view_->indexAt(pressAt_);
        if (mouse->button() == Qt::RightButton && !selectionMode_ && index.isValid()) {
            spawn(showMessageMenu(proxy_->mapToSource(index).row()), this, [] {});
            // Consumed, so the view does not also treat the press as the start of a click.
            return true;
        }
    }
    // The window system follows that press with a context-menu request: over a message the
    // message's menu is already open, so the list's own menu ("刷新") stays shut; one right click,
    // one menu. Empty space keeps the list's menu.
    if (watched == view_->viewport() && event->type() == QEvent::ContextMenu && !selectionMode_ &&
        view_->indexAt(static_cast<QContextMenuEvent*>(event)->pos()).isValid()) {
        event->accept();
        return true;
    }
    // A press that moves is a scroll or a swipe, not a long press. Small jitter is tolerated: 3
    // across and 3 down makes 6 and keeps the timer, 4 across and 3 down makes 7 and stops it.
    if (watched == view_->viewport() && event->type() == QEvent::MouseMove &&
        (static_cast<QMouseEvent*>(event)->position().toPoint() - pressAt_).manhattanLength() > 6)
        longPress_->stop();
    if ((watched == body_ || watched == listPane_) && event->type() == QEvent::Resize) placeOverlays();
    return QWidget::eventFilter(watched, event);
}

void MessagePage::scrollAnimated(bool toEnd) {
    QScrollBar* bar = view_->verticalScrollBar();
    // Owned by the scroll bar and deleted when it stops, so nothing has to keep track of it and it
    // cannot outlive the bar it moves.
    auto* animation = new QPropertyAnimation(bar, "value", bar);
    animation->setDuration(300);
    animation->setEasingCurve(QEasingCurve::InOutCubic);
    animation->setStartValue(bar->value());
    animation->setEndValue(toEnd ? bar->maximum() : 0);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Opens the menu for one message, given its position in list_, and carries out the choice.
// Message, text and counts are taken before the sheet opens, so the result refers to the message
// that was pressed even if the list changes.
QCoro::Task<> MessagePage::showMessageMenu(int index) {
    if (index < 0 || index >= list_->messages().size()) co_return;
    const MessageItem message = list_->messages().at(index);
    const QString copy = message_share::copyText(message);
    // Here true asks for the messages already read; deleteMessagesByReadState() below takes its
    // flag the other way round, with true for unread.
    const QString read =
        QStringLiteral("共 ") + QString::number(list_->countByReadState(true)) + QStringLiteral(" 条");
    const QString unread =
        QStringLiteral("共 ") + QString::number(list_->countByReadState(false)) + QStringLiteral(" 条");
    auto page = guardPage(this);
    // The result is a row's position in this list, and the cases below use the same numbers.
    // Adding or moving a row means renumbering the cases.
    const std::optional<int> choice =
        co_await page(showMessageMenuSheet(this, {{QStringLiteral("复制")},
                                                  {QStringLiteral("选择文字")},
                                                  {QStringLiteral("多选")},
                                                  {QStringLiteral("分享")},
                                                  {QStringLiteral("删除全部已读消息"), read, true, true},
                                                  {QStringLiteral("删除全部未读消息"), unread, true},
                                                  {QStringLiteral("删除全部"), QString(), true, true}}));
    if (!choice) co_return;
    switch (*choice) {
        case 0:
            QGuiApplication::clipboard()->setText(copy);
            AppToastHost::of(this)->clear();
            showAppToast(this, QStringLiteral("已复制到剪贴板"), {.duration = 1s});
            break;
        case 1:
            co_await page(showSelectableTextDialog(this, copy));
            break;
        case 2: {
            // The message may have moved while the sheet was open.
            const int now = list_->messages().indexOf(message);
            if (now >= 0) enterSelection(now);
            break;
        }
        case 3:
            co_await page(shareMessages(message_share::buildShareText({message}), {message},
                                        QStringLiteral("分享本条消息")));
            break;
        case 4:
            // False stands for read messages, matching row 4 of the menu.
            co_await page(deleteMessagesByReadState(false));
            break;
        case 5:
            co_await page(deleteMessagesByReadState(true));
            break;
        case 6:
            co_await page(deleteAllMessages());
            break;
        default:
            break;
    }
}

MessagePage::~MessagePage() {
    // The speech helper is shared, so the page leaves it alone unless one of its own messages is
    // being read.
    if (!speakingId_) return;
    // Dropped before stopping, so that the stop does not call back into a page that is being
    // destroyed.
    TtsHelper::instance().onComplete = nullptr;
    // Started under a name instead of with the page as context, because the stop has to outlast
    // the page.
    spawn(TtsHelper::instance().stop(), QStringLiteral("消息页"));
}

// Starts reading a message aloud, or stops it if it is the one being read. speakingId_ is the
// state the delegate paints from, so each change to it is followed by a repaint of the viewport.
QCoro::Task<> MessagePage::toggleSpeak(int index) {
    if (index < 0 || index >= list_->messages().size()) co_return;
    const MessageItem message = list_->messages().at(index);
    const qint64 id = message_share::speakId(message);
    const QString text = message_share::speakableText(message);
    // A message without text to read does nothing, and leaves another message that is being read
    // undisturbed.
    if (text.trimmed().isEmpty()) co_return;
    TtsHelper& tts = TtsHelper::instance();
    auto page = guardPage(this);
    // An unset speakingId_ equals no id, so this holds only for the message now being read.
    if (speakingId_ == id) {
        co_await page(tts.stop());
        speakingId_.reset();
        view_->viewport()->update();
        co_return;
    }
    // Silences any other message first.
    co_await page(tts.stop());
    // Set before speak() is awaited, so the row shows its state at once and the completion handler
    // finds the id it checks for.
    speakingId_ = id;
    view_->viewport()->update();
    // Replaces the handler of an earlier start, which can then never clear this one.
    tts.onComplete = [guard = QPointer<MessagePage>(this), id] {
        // The helper can hold this handler longer than the page lives, hence the QPointer. The id
        // check ignores a completion that belongs to a message no longer current.
        if (!guard || !guardPage(guard).shown() || guard->speakingId_ != id) return;
        guard->speakingId_.reset();
        guard->view_->viewport()->update();
    };
    const bool started = co_await page(tts.speak(text));
    // Another message may have been started during the wait; its id must not be cleared, nor an
    // error shown, for this failed one.
    if (!started && speakingId_ == id) {
        speakingId_.reset();
        view_->viewport()->update();
        showError(QStringLiteral("语音播报失败"));
    }
}

void MessagePage::showError(const QString& text) {
    // Errors can arrive from work that ends after the user has left the page; these are not shown
    // over another screen.
    if (!guardPage(this).shown()) return;
    AppToastHost::of(this)->clear();
    showAppToast(this, text, {.backgroundColor = AppColors::kError, .centered = true, .duration = 3s});
}

void MessagePage::showTip(const QString& text) {
    if (!guardPage(this).shown()) return;
    AppToastHost::of(this)->clear();
    showAppToast(this, text, {.centered = true, .duration = 2s});
}

// Marks a message as read, announces it and then goes to the page it points to. The index is a
// position in list_ and is used only up to the first wait.
QCoro::Task<> MessagePage::openMessage(int index) {
    if (index < 0 || index >= list_->messages().size()) co_return;
    // The list may change while the receipt goes out; the message tapped is the one opened.
    const MessageItem& message = list_->messages()[index];
    // Id and target are copied out now: `message` refers into the list's storage, and that
    // reference may dangle once the list changes during the wait.
    const qint64 id = message_share::speakId(message);
    std::optional<MessageBizTarget> target = message.target;
    auto page = guardPage(this);
    co_await page(list_->markAsRead(index));
    emit messageOpened(id);
    // Started on its own, so opening the message is finished without waiting for the target page
    // to be left.
    spawn(openBizTarget(std::move(target)), this, [] {});
}

QCoro::Task<> MessagePage::deleteAllMessages() {
    const qsizetype n = list_->messages().size();
    if (n == 0) co_return;
    auto page = guardPage(this);
    const bool yes = co_await page(showConfirmDialog(
        this, {.title = QStringLiteral("删除全部消息"),
               .message = QStringLiteral("确定要删除全部 %1 条消息吗？删除后不可恢复。").arg(n),
               .confirmText = QStringLiteral("删除全部"),
               .destructive = true,
               .dismiss = {.dismissOnOutsideClick = false, .escapeDismisses = true}}));
    if (!yes) co_return;
    co_await page(list_->deleteAllMessages());
}

// Asks for confirmation and then deletes either the unread or the read messages, depending on the
// flag.
QCoro::Task<> MessagePage::deleteMessagesByReadState(bool unread) {
    // One bulk deletion at a time; a second request is dropped without a message, as the bulk
    // layer already shows that one is running.
    if (list_->isBulkDeleting()) co_return;
    const QString label = unread ? QStringLiteral("未读") : QStringLiteral("已读");
    const int n = list_->readStateDeletionCount(unread);
    if (n == 0) {
        showTip(QStringLiteral("没有") + label + QStringLiteral("消息"));
        co_return;
    }
    auto page = guardPage(this);
    const bool yes = co_await page(showConfirmDialog(
        this, {.title = QStringLiteral("删除全部") + label + QStringLiteral("消息"),
               .message = QStringLiteral("确定要删除全部 %1 条%2消息吗？删除后不可恢复。").arg(n).arg(label),
               .confirmText = QStringLiteral("删除") + label,
               .destructive = true,
               .dismiss = {.dismissOnOutsideClick = false, .escapeDismisses = true}}));
    if (!yes) co_return;
    // Passes on the number the user confirmed along with the kind.
    co_await page(list_->deleteMessagesByReadState(unread, n));
}

// Opens the preview at once and fills it when the picture arrives. Loading starts before the
// dialog is awaited, so both go on side by side.
QCoro::Task<> MessagePage::showImagePreview(QString url) {
    QWidget* window = this->window();
    auto* dialog = new ImagePreviewDialog(this, QString(), window ? window->size() : QSize(800, 600));
    dialog->setObjectName(QStringLiteral("messageImagePreview"));
    // The dialog shows its white spinner until the picture or the failure replaces it.
    QPointer<ImagePreviewDialog> open(dialog);
    const auto show = [open](const std::optional<QImage>& image) {
        if (!open) return;
        // A missing image and one without pixels are treated alike: both show the broken-picture
        // icon.
        if (!image || image->isNull()) {
            auto* failed = centredIconLabel(u"broken_image", Qt::white, 56);
            failed->setObjectName(QStringLiteral("messagePreviewFailed"));
            open->setContent(failed);
            return;
        }
        auto* view = new PanZoomImageView(ZoomablePicture::from(*image));
        view->setObjectName(QStringLiteral("messagePreviewPicture"));
        view->setMaxScale(4.0);
        open->setContent(view);
    };
    // The address is a parameter taken by value, so it lives in the coroutine's own frame for as
    // long as the load runs.
    const auto load = [](QString address) -> QCoro::Task<std::optional<QImage>> {
        // A picture already in the cache is used without another download.
        if (std::optional<QImage> kept = cachedTrustedRemoteImage(address)) co_return kept;
        try {
            co_return co_await loadTrustedRemoteImage(address);
        } catch (const std::exception&) {
            // A failed load becomes an empty result, so show() handles it like any other missing
            // picture.
            co_return std::nullopt;
        }
    };
    // A foreign host was refused (and logged) when the list drew it; it is not asked again.
    if (images_->request(url) == MessageImageCache::State::failed)
        show(std::nullopt);
    else
        spawn(load(url), dialog, show);
    auto page = guardPage(this);
    co_await page(openDialog(dialog));
}

// Resolves the ledger, then its book type, then pushes the matching page. Each step can end the
// attempt; a message without a target ends it at once.
QCoro::Task<> MessagePage::openBizTarget(std::optional<MessageBizTarget> target) {
    if (!target) co_return;
    auto page = guardPage(this);
    std::optional<qint64> ledgerId;
    // A positive id in the message is used directly. Otherwise the ledger is the one found for the
    // current session, and if there is none the user is told where to choose one.
    if (target->ledgerId > 0)
        ledgerId = target->ledgerId;
    else
        ledgerId = co_await page(currentMessageLedgerId(phone_, loginManager_.session()));
    if (!ledgerId) {
        showError(QStringLiteral("该提醒需要先选择具体账本，请到「个人中心 → 服务 → 合规账簿」查看"));
        co_return;
    }
    // The book type: the reminders' guide text depends on it, and a basic book has no carry forward.
    const std::optional<QString> bookType = co_await page(messageLedgerBookType(phone_, *ledgerId));
    // Looked up after the waits, when the page may no longer stand in a navigator.
    Navigator* navigator = Navigator::of(this);
    if (!navigator) co_return;
    QWidget* screen = nullptr;
    if (target->page == MessageBizTarget::kArchive) {
        // The page factories can be unset; the screen then stays null and nothing is pushed. An
        // unknown book type differs from BASIC, so the last argument is true for it as well.
        if (AcctPages::acctYearEnd)
            screen = AcctPages::acctYearEnd(phone_, *ledgerId, bookType.value_or(QString()) != u"BASIC");
    } else if (AcctPages::acctReminders) {
        screen = AcctPages::acctReminders(phone_, *ledgerId, bookType.value_or(QString()));
    }
    if (!screen) co_return;
    co_await page(navigator->push(screen));
}

// Hands a link from a message to the system browser. Only http and https addresses with a host get
// that far; a file or mailto address, or one that strict parsing rejects, ends with the error
// toast.
QCoro::Task<> MessagePage::openSegmentLink(QString url) {
    const QUrl address(url, QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || address.host().isEmpty() || (scheme != u"http" && scheme != u"https")) {
        showError(QStringLiteral("链接地址不可用"));
        co_return;
    }
    auto page = guardPage(this);
    const SystemShellResult opened = co_await page(SystemShell::instance().openWebAddress(address));
    if (!opened.ok) showError(QStringLiteral("无法打开浏览器，请稍后重试"));
}

QCoro::Task<> MessagePage::openCustomerService() {
    Navigator* navigator = Navigator::of(this);
    if (!navigator) co_return;
    // Taken before the chat opens, so the drop can be worked out afterwards: 5 before and 2 after
    // reports 3 to the callback. A count that stayed equal or grew reports nothing.
    const int before = list_->csUnreadCount();
    auto page = guardPage(this);
    // Made inside the stack it joins, so that none of it is styled twice.
    co_await page(navigator->push(new CustomerServiceChatPage(phone_, 0, loginManager_, navigator)));
    co_await page(list_->loadCsUnreadCount());
    const int now = list_->csUnreadCount();
    if (now < before && unreadDecreased_) unreadDecreased_(before - now);
}
QCoro::Task<> MessagePage::shareSelectedMessages() {
    QList<int> positions(selected_.begin(), selected_.end());
    // The set has no order; sorting puts the messages in the order of the list, so {4, 0, 2} is
    // shared as 0, 2, 4.
    std::sort(positions.begin(), positions.end());
    QList<MessageItem> messages;
    for (const int i : positions) {
        // Positions the list no longer has are skipped, so at() is not called out of range.
        if (i < 0 || i >= list_->messages().size()) continue;
        messages << list_->messages().at(i);
    }
    if (messages.isEmpty()) co_return;
    // Built before the next line moves the messages away.
    const QString text = message_share::buildShareText(messages);
    co_await shareMessages(text, std::move(messages), QStringLiteral("分享所选消息"));
}

QCoro::Task<> MessagePage::shareMessages(QString text, QList<MessageItem> entries, QString title) {
    if (entries.isEmpty()) co_return;
    // The image is made by a callback with its own copy of the entries, so the selection or the
    // list may change before it is called.
    co_await shareAsTextOrImage(this, title, text,
                                [this, entries] { return captureMessageShareImage(entries); });
}

// Draws the messages on a card and returns the image file, or nothing on failure. Pictures are
// loaded first, with a time limit; exceptions from any step inside the try block are logged and
// end as an empty result.
QCoro::Task<std::optional<QString>> MessagePage::captureMessageShareImage(QList<MessageItem> entries) {
    if (entries.isEmpty()) co_return std::nullopt;
    const PageGuard guard(this);
    std::optional<QString> file;
    try {
        // The card may not take all entries: `taken` holds positions in `entries`, and `omitted`
        // is passed to the card.
        const message_share::CardPick pick = message_share::pickMessageShareEntries(entries);
        QList<MessageItem> taken;
        for (const int i : pick.taken) taken << entries.at(i);
        const QStringList urls = message_share::messageShareImageUrls(taken);
        Logger::logInfo(QStringLiteral("消息分享图: 待分享=%1 参与渲染=%2 网络图片数=%3")
                            .arg(entries.size())
                            .arg(taken.size())
                            .arg(urls.size()));
        std::chrono::milliseconds settle(180);
        // Shared with the loaders, because one that takes longer than the time limit still writes
        // its picture here after this coroutine has moved on.
        auto pictures = std::make_shared<QHash<QString, QImage>>();
        if (urls.isEmpty()) {
            Logger::logInfo(QStringLiteral("消息分享图: 无网络图片，直接生成分享图"));
        } else {
            Logger::logInfo(QStringLiteral("消息分享图: 检测到 %1 张网络图片，等待加载").arg(urls.size()));
            settle = std::chrono::milliseconds(200);
            // Loaded together; the card draws what arrived within 4 s, the rest as broken pictures.
            auto left = std::make_shared<int>(int(urls.size()));
            auto all = std::make_shared<QPromise<void>>();
            all->start();
            for (const QString& url : urls) {
                // The lambda captures nothing and gets everything as by-value parameters. Its
                // closure is a temporary that is gone after this statement, while the parameters
                // live on in the coroutine's frame.
                spawn(
                    [](QString address, std::shared_ptr<QHash<QString, QImage>> into,
                       std::shared_ptr<int> count, std::shared_ptr<QPromise<void>> done) -> QCoro::Task<> {
                        try {
                            into->insert(address, co_await loadTrustedRemoteImage(address));
                        } catch (const std::exception&) {
                            // A picture that cannot be loaded shows as the broken-picture box.
                        }
                        // Outside the try block, so failed loads count too; otherwise one broken
                        // picture would make each share wait the full 4 seconds.
                        if (--*count == 0) done->finish();
                    }(url, pictures, left, all),
                    QStringLiteral("消息分享图"));
            }
            QFutureWatcher<void> watcher;
            watcher.setFuture(all->future());
            // If all loads have already ended, the wait is skipped; if not, it ends with the last
            // load or after 4 seconds, whichever comes first.
            if (!all->future().isFinished())
                co_await waitForSignal(&watcher, &QFutureWatcher<void>::finished,
                                       std::chrono::milliseconds(4000));
            // The user may have left during the wait, and then no card is drawn.
            if (!guard.shown()) co_return std::nullopt;
        }
        // Built after the wait, from the pictures that have arrived by now.
        auto card = std::make_unique<MessageShareCard>(taken, pick.omitted, false, *pictures);
        file =
            co_await captureShareImagePng(QStringLiteral("messageShareCard"), std::move(card), this,
                                          QStringLiteral("moss_tally_message_share"), std::nullopt, settle);
    } catch (const std::exception& e) {
        // Turned into an empty result instead of passed on, so the caller has one kind of failure
        // to handle.
        Logger::logWarn(QStringLiteral("消息分享图生成异常: ") + errorText(e));
        file = std::nullopt;
    }
    if (!file) Logger::logWarn(QStringLiteral("消息图片分享生成失败，已降级为文字分享"));
    co_return file;
}
