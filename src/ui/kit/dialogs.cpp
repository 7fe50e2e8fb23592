/*
 * Runs dialogs as widgets drawn inside the application window, each awaited by a coroutine.
 * openDialog() listens for the end of a dialog and calls present(), which puts the dialog into a
 * DialogScrim laid over the window; the scrim then reports clicks beside the dialog and resizes of
 * the window back to it. Buttons, Escape, outside clicks and the loss of the owner end in accept()
 * or reject(), whose finished signal runs finishClosing() and wakes the waiting coroutine. From
 * present() on, the scrim owns the dialog, so deleting the scrim deletes both. Without a window to
 * draw in, the dialog is shown as an application-modal window of its own and has no scrim.
 */
#include "ui/kit/dialogs.h"

#include "base/fire_once.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/app_window.h"
#include "ui/kit/style_sheets.h"
#include "ui/kit/ui_kit.h"
#include "ui/kit/value_wheel_guard.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kSheetRadius = 16;
// Kept free on each side of a centred dialog, in pixels: a window 400 wide leaves the dialog at
// most 352.
constexpr int kDialogsWindowMargin = 24;
}  // namespace

// The dimmed layer under a dialog: covers the whole window, keeps clicks from the page below and
// reports clicks beside the dialog.
class DialogScrim : public QWidget {
public:
    // The scrim is a child of the window, so it does not follow the window's size by itself; the
    // event filter does that.
    DialogScrim(AppDialog* dialog, QWidget* window) : QWidget(window), dialog_(dialog), window_(window) {
        setObjectName(QStringLiteral("dialogScrim"));
        setGeometry(window->rect());
        window->installEventFilter(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), AppColors::shadow(100));
    }
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        // The dialog is a child of the scrim, so its geometry and the click position are in the
        // same coordinates.
        if (dialog_ && !dialog_->geometry().contains(event->position().toPoint())) dialog_->outsideClicked();
    }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void wheelEvent(QWheelEvent* event) override { event->accept(); }
    // Only watches: the event is passed on, so the window still handles its own resize.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Resize) {
            setGeometry(window_->rect());
            if (dialog_) dialog_->place();
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    QPointer<AppDialog> dialog_;
    QWidget* window_;
};

// Built without a Qt parent; the given one is only remembered as the owner, used to find the
// window and the style. present() sets the real parent, the scrim.
AppDialog::AppDialog(QWidget* parent, Placement placement, const DialogOptions& options)
    : QDialog(nullptr), placement_(placement), options_(options), owner_(parent) {
    setObjectName(placement == Placement::bottomSheet  ? QStringLiteral("bottomSheet")
                  : placement == Placement::fullScreen ? QStringLiteral("fullScreenDialog")
                                                       : QStringLiteral("appDialog"));
    setFocusPolicy(Qt::StrongFocus);
    // accept(), reject() and done() all emit finished, so one handler cleans up after each way of
    // closing.
    connect(this, &QDialog::finished, this, &AppDialog::finishClosing);
    if (parent)
        connect(parent, &QObject::destroyed, this, [this] {
            // A dialog whose owner is gone counts as cancelled, so that whoever awaits it gets an
            // answer.
            if (!closed_) reject();
        });
}

AppDialog::~AppDialog() = default;

void AppDialog::present() {
    if (closed_) return;
    QWidget* window = owner_ ? owner_->window() : currentAppWindow();
    if (!window) {
        // Nowhere to draw it: a window of its own.
        setWindowModality(Qt::ApplicationModal);
        // With no scrim set, place() returns at once and finishClosing() deletes the dialog
        // directly.
        show();
        return;
    }
    // Must be read before the focus moves into the dialog below; finishClosing() gives it back.
    focusBefore_ = QApplication::focusWidget();
    // Drawn in the window, outside the screen it belongs to: it takes that screen's style.
    StyleSheets::follow(this, owner_);
    scrim_ = new DialogScrim(this, window);
    // Qt::Widget turns the dialog from a window into a plain child, which makes isWindow() false
    // for painting and Tab handling. Changing the parent hides a widget, so show() has to come
    // after this.
    setParent(scrim_, Qt::Widget);
    scrim_->show();
    scrim_->raise();
    place();
    show();
    // The scrim was just raised over everything in the window; the toasts go back above it.
    if (AppToastHost* host = AppToastHost::existing(window)) host->raiseToast();

    QWidget* first = nullptr;
    // The focus chain is a ring through the whole window, so widgets outside the dialog are
    // skipped and the walk ends when it comes back to the dialog.
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (isAncestorOf(w) && w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            first = w;
            break;
        }
    }
    // A choice is never focused on opening: a turn of the wheel or a key meant for the dialog
    // would change what the user has not chosen. The dialog holds the focus then, and Tab goes
    // on to that field.
    if (first && isChoiceField(first)) first = nullptr;
    (first ? first : static_cast<QWidget*>(this))->setFocus(Qt::PopupFocusReason);
}

