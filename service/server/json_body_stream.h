#pragma once

#include "base/json_util.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <functional>
#include <string>

class BodySource;

// A JSON object body read member by member as it arrives (a streamed route's body): small members
// whole, a long string member in pieces, so that the body is never held whole. Whatever is not
// JSON is refused with HTTP 400 and 2002, as a body read whole would be.
class JsonBodyStream {
public:
    explicit JsonBodyStream(BodySource& source) : source_(source) {}

    // The next member's name; false at the object's end (then nothing but blanks may follow).
    bool nextMember(std::string* key);
    // Whether the member's value is a string (its first character is a quote).
    bool valueIsString();
    // The member's value whole; refused (HTTP 413) when it passes `maxBytes` of JSON text.
    Json value(qint64 maxBytes);
    // A string value in pieces of text, in order; their joining is the string.
    void readString(const std::function<void(QStringView piece)>& piece);

private:
    char peek();
    char take();
    void skipBlanks();
    bool fill();
    [[noreturn]] static void malformed();

    BodySource& source_;
    QByteArray buffer_;
    qsizetype at_ = 0;
    bool ended_ = false;
    bool started_ = false;
    bool first_ = true;
};
