/*
 * Runs the customer-service chat page: it builds the header, message list and input bar, and turns
 * clicks, key presses, long presses and recorder callbacks into calls on a CsConversation. The
 * conversation holds the messages and reports back through signals, most of which end in
 * refresh(), which sets the widgets from the conversation plus the page's own state (selection,
 * recording, started or not). Row sizes change as pictures and text measurements arrive, and
 * relayoutLater() gathers those into one layout that keeps the scroll position. Longer work runs
 * in coroutines that wrap their waits in guardPage(this), and later steps check again what may
 * have changed meanwhile. Messages are followed by key across waits, while the selection holds row
 * numbers.
 */
#include "ui/message/customer_service_chat_page.h"

#include <QFileInfo>
#include "base/log_names.h"
#include "base/logger.h"
#include "base/spawn.h"
#include "core/ai/content/ai_chat_share.h"
#include "core/foundation/files/remote_files.h"
#include "core/foundation/files/temp_files.h"
#include "core/foundation/net/trusted_remote_asset.h"
#include "core/message/cs_conversation.h"
#include "core/message/message_share_text.h"
#include "core/message/video_thumbnail_cache.h"
#include "core/recognition/voice_recorder_helper.h"
#include "platform/file_picker.h"
#include "platform/media_player.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/chat_list_view.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/image_preview_dialog.h"
#include "ui/kit/list_swipe_to_delete.h"
#include "ui/kit/load_state_stack.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/mic_permission_notice.h"
#include "ui/kit/navigator.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/selectable_text_dialog.h"
#include "ui/kit/share_flow.h"
#include "ui/kit/share_image_capture.h"
#include "ui/kit/ui_kit.h"
#include "ui/message/cs_chat_list_view.h"
#include "ui/message/message_list_view.h"
#include "ui/message/message_video_dialog.h"
#include "ui/ports/ai_pages.h"

#include <QClipboard>
#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

