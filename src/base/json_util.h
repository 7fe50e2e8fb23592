#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <nlohmann/json.hpp>
#include <optional>

// Key order matters on the wire, in files and in log lines, so every JSON that leaves or enters
// the process is an ordered_json.
using Json = nlohmann::ordered_json;

namespace json {

inline std::string toStd(const QString& s) { return s.toStdString(); }
inline QString toQ(const std::string& s) { return QString::fromStdString(s); }

// A JSON string holding the UTF-8 of `s`.
inline Json str(const QString& s) { return Json(s.toStdString()); }

// Arrays and objects nested deeper than this are unreadable: writing them back out would recurse
// that deep.
inline constexpr int kMaxDepth = 128;

// Parses UTF-8 text: the one parser of every JSON text the process reads. Returns nothing for text
// that is not JSON or nests deeper than kMaxDepth; never throws.
std::optional<Json> parse(const QByteArray& utf8);
std::optional<Json> parse(const QString& text);

// Compact JSON with non-ASCII characters written as they are. Invalid UTF-8 inside strings is
// replaced rather than thrown on.
QByteArray dumpBytes(const Json& value);
QString dump(const Json& value);

// ---- lenient readers: never throw, answer the fallback on anything unexpected ----

// The member, or null when `obj` is not an object or lacks it.
const Json& member(const Json& obj, const char* key);

// "The text form of a value": strings as they are, numbers in their shortest form,
// booleans "true"/"false", null and absent "" (or the fallback), objects and arrays as compact JSON
// (the fallback for one nested deeper than kMaxDepth).
QString text(const Json& value, const QString& fallback = QString());
QString text(const Json& obj, const char* key, const QString& fallback = QString());

// An integer from a JSON integer, an integral double or a numeric text ("12", " 12 ").
std::optional<qint64> integer(const Json& value);
std::optional<qint64> integer(const Json& obj, const char* key);
qint64 integerOr(const Json& obj, const char* key, qint64 fallback);
// A base-10 integer read from the value's text form above, trimmed: 12 and " 12 ", not 12.5.
std::optional<qint64> integerOfText(const Json& value);

// A double from a JSON number or numeric text.
std::optional<double> number(const Json& value);

// true only for JSON true (not "true", not 1).
bool isTrue(const Json& obj, const char* key);

// ---- strict readers: throw FormatError naming the key on a missing member or a wrong type ----
QString requireString(const Json& obj, const char* key);
qint64 requireInt(const Json& obj, const char* key);
bool requireBool(const Json& obj, const char* key);
const Json& requireObject(const Json& obj, const char* key);
const Json& requireArray(const Json& obj, const char* key);

// Shortest decimal text that reads back as the same double (1.005 -> "1.005", 3.0 -> "3").
QString formatNumber(double value);

// Conversions to and from QVariant. `fromVariant` refuses values that have no JSON form
// (dates, byte arrays, custom types) instead of turning them into text.
std::optional<Json> fromVariant(const QVariant& value);
QVariant toVariant(const Json& value);

// A QVariant that carries `value` whole (a log context entry, for instance): `fromVariant` gives
// it back unchanged, member order included.
QVariant carry(const Json& value);

}  // namespace json
