/*
 * Checks the AES-256 code from the bottom up: single blocks, CBC with padding, the CMAC tag,
 * strict Base64, and then the sealing of login data that is built on them. Published vectors and a
 * fixed digest hold the byte format still, since stored data depends on it. The error tests fix
 * the message of each failure and, where several inputs are wrong, which one is reported. A sealed
 * text is the Base64 of a 16-byte IV followed by the ciphertext, and several tests take it apart
 * or build it by hand.
 */
#include "core/foundation/security/crypto_helper.h"
#include "core/foundation/security/keys/local_keys.h"
#include "core/foundation/security/local_crypto_key.h"
#include "support/await_task.h"
#include "support/fakes.h"
#include "support/test_registry.h"

#include <QCryptographicHash>
#include <QTest>

namespace {

QByteArray cryptoHelperHex(const char* text) {
    return QByteArray::fromHex(text);
}

// The key of the NIST SP 800-38A and SP 800-38B AES-256 examples.
const QByteArray kNistKey =
    cryptoHelperHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
// Four 16-byte blocks, so tests can cut out a single block with mid(offset, 16) or a shorter
// message with left(length).
const QByteArray kNistMessage = cryptoHelperHex(
    "6bc1bee22e409f96e93d7e117393172a"
    "ae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52ef"
    "f69f2445df4f9b17ad2b417be66c3710");

// A stored text whose decrypted, still padded last block is `padded` (16 bytes): the first block of
// a CBC encryption under the local key is exactly the encrypted block.
QString sealedWithRawLastBlock(const QByteArray& padded) {
    // The IV has to be stored with the block, because decryption XORs it back in to recover
    // `padded`.
    const QByteArray iv = detail::generateRandomIv();
    // Sixteen bytes gain a whole padding block, so the cipher is 32 bytes long. Keeping only the
    // first 16 drops that proper padding and leaves the end of `padded` to be read as the padding.
    const QByteArray first = aes256CbcEncrypt(AesKey::key(), iv, padded).left(16);
    return QString::fromLatin1((iv + first).toBase64());
}

}  // namespace

class TestCryptoHelper : public QObject {
    Q_OBJECT

private slots:
    void aesBlockMatchesFips197() {
        // FIPS-197 Appendix C.3, AES-256.
        const QByteArray key =
            cryptoHelperHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
        const QByteArray plain = cryptoHelperHex("00112233445566778899aabbccddeeff");
        const QByteArray cipher = cryptoHelperHex("8ea2b7ca516745bfeafc49904b496089");
        QCOMPARE(detail::aesEncrypt(key, plain), cipher);
        QCOMPARE(detail::aesDecrypt(key, cipher), plain);
    }

    void cbcMatchesSp80038aThenAddsPaddingBlock() {
        // SP 800-38A F.2.5 CBC-AES256.Encrypt; the fifth block is the whole block of 0x10 padding.
        const QByteArray iv = cryptoHelperHex("000102030405060708090a0b0c0d0e0f");
        const QByteArray expected = cryptoHelperHex(
            "f58c4c04d6e5f1ba779eabfb5f7bfbd6"
            "9cfc4e967edb808d679f777bc6702c7d"
            "39f23369a9d9bacfa530e26304231461"
            "b2eb05e2c39be9fcda6c19078c6a9d1b");
        const QByteArray cipher = aes256CbcEncrypt(kNistKey, iv, kNistMessage);
        // 64 bytes of message are already aligned, so 16 bytes of padding follow: 64 + 16 = 80.
        QCOMPARE(cipher.size(), 80);
        QCOMPARE(cipher.left(64), expected);
        QByteArray lastPlain = detail::aesDecrypt(kNistKey, cipher.mid(64));
        // Undoes the CBC chaining by hand: each plain block is the decrypted block XORed with the
        // cipher block before it. For the fifth block that is the fourth, bytes 48 to 63. Going
        // through aes256CbcDecrypt instead would strip the padding before it could be seen.
        for (int i = 0; i < 16; ++i) lastPlain[i] = char(lastPlain[i] ^ cipher[48 + i]);
        QCOMPARE(lastPlain, QByteArray(16, '\x10'));
        QCOMPARE(aes256CbcDecrypt(kNistKey, iv, cipher), kNistMessage);
    }