namespace {

// Our own customer-service picture (assets/support, drawn by its script there).
const QString kCsPicture = QStringLiteral("assets/support/customer_service.png");
// The strip beside the bubbles that holds the 36 px buttons to the top and to the end.
constexpr int kCsChatButtonStrip = 52;
const QString kPickFailed = QStringLiteral("选择文件失败，请检查相册权限");
const QString kVoiceFailed = QStringLiteral("语音播放失败");
const QString kCustomerServiceChatPageMicPurpose =
    QStringLiteral("把您说的话录成语音消息发给人工客服，用于更快说明您的问题；语音消息会作为聊天记录保留");
const QString kCustomerServiceChatPageMicScene =
    QStringLiteral("在人工客服对话中，按住输入框左侧的麦克风图标说话");
const QString kMicRefused = QStringLiteral("未获得麦克风权限，暂时不能发送语音，可继续用文字沟通");

// The chip's look is selected by the csChip property, which is set before the button is first
// shown. The object name tells the chips apart. The caller places the chip in a layout and
// connects it.
QPushButton* headerChip(const QString& text, QAnyStringView icon, const QString& name, QWidget* parent) {
    auto* button = new QPushButton(material_icons::icon(icon, AppColors::kTeal), text, parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setProperty("csChip", true);
    button->setFixedHeight(30);
    return button;
}

// Sets a property the style sheet selects by, polishing again only when it changed. A widget not
// yet polished reads it when it is first polished: polishing it now would style it twice.
void customerServiceChatPageRestyle(QWidget* widget, const char* name, bool value) {
    // A property that was never set is an invalid QVariant, which equals neither true nor false.
    // The first call therefore stores the value even when it is false, and later calls with the
    // same value return here without any style work.
    if (widget->property(name) == QVariant(value)) return;
    if (widget->testAttribute(Qt::WA_WState_Polished))
        setStyleProperty(widget, name, value);
    else
        widget->setProperty(name, value);
}

// A round button; its colours come from the style sheet by its name.
QToolButton* customerServiceChatPageRoundButton(QAnyStringView icon, const QString& name, int size,
                                                int iconSize, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    // The icon itself is not set here, since its colour depends on the button's state: the caller
    // or refresh() sets it. The name is kept as a property on the button.
    button->setProperty("iconName", QString::fromUtf8(icon.toString().toUtf8()));
    button->setIconSize(QSize(iconSize, iconSize));
    button->setFixedSize(size, size);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Starts from the bar's present value, so a scroll can begin anywhere. The animation is a child of
// the bar and deletes itself when it stops, so the returned pointer must not be used after that
// without a check that it still exists.
QPropertyAnimation* animateScroll(QScrollBar* bar, int to, QEasingCurve curve) {
    auto* animation = new QPropertyAnimation(bar, "value", bar);
    animation->setDuration(300);
    animation->setStartValue(bar->value());
    animation->setEndValue(to);
    animation->setEasingCurve(curve);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

}  // namespace

// The order of the steps matters. The conversation comes first because the model reads it, then
// the caches, because buildList() hands model and caches to the delegate. The connect steps need
// the widgets, timers and delegate already made, and refresh() comes last because it touches
// nearly all of them. The conversation is not started here: showEvent() does that.
CustomerServiceChatPage::CustomerServiceChatPage(QString phone, int refreshTick, LoginManager& loginManager,
                                                 QWidget* parent)
    : QWidget(parent), phone_(std::move(phone)), loginManager_(loginManager) {
    Q_UNUSED(refreshTick);
    setObjectName(QStringLiteral("customerServiceChatPage"));
    setAttribute(Qt::WA_StyledBackground);
    // The conversation gets the "is the page shown" test as a callback, so it can ask at the
    // moment it needs the answer without knowing about widgets.
    conversation_ = new CsConversation(
        phone_, loginManager_, [this] { return guardPage(this).shown(); }, this);
    model_ = new CsChatModel(conversation_, this);
    remoteImages_ = new MessageImageCache(this);
    localImages_ = new CsLocalImageCache(this);
    thumbnails_ = new VideoThumbnailCache(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Built top down, each widget inside its final parent: a subtree attached afterwards is styled
    // again as a whole, which held the page's opening up by tens of milliseconds. Only what the
    // first frame shows is built here; the header's chips and the scroll buttons follow on the next
    // turn, the recording row and the selection bar when first used.
    buildHeader(layout);
    buildList(layout);
    buildBottom(layout);
    makeTimers();
    connectGestures();
    connectConversation();
    setupVoice();
    refresh();
}

// Builds the back button, the picture and the title, and keeps the row in headerRow_ so that
// buildHeaderChips() can append its chips later. The stretch at the end pushes those chips to the
// right edge.
void CustomerServiceChatPage::buildHeader(QVBoxLayout* layout) {
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("csHeader"));
    header->setAttribute(Qt::WA_StyledBackground);
    headerRow_ = new QHBoxLayout(header);
    auto* headerRow = headerRow_;
    headerRow->setContentsMargins(8, 8, 12, 8);
    headerRow->setSpacing(8);
    auto* back = new QToolButton(header);
    back->setObjectName(QStringLiteral("csBack"));
    back->setToolTip(QStringLiteral("返回"));
    back->setIcon(material_icons::icon(u"arrow_back", AppColors::kText));
    back->setIconSize(QSize(22, 22));
    back->setAutoRaise(true);
    back->setCursor(Qt::PointingHandCursor);
    // Pops only while this page is the one shown. A second click during the closing transition
    // would otherwise pop the page underneath as well.
    connect(back, &QToolButton::clicked, this, [this] {
        if (Navigator* navigator = Navigator::of(this); navigator && Navigator::isShown(this))
            navigator->pop();
    });
    auto* picture = new QLabel(header);
    picture->setObjectName(QStringLiteral("csHeaderPicture"));
    picture->setFixedSize(34, 34);
    picture->setAlignment(Qt::AlignCenter);
    // Decoded and scaled off the event loop, without loading the image plugins: a worker that
    // loads them takes the processors the opening page needs for tens of milliseconds.
    spawn(
        []() -> QCoro::Task<QImage> {
            // Only QImage is touched on the worker; QPixmap belongs to the GUI thread, so the
            // conversion waits for the callback below. KeepAspectRatioByExpanding fills the 34 px
            // square: a 200 by 100 picture becomes 68 by 34, and the label shows its middle part.
            co_return co_await QtConcurrent::run([] {
                const QImage asset = csServicePicture();
                return asset.isNull()
                           ? asset
                           : asset.scaled(34, 34, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            });
        }(),
        picture,
        [picture](const QImage& scaled) {
            if (!scaled.isNull()) {
                picture->setPixmap(QPixmap::fromImage(scaled));
                return;
            }
            // The picture could not be read: a white icon takes its place, and the "fallback"
            // property lets the style sheet give the label a look that suits it.
            picture->setPixmap(material_icons::icon(u"support_agent", Qt::white).pixmap(22, 22));
            customerServiceChatPageRestyle(picture, "fallback", true);
        });
    title_ = new QLabel(QStringLiteral("人工客服"), header);
    title_->setObjectName(QStringLiteral("csTitle"));
    headerRow->addWidget(back);
    headerRow->addWidget(picture);
    headerRow->addWidget(title_);
    headerRow->addStretch(1);
    layout->addWidget(header);
}

// Needs model_ and the three caches from the constructor. The swipe handler is made before the
// delegate, which receives it, and the event filters go on last, when view_ is set, because
// eventFilter() reads view_ for each watched object.
void CustomerServiceChatPage::buildList(QVBoxLayout* layout) {
    // Body: the list; a spinner while the stored conversation loads, the empty text once cleared.
    // The pane joins the stack while still empty, so that the list is made inside its final parent.
    listPane_ = new QWidget(this);
    body_ = new LoadStateStack(
        listPane_,
        {.emptyText = QStringLiteral("开始和人工客服对话吧"), .emptyKey = QStringLiteral("csEmpty")}, this);
    auto* paneLayout = new QVBoxLayout(listPane_);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    view_ = new ChatListView(kCsChatButtonStrip, listPane_);
    view_->setObjectName(QStringLiteral("csMessageList"));
    view_->setModel(model_);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view_->verticalScrollBar()->setSingleStep(24);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setResizeMode(QListView::Adjust);
    // Rows differ in height (text, pictures, voice rows), so the view must ask the delegate for
    // each one. Uniform sizes would give every row the height of the first.
    view_->setUniformItemSizes(false);
    // The view's own selection stays off. Multi-selection is kept in selected_ and drawn by the
    // delegate.
    view_->setSelectionMode(QAbstractItemView::NoSelection);
    view_->viewport()->setAutoFillBackground(false);
    paneLayout->addWidget(view_);
    swipe_ =
        new ListSwipeToDelete(view_, QStringLiteral("删除消息"), QStringLiteral("确定要删除这条消息吗？"));
    // The delegate gets callbacks instead of values, so each paint reads the page's present state.
    // The price is that a change of selectionMode_, selected_, playingKey_ or avatar_ does not
    // show by itself: whoever changes one must repaint the viewport or lay the items out again.
    delegate_ = new CsChatDelegate({.model = model_,
                                    .selectionMode = [this] { return selectionMode_; },
                                    .selected = [this](int row) { return selected_.contains(row); },
                                    .playingKey = [this] { return playingKey_; },
                                    .userAvatar = [this] { return avatar_; },
                                    .remoteImages = remoteImages_,
                                    .localImages = localImages_,
                                    .thumbnails = thumbnails_,
                                    .swipe = swipe_,
                                    .rowWidth = [this] { return view_->viewport()->width(); }},
                                   view_);
    view_->setItemDelegate(delegate_);
    // Mouse events of a scroll view arrive at its viewport, not at the view, so the filter must
    // sit there. The pane is watched for its resizes, which move the floating buttons.
    view_->viewport()->installEventFilter(this);
    listPane_->installEventFilter(this);
    layout->addWidget(body_, 1);
}

// Page 0 of the bottom stack is the input bar and page 0 of the inner stack is the text field. The
// selection bar and the recording row are added later and become page 1 of their stacks; refresh()
// relies on these indexes.
void CustomerServiceChatPage::buildBottom(QVBoxLayout* layout) {
    // Bottom: the input bar or the selection bar.
    bottom_ = new QStackedWidget(this);
    bottom_->setObjectName(QStringLiteral("csBottom"));
    auto* inputBar = new QWidget(bottom_);
    inputBar->setObjectName(QStringLiteral("csInputBar"));
    inputBar->setAttribute(Qt::WA_StyledBackground);
    auto* inputRow = new QHBoxLayout(inputBar);
    inputRow->setContentsMargins(10, 8, 10, 8);
    inputRow->setSpacing(8);
    // The recording row in place of the text field while recording.
    inputStack_ = new QStackedWidget(inputBar);
    input_ = new QPlainTextEdit(inputStack_);
    input_->setObjectName(QStringLiteral("csInput"));
    input_->setPlaceholderText(QStringLiteral("输入消息..."));
    // Tab moves on to the buttons instead of typing a tab character into the message.
    input_->setTabChangesFocus(true);
    input_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    input_->installEventFilter(this);
    // Made after the field, in the order Tab visits them, with the states the style sheet selects
    // by already set: the bar is polished as it joins its stack.
    attach_ = customerServiceChatPageRoundButton(u"add", QStringLiteral("csAttach"), 38, 22, inputBar);
    mic_ = customerServiceChatPageRoundButton(u"mic_none", QStringLiteral("csMic"), 38, 22, inputBar);
    mic_->setProperty("recording", false);
    send_ = customerServiceChatPageRoundButton(u"send", QStringLiteral("csSend"), 40, 20, inputBar);
    // This icon stays the same in all states, so it is set once. The icons of the other two
    // buttons depend on sending and recording and come from refresh().
    send_->setIcon(material_icons::icon(u"send", Qt::white));
    send_->setProperty("sending", false);
    inputStack_->addWidget(input_);
    inputRow->addWidget(attach_, 0, Qt::AlignBottom);
    inputRow->addWidget(mic_, 0, Qt::AlignBottom);
    inputRow->addWidget(inputStack_, 1);
    inputRow->addWidget(send_, 0, Qt::AlignBottom);
    bottom_->addWidget(inputBar);
    // As high as its bar needs; the list takes the rest.
    input_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    inputStack_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    bottom_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    layout->addWidget(bottom_);
}

void CustomerServiceChatPage::makeTimers() {
    spinnerTick_ = new QTimer(this);
    spinnerTick_->setInterval(80);
    // Runs while a send is under way and repaints just the last row, where the loading bubble
    // stands, instead of the whole viewport. With no rows, last is -1 and nothing is drawn.
    connect(spinnerTick_, &QTimer::timeout, this, [this] {
        const int last = model_->rowCount() - 1;
        if (last >= 0) view_->viewport()->update(view_->visualRect(model_->index(last)));
    });
    longPress_ = new QTimer(this);
    longPress_->setSingleShot(true);
    longPress_->setInterval(500);
    // Fires 500 ms after a left press that neither moved away nor ended. The state is tested now,
    // not at the press: the row under pressAt_ may have started to slide, or may be the loading
    // row, and a point beside the bubble opens no menu.
    connect(longPress_, &QTimer::timeout, this, [this] {
        if (selectionMode_) return;
        const QModelIndex index = view_->indexAt(pressAt_);
        if (index.isValid() && swipe_->offsetOf(index) != 0) return;
        if (!index.isValid() || model_->isLoadingRow(index.row())) return;
        if (delegate_->hitAt(index, view_->visualRect(index), pressAt_) == CsChatDelegate::Hit::none) return;
        spawn(showMessageMenu(index.row()), this, [] {});
    });
}

void CustomerServiceChatPage::connectGestures() {
    connect(attach_, &QToolButton::clicked, this, [this] { spawn(pickMedia(), this, [] {}); });
    connect(send_, &QToolButton::clicked, this, [this] { sendMessage(); });
    // Hold to talk: pressing starts and releasing stops. Both run as separate coroutines, and the
    // release can come while the start still waits for the permission; voiceHoldActive_ carries
    // that news between them.
    connect(mic_, &QToolButton::pressed, this, [this] { spawn(startVoiceRecording(), this, [] {}); });
    connect(mic_, &QToolButton::released, this, [this] { spawn(stopVoiceRecording(), this, [] {}); });
    connect(input_->document(), &QTextDocument::contentsChanged, this, [this] {
        // One to four lines high.
        const int lines = std::clamp(int(input_->document()->size().height()), 1, 4);
        // A plain text document reports its height in lines, not pixels, so the clamped count is
        // multiplied by the line spacing. With a spacing of 20, three lines give 3 * 20 + 18 = 78
        // px, and seven lines are held at four, 98 px, after which the text scrolls.
        input_->setFixedHeight(lines * input_->fontMetrics().lineSpacing() + 18);
        fitInputStack();
    });
    // An empty field has sent no contentsChanged yet, so its one-line height is set by hand.
    // fitInputStack() reads this height in the first refresh().
    input_->setFixedHeight(input_->fontMetrics().lineSpacing() + 18);
    // The persistent index follows its row while the confirmation is open. If the row is gone by
    // then, its row number is -1, and the null check on the message covers that.
    connect(swipe_, &ListSwipeToDelete::deleteConfirmed, this, [this](const QPersistentModelIndex& index) {
        if (const CsChatMessage* m = model_->message(index.row())) deleteMessage(m->key);
    });
    // Pictures that arrive together are laid out once.
    connect(remoteImages_, &MessageImageCache::finished, this, [this] { relayoutLater(); });
    connect(localImages_, &CsLocalImageCache::finished, this, [this] { relayoutLater(); });
    connect(thumbnails_, &VideoThumbnailCache::finished, this, [this] { relayoutLater(); });
    connect(delegate_, &CsChatDelegate::rowHeightsChanged, this, [this] { relayoutLater(); });
}

void CustomerServiceChatPage::connectConversation() {
    connect(conversation_, &CsConversation::conversationReset, this, [this] {
        // A voice whose message is no longer in the conversation is stopped, since no row would be
        // left to stop it from. A message that is still there keeps playing, because its key
        // outlives the reset.
        if (playingKey_ && conversation_->indexOfKey(playingKey_) < 0) stopVoice();
        refresh();
        // The rows shown first, at the end, with their texts' real sizes; the rest are estimated
        // until measured off the event loop.
        delegate_->measureTail(view_->viewport()->height() * 2);
    });
    connect(conversation_, &CsConversation::messageChanged, this, [this] { refresh(); });
    connect(conversation_, &CsConversation::sendingChanged, this, [this] { refresh(); });
    connect(conversation_, &CsConversation::scrollToBottomRequested, this, [this] { scrollToBottom(); });
    connect(conversation_, &CsConversation::errorRaised, this,
            [this](const QString& text) { showError(text); });
    // No path means no picture, and the old one is dropped at once. A path is read on a worker,
    // and the viewport is repainted afterwards because the delegate fetches avatar_ at paint time.
    connect(conversation_, &CsConversation::avatarChanged, this, [this] {
        const std::optional<QString> path = conversation_->avatarLocalPath();
        if (!path) {
            avatar_ = QImage();
            view_->viewport()->update();
            return;
        }
        const QString file = *path;
        // The path is passed as a parameter, not captured. A coroutine copies its parameters into
        // its own frame, while captures live in the lambda object, which is destroyed at the end
        // of this statement, before the worker is done.
        spawn(
            [](QString source) -> QCoro::Task<QImage> {
                co_return co_await QtConcurrent::run([source] { return QImage(source); });
            }(file),
            this,
            [this](const QImage& image) {
                // Keeps the previous picture when the new one cannot be read.
                if (!image.isNull()) avatar_ = image;
                view_->viewport()->update();
            });
    });
}

// Must run once: share_ being set is the sign that all three chips exist. The chips are not hidden
// here, so the caller has to set their visibility, as refresh() and prepareLaterParts() do.
void CustomerServiceChatPage::buildHeaderChips() {
    QWidget* header = headerRow_->parentWidget();
    share_ = headerChip(QStringLiteral("分享"), u"share", QStringLiteral("csShare"), header);
    clear_ = headerChip(QStringLiteral("清空对话"), u"delete_outline", QStringLiteral("csClear"), header);
    cancel_ = headerChip(QStringLiteral("取消"), u"close", QStringLiteral("csSelectionCancel"), header);
    headerRow_->addWidget(share_);
    headerRow_->addWidget(clear_);
    headerRow_->addWidget(cancel_);
    connect(share_, &QPushButton::clicked, this, [this] { spawn(shareConversation(), this, [] {}); });
    connect(clear_, &QPushButton::clicked, this, [this] { spawn(confirmClearAll(), this, [] {}); });
    connect(cancel_, &QPushButton::clicked, this, [this] { exitSelection(); });
}

// The buttons are children of the pane, not of a layout, so that they float beside the list.
// floatButtons_ marks them as built, and their place must be set again whenever the pane's size
// changes.
void CustomerServiceChatPage::buildFloatButtons() {
    floatButtons_ = new QWidget(listPane_);
    floatButtons_->setObjectName(QStringLiteral("csFloatButtons"));
    auto* floatLayout = new QVBoxLayout(floatButtons_);
    floatLayout->setContentsMargins(0, 0, 0, 0);
    floatLayout->setSpacing(8);
    auto* toTop = customerServiceChatPageRoundButton(u"arrow_upward", QStringLiteral("csScrollTop"), 36, 20,
                                                     floatButtons_);
    auto* toEnd = customerServiceChatPageRoundButton(u"arrow_downward", QStringLiteral("csScrollEnd"), 36, 20,
                                                     floatButtons_);
    toTop->setIcon(material_icons::icon(u"arrow_upward", Qt::white));
    toEnd->setIcon(material_icons::icon(u"arrow_downward", Qt::white));
    floatLayout->addWidget(toTop);
    floatLayout->addWidget(toEnd);
    floatButtons_->adjustSize();
    view_->keepInStrip({floatButtons_}, 14, 0);
    connect(toTop, &QToolButton::clicked, this, [this] { scrollToTop(); });
    connect(toEnd, &QToolButton::clicked, this, [this] { scrollToBottom(); });
}

// Makes the chips and scroll buttons ahead of need. Both blocks test first, because refresh()
// builds the same parts when messages are there before this has run; whichever comes first does
// the work.
void CustomerServiceChatPage::prepareLaterParts() {
    if (!share_) {
        buildHeaderChips();
        for (QPushButton* chip : {share_, clear_, cancel_}) {
            chip->hide();
            // Asking for the polish and the size hint now makes Qt do the style work and text
            // measuring while the chips are hidden, so that showing them later costs little.
            chip->ensurePolished();
            chip->sizeHint();
        }
    }
    if (!floatButtons_) {
        buildFloatButtons();
        floatButtons_->hide();
    }
}

// Built at the first recording and kept. It joins the stack as page 1, and its height of 48 must
// agree with the one fitInputStack() uses for the recording state.
void CustomerServiceChatPage::buildRecordingRow() {
    auto* recordingRow = new QWidget(inputStack_);
    recordingRow->setObjectName(QStringLiteral("csRecordingRow"));
    recordingRow->setAttribute(Qt::WA_StyledBackground);
    recordingRow->setFixedHeight(48);
    auto* recordingLayout = new QHBoxLayout(recordingRow);
    recordingLayout->setContentsMargins(14, 0, 14, 0);
    recordingLayout->setSpacing(8);
    auto* equaliser = new QLabel(recordingRow);
    equaliser->setPixmap(material_icons::icon(u"graphic_eq", AppColors::kTeal).pixmap(20, 20));
    wave_ = new CsVoiceWave(recordingRow);
    // The recorder may have reported levels before the wave existed, so it starts from the values
    // kept in the page.
    wave_->setLevel(voiceLevel_, wavePhase_);
    auto* hint = new QLabel(QStringLiteral("松开结束"), recordingRow);
    hint->setObjectName(QStringLiteral("csRecordingHint"));
    recordingLayout->addWidget(equaliser);
    recordingLayout->addWidget(wave_, 1);
    recordingLayout->addWidget(hint);
    inputStack_->addWidget(recordingRow);
}

// Becomes page 1 of the bottom stack. selectionCount_ being set marks the bar as built, which is
// what refresh() tests before it writes the count or the share button's state.
void CustomerServiceChatPage::buildSelectionBar() {
    auto* selectionBar = new QWidget(bottom_);
    selectionBar->setObjectName(QStringLiteral("csSelectionBar"));
    selectionBar->setAttribute(Qt::WA_StyledBackground);
    auto* selectionRow = new QHBoxLayout(selectionBar);
    selectionRow->setContentsMargins(16, 10, 16, 10);
    auto* checklist = new QLabel(selectionBar);
    checklist->setPixmap(material_icons::icon(u"checklist", AppColors::kTeal).pixmap(22, 22));
    selectionCount_ = new QLabel(selectionBar);
    selectionCount_->setObjectName(QStringLiteral("csSelectionCount"));
    selectionShare_ = new QPushButton(QStringLiteral("分享"), selectionBar);
    selectionShare_->setObjectName(QStringLiteral("csSelectionShare"));
    selectionShare_->setFixedHeight(34);
    selectionShare_->setCursor(Qt::PointingHandCursor);
    selectionRow->addWidget(checklist);
    selectionRow->addWidget(selectionCount_);
    selectionRow->addStretch(1);
    selectionRow->addWidget(selectionShare_);
    bottom_->addWidget(selectionBar);
    connect(selectionShare_, &QPushButton::clicked, this, [this] { spawn(shareSelected(), this, [] {}); });
}

CustomerServiceChatPage::~CustomerServiceChatPage() {
    // Pausing keeps the sound from running on while the members are taken down.
    if (player_) player_->pause();
    // A recording under way is stopped and not sent.
    if (recorder_) {
        // The callbacks capture this page. They are cleared before dispose() so that a recording
        // ended by it cannot call into a page being destroyed, or send its voice message.
        recorder_->onStateChanged = nullptr;
        recorder_->onLevel = nullptr;
        recorder_->onRecorded = nullptr;
        recorder_->dispose();
    }
}

void CustomerServiceChatPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    placeOverlays();
    // A page is shown again each time the user returns to it, but the conversation is started
    // once. Placing the overlays above is repeated on purpose, as the size may have changed while
    // the page was hidden.
    if (started_) return;
    started_ = true;
    // On a later turn: the first frame shows the page (its spinner) without waiting for the
    // conversation's requests and socket to be set up. A timer, not a queued call, so that the
    // events already waiting (the first frame's paint among them) go first.
    auto* later = new QTimer(this);
    later->setSingleShot(true);
    later->setInterval(0);
    connect(later, &QTimer::timeout, this, [this, later] {
        later->deleteLater();
        // Set before start(), because start() may emit signals that lead to refresh(), which from
        // here on takes "empty" from the conversation's loading state instead of assuming that a
        // load is about to begin.
        conversationStarted_ = true;
        conversation_->start();
        // The parts shown once there are messages are made ready here, hidden, rather than on the
        // turn that lays out the loaded conversation, which is the longer one.
        prepareLaterParts();
        // The stored conversation loads now.
        refresh();
    });
    later->start();
}

// Derives the look of every part from the present state, so it can be called at any time and any
// number of times. State changes set their fields first and then call it. Parts built on demand
// are tested for null, since it first runs from the constructor, before they exist.
void CustomerServiceChatPage::refresh() {
    const bool empty = conversation_->messages().isEmpty();
    const bool sending = conversation_->isSending();
    // Until the conversation starts the page is about to load, not empty.
    body_->showFor(empty && (!conversationStarted_ || conversation_->isLoadingCache()), QString(), !empty);
    title_->setText(selectionMode_
                        ? QStringLiteral("已选 ") + QString::number(selected_.size()) + QStringLiteral(" 条")
                        : QStringLiteral("人工客服"));
    // Covers the case where messages or the selection mode arrive before prepareLaterParts() has
    // run.
    if (!share_ && (selectionMode_ || !empty)) buildHeaderChips();
    if (share_) {
        share_->setVisible(!selectionMode_ && !empty);
        clear_->setVisible(!selectionMode_ && !empty);
        cancel_->setVisible(selectionMode_);
    }
    if (!floatButtons_ && !empty && !selectionMode_) buildFloatButtons();
    if (floatButtons_) floatButtons_->setVisible(!empty && !selectionMode_);
    // The bar must be built before the index is set: a stacked widget ignores an index it has no
    // page for, and the input bar would stay visible in selection mode.
    if (!selectionCount_ && selectionMode_) buildSelectionBar();
    bottom_->setCurrentIndex(selectionMode_ ? 1 : 0);
    if (selectionCount_) {
        selectionCount_->setText(QStringLiteral("已选 ") + QString::number(selected_.size()) +
                                 QStringLiteral(" 条"));
        const bool canShare = !selected_.isEmpty();
        selectionShare_->setIcon(
            material_icons::icon(u"share", canShare ? QColor(Qt::white) : AppColors::kIdleGrey));
        customerServiceChatPageRestyle(selectionShare_, "canShare", canShare);
    }
    attach_->setIcon(material_icons::icon(u"add", sending ? AppColors::kIdleGrey : AppColors::kTeal));
    attach_->setEnabled(!sending);
    input_->setReadOnly(sending);
    input_->setEnabled(!sending);
    input_->setPlaceholderText(sending ? QStringLiteral("发送中...") : QStringLiteral("输入消息..."));
    send_->setEnabled(!sending);
    // The microphone is not disabled during a send, unlike the other two buttons;
    // startVoiceRecording() does the refusing. Its icon and its "recording" property change
    // together, so that the white icon stands on the recording background.
    mic_->setIcon(material_icons::icon(isRecording_ ? u"mic" : u"mic_none",
                                       isRecording_ ? QColor(Qt::white) : AppColors::kTeal));
    customerServiceChatPageRestyle(mic_, "recording", isRecording_);
    // As with the selection bar, the row has to exist before page 1 is chosen below.
    if (!wave_ && isRecording_) buildRecordingRow();
    inputStack_->setCurrentIndex(isRecording_ ? 1 : 0);
    fitInputStack();
    customerServiceChatPageRestyle(send_, "sending", sending);
    // Swiping a row away is off while selecting: selected_ holds row numbers, and removing a row
    // would shift the ones after it.
    swipe_->setEnabled(!selectionMode_);
    if (sending)
        spinnerTick_->start();
    else
        spinnerTick_->stop();
    // The delegate reads selection, avatar and playing state through callbacks, so the view cannot
    // know that they changed and has to be told to repaint.
    view_->viewport()->update();
}

// setFixedHeight() sets the minimum and the maximum alike, so the field's maximumHeight() is the
// height last computed from its lines. Must be called after each change of that height or of
// isRecording_.
void CustomerServiceChatPage::fitInputStack() {
    // A stack asks for its largest page (a text field asks for 192 px): it takes the shown one's.
    inputStack_->setFixedHeight(isRecording_ ? 48 : input_->maximumHeight());
}

void CustomerServiceChatPage::placeOverlays() {
    if (!floatButtons_) return;
    floatButtons_->adjustSize();
    view_->placeStripButtons();
}

// Watches three objects: the pane for resizes, the field for Enter and the viewport for the mouse.
// Returning true keeps an event from its widget; most mouse events are passed on so that scrolling
// and the swipe still work.
bool CustomerServiceChatPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == listPane_ && event->type() == QEvent::Resize) placeOverlays();
    if (watched == input_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter sends; Shift+Enter starts a new line.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            !(key->modifiers() & Qt::ShiftModifier)) {
            // The key is consumed even when nothing is sent (blank text or a send under way), so
            // Enter never puts a line break into the field.
            sendMessage();
            return true;
        }
    }
    if (watched == view_->viewport()) {
        switch (event->type()) {
            case QEvent::MouseButtonPress: {
                const auto* mouse = static_cast<QMouseEvent*>(event);
                // Kept for three later readers: the long-press timer, the movement test and the
                // release. It is set for every button, but only a left press starts the timer.
                pressAt_ = mouse->position().toPoint();
                if (mouse->button() == Qt::LeftButton) longPress_->start();
                if (mouse->button() == Qt::RightButton && !selectionMode_) {
                    const QModelIndex index = view_->indexAt(pressAt_);
                    if (index.isValid() && !model_->isLoadingRow(index.row()) &&
                        delegate_->hitAt(index, view_->visualRect(index), pressAt_) !=
                            CsChatDelegate::Hit::none) {
                        spawn(showMessageMenu(index.row()), this, [] {});
                        return true;
                    }
                }
                break;
            }
            case QEvent::MouseMove: {
                const auto* mouse = static_cast<QMouseEvent*>(event);
                // The distance is the sum of both axes: a move of 3 and 3 gives 6 and still counts
                // as a press, 4 and 3 gives 7 and cancels the long press. The release uses the
                // same limit.
                if ((mouse->position().toPoint() - pressAt_).manhattanLength() > 6) longPress_->stop();
                break;
            }
            case QEvent::MouseButtonRelease: {
                const auto* mouse = static_cast<QMouseEvent*>(event);
                // Read before stop(), which would make it false. An inactive timer at release
                // means that the long press has already fired or the pointer moved away, and in
                // both cases the release is not a tap.
                const bool wasPending = longPress_->isActive();
                longPress_->stop();
                // A press that slid the row sideways is the swipe's, not a tap.
                const QModelIndex index = view_->indexAt(mouse->position().toPoint());
                if (mouse->button() == Qt::LeftButton && wasPending &&
                    (mouse->position().toPoint() - pressAt_).manhattanLength() <= 6 &&
                    (!index.isValid() || swipe_->offsetOf(index) == 0) && !swipe_->isConfirming())
                    handleClick(mouse->position().toPoint(), false);
                break;
            }
            // Qt sends press, release, double-click, release. The first release has already been
            // handled as a tap; the second is not, because a double-click does not start the
            // long-press timer. In selection mode the event is swallowed, so the second click does
            // not toggle the row back.
            case QEvent::MouseButtonDblClick: {
                const auto* mouse = static_cast<QMouseEvent*>(event);
                if (!selectionMode_) handleClick(mouse->position().toPoint(), true);
                return true;
            }
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Decides in order: the loading row and empty space do nothing, selection mode turns a hit into a
// toggle, a double-click scrolls to the message, and what is left acts on the part that was hit.
// In selection mode even the retry mark only toggles.
void CustomerServiceChatPage::handleClick(const QPoint& point, bool doubleClick) {
    const QModelIndex index = view_->indexAt(point);
    if (!index.isValid() || model_->isLoadingRow(index.row())) return;
    const CsChatMessage* m = model_->message(index.row());
    if (!m) return;
    const CsChatDelegate::Hit hit = delegate_->hitAt(index, view_->visualRect(index), point);
    if (selectionMode_) {
        if (hit != CsChatDelegate::Hit::none) toggleSelection(index.row());
        return;
    }
    if (doubleClick) {
        if (hit != CsChatDelegate::Hit::none && hit != CsChatDelegate::Hit::retry)
            scrollToMessage(index.row());
        return;
    }
    // Retry and voice take the key, which still names the same message if rows move while they
    // run. Pictures and videos take the row, and read what they need from it before their first
    // wait.
    const quint64 key = m->key;
    switch (hit) {
        case CsChatDelegate::Hit::retry:
            spawn(conversation_->retryMessage(key), this, [] {});
            break;
        case CsChatDelegate::Hit::picture:
            spawn(openPicture(index.row()), this, [] {});
            break;
        case CsChatDelegate::Hit::video:
            spawn(openVideo(index.row()), this, [] {});
            break;
        case CsChatDelegate::Hit::voice:
            spawn(togglePlayVoice(key), this, [] {});
            break;
        default:
            break;
    }
}

// ---- sending ----

void CustomerServiceChatPage::sendMessage() {
    // Enter reaches this even without the send button, so the sending state is tested here too.
    // The text stays in the field when the send is refused, and is cleared only once it is about
    // to be handed over.
    if (conversation_->isSending()) return;
    const QString text = input_->toPlainText().trimmed();
    if (text.isEmpty()) return;
    input_->clear();
    spawn(conversation_->sendUserMessage(text), this, [] {});
}

// Runs on a worker thread, so it touches no widget or page state. Reads the first frame, turns it
// as its orientation data says, limits the longer side to 1920 (4000 by 3000 becomes 1920 by 1440,
// smaller pictures keep their size) and writes a JPEG into the private folder. An empty string
// means failure at any step.
QString CustomerServiceChatPage::preparePicture(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) return {};
    if (image.width() > 1920 || image.height() > 1920)
        image = image.scaled(1920, 1920, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QString folder = privateTempDir();
    if (folder.isEmpty()) return {};
    const QString target = folder + QStringLiteral("/cs_image_") +
                           QString::number(QDateTime::currentMSecsSinceEpoch()) + QStringLiteral(".jpg");
    // JPEG holds no transparency, so the picture is brought to a format without an alpha channel
    // first.
    if (!image.convertToFormat(QImage::Format_RGB32).save(target, "JPEG", 85)) return {};
    return target;
}

// Opens the file in a player that is never told to play, and waits for the first of three events:
// ready, failed or the time limit. Returns whole seconds, or 0 when the length could not be
// learned. The player lives in this coroutine's frame until the answer is there.
QCoro::Task<int> CustomerServiceChatPage::readVideoDuration(QString path) {
    std::shared_ptr<MediaPlayer> player = MediaPlayer::create();
    if (!player) co_return 0;
    auto outcome = std::make_shared<std::optional<int>>();
    auto done = std::make_shared<QPromise<int>>();
    QFuture<int> future = done->future();
    done->start();
    // More than one of the three events can happen, but a promise may be finished once. The shared
    // outcome lets the first call through and turns later ones into nothing.
    auto finish = [done, outcome](int seconds) {
        if (*outcome) return;
        *outcome = seconds;
        done->addResult(seconds);
        done->finish();
    };
    QObject::connect(player.get(), &MediaPlayer::ready, player.get(), [finish, raw = player.get()] {
        // Milliseconds are cut to whole seconds: 12900 gives 12, and a negative duration counts as
        // 0. The raw pointer is captured because a shared one, held by the player's own
        // connection, would keep the player alive for good.
        finish(int(std::max<qint64>(0, raw->duration()) / 1000));
    });
    QObject::connect(player.get(), &MediaPlayer::failed, player.get(),
                     [finish](const QString&) { finish(0); });
    // The player is the timer's context object, so the timer is dropped with it when the duration
    // is known early.
    QTimer::singleShot(kVideoDurationLimitMs, player.get(), [finish] { finish(0); });
    player->open(path);
    const int seconds = co_await future;
    co_return seconds;
}

// Goes from the action sheet to the file picker to the conversation. A cancelled sheet or picker
// ends quietly; a picker that fails, or a picture that cannot be prepared, shows an error.
QCoro::Task<> CustomerServiceChatPage::pickMedia() {
    if (conversation_->isSending() || selectionMode_) co_return;
    auto page = guardPage(this);
    const std::optional<int> choice = co_await page(showActionSheet(
        this, QString(), {QStringLiteral("从相册选择图片"), QStringLiteral("从相册选择视频")}));
    if (!choice) co_return;
    const bool picture = *choice == 0;
    std::optional<QString> picked;
    try {
        picked = co_await page(FilePicker::instance().pickFile(
            picture ? FileTypeGroup{QStringLiteral("图片"),
                                    {u"png"_qs, u"jpg"_qs, u"jpeg"_qs, u"gif"_qs, u"webp"_qs, u"bmp"_qs}}
                    : FileTypeGroup{QStringLiteral("视频"),
                                    {u"mp4"_qs, u"mov"_qs, u"webm"_qs, u"mkv"_qs, u"ogv"_qs, u"avi"_qs}}));
    } catch (const AppError&) {
        showError(kPickFailed);
        co_return;
    }
    if (!picked) co_return;
    if (picture) {
        const QString source = *picked;
        // Decoding and scaling a large picture would freeze the page, so it is done on a worker.
        // The conversation receives the smaller private copy, not the user's file.
        const QString prepared = co_await page([](QString file) -> QCoro::Task<QString> {
            co_return co_await QtConcurrent::run(&CustomerServiceChatPage::preparePicture, file);
        }(source));
        if (prepared.isEmpty()) {
            showError(kPickFailed);
            co_return;
        }
        co_await page(conversation_->addMediaMessage(QStringLiteral("image"), prepared));
        co_return;
    }
    // A video is added from its own path without a copy. An unknown duration arrives as 0 and does
    // not stop the message from being added.
    const int seconds = co_await page(readVideoDuration(*picked));
    co_await page(conversation_->addMediaMessage(QStringLiteral("video"), *picked, seconds));
}

// ---- voice recording ----

CsVoiceWave::CsVoiceWave(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("csVoiceWave"));
    setMinimumHeight(28);
    setMaximumSize(156, 28);
}

// Each bar is 0.85 radians further along the sine than the one before, so the row looks like a
// wave, and a louder level makes it taller. At level 0 the crest is 4 * 1 + 2 = 6 and the trough
// 2, raised to the minimum of 4; at level 1 the crest is 26 + 2 = 28, the full height.
double CsVoiceWave::barHeight(int i, double level, double phase) {
    return std::clamp((level * 22 + 4) * (std::sin(phase + i * 0.85) * 0.5 + 0.5) + 2, 4.0, 28.0);
}

void CsVoiceWave::setLevel(double level, double phase) {
    level_ = level;
    phase_ = phase;
    update();
}

void CsVoiceWave::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // 26 bars of 3 with 1.5 on each side: 156 wide, shrunk to fit.
    const double scale = std::min(1.0, width() / 156.0);
    const double left = (width() - 156.0 * scale) / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::kTeal);
    for (int i = 0; i < 26; ++i) {
        const double h = barHeight(i, level_, phase_);
        // At a width of 78 the scale is 0.5, so bar 1 starts at (6 + 1.5) * 0.5 = 3.75 and is 1.5
        // wide. Only the width shrinks; the height comes unscaled from barHeight() and is centred,
        // so the bar grows up and down alike.
        const QRectF bar(left + (i * 6 + 1.5) * scale, (height() - h) / 2, 3 * scale, h);
        p.drawRoundedRect(bar, 1.5 * scale, 1.5 * scale);
    }
}

