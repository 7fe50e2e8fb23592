#pragma once

#include <QString>

// How an account's password is kept: a salted PBKDF2-HMAC-SHA256 of the password form the client
// sends (the lowercase hex SHA-256 of the password), never that form itself.
struct StoredPassword {
    QString hashHex;
    QString saltHex;
    int iterations = 0;
};

inline constexpr int kPasswordIterations = 100000;

// True for the form the client sends: 64 hexadecimal digits.
bool isPasswordDigest(const QString& text);

// A fresh random salt and the derived key of `digest` (case of the hex digits does not matter).
StoredPassword storePassword(const QString& digest);

// Whether `digest` is the password behind `stored`; the comparison takes the same time wherever
// the two keys differ.
bool passwordMatches(const QString& digest, const StoredPassword& stored);
