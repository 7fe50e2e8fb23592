/*
 * Shows short messages at the bottom of a window, one at a time. showAppToast() finds or makes the
 * window's AppToastHost, which holds the current AppToast and replaces it on each show(). A toast
 * ends through its timer, its action button or a click, and these paths meet in the host's
 * clear(), which also takes down the application-wide event filter. That filter exists because a
 * click-through toast cannot see its own clicks.
 */
#include "ui/kit/app_toast.h"

#include "core/acct/acct_text.h"
#include "ui/kit/app_window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

namespace {
const char* const kHostName = "appToastHost";
}

// Copies field by field, so a field added to AppToastBar must be added here too, or it falls back
// to its default.
AppToastBar appToastBar(const AppToastBar& bar) {
    AppToastBar out;
    out.text = bar.text;
    out.centered = bar.centered;
    out.backgroundColor = bar.backgroundColor;
    out.textColor = bar.textColor;
    out.leading = bar.leading;
    out.margin = bar.margin;
    out.cornerRadius = bar.cornerRadius;
    out.behavior = bar.behavior;
    out.action = bar.action;
    out.duration = bar.duration;
    out.closesOnTap = true;
    return out;
}

AppToast::AppToast(const AppToastBar& bar, AppToastHost* host, QWidget* parent)
    : QFrame(parent), bar_(bar), host_(host), label_(new QLabel(bar.text)) {
    setObjectName(QStringLiteral("appToast"));
    setAttribute(Qt::WA_StyledBackground);
    setProperty("floating", bar.behavior == AppToastBehavior::floating);
    // A fixed toast needs the sheet even without a colour, to square its corners: it then holds
    // just "border-radius: 0px;".
    if (bar.backgroundColor || bar.behavior == AppToastBehavior::fixed) {
        const QString color = bar.backgroundColor ? bar.backgroundColor->name(QColor::HexArgb) : QString();
        const int radius = bar.behavior == AppToastBehavior::floating ? bar.cornerRadius : 0;
        // Run-time style: the colour and the corners are the caller's, chosen when the toast is made.
        setStyleSheet(QStringLiteral("QFrame#appToast { %1border-radius: %2px; }")
                          .arg(color.isEmpty() ? QString() : QStringLiteral("background: %1; ").arg(color))
                          .arg(radius));
    }
    label_->setObjectName(QStringLiteral("appToastText"));
    label_->setWordWrap(true);
    label_->setAlignment(bar.centered ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
    label_->setTextFormat(Qt::PlainText);
    // Clicks beside the text belong to the toast too.
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    label_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    if (bar.textColor)
        // Run-time style: the caller's text colour, when it asks for one.
        label_->setStyleSheet(
            QStringLiteral("QLabel#appToastText { color: %1; }").arg(bar.textColor->name()));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, bar.action ? 8 : 16, 12);
    layout->setSpacing(8);
    if (bar.leading) {
        if (QWidget* leading = bar.leading()) {
            leading->setAttribute(Qt::WA_TransparentForMouseEvents);
            layout->addWidget(leading, 0, Qt::AlignVCenter);
        }
    }
    layout->addWidget(label_, 1);
    if (bar.action) {
        auto* button = new QPushButton(bar.action->label);
        button->setObjectName(QStringLiteral("appToastAction"));
        button->setCursor(Qt::PointingHandCursor);
        layout->addWidget(button, 0, Qt::AlignVCenter);
        connect(button, &QPushButton::clicked, this, [this] {
            // Copied first, so that nothing of the toast is needed once dismiss() has run.
            const auto onPressed = bar_.action->onPressed;
            dismiss();
            if (onPressed) onPressed();
        });
    } else {
        // Counts from construction. A toast with an action gets no timer, hence the -1 of
        // remainingTime().
        timer_ = new QTimer(this);
        timer_->setSingleShot(true);
        timer_->setInterval(bar.duration);
        connect(timer_, &QTimer::timeout, this, &AppToast::dismiss);
        timer_->start();
    }
}

QString AppToast::text() const {
    return label_->text();
}

int AppToast::remainingTime() const {
    return timer_ ? timer_->remainingTime() : -1;
}

void AppToast::dismiss() {
    // The host must forget the toast it shows, so it does the removal itself. The lines below
    // serve a toast already replaced, whose timer may still fire before its deferred deletion, or
    // one whose host is gone.
    if (host_ && host_->current() == this) {
        host_->clear();
        return;
    }
    hide();
    deleteLater();
}