// Computes the geometry inside the scrim. It runs on opening, on each resize of the window and
// whenever the contents ask for a new layout, so it must depend on nothing but the current sizes.
void AppDialog::place() {
    if (!scrim_) return;
    const QRect area = scrim_->rect();
    if (placement_ == Placement::fullScreen) {
        setGeometry(area);
        return;
    }
    if (placement_ == Placement::bottomSheet) {
        const int width = area.width();
        int height = hasHeightForWidth() ? heightForWidth(width) : sizeHint().height();
        // At most nine tenths of the window, so a strip of the page stays visible: in a window 800
        // high a sheet wanting 300 starts at 500, one wanting 900 gets 720.
        height = std::min(height, int(area.height() * 0.9));
        setGeometry(0, area.height() - height, width, height);
        return;
    }
    const int room = std::max(0, area.width() - 2 * kDialogsWindowMargin);
    // The contents' minimum wins over the preferred width, and the room in the window wins over
    // both. With 420 preferred in a window 800 wide the room is 752, the width 420 and the left
    // edge 190.
    const int width = std::min(std::max(preferredWidth_, minimumSizeHint().width()), room);
    // Asked only once the width is settled, since wrapped text gets taller as it gets narrower.
    int height = hasHeightForWidth() ? heightForWidth(width) : sizeHint().height();
    height = std::min(height, std::max(0, area.height() - 2 * kDialogsWindowMargin));
    setGeometry((area.width() - width) / 2, (area.height() - height) / 2, width, height);
}

void AppDialog::outsideClicked() {
    if (options_.dismissOnOutsideClick) reject();
}

// The flag makes a second call do nothing, and tells present() and openDialog() not to open this
// dialog any more.
void AppDialog::finishClosing() {
    if (closed_) return;
    closed_ = true;
    if (focusBefore_ && focusBefore_->isVisible()) focusBefore_->setFocus(Qt::OtherFocusReason);
    if (scrim_) {
        scrim_->hide();
        // Deletion waits for the event loop because this runs inside the dialog's own signal;
        // hiding first takes both off the screen at once.
        scrim_->deleteLater();
    } else {
        deleteLater();
    }
}

void AppDialog::keyPressEvent(QKeyEvent* event) {
    // QDialog would reject on Escape, so the key is swallowed here when the options forbid that.
    if (event->matches(QKeySequence::Cancel) && !options_.escapeDismisses) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void AppDialog::mousePressEvent(QMouseEvent* event) {
    // A click on the dialog's own background must not reach the layer below.
    event->accept();
}

void AppDialog::paintEvent(QPaintEvent*) {
    if (isWindow()) {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Base));
        return;
    }
    if (placement_ == Placement::fullScreen) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    if (placement_ == Placement::bottomSheet) {
        // Only the top corners are rounded: the bottom ones lie below the window's edge.
        path.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, kSheetRadius), kSheetRadius, kSheetRadius);
    } else {
        path.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
    }
    painter.fillPath(path, palette().color(QPalette::Base));
}

bool AppDialog::event(QEvent* event) {
    const bool handled = QDialog::event(event);
    // After the base class has handled the request, so the size hints read by place() are up to
    // date.
    if (event->type() == QEvent::LayoutRequest) place();
    return handled;
}

