/*
 * Shares real files from a temporary home into a fake clipboard and checks both the returned
 * status and what the fake received, so a right status with the wrong payload still fails. init()
 * gives each test a new environment, log capture and fake, and cleanup() takes them down in
 * reverse. The toast wording is checked apart from any sharing, as a plain mapping from a result
 * to its text.
 */
#include "base/seam.h"
#include "core/ai/content/share_out.h"
#include "platform/native_host.h"
#include "platform/platform_channel.h"
#include "support/await_task.h"
#include "support/device_fakes.h"
#include "support/metatypes.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>

using namespace Qt::StringLiterals;

// Outward sharing of files on this desktop build: through the native host's clipboard channel
// as a picture or as files, then as the paths in text, and the toast that tells the outcome.
class TestShareOut : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> environment_;
    std::unique_ptr<LogCapture> log_;
    FakeClipboard clipboard_;
    // Leads to clipboard_ itself and not to a copy: tests change its flags and read its records
    // while the override is in place.
    std::optional<ScopedOverride<Clipboard>> useClipboard_;

    QString pathOf(const QString& name) const { return QDir(environment_->home().path()).filePath(name); }
    // The format is passed to save(), so the bytes are PNG whatever suffix the name has. The 24 by
    // 16 size is what the picture test looks for on the clipboard.
    QString picture(const QString& name) const {
        QImage image(24, 16, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        const QString path = pathOf(name);
        if (!image.save(path, "PNG")) qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    // The folder must exist already, since opening a file does not create it. The file is closed
    // on return, so the bytes are on disk before they are shared.
    QString file(const QString& name, const QByteArray& bytes = "content") const {
        const QString path = pathOf(name);
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) qFatal("cannot write");
        return path;
    }
    ShareOutResult share(const QStringList& paths) {
        return awaitTask(shareOutFilesSilently(paths, u"主题"_s, u"正文"_s));
    }
    // Also the expectation for a copied picture: that result has the kind files too, not image.
    static ShareOutResult files(ShareOutStatus status) { return {ShareOutKind::files, status}; }

private slots:
    void init() {
        environment_ = std::make_unique<TestEnvironment>();
        log_ = std::make_unique<LogCapture>();
        clipboard_ = FakeClipboard();
        useClipboard_.emplace(clipboard_);
        // Installed for each test, because one of them ends with the platform channel reset.
        NativeHost::install();
    }
    void cleanup() {
        useClipboard_.reset();
        log_.reset();
        environment_.reset();
    }

    void aSinglePictureIsCopiedAsAPicture() {
        // The upper-case suffix must still count as a picture.
        const QString path = picture(u"发票.PNG"_s);
        QCOMPARE(share({path}), files(ShareOutStatus::copied));
        QCOMPARE(clipboard_.images.size(), 1);
        QCOMPARE(clipboard_.images.first().size(), QSize(24, 16));
        QVERIFY(clipboard_.files.isEmpty());
    }

    void otherFilesAreCopiedAsFiles_data() {
        QTest::addColumn<QStringList>("names");
        QTest::newRow("a document") << QStringList{u"合同.pdf"_s};
        // Only a single picture goes as a picture; two go together as files.
        QTest::newRow("two pictures") << QStringList{u"a.png"_s, u"b.jpg"_s};
        // The only dot is in the folder's name, so the file readme itself has no suffix.
        QTest::newRow("a dot in a folder name only") << QStringList{u"folder.png/readme"_s};
    }
    void otherFilesAreCopiedAsFiles() {
        QFETCH(QStringList, names);
        QStringList paths;
        for (const QString& name : names) {
            if (name.contains(u'/')) QDir().mkpath(pathOf(name.section(u'/', 0, 0)));
            paths << file(name);
        }
        QCOMPARE(share(paths), files(ShareOutStatus::copied));
        // One inner list holding all the paths: they go in a single copy, not one copy for each
        // file.
        QCOMPARE(clipboard_.files, QList<QStringList>{paths});
        QVERIFY(clipboard_.images.isEmpty());
    }

    // A picture that cannot be decoded, or that the clipboard will not take, goes as a file.
    void aPictureThatCannotBeCopiedGoesAsAFile() {
        const QString broken = file(u"broken.png"_s, "not a picture");
        QCOMPARE(share({broken}), files(ShareOutStatus::copied));
        QCOMPARE(clipboard_.files, QList<QStringList>{{broken}});

        // From here the picture decodes and it is the clipboard that refuses it.
        clipboard_.acceptsImage = false;
        const QString path = picture(u"ok.png"_s);
        QCOMPARE(share({path}), files(ShareOutStatus::copied));
        QCOMPARE(clipboard_.files.last(), QStringList{path});
        // One line from each of the two shares, as the capture spans the whole test.
        QCOMPARE(log_->linesContaining(u"图片复制到剪贴板失败，改为复制文件"_s).size(), 2);
    }

    void filesThatCannotBeCopiedGoAsTheirPaths() {
        clipboard_.acceptsFiles = false;
        const QStringList paths{file(u"a.pdf"_s), file(u"b.docx"_s)};
        QCOMPARE(share(paths), files(ShareOutStatus::copiedTextFallback));
        // Two paths make one text of two lines, not two texts.
        QCOMPARE(clipboard_.texts, QStringList{paths.join(u'\n')});
        QCOMPARE(log_->linesContaining(u"桌面端文件复制到剪贴板失败，降级为复制路径文字"_s).size(), 1);

        // Without a native host the paths are the only way too.
        PlatformChannel::resetForTesting();
        QCOMPARE(share(paths), files(ShareOutStatus::copiedTextFallback));
    }

    void nothingCopiedIsAFailure() {
        QCOMPARE(share({}), files(ShareOutStatus::failed));
        clipboard_.acceptsFiles = false;
        clipboard_.acceptsText = false;
        QCOMPARE(share({file(u"a.pdf"_s)}), files(ShareOutStatus::failed));
        // Covers both shares: neither the empty list nor the refused file left anything behind.
        QVERIFY(clipboard_.texts.isEmpty() && clipboard_.files.isEmpty());
    }

    void toastTexts_data() {
        QTest::addColumn<ShareOutResult>("result");
        QTest::addColumn<QString>("text");  // "" for no toast
        using K = ShareOutKind;
        using S = ShareOutStatus;
        QTest::newRow("shared") << ShareOutResult{K::files, S::shared} << QString();
        QTest::newRow("files") << ShareOutResult{K::files, S::copied}
                               << u"文件已复制到剪贴板，可直接粘贴发送"_s;
        QTest::newRow("text") << ShareOutResult{K::text, S::copied} << u"文字已复制到剪贴板"_s;
        QTest::newRow("image") << ShareOutResult{K::image, S::copied} << u"图片已复制到剪贴板"_s;
        QTest::newRow("fallback") << ShareOutResult{K::files, S::copiedTextFallback}
                                  << u"图片复制失败，已改为复制文字内容"_s;
        QTest::newRow("failed") << ShareOutResult{K::image, S::failed} << u"复制失败，请稍后重试"_s;
    }
    void toastTexts() {
        QFETCH(ShareOutResult, result);
        QFETCH(QString, text);
        // A result without a toast yields no value, which becomes the empty string that the shared
        // row expects.
        QCOMPARE(shareOutToastText(result).value_or(QString()), text);
    }
};

MOSS_GUI_TEST(TestShareOut, unit)
#include "test_share_out.moc"