void AppToast::mousePressEvent(QMouseEvent* event) {
    // Reached by toasts that are not click-through, such as those with an action. The press is
    // accepted even when it will not close anything, so it does not travel on to the window
    // behind.
    pressed_ = bar_.closesOnTap && event->button() == Qt::LeftButton;
    event->accept();
}

void AppToast::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // Dragging off the toast before letting go cancels the click.
    if (pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        dismiss();
    pressed_ = false;
}

AppToastHost::AppToastHost(QWidget* window) : QObject(window), window_(window) {
    setObjectName(QString::fromLatin1(kHostName));
    window_->installEventFilter(this);
}

AppToastHost* AppToastHost::existing(const QWidget* context) {
    const QWidget* window = context ? context->window() : currentAppWindow();
    if (!window) return nullptr;
    // Direct children only: a host is parented to its window, and a deeper search could find the
    // host of a dialog that is itself a child of this window.
    return window->findChild<AppToastHost*>(QString::fromLatin1(kHostName), Qt::FindDirectChildrenOnly);
}

AppToastHost* AppToastHost::of(QWidget* context) {
    QWidget* window = context ? context->window() : currentAppWindow();
    if (!window) return nullptr;
    if (AppToastHost* host = existing(window)) return host;
    return new AppToastHost(window);
}

AppToast* AppToastHost::show(const AppToastBar& bar) {
    clear();
    current_ = new AppToast(bar, this, window_);
    if (bar.closesOnTap && !bar.action) {
        // A tap on it closes it and still reaches what lies under it: a toast over a button must
        // not eat the first click on that button.
        current_->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The toast now gets no mouse events, so the host watches those of the whole application
        // until clear().
        QCoreApplication::instance()->installEventFilter(this);
    }
    place();
    current_->show();
    current_->raise();
    return current_;
}

void AppToastHost::clear() {
    QCoreApplication::instance()->removeEventFilter(this);
    if (!current_) return;
    AppToast* toast = current_;
    current_.clear();
    toast->hide();
    // Deferred, because clear() can run inside the toast's own click or timer handler.
    toast->deleteLater();
}

void AppToastHost::raiseToast() {
    if (current_) current_->raise();
}

void AppToastHost::place() {
    if (!current_) return;
    const AppToastBar& bar = current_->bar();
    const QRect area = window_->rect();
    const bool floating = bar.behavior == AppToastBehavior::floating;
    const QMargins margin = floating ? bar.margin : QMargins();
    // With a 400 by 600 window, the default margins and a height of 44, a floating toast is 368
    // wide with its top at 600 - 24 - 44 = 532. A fixed one has no margins and spans the window.
    const int width = std::max(0, area.width() - margin.left() - margin.right());
    const int height =
        current_->hasHeightForWidth() ? current_->heightForWidth(width) : current_->sizeHint().height();
    current_->setGeometry(margin.left(), area.height() - margin.bottom() - height, width, height);
}

bool AppToastHost::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && current_ &&
        current_->testAttribute(Qt::WA_TransparentForMouseEvents)) {
        // A press on the toast's area closes it and goes on to whatever lies under it.
        const auto* widget = qobject_cast<const QWidget*>(watched);
        const auto* press = static_cast<const QMouseEvent*>(event);
        // The watched object can be a widget anywhere in the application, so the press is compared
        // in window coordinates; one in another window, such as a dialog over this one, does not
        // count.
        if (widget && widget->window() == window_ && press->button() == Qt::LeftButton &&
            current_->geometry().contains(window_->mapFromGlobal(press->globalPosition().toPoint())))
            clear();
        return false;
    }
    if (watched == window_ && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        place();
    return QObject::eventFilter(watched, event);
}

AppToastHandle showAppToast(QWidget* context, const QString& text, const AppToastOptions& options) {
    AppToastHost* host = AppToastHost::of(context);
    // Without a context and a main window there is nowhere to draw, so the handle is null.
    if (!host) return nullptr;
    AppToastBar bar;
    bar.text = acctVoucherUserFacingMessage(text);
    bar.centered = options.centered;
    bar.backgroundColor = options.backgroundColor;
    bar.duration = options.duration;
    host->clear();
    return host->show(appToastBar(bar));
}
