/*
 * Wraps the Json library for Qt callers: parse and dump convert between UTF-8 and values, and the
 * accessors read single values or members. The keyed accessors go through member(), which gives a
 * shared null for an absent key; from that the lenient readers make a fallback or nothing, while
 * the require functions throw FormatError. Nesting is held to kMaxDepth before the general parser
 * runs and before text() writes a structure. fromVariant and toVariant map to Qt's own types,
 * while carry packs a value as bytes that fromVariant parses back.
 */
#include "base/json_util.h"

#include "base/app_error.h"

#include <QDate>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// A Json in a QVariant travels as its compact text: registering Json itself with the meta-type
// system would instantiate its comparison and stream operators in every file that includes this.
struct CarriedJson {
    // Filled by carry() and parsed again by fromVariant().
    QByteArray compact;
};
}  // namespace
// Stands at global scope, as the macro requires, and ahead of the functions that use the type.
Q_DECLARE_METATYPE(CarriedJson)

namespace json {

namespace {

// How deeply the text nests arrays and objects, counted only up to `limit` + 1: a scan over the
// bytes, outside strings, with no recursion.
int nestingDepth(const QByteArray& utf8, int limit) {
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (inString) {
            // Steps over the escaped byte, so \" does not end the string and brackets after it are
            // not counted.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            if (deepest > limit) break;
        } else if (c == ']' || c == '}') {
            // Brackets are not matched by kind, and the count can fall below zero, as for "][";
            // syntax is left to the parser that runs next.
            --depth;
        }
    }
    return deepest;
}

// The nesting depth of a value, without recursion; stops counting past `limit`.
int nestingDepth(const Json& value, int limit) {
    // A list of nodes still to visit takes the place of recursion. The root starts at 0, so a
    // plain value gives 0 and [[1]] gives 2. The pointers lead into `value`, which must stay
    // unchanged meanwhile.
    std::vector<std::pair<const Json*, int>> pending{{&value, 0}};
    int deepest = 0;
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (!node->is_structured()) continue;
        deepest = std::max(deepest, depth + 1);
        if (deepest > limit) return deepest;
        for (const Json& child : *node) pending.emplace_back(&child, depth + 1);
    }
    return deepest;
}

// A flat object whose members are all plain texts (printable ASCII, no escapes), read directly:
// a sealed file's envelope holds a text of megabytes, which the general parser builds up one
// character at a time. Nothing for any other text (also a repeated name), which the general
// parser then reads; for the texts read here both give the same value.
std::optional<Json> parsePlainTextObject(const QByteArray& utf8) {
    const char* p = utf8.constData();
    const char* const end = p + utf8.size();
    const auto skipSpace = [&] {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
    };
    // Reads one quoted text at p and leaves p past its closing quote. The first byte that would
    // need decoding or refusing gives nothing, which ends the whole direct reading.
    const auto readText = [&]() -> std::optional<std::string> {
        if (p == end || *p != '"') return std::nullopt;
        const char* const start = ++p;
        for (; p < end && *p != '"'; ++p) {
            const auto c = static_cast<unsigned char>(*p);
            if (c < 0x20 || c > 0x7e || c == '\\') return std::nullopt;
        }
        if (p == end) return std::nullopt;
        // p++ gives the position of the closing quote for the length, then passes it.
        return std::string(start, size_t(p++ - start));
    };
    skipSpace();
    if (p == end || *p++ != '{') return std::nullopt;
    Json object = Json::object();
    for (;;) {
        skipSpace();
        // A name must follow the brace or comma, so {} and {"a":"b",} give nothing here and go to
        // the general parser.
        std::optional<std::string> name = readText();
        if (!name || object.contains(*name)) return std::nullopt;
        skipSpace();
        if (p == end || *p++ != ':') return std::nullopt;
        skipSpace();
        std::optional<std::string> value = readText();
        if (!value) return std::nullopt;
        object[std::move(*name)] = std::move(*value);
        skipSpace();
        if (p == end) return std::nullopt;
        const char next = *p++;
        if (next == '}') break;
        if (next != ',') return std::nullopt;
    }
    skipSpace();
    // Anything but blanks after the closing brace leaves the decision to the general parser.
    if (p != end) return std::nullopt;
    return object;
}

}  // namespace