// The three callbacks are the recorder's only way back to the page. Each does nothing while the
// page is not shown, so a voice message that finishes under another page is not added.
void CustomerServiceChatPage::setupVoice() {
    recorder_ = std::make_unique<VoiceRecorderHelper>();
    recorder_->onStateChanged = [this](bool recording) {
        if (!guardPage(this).shown()) return;
        // The one place that changes isRecording_, so the button and the row follow what the
        // recorder reports, not what the user pressed. Level and phase return to 0 at the end, and
        // the next recording starts from a still wave.
        isRecording_ = recording;
        if (!recording) {
            voiceLevel_ = 0;
            wavePhase_ = 0;
        }
        if (wave_) wave_->setLevel(voiceLevel_, wavePhase_);
        refresh();
    };
    recorder_->onLevel = [this](double level) {
        if (!guardPage(this).shown()) return;
        voiceLevel_ = level;
        // The wave moves on by 0.18 per level report, so it stands still when reports stop. Just
        // the wave is repainted; a full refresh() for each report would be far more work.
        wavePhase_ += 0.18;
        if (wave_) wave_->setLevel(voiceLevel_, wavePhase_);
    };
    recorder_->onRecorded = [this](const QString& path, int seconds) {
        if (!guardPage(this).shown()) return;
        spawn(conversation_->addVoiceMessage(path, seconds), this, [] {});
    };
}

