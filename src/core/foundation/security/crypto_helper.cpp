#include "core/foundation/security/crypto_helper.h"

#include "base/log_names.h"
#include "base/logger.h"
#include "core/foundation/security/keys/local_keys.h"
#include "core/foundation/security/local_crypto_key.h"

#include <QRandomGenerator>
#include <QStringDecoder>
#include <array>

namespace {

constexpr int kKeySize = 32;
constexpr int kCryptoHelperBlockSize = 16;
constexpr int kCryptoHelperRounds = 14;

using Block = std::array<quint8, kCryptoHelperBlockSize>;
using ExpandedKey = std::array<quint8, 4 * 4 * (kCryptoHelperRounds + 1)>;
using Word = std::array<quint8, 4>;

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

struct Tables {
    std::array<quint8, 256> sBox{};
    std::array<quint8, 256> invSBox{};
    std::array<quint8, 15> roundConstants{};
    // Products by the (inverse) MixColumns coefficients, looked up instead of multiplied: a block
    // takes a hundred and sixty of them, which dominated encrypting a large store.
    std::array<quint8, 256> times2{}, times3{}, times9{}, times11{}, times13{}, times14{};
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
        for (int v = 0; v < 256; ++v) {
            built.invSBox[built.sBox[v]] = quint8(v);
            const auto b = quint8(v);
            built.times2[v] = gmul(b, 2);
            built.times3[v] = gmul(b, 3);
            built.times9[v] = gmul(b, 9);
            built.times11[v] = gmul(b, 11);
            built.times13[v] = gmul(b, 13);
            built.times14[v] = gmul(b, 14);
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

ExpandedKey keyExpansion(const QByteArray& key) {
    ExpandedKey w{};
    for (int i = 0; i < kKeySize; ++i) w[i] = quint8(key[i]);
    for (int i = 8; i < 4 * (kCryptoHelperRounds + 1); ++i) {
        Word temp{w[4 * (i - 1)], w[4 * (i - 1) + 1], w[4 * (i - 1) + 2], w[4 * (i - 1) + 3]};
        if (i % 8 == 0) {
            temp = subWord(rotWord(temp));
            temp[0] ^= tables().roundConstants[i / 8 - 1];
        } else if (i % 8 == 4) {
            temp = subWord(temp);
        }
        for (int b = 0; b < 4; ++b) w[4 * i + b] = w[4 * (i - 8) + b] ^ temp[b];
    }
    return w;
}

void addRoundKey(Block& state, const ExpandedKey& w, int round) {
    for (int i = 0; i < kCryptoHelperBlockSize; ++i) state[i] ^= w[kCryptoHelperBlockSize * round + i];
}

void subBytes(Block& state) {
    const std::array<quint8, 256>& box = tables().sBox;
    for (quint8& b : state) b = box[b];
}

void invSubBytes(Block& state) {
    const std::array<quint8, 256>& box = tables().invSBox;
    for (quint8& b : state) b = box[b];
}

void shiftRows(Block& state) {
    const Block old = state;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) state[r + 4 * c] = old[r + 4 * ((c + r) % 4)];
}

void invShiftRows(Block& state) {
    const Block old = state;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) state[r + 4 * c] = old[r + 4 * ((c - r + 4) % 4)];
}

void mixColumns(Block& state) {
    const Tables& t = tables();
    for (int c = 0; c < 4; ++c) {
        quint8* s = &state[4 * c];
        const quint8 a0 = s[0], a1 = s[1], a2 = s[2], a3 = s[3];
        s[0] = t.times2[a0] ^ t.times3[a1] ^ a2 ^ a3;
        s[1] = a0 ^ t.times2[a1] ^ t.times3[a2] ^ a3;
        s[2] = a0 ^ a1 ^ t.times2[a2] ^ t.times3[a3];
        s[3] = t.times3[a0] ^ a1 ^ a2 ^ t.times2[a3];
    }
}

void invMixColumns(Block& state) {
    const Tables& t = tables();
    for (int c = 0; c < 4; ++c) {
        quint8* s = &state[4 * c];
        const quint8 a0 = s[0], a1 = s[1], a2 = s[2], a3 = s[3];
        s[0] = t.times14[a0] ^ t.times11[a1] ^ t.times13[a2] ^ t.times9[a3];
        s[1] = t.times9[a0] ^ t.times14[a1] ^ t.times11[a2] ^ t.times13[a3];
        s[2] = t.times13[a0] ^ t.times9[a1] ^ t.times14[a2] ^ t.times11[a3];
        s[3] = t.times11[a0] ^ t.times13[a1] ^ t.times9[a2] ^ t.times14[a3];
    }
}

Block encryptBlock(const ExpandedKey& w, Block state) {
    addRoundKey(state, w, 0);
    for (int round = 1; round < kCryptoHelperRounds; ++round) {
        subBytes(state);
        shiftRows(state);
        mixColumns(state);
        addRoundKey(state, w, round);
    }
    subBytes(state);
    shiftRows(state);
    addRoundKey(state, w, kCryptoHelperRounds);
    return state;
}

Block decryptBlock(const ExpandedKey& w, Block state) {
    addRoundKey(state, w, kCryptoHelperRounds);
    for (int round = kCryptoHelperRounds - 1; round >= 1; --round) {
        invShiftRows(state);
        invSubBytes(state);
        addRoundKey(state, w, round);
        invMixColumns(state);
    }
    invShiftRows(state);
    invSubBytes(state);
    addRoundKey(state, w, 0);
    return state;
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
    if (data.isEmpty()) throw InvalidArgumentError(QStringLiteral("数据不能为空"));
    const int n = quint8(data.back());
    if (n == 0 || n > kCryptoHelperBlockSize)
        throw InvalidArgumentError(QStringLiteral("无效的 PKCS#7 填充"));
    bool ok = n <= data.size();
    for (qsizetype i = data.size() - n; ok && i < data.size(); ++i) ok = quint8(data[i]) == n;
    if (!ok) throw InvalidArgumentError(QStringLiteral("PKCS#7 填充校验失败"));
    return data.left(data.size() - n);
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
    const QByteArray padded = detail::pkcs7Pad(plaintext);
    const ExpandedKey w = keyExpansion(key);
    QByteArray out;
    out.reserve(padded.size());
    Block previous = toBlock(iv);
    for (qsizetype offset = 0; offset < padded.size(); offset += kCryptoHelperBlockSize) {
        previous = encryptBlock(w, xorBlocks(toBlock(padded, offset), previous));
        out.append(reinterpret_cast<const char*>(previous.data()), kCryptoHelperBlockSize);
    }
    return out;
}

QByteArray aes256CbcDecrypt(const QByteArray& key, const QByteArray& iv, const QByteArray& ciphertext) {
    checkKeyAndIv(key, iv);
    if (ciphertext.isEmpty() || ciphertext.size() % kCryptoHelperBlockSize != 0)
        throw InvalidArgumentError(QStringLiteral("密文长度必须是 16 的整数倍"));
    const ExpandedKey w = keyExpansion(key);
    QByteArray out;
    out.reserve(ciphertext.size());
    Block previous = toBlock(iv);
    for (qsizetype offset = 0; offset < ciphertext.size(); offset += kCryptoHelperBlockSize) {
        const Block cipherBlock = toBlock(ciphertext, offset);
        const Block plain = xorBlocks(decryptBlock(w, cipherBlock), previous);
        out.append(reinterpret_cast<const char*>(plain.data()), kCryptoHelperBlockSize);
        previous = cipherBlock;
    }
    return detail::pkcs7Unpad(out);
}

QByteArray computeAes256Cmac(const QByteArray& key, const QByteArray& data) {
    if (key.size() != kKeySize)
        throw InvalidArgumentError(QStringLiteral("AES-256 密钥必须为 ") + QString::number(kKeySize) +
                                   QStringLiteral(" 字节，实际为 ") + QString::number(key.size()) +
                                   QStringLiteral(" 字节"));
    const ExpandedKey w = keyExpansion(key);
    const Block k1 = dbl(encryptBlock(w, Block{}));
    const Block k2 = dbl(k1);

    const qsizetype blocks =
        data.isEmpty() ? 1 : (data.size() + kCryptoHelperBlockSize - 1) / kCryptoHelperBlockSize;
    const bool lastComplete = !data.isEmpty() && data.size() % kCryptoHelperBlockSize == 0;
    Block x{};
    for (qsizetype i = 0; i + 1 < blocks; ++i)
        x = encryptBlock(w, xorBlocks(x, toBlock(data, i * kCryptoHelperBlockSize)));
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
    const QByteArray ascii = text.toUtf8();
    const auto result = QByteArray::fromBase64Encoding(ascii, QByteArray::AbortOnBase64DecodingErrors);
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
