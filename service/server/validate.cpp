/*
 * Turns body members and query values of a request into typed values, and ends the request with a
 * refusal when one does not fit. The body readers share one lookup that treats a missing member
 * and a null one alike, and the required string, boolean and integer readers call their optional
 * twins and refuse an empty result. Phone, code, password and day readers fetch the string first,
 * so a wrong type is refused before the text is judged under its own code. Apart from constant
 * patterns nothing is kept between calls.
 */
#include "service/server/validate.h"

#include "base/result_codes.h"
#include "service/server/database.h"
#include "service/server/passwords.h"

#include <QRegularExpression>

namespace validate {

namespace {

// The member, or nothing when the body lacks it or holds null.
const Json* present(const Request& request, const char* key) {
    const Json& value = json::member(request.body(), key);
    return value.is_null() ? nullptr : &value;
}

}  // namespace

void malformed() {
    refuse(codes::kInvalidInput, 400);
}

QString string(const Request& request, const char* key) {
    const std::optional<QString> value = optionalString(request, key);
    // malformed() does not return, so the optional is filled whenever the next line dereferences
    // it; the other required readers lean on the same rule.
    if (!value) malformed();
    return *value;
}

std::optional<QString> optionalString(const Request& request, const char* key) {
    const Json* value = present(request, key);
    if (!value) return std::nullopt;
    if (!value->is_string()) malformed();
    const QString text = json::text(*value);
    return notNull(text);
}

bool boolean(const Request& request, const char* key) {
    const std::optional<bool> value = optionalBoolean(request, key);
    // Tests presence, not the value: a JSON false fills the optional and is returned as false.
    if (!value) malformed();
    return *value;
}

std::optional<bool> optionalBoolean(const Request& request, const char* key) {
    const Json* value = present(request, key);
    if (!value) return std::nullopt;
    if (!value->is_boolean()) malformed();
    return value->get<bool>();
}

std::optional<qint64> optionalInteger(const Request& request, const char* key) {
    const Json* value = present(request, key);
    if (!value) return std::nullopt;
    // is_number_integer() is true for unsigned values as well, so they are taken first.
    // 9223372036854775807 still fits qint64; 9223372036854775808 would turn negative in the cast
    // and is refused.
    if (value->is_number_unsigned()) {
        if (value->get<quint64>() > quint64(std::numeric_limits<qint64>::max())) malformed();
        return qint64(value->get<quint64>());
    }
    if (!value->is_number_integer()) malformed();
    return value->get<qint64>();
}

const Json& number(const Request& request, const char* key) {
    const Json* value = present(request, key);
    if (!value || !value->is_number()) malformed();
    // Refers to the member itself, so the result must not outlive the request.
    return *value;
}

qint64 integer(const Request& request, const char* key) {
    const std::optional<qint64> value = optionalInteger(request, key);
    if (!value) malformed();
    return *value;
}

std::optional<qint64> queryInteger(const Request& request, const QString& key, qint64 low, qint64 high,
                                   std::optional<qint64> fallback) {
    const QString text = request.query(key).trimmed();
    // Trimming comes first, so "  " counts as missing and " 7 " reads as 7. The fallback is
    // returned without a range check.
    if (text.isEmpty()) return fallback;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    // `ok` is also false when the number overflows 64 bits. With low 1 and high 100, "100" passes
    // while "0", "101" and "7x" are refused.
    if (!ok || value < low || value > high) malformed();
    return value;
}

QDate day(const Request& request, const char* key) {
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
    const QString text = string(request, key);
    const QDate value = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    // Both tests count: "2024-13-05" has the right shape but names no day, and the pattern insists
    // on two-digit months and days.
    if (!pattern.match(text).hasMatch() || !value.isValid()) refuse(codes::kInvalidInput);
    return value;
}

Money money(const Json& object, const char* key, Money low, Money high) {
    const Json& value = json::member(object, key);
    if (!value.is_number()) malformed();
    const std::optional<Money> amount = Money::fromJson(value);
    // An amount equal to `low` or `high` is accepted.
    if (!amount || *amount < low || *amount > high) refuse(codes::kInvalidInput);
    return *amount;
}

Money money(const Request& request, const char* key, Money low, Money high) {
    return money(request.body(), key, low, high);
}

const Json& objectArray(const Request& request, const char* key) {
    const Json& value = json::member(request.body(), key);
    if (!value.is_array()) malformed();
    // An empty array passes, so a caller that needs at least one element must check that itself.
    for (const Json& element : value) {
        if (!element.is_object()) malformed();
    }
    return value;
}

void phone(const QString& phone) {
    static const QRegularExpression kPhone(QStringLiteral("^[0-9]{11}$"));
    // Asked before the pattern, which an empty text would fail too, and then under the wrong code.
    if (phone.isEmpty()) refuse(codes::kPhoneEmpty);
    if (!kPhone.match(phone).hasMatch()) refuse(codes::kPhoneMalformed);
}

QString phoneField(const Request& request, const char* key) {
    const QString value = string(request, key);
    phone(value);
    return value;
}

QString codeField(const Request& request, const char* key) {
    static const QRegularExpression kCode(QStringLiteral("^[0-9]{6}$"));
    const QString value = string(request, key);
    if (value.isEmpty()) refuse(codes::kCodeEmpty);
    if (!kCode.match(value).hasMatch()) refuse(codes::kCodeMalformed);
    return value;
}

QString passwordField(const Request& request, const char* key) {
    const QString value = string(request, key);
    if (value.isEmpty()) refuse(codes::kPasswordEmpty);
    if (!isPasswordDigest(value)) refuse(codes::kPasswordMalformed);
    // Lowered after the check, so one digest written in either case comes back as the same text.
    return value.toLower();
}

}  // namespace validate