QCoro::Task<> CustomerServiceChatPage::startVoiceRecording() {
    if (conversation_->isSending() || selectionMode_ || isRecording_ || voiceHoldActive_) co_return;
    input_->clearFocus();
    // Set before the first wait, so that a second press during the permission question is turned
    // away above, and so that a release in that time has something to clear.
    voiceHoldActive_ = true;
    auto page = guardPage(this);
    VoiceRecorderHelper* recorder = recorder_.get();
    const bool granted = co_await page(MicPermissionNotice::ensure(
        this, kCustomerServiceChatPageMicPurpose, [recorder]() { return recorder->requestPermission(); },
        kCustomerServiceChatPageMicScene));
    // The hold is ended here because no recording will follow. Left set, it would make the test at
    // the top refuse later presses until a release cleared it.
    if (!granted) {
        voiceHoldActive_ = false;
        showAppToast(this, kMicRefused);
        co_return;
    }
    // Let go while the permission was asked: nothing is recorded.
    if (!voiceHoldActive_) co_return;
    // Recording becomes visible through onStateChanged, not from here. The hold is tested once
    // more below because events may be handled while the recorder starts.
    recorder_->start();
    // Let go while the recorder started: stopped at once (under a second it is dropped).
    if (!voiceHoldActive_ && recorder_->isRecording()) recorder_->stop();
}

