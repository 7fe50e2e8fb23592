#include "base/log_mask.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QUrl>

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

QString maskBearer(QString text) {
    return text.replace(bearerPattern(), QStringLiteral("\\1***"));
}

// Every match becomes its first group followed by the masked digits of its second.
QString maskPhones(const QString& text, const QRegularExpression& pattern) {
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
    return maskPhones(maskBearer(text), textPhonePattern());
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
    return maskPhones(maskBearer(masked), urlPhonePattern());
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
