#include "ui/shell/main_window.h"

#include "platform/app_lifecycle.h"
#include "ui/kit/app_window.h"
#include "ui/kit/navigator.h"
#include "ui/shell/auto_bookkeeping_host.h"
#include "ui/shell/orientation_policy_host.h"
#include "ui/shell/standard_pages.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

MainWindow::MainWindow(QWidget* firstPage, QWidget* parent) : QWidget(parent), navigator_(new Navigator()) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("青禾簿"));
    resize(420, 860);
    setMinimumSize(360, 600);
    // A screen shorter than the phone-like default would cut off the bottom of every page.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        resize(size().boundedTo(screen->availableGeometry().size()).expandedTo(minimumSize()));
    chosenSize_ = size();
    navigator_->replaceAll(firstPage);
    // Outside in: screenshot-bookkeeping host, orientation host, the page stack. The hosts stay
    // when pages are replaced.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AutoBookkeepingHost(new OrientationPolicyHost(navigator_)));
    setCurrentAppWindow(this);
    installStandardPageFactories();
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Minimising or hiding the window sends the application to the background.
    if (QWindow* handle = windowHandle()) AppLifecycle::instance().watchWindow(handle);
}

bool MainWindow::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (!fittedToScreen_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize) && isVisible())
        fitFrameIntoScreen();
    return handled;
}

// The size bound above knows only the inside of the window; the title bar and borders the window
// manager adds become known once it has framed the window. A window taller than the screen with them
// would hide its tab bar below the screen's edge, so the first time the frame is known the window
// is made short enough and moved up to show whole. Only the size chosen here is fitted: a size set
// from outside before the window showed, and every later one, is kept as it was asked for.
void MainWindow::fitFrameIntoScreen() {
    const QWindow* handle = windowHandle();
    const QScreen* where = screen();
    if (!handle || !where) return;
    const QMargins frame = handle->frameMargins();
    if (frame.isNull()) return;
    fittedToScreen_ = true;
    // A platform that draws nowhere has a made-up frame around a made-up screen: nothing to fit.
    const QString platform = QGuiApplication::platformName();
    if (platform == u"offscreen" || platform == u"minimal") return;
    if (size() != chosenSize_) return;
    const QRect room = where->availableGeometry();
    const int tallest = room.height() - frame.top() - frame.bottom();
    if (height() > tallest) resize(width(), std::max(tallest, minimumHeight()));
    const QRect outer = frameGeometry();
    if (outer.bottom() > room.bottom()) move(x(), std::max(room.top(), room.bottom() - outer.height() + 1));
}

MainWindow* MainWindow::current() {
    return qobject_cast<MainWindow*>(currentAppWindow());
}

MainWindow* MainWindow::of(const QWidget* widget) {
    if (widget)
        if (auto* w = qobject_cast<MainWindow*>(widget->window())) return w;
    return current();
}
