#pragma once

#include "base/money.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <string_view>

// JSON written straight as text, byte for byte what json::dumpBytes gives for the same values
// (strings escaped as it escapes them, numbers in its shortest form, Money as Money::toJson), for
// long replies whose rows would otherwise be built as a tree first and written out after.
class JsonText {
public:
    explicit JsonText(QByteArray& out) : out_(out) {}

    // An object's or array's brackets; members and elements are separated by the writer.
    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }

    // A member's key (plain ASCII without quotes or backslashes); its value follows.
    void key(std::string_view name);

    void string(QStringView text);
    void string(std::string_view utf8);
    void integer(qint64 value);
    void money(Money value);

    // A member of each kind.
    template <typename Value>
    void member(std::string_view name, const Value& value) {
        key(name);
        write(value);
    }

private:
    void write(const QString& text) { string(QStringView(text)); }
    void write(std::string_view utf8) { string(utf8); }
    void write(qint64 value) { integer(value); }
    void write(Money value) { money(value); }
    void open(char bracket);
    void close(char bracket);
    // A comma before every value but the first of its object or array (a member's value follows its key).
    void separate();
    void escaped(std::string_view utf8);
    // escaped(), for text that may hold bytes that are not UTF-8.
    void checkedEscaped(std::string_view utf8);

    QByteArray& out_;
    bool first_ = true;
    bool afterKey_ = false;
};
