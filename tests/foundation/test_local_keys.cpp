/*
 * Checks how the local AES and CMAC keys are built from tables of pieces, and which tables are
 * used: the built-in ones or those of a key file named by the settings. parseLocalKeyTables turns
 * text into four tables, detail::assemble joins a first and a second table into one key, and
 * AesKey and CmacKey keep the result until they are reset. That kept state is shared by the
 * process, so the slots depend on when a key is first asked for. Failures are compared by their
 * exact text or its beginning, which makes the messages part of what is tested.
 */
#include "base/app_settings.h"
#include "core/foundation/security/crypto_helper.h"
#include "core/foundation/security/encrypted_local_store.h"
#include "core/foundation/security/keys/local_key_assembler.h"
#include "core/foundation/security/keys/local_keys.h"
#include "local_key_material.h"
#include "support/await_task.h"
#include "support/fakes.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Replaces only the key file setting. The path is read at each call, so a test may set it before
// or after installing the override.
class KeyFileSettings : public AppSettings {
public:
    QString path;
    QString keyFile() const override { return path; }
};

// fromHex skips characters that are not hex digits, so a typo here gives a shorter piece, not an
// error.
KeyTable table(std::initializer_list<const char*> pieces) {
    KeyTable out;
    for (const char* piece : pieces) out.append(QByteArray::fromHex(piece));
    return out;
}

const KeyTable kZeros =
    table({"0000000000000000", "0000000000000000", "0000000000000000", "0000000000000000"});
// The bytes run from 00 to 1f without a repeat, so a byte that lands in the wrong place shows in
// the result.
const KeyTable kCounting =
    table({"0001020304050607", "08090a0b0c0d0e0f", "1011121314151617", "18191a1b1c1d1e1f"});

// A well-formed key file; its pieces are all distinct, so a leaked piece can be searched for.
const QByteArray kValidFile =
    "# test keys\r\n"
    "encrypt_first  = 1111111111111111 2222222222222222 3333333333333333 4444444444444444\r\n"
    "\r\n"
    "encrypt_second = a1a2a3a4a5a6a7a8\tB1B2B3B4B5B6B7B8 c1c2c3c4c5c6c7c8 d1d2d3d4d5d6d7d8  # trailing\n"
    "cmac_first     = 5555555555555555 6666666666666666 7777777777777777 8888888888888888\n"
    "cmac_second    = e1e2e3e4e5e6e7e8 f1f2f3f4f5f6f7f8 0102030405060708 9192939495969798\n";

// Truncates, so a second call replaces a broken file with a good one. The file is flushed and
// closed when it goes out of scope, before the caller reads it. A failed QVERIFY returns from this
// helper only, not from the calling slot.
void localKeysWriteFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

}  // namespace

class TestLocalKeys : public QObject {
    Q_OBJECT

private:
    // Optional so that init can build a new one for each slot and data row, and cleanup can end
    // it.
    std::optional<TestEnvironment> environment_;
    // Lives as long as the test object, so files written by one slot are still there for the next;
    // the slots use different file names.
    QTemporaryDir dir_;
    KeyFileSettings settings_;

private slots:
    void init() {
        environment_.emplace();
        settings_.path.clear();
    }
    void cleanup() { environment_.reset(); }

    void assembleReadsEachPieceBackToFront() {
        QCOMPARE(detail::assemble(kZeros, kCounting), QByteArray::fromHex("0706050403020100"
                                                                          "0f0e0d0c0b0a0908"
                                                                          "1716151413121110"
                                                                          "1f1e1d1c1b1a1918"));
        // The last piece differs from the others so that the test tells the order within a piece
        // from the order of the pieces.
        const KeyTable ones =
            table({"ffffffffffffffff", "ffffffffffffffff", "ffffffffffffffff", "ff00000000000000"});
        // The pieces are combined by XOR, then reversed one by one: 00 to 07 with ff gives ff down
        // to f8, read backwards as f8 to ff. In the last piece only 18 meets ff and becomes e7,
        // which ends up as the final byte.
        QCOMPARE(detail::assemble(kCounting, ones), QByteArray::fromHex("f8f9fafbfcfdfeff"
                                                                        "f0f1f2f3f4f5f6f7"
                                                                        "e8e9eaebecedeeef"
                                                                        "1f1e1d1c1b1a19e7"));
    }