std::optional<Json> parse(const QByteArray& utf8) {
    // Comes before the depth count because it reads no nested value; it also spares a large flat
    // text that extra scan.
    if (std::optional<Json> flat = parsePlainTextObject(utf8)) return flat;
    if (nestingDepth(utf8, kMaxDepth) > kMaxDepth) return std::nullopt;
    // With exceptions switched off, a syntax error comes back as a discarded value, tested below.
    Json value = Json::parse(utf8.constData(), utf8.constData() + utf8.size(), nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

std::optional<Json> parse(const QString& text) { return parse(text.toUtf8()); }

QByteArray dumpBytes(const Json& value) {
    // An indent of -1 writes everything on one line. The replace handler puts U+FFFD for invalid
    // UTF-8, where the default handler would throw.
    const std::string s = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(s.data(), qsizetype(s.size()));
}

QString dump(const Json& value) { return QString::fromUtf8(dumpBytes(value)); }

const Json& member(const Json& obj, const char* key) {
    // Static, so the reference for an absent key outlives the call. A reference to a member that
    // was found leads into `obj` and is valid no longer than that.
    static const Json null;
    if (!obj.is_object()) return null;
    auto it = obj.find(key);
    return it == obj.end() ? null : *it;
}

QString formatNumber(double value) {
    if (std::isnan(value)) return QStringLiteral("NaN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    if (value == 0) return QStringLiteral("0");
    // Integral values inside the exact range print without exponent.
    if (std::fabs(value) < 1e15 && std::trunc(value) == value) return QString::number(qint64(value));
    // The fewest digits that read back as the same double, so 0.1 gives "0.1".
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// An empty string is a value and comes back empty; the fallback is for null, discarded values and
// structures nested too deeply. Arrays and objects come back as compact JSON.
QString text(const Json& value, const QString& fallback) {
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        return fallback;
    case Json::value_t::string:
        return QString::fromStdString(value.get_ref<const std::string&>());
    case Json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::number_integer:
        return QString::number(value.get<qint64>());
    case Json::value_t::number_unsigned:
        return QString::number(value.get<quint64>());
    case Json::value_t::number_float:
        return formatNumber(value.get<double>());
    default:
        // Deeper values would exhaust the stack of the recursive writer.
        if (nestingDepth(value, kMaxDepth) > kMaxDepth) return fallback;
        return dump(value);
    }
}

QString text(const Json& obj, const char* key, const QString& fallback) {
    return text(member(obj, key), fallback);
}

std::optional<qint64> integer(const Json& value) {
    if (value.is_number_integer()) return value.get<qint64>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // The range is tested before the cast, since converting a double outside qint64 is
        // undefined; 9.2e18 lies just below 2^63. So 3.0 gives 3, while 3.5 gives nothing.
        if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.2e18) return qint64(d);
        return std::nullopt;
    }
    if (value.is_string()) {
        bool ok = false;
        // " 12 " gives 12; an empty text, "12.5" or a number too large for qint64 clears ok and
        // ends in nothing.
        const qint64 n = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok);
        if (ok) return n;
    }
    return std::nullopt;
}

std::optional<qint64> integer(const Json& obj, const char* key) { return integer(member(obj, key)); }

qint64 integerOr(const Json& obj, const char* key, qint64 fallback) {
    return integer(obj, key).value_or(fallback);
}