QCoro::Task<> CustomerServiceChatPage::stopVoiceRecording() {
    // Cleared even when nothing is being recorded yet: a start still waiting for the permission
    // sees it and gives up.
    voiceHoldActive_ = false;
    if (recorder_ && recorder_->isRecording()) recorder_->stop();
    co_return;
}

// ---- voice playback ----

void CustomerServiceChatPage::stopVoice() {
    if (player_) player_->pause();
    // The player is dropped even when no row is marked as playing, for after a normal end
    // playingKey_ is already 0 while the player is still held. The rows are laid out again only
    // when a mark is really removed.
    player_.reset();
    if (playingKey_ == 0) return;
    playingKey_ = 0;
    view_->doItemsLayout();
}

QCoro::Task<> CustomerServiceChatPage::togglePlayVoice(quint64 key) {
    const int index = conversation_->indexOfKey(key);
    if (index < 0) co_return;
    // A copy, because the conversation's list may change during the download and a reference into
    // it could then point to nothing.
    const CsChatMessage message = conversation_->messages().at(index);
    if (!message.audio || message.audio->isEmpty()) co_return;
    // A second tap on the playing voice, or on one still downloading, stops it. For a download,
    // clearing the key is enough: the wait below finds another key and returns.
    if (playingKey_ == key) {
        if (player_) player_->pause();
        playingKey_ = 0;
        view_->doItemsLayout();
        co_return;
    }
    // One voice at a time: any other message's playback ends before this one begins.
    stopVoice();
    auto page = guardPage(this);
    try {
        QString file;
        if (isTrustedRemoteAssetUrl(*message.audio)) {
            // The mark is set before the download, so the tap shows at once and a further tap can
            // cancel it.
            playingKey_ = key;
            view_->doItemsLayout();
            file = co_await page(fetchToPrivateCopy(
                *message.audio, QStringLiteral("cs_voice_") + QString::number(*message.serverId)));
            // During the download the user may have stopped this voice or started another. Going
            // on would put this player in the place of the newer one.
            if (playingKey_ != key) co_return;
        } else if (message.isUser() && !message.audio->startsWith(u"http")) {
            file = *message.audio;
        } else {
            // A service message whose voice is not at a trusted address: no local file is opened.
            throw AppError(QStringLiteral("语音地址不可信"));
        }
        player_ = MediaPlayer::create();
        if (!player_) throw AppError(QStringLiteral("媒体播放组件不可用"));
        MediaPlayer* player = player_.get();
        // The player opens its file in the background, so playing waits for ready. The signals are
        // connected before open(), so an early ready or failure is not missed.
        connect(player, &MediaPlayer::ready, this, [player] { player->play(); });
        connect(player, &MediaPlayer::failed, this, [this, player, key](const QString& error) {
            // A signal may still come from a player that has since been replaced. Comparing with
            // the current player keeps an old failure from stopping the new voice or showing an
            // error for it.
            if (player_.get() != player) return;
            Logger::logError(QStringLiteral("❌ 语音播放失败: ") + error);
            if (playingKey_ == key) stopVoice();
            showError(kVoiceFailed);
        });
        connect(player, &MediaPlayer::changed, this, [this, player, key] {
            // The end of the playback clears the mark.
            if (player_.get() != player || player->isPlaying() || player->duration() <= 0) return;
            // changed also comes for a pause or while loading, so being stopped is not enough. The
            // position must have reached a known duration; a duration of 0 or less is turned away
            // above, as 0 >= 0 would otherwise look like the end.
            if (player->position() >= player->duration() && playingKey_ == key) {
                playingKey_ = 0;
                view_->doItemsLayout();
            }
        });
        // Repeats the mark for the local file branch, which has not set it yet.
        playingKey_ = key;
        view_->doItemsLayout();
        player->open(file);
    } catch (const OwnerGone&) {
        // The page being gone is not a playback failure. It must pass the general handler below,
        // which would touch the page's members and show a message.
        throw;
    } catch (const std::exception& e) {
        Logger::logError(QStringLiteral("❌ 语音播放失败: ") + errorText(e));
        // Only this voice is stopped. If another was started in the meantime, playingKey_ holds
        // its key and it plays on.
        if (playingKey_ == key) stopVoice();
        showError(kVoiceFailed);
    }
}

