/*
 * Puts text, pictures and file lists on the system clipboard through QClipboard. Each setter first
 * looks the clipboard up and refuses with false when there is none or the content is a null
 * picture or an empty list. Content with several formats is gathered in one QMimeData, so that a
 * paste can choose among them.
 */
#include "platform/clipboard.h"

#include "base/seam.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

using ClipboardSlot = SeamSlot<Clipboard, Clipboard>;

Clipboard& Clipboard::instance() {
    return ClipboardSlot::get();
}

Clipboard* Clipboard::setInstance(Clipboard* fake) {
    return ClipboardSlot::set(fake);
}

namespace {

// The application's clipboard; null without a GUI application.
QClipboard* systemClipboard() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard()
                                                                        : nullptr;
}

}  // namespace

bool Clipboard::setText(const QString& text) {
    QClipboard* clipboard = systemClipboard();
    if (!clipboard) return false;
    clipboard->setText(text);
    return true;
}

bool Clipboard::setImage(const QImage& image) {
    QClipboard* clipboard = systemClipboard();
    if (!clipboard || image.isNull()) return false;
    clipboard->setImage(image);
    return true;
}

bool Clipboard::setPngImage(const QImage& image, const QByteArray& png) {
    QClipboard* clipboard = systemClipboard();
    // Refused before the QMimeData is made, so an early return leaves nothing to free.
    if (!clipboard || image.isNull()) return false;
    auto* data = new QMimeData();
    data->setImageData(image);
    // Set after the picture: the bytes as given, not the picture encoded anew.
    data->setData(QStringLiteral("image/png"), png);
    // The clipboard takes ownership of data; it must not be deleted here.
    clipboard->setMimeData(data);
    return true;
}

bool Clipboard::setFiles(const QStringList& paths) {
    QClipboard* clipboard = systemClipboard();
    if (!clipboard || paths.isEmpty()) return false;
    QList<QUrl> urls;
    for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
    auto* data = new QMimeData();
    data->setUrls(urls);
    data->setText(paths.join(u'\n'));
    // GNOME's file managers paste files only from their own format.
    QByteArray gnome = "copy";
    for (const QUrl& url : urls) gnome += '\n' + url.toEncoded();
    data->setData(QStringLiteral("x-special/gnome-copied-files"), gnome);
    clipboard->setMimeData(data);
    return true;
}