// Judges a value by its written form, so the float 3.0 passes as "3" and true fails. The unsigned
// 18446744073709551615 is written in full and then refused as too large for qint64.
std::optional<qint64> integerOfText(const Json& value) {
    bool ok = false;
    const qint64 number = text(value).trimmed().toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

std::optional<double> number(const Json& value) {
    // Integers beyond 2^53 may be rounded, as a double cannot hold them all.
    if (value.is_number()) return value.get<double>();
    if (value.is_string()) {
        bool ok = false;
        const double d = QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
        if (ok) return d;
    }
    return std::nullopt;
}

bool isTrue(const Json& obj, const char* key) {
    const Json& v = member(obj, key);
    // The number 1 and the text "true" do not count, nor does an absent key.
    return v.is_boolean() && v.get<bool>();
}

namespace {
// An absent key and a wrong type end here alike, because the null from member() passes none of the
// callers' type tests. Being noreturn, it lets them read the value straight after the test.
[[noreturn]] void wrongType(const char* key, const char* expected) {
    throw FormatError(QStringLiteral("字段 %1 缺失或不是%2").arg(QString::fromUtf8(key), QString::fromUtf8(expected)));
}
}  // namespace

QString requireString(const Json& obj, const char* key) {
    const Json& v = member(obj, key);
    // An empty text passes; only the type is required.
    if (!v.is_string()) wrongType(key, "文本");
    return QString::fromStdString(v.get<std::string>());
}

qint64 requireInt(const Json& obj, const char* key) {
    const Json& v = member(obj, key);
    // Stricter than integer(): the float 3.0 and the text "3" are both refused.
    if (!v.is_number_integer()) wrongType(key, "整数");
    return v.get<qint64>();
}

bool requireBool(const Json& obj, const char* key) {
    const Json& v = member(obj, key);
    if (!v.is_boolean()) wrongType(key, "布尔值");
    return v.get<bool>();
}

const Json& requireObject(const Json& obj, const char* key) {
    const Json& v = member(obj, key);
    if (!v.is_object()) wrongType(key, "对象");
    // Always a reference into `obj`, since the shared null has failed the test above; `obj` must
    // outlive it.
    return v;
}

const Json& requireArray(const Json& obj, const char* key) {
    const Json& v = member(obj, key);
    if (!v.is_array()) wrongType(key, "数组");
    return v;
}

// Converts the types listed below and nothing else. A single element without a Json form, at
// whatever level, makes the whole result nothing, so a caller does not get a list with gaps.
std::optional<Json> fromVariant(const QVariant& value) {
    if (!value.isValid() || value.isNull()) {
        // A null QString is still a string.
        if (value.typeId() == QMetaType::QString) return Json(std::string());
        return Json(nullptr);
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        return Json(value.toBool());
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
        return Json(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        // Kept apart from the signed types so that values above 9223372036854775807 survive.
        return Json(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return Json(value.toDouble());
    case QMetaType::QString:
        return str(value.toString());
    case QMetaType::QStringList: {
        Json arr = Json::array();
        for (const QString& s : value.toStringList()) arr.push_back(str(s));
        return arr;
    }
    case QMetaType::QVariantList: {
        Json arr = Json::array();
        for (const QVariant& v : value.toList()) {
            auto j = fromVariant(v);
            if (!j) return std::nullopt;
            arr.push_back(std::move(*j));
        }
        return arr;
    }
    case QMetaType::QVariantMap: {
        Json obj = Json::object();
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            auto j = fromVariant(it.value());
            if (!j) return std::nullopt;
            obj[it.key().toStdString()] = std::move(*j);
        }
        return obj;
    }
    default:
        // The type gets its id at run time, so it cannot be a case label above. Its bytes go
        // through parse() and its depth limit, so a value nested deeper than kMaxDepth comes back
        // as nothing.
        if (value.typeId() == qMetaTypeId<CarriedJson>()) return parse(value.value<CarriedJson>().compact);
        return std::nullopt;
    }
}

// Recurses once per level of nesting. Whole numbers keep their signed or unsigned type, so
// fromVariant gives an equal number back.
QVariant toVariant(const Json& value) {
    switch (value.type()) {
    case Json::value_t::boolean:
        return value.get<bool>();
    case Json::value_t::number_integer:
        return value.get<qint64>();
    case Json::value_t::number_unsigned:
        return value.get<quint64>();
    case Json::value_t::number_float:
        return value.get<double>();
    case Json::value_t::string:
        return QString::fromStdString(value.get<std::string>());
    case Json::value_t::array: {
        QVariantList list;
        for (const Json& v : value) list.append(toVariant(v));
        return list;
    }
    case Json::value_t::object: {
        QVariantMap map;
        for (auto it = value.begin(); it != value.end(); ++it)
            map.insert(QString::fromStdString(it.key()), toVariant(it.value()));
        return map;
    }
    default:
        // Null becomes an invalid QVariant, which fromVariant turns into null again.
        return QVariant();
    }
}

QVariant carry(const Json& value) {
    // The bytes are a snapshot: later changes to `value` do not reach the variant.
    return QVariant::fromValue(CarriedJson{dumpBytes(value)});
}

}  // namespace json