    void assembleErrors_data() {
        QTest::addColumn<KeyTable>("first");
        QTest::addColumn<KeyTable>("second");
        QTest::addColumn<QString>("error");
        const QString count = QStringLiteral("回退密钥片段必须是 4 段");
        const QString length = QStringLiteral("回退密钥片段长度必须是 8 字节");
        KeyTable three = kCounting;
        three.removeLast();
        KeyTable five = kCounting;
        five.append(kCounting.first());
        // The short piece is the last of the second table and the long one the first of the first
        // table, so a check of one table or one position would not satisfy both rows.
        KeyTable shortPiece = kCounting;
        shortPiece[3].chop(1);
        KeyTable longPiece = kCounting;
        longPiece[0].append('x');
        QTest::newRow("first has 3") << three << kZeros << count;
        QTest::newRow("second has 5") << kZeros << five << count;
        QTest::newRow("empty") << KeyTable() << KeyTable() << count;
        QTest::newRow("piece of 7") << kZeros << shortPiece << length;
        QTest::newRow("piece of 9") << longPiece << kZeros << length;
    }
    void assembleErrors() {
        QFETCH(KeyTable, first);
        QFETCH(KeyTable, second);
        QFETCH(QString, error);
        QCOMPARE(thrownText([&] { detail::assemble(first, second); }), error);
    }

    void builtInKeysComeFromTheBuildsKeyFile() {
        // The configure-time reader and the run-time reader agree on the build's key file.
        QFile file(QString::fromUtf8(local_key_material::kSourceFile));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The second argument only names the source in error messages, as the t.keys rows below
        // show.
        const LocalKeyTables parsed = parseLocalKeyTables(file.readAll(), file.fileName());
        const LocalKeyTables built = builtInKeyTables();
        QCOMPARE(parsed.encryptFirst, built.encryptFirst);
        QCOMPARE(parsed.encryptSecond, built.encryptSecond);
        QCOMPARE(parsed.cmacFirst, built.cmacFirst);
        QCOMPARE(parsed.cmacSecond, built.cmacSecond);

        QCOMPARE(AesKey::key(), detail::assemble(built.encryptFirst, built.encryptSecond));
        QCOMPARE(CmacKey::key(), detail::assemble(built.cmacFirst, built.cmacSecond));
        QCOMPARE(AesKey::key().size(), 32);
        // Sealing and authenticating must not share a key.
        QVERIFY(AesKey::key() != CmacKey::key());
    }

    void keyFileReplacesBuiltInKeys() {
        // Sealed before the switch, while the built-in key is in use, to be tried against the
        // file's keys at the end.
        const QString envelopeUnderBuiltIn =
            awaitTask(EncryptedLocalStore::encode(Json::array({"built-in"})));
        const QByteArray builtInAes = AesKey::key();
        // Without these resets the keys already assembled would be kept and the file never read.
        AesKey::resetForTesting();
        CmacKey::resetForTesting();

        settings_.path = dir_.filePath(QStringLiteral("release.keys"));
        localKeysWriteFile(settings_.path, kValidFile);
        ScopedOverride<AppSettings> useSettings(settings_);
        const LocalKeyTables tables = parseLocalKeyTables(kValidFile, QStringLiteral("x"));
        // This piece is written in capitals after a tab in kValidFile, so case and the kind of
        // blank must not matter.
        QCOMPARE(tables.encryptSecond[1], QByteArray::fromHex("b1b2b3b4b5b6b7b8"));
        QCOMPARE(AesKey::key(), detail::assemble(tables.encryptFirst, tables.encryptSecond));
        QCOMPARE(CmacKey::key(), detail::assemble(tables.cmacFirst, tables.cmacSecond));
        QVERIFY(AesKey::key() != builtInAes);
        QCOMPARE(awaitTask(resolveLocalAesKey()), AesKey::key());

        // Files follow the key in use: sealed under the file's keys they read back; sealed under
        // the built-in ones they do not.
        const Json value = {{"limit", 10}};
        QCOMPARE(awaitTask(EncryptedLocalStore::decode(awaitTask(EncryptedLocalStore::encode(value)))),
                 std::optional<Json>(value));
        // Data sealed under another key must fail with an error, not come back as an empty or
        // garbled value.
        QCOMPARE(thrownText([&] { awaitTask(EncryptedLocalStore::decode(envelopeUnderBuiltIn)); }),
                 QStringLiteral("本地缓存校验失败（内容被修改或损坏）"));
    }

