/*
 * Builds and drives the chat page of the AI assistant: the message list, the strip of queued
 * items, the input bar with voice recording, and the selection mode used for sharing. The
 * conversation, the input object and the voice object own the work and report through signals;
 * refresh() then copies their state into the row state, the model and the widgets, so a change of
 * state is shown by calling it. The stored messages are read only after the first frame. Row
 * heights are partly estimated, so scrolling lays rows out as they come near and corrects the
 * scroll position. Waiting work runs in coroutines, which check that the page still exists before
 * they touch it again.
 */
#include "ui/ai/ai_chat_page.h"

#include "base/app_paths.h"
#include "base/logger.h"
#include "base/spawn.h"
#include "core/ai/chat/ai_chat_input.h"
#include "core/ai/chat/ai_conversation.h"
#include "core/ai/chat/chat_cache_manager.h"
#include "core/ai/content/ai_chat_share.h"
#include "core/ai/content/ai_content_label.h"
#include "core/foundation/files/file_opener.h"
#include "core/foundation/session/login_manager.h"
#include "core/recognition/tts_helper.h"
#include "platform/app_lifecycle.h"
#include "platform/file_picker.h"
#include "ui/ai/ai_chat_share_card.h"
#include "ui/ai/ai_chat_voice.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/bundled_picture.h"
#include "ui/kit/chat_list_view.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/image_preview_dialog.h"
#include "ui/kit/list_swipe_to_delete.h"
#include "ui/kit/load_state_stack.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/share_flow.h"
#include "ui/kit/share_image_capture.h"
#include "ui/kit/style_sheets.h"
#include "ui/kit/ui_kit.h"
#include "ui/ports/recognition_pages.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Posted by the constructor below a paint request's priority: the reads start after the first frame.
const QEvent::Type kStartReadsEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// One hold time serves both the send button and the message bubbles.
constexpr int kLongPressMs = 500;
constexpr int kAiChatPageScrollMs = 300;
// The strip beside the bubbles that holds the 36 px buttons to the top and to the end.
constexpr int kAiChatButtonStrip = 52;

// Sets a property the style sheet selects by, polishing again only when it changed.
void aiChatPageRestyle(QWidget* widget, const char* name, const QVariant& value) {
    if (widget->property(name) != value) setStyleProperty(widget, name, value);
}

// The button is returned without a parent, so the caller has to put it in a layout or call
// setParent() to give it an owner. The icon takes two thirds of the side in whole pixels: 36 gives
// 24, and 40 gives 26.
QToolButton* iconButton(const char* icon, const QString& name, const QColor& color, int size = 36) {
    auto* button = new QToolButton();
    button->setObjectName(name);
    button->setIcon(material_icons::icon(icon, color));
    button->setIconSize(QSize(size * 2 / 3, size * 2 / 3));
    button->setFixedSize(size, size);
    button->setCursor(Qt::PointingHandCursor);
    button->setProperty("aiIcon", true);
    return button;
}

// Also made without a parent; the layout it is added to hands it to the widget that layout belongs
// to.
QPushButton* aiChatPageTextButton(const QString& text, const QString& name) {
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setProperty("aiText", true);
    return button;
}

// Canonical paths have their links and ".." resolved, so a path that only looks as if it lay in
// the folder does not pass. They are empty for what does not exist, and then the answer is no. The
// added slash keeps a sibling with the same beginning out: "/a/voice2/x" does not start with
// "/a/voice/".
bool insideFolder(const QString& path, const QString& folder) {
    const QString file = QFileInfo(path).canonicalFilePath();
    const QString root = QFileInfo(folder).canonicalFilePath();
    return !file.isEmpty() && !root.isEmpty() && file.startsWith(root + u'/');
}

// The message menu: one row per entry with its icon; "删除" in red.
class MessageMenuSheet : public AppDialog {
public:
    // The choice leaves the sheet as the dialog's result, 100 plus the entry's number. QDialog
    // itself uses 0 for rejected and 1 for accepted, so showMessageMenu() can take whatever is
    // below 100 as no choice.
    MessageMenuSheet(QWidget* parent, const QList<AiMessageMenuEntry>& entries)
        : AppDialog(parent, Placement::bottomSheet,
                    {.dismissOnOutsideClick = true, .escapeDismisses = true}) {
        setObjectName(QStringLiteral("aiMessageMenu"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(8, 12, 8, 12);
        layout->setSpacing(0);
        for (const AiMessageMenuEntry entry : entries) {
            const bool remove = entry == AiMessageMenuEntry::remove;
            const QColor color = remove ? AppColors::kError : kAiAccent;
            // An entry that is not named in this chain gets the delete icon, so a new kind of
            // entry needs its own line here.
            const char* icon = entry == AiMessageMenuEntry::copy           ? "content_copy"
                               : entry == AiMessageMenuEntry::selectText   ? "text_fields"
                               : entry == AiMessageMenuEntry::multiSelect  ? "checklist"
                               : entry == AiMessageMenuEntry::share        ? "share"
                               : entry == AiMessageMenuEntry::retranscribe ? "graphic_eq"
                                                                           : "delete";
            auto* row = new QPushButton(material_icons::icon(icon, color), aiMessageMenuLabel(entry));
            row->setObjectName(QStringLiteral("aiMenu_") + aiMessageMenuLabel(entry));
            row->setIconSize(QSize(22, 22));
            row->setFlat(true);
            row->setCursor(Qt::PointingHandCursor);
            row->setProperty("aiSheetRow", true);
            row->setProperty("destructive", remove);
            // The entry is captured by value, since the loop variable is gone when the row is
            // clicked.
            connect(row, &QPushButton::clicked, this, [this, entry] { done(100 + int(entry)); });
            layout->addWidget(row);
        }
    }
};

// "选择文字": the text, selectable, in a box at most 400 px high; only "关闭" closes it.
class TextSelectionDialog : public AppDialog {
public:
    TextSelectionDialog(QWidget* parent, const QString& text)
        : AppDialog(parent, Placement::centered, {.dismissOnOutsideClick = false, .escapeDismisses = true}) {
        setObjectName(QStringLiteral("aiTextSelection"));
        setPreferredWidth(420);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(20, 16, 20, 12);
        auto* header = new QLabel(QStringLiteral("选择文字"));
        header->setObjectName(QStringLiteral("aiTextSelectionTitle"));
        layout->addWidget(header);
        auto* box = new QTextBrowser();
        box->setObjectName(QStringLiteral("aiSelectableText"));
        box->setPlainText(text);
        box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        box->setFrameShape(QFrame::NoFrame);
        // The box follows its text between two limits: a text 100 high gives 112, a single short
        // line gives at least 40, and a text 1000 high gives 400 and scrolls inside the box.
        const int height = int(box->document()->size().height()) + 12;
        box->setFixedHeight(std::clamp(height, 40, 400));
        layout->addWidget(box);
        auto* close = aiChatPageTextButton(QStringLiteral("关闭"), QStringLiteral("aiTextSelectionClose"));
        connect(close, &QPushButton::clicked, this, &QDialog::accept);
        layout->addWidget(close, 0, Qt::AlignRight);
    }
};

// The picture button's sheet: a drag handle and the one entry "从相册选择".
class PictureSourceSheet : public AppDialog {
public:
    explicit PictureSourceSheet(QWidget* parent)
        : AppDialog(parent, Placement::bottomSheet,
                    {.dismissOnOutsideClick = true, .escapeDismisses = true}) {
        setObjectName(QStringLiteral("aiPictureSheet"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(8, 8, 8, 16);
        layout->setSpacing(8);
        auto* handle = new QWidget();
        handle->setFixedSize(36, 4);
        handle->setAttribute(Qt::WA_StyledBackground);
        handle->setObjectName(QStringLiteral("aiSheetHandle"));
        layout->addWidget(handle, 0, Qt::AlignHCenter);
        auto* gallery =
            new QPushButton(material_icons::icon("photo_library", kAiAccent), QStringLiteral("从相册选择"));
        gallery->setObjectName(QStringLiteral("aiPickGallery"));
        gallery->setIconSize(QSize(22, 22));
        gallery->setFlat(true);
        gallery->setCursor(Qt::PointingHandCursor);
        gallery->setProperty("aiSheetRow", true);
        // pickImageForRecognition() compares the result with this same 100; another way of closing
        // the sheet counts as no choice.
        connect(gallery, &QPushButton::clicked, this, [this] { done(100); });
        layout->addWidget(gallery);
    }
};

// The side in the page's own pixels; the picture behind it is decoded at 64, twice as much.
constexpr int kAiChatPageThumb = 32;
const QColor kQueueBrown{0x8A, 0x5A, 0x12};

// A chip's thumbnail: the picture scaled to fill the square (2x for sharp screens) and cropped to
// its middle; null when it cannot be read. Runs on a worker.
QImage decodeChipThumbnail(const QString& path) {
    QImageReader reader(path);
    // Turns the picture as its orientation tag says. The size read below is the one before
    // turning, which does no harm here: a picture that covers a square still covers it after a
    // quarter turn.
    reader.setAutoTransform(true);
    const int side = kAiChatPageThumb * 2;
    const QSize size = reader.size();
    // Asking for the small size up front lets the decoder avoid building the full picture: 4000 x
    // 3000 is asked for as 85 x 64. A format that cannot tell its size beforehand is read whole
    // and scaled afterwards.
    if (size.isValid() && size.width() > 0 && size.height() > 0)
        reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatioByExpanding));
    QImage image = reader.read();
    if (image.isNull()) return {};
    // Brings a picture that was read whole down to size as well. With 85 x 64 the cut below then
    // starts 10 pixels from the left and 0 from the top, which leaves the middle 64 x 64.
    image = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side);
}

}  // namespace

