#pragma once

#include "base/json_util.h"

#include <QMap>
#include <QString>

// The one table from a service result code to the Chinese text the user sees. No state.
class ErrorCode {
public:
    ErrorCode() = delete;

    // Every code the table knows, with its text.
    static const QMap<int, QString>& messages();
    // Whether `code` has its own text (callers that use a fallback of their own test this first).
    static bool contains(int code);
    // The table text of `code`, or "操作失败，请稍后重试" for a code the table lacks.
    static QString getMessage(int code);

    // The service's own message as text, trimmed, when not empty; otherwise getMessage(code).
    static QString resolveLoginFailureMessage(int code, const Json& message);
    static QString resolveLoginFailureMessage(int code, const QString& message);

    // "该手机号尚未注册，请先注册" for 3101, or for 3102 from the password form when the phone is not
    // registered; otherwise resolveLoginFailureMessage(code, message).
    static QString resolveLoginFailureHint(const Json& message, int code, bool isPasswordLogin,
                                           bool phoneRegistered);
    static QString resolveLoginFailureHint(const QString& message, int code, bool isPasswordLogin,
                                           bool phoneRegistered);
};
