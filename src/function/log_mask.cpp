#include "function/log_mask.h"

// Masking arrives with its own change; until then values pass through.

QString maskPhone(const QString& value) { return value; }
QString maskText(const QString& text) { return text; }
QString maskUrlText(const QString& url) { return url; }
QString maskHeaderValue(const QString&, const QString& value) { return value; }
QString maskRequestBody(const QString& body) { return body; }
Json maskJsonValue(const Json& value) { return value; }
bool isSensitiveCtxKey(const QString&) { return false; }
Json maskCtxValue(const QString&, const Json& value) { return value; }
