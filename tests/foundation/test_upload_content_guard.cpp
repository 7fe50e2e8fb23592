/*
 * Checks how the kind of a file is read from its first bytes, and how an upload's name is then
 * corrected to fit. The detection rows hand byte strings straight to detectUploadKind. The naming
 * rows write such bytes into a temporary folder and hold the awaited and the synchronous resolver
 * to the same expected name. An extension accepted for the kind stays, another is replaced by the
 * suggested one, and content that is blocked, unknown or unreadable leaves the name alone.
 */
#include "core/foundation/net/upload_content_guard.h"
#include "support/await_task.h"
#include "support/test_registry.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Hex text can carry zero bytes, at which a plain C string would end.
QByteArray uploadContentGuardHex(const char* text) {
    return QByteArray::fromHex(text);
}

// Enough bytes after the signature that no test depends on the file being tiny.
QByteArray padded(QByteArray head, qsizetype size = 64) {
    // qMax keeps the count from going negative, so a head longer than size stays whole. The filler
    // is neither zero nor printable, so it adds nothing that would make a signature row pass as
    // text.
    head.append(QByteArray(qMax<qsizetype>(0, size - head.size()), '\x01'));
    return head;
}

// Lays out a size field, "ftyp" and the brand, which thus sits at bytes 8 to 11. Brands have four
// characters, hence the blanks in "qt  " and "M4A ".
QByteArray isoMedia(const char* brand) {
    return padded(uploadContentGuardHex("00000018") + "ftyp" + QByteArray(brand) +
                  uploadContentGuardHex("00000200"));
}

// "BM" and three four-byte fields make 14 bytes, after which the size of the DIB header follows,
// lowest byte first: 124 becomes 7C 00 00 00.
QByteArray bitmap(quint32 dibSize) {
    QByteArray b = "BM" + uploadContentGuardHex("46000000") + uploadContentGuardHex("00000000") +
                   uploadContentGuardHex("36000000");
    for (int i = 0; i < 4; ++i) b.append(char((dibSize >> (8 * i)) & 0xFF));
    return padded(b);
}

// The fixtures shared by detection and renaming.
const QByteArray kJpeg = padded(uploadContentGuardHex("FFD8FFE000104A464946"));
const QByteArray kUploadContentGuardPng = padded(uploadContentGuardHex("89504E470D0A1A0A0000000D49484452"));
const QByteArray kPdf = padded("%PDF-1.7\n" + uploadContentGuardHex("25E2E3CFD3"));
// Also stands in for the Office formats below, which are zip archives and begin with the same
// signature.
const QByteArray kZip = padded(uploadContentGuardHex("504B0304140000000800"));
const QByteArray kMatroska =
    padded(uploadContentGuardHex("1A45DFA39F4286810142F7810142F2810442F381084282847765626D"));
const QByteArray kAdts = padded(uploadContentGuardHex("FFF15080"));
// The Chinese characters are UTF-8 bytes above 0x7F and make up more than half of this note, so
// they must not count as unprintable.
const QByteArray kText = "买菜 23.5\n午饭 18\n";
const QByteArray kBmText = "BM 周会记录：预算复核\n下周交付\n";
}  // namespace

class TestUploadContentGuard : public QObject {
    Q_OBJECT

private:
    // One folder serves all rows until the test object goes. Files of earlier rows stay in it, and
    // opening with WriteOnly truncates a name that is used again, such as "stored".
    QTemporaryDir dir_;

    // Gives an empty path if the file can't be opened or is written short. The file is closed on
    // return, so the content is on disk before a resolver reads it.
    QString write(const QString& name, const QByteArray& content) {
        const QString path = dir_.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) return QString();
        return path;
    }

