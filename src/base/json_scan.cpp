/*
 * Checks JSON tokens in a byte range and steps over them without building values. The token
 * readers skip blanks, match one token with a local pointer and then move the cursor past it; a
 * failed step can leave the cursor part-way, so a scan is not resumed after false. string() checks
 * a string and hands out its raw bytes with a flag, and text() decodes them later through the same
 * readEscape, so both agree on what an escape is. The views handed out point into the scanned
 * bytes, which must outlive them.
 */
#include "base/json_scan.h"

#include <cstring>

namespace {

// Bytes that stand for themselves inside a string: printable ASCII but the quote and the backslash.
struct PlainBytes {
    bool plain[256] = {};
    constexpr PlainBytes() {
        // Bytes from 0x80 up stay false, so string() stops at them and has utf8Length check the
        // sequence.
        for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
    }
};
constexpr PlainBytes kPlain;

// The default bounds are the full continuation range. Callers narrow them for the second byte
// after E0, ED, F0 and F4, where that byte decides whether the code point is allowed.
bool isContinuation(unsigned char c, unsigned char low = 0x80, unsigned char high = 0xBF) {
    return c >= low && c <= high;
}

// The length of the UTF-8 sequence at `p` (its first byte 0x80 or above), 0 when it is not one the
// parser takes: no overlong forms, no surrogates, nothing above U+10FFFF.
int utf8Length(const unsigned char* p, const unsigned char* end) {
    const unsigned char c = p[0];
    // Asked before any later byte is read, so a sequence broken off at the end gives 0 instead of
    // a read past it.
    const auto has = [&](int n) { return end - p >= n; };
    // Starts at C2 because C0 and C1 could only begin overlong forms of ASCII.
    if (c >= 0xC2 && c <= 0xDF) return has(2) && isContinuation(p[1]) ? 2 : 0;
    if (c == 0xE0) return has(3) && isContinuation(p[1], 0xA0) && isContinuation(p[2]) ? 3 : 0;
    if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF)
        return has(3) && isContinuation(p[1]) && isContinuation(p[2]) ? 3 : 0;
    // ED A0 80 would be U+D800, the first surrogate, so the second byte ends at 9F.
    if (c == 0xED) return has(3) && isContinuation(p[1], 0x80, 0x9F) && isContinuation(p[2]) ? 3 : 0;
    if (c == 0xF0)
        return has(4) && isContinuation(p[1], 0x90) && isContinuation(p[2]) && isContinuation(p[3]) ? 4 : 0;
    if (c >= 0xF1 && c <= 0xF3)
        return has(4) && isContinuation(p[1]) && isContinuation(p[2]) && isContinuation(p[3]) ? 4 : 0;
    // F4 90 80 80 would be U+110000, one past the last code point, so the second byte ends at 8F.
    if (c == 0xF4)
        return has(4) && isContinuation(p[1], 0x80, 0x8F) && isContinuation(p[2]) && isContinuation(p[3]) ? 4
                                                                                                          : 0;
    return 0;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Four hex digits at `p` (within `end`), or -1.
int hex4(const char* p, const char* end) {
    if (end - p < 4) return -1;
    int value = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = hexValue(p[i]);
        if (digit < 0) return -1;
        // "00e9" runs through 0, 0, 14 and 233; four digits reach 0xFFFF at most, so -1 stays free
        // to mean failure.
        value = value * 16 + digit;
    }
    return value;
}