AiVoiceWave::AiVoiceWave(QWidget* parent) : QWidget(parent), animation_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("aiVoiceWave"));
    // Start and goal are equal at first, so the bars are drawn at rest whatever the progress is.
    for (int i = 0; i < kAiWaveBars; ++i) {
        from_.append(aiWaveBarHeight(0, 0, i));
        targets_.append(from_.last());
    }
    // setLevel() starts this anew for each level. A level that comes before the 70 ms are over
    // finds the bars on their way, which is why it works out where they are drawn at that moment.
    animation_->setDuration(70);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        progress_ = v.toDouble();
        update();
    });
    setMinimumSize(sizeHint());
}

void AiVoiceWave::setLevel(double level, double phase) {
    // Each bar starts from where it is drawn now.
    for (int i = 0; i < kAiWaveBars; ++i) {
        // Has to come before the goal and the progress are overwritten, as it needs the old values
        // of both. A bar halfway from 10 to 20 goes on from 15, without a jump.
        from_[i] = from_.at(i) + (targets_.at(i) - from_.at(i)) * progress_;
        targets_[i] = aiWaveBarHeight(level, phase, i);
    }
    progress_ = 0;
    // Starting an animation that is already running does nothing, so it is stopped first to make
    // it begin at 0 again.
    animation_->stop();
    animation_->start();
}

void AiVoiceWave::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kAiAccent);
    // Each bar fills the middle half of its share of the width: with a step of 8 there are 2
    // pixels of gap, 4 of bar and 2 of gap. The bars stand centred in the height and grow both
    // ways.
    const double step = double(width()) / kAiWaveBars;
    for (int i = 0; i < kAiWaveBars; ++i) {
        const double h = from_.at(i) + (targets_.at(i) - from_.at(i)) * progress_;
        const QRectF bar(i * step + step * 0.25, (height() - h) / 2, step * 0.5, h);
        p.drawRoundedRect(bar, 1.5, 1.5);
    }
}

AiChatPage::AiChatPage(QString phone, int refreshTick, LoginManager& loginManager,
                       std::function<void()> onAvatarTap, QWidget* parent)
    : QWidget(parent),
      phone_(std::move(phone)),
      refreshTick_(refreshTick),
      login_(loginManager),
      onAvatarTap_(std::move(onAvatarTap)),
      conversation_(std::make_unique<AiConversation>(loginManager)) {
    // Its own part of the style, before any of its widgets is styled.
    StyleSheets::applyTo(this);
    // Comes before anything else can work with the conversation, while its messages have not been
    // read from the cache yet.
    conversation_->holdSavesUntilLoaded();
    // The input object works on the conversation by reference, so the conversation has to exist
    // first.
    chatInput_ = std::make_unique<AiChatInput>(*conversation_, loginManager);
    setObjectName(QStringLiteral("aiChatPage"));
    // A subclass of QWidget does not draw the background from its style sheet unless this
    // attribute is set.
    setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The parts top down, each added to the column once built: the widgets, the timers of the
    // list, the voice and the conversation wired to them, the sharing, then the first frame.
    buildTitleBar(column);
    buildMessageArea(column);
    buildSelectionBar(column);
    buildQueueStrip(column);
    buildInputBar(column);
    makeListTimers();
    // The wiring uses the buttons and the wave built above, and startAfterFirstFrame() ends in a
    // refresh() that touches the widgets of all the parts and the spinner's timer. That is why the
    // building comes first and the start last.
    wireVoice();
    connectConversation();
    connectSharing();
    startAfterFirstFrame();
}