    void malformedKeyText_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error");
        const QByteArray e1 =
            "encrypt_first = 1111111111111111 2222222222222222 3333333333333333 4444444444444444\n";
        const QByteArray e2 =
            "encrypt_second = a1a2a3a4a5a6a7a8 b1b2b3b4b5b6b7b8 c1c2c3c4c5c6c7c8 d1d2d3d4d5d6d7d8\n";
        const QByteArray c1 =
            "cmac_first = 5555555555555555 6666666666666666 7777777777777777 8888888888888888\n";
        const QByteArray c2 =
            "cmac_second = e1e2e3e4e5e6e7e8 f1f2f3f4f5f6f7f8 0102030405060708 9192939495969798\n";
        const QString prefix = QStringLiteral("本地密钥文件格式错误：t.keys ");
        // With several tables absent, the message names encrypt_first.
        QTest::newRow("empty") << QByteArray() << prefix + QStringLiteral("缺少表 encrypt_first");
        QTest::newRow("missing table") << e1 + e2 + c1 << prefix + QStringLiteral("缺少表 cmac_second");
        QTest::newRow("three pieces")
            << e1 + "cmac_first = 5555555555555555 6666666666666666 7777777777777777\n"
            << prefix + QStringLiteral("第 2 行，表 cmac_first 必须是 4 段");
        // The other three tables are absent here too, yet the fault in the line itself is what
        // gets reported.
        QTest::newRow("five pieces") << QByteArray(
                                            "cmac_first = 5555555555555555 6666666666666666 7777777777777777 "
                                            "8888888888888888 9999999999999999")
                                     << prefix + QStringLiteral("第 1 行，表 cmac_first 必须是 4 段");
        QTest::newRow("short piece")
            << "\n\n" + e1 +
                   "encrypt_second = a1a2a3a4a5a6a7 b1b2b3b4b5b6b7b8 c1c2c3c4c5c6c7c8 d1d2d3d4d5d6d7d8"
            << prefix + QStringLiteral("第 4 行，表 encrypt_second 的每段必须是 16 位十六进制数字");
        // Still 16 characters long, so only a check of the digits themselves catches the g.
        QTest::newRow("not hex")
            << QByteArray(
                   "encrypt_first = 111111111111111g 2222222222222222 3333333333333333 4444444444444444")
            << prefix + QStringLiteral("第 1 行，表 encrypt_first 的每段必须是 16 位十六进制数字");
        // The prefix and 14 digits also make 16 characters; a length check alone would let this
        // through.
        QTest::newRow("0x prefix")
            << QByteArray(
                   "encrypt_first = 0x11111111111111 2222222222222222 3333333333333333 4444444444444444")
            << prefix + QStringLiteral("第 1 行，表 encrypt_first 的每段必须是 16 位十六进制数字");
        QTest::newRow("twice") << e1 + e2 + e1 << prefix + QStringLiteral("第 3 行，表 encrypt_first 重复");
        // The unknown name is reported ahead of the wrong number of pieces.
        QTest::newRow("unknown table") << e1 + "aes_key = 1111111111111111\n"
                                       << prefix + QStringLiteral("第 2 行，未知的表 aes_key");
        QTest::newRow("no name") << "a1a2a3a4a5a6a7a8 b1b2b3b4b5b6b7b8\n" + e1
                                 << prefix + QStringLiteral("第 1 行，应为“表名 = 片段 片段 片段 片段”");
        // The 20 bytes kept of the last line are the 14 of "cmac_second = " and the digits e1e2e3.
        // That piece is too short as well, but the count is reported first.
        QTest::newRow("well formed but cut")
            << (e1 + e2 + c1 + c2).left(e1.size() + e2.size() + c1.size() + 20)
            << prefix + QStringLiteral("第 4 行，表 cmac_second 必须是 4 段");
    }
    void malformedKeyText() {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        QCOMPARE(thrownText([&] { parseLocalKeyTables(text, QStringLiteral("t.keys")); }), error);
    }

    void unusableKeyFileNeverFallsBack_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("error");
        // Empty content stands for no file at all: the test then writes nothing.
        QTest::newRow("missing file") << QByteArray() << QStringLiteral("本地密钥文件无法读取：");
        // Dropping 10 characters removes the newline and 9 digits, leaving four pieces with only 7
        // digits in the last.
        QTest::newRow("malformed") << kValidFile.left(kValidFile.size() - 10)
                                   << QStringLiteral("本地密钥文件格式错误：");
    }
    void unusableKeyFileNeverFallsBack() {
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        settings_.path = dir_.filePath(QStringLiteral("broken.keys"));
        // Each row ends with a valid file at this path, which would otherwise still be there for
        // the missing-file case.
        QFile::remove(settings_.path);
        if (!content.isEmpty()) localKeysWriteFile(settings_.path, content);
        ScopedOverride<AppSettings> useSettings(settings_);
        LogCapture capture;

        // Expects a failure on the first call, so no key from an earlier slot may still be kept at
        // this point.
        const QString aesError = thrownText([] { AesKey::key(); });
        QVERIFY2(aesError.startsWith(error) && aesError.contains(settings_.path), qPrintable(aesError));
        // Both keys come from the same file, so the second must fail with the very same text, not
        // fall back to its built-in tables.
        QCOMPARE(thrownText([] { CmacKey::key(); }), aesError);
        QVERIFY(!thrownText([] { awaitTask(encryptLoginData(QStringLiteral("x"))); }).isEmpty());
        QVERIFY(!thrownText([] { awaitTask(EncryptedLocalStore::encode(Json::array())); }).isEmpty());
        // Verification answers false instead of throwing: without a key, no tag is accepted.
        QVERIFY(!verifyCmac("data", QString(32, u'0')));

        const QStringList warnings = capture.linesContaining(QStringLiteral("本地密钥文件无法使用："));
        QVERIFY(!warnings.isEmpty());
        const Json line = json::parse(warnings.first()).value_or(Json());
        QCOMPARE(line["level"], Json("WARN"));
        QCOMPARE(line["logger"], Json("system"));
        // No piece of the file reaches the log.
        for (const QString& logged : capture.lines()) {
            // The first piece of each of the four tables, matched without regard to case because
            // hex may be logged in either.
            for (const char* piece :
                 {"1111111111111111", "a1a2a3a4a5a6a7a8", "5555555555555555", "e1e2e3e4e5e6e7e8"})
                QVERIFY2(!logged.contains(QLatin1String(piece), Qt::CaseInsensitive), qPrintable(logged));
        }

        // Once the file is mended the key is assembled; a failure is not kept.
        localKeysWriteFile(settings_.path, kValidFile);
        const LocalKeyTables tables = parseLocalKeyTables(kValidFile, QStringLiteral("x"));
        // No reset is called in between, unlike in keyFileReplacesBuiltInKeys: the earlier failure
        // alone must leave the key open to a new attempt.
        QCOMPARE(AesKey::key(), detail::assemble(tables.encryptFirst, tables.encryptSecond));
    }

    void keyIsKeptOnceAssembled() {
        settings_.path = dir_.filePath(QStringLiteral("kept.keys"));
        localKeysWriteFile(settings_.path, kValidFile);
        ScopedOverride<AppSettings> useSettings(settings_);
        const QByteArray first = AesKey::key();
        // With the file gone, the next call can succeed only from the kept key; a second read
        // would throw.
        QVERIFY(QFile::remove(settings_.path));
        QCOMPARE(AesKey::key(), first);
    }
};

MOSS_TEST(TestLocalKeys, unit)
#include "test_local_keys.moc"
