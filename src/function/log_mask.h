#pragma once

#include "function/json_util.h"

#include <QString>

// Hides phone numbers, tokens, passwords, codes and credentials in what is logged.
// Pure functions; none fails.

QString maskPhone(const QString& value);
QString maskText(const QString& text);
QString maskUrlText(const QString& url);
QString maskHeaderValue(const QString& name, const QString& value);
QString maskRequestBody(const QString& body);
Json maskJsonValue(const Json& value);
bool isSensitiveCtxKey(const QString& key);
Json maskCtxValue(const QString& key, const Json& value);