void AiChatPage::buildTitleBar(QVBoxLayout* column) {
    auto* bar = new QWidget();
    bar->setObjectName(QStringLiteral("aiTitleBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedHeight(52);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(12, 0, 8, 0);
    avatar_ = new QLabel();
    avatar_->setFixedSize(32, 32);
    QPixmap picture = bundledPicture(QStringLiteral(":/ai_avatar.png"));
    if (picture.isNull()) {
        picture = QPixmap(64, 64);
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kAiAccent);
        p.drawRoundedRect(0, 0, 64, 64, 12, 12);
        material_icons::paint(p, QRectF(14, 14, 36, 36), "auto_awesome", Qt::white);
    }
    // With a ratio of 2 the 64 picture pixels fill the 32 px label, one to one on a screen of
    // double density.
    picture.setDevicePixelRatio(2);
    avatar_->setPixmap(picture.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    barRow->addWidget(avatar_);
    title_ = new QLabel(QStringLiteral("AI 助手"));
    title_->setObjectName(QStringLiteral("aiTitle"));
    barRow->addWidget(title_, 1);
    // All three buttons sit in the row from the start and refresh() decides which are seen: cancel
    // during a selection, the other two outside it and only when there are messages.
    cancelButton_ = aiChatPageTextButton(QStringLiteral("取消"), QStringLiteral("aiSelectionCancel"));
    shareButton_ = aiChatPageTextButton(QStringLiteral("分享"), QStringLiteral("aiShareAll"));
    clearButton_ = aiChatPageTextButton(QStringLiteral("清空对话"), QStringLiteral("aiClearAll"));
    for (QPushButton* b : {cancelButton_, shareButton_, clearButton_}) barRow->addWidget(b);
    connect(cancelButton_, &QPushButton::clicked, this, &AiChatPage::leaveSelection);
    connect(shareButton_, &QPushButton::clicked, this, &AiChatPage::shareConversationRequested);
    connect(clearButton_, &QPushButton::clicked, this, [this] {
        // The page is passed as a parameter rather than captured. A coroutine copies its
        // parameters into its own frame, while the captures belong to the temporary lambda, which
        // is gone once the coroutine has been suspended.
        spawn(
            [](QPointer<AiChatPage> page) -> QCoro::Task<bool> {
                // With nothing to clear the question is not asked, and the answer counts as no.
                if (!page || page->conversation().messages().isEmpty()) co_return false;
                co_return co_await showConfirmDialog(
                    page, {.title = QStringLiteral("清空对话"),
                           .message = QStringLiteral("确定要清空所有对话记录吗？此操作不可撤销。"),
                           .confirmText = QStringLiteral("清空"),
                           .cancelText = QStringLiteral("取消"),
                           .destructive = true});
            }(this),
            this,
            [this](bool yes) {
                if (yes) conversation_->clearAll();
            });
    });
    column->addWidget(bar);
}

void AiChatPage::buildMessageArea(QVBoxLayout* column) {
    view_ = new ChatListView(kAiChatButtonStrip);
    view_->setObjectName(QStringLiteral("aiMessageList"));
    view_->setFrameShape(QFrame::NoFrame);
    view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view_->setSelectionMode(QAbstractItemView::NoSelection);
    // Bubbles differ in height, so the view may not take the first row's size for all of them.
    view_->setUniformItemSizes(false);
    view_->setResizeMode(QListView::Adjust);
    view_->setMouseTracking(true);
    model_ = new AiChatListModel(*conversation_, this);
    view_->setModel(model_);
    // The delegate reads rowState_ in place. Changing what a row shows therefore takes two steps:
    // write the state, then repaint the viewport.
    delegate_ = new AiMessageDelegate(*model_, rowState_, this);
    view_->setItemDelegate(delegate_);
    swipe_ =
        new ListSwipeToDelete(view_, QStringLiteral("删除消息"), QStringLiteral("确定要删除这条消息吗？"));
    delegate_->setSwipe(swipe_);
    // The persistent index follows its row while the question is open. The message's id is looked
    // up only after the answer, since deleteMessage() works with ids and not with positions.
    connect(swipe_, &ListSwipeToDelete::deleteConfirmed, this, [this](const QPersistentModelIndex& row) {
        if (const AiChatMessage* m = model_->messageAt(row.row())) deleteMessage(m->id);
    });
    connect(delegate_, &AiMessageDelegate::pictureReady, view_->viewport(), qOverload<>(&QWidget::update));
    // In an item view the mouse events go to the viewport, not to the view itself, so the clicks,
    // long presses and double clicks of eventFilter() depend on this line.
    view_->viewport()->installEventFilter(this);
    area_ = new LoadStateStack(
        view_, {.emptyText = QStringLiteral("开始和 AI 助手对话吧"), .emptyKey = QStringLiteral("aiEmpty")});
    upButton_ = iconButton("arrow_upward", QStringLiteral("aiScrollTop"), kAiAccent);
    downButton_ = iconButton("arrow_downward", QStringLiteral("aiScrollBottom"), kAiAccent);
    // The two buttons float over the list and belong to no layout; the view places them in the
    // strip kept free beside the bubbles.
    for (QToolButton* b : {upButton_, downButton_}) b->setParent(view_);
    view_->keepInStrip({downButton_, upButton_}, 12, 8);
    // No goal function is given, because the top is 0 whatever heights the rows turn out to have.
    // The end is different, see scrollToBottom().
    connect(upButton_, &QToolButton::clicked, this, [this] { animateScrollTo(0, false); });
    // Scrolling brings rows into view whose heights were only estimated; this gets them laid out
    // for real.
    connect(view_->verticalScrollBar(), &QScrollBar::valueChanged, this, &AiChatPage::layOutRowsInView);
    // After the layout that changed the range, not inside it.
    connect(view_->verticalScrollBar(), &QScrollBar::rangeChanged, this, &AiChatPage::layOutRowsInView,
            Qt::QueuedConnection);
    // While layingOut_ is set, the code that set it does the new layout itself. Without the check
    // each height it settles would start another layout inside the running one.
    connect(delegate_, &AiMessageDelegate::rowHeightsChanged, this, [this] {
        if (!layingOut_) relayoutKeepingPlace();
    });
    connect(downButton_, &QToolButton::clicked, this, &AiChatPage::scrollToBottom);
    column->addWidget(area_, 1);
}

void AiChatPage::buildSelectionBar(QVBoxLayout* column) {
    selectionBar_ = new QWidget();
    selectionBar_->setObjectName(QStringLiteral("aiSelectionBar"));
    selectionBar_->setAttribute(Qt::WA_StyledBackground);
    auto* selectionRow = new QHBoxLayout(selectionBar_);
    selectionRow->setContentsMargins(16, 8, 12, 8);
    auto* checklist = new QLabel();
    checklist->setPixmap(material_icons::icon("checklist", kAiAccent).pixmap(22, 22));
    selectionRow->addWidget(checklist);
    selectionCount_ = new QLabel();
    selectionCount_->setObjectName(QStringLiteral("aiSelectionCount"));
    selectionRow->addWidget(selectionCount_, 1);
    selectionShare_ = new QPushButton(QStringLiteral("分享"));
    selectionShare_->setObjectName(QStringLiteral("aiShareSelected"));
    selectionRow->addWidget(selectionShare_);
    connect(selectionShare_, &QPushButton::clicked, this, [this] {
        // Keeps an empty selection from starting a share, whatever the button's state is.
        if (!selection_.indexes.isEmpty()) emit shareSelectedRequested();
    });
    column->addWidget(selectionBar_);
}

void AiChatPage::buildQueueStrip(QVBoxLayout* column) {
    queueStrip_ = new QWidget();
    queueStrip_->setObjectName(QStringLiteral("aiQueueStrip"));
    queueStrip_->setAttribute(Qt::WA_StyledBackground);
    auto* stripColumn = new QVBoxLayout(queueStrip_);
    stripColumn->setContentsMargins(12, 6, 12, 6);
    stripColumn->setSpacing(4);
    auto* summaryRow = new QHBoxLayout();
    summaryRow->setSpacing(6);
    auto* summaryIcon = new QLabel();
    summaryIcon->setPixmap(material_icons::icon("checklist", kQueueBrown).pixmap(16, 16));
    summaryRow->addWidget(summaryIcon);
    queueSummary_ = new QLabel();
    queueSummary_->setObjectName(QStringLiteral("aiQueueSummary"));
    queueSummary_->setWordWrap(true);
    summaryRow->addWidget(queueSummary_, 1);
    stripColumn->addLayout(summaryRow);
    buildChipRow(stripColumn);
    column->addWidget(queueStrip_);
}

void AiChatPage::buildChipRow(QVBoxLayout* stripColumn) {
    chipScroll_ = new QScrollArea();
    chipScroll_->setObjectName(QStringLiteral("aiQueueChips"));
    chipScroll_->setFrameShape(QFrame::NoFrame);
    // The chip row is 56 high; a thin scroll bar below it keeps clear of the chips.
    chipScroll_->setFixedHeight(56 + 6);
    // Lets the chip row grow to the full width, so the stretch at its end has room to push the
    // chips to the left.
    chipScroll_->setWidgetResizable(true);
    chipScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    chipRow_ = new QWidget();
    chipRow_->setObjectName(QStringLiteral("aiQueueChipRow"));
    auto* chipLayout = new QHBoxLayout(chipRow_);
    chipLayout->setContentsMargins(0, 0, 0, 0);
    chipLayout->setSpacing(14);
    // The stretch stays the last item of this layout for good. rebuildQueueStrip() counts on it:
    // it takes items from the front until one is left and inserts the new chips before it.
    chipLayout->addStretch(1);
    chipScroll_->setWidget(chipRow_);
    stripColumn->addWidget(chipScroll_);
}

void AiChatPage::buildInputBar(QVBoxLayout* column) {
    inputBar_ = new QWidget();
    inputBar_->setObjectName(QStringLiteral("aiInputBar"));
    inputBar_->setAttribute(Qt::WA_StyledBackground);
    auto* inputRow = new QHBoxLayout(inputBar_);
    inputRow->setContentsMargins(8, 8, 8, 8);
    inputRow->setSpacing(6);
    pictureButton_ = iconButton("image", QStringLiteral("aiPicture"), AppColors::kSlateText);
    micButton_ = iconButton("mic_none", QStringLiteral("aiMic"), AppColors::kSlateText);
    input_ = new QPlainTextEdit();
    input_->setObjectName(QStringLiteral("aiInput"));
    input_->setPlaceholderText(QStringLiteral("输入消息..."));
    // Tab moves on to the next control instead of writing a tab character into the message.
    input_->setTabChangesFocus(true);
    // The font is set here, not in the style sheet, so the line height measured below is the one
    // drawn; the scroll bar only appears once the text is taller than the four lines it grows to.
    QFont inputFont = input_->font();
    inputFont.setPixelSize(14);
    input_->setFont(inputFont);
    // The filter catches Enter before the editor makes a new line of it, and sees the font changes
    // after which the height has to be measured again.
    input_->installEventFilter(this);
    input_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fitInputHeight();
    connect(input_, &QPlainTextEdit::textChanged, this, &AiChatPage::fitInputHeight);
    // Only possible once the input box has its font, because the strip takes its height from that
    // font's line spacing.
    buildRecordingStrip();
    QWidget* sendHolder = buildSendButton();
    connect(pictureButton_, &QToolButton::clicked, this,
            [this] { spawn(pickImageForRecognition(), this, [] {}); });
    // Aligned to the bottom, the buttons stay beside the last line while the input box grows
    // upwards.
    inputRow->addWidget(pictureButton_, 0, Qt::AlignBottom);
    inputRow->addWidget(micButton_, 0, Qt::AlignBottom);
    inputRow->addWidget(input_, 1);
    // Has the same stretch as the input box. refresh() shows one of the two at a time, so the
    // strip takes the box's place during a recording.
    inputRow->addWidget(recordingStrip_, 1);
    inputRow->addWidget(sendHolder, 0, Qt::AlignBottom);
    column->addWidget(inputBar_);
}

void AiChatPage::buildRecordingStrip() {
    recordingStrip_ = new QWidget();
    recordingStrip_->setObjectName(QStringLiteral("aiRecordingStrip"));
    recordingStrip_->setAttribute(Qt::WA_StyledBackground);
    auto* stripRow = new QHBoxLayout(recordingStrip_);
    stripRow->setContentsMargins(10, 4, 10, 4);
    auto* waveIcon = new QLabel();
    waveIcon->setPixmap(material_icons::icon("graphic_eq", kAiAccent).pixmap(20, 20));
    stripRow->addWidget(waveIcon);
    wave_ = new AiVoiceWave();
    stripRow->addWidget(wave_, 1);
    auto* release = new QLabel(QStringLiteral("松开结束"));
    release->setObjectName(QStringLiteral("aiRecordingHint"));
    stripRow->addWidget(release);
    // The same sum as fitInputHeight() uses for one line, so with a box of one line the bar keeps
    // its height when a recording starts.
    recordingStrip_->setMinimumHeight(input_->fontMetrics().lineSpacing() + 20);
    recordingStrip_->hide();
}

QWidget* AiChatPage::buildSendButton() {
    // The holder is 6 pixels larger than the 40 px button each way. The button sits at the bottom
    // left, which leaves the top right corner free for the badge to stick out over its edge.
    auto* sendHolder = new QWidget();
    sendHolder->setFixedSize(46, 46);
    sendButton_ = iconButton("send", QStringLiteral("aiSend"), Qt::white, 40);
    sendButton_->setParent(sendHolder);
    sendButton_->move(0, 6);
    sendBadge_ = new QLabel(sendHolder);
    sendBadge_->setObjectName(QStringLiteral("aiSendBadge"));
    sendBadge_->setAlignment(Qt::AlignCenter);
    sendBadge_->hide();
    sendPress_ = new QTimer(this);
    sendPress_->setSingleShot(true);
    sendPress_->setInterval(kLongPressMs);
    connect(sendPress_, &QTimer::timeout, this, &AiChatPage::longPressSend);
    connect(sendButton_, &QToolButton::pressed, this, [this] {
        // A long press that is let go outside the button gives no click, so its flag would still
        // be set and would swallow the next tap. Clearing it at each press prevents that.
        sendLongFired_ = false;
        sendPress_->start();
    });
    // Qt reports released before clicked, so the timer has been stopped by the time the tap is
    // handled.
    connect(sendButton_, &QToolButton::released, sendPress_, &QTimer::stop);
    connect(sendButton_, &QToolButton::clicked, this, [this] {
        // A long press has done its work; its release is no tap.
        if (!std::exchange(sendLongFired_, false)) sendTyped();
    });
    return sendHolder;
}

void AiChatPage::makeListTimers() {
    spinner_ = new QTimer(this);
    spinner_->setInterval(80);
    connect(spinner_, &QTimer::timeout, this, [this] {
        static int angle = 0;
        // 30 degrees every 80 ms make a full turn in 12 steps, a little under a second. The
        // remainder brings 330 back to 0.
        angle = (angle + 30) % 360;
        delegate_->setSpinnerAngle(angle);
        // Only the last row is repainted, which keeps the cost of a turning spinner independent of
        // the length of the conversation.
        if (model_->rowCount() > 0) view_->update(model_->index(model_->rowCount() - 1));
    });
    longPress_ = new QTimer(this);
    longPress_->setSingleShot(true);
    longPress_->setInterval(kLongPressMs);
    connect(longPress_, &QTimer::timeout, this, [this] {
        if (!pressedRow_.isValid() || selection_.active) return;
        // The button is still held down here. The flag tells the release that follows that the
        // press has been used, so it does not count as a click as well.
        longPressFired_ = true;
        openMenuLater(pressedRow_.row());
    });
}

void AiChatPage::wireVoice() {
    // The voice object reaches the page only through these functions and the hooks set below; it
    // asks for a recording state, a level or a scroll and leaves the widgets to the page.
    voice_ = new AiChatVoice(*this,
                             {.setRecording = [this](bool recording) { setRecording(recording); },
                              .setVoiceLevel = [this](double level, double phase) { setVoiceLevel(level, phase); },
                              .isSelectionMode = [this] { return isSelectionMode(); },
                              .scrollToBottom = [this] { scrollToBottom(); }},
                             *conversation_, login_, phone_);
    voice_->sendMode = [this] { return std::optional(chatInput_->sendMode()); };
    voice_->enqueue = [this](AiPendingItem item) { chatInput_->enqueuePending(std::move(item)); };
    voice_->isBusy = [this] { return chatInput_->isBusy(); };
    connect(chatInput_.get(), &AiChatInput::changed, voice_, &AiChatVoice::workChanged);
    // The two objects work in both directions: the voice object puts items into the input's queue,
    // and the input object hands the running of a batch back to the voice object.
    chatInput_->setBatchRunner([this] { return voice_->runBatch(chatInput_.get()); });
    connect(voice_, &AiChatVoice::stateChanged, this, &AiChatPage::refresh);
    // Recording lasts as long as the button is held: pressing starts it and releasing ends it.
    connect(micButton_, &QToolButton::pressed, this,
            [this] { spawn(voice_->startVoiceRecording(), this, [] {}); });
    connect(micButton_, &QToolButton::released, this, [this] { voice_->stopVoiceRecording(); });
    connect(conversation_.get(), &AiConversation::transcriptionRequested, this,
            [this](quint64 id) { spawn(voice_->transcribeVoiceMessage(id), this, [] {}); });
}

void AiChatPage::connectConversation() {
    connect(conversation_.get(), &AiConversation::changed, this, &AiChatPage::refresh);
    connect(conversation_.get(), &AiConversation::scrollToBottomRequested, this, &AiChatPage::scrollToBottom);
    connect(conversation_.get(), &AiConversation::errorShown, this, &AiChatPage::showError);
    connect(chatInput_.get(), &AiChatInput::changed, this, &AiChatPage::refresh);
    connect(chatInput_.get(), &AiChatInput::errorShown, this, &AiChatPage::showError);
    connect(chatInput_.get(), &AiChatInput::tipShown, this,
            [this](const QString& text) { showNotice(text, 3000); });
    // With this the input object can ask whether the page is on screen. showEvent() gives it
    // another chance when the page comes back.
    chatInput_->setShownCheck([this] { return isVisible(); });
    chatInput_->setConfirmTable(
        [this](AiConfirmRequest request) -> QCoro::Task<std::optional<RecognizeConfirmOutcome>> {
            // The table is provided from outside through a function that may not be set; then
            // there is no outcome to report.
            if (!RecognitionPages::confirmTable) co_return std::nullopt;
            co_return co_await RecognitionPages::confirmTable(this, request.rows, request.phone,
                                                              request.ledger, request.currentLedgerId,
                                                              request.currentLedgerShared, request.filePath);
        });
    // The hook's type leaves room for no answer, but this page gives the dialog's yes or no each
    // time.
    chatInput_->setDuplicateQuestion([this](QString text) -> QCoro::Task<std::optional<bool>> {
        const bool save = co_await showConfirmDialog(this, {.title = QStringLiteral("可能有重复录入"),
                                                            .message = text,
                                                            .confirmText = QStringLiteral("仍然保存"),
                                                            .cancelText = QStringLiteral("取消")});
        co_return save;
    });
    // The receiver is the conversation while the function captures the page, so the connection
    // would last as long as the conversation does. The destructor cuts it before anything else.
    connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, conversation_.get(),
            [this](AppLifecycleState state) {
                // Back in the foreground before the first read has ended (it is still to start, or
                // under way): that read asks the service for what it kept, so the return asks
                // nothing again.
                if (state == AppLifecycleState::resumed && !firstReadDone_) {
                    conversation_->setPaused(false);
                    return;
                }
                conversation_->lifecycleChanged(state);
            });
    connect(conversation_.get(), &AiConversation::avatarChanged, this, [this] {
        // The pixmap stays empty in two cases that are treated differently. With no path the user
        // has no picture, and the one shown is cleared; with a path that cannot be loaded the old
        // picture stays.
        QPixmap avatar;
        // A picture stored under a name used before is read afresh.
        if (const std::optional<QString>& path = conversation_->avatarPath(); path && avatar.load(*path))
            avatar = avatar.scaled(72, 72, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        // Keep what is shown while a new file cannot be read.
        if (!avatar.isNull() || !conversation_->avatarPath()) rowState_.userAvatar = avatar;
        view_->viewport()->update();
    });
    connect(&login_, &LoginManager::avatarRevisionChanged, conversation_.get(),
            [this](int) { conversation_->applyAvatarLocal(); });
}

void AiChatPage::connectSharing() {
    // The page listens to its own signals. Buttons and menu only emit them, and the coroutine is
    // started here with the page as its context.
    connect(this, &AiChatPage::shareConversationRequested, this,
            [this] { spawn(shareConversation(), this, [] {}); });
    connect(this, &AiChatPage::shareSelectedRequested, this, [this] { spawn(shareSelected(), this, [] {}); });
    connect(this, &AiChatPage::shareMessageRequested, this,
            [this](quint64 id) { spawn(shareSingleMessage(id), this, [] {}); });
}

void AiChatPage::startAfterFirstFrame() {
    // The page shows its spinner, laid out once; what it reads (the avatars, the local copy, the
    // send mode) starts after its first frame, so that the tap that opens the tab only builds it.
    refresh();
    // Low priority is -1, so this event has -2, and Qt delivers waiting events of higher priority
    // before it. The event queue owns the event and deletes it after delivery.
    QCoreApplication::postEvent(this, new QEvent(kStartReadsEvent), Qt::LowEventPriority - 1);
}

void AiChatPage::startReads() {
    // Runs once, however often it is called. The flag is set before the reads begin, because
    // refresh() takes it as the end of the waiting state and setRefreshTick() as the sign that a
    // reload makes sense.
    if (std::exchange(readsStarted_, true)) return;
    spawn(conversation_->refreshAvatarFromCache(), QStringLiteral("AI 页"));
    spawn(conversation_->fetchAvatarFromServer(), QStringLiteral("AI 页"));
    spawn(initChat(), this, [] {});
    spawn(chatInput_->loadSendMode(), this, [] {});
}

bool AiChatPage::event(QEvent* event) {
    if (event->type() == kStartReadsEvent) {
        startReads();
        return true;
    }
    return QWidget::event(event);
}

// Serves both the first read and the later reloads of setRefreshTick(). The order is fixed: the
// replies are fetched only after the local messages have been loaded.
QCoro::Task<> AiChatPage::initChat() {
    QPointer<AiChatPage> self(this);
    // The local copy first; then the replies the service kept while the tab was away.
    co_await conversation_->loadCachedMessages();
    // The page may have been closed during the wait, and its members with it, so nothing may be
    // touched before this check.
    if (!self) co_return;
    co_await conversation_->fetchPendingAiMessages();
    // Once set it stays set, also through later reloads. From then on a return to the foreground
    // is passed on to the conversation in full.
    if (self) firstReadDone_ = true;
}

AiChatPage::~AiChatPage() {
    // First of all, so that a change of the application's state cannot reach a page that is being
    // taken down.
    disconnect(&AppLifecycle::instance(), nullptr, conversation_.get(), nullptr);
    conversation_->saveToCache();
    // Decoding a thumbnail is short; nothing of it may outlive the page.
    for (QFuture<QImage>& work : thumbnailWork_) work.waitForFinished();
    // The speech helper is shared and outlives the page, so it would go on reading aloud. The call
    // is started under a name, as the page cannot serve as context any more.
    if (rowState_.speaking) spawn(TtsHelper::instance().stop(), QStringLiteral("AI 页"));
    // The delegate reads the row state; it goes before the state does.
    view_->setItemDelegate(nullptr);
    // As a child of the page the delegate would be deleted by QWidget's destructor, which runs
    // after the page's own members, rowState_ among them, have been destroyed.
    delete delegate_;
    delegate_ = nullptr;
}

void AiChatPage::setRefreshTick(int tick) {
    // The number itself means nothing; only a value that differs from the last one asks for fresh
    // messages.
    if (tick == refreshTick_) return;
    refreshTick_ = tick;
    // Not read yet: the first read is the fresh one.
    if (!readsStarted_) return;
    // Reloading would swap the messages a running request still holds: then only the replies.
    if (conversation_->isLoading())
        spawn(conversation_->fetchPendingAiMessages(), this, [](bool) {});
    else
        spawn(initChat(), this, [] {});
}

void AiChatPage::showNotice(const QString& text, int ms) {
    AppToastBar bar;
    bar.text = text;
    bar.duration = std::chrono::milliseconds(ms);
    AppToastHost::of(this)->show(appToastBar(bar));
}

void AiChatPage::showError(const QString& text) {
    showNotice(text, 2000);
}

// The one place where state becomes visible, so it can be called at any time and as often as
// needed. The order counts: the selection is trimmed first, then the row state is written, then
// the model is synchronised and laid out, and the widgets around the list come last.
void AiChatPage::refresh() {
    const bool busy = chatInput_->isBusy();
    const bool hasMessages = !conversation_->messages().isEmpty();
    // Indexes past the end (a message removed) leave the selection.
    for (auto it = selection_.indexes.begin(); it != selection_.indexes.end();)
        it = *it < conversation_->messages().size() ? std::next(it) : selection_.indexes.erase(it);
    // Unmarking the last selected message, or deleting it, therefore ends the selection mode
    // without a press on cancel.
    if (selection_.active && selection_.indexes.isEmpty()) selection_.active = false;
    rowState_.selectionMode = selection_.active;
    rowState_.selected = selection_.indexes;
    rowState_.busy = busy;
    rowState_.playing = voice_ ? voice_->playing() : std::nullopt;
    rowState_.transcribing = voice_ ? voice_->transcribing() : std::nullopt;
    model_->sync();
    QSet<quint64> ids;
    for (const AiChatMessage& m : conversation_->messages()) ids.insert(m.id);
    delegate_->forgetExcept(ids);
    // Rows that cannot fit whatever their heights need the scroll bar: it is there before they
    // are laid out, so a long conversation is laid out once, at the width it keeps.
    if (model_->rowCount() * AiMessageDelegate::kLowestRow > view_->viewport()->height())
        view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    else
        view_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The rows shown first, at the end, with their texts' real sizes; the rest are estimated until
    // measured off the event loop.
    delegate_->measureTail(view_->viewport()->width(), view_->viewport()->height() * 2);
    {
        // The rows in view are laid out below, once the list shows.
        const QScopedValueRollback guard(layingOut_, true);
        view_->doItemsLayout();
    }
    // The row state is not part of the model, so the view does not notice when it changes and has
    // to be told to repaint.
    view_->viewport()->update();

    title_->setText(selection_.active ? QStringLiteral("已选 %1 条").arg(selection_.indexes.size())
                                      : QStringLiteral("AI 助手"));
    cancelButton_->setVisible(selection_.active);
    shareButton_->setVisible(!selection_.active && hasMessages);
    clearButton_->setVisible(!selection_.active && hasMessages);
    // Until the local copy is read (its read starts after the first frame) the page is loading.
    const bool loading = !readsStarted_ || conversation_->isLoadingCache();
    // The spinner appears only while there is nothing to show. A reload with messages present
    // keeps the list on screen instead of flashing.
    area_->showFor(!hasMessages && loading, QString(), hasMessages);
    // Comes after the call above, because it does nothing unless the list is the widget being
    // shown.
    layOutRowsInView();
    upButton_->setVisible(hasMessages && !selection_.active);
    downButton_->setVisible(hasMessages && !selection_.active);
    swipe_->setEnabled(!selection_.active);
    selectionBar_->setVisible(selection_.active);
    selectionCount_->setText(QStringLiteral("已选 %1 条").arg(selection_.indexes.size()));
    const bool canShare = !selection_.indexes.isEmpty();
    selectionShare_->setEnabled(canShare);
    aiChatPageRestyle(selectionShare_, "canShare", canShare);
    inputBar_->setVisible(!selection_.active);
    pictureButton_->setEnabled(!busy);
    input_->setVisible(!recording_);
    recordingStrip_->setVisible(recording_);
    micButton_->setIcon(material_icons::icon(recording_ ? "mic" : "mic_none",
                                             recording_ ? Qt::white : AppColors::kSlateText));
    aiChatPageRestyle(micButton_, "recording", recording_);
    // While a request runs the box is locked and its placeholder tells why; what was typed stays
    // in it.
    input_->setReadOnly(busy);
    input_->setEnabled(!busy);
    input_->setPlaceholderText(busy ? QStringLiteral("AI 思考中...") : QStringLiteral("输入消息..."));
    refreshSendButton(busy);
    queueStrip_->setVisible(chatInput_->sendMode() == AiSendMode::manual && !selection_.active);
    // Chips are rebuilt only when something they show has changed, since refresh() runs often and
    // a rebuild replaces the widgets. The sizes are compared first, as std::equal reads as many
    // items from the second list as the first one has. The empty summary makes the very first call
    // build the strip although both queues are empty.
    if (chatInput_->pendingQueue().size() != shownQueue_.size() || queueSummary_->text().isEmpty() ||
        !std::equal(shownQueue_.cbegin(), shownQueue_.cend(), chatInput_->pendingQueue().cbegin(),
                    [](const AiPendingItem& a, const AiPendingItem& b) {
                        return a.kind == b.kind && a.path == b.path && a.text == b.text &&
                               a.durationSeconds == b.durationSeconds;
                    }))
        rebuildQueueStrip();
    // Starting a timer that is running begins its interval anew, so frequent refreshes would hold
    // the spinner still. Hence the check.
    if (busy && !spinner_->isActive()) spinner_->start();
    if (!busy) spinner_->stop();
    placeFloatButtons();
}

void AiChatPage::placeFloatButtons() {
    view_->placeStripButtons();
}

void AiChatPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeFloatButtons();
}

void AiChatPage::sendTyped() {
    const QString typed = input_->toPlainText();
    // handleGesture() gives back a text. If it equals what was typed, the gesture left it alone
    // and it stays in the box; with another answer it counts as taken and the box is emptied.
    if (chatInput_->handleGesture(AiSendGesture::sendTap, typed) != typed) input_->clear();
}

void AiChatPage::longPressSend() {
    // Set so that the click that comes with letting go does not send as well. The typed text stays
    // in the box after a long press.
    sendLongFired_ = true;
    chatInput_->handleGesture(AiSendGesture::sendLongPress, input_->toPlainText());
}

void AiChatPage::refreshSendButton(bool busy) {
    const bool manual = chatInput_->sendMode() == AiSendMode::manual;
    sendButton_->setEnabled(!busy);
    sendButton_->setIcon(material_icons::icon(manual ? "checklist" : "send", Qt::white));
    // Being busy goes before the send mode, so a running request looks the same in both modes.
    aiChatPageRestyle(sendButton_, "tone",
                      busy     ? QStringLiteral("busy")
                      : manual ? QStringLiteral("manual")
                               : QStringLiteral("auto"));
    const qsizetype count = chatInput_->pendingQueue().size();
    sendBadge_->setVisible(manual && count > 0);
    // 99 is still shown as a number, 100 becomes "99+".
    sendBadge_->setText(count > 99 ? QStringLiteral("99+") : QString::number(count));
    // At least as wide as the badge is high, so one digit gives a round badge. A text 20 wide
    // gives 28, placed at 46 - 28 = 18: the right edge stays put and the badge grows to the left.
    const int width = std::max(16, sendBadge_->fontMetrics().horizontalAdvance(sendBadge_->text()) + 8);
    sendBadge_->setGeometry(46 - width, 0, width, 16);
    sendBadge_->raise();
}

void AiChatPage::rebuildQueueStrip() {
    const QList<AiPendingItem>& queue = chatInput_->pendingQueue();
    // This copy is what refresh() compares the queue with, so it has to be renewed with each
    // rebuild.
    shownQueue_ = queue;
    queueSummary_->setText(aiPendingQueueSummary(queue));
    auto* layout = static_cast<QHBoxLayout*>(chipRow_->layout());
    // Stops at one item, which is the stretch from buildChipRow().
    while (layout->count() > 1) {
        QLayoutItem* item = layout->takeAt(0);
        // The rebuild can be started by the click on a chip's own remove button. Deleting that
        // button at once would destroy it while its signal is still being delivered, so it goes
        // when control is back in the event loop.
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    for (qsizetype i = 0; i < queue.size(); ++i) layout->insertWidget(int(i), makeChip(int(i), queue.at(i)));
    chipScroll_->setVisible(!queue.isEmpty());
}

QWidget* AiChatPage::makeChip(int index, const AiPendingItem& item) {
    auto* holder = new QWidget();
    holder->setObjectName(QStringLiteral("ai_pending_chip_") + QString::number(index));
    auto* chip = new QFrame(holder);
    chip->setObjectName(QStringLiteral("aiPendingChip"));
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(6, 4, 10, 4);
    row->setSpacing(6);
    auto* icon = new QLabel();
    icon->setObjectName(QStringLiteral("aiPendingIcon"));
    icon->setFixedSize(kAiChatPageThumb, kAiChatPageThumb);
    icon->setAlignment(Qt::AlignCenter);
    if (item.kind == AiPendingKind::image) {
        // The map knows three states. A missing entry means that the picture has not been decoded
        // yet, so decoding starts and a grey icon is shown; an empty pixmap means that it could
        // not be read; otherwise the thumbnail is there.
        const auto it = thumbnails_.constFind(item.path);
        if (it == thumbnails_.cend()) {
            decodeThumbnail(item.path);
            icon->setPixmap(material_icons::icon("image", AppColors::kHintGrey).pixmap(22, 22));
        } else if (it->isNull()) {
            icon->setPixmap(material_icons::icon("broken_image", AppColors::kHintGrey).pixmap(24, 24));
        } else {
            icon->setPixmap(*it);
        }
    } else {
        const char* name = item.kind == AiPendingKind::voice ? "mic" : "notes";
        icon->setPixmap(material_icons::icon(name, AppColors::kWarningOrange).pixmap(22, 22));
    }
    row->addWidget(icon);
    auto* label = new QLabel(item.label());
    label->setObjectName(QStringLiteral("aiPendingLabel"));
    row->addWidget(label);
    // Asked for only after icon and label are in the row, as the size depends on both.
    const QSize chipSize = chip->sizeHint();
    chip->setGeometry(0, 6, chipSize.width(), std::min(chipSize.height(), 44));
    // The chip is placed by hand so the remove button can stick out over its corner. A chip 120
    // wide gets a holder of 128, and the button runs from 112 to 128, half over the chip's right
    // edge. In height 6 + 44 = 50 fits into the 52.
    holder->setFixedSize(chipSize.width() + 8, 52);
    auto* remove = new QToolButton(holder);
    remove->setObjectName(QStringLiteral("ai_pending_remove_") + QString::number(index));
    remove->setIcon(material_icons::icon("close", Qt::white));
    remove->setIconSize(QSize(10, 10));
    remove->setFixedSize(16, 16);
    remove->setCursor(Qt::PointingHandCursor);
    remove->setProperty("aiPendingRemove", true);
    remove->move(holder->width() - 16, 0);
    remove->raise();
    // The position is fixed when the chip is made. It stays right because a changed queue leads to
    // a rebuild, which gives the chips new positions.
    connect(remove, &QToolButton::clicked, this, [this, index] { chatInput_->removePendingAt(index); });
    return holder;
}

void AiChatPage::decodeThumbnail(const QString& path) {
    // Each rebuild asks for the thumbnails that are still missing, so the same path can come here
    // several times before its first decoding has ended.
    if (decoding_.contains(path)) return;
    decoding_.insert(path);
    QFuture<QImage> work = QtConcurrent::run(decodeChipThumbnail, path);
    // Kept so that the destructor can wait for it. A QFuture is a handle, and the copies here all
    // stand for the same work.
    thumbnailWork_.append(work);
    // The future goes in as a parameter, so the coroutine holds its own copy after the temporary
    // lambda is gone.
    spawn([](QFuture<QImage> work) -> QCoro::Task<QImage> { co_return co_await work; }(work), this,
          [this, path](const QImage& image) {
              thumbnailWork_.removeIf([](const QFuture<QImage>& f) { return f.isFinished(); });
              decoding_.remove(path);
              QPixmap pixmap;
              if (!image.isNull()) {
                  // The worker delivers a QImage, and the pixmap is made only here, because a
                  // QPixmap belongs to the GUI thread.
                  pixmap = QPixmap::fromImage(image);
                  pixmap.setDevicePixelRatio(2);
              }
              // An unreadable picture is stored too, as an empty pixmap. Without that entry the
              // rebuild below would find nothing and start decoding it again, without end.
              thumbnails_.insert(path, pixmap);
              rebuildQueueStrip();
          });
}

QCoro::Task<> AiChatPage::pickImageForRecognition() {
    if (chatInput_->isBusy()) co_return;
    QPointer<AiChatPage> self(this);
    const int choice = co_await openDialog(new PictureSourceSheet(this));
    // The page may have gone while the sheet was open, and a result other than 100 means that the
    // gallery was not chosen.
    if (!self || choice != 100) co_return;
    QStringList paths;
    try {
        paths = co_await FilePicker::instance().pickFilesOfTypes(
            {QStringLiteral("图片"),
             {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("gif"),
              QStringLiteral("webp"), QStringLiteral("bmp")}},
            QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    } catch (const std::exception& e) {
        // Logged before the page is checked, since the log does not need the page while the
        // message on screen does.
        Logger::logWarn(QStringLiteral("选择图片失败"), {.error = errorText(e)});
        if (self) showError(QStringLiteral("选择图片失败，请检查相册权限"));
        co_return;
    }
    // An empty list means that no file was picked, and that is no error.
    if (!self || paths.isEmpty()) co_return;
    chatInput_->pickedPictures(paths);
}

void AiChatPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Rows that waited while the tab was away get their table now.
    spawn(chatInput_->maybeShowRecognizeConfirm(), this, [] {});
}

void AiChatPage::setRecording(bool recording) {
    recording_ = recording;
    // Brings the bars back to rest, so the next recording does not open with the last level of
    // this one.
    if (!recording) wave_->setLevel(0, 0);
    refresh();
}

void AiChatPage::setVoiceLevel(double level, double phase) {
    wave_->setLevel(level, phase);
}

void AiChatPage::toggleSelection(int index) {
    // The selection holds positions in the conversation, not message ids. The refresh() that
    // follows drops positions past the end and ends the mode when none is left.
    selection_.toggle(index);
    refresh();
}

void AiChatPage::enterSelection(int index) {
    selection_.start(index);
    refresh();
}

void AiChatPage::leaveSelection() {
    selection_.cancel();
    refresh();
}

void AiChatPage::layOutRowsInView() {
    // Three reasons to do nothing: a layout is already under way and this call comes from its own
    // scroll bar changes, the spinner or the empty text is shown in place of the list, or there
    // are no rows.
    if (layingOut_ || area_->currentWidget() != view_ || model_->rowCount() == 0) return;
    const QScopedValueRollback guard(layingOut_, true);
    // Rows come into view when they are within a few rows of the visible ones, so they are laid
    // out before they are seen; a row laid out may change its height, and then the rows after it
    // move: the list is laid out again, keeping the row at the top (or the end) where it was.
    constexpr int kAhead = 8;
    // New heights can move other rows into view, which then need laying out too, so it is done
    // again. It ends as soon as no height has changed, and after three rounds at the latest, which
    // bounds the work of one scroll step.
    for (int round = 0; round < 3; ++round) {
        const int middle = view_->viewport()->width() / 2;
        const QModelIndex top = view_->indexAt(QPoint(middle, 0));
        const QModelIndex bottom = view_->indexAt(QPoint(middle, view_->viewport()->height() - 1));
        // No row lies at the point when the list ends above it, and then the first or the last row
        // is taken instead. With rows 20 to 27 visible, rows 12 to 35 are laid out.
        const int first = (top.isValid() ? top.row() : 0) - kAhead;
        const int last = (bottom.isValid() ? bottom.row() : model_->rowCount() - 1) + kAhead;
        if (!delegate_->layOutRows(first, std::min(last, model_->rowCount() - 1))) return;
        relayoutKeepingPlace();
    }
}

void AiChatPage::relayoutKeepingPlace() {
    // The layout's own range and value changes come back here; they are this layout's.
    const QScopedValueRollback guard(layingOut_, true);
    QScrollBar* bar = view_->verticalScrollBar();
    // Has to be read before the layout, which changes the maximum. A list too short to scroll has
    // 0 for both and counts as being at the end.
    const bool atEnd = bar->value() >= bar->maximum();
    const QPersistentModelIndex anchor = view_->indexAt(QPoint(view_->viewport()->width() / 2, 0));
    const int anchorTop = anchor.isValid() ? view_->visualRect(anchor).top() : 0;
    view_->doItemsLayout();
    if (scrollAnimation_ && scrollAnimation_->state() == QAbstractAnimation::Running) {
        // A scroll on its way: its goal moved with the rows.
        if (scrollGoal_) scrollAnimation_->setEndValue(scrollGoal_());
    } else if (atEnd) {
        // Whoever was reading the newest message stays with it, although the list above has grown
        // or shrunk.
        bar->setValue(bar->maximum());
    } else if (anchor.isValid()) {
        // Moves the bar by as much as the top row was shifted. If its top was at -10 and is at 20
        // after the layout, a value of 500 becomes 530 and the row stands at -10 again.
        bar->setValue(bar->value() + view_->visualRect(anchor).top() - anchorTop);
    }
}

void AiChatPage::animateScrollTo(int value, bool easeOut, std::function<int()> goal) {
    // Replaced on each call, also by an empty function, so the goal of an earlier scroll cannot
    // steer this one.
    scrollGoal_ = std::move(goal);
    if (!scrollAnimation_) {
        scrollAnimation_ = new QVariantAnimation(this);
        // Each step moves the bar, the bar's change lays out the rows coming near, and if they
        // change height relayoutKeepingPlace() gives this same running animation a new end.
        connect(scrollAnimation_, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& v) { view_->verticalScrollBar()->setValue(v.toInt()); });
    }
    // A scroll that is still running is cut short, and the new one sets out from where the bar
    // stands now.
    scrollAnimation_->stop();
    scrollAnimation_->setDuration(kAiChatPageScrollMs);
    scrollAnimation_->setEasingCurve(easeOut ? QEasingCurve::OutCubic : QEasingCurve::InOutQuad);
    scrollAnimation_->setStartValue(view_->verticalScrollBar()->value());
    scrollAnimation_->setEndValue(value);
    scrollAnimation_->start();
}

void AiChatPage::scrollToBottom() {
    // After the next layout, when the list knows its new end.
    QTimer::singleShot(0, this, [this] {
        // Checked when the timer fires and not when it is set, because the list may have been
        // replaced by the empty text in between.
        if (area_->currentWidget() != view_) return;
        // The last rows are laid out first, so the end is where it will stay.
        delegate_->layOutRows(model_->rowCount() - 12, model_->rowCount() - 1);
        view_->doItemsLayout();
        QScrollBar* bar = view_->verticalScrollBar();
        // The end is given twice: as a number to start with, and as a function, since the maximum
        // moves when rows passed on the way get their real heights.
        animateScrollTo(bar->maximum(), true, [bar] { return bar->maximum(); });
    });
}

void AiChatPage::scrollToMessage(int index) {
    if (index < 0 || index >= model_->rowCount()) return;
    const QRect row = view_->visualRect(model_->index(index));
    if (!row.isValid()) return;
    QScrollBar* bar = view_->verticalScrollBar();
    // Follows the message if rows are added or removed during the scroll; a plain row number would
    // then point to another one.
    const QPersistentModelIndex key = model_->index(index);
    // A row's top is measured from the top of the viewport, so adding it to the bar's value gives
    // the place where the row is at the top. With a value of 500 and a top of 120 that is 620, cut
    // to 600 if the maximum is 600. If the row has gone, the scroll ends where it is.
    const auto goal = [this, bar, key] {
        const QRect at = view_->visualRect(key);
        return at.isValid() ? std::clamp(bar->value() + at.top(), 0, bar->maximum()) : bar->value();
    };
    animateScrollTo(goal(), false, goal);
}

void AiChatPage::openMenuLater(int row) {
    // Out of the mouse handler, so the sheet's own clicks start afresh.
    QTimer::singleShot(0, this, [this, row] { spawn(showMessageMenu(row), QStringLiteral("AI 页")); });
}

QCoro::Task<> AiChatPage::showMessageMenu(int index) {
    QPointer<AiChatPage> self(this);
    const AiChatMessage* m = model_->messageAt(index);
    if (!m) co_return;
    // Only the id is carried over the wait. The pointer and the position may no longer be right
    // when the sheet closes, because messages can arrive or go while it is open.
    const quint64 id = m->id;
    const int code = co_await openDialog(new MessageMenuSheet(this, aiMessageMenuEntries(*m)));
    if (!self || code < 100) co_return;
    // Finds where the message is now; -1 means that it was removed meanwhile, and then the choice
    // has nothing to act on.
    const int row = [&] {
        const auto& messages = conversation_->messages();
        for (qsizetype i = 0; i < messages.size(); ++i)
            if (messages.at(i).id == id) return int(i);
        return -1;
    }();
    if (row < 0) co_return;
    // Undoes the offset of the sheet: a result of 103 is the entry with the number 3.
    co_await runMenuEntry(row, AiMessageMenuEntry(code - 100));
}

QCoro::Task<> AiChatPage::runMenuEntry(int index, AiMessageMenuEntry entry) {
    const AiChatMessage* m = model_->messageAt(index);
    if (!m) co_return;
    // Text and id are copied before the first wait, since the message behind the pointer may be
    // gone afterwards.
    const QString text = AiConversation::aiContent(*m);
    const quint64 id = m->id;
    switch (entry) {
        case AiMessageMenuEntry::copy:
            QGuiApplication::clipboard()->setText(text);
            showNotice(QStringLiteral("已复制到剪贴板"), 1000);
            break;
        case AiMessageMenuEntry::selectText:
            co_await showTextSelectionDialog(text);
            break;
        case AiMessageMenuEntry::multiSelect:
            enterSelection(index);
            break;
        case AiMessageMenuEntry::share:
            // Goes through the signal, so the share starts from the connection in connectSharing()
            // and the menu does not wait for it.
            emit shareMessageRequested(id);
            break;
        case AiMessageMenuEntry::retranscribe:
            co_await voice_->transcribeVoiceMessage(id);
            break;
        case AiMessageMenuEntry::remove:
            deleteMessage(id);
            break;
    }
}

// Takes the text by value, so the coroutine has its own copy for as long as it runs.
QCoro::Task<> AiChatPage::showTextSelectionDialog(QString text) {
    co_await openDialog(new TextSelectionDialog(this, text));
}

void AiChatPage::deleteMessage(quint64 id) {
    // Playback ends before the message is removed and its recording deleted. When nothing is
    // playing the optional is empty, and an empty optional never equals an id.
    if (voice_->playing() == id) voice_->stopPlayback();
    if (rowState_.speaking == id) rowState_.speaking.reset();
    const std::optional<AiChatMessage> removed = conversation_->removeMessage(id);
    // The file is dealt with only after the message is out of the conversation, and only for
    // messages that carry a recording.
    if (!removed || !removed->audioPath || removed->audioPath->isEmpty()) return;
    const QString path = *removed->audioPath;
    // Deletes only what lies in this user's own voice folder. A message that points to a file
    // elsewhere loses its entry in the chat, but the file stays.
    if (!QFileInfo::exists(path) || !insideFolder(path, ChatCacheManager::voiceDir(phone_))) return;
    if (!QFile::remove(path))
        Logger::logWarn(QStringLiteral("AI 页可选操作失败（已忽略）：") + QStringLiteral("无法删除录音 ") +
                        path);
}

QCoro::Task<> AiChatPage::toggleSpeakText(quint64 id) {
    QPointer<AiChatPage> self(this);
    const AiChatMessage* m = conversation_->message(id);
    if (!m) co_return;
    const QString text = AiConversation::aiContent(*m).trimmed();
    if (text.isEmpty()) co_return;
    TtsHelper& tts = TtsHelper::instance();
    // A second tap on the message being read stops it; a tap on another one stops the first and
    // goes on with the new text.
    if (rowState_.speaking == id) {
        co_await tts.stop();
        if (!self) co_return;
        rowState_.speaking.reset();
        view_->viewport()->update();
        co_return;
    }
    co_await tts.stop();
    if (!self) co_return;
    // Set before the speech starts, so the row shows it at once; a failed start takes it back
    // below.
    rowState_.speaking = id;
    view_->viewport()->update();
    // The helper is shared and has one place for this function, so it holds a guarded pointer in
    // case the page is closed first. The comparison with the id ignores the end of an earlier
    // reading once another message is being read.
    tts.onComplete = [self, id] {
        if (!self || self->rowState_.speaking != id) return;
        self->rowState_.speaking.reset();
        self->view_->viewport()->update();
    };
    const bool started = co_await tts.speak(text);
    if (!self) co_return;
    if (!started) {
        rowState_.speaking.reset();
        view_->viewport()->update();
        showError(QStringLiteral("语音播报失败"));
    }
}

void AiChatPage::handleClick(const QModelIndex& index, const QPoint& pos) {
    const AiChatMessage* m = model_->messageAt(index.row());
    if (!m) return;
    const quint64 id = m->id;
    // The delegate decides which part was hit, from the rectangle the row has in the view at this
    // moment.
    switch (delegate_->partAt(index, view_->visualRect(index), pos)) {
        case AiRowPart::selectMark:
            toggleSelection(index.row());
            break;
        case AiRowPart::failedIcon:
            spawn(conversation_->retryMessage(id), QStringLiteral("AI 页"));
            break;
        case AiRowPart::speakIcon:
            spawn(toggleSpeakText(id), QStringLiteral("AI 页"));
            break;
        case AiRowPart::userAvatar:
            if (onAvatarTap_) onAvatarTap_();
            break;
        case AiRowPart::picture: {
            // The path is copied, because the function that opens the file is called later, when
            // the message may be gone.
            const QString path = m->imagePath.value_or(QString());
            ImagePreviewOptions options;
            options.onOpenWithSystemApp = [path]() { return openFileWithSystemApp(path, true); };
            spawn(showInAppImagePreview(this, path, options), QStringLiteral("AI 页"));
            break;
        }
        case AiRowPart::imageRetry:
            spawn(chatInput_->retryImageRecognition(id), this, [] {});
            break;
        case AiRowPart::voiceBar:
            voice_->togglePlayVoice(id);
            break;
        // A simple click on a bubble does nothing. Its long press, right click and double click
        // are handled in eventFilter().
        case AiRowPart::bubble:
        case AiRowPart::none:
            break;
    }
}

void AiChatPage::fitInputHeight() {
    // For a QPlainTextEdit the document's height is counted in lines, not in pixels. With a line
    // spacing of 17, three lines give 3 x 17 + 20 = 71, and six lines stop at 4 x 17 + 20 = 88
    // with a scroll bar.
    const int needed = std::max(1, int(input_->document()->size().height()));
    input_->setVerticalScrollBarPolicy(needed > 4 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    input_->setFixedHeight(std::min(needed, 4) * input_->fontMetrics().lineSpacing() + 20);
}

bool AiChatPage::eventFilter(QObject* watched, QEvent* event) {
    // The family arrives with the application's font after construction.
    if (watched == input_ && (event->type() == QEvent::FontChange || event->type() == QEvent::Polish)) {
        fitInputHeight();
    }
    if (watched == input_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Both Enter keys send. With Shift held the key goes on to the editor, which starts a new
        // line.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            !(key->modifiers() & Qt::ShiftModifier)) {
            const QString typed = input_->toPlainText();
            if (chatInput_->handleGesture(AiSendGesture::enter, typed) != typed) input_->clear();
            // The key is used up here, otherwise the editor would add a line break after the
            // message was sent.
            return true;
        }
    }
    if (watched != view_->viewport()) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QModelIndex index = view_->indexAt(mouse->position().toPoint());
            // Row and place of the press are kept, because the long press, the move and the
            // release are all judged against them.
            pressedRow_ = index;
            pressedAt_ = mouse->position().toPoint();
            longPressFired_ = false;
            const bool onBubble = index.isValid() && delegate_->partAt(index, view_->visualRect(index),
                                                                       pressedAt_) == AiRowPart::bubble;
            // The right button opens the menu without waiting, and only on a bubble outside the
            // selection mode. The event ends here in each case, so the view does not treat it as a
            // press.
            if (mouse->button() == Qt::RightButton) {
                if (onBubble && !selection_.active) openMenuLater(index.row());
                return true;
            }
            if (onBubble && !selection_.active) longPress_->start();
            break;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // The same distance at which the list decides on a swipe. A finger or mouse that has
            // gone farther is dragging, so the menu must not open under it.
            if ((mouse->position().toPoint() - pressedAt_).manhattanLength() >
                ListSwipeToDelete::kDecideDistance)
                longPress_->stop();
            break;
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            longPress_->stop();
            if (mouse->button() != Qt::LeftButton || longPressFired_) break;
            const QModelIndex index = view_->indexAt(mouse->position().toPoint());
            // Counts as a click only if it ends on the row where it began and close to that point.
            // A swipe goes farther and so does not set off whatever lies beneath it.
            if (index.isValid() && index == pressedRow_ &&
                (mouse->position().toPoint() - pressedAt_).manhattanLength() <=
                    ListSwipeToDelete::kDecideDistance)
                handleClick(index, mouse->position().toPoint());
            break;
        }
        case QEvent::MouseButtonDblClick: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QModelIndex index = view_->indexAt(mouse->position().toPoint());
            if (index.isValid() && !selection_.active &&
                delegate_->partAt(index, view_->visualRect(index), mouse->position().toPoint()) ==
                    AiRowPart::bubble)
                scrollToMessage(index.row());
            return true;
        }
        // The viewport also changes its size without the page doing so, for example when the
        // scroll bar appears, and the floating buttons have to follow.
        case QEvent::Resize:
            placeFloatButtons();
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}
QCoro::Task<> AiChatPage::shareConversation() {
    // A copy, since the picture is made only after the user has chosen, and text and picture
    // should then show the same messages.
    const QList<AiChatMessage> messages = conversation_->messages();
    if (messages.isEmpty()) co_return;
    // The true passed on here asks to keep the newest messages when not all of them fit into the
    // picture.
    co_await shareAsTextOrImage(this, QStringLiteral("分享全部对话"), aiConversationShareText(messages),
                                [this, messages] { return captureChatShareImage(messages, true); });
}