private slots:
    void detect_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("kind");  // "" for none
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("jpeg") << kJpeg << "jpeg";
        QTest::newRow("png") << kUploadContentGuardPng << "png";
        QTest::newRow("gif87a") << padded("GIF87a" + uploadContentGuardHex("0100010000")) << "gif";
        QTest::newRow("gif89a") << padded("GIF89a" + uploadContentGuardHex("0100010000")) << "gif";
        QTest::newRow("bmp dib 40") << bitmap(40) << "bmp";
        QTest::newRow("bmp dib 124") << bitmap(124) << "bmp";
        // The letters BM are not enough: the header size must be a known one, and 41 is not. The
        // zero bytes then rule out text as well.
        QTest::newRow("BM with other dib size") << bitmap(41) << "";
        // Begins like a bitmap, but the characters where the header size would be give no known
        // size, so the note is still judged as text.
        QTest::newRow("BM text note") << kBmText << "text";
        QTest::newRow("webp") << padded("RIFF" + uploadContentGuardHex("24000000") + "WEBPVP8 ") << "webp";
        QTest::newRow("avi") << padded("RIFF" + uploadContentGuardHex("24000000") + "AVI LIST") << "avi";
        QTest::newRow("wav") << padded("RIFF" + uploadContentGuardHex("24000000") + "WAVEfmt ") << "wav";
        // RIFF is a container; the four letters at byte 8 decide, and an unknown form gives no
        // kind.
        QTest::newRow("riff other") << padded("RIFF" + uploadContentGuardHex("24000000") + "CDXA") << "";
        QTest::newRow("pdf") << kPdf << "pdf";
        QTest::newRow("zip local") << kZip << "zip";
        QTest::newRow("zip empty") << padded(uploadContentGuardHex("504B0506")) << "zip";
        QTest::newRow("zip spanned") << padded(uploadContentGuardHex("504B0708")) << "zip";
        QTest::newRow("ole") << padded(uploadContentGuardHex("D0CF11E0A1B11AE1")) << "ole";
        QTest::newRow("flac") << padded("fLaC" + uploadContentGuardHex("00000022")) << "flac";
        QTest::newRow("ogg") << padded("OggS" + uploadContentGuardHex("0002")) << "ogg";
        QTest::newRow("matroska") << kMatroska << "matroska";
        QTest::newRow("mp4 isom") << isoMedia("isom") << "mp4";
        // An unlisted brand falls back to mp4, so the brands with a kind of their own have to be
        // told apart first.
        QTest::newRow("mp4 unknown brand") << isoMedia("avc1") << "mp4";
        QTest::newRow("mov qt") << isoMedia("qt  ") << "mov";
        QTest::newRow("m4a") << isoMedia("M4A ") << "m4a";
        QTest::newRow("heic") << isoMedia("heic") << "heic";
        QTest::newRow("heif mif1") << isoMedia("mif1") << "heic";
        QTest::newRow("3gp") << isoMedia("3gp4") << "3gp";
        // Four size bytes and seven letters: the brand lacks its last character, so no kind is
        // given.
        QTest::newRow("ftyp 11 bytes") << (uploadContentGuardHex("00000018") + "ftypiso") << "";
        // FF F1 also starts with the eleven set bits that are enough for mp3 in the two-byte row
        // below, so the narrower ADTS pattern has to win.
        QTest::newRow("aac adts mpeg4") << kAdts << "aac";
        QTest::newRow("aac adts mpeg2") << padded(uploadContentGuardHex("FFF95080")) << "aac";
        QTest::newRow("mp3 id3") << padded("ID3" + uploadContentGuardHex("0400")) << "mp3";
        QTest::newRow("mp3 frame") << padded(uploadContentGuardHex("FFFB9064")) << "mp3";
        // The shortest input that counts as an mp3 frame: eleven set bits and nothing after them.
        QTest::newRow("mp3 frame two bytes") << uploadContentGuardHex("FFE0") << "mp3";
        QTest::newRow("exe") << padded("MZ" + uploadContentGuardHex("90000300")) << "blocked:executable";
        QTest::newRow("elf") << padded(uploadContentGuardHex("7F454C46020101")) << "blocked:executable";
        // Every byte here is printable or a line end, so the check for scripts must come before
        // the one for text.
        QTest::newRow("shell script") << QByteArray("#!/bin/sh\necho hi\n") << "blocked:script";
        QTest::newRow("php") << QByteArray("<?php echo 1; ?>") << "blocked:script";
        QTest::newRow("utf-8 text") << kText << "text";
        // The length is given because the constructor would otherwise stop at the zero byte.
        QTest::newRow("text with zero byte") << QByteArray("abc\0def", 7) << "";
        // 511 of 512 bytes are printable, far above the 0.9 limit; the single zero byte alone
        // rules text out.
        QTest::newRow("512 text one zero") << (QByteArray(511, 'a') + '\0') << "";
        // The count runs over the first 512 bytes only: binary after them does not matter.
        QTest::newRow("text then binary past 512")
            << (QByteArray(512, 'a') + QByteArray(100, '\0')) << "text";
        // The limit is inclusive: 90 of 100 passes, and 89 of 100 in the next row does not.
        QTest::newRow("exactly 0.9 printable") << (QByteArray(90, 'a') + QByteArray(10, '\x01')) << "text";
        QTest::newRow("below 0.9 printable") << (QByteArray(89, 'a') + QByteArray(11, '\x01')) << "";
        QTest::newRow("DEL does not count") << (QByteArray(89, 'a') + QByteArray(11, '\x7F')) << "";
    }
    void detect() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, kind);
        const std::optional<QString> detected = detectUploadKind(bytes);
        QCOMPARE(detected.value_or(QString()), kind);
        // No kind must be an empty optional, not an optional that holds an empty string; value_or
        // alone would hide the difference.
        QCOMPARE(detected.has_value(), !kind.isEmpty());
    }

    void rename_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected");
        QTest::newRow("png holding jpeg") << "photo.png" << kJpeg << "photo.jpg";
        QTest::newRow("jpeg holding png") << "photo.jpeg" << kUploadContentGuardPng << "photo.png";
        // Extensions are compared without regard to case, and a name that fits is returned exactly
        // as written.
        QTest::newRow("upper-case JPEG kept") << "IMG_0001.JPEG" << kJpeg << "IMG_0001.JPEG";
        QTest::newRow("no extension pdf") << "scan" << kPdf << "scan.pdf";
        QTest::newRow("no extension text") << "notes" << kText << "notes.txt";
        // Text content does not keep every extension: csv and md below stay, json becomes txt.
        QTest::newRow("json holding text") << "data.json" << kText << "data.txt";
        QTest::newRow("csv kept") << "report.csv" << kText << "report.csv";
        QTest::newRow("md kept") << "readme.md" << kText << "readme.md";
        QTest::newRow("BM note keeps txt") << "meeting.txt" << kBmText << "meeting.txt";
        // One kind covers webm and mkv. A webm name stays, while an mp4 name gets the suggested
        // mkv.
        QTest::newRow("webm kept") << "clip.webm" << kMatroska << "clip.webm";
        QTest::newRow("mp4 holding matroska") << "clip.mp4" << kMatroska << "clip.mkv";
        QTest::newRow("quicktime as mp4") << "movie.mp4" << isoMedia("qt  ") << "movie.mov";
        QTest::newRow("heic as jpg") << "IMG.jpg" << isoMedia("heic") << "IMG.heic";
        QTest::newRow("m4a as mp4") << "voice.mp4" << isoMedia("M4A ") << "voice.m4a";
        QTest::newRow("zip kept") << "bundle.zip" << kZip << "bundle.zip";
        QTest::newRow("zip without extension") << "bundle" << kZip << "bundle.zip";
        // Content alone cannot tell docx, xlsx and pptx from a plain zip, so these extensions are
        // accepted for it; pdf below is not.
        QTest::newRow("docx kept") << "合同.docx" << kZip << "合同.docx";
        QTest::newRow("xlsx kept") << "账单.XLSX" << kZip << "账单.XLSX";
        QTest::newRow("pptx kept") << "slides.pptx" << kZip << "slides.pptx";
        QTest::newRow("zip named pdf") << "fake.pdf" << kZip << "fake.zip";
        QTest::newRow("aac kept") << "song.aac" << kAdts << "song.aac";
        QTest::newRow("aac named mp3") << "song.mp3" << kAdts << "song.aac";
        // Blocked kinds have no extension to suggest, so the name stays as it is.
        QTest::newRow("exe keeps name")
            << "setup.exe" << padded("MZ" + uploadContentGuardHex("9000")) << "setup.exe";
        QTest::newRow("script keeps name") << "run.sh" << QByteArray("#!/bin/sh\n") << "run.sh";
        QTest::newRow("trailing dot") << "name." << kUploadContentGuardPng << "name.png";
        // The extension goes first, which leaves "name..", and then the dots at the end, so that
        // the result is "name.png" and not "name...png".
        QTest::newRow("trailing dots before extension")
            << "name...jpg" << kUploadContentGuardPng << "name.png";
        // Taking the dots away would leave no name to put an extension on, so this one stays.
        QTest::newRow("only dots") << "..." << kUploadContentGuardPng << "...";
        QTest::newRow("empty file") << "empty.png" << QByteArray() << "empty.png";
        QTest::newRow("binary with zero byte")
            << "blob.dat" << uploadContentGuardHex("0102000304050607") << "blob.dat";
    }
    void rename() {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        const QString path = write(fileName, content);
        QVERIFY(!path.isEmpty());
        QCOMPARE(awaitTask(resolveUploadFileName(path)), expected);
        // An empty display name falls back to the name in the path, which is why both calls expect
        // the same result.
        QCOMPARE(resolveUploadDisplayNameSync(path, QString()), expected);
        // The display name is corrected the same way, whatever the file is called on disk.
        QCOMPARE(awaitTask(
                     resolveUploadDisplayName(write("stored", content), QStringLiteral(" ") + fileName)),
                 expected);
    }

    void displayName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected");
        // A name of blanks counts as none: the file's own name is taken instead and still
        // corrected by content, as the next row shows with jpg.
        QTest::newRow("blank name png") << "   "
                                        << "a.png" << kUploadContentGuardPng << "a.png";
        QTest::newRow("blank name jpeg content") << "   "
                                                 << "a.png" << kJpeg << "a.jpg";
        // The name is trimmed at its ends but keeps the blank inside, and the "x.bin" on disk has
        // no influence.
        QTest::newRow("name trimmed") << "  发票 3月.pdf "
                                      << "x.bin" << kPdf << "发票 3月.pdf";
        QTest::newRow("name corrected") << "收据.png"
                                        << "x.bin" << kJpeg << "收据.jpg";
    }
    void displayName() {
        QFETCH(QString, name);
        QFETCH(QString, fileName);
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        const QString path = write(fileName, content);
        QCOMPARE(awaitTask(resolveUploadDisplayName(path, name)), expected);
        QCOMPARE(resolveUploadDisplayNameSync(path, name), expected);
    }

    // Where no content can be read the name comes back unchanged, without an error, so a caller
    // can't tell from the result that the file was missing.
    void unreadableFilesKeepNames() {
        const QString missing = dir_.filePath(QStringLiteral("gone.png"));
        QCOMPARE(awaitTask(resolveUploadFileName(missing)), QStringLiteral("gone.png"));
        QCOMPARE(resolveUploadDisplayNameSync(missing, QStringLiteral("照片.png")),
                 QStringLiteral("照片.png"));
        // A directory is no file: nothing is read and nothing is renamed.
        QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("folder.png")));
        QCOMPARE(resolveUploadDisplayNameSync(dir_.filePath(QStringLiteral("folder.png")), QString()),
                 QStringLiteral("folder.png"));
        // With an empty path there is nothing to read, and the given name is returned.
        QCOMPARE(resolveUploadDisplayNameSync(QString(), QStringLiteral("x.png")), QStringLiteral("x.png"));
    }

    void pathHelpers_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("baseName");
        QTest::addColumn<QString>("extension");
        QTest::newRow("unix") << "/home/u/photo.PNG"
                              << "photo.PNG"
                              << "png";
        // Backslashes separate folders too, whatever system the test runs on.
        QTest::newRow("windows") << "C:\\Users\\u\\scan.pdf"
                                 << "scan.pdf"
                                 << "pdf";
        QTest::newRow("no extension") << "/tmp/notes"
                                      << "notes"
                                      << "";
        QTest::newRow("dot last") << "/tmp/name."
                                  << "name."
                                  << "";
        // The dot is looked for after the last separator, so one in a folder's name yields no
        // extension.
        QTest::newRow("dot in folder only") << "/tmp/a.b/file"
                                            << "file"
                                            << "";
        // A leading dot is no special case: what follows the last dot is the extension.
        QTest::newRow("only dot and letters") << ".bashrc"
                                              << ".bashrc"
                                              << "bashrc";
        QTest::newRow("trailing separator") << "/tmp/dir/"
                                            << ""
                                            << "";
        // The base name keeps the blanks at its end, while the extension is trimmed and put in
        // lower case.
        QTest::newRow("trailing blanks") << "/tmp/a.JPG  "
                                         << "a.JPG  "
                                         << "jpg";
    }
    void pathHelpers() {
        QFETCH(QString, path);
        QFETCH(QString, baseName);
        QFETCH(QString, extension);
        QCOMPARE(baseNameOfPath(path), baseName);
        QCOMPARE(extensionOfPath(path), extension);
    }

    // Each kind has one extension to suggest and a list of those to accept. They can differ: heic
    // suggests "heic" but also leaves a "heif" name alone. A blocked kind accepts none.
    void extensionTable() {
        QCOMPARE(suggestedExtensionOfKind(QStringLiteral("jpeg")), QStringLiteral("jpg"));
        QCOMPARE(suggestedExtensionOfKind(QStringLiteral("matroska")), QStringLiteral("mkv"));
        QCOMPARE(suggestedExtensionOfKind(QStringLiteral("ole")), QStringLiteral("doc"));
        QCOMPARE(suggestedExtensionOfKind(QStringLiteral("text")), QStringLiteral("txt"));
        QCOMPARE(suggestedExtensionOfKind(QStringLiteral("heic")), QStringLiteral("heic"));
        QCOMPARE(acceptedExtensionsOfKind(QStringLiteral("heic")), QStringList({"heic", "heif"}));
        QVERIFY(acceptedExtensionsOfKind(QStringLiteral("blocked:executable")).isEmpty());
    }
};

MOSS_TEST(TestUploadContentGuard, unit)
#include "test_upload_content_guard.moc"
