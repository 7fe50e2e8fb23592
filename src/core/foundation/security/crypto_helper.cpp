#include "core/foundation/security/crypto_helper.h"

#include "base/log_names.h"
#include "base/logger.h"
#include "core/foundation/security/keys/local_keys.h"
#include "core/foundation/security/local_crypto_key.h"

#include <QList>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace {

constexpr int kKeySize = 32;
constexpr int kCryptoHelperBlockSize = 16;
constexpr int kCryptoHelperRounds = 14;

using Block = std::array<quint8, kCryptoHelperBlockSize>;
using Word = std::array<quint8, 4>;
using Table = std::array<quint32, 256>;

// The round keys as big-endian words, four a round: for encryption in order, for decryption in
// reverse order with the inverse MixColumns applied to the middle rounds (the equivalent inverse
// cipher), so both directions run the same shape of round.
struct RoundKeys {
    std::array<quint32, 4 * (kCryptoHelperRounds + 1)> encrypt{};
    std::array<quint32, 4 * (kCryptoHelperRounds + 1)> decrypt{};
};

const QString kKeyLengthText = QStringLiteral("AES-256 密钥必须为 32 字节");

// Product in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1.
quint8 gmul(quint8 a, quint8 b) {
    quint8 product = 0;
    while (b) {
        if (b & 1) product ^= a;
        const bool carry = a & 0x80;
        a = quint8(a << 1);
        if (carry) a ^= 0x1B;
        b >>= 1;
    }
    return product;
}

quint8 rotateLeft(quint8 v, int n) {
    return quint8((v << n) | (v >> (8 - n)));
}

constexpr quint32 rotateRight(quint32 v, int n) {
    return n == 0 ? v : (v >> n) | (v << (32 - n));
}

constexpr quint32 packWord(quint8 b0, quint8 b1, quint8 b2, quint8 b3) {
    return (quint32(b0) << 24) | (quint32(b1) << 16) | (quint32(b2) << 8) | quint32(b3);
}

// A round's SubBytes, ShiftRows and MixColumns come to four table lookups a column: `te[n][x]` is
// the column that byte x of row n contributes (its S-box value times the MixColumns column,
// rotated to row n); `td` the same for the inverse round. A block costs 224 lookups instead of
// several hundred byte-wise steps.
struct Tables {
    std::array<quint8, 256> sBox{};
    std::array<quint8, 256> invSBox{};
    std::array<quint8, 15> roundConstants{};
    std::array<Table, 4> te{};
    std::array<Table, 4> td{};
};

// The standard's S-box: the multiplicative inverse (0 for 0) followed by the affine map.
std::array<quint8, 256> buildSBox() {
    std::array<quint8, 256> box{};
    for (int x = 0; x < 256; ++x) {
        // x^254 is the inverse of x in GF(2^8), and 0 for 0.
        quint8 inverse = 1;
        for (int i = 0; i < 254; ++i) inverse = gmul(inverse, quint8(x));
        box[x] = inverse ^ rotateLeft(inverse, 1) ^ rotateLeft(inverse, 2) ^ rotateLeft(inverse, 3) ^
                 rotateLeft(inverse, 4) ^ 0x63;
    }
    return box;
}

const Tables& tables() {
    static const Tables t = [] {
        Tables built;
        built.sBox = buildSBox();
        for (int v = 0; v < 256; ++v) built.invSBox[built.sBox[v]] = quint8(v);
        for (int v = 0; v < 256; ++v) {
            const quint8 s = built.sBox[v];
            const quint8 i = built.invSBox[v];
            const quint32 forward = packWord(gmul(s, 2), s, s, gmul(s, 3));
            const quint32 inverse = packWord(gmul(i, 14), gmul(i, 9), gmul(i, 13), gmul(i, 11));
            for (int n = 0; n < 4; ++n) {
                built.te[n][v] = rotateRight(forward, 8 * n);
                built.td[n][v] = rotateRight(inverse, 8 * n);
            }
        }
        quint8 rcon = 0x01;
        for (quint8& c : built.roundConstants) {
            c = rcon;
            rcon = gmul(rcon, 0x02);
        }
        return built;
    }();
    return t;
}

Word subWord(Word w) {
    for (quint8& b : w) b = tables().sBox[b];
    return w;
}

Word rotWord(const Word& w) {
    return {w[1], w[2], w[3], w[0]};
}

constexpr quint8 byteOf(quint32 word, int n) {
    return quint8(word >> (24 - 8 * n));
}