QCoro::Task<> AiChatPage::shareSelected() {
    QList<int> positions(selection_.indexes.begin(), selection_.indexes.end());
    // Puts the messages in the order of the conversation, whatever order the selection gives them
    // in.
    std::sort(positions.begin(), positions.end());
    const QList<AiChatMessage>& all = conversation_->messages();
    QList<AiChatMessage> messages;
    // Positions outside the list are skipped, as the selection is trimmed only at the next
    // refresh().
    for (const int i : positions)
        if (i >= 0 && i < all.size()) messages << all.at(i);
    if (messages.isEmpty()) co_return;
    co_await shareAsTextOrImage(this, QStringLiteral("分享所选消息"), aiSelectedShareText(messages),
                                [this, messages] { return captureChatShareImage(messages, false); });
}

QCoro::Task<> AiChatPage::shareSingleMessage(quint64 id) {
    for (const AiChatMessage& message : conversation_->messages()) {
        if (message.id != id) continue;
        // The message is copied into its own list, so the picture does not depend on the
        // conversation staying as it is.
        const QList<AiChatMessage> one{message};
        co_await shareAsTextOrImage(this, QStringLiteral("分享本条消息"), aiSingleMessageShareText(message),
                                    [this, one] { return captureChatShareImage(one, false); });
        // Leaving at this point is necessary: the conversation may have changed during the wait,
        // and the loop's iterator could no longer be used.
        co_return;
    }
}

