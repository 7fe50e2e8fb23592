#pragma once

#include "base/money.h"
#include "service/server/routes.h"

#include <QDate>
#include <QString>
#include <optional>

// Readers of request fields that refuse with the input codes of the error table.
//
// A body member of the wrong form — missing, null or of another JSON type — is refused with 2003
// and HTTP 400 before anything touches the database (every client reads these refusals at any
// status). A member of the right type whose value is not acceptable keeps its own code, answered
// with HTTP 200 like the other business refusals.
namespace validate {

// Refuses with 2003 and HTTP 400: the body lacks a member or has one of the wrong type.
[[noreturn]] void malformed();

// A string member; refused when missing, null or not a string.
QString string(const Request& request, const char* key);
// A string member that may be left out: nothing when missing or null, refused when not a string.
std::optional<QString> optionalString(const Request& request, const char* key);
// A boolean member (JSON true or false).
bool boolean(const Request& request, const char* key);
std::optional<bool> optionalBoolean(const Request& request, const char* key);
// An integer member (a JSON integer; 12.0 and "12" are not).
std::optional<qint64> optionalInteger(const Request& request, const char* key);
// A number member (integer or not); the member itself, for exact reading.
const Json& number(const Request& request, const char* key);

// An integer member that must be there (a JSON integer).
qint64 integer(const Request& request, const char* key);
// An integer of the query within [low, high]; `fallback` when it is missing or blank. Text that is
// no integer, and an integer outside the range, are refused as malformed.
std::optional<qint64> queryInteger(const Request& request, const QString& key, qint64 low, qint64 high,
                                   std::optional<qint64> fallback = std::nullopt);
// A string member written "yyyy-MM-dd": malformed when missing or not a string; 2003 (HTTP 200)
// when it is not a real day ("2024-13-05", "2024-1-5").
QDate day(const Request& request, const char* key);
// An amount member of `object`, exactly as sent: malformed unless a JSON number; 2003 (HTTP 200)
// when it lies outside [low, high] or beyond what Money holds.
Money money(const Json& object, const char* key, Money low, Money high);
Money money(const Request& request, const char* key, Money low, Money high);
// An array member whose every element is an object; malformed otherwise.
const Json& objectArray(const Request& request, const char* key);

// Eleven ASCII digits: 2101 when empty, 2102 otherwise.
void phone(const QString& phone);
// The string member `key` checked as a phone and returned.
QString phoneField(const Request& request, const char* key = "phone");
// Six ASCII digits: 2103 when empty, 2104 otherwise.
QString codeField(const Request& request, const char* key = "code");
// The client's password form (64 hex digits): 2105 when empty, 2106 otherwise.
QString passwordField(const Request& request, const char* key);

}  // namespace validate
