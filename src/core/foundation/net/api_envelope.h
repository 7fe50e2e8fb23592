#pragma once

#include "base/json_util.h"

#include <QByteArray>
#include <QString>

struct HttpReply;

// The service's reply envelope {"code", "success", "message", "data"}, read leniently: the one
// place where reply bodies are taken apart, so callers see values, never raw JSON juggling.
struct ApiEnvelope {
    // The body was a JSON object (a body that is not leaves every member at its default).
    bool isObject = false;
    // "code" as an integer (a number, truncated, or numeric text); the caller's substitute when
    // it is absent or not numeric.
    qint64 code = 0;
    // true only for JSON true.
    bool success = false;
    // The text form of "message"; "" when absent.
    QString message;
    // "data" as given; null when absent.
    Json data;

    // Code 1000, or "success" true.
    bool succeeded() const { return code == 1000 || success; }

    static ApiEnvelope read(const QByteArray& body, qint64 missingCode);
    static ApiEnvelope read(const HttpReply& reply, qint64 missingCode);
    static ApiEnvelope read(const Json& body, qint64 missingCode);
};
