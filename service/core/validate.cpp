#include "service/core/validate.h"

#include "base/result_codes.h"
#include "service/auth/passwords.h"

#include <QRegularExpression>

namespace validate {

void phone(const QString& phone) {
    static const QRegularExpression kPhone(QStringLiteral("^[0-9]{11}$"));
    if (phone.isEmpty()) refuse(codes::kPhoneEmpty);
    if (!kPhone.match(phone).hasMatch()) refuse(codes::kPhoneMalformed);
}

QString phoneField(const Request& request, const char* key) {
    const QString value = request.text(key);
    phone(value);
    return value;
}

QString codeField(const Request& request, const char* key) {
    static const QRegularExpression kCode(QStringLiteral("^[0-9]{6}$"));
    const QString value = request.text(key);
    if (value.isEmpty()) refuse(codes::kCodeEmpty);
    if (!kCode.match(value).hasMatch()) refuse(codes::kCodeMalformed);
    return value;
}

QString passwordField(const Request& request, const char* key) {
    const QString value = request.text(key);
    if (value.isEmpty()) refuse(codes::kPasswordEmpty);
    if (!isPasswordDigest(value)) refuse(codes::kPasswordMalformed);
    return value.toLower();
}

}  // namespace validate