    void aesBlocksMatchSp80038aEcb() {
        // SP 800-38A F.1.5 ECB-AES256: four blocks, each way.
        const QByteArray cipher = cryptoHelperHex(
            "f3eed1bdb5d2a03c064b5a7e3db181f8"
            "591ccb10d410ed26dc5ba74a31362870"
            "b6ed21b99ca6f4f9f153e7b1beafed1d"
            "23304b7a39f9f3ff067d8d8f9e24ecc7");
        // Without chaining each block stands alone, so every offset can be checked by itself in
        // both directions.
        for (int offset = 0; offset < kNistMessage.size(); offset += 16) {
            QCOMPARE(detail::aesEncrypt(kNistKey, kNistMessage.mid(offset, 16)), cipher.mid(offset, 16));
            QCOMPARE(detail::aesDecrypt(kNistKey, cipher.mid(offset, 16)), kNistMessage.mid(offset, 16));
        }
    }

    void megabyteSealsAsBeforeAndOpensWhole() {
        // A megabyte is decrypted in parts side by side. Its ciphertext's digest and tag are those
        // the byte-wise cipher gave: files written before read now, and files written now read there.
        QByteArray text(1 << 20, Qt::Uninitialized);
        // A fixed seed and unsigned arithmetic that wraps at 32 bits give the same text on every
        // run. The first step yields 3554416254, whose top byte is 0xd3. Changing the seed, the
        // step or the shift changes the digest and tag expected below.
        quint32 x = 12345;
        for (char& c : text) {
            x = x * 1103515245u + 12345u;
            c = char(x >> 24);
        }
        const QByteArray iv = cryptoHelperHex("000102030405060708090a0b0c0d0e0f");
        const QByteArray cipher = aes256CbcEncrypt(kNistKey, iv, text);
        QCOMPARE(QCryptographicHash::hash(cipher, QCryptographicHash::Sha256).toHex(),
                 QByteArray("5f094d662eb73d8bf77c847b207854b92ef7bd7de604c4bbdd02cbd5b254678c"));
        QCOMPARE(computeAes256Cmac(kNistKey, cipher), cryptoHelperHex("82df25d7dbd456e293c6ab688412c87d"));
        QCOMPARE(aes256CbcDecrypt(kNistKey, iv, cipher), text);
    }