// ---- pictures and videos ----

QCoro::Task<> CustomerServiceChatPage::openPicture(int position) {
    const CsChatMessage* m = model_->message(position);
    if (!m) co_return;
    // Taken as a copy before the first wait; the message pointer is not used after it, since the
    // list may change while the picture downloads.
    const QString source = CsChatDelegate::pictureSource(*m);
    auto page = guardPage(this);
    QString file = source;
    if (isTrustedRemoteAssetUrl(source)) {
        try {
            // The preview opens local files, so a remote picture is first fetched into a private
            // copy. A failed download leaves an empty path instead of ending here, and the user
            // still sees the preview.
            file = co_await page(fetchToPrivateCopy(source, QStringLiteral("cs_picture")));
        } catch (const AppError&) {
            file.clear();
        }
    }
    // An untrusted address or an unreadable file shows the preview's own placeholder.
    co_await page(showInAppImagePreview(this, file));
}

QCoro::Task<> CustomerServiceChatPage::openVideo(int position) {
    const CsChatMessage* m = model_->message(position);
    if (!m || !m->video || m->video->isEmpty()) co_return;
    auto page = guardPage(this);
    // The address decides first and the sender second: a trusted address is played for either
    // side, and a local path is opened only for the user's own message.
    if (isTrustedRemoteAssetUrl(*m->video)) {
        co_await page(showMessageVideoDialog(this, *m->video));
    } else if (m->isUser()) {
        co_await page(showLocalVideoDialog(this, *m->video));
    } else {
        // A service message's video off the trusted host: the player's failed state, nothing opened.
        co_await page(showMessageVideoDialog(this, QString()));
    }
}