RoundKeys keyExpansion(const QByteArray& key) {
    constexpr int kWords = 4 * (kCryptoHelperRounds + 1);
    std::array<quint8, 4 * kWords> w{};
    for (int i = 0; i < kKeySize; ++i) w[i] = quint8(key[i]);
    for (int i = 8; i < kWords; ++i) {
        Word temp{w[4 * (i - 1)], w[4 * (i - 1) + 1], w[4 * (i - 1) + 2], w[4 * (i - 1) + 3]};
        if (i % 8 == 0) {
            temp = subWord(rotWord(temp));
            temp[0] ^= tables().roundConstants[i / 8 - 1];
        } else if (i % 8 == 4) {
            temp = subWord(temp);
        }
        for (int b = 0; b < 4; ++b) w[4 * i + b] = w[4 * (i - 8) + b] ^ temp[b];
    }
    RoundKeys keys;
    for (int i = 0; i < kWords; ++i)
        keys.encrypt[i] = packWord(w[4 * i], w[4 * i + 1], w[4 * i + 2], w[4 * i + 3]);
    const Tables& t = tables();
    for (int round = 0; round <= kCryptoHelperRounds; ++round) {
        for (int c = 0; c < 4; ++c) {
            const quint32 k = keys.encrypt[4 * (kCryptoHelperRounds - round) + c];
            const bool middle = round > 0 && round < kCryptoHelperRounds;
            // InvMixColumns of the key word: td undoes the S-box it contains on the S-box value.
            keys.decrypt[4 * round + c] =
                middle ? t.td[0][t.sBox[byteOf(k, 0)]] ^ t.td[1][t.sBox[byteOf(k, 1)]] ^
                             t.td[2][t.sBox[byteOf(k, 2)]] ^ t.td[3][t.sBox[byteOf(k, 3)]]
                       : k;
        }
    }
    return keys;
}

quint32 loadWord(const quint8* p) {
    return packWord(p[0], p[1], p[2], p[3]);
}

void storeWord(quint8* p, quint32 v) {
    for (int n = 0; n < 4; ++n) p[n] = byteOf(v, n);
}

// One block through the cipher (`inverse` false) or the equivalent inverse cipher (true).
template <bool inverse>
Block cryptBlock(const RoundKeys& keys, const Block& in) {
    const Tables& t = tables();
    const std::array<Table, 4>& table = inverse ? t.td : t.te;
    const quint32* t0 = table[0].data();
    const quint32* t1 = table[1].data();
    const quint32* t2 = table[2].data();
    const quint32* t3 = table[3].data();
    const quint8* box = inverse ? t.invSBox.data() : t.sBox.data();
    const quint32* rk = inverse ? keys.decrypt.data() : keys.encrypt.data();
    // Column c of the next state takes row n from column c + n (ShiftRows) or c - n (its inverse).
    constexpr int row1 = inverse ? 3 : 1;
    constexpr int row2 = 2;
    constexpr int row3 = inverse ? 1 : 3;
    quint32 s[4];
    for (int c = 0; c < 4; ++c) s[c] = loadWord(&in[4 * c]) ^ rk[c];
    const auto column = [&](int c) {
        return t0[s[c] >> 24] ^ t1[(s[(c + row1) & 3] >> 16) & 0xff] ^ t2[(s[(c + row2) & 3] >> 8) & 0xff] ^
               t3[s[(c + row3) & 3] & 0xff];
    };
    for (int round = 1; round < kCryptoHelperRounds; ++round) {
        rk += 4;
        const quint32 n0 = column(0) ^ rk[0], n1 = column(1) ^ rk[1], n2 = column(2) ^ rk[2],
                      n3 = column(3) ^ rk[3];
        s[0] = n0;
        s[1] = n1;
        s[2] = n2;
        s[3] = n3;
    }
    rk += 4;
    Block out{};
    for (int c = 0; c < 4; ++c)
        storeWord(&out[4 * c], packWord(box[s[c] >> 24], box[(s[(c + row1) & 3] >> 16) & 0xff],
                                        box[(s[(c + row2) & 3] >> 8) & 0xff], box[s[(c + row3) & 3] & 0xff]) ^
                                   rk[c]);
    return out;
}

Block encryptBlock(const RoundKeys& keys, const Block& state) {
    return cryptBlock<false>(keys, state);
}

Block decryptBlock(const RoundKeys& keys, const Block& state) {
    return cryptBlock<true>(keys, state);
}

Block toBlock(const QByteArray& bytes, qsizetype offset = 0) {
    Block b{};
    for (int i = 0; i < kCryptoHelperBlockSize; ++i) b[i] = quint8(bytes[offset + i]);
    return b;
}

