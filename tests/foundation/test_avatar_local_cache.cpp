/*
 * Pins down where local avatar copies live and which entries clear() may delete. Both clearing
 * tests set up a TestEnvironment first, fill or leave absent the folder that directory() names,
 * await clear(), then compare what remains on disk and what was logged.
 */
#include "core/foundation/session/avatar_local_cache.h"
#include "support/await_task.h"
#include "support/fakes.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

void touch(const QString& path) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
}

}  // namespace

class TestAvatarLocalCache : public QObject {
    Q_OBJECT

private slots:
    void directoryIsUnderDocuments() {
        TestEnvironment environment;
        QCOMPARE(AvatarLocalCache::instance().directory(),
                 QDir(environment.home().documents()).filePath("avatar_cache"));
    }

    void clearRemovesCopiesAndMetaOnly() {
        TestEnvironment environment;
        const QDir dir(AvatarLocalCache::instance().directory());
        QVERIFY(QDir().mkpath(dir.filePath("avatar_v9")));
        // Files starting with "avatar_v" go, even with nothing after the prefix, and so does
        // exactly "meta.json". "Meta.json" shows that case counts, "my_avatar_v1.png" that the
        // prefix must come first.
        for (const char* name : {"avatar_v1.png", "avatar_v12", "avatar_v", "meta.json", "Meta.json",
                                 "meta.json.bak", "my_avatar_v1.png", "avatar.png", "notes.txt"})
            touch(dir.filePath(QString::fromUtf8(name)));
        // The folder's name has the prefix too, yet it stays with its contents.
        touch(dir.filePath("avatar_v9/inner.png"));

        LogCapture capture;
        awaitTask(AvatarLocalCache::instance().clear());
        QStringList left = dir.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
        left.sort();
        QCOMPARE(left, (QStringList{"Meta.json", "avatar.png", "avatar_v9", "meta.json.bak",
                                    "my_avatar_v1.png", "notes.txt"}));
        QVERIFY(QFile::exists(dir.filePath("avatar_v9/inner.png")));
        QCOMPARE(capture.lines().size(), 0);
    }

    void clearWithoutFolderDoesNothing() {
        TestEnvironment environment;
        LogCapture capture;
        awaitTask(AvatarLocalCache::instance().clear());
        // Clearing must not create the folder as a side effect.
        QVERIFY(!QFileInfo::exists(AvatarLocalCache::instance().directory()));
        QCOMPARE(capture.lines().size(), 0);
    }
};

MOSS_TEST(TestAvatarLocalCache, unit)
#include "test_avatar_local_cache.moc"