// ---- the menu, selection, deletion ----

QCoro::Task<> CustomerServiceChatPage::showMessageMenu(int position) {
    const CsChatMessage* m = model_->message(position);
    if (!m) co_return;
    // Key and text are taken before the sheet opens, because the message may be changed or deleted
    // while the user chooses, and the pointer would then be stale.
    const quint64 key = m->key;
    const QString content = cs_chat::messageContent(*m);
    auto page = guardPage(this);
    // "删除" in red, once the sheet stands.
    QTimer::singleShot(0, this, [this] {
        // The sheet is searched for from the window down, because it is not among this page's own
        // members. The timer fires while the wait below has the sheet open; the row is found by
        // its label, so that label must match the one in the list below.
        for (QPushButton* row : window()->findChildren<QPushButton*>(QStringLiteral("sheetAction")))
            if (row->text() == u"删除") setStyleProperty(row, "destructive", true);
    });
    const std::optional<int> choice = co_await page(
        showActionSheet(this, QString(),
                        {QStringLiteral("复制"), QStringLiteral("选择文字"), QStringLiteral("多选"),
                         QStringLiteral("分享"), QStringLiteral("删除")}));
    if (!choice) co_return;
    // The numbers follow the order of the labels handed to the sheet: 0 copies, 1 selects text, 2
    // starts the selection, 3 shares and 4 deletes. Adding or moving a label means changing the
    // cases with it.
    switch (*choice) {
        case 0:
            QGuiApplication::clipboard()->setText(content);
            showAppToast(this, QStringLiteral("已复制到剪贴板"), {.duration = std::chrono::seconds(1)});
            break;
        case 1:
            co_await page(showSelectableTextDialog(this, content));
            break;
        case 2:
            enterSelection(position);
            break;
        case 3:
            co_await page(shareSingleMessage(key));
            break;
        case 4:
            deleteMessage(key);
            break;
        default:
            break;
    }
}

void CustomerServiceChatPage::enterSelection(int position) {
    selectionMode_ = true;
    // Replaces any earlier selection, so the mode begins with exactly the row the menu was opened
    // on.
    selected_ = {position};
    refresh();
    view_->doItemsLayout();
}

void CustomerServiceChatPage::toggleSelection(int position) {
    // remove() tells whether the row was selected, so one call both tests and deselects. Taking
    // away the last row leaves selection mode: with rows 2 and 5 selected, toggling 2 and then 5
    // brings the input bar back.
    if (selected_.remove(position)) {
        if (selected_.isEmpty()) selectionMode_ = false;
    } else {
        selected_.insert(position);
    }
    refresh();
    view_->doItemsLayout();
}

void CustomerServiceChatPage::exitSelection() {
    selectionMode_ = false;
    // The rows are cleared together with the mode, so the next selection does not begin with old
    // row numbers.
    selected_.clear();
    refresh();
    view_->doItemsLayout();
}

QString CustomerServiceChatPage::recordingFolder() const {
    return privateTempDir();
}

void CustomerServiceChatPage::deleteMessage(quint64 key) {
    if (!guardPage(this).shown()) return;
    // Playback ends while the message still exists, so its file is no longer being played when the
    // conversation deletes it.
    if (playingKey_ == key) stopVoice();
    conversation_->deleteMessage(key, {recordingFolder()});
}

QCoro::Task<> CustomerServiceChatPage::confirmClearAll() {
    if (conversation_->messages().isEmpty()) co_return;
    auto page = guardPage(this);
    const bool confirmed = co_await page(
        showConfirmDialog(this, {.title = QStringLiteral("清空对话"),
                                 .message = QStringLiteral("确定要清空所有对话记录吗？此操作不可撤销。"),
                                 .confirmText = QStringLiteral("清空"),
                                 .destructive = true,
                                 .confirmKey = QStringLiteral("csClearConfirm")}));
    if (!confirmed) co_return;
    // Playback goes on while the question is open and stops only after the user agrees, before the
    // messages go away.
    stopVoice();
    co_await page(conversation_->clearAll());
}

