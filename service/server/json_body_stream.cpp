/*
 * Reads a request body holding one JSON object piece by piece, so that a long string value need
 * not be in memory whole. The caller alternates: nextMember() gives a key and stops at the value,
 * which value() or readString() must then consume before the next call. All of them work on
 * buffer_ from position at_, and fill() fetches more when it runs out. Bad input ends in refuse(),
 * with a status that tells malformed from oversized.
 */
#include "service/server/json_body_stream.h"

#include "service/server/envelope.h"
#include "service/server/routes.h"

namespace {

// Bytes asked of the body per read.
constexpr qint64 kJsonBodyStreamChunk = 64 * 1024;
// Characters of a string handed on at once.
constexpr qsizetype kJsonBodyStreamPiece = 32 * 1024;

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Callers count on this not returning: peek() indexes the buffer right after it.
void JsonBodyStream::malformed() {
    refuse(codes::kBodyMalformed, 400);
}

// Moves the unread bytes to the front and resets at_, so an index into buffer_ is stale after a
// call. With 10 bytes buffered and at_ at 7, 3 are kept and the new ones go in from offset 3.
bool JsonBodyStream::fill() {
    if (ended_) return false;
    if (at_ > 0) {
        buffer_.remove(0, at_);
        at_ = 0;
    }
    const qsizetype had = buffer_.size();
    buffer_.resize(had + kJsonBodyStreamChunk);
    const qint64 got = source_.read(buffer_.data() + had, kJsonBodyStreamChunk);
    buffer_.resize(had + qsizetype(std::max<qint64>(got, 0)));
    // A read error counts as the end of the body, and the source is not read again afterwards.
    if (got <= 0) ended_ = true;
    return got > 0;
}

char JsonBodyStream::peek() {
    if (at_ >= buffer_.size() && !fill()) malformed();
    return buffer_[at_];
}

char JsonBodyStream::take() {
    const char c = peek();
    ++at_;
    return c;
}

// Unlike peek(), returns quietly at the end of the body, which lets nextMember() test for an empty
// body and for trailing bytes.
void JsonBodyStream::skipBlanks() {
    for (;;) {
        if (at_ >= buffer_.size() && !fill()) return;
        const char c = buffer_[at_];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
        ++at_;
    }
}

bool JsonBodyStream::nextMember(std::string* key) {
    skipBlanks();
    if (!started_) {
        // An empty body is told apart from a malformed one, as for bodies read whole.
        if (at_ >= buffer_.size()) refuse(codes::kBodyEmpty, 400);
        if (take() != '{') malformed();
        started_ = true;
        skipBlanks();
    }
    if (peek() == '}') {
        ++at_;
        skipBlanks();
        // Only blanks may follow the closing brace. Since this has read up to the end of the body,
        // another call after false would be refused as malformed.
        if (at_ < buffer_.size()) malformed();
        return false;
    }
    if (!first_) {
        if (take() != ',') malformed();
        skipBlanks();
    }
    first_ = false;
    // Also catches stray commas: in {"a":1,} the comma is taken and a brace stands where the key
    // should start.
    if (peek() != '"') malformed();
    // The opening quote was just seen, so a successful parse is a string. A key over 64 KiB,
    // quotes included, is refused with 413.
    const Json name = value(64 * 1024);
    *key = name.get<std::string>();
    skipBlanks();
    if (take() != ':') malformed();
    skipBlanks();
    return true;
}

bool JsonBodyStream::valueIsString() {
    return peek() == '"';
}

Json JsonBodyStream::value(qint64 maxBytes) {
    // The value's extent: strings skipped whole, brackets counted; then nlohmann reads it.
    QByteArray text;
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (;;) {
        if (at_ >= buffer_.size() && !fill()) {
            // A bare number or word has no closing mark of its own, so the end of the body may end
            // it. Inside a string or bracket that end is an error.
            if (depth == 0 && !inString && !text.isEmpty()) break;
            malformed();
        }
        const char c = buffer_[at_];
        // The delimiter stays unread for nextMember(): from 12, the text is 12 and the comma is
        // still at at_.
        if (!inString && depth == 0 && !text.isEmpty() &&
            (c == ',' || c == '}' || c == ']' || c == ' ' || c == '\t' || c == '\n' || c == '\r'))
            break;
        ++at_;
        text.append(c);
        // Checked for each byte, so no more than one byte past the limit is collected; a value of
        // exactly maxBytes passes.
        if (text.size() > maxBytes) refuse(Reply::fail(codes::kBodyMalformed, 413));
        if (inString) {
            // In "a\"b" the backslash makes the next quote part of the string; in "\\" the second
            // backslash clears the flag, so the quote after it closes.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            if (!inString && depth == 0) break;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            // A closing bracket with nothing open, as in {"a":}. Kinds are not matched here: [}
            // counts as balanced and is left for the parser to reject.
            if (--depth < 0) malformed();
            if (depth == 0) break;
        }
    }
    std::optional<Json> parsed = json::parse(text);
    if (!parsed) malformed();
    return std::move(*parsed);
}

// Pieces go out before the rest of the string has been checked, so a caller may have received some
// when a refusal comes. Each view is valid just during the call, as its text is cleared
// afterwards. An empty string yields no piece.
void JsonBodyStream::readString(const std::function<void(QStringView piece)>& piece) {
    if (take() != '"') malformed();
    // Stateful: a UTF-8 sequence cut between two reads is joined.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString out;
    QByteArray raw;
    const auto flushRaw = [&] {
        if (raw.isEmpty()) return;
        out += utf8.decode(raw);
        raw.clear();
    };
    const auto hand = [&] {
        flushRaw();
        if (out.isEmpty()) return;
        piece(out);
        out.clear();
    };
    // Four digits fit one UTF-16 unit: 00e9 gives 0, 0, 14, then 14 * 16 + 9 = 233.
    const auto hex4 = [&] {
        int value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexValue(take());
            if (digit < 0) malformed();
            value = value * 16 + digit;
        }
        return char16_t(value);
    };
    for (;;) {
        if (at_ >= buffer_.size()) {
            // What has come is handed on before the next read waits for more.
            hand();
            if (!fill()) malformed();
        }
        // Plain bytes up to the next quote, backslash or end of what is buffered, in one go.
        qsizetype end = at_;
        while (end < buffer_.size()) {
            const char c = buffer_[end];
            if (c == '"' || c == '\\') break;
            // The cast matters where char is signed: bytes of multi-byte UTF-8 characters would be
            // negative and fail this test.
            if (uchar(c) < 0x20) malformed();
            ++end;
        }
        raw.append(buffer_.constData() + at_, end - at_);
        at_ = end;
        // A threshold, not a cap: 64 KiB of plain ASCII in the buffer is handed on as one piece.
        if (raw.size() >= kJsonBodyStreamPiece) {
            flushRaw();
            if (out.size() >= kJsonBodyStreamPiece) hand();
        }
        if (at_ >= buffer_.size()) continue;
        const char c = take();
        if (c == '"') break;
        // An escape.
        flushRaw();
        switch (take()) {
            case '"':
                out += u'"';
                break;
            case '\\':
                out += u'\\';
                break;
            case '/':
                out += u'/';
                break;
            case 'b':
                out += u'\b';
                break;
            case 'f':
                out += u'\f';
                break;
            case 'n':
                out += u'\n';
                break;
            case 'r':
                out += u'\r';
                break;
            case 't':
                out += u'\t';
                break;
            case 'u': {
                const char16_t unit = hex4();
                if (QChar::isHighSurrogate(unit)) {
                    if (take() != '\\' || take() != 'u') malformed();
                    const char16_t low = hex4();
                    if (!QChar::isLowSurrogate(low)) malformed();
                    out += QChar(unit);
                    out += QChar(low);
                } else if (QChar::isLowSurrogate(unit)) {
                    malformed();
                } else {
                    out += QChar(unit);
                }
                break;
            }
            default:
                malformed();
        }
        if (out.size() >= kJsonBodyStreamPiece) hand();
    }
    hand();
    // The decoder remembers invalid bytes from earlier chunks, so one check after the last flush
    // covers the string.
    if (utf8.hasError()) malformed();
}