    // Canonical Base64 is read by a faster path; every text reads as Qt's decoder reads it.
    void base64ReadsAsQtReadsIt_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray();
        // Lengths 1 to 4 end in two, one, no and two pads: "+w==", "++8=", "++8A", "++8Afw==". The
        // length is passed explicitly because the third byte is NUL.
        for (int length = 1; length <= 4; ++length)
            QTest::addRow("%d bytes", length) << QByteArray("\xfb\xef\x00\x7f", length).toBase64();
        QByteArray kilobyte(1024, Qt::Uninitialized);
        // 1024 is 341 * 3 + 1, so this long text has 1368 characters and also ends in two pads.
        for (int i = 0; i < kilobyte.size(); ++i) kilobyte[i] = char(i * 37 + i / 7);
        QTest::newRow("a kilobyte") << kilobyte.toBase64();
        // "QR==" decodes to "A", but its last four bits are 0001 and are thrown away; the
        // canonical spelling is "QQ==". The next row does the same for "AB", whose canonical form
        // is "QUI=". The strict decoder must accept both, as Qt does.
        QTest::newRow("unused bits set, two pads") << QByteArray("QR==");
        QTest::newRow("unused bits set, one pad") << QByteArray("QUJ=");
    }
    void base64ReadsAsQtReadsIt() {
        QFETCH(QByteArray, text);
        const auto expected = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
        QVERIFY(expected);
        // Both overloads are checked, the one for a QString and the one for a byte view.
        QCOMPARE(decodeBase64Strict(QString::fromLatin1(text)), *expected);
        QCOMPARE(decodeBase64Strict(QByteArrayView(text)), *expected);
    }

    void cmacMatchesSp80038b_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<QByteArray>("tag");
        // CMAC treats the last block in two ways. Lengths 0 and 40 end in an incomplete block,
        // which is padded and mixed with one subkey; 16 and 64 end in a full block, which is mixed
        // with the other.
        QTest::newRow("empty") << 0 << cryptoHelperHex("028962f61b7bf89efc6b551f4667d983");
        QTest::newRow("16 bytes") << 16 << cryptoHelperHex("28a7023f452e8f82bd4bf28d8c37c35c");
        QTest::newRow("40 bytes") << 40 << cryptoHelperHex("aaf3d8f1de5640c232f5b169b9c911e6");
        QTest::newRow("64 bytes") << 64 << cryptoHelperHex("e1992190549f6ed5696a2c056c315410");
    }
    void cmacMatchesSp80038b() {
        QFETCH(int, length);
        QFETCH(QByteArray, tag);
        QCOMPARE(computeAes256Cmac(kNistKey, kNistMessage.left(length)), tag);
    }

    void padding_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("padded");
        QTest::newRow("empty") << 0 << 16;
        QTest::newRow("1") << 1 << 16;
        QTest::newRow("15") << 15 << 16;
        // An aligned input still gains 16 bytes. Otherwise data that happens to end in 0x01 could
        // not be told from padding.
        QTest::newRow("16 gains a whole block") << 16 << 32;
        QTest::newRow("17") << 17 << 32;
    }
    void padding() {
        QFETCH(int, length);
        QFETCH(int, padded);
        const QByteArray data(length, 'a');
        const QByteArray out = detail::pkcs7Pad(data);
        QCOMPARE(out.size(), padded);
        QCOMPARE(out.left(length), data);
        // Each added byte holds the number of bytes added: 17 bytes of data are followed by 15
        // bytes of 0x0f.
        QCOMPARE(out.mid(length), QByteArray(padded - length, char(padded - length)));
        QCOMPARE(detail::pkcs7Unpad(out), data);
    }

    void unpadErrors_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << QByteArray() << QStringLiteral("数据不能为空");
        // A last byte outside 1 to 16 cannot be a padding length and gives the first message. A
        // value within that range that does not fit the data gives the second one.
        QTest::newRow("last byte 0") << (QByteArray(15, 'a') + '\x00')
                                     << QStringLiteral("无效的 PKCS#7 填充");
        QTest::newRow("last byte 17")
            << (QByteArray(15, 'a') + '\x11') << QStringLiteral("无效的 PKCS#7 填充");
        QTest::newRow("last byte 255")
            << (QByteArray(15, 'a') + '\xff') << QStringLiteral("无效的 PKCS#7 填充");
        // The last byte claims three padding bytes, but the third from the end is 'a'.
        QTest::newRow("3 after other bytes")
            << (QByteArray(14, 'a') + "\x03\x03") << QStringLiteral("PKCS#7 填充校验失败");
        // Five is a possible padding length, yet only three bytes are there to hold it.
        QTest::newRow("longer than the data")
            << QByteArray("\x05\x05\x05", 3) << QStringLiteral("PKCS#7 填充校验失败");
    }
    void unpadErrors() {
        QFETCH(QByteArray, data);
        QFETCH(QString, error);
        QCOMPARE(thrownText([&] { detail::pkcs7Unpad(data); }), error);
    }

    void argumentErrors_data() {
        QTest::addColumn<int>("keyLength");
        QTest::addColumn<int>("ivLength");
        QTest::addColumn<int>("cipherLength");
        QTest::addColumn<QString>("encryptError");
        QTest::addColumn<QString>("decryptError");
        // The checks run in a fixed order: key, IV, then ciphertext length. The row with a 33-byte
        // key and an 8-byte IV therefore reports the key.
        const QString key = QStringLiteral("AES-256 密钥必须为 32 字节");
        const QString iv = QStringLiteral("IV 必须为 16 字节");
        const QString aligned = QStringLiteral("密文长度必须是 16 的整数倍");
        QTest::newRow("key 31") << 31 << 16 << 16 << key << key;
        QTest::newRow("key 16") << 16 << 16 << 16 << key << key;
        QTest::newRow("key before iv") << 33 << 8 << 16 << key << key;
        QTest::newRow("iv 15") << 32 << 15 << 16 << iv << iv;
        QTest::newRow("iv 17") << 32 << 17 << 16 << iv << iv;
        // Zero is a multiple of 16 but is refused all the same, since a sealed message has at
        // least its padding block. The empty encryptError means that encryption raises nothing;
        // cipherLength matters to decryption only.
        QTest::newRow("empty ciphertext") << 32 << 16 << 0 << QString() << aligned;
        QTest::newRow("ciphertext 17") << 32 << 16 << 17 << QString() << aligned;
        QTest::newRow("ciphertext 24") << 32 << 16 << 24 << QString() << aligned;
    }
    void argumentErrors() {
        QFETCH(int, keyLength);
        QFETCH(int, ivLength);
        QFETCH(int, cipherLength);
        QFETCH(QString, encryptError);
        QFETCH(QString, decryptError);
        const QByteArray key(keyLength, 'k');
        const QByteArray iv(ivLength, 'i');
        QCOMPARE(thrownText([&] { aes256CbcEncrypt(key, iv, "data"); }), encryptError);
        QCOMPARE(thrownText([&] { aes256CbcDecrypt(key, iv, QByteArray(cipherLength, 'c')); }), decryptError);
    }

    // The other error tests compare the text alone; this one also fixes the exception type that
    // callers can catch.
    void errorsAreInvalidArguments() {
        try {
            aes256CbcEncrypt(QByteArray(8, 'k'), QByteArray(16, 'i'), "data");
            QFAIL("no error");
        } catch (const InvalidArgumentError& e) {
            QCOMPARE(e.message(), QStringLiteral("AES-256 密钥必须为 32 字节"));
        }
    }

    void blockErrors() {
        const QByteArray key(32, 'k');
        // A 24-byte key is valid for AES-192, but only 32 bytes are accepted here.
        QCOMPARE(thrownText([&] { detail::aesEncrypt(QByteArray(24, 'k'), QByteArray(16, 'b')); }),
                 QStringLiteral("AES-256 密钥必须为 32 字节"));
        QCOMPARE(thrownText([&] { detail::aesEncrypt(key, QByteArray(15, 'b')); }),
                 QStringLiteral("输入块必须为 16 字节"));
        QCOMPARE(thrownText([&] { detail::aesDecrypt(key, QByteArray(17, 'b')); }),
                 QStringLiteral("输入块必须为 16 字节"));
    }

    void cmacKeyLengthErrorNamesActualLength() {
        QCOMPARE(thrownText([] { computeAes256Cmac(QByteArray(16, 'k'), "data"); }),
                 QStringLiteral("AES-256 密钥必须为 32 字节，实际为 16 字节"));
        // The key is checked even when there is no data to tag.
        QCOMPARE(thrownText([] { computeAes256Cmac(QByteArray(), QByteArray()); }),
                 QStringLiteral("AES-256 密钥必须为 32 字节，实际为 0 字节"));
    }

    void cmacHexIsLowercaseTagUnderLocalKey() {
        const QByteArray data("{\"phone\":\"13800000000\"}");
        const QString tag = computeCmacHex(data);
        QCOMPARE(tag, QString::fromLatin1(computeAes256Cmac(CmacKey::key(), data).toHex()));
        // A 16-byte tag takes two hex digits for each byte.
        QCOMPARE(tag.size(), 32);
        QCOMPARE(tag, tag.toLower());
        // The tag key is its own, not the file key.
        QVERIFY(CmacKey::key() != AesKey::key());
    }

    void verifyCmac_data() {
        const QByteArray data("payload");
        const QString tag = computeCmacHex(data);
        QString changed = tag;
        // Picks a digit that differs from the one in place, so the changed tag can never equal the
        // right one.
        changed[31] = changed[31] == u'0' ? u'1' : u'0';
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("valid");
        QTest::newRow("right tag") << tag << true;
        // The comparison is case-sensitive. A tag without any letters equals its upper-case form,
        // so the expected result is worked out instead of being fixed at false.
        QTest::newRow("upper case") << tag.toUpper() << (tag == tag.toUpper());
        QTest::newRow("one character short") << tag.left(31) << false;
        QTest::newRow("one character more") << (tag + u'0') << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("last character changed") << changed << false;
    }
    void verifyCmac() {
        QFETCH(QString, expected);
        QFETCH(bool, valid);
        // The leading :: reaches the global function, which the test slot of the same name would
        // hide.
        QCOMPARE(::verifyCmac("payload", expected), valid);
    }

    void verifyCmacDetectsChangedData() {
        const QString tag = computeCmacHex("payload");
        QVERIFY(!::verifyCmac("Payload", tag));
        QVERIFY(!::verifyCmac("payload!", tag));
    }

    void noInstallationKeyOnThisPlatform() {
        QCOMPARE(awaitTask(LocalCryptoKey::instance()), std::nullopt);
        // Asking again must give the same answer as the first time.
        QCOMPARE(awaitTask(LocalCryptoKey::instance()), std::nullopt);
        // With no installation key, the resolver falls back to the built-in AES key.
        QCOMPARE(awaitTask(resolveLocalAesKey()), AesKey::key());
        QCOMPARE(AesKey::key().size(), 32);
    }

    void loginDataRoundTrip_data() {
        QTest::addColumn<QString>("text");
        // The length is 16 bytes of IV plus the padded text. The four Chinese characters take 12
        // bytes in UTF-8, so they still fit one block: 16 + 16 = 32.
        QTest::addColumn<int>("sealedLength");
        QTest::newRow("empty is one padding block") << QString() << 32;
        QTest::newRow("15 bytes") << QString(15, u'x') << 32;
        QTest::newRow("16 bytes gain a padding block") << QString(16, u'x') << 48;
        QTest::newRow("chinese") << QStringLiteral("私人账本") << 32;
        // Qt's UTF-8 decoding drops a leading BOM by default, so the round trip has to keep it on
        // purpose.
        QTest::newRow("initial BOM kept") << QStringLiteral("\uFEFFabc") << 32;
    }
    void loginDataRoundTrip() {
        QFETCH(QString, text);
        QFETCH(int, sealedLength);
        const QString sealed = awaitTask(encryptLoginData(text));
        const QByteArray raw = QByteArray::fromBase64(sealed.toLatin1());
        QCOMPARE(raw.size(), sealedLength);
        // QByteArray::fromBase64 skips characters it does not know. Encoding the bytes again and
        // comparing shows that the sealed text had none.
        QCOMPARE(QString::fromLatin1(raw.toBase64()), sealed);  // standard alphabet, padded
        QCOMPARE(aes256CbcDecrypt(AesKey::key(), raw.left(16), raw.mid(16)), text.toUtf8());
        QCOMPARE(awaitTask(decryptLoginData(sealed)), text);
    }

    void sameTextSealsDifferently() {
        const QString text = QStringLiteral("{\"access_token\":\"t\"}");
        const QString first = awaitTask(encryptLoginData(text));
        const QString second = awaitTask(encryptLoginData(text));
        // Each sealing uses a fresh IV, so equal texts cannot be recognised by their sealed form.
        // Both still open because each carries its own IV.
        QVERIFY(first != second);
        QCOMPARE(awaitTask(decryptLoginData(first)), text);
        QCOMPARE(awaitTask(decryptLoginData(second)), text);
    }

    void decryptErrors_data() {
        QTest::addColumn<QString>("sealed");
        QTest::addColumn<QString>("error");
        // Data turned away by the Base64 or minimum length check leaves no log line. A failure in
        // a later step, from the ciphertext length to the UTF-8 check, logs one.
        QTest::addColumn<bool>("logged");
        const auto b64 = [](const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); };
        // The least possible size is 32 bytes: the IV and one block. An empty text decodes to no
        // bytes and so gets the same length error, not the Base64 one.
        QTest::newRow("31 bytes") << b64(QByteArray(31, 'a')) << QStringLiteral("加密数据长度不足") << false;
        QTest::newRow("empty") << QString() << QStringLiteral("加密数据长度不足") << false;
        // 40 bytes pass the minimum, but the 24 left after the IV are not whole blocks.
        QTest::newRow("40 bytes") << b64(QByteArray(40, 'a')) << QStringLiteral("密文长度必须是 16 的整数倍")
                                  << true;
        QTest::newRow("not base64") << QStringLiteral("@@@@") << QStringLiteral("Base64 数据格式无效")
                                    << false;
        QTest::newRow("white space") << (b64(QByteArray(32, 'a')) + u' ')
                                     << QStringLiteral("Base64 数据格式无效") << false;
        QTest::newRow("non-ascii") << QStringLiteral("密文密文") << QStringLiteral("Base64 数据格式无效")
                                   << false;
        QTest::newRow("last byte 0") << sealedWithRawLastBlock(QByteArray(15, 'a') + '\x00')
                                     << QStringLiteral("无效的 PKCS#7 填充") << true;
        QTest::newRow("last byte 17") << sealedWithRawLastBlock(QByteArray(15, 'a') + '\x11')
                                      << QStringLiteral("无效的 PKCS#7 填充") << true;
        QTest::newRow("3 after other bytes") << sealedWithRawLastBlock(QByteArray(13, 'a') + "\x01\x03\x03")
                                             << QStringLiteral("PKCS#7 填充校验失败") << true;
        // Four bytes of text and twelve of 0x0c make a correctly padded block, so unpadding
        // succeeds and only the UTF-8 check can fail. The next two rows are built the same way.
        QTest::newRow("invalid utf-8")
            << sealedWithRawLastBlock(QByteArray("ab\xff\xfe") + QByteArray(12, '\x0c'))
            << QStringLiteral("解密结果不是有效的 UTF-8 文本") << true;
        // 0xe8 opens a three-byte character, but only one continuation byte follows.
        QTest::newRow("utf-8 cut short")
            << sealedWithRawLastBlock(QByteArray("ab\xe8\xb4") + QByteArray(12, '\x0c'))
            << QStringLiteral("解密结果不是有效的 UTF-8 文本") << true;
        // These three bytes would encode U+D800, half of a surrogate pair, which UTF-8 does not
        // allow.
        QTest::newRow("encoded surrogate")
            << sealedWithRawLastBlock(QByteArray("\xed\xa0\x80") + QByteArray(13, '\x0d'))
            << QStringLiteral("解密结果不是有效的 UTF-8 文本") << true;
    }
    void decryptErrors() {
        QFETCH(QString, sealed);
        QFETCH(QString, error);
        QFETCH(bool, logged);
        LogCapture capture;
        QCOMPARE(thrownText([&] { awaitTask(decryptLoginData(sealed)); }), error);
        const QStringList lines = capture.linesContaining(QStringLiteral("本地缓存解密失败"));
        QCOMPARE(lines.size(), logged ? 1 : 0);
        if (logged) {
            const Json line = json::parse(lines.first()).value_or(Json());
            QCOMPARE(line["level"], Json("WARN"));
            QCOMPARE(line["logger"], Json("system"));
            QCOMPARE(json::text(line, "msg"), QStringLiteral("本地缓存解密失败，按缓存失效处理：") + error);
        }
    }
};

MOSS_TEST(TestCryptoHelper, unit)
#include "test_crypto_helper.moc"