// ---- scrolling and notices ----

void CustomerServiceChatPage::scrollToMessage(int position) {
    if (position < 0 || position >= model_->rowCount()) return;
    const QModelIndex index = model_->index(position);
    const QRect rect = view_->visualRect(index);
    if (!rect.isValid()) return;
    QScrollBar* bar = view_->verticalScrollBar();
    // The row's top is measured from the top of the viewport, so adding it to the scroll value
    // brings the row there. At value 500 a row at 120 gives 620, and one at -80 gives 420. The
    // clamp covers rows near the end, which cannot reach the top.
    animateScroll(bar, std::clamp(bar->value() + rect.top(), bar->minimum(), bar->maximum()),
                  QEasingCurve::InOutCubic);
}

void CustomerServiceChatPage::scrollToBottom() {
    // Waits one turn of the event loop, so that a row just added has been laid out and counts in
    // the bar's maximum. Read at once, the maximum would stop the scroll short of the new message.
    QTimer::singleShot(0, this, [this] {
        QScrollBar* bar = view_->verticalScrollBar();
        // Kept so that relayoutLater() can move the target while the scroll runs.
        toEnd_ = animateScroll(bar, bar->maximum(), QEasingCurve::OutCubic);
    });
}

void CustomerServiceChatPage::relayoutLater() {
    // Many pictures may finish in one turn. The first queues the layout and the others find the
    // flag set, so ten arrivals cost one layout.
    if (relayoutQueued_) return;
    relayoutQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the layout, so that a picture or measurement reported while it runs
        // queues another one instead of being lost.
        relayoutQueued_ = false;
        // The list keeps its place: at its end, on its way there, or with its top row where it was.
        QScrollBar* bar = view_->verticalScrollBar();
        // Place and top row are read before the layout, which changes the maximum and the rows'
        // positions. Afterwards a list that had been at its end could no longer be told from one
        // that had not.
        const bool atEnd = bar->value() >= bar->maximum();
        const QModelIndex top = view_->indexAt(QPoint(view_->viewport()->width() / 2, 0));
        const int topBefore = top.isValid() ? view_->visualRect(top).top() : 0;
        // If the top row stood at -30 before and at 90 after, rows above it grew by 120, and the
        // value is raised by 120 so that the row stays where the user was reading. A running
        // scroll to the end gets the new maximum instead, as setting the value would fight with
        // it.
        view_->doItemsLayout();
        if (toEnd_ && toEnd_->state() == QAbstractAnimation::Running)
            toEnd_->setEndValue(bar->maximum());
        else if (atEnd)
            bar->setValue(bar->maximum());
        else if (top.isValid())
            bar->setValue(bar->value() + view_->visualRect(top).top() - topBefore);
    });
}

void CustomerServiceChatPage::scrollToTop() {
    animateScroll(view_->verticalScrollBar(), 0, QEasingCurve::InOutCubic);
}

void CustomerServiceChatPage::showError(const QString& text) {
    // Errors may arrive from work that ends after the user has moved on. They are dropped then, so
    // no toast appears over another page.
    if (!guardPage(this).shown()) return;
    showAppToast(this, text, {.duration = std::chrono::seconds(2)});
}
QCoro::Task<> CustomerServiceChatPage::shareConversation() {
    // A copy, held by the capture lambda as well: the image is made only if the user chooses it,
    // and by then new messages may have changed the conversation. Text and image thus show the
    // same messages.
    const QList<CsChatMessage> messages = conversation_->messages();
    if (messages.isEmpty()) co_return;
    co_await shareAsTextOrImage(this, QStringLiteral("分享全部对话"),
                                message_share::csConversationShareText(messages),
                                [this, messages] { return captureConversationShareImage(messages); });
}

QCoro::Task<> CustomerServiceChatPage::shareSelected() {
    QList<int> positions(selected_.begin(), selected_.end());
    // A QSet has no order, so the rows are sorted to share the messages as they stand in the chat.
    // Rows 7, 2 and 5 are shared as 2, 5, 7.
    std::sort(positions.begin(), positions.end());
    const QList<CsChatMessage>& all = conversation_->messages();
    QList<CsChatMessage> messages;
    for (const int i : positions)
        if (i >= 0 && i < all.size()) messages << all.at(i);
    if (messages.isEmpty()) co_return;
    co_await shareAsTextOrImage(this, QStringLiteral("分享所选消息"),
                                message_share::csSelectedShareText(messages),
                                [this, messages] { return captureConversationShareImage(messages); });
}

QCoro::Task<> CustomerServiceChatPage::shareSingleMessage(quint64 key) {
    // Finds the message by key, and shares nothing if it has been deleted. The share text and the
    // one-message list are made before the wait, and the loop is left right after it, so the list
    // is not walked further when it may have changed.
    for (const CsChatMessage& message : conversation_->messages()) {
        if (message.key != key) continue;
        const QList<CsChatMessage> one{message};
        co_await shareAsTextOrImage(this, QStringLiteral("分享本条消息"),
                                    message_share::csSingleShareText(message),
                                    [this, one] { return captureConversationShareImage(one); });
        co_return;
    }
}

QCoro::Task<std::optional<QString>> CustomerServiceChatPage::captureConversationShareImage(
    QList<CsChatMessage> messages) {
    // Builds the card widget from the messages and renders it to a picture. Returns nothing when
    // there are no messages, when no card builder is registered in AiPages, or when building
    // fails, which is also logged.
    if (messages.isEmpty()) co_return std::nullopt;
    std::unique_ptr<QWidget> card;
    if (!AiPages::shareCard) co_return std::nullopt;
    try {
        QList<AiChatShareEntry> entries;
        QList<int> costs;
        for (const CsChatMessage& message : messages) {
            AiChatShareEntry entry;
            entry.role = message.role;
            entry.content = cs_chat::messageContent(message);
            entry.time = message.time;
            // Only the user's own pictures, held as local files: a service message's "image" is
            // the service's text and could name any local file.
            if (message.isUser() && (message.type == u"image" || message.type == u"mixed") && message.image &&
                !message.image->isEmpty() && !message.image->startsWith(QStringLiteral("http")) &&
                QFileInfo(*message.image).isFile())
                entry.imagePath = message.image;
            // costs and entries grow together, so an index returned by pickShareEntries() is valid
            // for both. Each entry is measured as if it were alone on a card.
            costs << estimateAiChatShareCardHeight({entry}) - 132;
            entries << entry;
        }
        const ShareEntryPick pick = pickShareEntries(costs, true);
        AiChatShareCardContent content;
        for (const int i : pick.taken) content.entries << entries.at(i);
        // The entries that did not fit are counted, not silently dropped, and the number goes to
        // the card along with the ones that were taken.
        content.omittedCount = pick.omitted;
        content.keepLatest = true;
        content.headerAsset = kCsPicture;
        content.peerAvatarAsset = kCsPicture;
        content.title = QStringLiteral("人工客服");
        content.subtitle = QStringLiteral("客服对话分享");
        content.footerText = QStringLiteral("—— 来自「青禾簿」人工客服 ——");
        content.peerName = QStringLiteral("人工客服");
        // The builder returns a bare pointer, which the unique_ptr owns from here on. Ownership
        // then moves into the capture below.
        card.reset(AiPages::shareCard(std::move(content)));
    } catch (const std::exception& e) {
        Logger::logError(QStringLiteral("生成客服对话分享图片失败"), {.error = errorText(e)});
        co_return std::nullopt;
    }
    co_return co_await captureShareImagePng(QStringLiteral("csShareCard"), std::move(card), this,
                                            QStringLiteral("moss_tally_cs_share"));
}