QByteArray fromBlock(const Block& b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), kCryptoHelperBlockSize);
}

Block xorBlocks(const Block& a, const Block& b) {
    Block out{};
    for (int i = 0; i < kCryptoHelperBlockSize; ++i) out[i] = a[i] ^ b[i];
    return out;
}

// Doubling in GF(2^128) for the CMAC subkeys.
Block dbl(const Block& in) {
    Block out{};
    for (int i = 0; i < kCryptoHelperBlockSize; ++i) {
        const quint8 next = i + 1 < kCryptoHelperBlockSize ? in[i + 1] : 0;
        out[i] = quint8((in[i] << 1) | (next >> 7));
    }
    if (in[0] & 0x80) out[kCryptoHelperBlockSize - 1] ^= 0x87;
    return out;
}

// The incomplete last block of a CMAC: the rest, one 0x80 byte, zeros.
Block padBlock(const QByteArray& data, qsizetype offset) {
    Block b{};
    const qsizetype rest = data.size() - offset;
    for (qsizetype i = 0; i < rest; ++i) b[i] = quint8(data[offset + i]);
    b[rest] = 0x80;
    return b;
}

void checkKey(const QByteArray& key) {
    if (key.size() != kKeySize) throw InvalidArgumentError(kKeyLengthText);
}

void checkKeyAndIv(const QByteArray& key, const QByteArray& iv) {
    checkKey(key);
    if (iv.size() != kCryptoHelperBlockSize) throw InvalidArgumentError(QStringLiteral("IV 必须为 16 字节"));
}

void checkBlock(const QByteArray& block) {
    if (block.size() != kCryptoHelperBlockSize)
        throw InvalidArgumentError(QStringLiteral("输入块必须为 16 字节"));
}

// The length of `data` without its PKCS#7 padding; throws InvalidArgumentError on bad padding.
qsizetype unpaddedSize(const QByteArray& data) {
    if (data.isEmpty()) throw InvalidArgumentError(QStringLiteral("数据不能为空"));
    const int n = quint8(data.back());
    if (n == 0 || n > kCryptoHelperBlockSize)
        throw InvalidArgumentError(QStringLiteral("无效的 PKCS#7 填充"));
    bool ok = n <= data.size();
    for (qsizetype i = data.size() - n; ok && i < data.size(); ++i) ok = quint8(data[i]) == n;
    if (!ok) throw InvalidArgumentError(QStringLiteral("PKCS#7 填充校验失败"));
    return data.size() - n;
}

// Canonical standard Base64 (whole groups of four, "=" only to pad the last group, the unused
// bits zero), decoded four characters at a time: a sealed file's megabytes of it took Qt's
// character-by-character decoder several times as long. Nothing for any other text, which Qt's
// decoder then judges as before.
std::optional<QByteArray> decodeCanonicalBase64(QByteArrayView ascii) {
    static const std::array<qint8, 256> values = [] {
        std::array<qint8, 256> table{};
        table.fill(-1);
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i) table[quint8(alphabet[i])] = qint8(i);
        return table;
    }();
    const qsizetype n = ascii.size();
    if (n == 0 || n % 4 != 0) return std::nullopt;
    const auto* in = reinterpret_cast<const quint8*>(ascii.data());
    const int padding = in[n - 1] != '=' ? 0 : in[n - 2] == '=' ? 2 : 1;
    QByteArray out(n / 4 * 3 - padding, Qt::Uninitialized);
    auto* o = reinterpret_cast<quint8*>(out.data());
    const qsizetype whole = padding ? n - 4 : n;
    for (qsizetype i = 0; i < whole; i += 4) {
        const int a = values[in[i]], b = values[in[i + 1]], c = values[in[i + 2]], d = values[in[i + 3]];
        if ((a | b | c | d) < 0) return std::nullopt;
        const quint32 v = (quint32(a) << 18) | (quint32(b) << 12) | (quint32(c) << 6) | quint32(d);
        *o++ = quint8(v >> 16);
        *o++ = quint8(v >> 8);
        *o++ = quint8(v);
    }
    if (padding) {
        const int a = values[in[whole]], b = values[in[whole + 1]];
        const int c = padding == 1 ? values[in[whole + 2]] : 0;
        if ((a | b | c) < 0) return std::nullopt;
        const quint32 v = (quint32(a) << 18) | (quint32(b) << 12) | (quint32(c) << 6);
        if (v & (padding == 2 ? 0xFFFFu : 0xFFu)) return std::nullopt;
        *o++ = quint8(v >> 16);
        if (padding == 1) *o++ = quint8(v >> 8);
    }
    return out;
}