QCoro::Task<std::optional<QString>> AiChatPage::captureChatShareImage(QList<AiChatMessage> messages,
                                                                      bool keepLatest) {
    if (messages.isEmpty()) co_return std::nullopt;
    // Declared outside the try block because the card is built inside it and handed to the capture
    // after it.
    std::unique_ptr<AiChatShareCard> card;
    QString label;
    try {
        QList<AiChatShareEntry> entries;
        QList<int> costs;
        for (const AiChatMessage& message : messages) {
            entries << AiChatShareEntry::of(message);
            // What a message costs is the estimated height of a card that holds it alone, less a
            // fixed 132: an estimate of 332 gives 200.
            costs << estimateAiChatShareCardHeight({entries.last()}) - 132;
        }
        // Costs and entries share their positions, so the numbers picked here can be used to fetch
        // the entries below. The count of those left out goes onto the card.
        const ShareEntryPick pick = pickShareEntries(costs, keepLatest);
        AiChatShareCardContent content;
        for (const int i : pick.taken) content.entries << entries.at(i);
        content.userAvatarPath = conversation_->avatarPath();
        content.omittedCount = pick.omitted;
        content.keepLatest = keepLatest;
        content.headerAsset = QStringLiteral("assets/ai_avatar.png");
        content.title = QStringLiteral("AI 助手");
        content.subtitle = QStringLiteral("AI 对话分享");
        content.footerText = QStringLiteral("—— 来自「青禾簿」AI 助手 ——");
        content.peerName = QStringLiteral("AI 助手");
        label = aiSharePictureLabel();
        card = std::make_unique<AiChatShareCard>(std::move(content));
    } catch (const std::exception& e) {
        // A failure while the card is put together is logged and ends as no picture, so it does
        // not reach the caller as an exception.
        Logger::logWarn(QStringLiteral("AI 对话分享图生成异常: ") + errorText(e));
        co_return std::nullopt;
    }
    // The card is moved into the capture, which owns it from here on.
    co_return co_await captureShareImagePng(QStringLiteral("aiShareCapture"), std::move(card), this,
                                            QStringLiteral("moss_tally_ai_share"), label);
}