// Tab pressed in a child climbs through its parents to this method, which picks the next usable
// widget in the ring and steps over those outside the dialog.
bool AppDialog::focusNextPrevChild(bool next) {
    if (isWindow()) return QDialog::focusNextPrevChild(next);
    // Keep Tab inside the dialog: the page below is not reachable while it is open.
    QWidget* start = focusWidget() ? focusWidget() : this;
    for (QWidget* w = next ? start->nextInFocusChain() : start->previousInFocusChain(); w && w != start;
         w = next ? w->nextInFocusChain() : w->previousInFocusChain()) {
        if (isAncestorOf(w) && w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    // Also reached when no other field can take the focus: it stays where it is, and true stops
    // the key from being handled further up.
    return true;
}

DialogScrollArea::DialogScrollArea(QWidget* content, QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("dialogScrollArea"));
    // Focus goes to the fields inside, never to the frame around them.
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidget(content);
    viewport()->setAutoFillBackground(false);
    // Has to follow setWidget(), which switches the content's background filling on. With both
    // off, the background painted by the dialog shows through.
    content->setAutoFillBackground(false);
    content->installEventFilter(this);
}

bool DialogScrollArea::eventFilter(QObject* watched, QEvent* event) {
    // The content's size hint is also this area's, so a change is passed on to the layout around
    // it; from there the request reaches AppDialog::event(), which places the dialog anew.
    if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}

// The full height of the content, so a dialog grows until place() limits it; only then does the
// area shrink and scroll.
QSize DialogScrollArea::sizeHint() const {
    return widget() ? widget()->sizeHint() : QScrollArea::sizeHint();
}

QSize DialogScrollArea::minimumSizeHint() const {
    // Any height: the content scrolls.
    return QSize(widget() ? widget()->minimumSizeHint().width() : 0, 0);
}

bool DialogScrollArea::hasHeightForWidth() const {
    return widget() && widget()->hasHeightForWidth();
}

int DialogScrollArea::heightForWidth(int width) const {
    // -1 is Qt's answer for a height that does not depend on the width.
    return widget() ? widget()->heightForWidth(width) : -1;
}

QCoro::Task<int> openDialog(AppDialog* dialog) {
    // Resolves exactly once, whether the dialog finished or was destroyed.
    FireOnceWith<int> relay(QDialog::Rejected);
    // Connected before present(), so that a close during opening is not missed. The relay lives in
    // the coroutine and is the context of both connections, which end with it.
    QObject::connect(dialog, &QDialog::finished, &relay, [&relay](int code) { relay.fire(code); });
    QObject::connect(dialog, &QObject::destroyed, &relay, [&relay] { relay.fire(QDialog::Rejected); });
    // A closed dialog will not emit finished again, so waiting for the signal could last forever.
    if (dialog->isClosed())
        relay.fire(QDialog::Rejected);
    else
        dialog->present();
    co_await relay.wait();
    // Reads the relay only: the dialog may already be deleted by now.
    co_return relay.value();
}

namespace {

// Lays out title, message and buttons from the options; an empty title, message or cancel text
// leaves that part out.
class ConfirmDialog : public AppDialog {
public:
    ConfirmDialog(QWidget* parent, const ConfirmDialogOptions& o)
        : AppDialog(parent, Placement::centered, o.dismiss) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(20, 20, 20, 16);
        layout->setSpacing(12);
        if (!o.title.isEmpty()) {
            auto* title = new QLabel(o.title);
            title->setObjectName(QStringLiteral("dialogTitle"));
            title->setWordWrap(true);
            layout->addWidget(title);
        }
        if (!o.message.isEmpty()) {
            auto* message = new QLabel(o.message);
            message->setObjectName(QStringLiteral("dialogMessage"));
            message->setWordWrap(true);
            // Shown literally, so a message containing markup characters such as < is not
            // interpreted.
            message->setTextFormat(Qt::PlainText);
            layout->addWidget(message);
        }
        auto* buttons = new QHBoxLayout();
        buttons->setSpacing(12);
        buttons->addStretch(1);
        if (!o.cancelText.isEmpty()) {
            auto* cancel = new QPushButton(o.cancelText);
            cancel->setObjectName(QStringLiteral("dialogCancel"));
            connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
            buttons->addWidget(cancel);
        }
        auto* confirm = primaryButton(o.confirmText);
        confirm->setObjectName(o.confirmKey.isEmpty() ? QStringLiteral("dialogConfirm") : o.confirmKey);
        if (o.destructive) confirm->setProperty("destructive", true);
        confirm->setDefault(true);
        connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
        buttons->addWidget(confirm);
        layout->addSpacing(4);
        layout->addLayout(buttons);
    }
};

class ActionSheet : public ValueDialog<int> {
public:
    ActionSheet(QWidget* parent, const QString& title, const QStringList& actions,
                const DialogOptions& options)
        : ValueDialog<int>(parent, Placement::bottomSheet, options) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 8, 0, 8);
        layout->setSpacing(0);
        if (!title.isEmpty()) {
            auto* label = new QLabel(title);
            label->setObjectName(QStringLiteral("sheetTitle"));
            label->setAlignment(Qt::AlignCenter);
            label->setWordWrap(true);
            layout->addWidget(label);
        }
        for (int i = 0; i < actions.size(); ++i) {
            auto* row = new QPushButton(actions[i]);
            row->setObjectName(QStringLiteral("sheetAction"));
            // The index is captured by value, giving each row its own: the third action finishes
            // with 2.
            connect(row, &QPushButton::clicked, this, [this, i] { finishWith(i); });
            layout->addWidget(row);
        }
        auto* gap = new QFrame();
        gap->setObjectName(QStringLiteral("sheetGap"));
        gap->setFixedHeight(8);
        layout->addWidget(gap);
        auto* cancel = new QPushButton(QStringLiteral("取消"));
        cancel->setObjectName(QStringLiteral("sheetCancel"));
        // Rejects without calling finishWith(), so no index is given.
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        layout->addWidget(cancel);
    }
};

}  // namespace

QCoro::Task<bool> showConfirmDialog(QWidget* parent, ConfirmDialogOptions options) {
    // Not deleted here: finishClosing() sees to that. Cancel, Escape, an outside click and a
    // vanished owner all end as Rejected and so give false.
    const int code = co_await openDialog(new ConfirmDialog(parent, options));
    co_return code == QDialog::Accepted;
}

QCoro::Task<std::optional<int>> showActionSheet(QWidget* parent, QString title, QStringList actions,
                                                DialogOptions options) {
    co_return co_await openValueDialog<int>(new ActionSheet(parent, title, actions, options));
}