QString decodeUtf8Strict(const QByteArray& bytes) {
    // Stateless: a sequence cut off at the end is an error rather than held back.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) throw FormatError(QStringLiteral("解密结果不是有效的 UTF-8 文本"));
    return text;
}

}  // namespace

namespace detail {

QByteArray aesEncrypt(const QByteArray& key, const QByteArray& block) {
    checkKey(key);
    checkBlock(block);
    return fromBlock(encryptBlock(keyExpansion(key), toBlock(block)));
}

QByteArray aesDecrypt(const QByteArray& key, const QByteArray& block) {
    checkKey(key);
    checkBlock(block);
    return fromBlock(decryptBlock(keyExpansion(key), toBlock(block)));
}

QByteArray pkcs7Pad(const QByteArray& data) {
    const int n = kCryptoHelperBlockSize - int(data.size() % kCryptoHelperBlockSize);
    return data + QByteArray(n, char(n));
}

QByteArray pkcs7Unpad(const QByteArray& data) {
    return data.left(unpaddedSize(data));
}

QByteArray generateRandomIv() {
    QByteArray iv(kCryptoHelperBlockSize, Qt::Uninitialized);
    QRandomGenerator* random = QRandomGenerator::system();
    for (char& b : iv) b = char(random->bounded(256));
    return iv;
}

}  // namespace detail

QByteArray aes256CbcEncrypt(const QByteArray& key, const QByteArray& iv, const QByteArray& plaintext) {
    checkKeyAndIv(key, iv);
    const RoundKeys w = keyExpansion(key);
    // The padded text is encrypted in place: no second copy of a large store.
    QByteArray out = detail::pkcs7Pad(plaintext);
    auto* bytes = reinterpret_cast<quint8*>(out.data());
    Block previous = toBlock(iv);
    for (qsizetype offset = 0; offset < out.size(); offset += kCryptoHelperBlockSize) {
        Block block;
        std::memcpy(block.data(), bytes + offset, kCryptoHelperBlockSize);
        previous = encryptBlock(w, xorBlocks(block, previous));
        std::memcpy(bytes + offset, previous.data(), kCryptoHelperBlockSize);
    }
    return out;
}

QByteArray aes256CbcDecrypt(const QByteArray& key, const QByteArray& iv, const QByteArray& ciphertext) {
    checkKeyAndIv(key, iv);
    if (ciphertext.isEmpty() || ciphertext.size() % kCryptoHelperBlockSize != 0)
        throw InvalidArgumentError(QStringLiteral("密文长度必须是 16 的整数倍"));
    const RoundKeys w = keyExpansion(key);
    QByteArray out(ciphertext.size(), Qt::Uninitialized);
    const auto* in = reinterpret_cast<const quint8*>(ciphertext.constData());
    auto* plain = reinterpret_cast<quint8*>(out.data());
    // Each plaintext block needs only its own and the previous ciphertext block, so a large text
    // is decrypted in parts side by side; a part under 64 KiB is not worth a thread.
    const qsizetype blocks = ciphertext.size() / kCryptoHelperBlockSize;
    constexpr qsizetype kMinPartBlocks = 4096;
    const qsizetype parts = std::clamp<qsizetype>(
        std::min<qsizetype>(blocks / kMinPartBlocks, QThread::idealThreadCount()), 1, 4);
    const auto decryptPart = [&](qsizetype first, qsizetype end) {
        Block previous = first == 0 ? toBlock(iv) : toBlock(ciphertext, (first - 1) * kCryptoHelperBlockSize);
        for (qsizetype i = first; i < end; ++i) {
            Block cipherBlock;
            std::memcpy(cipherBlock.data(), in + i * kCryptoHelperBlockSize, kCryptoHelperBlockSize);
            const Block block = xorBlocks(decryptBlock(w, cipherBlock), previous);
            std::memcpy(plain + i * kCryptoHelperBlockSize, block.data(), kCryptoHelperBlockSize);
            previous = cipherBlock;
        }
    };
    const qsizetype perPart = (blocks + parts - 1) / parts;
    QList<QFuture<void>> others;
    for (qsizetype part = 1; part < parts; ++part)
        others.append(QtConcurrent::run(decryptPart, part * perPart, std::min(blocks, (part + 1) * perPart)));
    decryptPart(0, std::min(blocks, perPart));
    for (QFuture<void>& other : others) other.waitForFinished();
    // Unpadded in place: a large text is not copied once more.
    out.truncate(unpaddedSize(out));
    return out;
}