// Expects a code point that readEscape accepted, so no surrogate and nothing above U+10FFFF.
// U+4E2D takes the three-byte branch and gives E4 B8 AD.
void appendUtf8(QByteArray& out, char32_t c) {
    if (c < 0x80) {
        out.append(char(c));
    } else if (c < 0x800) {
        out.append(char(0xC0 | (c >> 6)));
        out.append(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.append(char(0xE0 | (c >> 12)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    } else {
        out.append(char(0xF0 | (c >> 18)));
        out.append(char(0x80 | ((c >> 12) & 0x3F)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    }
}

// The escape after a backslash at `p` (p points past the backslash, within `end`): its code point,
// `p` moved past it; false for one the parser refuses (a lone or unpaired surrogate among them).
bool readEscape(const char*& p, const char* end, char32_t& codePoint) {
    if (p == end) return false;
    switch (*p) {
        case '"':
        case '\\':
        case '/':
            codePoint = char32_t(*p++);
            return true;
        case 'b':
            codePoint = U'\b';
            ++p;
            return true;
        case 'f':
            codePoint = U'\f';
            ++p;
            return true;
        case 'n':
            codePoint = U'\n';
            ++p;
            return true;
        case 'r':
            codePoint = U'\r';
            ++p;
            return true;
        case 't':
            codePoint = U'\t';
            ++p;
            return true;
        case 'u':
            break;
        default:
            return false;
    }
    const int first = hex4(p + 1, end);
    if (first < 0) return false;
    // Passes the "u" and its four digits.
    p += 5;
    // A second half with no first half before it.
    if (first >= 0xDC00 && first <= 0xDFFF) return false;
    if (first < 0xD800 || first > 0xDBFF) {
        codePoint = char32_t(first);
        return true;
    }
    if (end - p < 2 || p[0] != '\\' || p[1] != 'u') return false;
    const int second = hex4(p + 2, end);
    // Covers bad or missing digits too, since the -1 from hex4 is below 0xDC00.
    if (second < 0xDC00 || second > 0xDFFF) return false;
    p += 6;
    // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    codePoint = char32_t(0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00));
    return true;
}

}  // namespace

bool JsonScan::string(QByteArrayView& raw, bool& escaped) {
    skipSpace();
    if (at_ == end_ || *at_ != '"') return false;
    const char* const start = ++at_;
    escaped = false;
    const char* p = at_;
    for (;;) {
        while (p < end_ && kPlain.plain[static_cast<unsigned char>(*p)]) ++p;
        if (p == end_) return false;
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"') break;
        if (c == '\\') {
            ++p;
            // Only the validity of the escape matters here; text() decodes it again when the value
            // is wanted.
            char32_t ignored = 0;
            if (!readEscape(p, end_, ignored)) return false;
            escaped = true;
            continue;
        }
        if (c < 0x80) return false;  // a control character
        const int length = utf8Length(reinterpret_cast<const unsigned char*>(p),
                                      reinterpret_cast<const unsigned char*>(end_));
        if (length == 0) return false;
        p += length;
    }
    // Leaves out both quotes; for "" the view is empty and the step still succeeds.
    raw = QByteArrayView(start, p - start);
    at_ = p + 1;
    return true;
}

bool JsonScan::number(QByteArrayView& token) {
    skipSpace();
    const char* p = at_;
    if (p < end_ && *p == '-') ++p;
    if (p == end_ || !isDigit(*p)) return false;
    // A leading zero ends the integer part: of "012" the token is "0" and the cursor stops at the
    // 1, where a following take(',') fails.
    if (*p == '0') {
        ++p;
    } else {
        while (p < end_ && isDigit(*p)) ++p;
    }
    if (p < end_ && *p == '.') {
        ++p;
        if (p == end_ || !isDigit(*p)) return false;
        while (p < end_ && isDigit(*p)) ++p;
    }
    if (p < end_ && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end_ && (*p == '+' || *p == '-')) ++p;
        if (p == end_ || !isDigit(*p)) return false;
        while (p < end_ && isDigit(*p)) ++p;
    }
    token = QByteArrayView(at_, p - at_);
    at_ = p;
    return true;
}

bool JsonScan::literal(QByteArrayView& token) {
    skipSpace();
    // Compares the letters alone and not what follows: "nullx" gives "null" with the cursor on the
    // x.
    for (const char* word : {"true", "false", "null"}) {
        const auto length = qsizetype(std::strlen(word));
        if (end_ - at_ >= length && std::memcmp(at_, word, size_t(length)) == 0) {
            token = QByteArrayView(at_, length);
            at_ += length;
            return true;
        }
    }
    return false;
}

// Each array or object spends one level, which bounds the recursion: [[1]] needs a depth of 2, and
// plain values still pass at 0.
bool JsonScan::skipValue(int depth) {
    skipSpace();
    QByteArrayView ignored;
    bool escaped = false;
    // The first byte picks the reader. At the end of the text peek() gives '\0', which falls to
    // number() and fails there.
    switch (peek()) {
        case '"':
            return string(ignored, escaped);
        case 't':
        case 'f':
        case 'n':
            return literal(ignored);
        case '[':
            if (depth <= 0) return false;
            ++at_;
            if (take(']')) return true;
            // A comma must be followed by another value, so "[1,]" fails when number() meets the
            // "]".
            do {
                if (!skipValue(depth - 1)) return false;
            } while (take(','));
            return take(']');
        case '{':
            if (depth <= 0) return false;
            ++at_;
            if (take('}')) return true;
            do {
                if (!string(ignored, escaped) || !take(':') || !skipValue(depth - 1)) return false;
            } while (take(','));
            return take('}');
        default:
            return number(ignored);
    }
}

// Takes the view and the flag as string() gave them; with the flag wrongly false, the backslashes
// would stay in the result.
bool JsonScan::text(QByteArrayView raw, bool escaped, QString& out) {
    if (!escaped) {
        out = QString::fromUtf8(raw.data(), raw.size());
        return true;
    }
    // Decoded into UTF-8 first, as the parser decodes it, then read as the parser's text is read.
    QByteArray utf8;
    utf8.reserve(raw.size());
    const char* p = raw.data();
    const char* const end = p + raw.size();
    while (p < end) {
        const char* plain = p;
        while (p < end && *p != '\\') ++p;
        // Copies the run up to the next backslash in one go.
        utf8.append(plain, p - plain);
        if (p == end) break;
        ++p;
        char32_t codePoint = 0;
        if (!readEscape(p, end, codePoint)) return false;
        appendUtf8(utf8, codePoint);
    }
    out = QString::fromUtf8(utf8.constData(), utf8.size());
    return true;
}
