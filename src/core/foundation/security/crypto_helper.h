#pragma once

// Local security: AES-256 with a CMAC for the local envelope, the assembly of the local keys, and
// the password hash sent to the service.

#include "base/app_error.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

// The client's own AES-256 (FIPS-197), CBC with PKCS#7, and AES-CMAC (SP 800-38B), which seal
// every local file. Keys are 32 bytes, blocks and IVs 16.

// A wrong argument to a cipher operation: a key, IV, block or ciphertext of the wrong length, or
// bad padding. Its message is one of the fixed texts of the operation.
class InvalidArgumentError : public AppError {
public:
    using AppError::AppError;
};

// CBC encryption of the PKCS#7-padded plaintext; the result has the padded length and does not
// contain the IV. Throws InvalidArgumentError on a wrong key or IV length.
QByteArray aes256CbcEncrypt(const QByteArray& key, const QByteArray& iv, const QByteArray& plaintext);

// The inverse of aes256CbcEncrypt, padding removed. Throws InvalidArgumentError on a wrong key or
// IV length, an empty or unaligned ciphertext, or bad padding.
QByteArray aes256CbcDecrypt(const QByteArray& key, const QByteArray& iv, const QByteArray& ciphertext);

// The 16-byte AES-CMAC of `data` (any length, also empty). Throws InvalidArgumentError on a wrong
// key length.
QByteArray computeAes256Cmac(const QByteArray& key, const QByteArray& data);

// The CMAC of `data` under the local tag key, as 32 lowercase hexadecimal characters. Throws when
// the local key cannot be had.
QString computeCmacHex(const QByteArray& data);

// True only when `expected` is exactly computeCmacHex(data) (lowercase). Compares in time that does
// not depend on where the texts differ; never throws.
bool verifyCmac(const QByteArray& data, const QString& expected);

// The AES key of local files: the installation's own key when there is one, else the local AES key.
QCoro::Task<QByteArray> resolveLocalAesKey();

// Base64 (standard, padded) of a fresh random IV followed by the CBC ciphertext of the UTF-8 text.
// Two calls with the same text give different results.
QCoro::Task<QString> encryptLoginData(QString text);

// The text sealed by encryptLoginData. Throws FormatError on bad Base64 or invalid UTF-8 in the
// result, InvalidArgumentError on a short or unaligned ciphertext or bad padding. A failure of the
// decryption itself (wrong key, damaged data) is also logged as a warning under "system".
QCoro::Task<QString> decryptLoginData(QString text);

// Strict standard Base64 (with "=" padding): throws FormatError on any character outside the
// alphabet, white space included, or on bad padding.
QByteArray decodeBase64Strict(const QString& text);
QByteArray decodeBase64Strict(QByteArrayView ascii);

// Reachable for tests only; nothing outside this component calls them.
namespace detail {
QByteArray aesEncrypt(const QByteArray& key, const QByteArray& block);
QByteArray aesDecrypt(const QByteArray& key, const QByteArray& block);
QByteArray pkcs7Pad(const QByteArray& data);
QByteArray pkcs7Unpad(const QByteArray& data);
QByteArray generateRandomIv();
}  // namespace detail