QByteArray computeAes256Cmac(const QByteArray& key, const QByteArray& data) {
    if (key.size() != kKeySize)
        throw InvalidArgumentError(QStringLiteral("AES-256 密钥必须为 ") + QString::number(kKeySize) +
                                   QStringLiteral(" 字节，实际为 ") + QString::number(key.size()) +
                                   QStringLiteral(" 字节"));
    const RoundKeys w = keyExpansion(key);
    const Block k1 = dbl(encryptBlock(w, Block{}));
    const Block k2 = dbl(k1);

    const qsizetype blocks =
        data.isEmpty() ? 1 : (data.size() + kCryptoHelperBlockSize - 1) / kCryptoHelperBlockSize;
    const bool lastComplete = !data.isEmpty() && data.size() % kCryptoHelperBlockSize == 0;
    Block x{};
    const auto* bytes = reinterpret_cast<const quint8*>(data.constData());
    for (qsizetype i = 0; i + 1 < blocks; ++i) {
        Block block;
        std::memcpy(block.data(), bytes + i * kCryptoHelperBlockSize, kCryptoHelperBlockSize);
        x = encryptBlock(w, xorBlocks(x, block));
    }
    const qsizetype lastOffset = (blocks - 1) * kCryptoHelperBlockSize;
    const Block last =
        lastComplete ? xorBlocks(toBlock(data, lastOffset), k1) : xorBlocks(padBlock(data, lastOffset), k2);
    return fromBlock(encryptBlock(w, xorBlocks(x, last)));
}

QString computeCmacHex(const QByteArray& data) {
    return QString::fromLatin1(computeAes256Cmac(CmacKey::key(), data).toHex());
}

bool verifyCmac(const QByteArray& data, const QString& expected) {
    QString actual;
    try {
        actual = computeCmacHex(data);
    } catch (...) {
        return false;
    }
    if (actual.size() != expected.size()) return false;
    // No early exit: the time taken does not tell where the first difference is.
    unsigned difference = 0;
    for (qsizetype i = 0; i < actual.size(); ++i)
        difference |= unsigned(actual[i].unicode() ^ expected[i].unicode());
    return difference == 0;
}

QByteArray decodeBase64Strict(const QString& text) {
    return decodeBase64Strict(QByteArrayView(text.toUtf8()));
}

QByteArray decodeBase64Strict(QByteArrayView ascii) {
    if (std::optional<QByteArray> canonical = decodeCanonicalBase64(ascii)) return *std::move(canonical);
    // Read in place: a large text is not copied before it is decoded.
    const QByteArray view = QByteArray::fromRawData(ascii.data(), ascii.size());
    const auto result = QByteArray::fromBase64Encoding(view, QByteArray::AbortOnBase64DecodingErrors);
    if (!result || ascii.size() % 4 != 0) throw FormatError(QStringLiteral("Base64 数据格式无效"));
    return *result;
}

QCoro::Task<QByteArray> resolveLocalAesKey() {
    const std::optional<QByteArray> installationKey = co_await LocalCryptoKey::instance();
    if (installationKey) co_return *installationKey;
    co_return AesKey::key();
}

QCoro::Task<QString> encryptLoginData(QString text) {
    const QByteArray plaintext = text.toUtf8();
    const QByteArray key = co_await resolveLocalAesKey();
    const QByteArray iv = detail::generateRandomIv();
    const QByteArray ciphertext = aes256CbcEncrypt(key, iv, plaintext);
    co_return QString::fromLatin1((iv + ciphertext).toBase64());
}

QCoro::Task<QString> decryptLoginData(QString text) {
    const QByteArray raw = decodeBase64Strict(text);
    if (raw.size() < 2 * kCryptoHelperBlockSize)
        throw InvalidArgumentError(QStringLiteral("加密数据长度不足"));
    const QByteArray iv = raw.left(kCryptoHelperBlockSize);
    const QByteArray ciphertext = raw.mid(kCryptoHelperBlockSize);
    const QByteArray key = co_await resolveLocalAesKey();
    try {
        co_return decodeUtf8Strict(aes256CbcDecrypt(key, iv, ciphertext));
    } catch (const AppError& e) {
        Logger::logWarn(QStringLiteral("本地缓存解密失败，按缓存失效处理：") + e.message(),
                        {.logger = log_names::kSystem});
        throw;
    }
}
