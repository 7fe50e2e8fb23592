#pragma once

#include "base/money.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <cstring>
#include <string_view>

// JSON written straight as text, byte for byte what json::dumpBytes gives for the same values
// (strings escaped as it escapes them, numbers in its shortest form, Money as Money::toJson), for
// long replies whose rows would otherwise be built as a tree first and written out after. The text
// grows in a buffer of its own, written by plain copies; take() hands it over.
class JsonText {
public:
    JsonText();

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
    void boolean(bool value);
    void null();

    // A member of each kind.
    template <typename Value>
    void member(std::string_view name, const Value& value) {
        key(name);
        write(value);
    }

    // Room for `bytes` of text in all, made at once: a long text then grows without being copied.
    void reserve(qsizetype bytes) {
        if (buffer_.size() < bytes) buffer_.resize(bytes);
    }

    // The text written so far; the writer starts empty again.
    QByteArray take();
    // The text written so far, valid until the next write; clear() empties the writer for the next
    // text, keeping its room (a text written and handed on at a time: a list's rows).
    QByteArrayView text() const { return QByteArrayView(buffer_.constData(), used_); }
    void clear() {
        used_ = 0;
        first_ = true;
        afterKey_ = false;
    }

private:
    void write(const QString& text) { string(QStringView(text)); }
    void write(std::string_view utf8) { string(utf8); }
    void write(qint64 value) { integer(value); }
    void write(Money value) { money(value); }
    void write(bool value) { boolean(value); }
    void open(char bracket);
    void close(char bracket);
    // A comma before every value but the first of its object or array (a member's value follows its key).
    void separate();
    void escaped(std::string_view utf8);
    // escaped(), for text that may hold bytes that are not UTF-8.
    void checkedEscaped(std::string_view utf8);
    // Writes `text` as escaped UTF-8; false (nothing written) when it holds a lone surrogate.
    bool encoded(QStringView text);
    // Writes the decimal text of `value`.
    void digits(qint64 value);

    // Room for `count` more bytes at the end of the text; the bytes count once used() says so.
    char* room(qsizetype count) {
        if (buffer_.size() - used_ < count) grow(count);
        return buffer_.data() + used_;
    }
    void used(qsizetype count) { used_ += count; }
    void grow(qsizetype count);
    void put(char byte) {
        *room(1) = byte;
        ++used_;
    }
    void put(const char* bytes, qsizetype count) {
        std::memcpy(room(count), bytes, std::size_t(count));
        used_ += count;
    }

    // Sized to its capacity; the text is its first used_ bytes.
    QByteArray buffer_;
    qsizetype used_ = 0;
    bool first_ = true;
    bool afterKey_ = false;
};
