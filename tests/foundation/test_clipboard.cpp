/*
 * Puts files, text and a picture on the system clipboard through Clipboard, then reads them back
 * through Qt's own clipboard object, as another program would. Refused input shows only in the
 * returned bool.
 */
#include "platform/clipboard.h"
#include "support/test_registry.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>
#include <QUrl>

using namespace Qt::StringLiterals;

// The system clipboard layer: what file managers and chat programs find after a copy of files.
class TestClipboard : public QObject {
    Q_OBJECT

private slots:
    void filesGoAsUrlsWithTheirPathsAsText() {
        const QStringList paths{u"/tmp/青禾簿/发票 1.png"_s, u"/tmp/b.pdf"_s};
        QVERIFY(Clipboard::instance().setFiles(paths));
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data);
        QCOMPARE(data->urls(), (QList<QUrl>{QUrl::fromLocalFile(paths[0]), QUrl::fromLocalFile(paths[1])}));
        QCOMPARE(data->text(), paths.join(u'\n'));
        // File managers that read this format expect the verb "copy" on the first line and the
        // URLs after it.
        const QByteArray gnome = data->data(u"x-special/gnome-copied-files"_s);
        QVERIFY(gnome.startsWith("copy\nfile:///tmp/"));
        // Two files give "copy", URL, URL: one newline after each of the first two, none at the
        // end.
        QCOMPARE(gnome.count('\n'), 2);
    }

    void nothingToCopyIsRefused() {
        QVERIFY(!Clipboard::instance().setFiles({}));
        QVERIFY(!Clipboard::instance().setImage(QImage()));
    }

    void textAndPictures() {
        QVERIFY(Clipboard::instance().setText(u"文件已复制"_s));
        QCOMPARE(QGuiApplication::clipboard()->text(), u"文件已复制"_s);
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(Clipboard::instance().setImage(image));
        QCOMPARE(QGuiApplication::clipboard()->image().size(), QSize(8, 6));
    }
};

MOSS_GUI_TEST(TestClipboard, unit)
#include "test_clipboard.moc"
