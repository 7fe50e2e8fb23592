#include "support/screenshot.h"

#include "support/qtry_wait.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>

void settleWindow(QWidget* window) {
    // What the window system reported and the events posted so far, then those that they posted in
    // turn (a layout that shows a child asks for the child's layout).
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    window->repaint();
}

namespace {

QPixmap grabWindow(QWidget* window) {
    settleWindow(window);
    return window->screen()->grabWindow(window->winId());
}

QImage save(const QPixmap& shot, const QString& name) {
    const QString dir = qEnvironmentVariable("MOSS_SCREENSHOT_DIR", QDir::tempPath());
    const QString path = QDir(dir).filePath(name);
    if (shot.save(path)) qInfo().noquote() << "screenshot:" << path;
    return shot.toImage();
}

}  // namespace

QImage grabAndSave(QWidget* window, const QString& name) { return save(grabWindow(window), name); }

QImage grabAndSaveResized(QWidget* window, const QString& name) {
    QPixmap shot;
    const bool resized = QTest::qWaitFor(
        [&] {
            shot = grabWindow(window);
            return shot.size() == window->size() * window->devicePixelRatio();
        },
        10000);
    const QImage saved = save(shot, name);
    return resized ? saved : QImage();
}

QStringList clippedLabelTexts(const QWidget* root) {
    // Judged as the next frame would show them: layouts asked for and not yet run would give a
    // label just made its default size (a test checking between two event slices sees that when
    // the machine is slow).
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QStringList out;
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->wordWrap() || label->text().isEmpty()) continue;
        if (label->width() < label->sizeHint().width() - 1) out << label->text();
    }
    return out;
}
