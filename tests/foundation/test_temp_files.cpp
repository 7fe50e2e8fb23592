/*
 * Checks the naming, privacy and writing of temporary files. safeTempFileName turns any given name
 * into a single usable file name, while writePrivateTempFile refuses a bad name outright, so the
 * two are tested with opposite expectations. Writing depends on privateTempDir, which must be a
 * real directory with mode 0700 and is checked again on later calls, not just when it is created.
 * Each test works in its own environment, so folders it spoils do not reach the next one.
 */
#include "base/app_error.h"
#include "base/app_paths.h"
#include "core/foundation/files/temp_files.h"
#include "support/await_task.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/stat.h>

namespace {

// Uses lstat so that a symbolic link is described itself and not its target. The mask removes the
// file type and keeps the permission, set-id and sticky bits; a missing path gives 0, which can
// never equal 0700.
mode_t modeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

// A file that cannot be opened reads as empty, so compare only with non-empty content.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class TestTempFiles : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> env_;

    QString tmp(const QString& name) const { return QDir(AppPaths::instance().tempDir()).filePath(name); }

private slots:
    void init() { env_.emplace(); }
    void cleanup() { env_.reset(); }

    void safeNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("safe");
        QTest::newRow("plain") << "发票.pdf"
                               << "发票.pdf";
        // Nine forbidden characters stand between ten letters, and each becomes exactly one
        // underscore.
        QTest::newRow("each forbidden character") << "a<b>c:d\"e/f\\g|h?i*j.png"
                                                  << "a_b_c_d_e_f_g_h_i_j.png";
        // The newline, tab and \x01 are each replaced, so the name keeps its length.
        QTest::newRow("control characters") << QString("a\nb\tc\x01.txt") << "a_b_c_.txt";
        QTest::newRow("blanks around") << "  收据.jpg  "
                                       << "收据.jpg";
        // When nothing usable remains, the name is built from the second argument, here 42.
        QTest::newRow("empty") << ""
                               << "attachment_42";
        QTest::newRow("blank") << "   "
                               << "attachment_42";
        QTest::newRow("dot") << "."
                             << "attachment_42";
        QTest::newRow("dot dot") << ".."
                                 << "attachment_42";
        // Blanks are trimmed before the dot check: " .. " becomes "..", which then gets the
        // fallback name.
        QTest::newRow("dot dot with blanks") << " .. "
                                             << "attachment_42";
        // Only the slashes change. The dots can stay, since without a separator the result is one
        // plain name and no longer climbs.
        QTest::newRow("climbing out is flattened") << "../../.bashrc"
                                                   << ".._.._.bashrc";
        QTest::newRow("a hidden name stays") << ".hidden"
                                             << ".hidden";
    }
    void safeNames() {
        QFETCH(QString, name);
        QFETCH(QString, safe);
        QCOMPARE(safeTempFileName(name, QStringLiteral("42")), safe);
    }

    void longNamesKeepTheirExtension() {
        // The input takes 300 * 3 + 5 = 905 bytes in UTF-8. The limit counts bytes, not
        // characters, so at most 83 of them fit before the extension: 83 * 3 + 5 = 254.
        const QString safe =
            safeTempFileName(QString(300, QChar(u'账')) + QStringLiteral(".xlsx"), QStringLiteral("7"));
        QVERIFY(safe.toUtf8().size() <= 255);
        QVERIFY(safe.endsWith(QStringLiteral(".xlsx")));
        QVERIFY(safe.startsWith(QStringLiteral("账账账")));
        // A surrogate pair is never cut in half.
        const QString emoji =
            safeTempFileName(QString::fromUtf8("😀").repeated(100) + QStringLiteral(".png"), "7");
        // Each emoji is four bytes in UTF-8 but two UTF-16 units, 404 bytes in all with the
        // extension. A cut between the two units would leave a lone surrogate, which
        // isValidUtf16() detects.
        QVERIFY(emoji.toUtf8().size() <= 255);
        QVERIFY(!emoji.isEmpty() && emoji.isValidUtf16());
    }

    void privateFolderIsTheUsersAlone() {
        const QString dir = privateTempDir();
        // The added slash demands a folder inside the temp directory; the directory itself or a
        // sibling with the same prefix does not pass.
        QVERIFY(dir.startsWith(AppPaths::instance().tempDir() + u'/'));
        QCOMPARE(modeOf(dir), mode_t(0700));
        // Asking again keeps it.
        QCOMPARE(privateTempDir(), dir);
        QCOMPARE(modeOf(ensurePickedFilesDir()), mode_t(0700));
        QCOMPARE(ensurePickedFilesDir(), tmp(QStringLiteral("picked_files")));
    }

    // Something else in its place (open to others, or a link) is refused rather than written into.
    void foreignFolderIsRefused() {
        const QString dir = privateTempDir();
        // Makes the mode 0705: the owner keeps full access, so only the opening to others can be
        // the reason for refusal.
        QVERIFY(QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                               QFile::ReadOther | QFile::ExeOther));
        QVERIFY(!thrownText([] { privateTempDir(); }).isEmpty());
        // Writing has to make the same check, or it would put private data into the opened folder.
        QVERIFY(thrownText([] {
                    awaitTask(writePrivateTempFile(QStringLiteral("a.txt"), "x"));
                }).startsWith(QStringLiteral("临时文件夹不是当前用户私有的：")));

        // The link needs the folder's own path, and QFile::link fails while something exists
        // there.
        QVERIFY(QDir(dir).removeRecursively());
        const QString elsewhere = QDir(env_->home().path()).filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(elsewhere));
        // The target is made owner-only, so a check that followed the link would accept it; the
        // refusal must come from the link itself.
        QFile::setPermissions(elsewhere, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(QFile::link(elsewhere, dir));
        QVERIFY(!thrownText([] { privateTempDir(); }).isEmpty());
    }

    void writesAndReplacesWhole() {
        const QString path = awaitTask(writePrivateTempFile(QStringLiteral("mt_share_9_收据.jpg"), "first"));
        QCOMPARE(path, QDir(privateTempDir()).filePath(QStringLiteral("mt_share_9_收据.jpg")));
        QCOMPARE(contentOf(path), QByteArray("first"));
        // Writing under the same name returns the same path and replaces the content, without
        // picking a new name beside it.
        QCOMPARE(awaitTask(writePrivateTempFile(QStringLiteral("mt_share_9_收据.jpg"), "second")), path);
        QCOMPARE(contentOf(path), QByteArray("second"));
        // Nothing half-written is left beside it.
        QCOMPARE(QDir(privateTempDir()).entryList(QDir::Files),
                 QStringList{QStringLiteral("mt_share_9_收据.jpg")});
    }

    // These names are rejected, not repaired as safeTempFileName would do, so callers must pass a
    // name that is already plain.
    void refusesNamesThatAreNotPlain_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << "";
        QTest::newRow("dot") << ".";
        QTest::newRow("dot dot") << "..";
        // Would leave the folder if it were simply joined to it; the last check in the test looks
        // for a file of that name under the home.
        QTest::newRow("a separator") << "../documents/login_cache.dat";
        QTest::newRow("a backslash") << "a\\b";
    }
    void refusesNamesThatAreNotPlain() {
        QFETCH(QString, name);
        QVERIFY(thrownText([&name] {
                    // Matching the message shows that the name was refused, and not the folder.
                    awaitTask(writePrivateTempFile(name, "x"));
                }).startsWith(QStringLiteral("临时文件名无效：")));
        QVERIFY(
            !QFile::exists(QDir(env_->home().path()).filePath(QStringLiteral("documents/login_cache.dat"))));
    }
};

MOSS_TEST(TestTempFiles, unit)
#include "test_temp_files.moc"
