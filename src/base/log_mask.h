#pragma once

#include "base/json_util.h"

#include <QString>

// Hides phone numbers, tokens, passwords, codes and credentials in what is logged.
// Pure functions; none fails.

// 11 characters: first 3 + "****" + last 4; 1 to 4: "****"; other lengths: first 2 + "****" + last 2;
// empty: empty.
QString maskPhone(const QString& value);
// Bearer tokens become "***" (the word and its blanks stay); free-standing runs of exactly 11 ASCII
// digits become masked phone numbers.
QString maskText(const QString& text);
// Bearer tokens, 11-digit path segments or query items right after "/", "?" or "&", and the values
// of query parameters whose names are sensitive (maskQuery).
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
