#include "base/log_mask.h"

#include "base/logger.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QVarLengthArray>

// \d and \s stay ASCII (no UseUnicodePropertiesOption): full-width and other non-ASCII digits are never
// part of a number here, so a number written next to Chinese text is judged by its ASCII digits only.

namespace {

const QString kHidden = QStringLiteral("***");

QString normalizeKey(const QString& key) {
    QString k = key.toLower();
    k.remove(u'-');
    k.remove(u'_');
    return k;
}

// Compared in normalised form, so New-Password, new_password and newpassword are one key.
const QSet<QString>& sensitiveKeys() {
    static const QSet<QString> keys = [] {
        static const char* const list[] = {"password",
                                           "pwd",
                                           "old_password",
                                           "new_password",
                                           "confirm_password",
                                           "code",
                                           "verification_code",
                                           "verify_code",
                                           "sms_code",
                                           "smscode",
                                           "auth_code",
                                           "captcha",
                                           "token",
                                           "accesstoken",
                                           "refreshtoken",
                                           "access_token",
                                           "refresh_token",
                                           "secret",
                                           "secret_key",
                                           "api_key",
                                           "private_key",
                                           "authorization",
                                           "cookie"};
        QSet<QString> set;
        for (const char* key : list) set.insert(normalizeKey(QString::fromLatin1(key)));
        return set;
    }();
    return keys;
}

// Takes the normalised key.
bool inSensitiveList(const QString& k) {
    return sensitiveKeys().contains(k);
}

bool namesPhone(const QString& k) {
    return k.contains(u"phone") || k.contains(u"mobile");
}

const QRegularExpression& bearerPattern() {
    static const QRegularExpression re(QStringLiteral("(Bearer\\s+)([A-Za-z0-9._~+/=\\-]+)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression& textPhonePattern() {
    static const QRegularExpression re(QStringLiteral("(^|[^\\d])(\\d{11})(?=[^\\d]|$)"));
    return re;
}

const QRegularExpression& urlPhonePattern() {
    static const QRegularExpression re(QStringLiteral("(^|[/?&])(\\d{11})(?=$|[/?&#])"));
    return re;
}

// Each pattern below is tried only on a text that holds what every match of it needs, found by a
// plain scan: nearly every text logged holds none, and a pattern's search costs far more.
QString maskBearer(QString text) {
    if (!text.contains(u"bearer", Qt::CaseInsensitive)) return text;
    return text.replace(bearerPattern(), QStringLiteral("\\1***"));
}

// Whether `text` holds eleven ASCII digits in a row, which every phone pattern needs (full-width
// and other digits are not digits to them).
bool hasElevenDigitsInARow(QStringView text) {
    int run = 0;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9') {
            if (++run == 11) return true;
        } else {
            run = 0;
        }
    }
    return false;
}

// Addresses whose last segment is the whole secret of the link: a one-time download's token and an
// avatar's file name (read without a token). The routes beside them ("test-issue", "upload") are
// no secrets.
const QRegularExpression& secretPathPattern() {
    static const QRegularExpression re(
        QStringLiteral("(/mosstally/api/acct/download/|/mosstally/user/avatar/)"
                       "(?!(?:test-issue|upload)(?:[/?#,)\\s\"'\\\\]|$))[^/?#,)\\s\"'\\\\]+"));
    return re;
}

QString maskSecretPaths(QString text) {
    if (!text.contains(u"/mosstally/api/acct/download/") && !text.contains(u"/mosstally/user/avatar/")) return text;
    return text.replace(secretPathPattern(), QStringLiteral("\\1***"));
}

// Every match becomes its first group followed by the masked digits of its second.
QString maskPhones(const QString& text, const QRegularExpression& pattern) {
    if (!hasElevenDigitsInARow(text)) return text;
    QString out;
    qsizetype last = 0;
    auto it = pattern.globalMatch(text);
    if (!it.hasNext()) return text;
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        out += m.captured(1);
        out += maskPhone(m.captured(2));
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

// "Scheme ***" for a value with a blank, "***" for a bare one.
QString maskCredentialWords(const QString& value) {
    const QStringList parts = value.split(u' ');
    if (parts.size() < 2) return kHidden;
    return parts.first() + QStringLiteral(" ***");
}

Json maskBodyValue(const QString& name, const Json& value) {
    const QString k = normalizeKey(name);
    if (inSensitiveList(k)) return Json(kHidden.toStdString());
    if (namesPhone(k)) {
        // A number under a phone key is a phone number too and must not be logged in the clear.
        if (value.is_string() || value.is_number()) return json::str(maskPhone(json::text(value)));
    }
    return maskJsonValue(value);
}

}  // namespace

QString maskPhone(const QString& value) {
    const qsizetype n = value.size();
    if (n == 0) return QString();
    if (n == 11) return value.left(3) + QStringLiteral("****") + value.right(4);
    if (n <= 4) return QStringLiteral("****");
    return value.left(2) + QStringLiteral("****") + value.right(2);
}

QString maskText(const QString& text) {
    return maskPhones(maskBearer(maskSecretPaths(text)), textPhonePattern());
}

QString maskQuery(const QString& query) {
    QStringList items = query.split(u'&');
    for (QString& item : items) {
        const qsizetype equals = item.indexOf(u'=');
        if (equals < 0) continue;
        const QString key = normalizeKey(QUrl::fromPercentEncoding(item.left(equals).toUtf8()));
        if (inSensitiveList(key))
            item = item.left(equals + 1) + kHidden;
        else if (namesPhone(key))
            item = item.left(equals + 1) + maskPhone(QUrl::fromPercentEncoding(item.mid(equals + 1).toUtf8()));
    }
    return items.join(u'&');
}

QString maskUrlText(const QString& url) {
    QString masked = url;
    // The query runs from the first "?" to the fragment; its sensitive values are hidden by name.
    const qsizetype question = masked.indexOf(u'?');
    if (question >= 0) {
        qsizetype hash = masked.indexOf(u'#', question);
        if (hash < 0) hash = masked.size();
        masked = masked.left(question + 1) + maskQuery(masked.mid(question + 1, hash - question - 1)) +
                 masked.mid(hash);
    }
    return maskPhones(maskBearer(maskSecretPaths(masked)), urlPhonePattern());
}

QString maskHeaderValue(const QString& name, const QString& value) {
    const QString lower = name.toLower();
    // Any cookie header (Cookie, Set-Cookie) carries session credentials in every part of its value.
    if (lower.contains(u"cookie")) return kHidden;
    if (lower.contains(u"authorization") || lower.contains(u"token")) return maskCredentialWords(value);
    return value;
}

QString maskRequestBody(const QString& body) {
    const std::optional<Json> parsed = json::parse(body);
    if (!parsed) return maskText(body);
    return json::dump(maskJsonValue(*parsed));
}

Json maskJsonValue(const Json& value) {
    if (value.is_object()) {
        Json out = Json::object();
        for (auto it = value.begin(); it != value.end(); ++it)
            out[it.key()] = maskBodyValue(QString::fromStdString(it.key()), it.value());
        return out;
    }
    if (value.is_array()) {
        Json out = Json::array();
        for (const Json& element : value) out.push_back(maskJsonValue(element));
        return out;
    }
    return value;
}

bool isSensitiveCtxKey(const QString& key) {
    const QString k = normalizeKey(key);
    if (namesPhone(k) || inSensitiveList(k)) return true;
    for (const char16_t* end : {u"token", u"password", u"secret", u"captcha", u"smscode"})
        if (k.endsWith(QStringView(end))) return true;
    return false;
}

Json maskCtxValue(const QString& key, const Json& value) {
    if (!isSensitiveCtxKey(key)) return value;
    // A number under "code" is a result code of the service, not a verification code (those are
    // texts), and is what a reader of the log needs.
    if (normalizeKey(key) == u"code" && value.is_number_integer()) return value;
    if (namesPhone(normalizeKey(key)) && value.is_string()) return json::str(maskPhone(json::text(value)));
    return Json(kHidden.toStdString());
}

namespace {

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// The end of the string token starting at `from` (a quote): the index past its closing quote, or the
// end of the text when it is not closed.
qsizetype stringEnd(QStringView s, qsizetype from, bool& closed) {
    for (qsizetype i = from + 1; i < s.size(); ++i) {
        if (s[i] == u'\\') {
            ++i;
        } else if (s[i] == u'"') {
            closed = true;
            return i + 1;
        }
    }
    closed = false;
    return s.size();
}

// The text of a string token (quotes and escapes read); an unclosed one is read as far as it goes.
QString stringText(QStringView token, bool closed) {
    const QStringView inner = token.mid(1, token.size() - (closed ? 2 : 1));
    if (!inner.contains(u'\\')) return inner.toString();
    if (closed)
        if (const std::optional<Json> parsed = json::parse(token.toString()); parsed && parsed->is_string())
            return json::text(*parsed);
    return inner.toString();
}

bool isDelimiter(QChar c) {
    switch (c.unicode()) {
        case u' ':
        case u'\t':
        case u'\r':
        case u'\n':
        case u',':
        case u':':
        case u'{':
        case u'}':
        case u'[':
        case u']':
        case u'"':
            return true;
        default:
            return false;
    }
}

// The index past the container starting at `from`, or the end of the text when it is cut.
qsizetype containerEnd(QStringView s, qsizetype from) {
    int depth = 0;
    for (qsizetype i = from; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == u'"') {
            bool closed = false;
            i = stringEnd(s, i, closed) - 1;
        } else if (c == u'{' || c == u'[') {
            ++depth;
        } else if (c == u'}' || c == u']') {
            if (--depth == 0) return i + 1;
        }
    }
    return s.size();
}

QString maskJsonExcerpt(QStringView s, bool cut) {
    enum class Value { plain, hidden, phone };
    struct Frame {
        bool object = false;
        bool expectKey = false;
    };
    QString out;
    out.reserve(s.size());
    QVarLengthArray<Frame, 16> stack;
    Value next = Value::plain;
    const auto emitScalar = [&](QStringView token, bool complete, bool isString) {
        if (next == Value::hidden) {
            out += QStringLiteral("\"***\"");
        } else if (next == Value::phone && (isString || isAsciiDigit(token[0]) || token[0] == u'-')) {
            const QString masked =
                complete ? maskPhone(isString ? stringText(token, true) : token.toString()) : kHidden;
            out += json::dump(json::str(masked));
        } else {
            out += token;
        }
        next = Value::plain;
    };
    qsizetype i = 0;
    while (i < s.size()) {
        const QChar c = s[i];
        if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n') {
            ++i;
        } else if (c == u'"') {
            bool closed = false;
            const qsizetype end = stringEnd(s, i, closed);
            const QStringView token = s.mid(i, end - i);
            if (!stack.isEmpty() && stack.back().object && stack.back().expectKey) {
                stack.back().expectKey = false;
                out += token;
                const QString key = normalizeKey(stringText(token, closed));
                next = inSensitiveList(key) ? Value::hidden : namesPhone(key) ? Value::phone : Value::plain;
            } else {
                emitScalar(token, closed, true);
            }
            i = end;
        } else if (c == u':') {
            out += c;
            ++i;
        } else if (c == u',') {
            out += c;
            if (!stack.isEmpty() && stack.back().object) stack.back().expectKey = true;
            next = Value::plain;
            ++i;
        } else if (c == u'{' || c == u'[') {
            if (next == Value::hidden) {
                out += QStringLiteral("\"***\"");
                i = containerEnd(s, i);
            } else {
                out += c;
                stack.append({c == u'{', c == u'{'});
                ++i;
            }
            next = Value::plain;
        } else if (c == u'}' || c == u']') {
            out += c;
            if (!stack.isEmpty()) stack.removeLast();
            next = Value::plain;
            ++i;
        } else {
            qsizetype end = i;
            while (end < s.size() && !isDelimiter(s[end])) ++end;
            emitScalar(s.mid(i, end - i), end < s.size() || !cut, false);
            i = end;
        }
    }
    return out;
}

}  // namespace

