#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Reads JSON text in place, token by token, for readers that take a long reply's values straight
// from its bytes instead of building a document first (json::parse). Cautious: a step answers false
// wherever the text is not plainly what json::parse reads as JSON (and wherever this reader does
// not go, such as a string with a lone surrogate escape); the caller then leaves the whole text to
// json::parse, which decides. So a reader built on it never reads text that json::parse refuses.
class JsonScan {
public:
    explicit JsonScan(QByteArrayView text) : at_(text.data()), end_(text.data() + text.size()) {}

    // Skips JSON's blanks (space, tab, line feed, carriage return).
    void skipSpace() {
        while (at_ < end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
    }
    bool atEnd() const { return at_ == end_; }
    // The next byte, '\0' at the end.
    char peek() const { return at_ < end_ ? *at_ : '\0'; }
    // Skips blanks, then takes `c` when it comes next.
    bool take(char c) {
        skipSpace();
        if (at_ == end_ || *at_ != c) return false;
        ++at_;
        return true;
    }
    const char* position() const { return at_; }

    // A string at the cursor (after its blanks): `raw` is its text between the quotes as written,
    // `escaped` whether it holds escapes. Its UTF-8 and escapes are checked as json::parse checks them.
    bool string(QByteArrayView& raw, bool& escaped);
    // A number at the cursor: its text as written, checked against JSON's grammar.
    bool number(QByteArrayView& token);
    // `true`, `false` or `null` at the cursor.
    bool literal(QByteArrayView& token);
    // Any value at the cursor, nested at most `depth` arrays and objects deep.
    bool skipValue(int depth = 64);

    // The text of a string read by string(), as QString::fromStdString reads the text json::parse
    // gives for it; false for an escape this reader does not decode.
    static bool text(QByteArrayView raw, bool escaped, QString& out);

private:
    const char* at_;
    const char* end_;
};
