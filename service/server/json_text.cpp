#include "service/server/json_text.h"

#include "base/json_util.h"

#include <array>
#include <charconv>

namespace {

constexpr qsizetype kFirstCapacity = 64 * 1024;

// The escape of a byte the tree's writer escapes (quote, backslash, control characters), or an
// empty view for a byte written as it is.
std::string_view escapeOf(unsigned char byte, std::array<char, 6>& code) {
    static constexpr char kHex[] = "0123456789abcdef";
    switch (byte) {
        case '"':
            return "\\\"";
        case '\\':
            return "\\\\";
        case '\b':
            return "\\b";
        case '\f':
            return "\\f";
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '\t':
            return "\\t";
        default:
            if (byte >= 0x20) return {};
            code = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xF]};
            return {code.data(), code.size()};
    }
}

bool needsEscape(unsigned char byte) {
    return byte < 0x20 || byte == '"' || byte == '\\';
}

}  // namespace

JsonText::JsonText() {
    buffer_.resize(kFirstCapacity);
}

QByteArray JsonText::take() {
    buffer_.truncate(used_);
    QByteArray out = std::move(buffer_);
    buffer_ = QByteArray();
    buffer_.resize(kFirstCapacity);
    used_ = 0;
    first_ = true;
    afterKey_ = false;
    return out;
}

void JsonText::grow(qsizetype count) {
    buffer_.resize(std::max(buffer_.size() * 2, used_ + count));
}

void JsonText::open(char bracket) {
    separate();
    put(bracket);
    first_ = true;
}

void JsonText::close(char bracket) {
    put(bracket);
    first_ = false;
}

void JsonText::separate() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!first_) put(',');
    first_ = false;
}

void JsonText::key(std::string_view name) {
    separate();
    char* at = room(qsizetype(name.size()) + 3);
    *at++ = '"';
    std::memcpy(at, name.data(), name.size());
    at += name.size();
    *at++ = '"';
    *at = ':';
    used(qsizetype(name.size()) + 3);
    afterKey_ = true;
}

void JsonText::string(QStringView text) {
    separate();
    put('"');
    if (!encoded(text)) {
        // A lone surrogate is replaced as the tree's writer replaces it.
        const QByteArray utf8 = text.toUtf8();
        checkedEscaped(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    }
    put('"');
}

bool JsonText::encoded(QStringView text) {
    // At most six bytes for a character: an escape (\u001f) or a three-byte sequence; a pair of
    // surrogates takes four for two.
    char* const start = room(text.size() * 6);
    char* at = start;
    const char16_t* unit = text.utf16();
    const char16_t* const end = unit + text.size();
    std::array<char, 6> code{};
    for (; unit != end; ++unit) {
        const char16_t c = *unit;
        if (c < 0x80) {
            const auto byte = static_cast<unsigned char>(c);
            if (!needsEscape(byte)) {
                *at++ = char(byte);
                continue;
            }
            const std::string_view escape = escapeOf(byte, code);
            std::memcpy(at, escape.data(), escape.size());
            at += escape.size();
        } else if (c < 0x800) {
            *at++ = char(0xC0 | (c >> 6));
            *at++ = char(0x80 | (c & 0x3F));
        } else if (c < 0xD800 || c > 0xDFFF) {
            *at++ = char(0xE0 | (c >> 12));
            *at++ = char(0x80 | ((c >> 6) & 0x3F));
            *at++ = char(0x80 | (c & 0x3F));
        } else {
            if (c > 0xDBFF || unit + 1 == end || unit[1] < 0xDC00 || unit[1] > 0xDFFF) return false;
            const char32_t point = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(unit[1]) - 0xDC00);
            ++unit;
            *at++ = char(0xF0 | (point >> 18));
            *at++ = char(0x80 | ((point >> 12) & 0x3F));
            *at++ = char(0x80 | ((point >> 6) & 0x3F));
            *at++ = char(0x80 | (point & 0x3F));
        }
    }
    used(at - start);
    return true;
}

void JsonText::string(std::string_view utf8) {
    separate();
    put('"');
    checkedEscaped(utf8);
    put('"');
}

void JsonText::checkedEscaped(std::string_view utf8) {
    if (QByteArrayView(utf8.data(), qsizetype(utf8.size())).isValidUtf8()) {
        escaped(utf8);
        return;
    }
    // Bytes that are not UTF-8 are replaced as the tree's writer replaces them.
    const QByteArray replaced = json::dumpBytes(Json(std::string(utf8)));
    put(replaced.constData() + 1, replaced.size() - 2);
}

void JsonText::escaped(std::string_view utf8) {
    const char* runStart = utf8.data();
    const char* const end = utf8.data() + utf8.size();
    std::array<char, 6> code{};
    for (const char* at = runStart; at != end; ++at) {
        const auto byte = static_cast<unsigned char>(*at);
        if (!needsEscape(byte)) continue;
        put(runStart, at - runStart);
        runStart = at + 1;
        const std::string_view escape = escapeOf(byte, code);
        put(escape.data(), qsizetype(escape.size()));
    }
    put(runStart, end - runStart);
}

void JsonText::digits(qint64 value) {
    char* const start = room(24);
    used(std::to_chars(start, start + 24, value).ptr - start);
}

void JsonText::integer(qint64 value) {
    separate();
    digits(value);
}

void JsonText::boolean(bool value) {
    separate();
    if (value)
        put("true", 4);
    else
        put("false", 5);
}

void JsonText::null() {
    separate();
    put("null", 4);
}

void JsonText::money(Money value) {
    separate();
    const qint64 micros = value.micros();
    if (micros % Money::kMicrosPerYuan == 0) {
        digits(micros / Money::kMicrosPerYuan);
        return;
    }
    // Whole cents below 10^15 millionths: the shortest text that reads back as the same double is
    // the amount's own decimal text (at most 15 digits, two after the point), which is what the
    // tree's writer prints for it.
    constexpr qint64 kCent = Money::kMicrosPerYuan / 100;
    constexpr qint64 kExactBelow = 1'000'000'000'000'000;
    if (micros % kCent == 0 && micros > -kExactBelow && micros < kExactBelow) {
        const qint64 cents = micros / kCent;
        const qint64 whole = cents / 100;
        const int fraction = int((cents < 0 ? -cents : cents) % 100);
        char* const start = room(24);
        char* at = start;
        if (cents < 0) *at++ = '-';
        at = std::to_chars(at, start + 24, whole < 0 ? -whole : whole).ptr;
        *at++ = '.';
        *at++ = char('0' + fraction / 10);
        if (fraction % 10 != 0) *at++ = char('0' + fraction % 10);
        used(at - start);
        return;
    }
    // The shortest text that reads back as the same double: what the tree's writer prints.
    std::array<char, 64> text{};
    const char* last = nlohmann::detail::to_chars(text.data(), text.data() + text.size(), value.toDouble());
    put(text.data(), last - text.data());
}