QString maskReplyExcerpt(QStringView excerpt, bool cut) {
    const QStringView trimmed = excerpt.trimmed();
    QString masked = !trimmed.isEmpty() && (trimmed[0] == u'{' || trimmed[0] == u'[')
                         ? maskJsonExcerpt(excerpt, cut)
                         : maskText(excerpt.toString());
    if (cut) {
        // Eleven digits or more at the edge are judged by maskText; fewer may be a phone number's head.
        qsizetype run = 0;
        while (run < excerpt.size() && isAsciiDigit(excerpt[excerpt.size() - 1 - run])) ++run;
        qsizetype kept = 0;
        while (kept < masked.size() && isAsciiDigit(masked[masked.size() - 1 - kept])) ++kept;
        if (run > 0 && run < 11 && kept >= run) masked = masked.left(masked.size() - run) + kHidden;
    }
    return masked;
}

Utf8Head utf8Head(QByteArrayView utf8, int cap) {
    Utf8Head head{utf8.size(), 0};
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const uchar c = uchar(utf8[i]);
        if ((c & 0xC0) == 0x80) continue;
        if (head.units >= cap && head.bytes == utf8.size()) head.bytes = i;
        // A character of four bytes is two UTF-16 units.
        head.units += c >= 0xF0 ? 2 : 1;
    }
    return head;
}

QString maskedExcerpt(QByteArrayView utf8, int cap, const ExcerptMasker& masker) {
    const Utf8Head head = utf8Head(utf8, cap);
    const bool cut = head.bytes < utf8.size();
    const QString masked = masker(QString::fromUtf8(utf8.first(head.bytes)), cut);
    return cut ? Logger::truncate(masked.left(cap), head.units, cap) : Logger::truncate(masked, cap);
}
