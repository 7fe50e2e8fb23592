/*
 * Appends JSON text to the caller's byte array as the calls come in, without building a tree. Two
 * flags carry the state from call to call: first_ means that no comma is due, afterKey_ that the
 * next value belongs to the key just written. Keys, values and opening brackets go through
 * separate(), which reads and updates both. The caller must pair the brackets and follow each key
 * with exactly one value, as the flags record no nesting.
 */
#include "service/core/json_text.h"

#include "base/json_util.h"

#include <array>

void JsonText::open(char bracket) {
    separate();
    out_.append(bracket);
    first_ = true;
}

void JsonText::close(char bracket) {
    out_.append(bracket);
    // The container just closed is itself an element of its parent, so the next sibling needs a
    // comma. This lets one flag serve every depth: in [[],1] the comma before 1 comes from here.
    first_ = false;
}

void JsonText::separate() {
    // The key has already placed the comma and cleared first_, so its value adds nothing.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!first_) out_.append(',');
    first_ = false;
}

void JsonText::key(std::string_view name) {
    separate();
    out_.append('"').append(name.data(), qsizetype(name.size())).append("\":");
    afterKey_ = true;
}

void JsonText::string(QStringView text) {
    separate();
    out_.append('"');
    // Pure ASCII text is escaped directly, which saves converting it to a temporary UTF-8 array.
    bool ascii = true;
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        // Every character is one byte: escaped as it is read.
        for (const QChar c : text) {
            const char byte = char(c.unicode());
            escaped(std::string_view(&byte, 1));
        }
    } else {
        const QByteArray utf8 = text.toUtf8();
        checkedEscaped(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    }
    out_.append('"');
}

void JsonText::string(std::string_view utf8) {
    separate();
    out_.append('"');
    checkedEscaped(utf8);
    out_.append('"');
}

void JsonText::checkedEscaped(std::string_view utf8) {
    if (QByteArrayView(utf8.data(), qsizetype(utf8.size())).isValidUtf8()) {
        escaped(utf8);
        return;
    }
    // Bytes that are not UTF-8 are replaced as the tree's writer replaces them.
    const QByteArray replaced = json::dumpBytes(Json(std::string(utf8)));
    // dumpBytes returns a complete JSON string, so its outer quotes are cut off; string() writes
    // its own.
    out_.append(replaced.constData() + 1, replaced.size() - 2);
}

void JsonText::escaped(std::string_view utf8) {
    static constexpr char kHex[] = "0123456789abcdef";
    const char* runStart = utf8.data();
    const char* const end = utf8.data() + utf8.size();
    for (const char* at = runStart; at != end; ++at) {
        const auto byte = static_cast<unsigned char>(*at);
        // Bytes that need no escape stay in the current run, which is copied in one piece when an
        // escape or the end is reached. The byte is compared unsigned, because a signed char of
        // 0x80 or more would be negative and pass for a control character.
        if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
        out_.append(runStart, at - runStart);
        runStart = at + 1;
        switch (byte) {
            case '"':
                out_.append("\\\"");
                break;
            case '\\':
                out_.append("\\\\");
                break;
            case '\b':
                out_.append("\\b");
                break;
            case '\f':
                out_.append("\\f");
                break;
            case '\n':
                out_.append("\\n");
                break;
            case '\r':
                out_.append("\\r");
                break;
            case '\t':
                out_.append("\\t");
                break;
            default: {
                const char code[] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xF]};
                out_.append(code, sizeof code);
            }
        }
    }
    out_.append(runStart, end - runStart);
}

void JsonText::integer(qint64 value) {
    separate();
    out_.append(QByteArray::number(value));
}

void JsonText::money(Money value) {
    separate();
    // Whole amounts are written as integers, since to_chars would print 12 as 12.0.
    if (value.micros() % Money::kMicrosPerYuan == 0) {
        out_.append(QByteArray::number(value.micros() / Money::kMicrosPerYuan));
        return;
    }
    // The shortest text that reads back as the same double: what the tree's writer prints.
    std::array<char, 64> text{};
    const char* last = nlohmann::detail::to_chars(text.data(), text.data() + text.size(), value.toDouble());
    out_.append(text.data(), last - text.data());
}
