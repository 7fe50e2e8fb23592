#include "support/screenshot.h"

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

QImage grabAndSave(QWidget* window, const QString& name) {
    settleWindow(window);
    const QPixmap shot = window->screen()->grabWindow(window->winId());
    const QString dir = qEnvironmentVariable("MOSS_SCREENSHOT_DIR", QDir::tempPath());
    const QString path = QDir(dir).filePath(name);
    if (shot.save(path)) qInfo().noquote() << "screenshot:" << path;
    return shot.toImage();
}

QImage grabAndSaveResized(QWidget* window, const QString& name) {
    QImage shot;
    (void)QTest::qWaitFor(
        [&] {
            shot = grabAndSave(window, name);
            return shot.size() == window->size() * window->devicePixelRatio();
        },
        10000);
    return shot;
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
