/*
 * Reads typed members from a request's body and refuses the request when one does not fit. The
 * optional readers return nothing for an absent or null member but still refuse a wrong type;
 * string() and boolean() build on them and refuse absence as well. The phone, code and password
 * readers start from string() and add checks with codes of their own. A refusal is thrown, so a
 * value that is returned has passed its checks.
 */
#include "service/core/validate.h"

#include "base/result_codes.h"
#include "service/auth/passwords.h"

#include <QRegularExpression>

namespace validate {

namespace {

// The member, or nothing when the body lacks it or holds null.
const Json* present(const Request& request, const char* key) {
    const Json& value = json::member(request.body(), key);
    return value.is_null() ? nullptr : &value;
}

}  // namespace

// Leaves by the exception that refuse() throws, so the lines after a call to it do not run; the
// dereferences that follow such calls rely on this.
void malformed() {
    refuse(codes::kInvalidInput, 400);
}

QString string(const Request& request, const char* key) {
    const std::optional<QString> value = optionalString(request, key);
    if (!value) malformed();
    return *value;
}

std::optional<QString> optionalString(const Request& request, const char* key) {
    const Json* value = present(request, key);
    if (!value) return std::nullopt;
    if (!value->is_string()) malformed();
    const QString text = json::text(*value);
    // Never a null QString: bound to SQL, that is NULL rather than "".
    return text.isNull() ? QStringLiteral("") : text;
}

bool boolean(const Request& request, const char* key) {
    const std::optional<bool> value = optionalBoolean(request, key);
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
    // The JSON parser stores non-negative integers as unsigned, so the upper bound is tested
    // before converting: 9223372036854775808, one past the largest qint64, is refused instead of
    // turning negative.
    if (value->is_number_unsigned()) {
        if (value->get<quint64>() > quint64(std::numeric_limits<qint64>::max())) malformed();
        return qint64(value->get<quint64>());
    }
    // Negative integers pass here; fractions do not, and neither does 1.0, which the parser stores
    // as floating point.
    if (!value->is_number_integer()) malformed();
    return value->get<qint64>();
}

// The reference points into the request's body and must not be used after the request is gone.
const Json& number(const Request& request, const char* key) {
    const Json* value = present(request, key);
    if (!value || !value->is_number()) malformed();
    return *value;
}

void phone(const QString& phone) {
    static const QRegularExpression kPhone(QStringLiteral("^[0-9]{11}$"));
    // Tested before the pattern, which would also reject an empty phone but report it as
    // malformed.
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
    // Digests that differ only in letter case come out as the same value.
    return value.toLower();
}

}  // namespace validate
