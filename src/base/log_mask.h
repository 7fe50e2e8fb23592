#pragma once

#include "base/json_util.h"

#include <QString>
#include <functional>

// Hides phone numbers, tokens, passwords, codes and credentials in what is logged.
// Pure functions; none fails.

// 11 characters: first 3 + "****" + last 4; 1 to 4: "****"; other lengths: first 2 + "****" + last 2;
// empty: empty.
QString maskPhone(const QString& value);
// Bearer tokens become "***" (the word and its blanks stay), and so does the secret last segment of
// a one-time download's or an avatar's address ("/mosstally/api/acct/download/***",
// "/mosstally/user/avatar/***"); free-standing runs of exactly 11 ASCII digits become masked phone
// numbers.
QString maskText(const QString& text);
// Bearer tokens, the secret segment of download and avatar addresses (as maskText), 11-digit path
// segments or query items right after "/", "?" or "&", and the values of query parameters whose
// names are sensitive (maskQuery).
QString maskUrlText(const QString& url);
// A URL query ("a=1&token=x"): values of sensitive names become "***", phone values are masked, by
// the same names as body members.
QString maskQuery(const QString& query);
// Cookie headers become "***"; authorization and token headers keep only their first word.
QString maskHeaderValue(const QString& name, const QString& value);
// A JSON body masked member by member, re-encoded compactly in its own member order; any other text
// through maskText.
QString maskRequestBody(const QString& body);
// A masked copy: members on the sensitive key list become "***", phone members are masked.
Json maskJsonValue(const Json& value);
// True for keys that name a phone, a mobile number, a token, a password, a secret, a captcha or a code.
bool isSensitiveCtxKey(const QString& key);
// The value to log under `key`: unchanged for an ordinary key, a masked phone or "***" otherwise.
Json maskCtxValue(const QString& key, const Json& value);

// Masks the first characters of a body (`excerpt`); `cut` tells that the body goes on past them, so
// a value at its end may be incomplete. JSON text (starting with "{" or "[") is masked member by member
// as maskJsonValue masks a whole document, blanks between tokens dropped; a sensitive or phone value
// cut at the end becomes "***"; other text goes through maskText. A run of ASCII digits cut at the
// end (a phone number's head) becomes "***". Reads nothing but the excerpt.
QString maskReplyExcerpt(QStringView excerpt, bool cut);
using ExcerptMasker = std::function<QString(QStringView excerpt, bool cut)>;
// The text logged for a body of UTF-8 text: its first `cap` characters are cut off first and handed to
// `masker`, whose result is capped at `cap` characters with the truncation note naming the whole
// body's length in characters. Beyond the excerpt the body is only counted, never decoded, parsed
// or copied.
QString maskedExcerpt(QByteArrayView utf8, int cap, const ExcerptMasker& masker = maskReplyExcerpt);
// Where UTF-8 text is cut to show its first `cap` characters (UTF-16 units), read without decoding.
struct Utf8Head {
    // The bytes of the characters shown (all of them when nothing is cut).
    qsizetype bytes = 0;
    // The whole text's length in UTF-16 units.
    qsizetype units = 0;
};
Utf8Head utf8Head(QByteArrayView utf8, int cap);
