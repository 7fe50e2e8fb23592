#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

// A streaming scanner for the XML of a workbook's large parts (its sheets and shared strings),
// fed piece by piece, holding only an unfinished tag between pieces. It reads UTF-8 and reports
// elements by their local name (a prefix such as "x:" is dropped), attribute values and text with
// their references resolved (the five named ones and character references), CDATA as text, and
// skips comments and processing instructions. It checks that tags nest and close, that attributes
// are written name="value", and that the document is whole; a document type declaration is
// beyond it (NeedsGeneralReader). Several times faster than QXmlStreamReader on these parts.

// One attribute of a start tag; both views last only for the call that receives them.
struct XmlAttribute {
    std::string_view name;   // as written, prefix included
    std::string_view value;  // references resolved
};

class XmlScanHandler {
public:
    virtual ~XmlScanHandler() = default;
    virtual void start(std::string_view localName, std::span<const XmlAttribute> attributes) = 0;
    virtual void end(std::string_view localName) = 0;
    // Text inside the document element, references resolved; asked for only while wantsText().
    virtual void text(std::string_view utf8) = 0;
    virtual bool wantsText() const = 0;
};

// The document declares a type (and may define entities): read it with a general XML reader.
struct NeedsGeneralReader {};

class XmlScanner {
public:
    explicit XmlScanner(XmlScanHandler& handler) : handler_(handler) {}

    // Scans the next piece of the document. Throws FormatError when it is not well formed and
    // NeedsGeneralReader at a document type declaration.
    void feed(std::string_view piece);
    // The document has ended; throws FormatError when it was cut short.
    void finish();

    // The text with its references resolved, appended to `out`; throws FormatError for an
    // unknown or malformed reference.
    static void appendResolved(std::string& out, std::string_view raw);

private:
    // Handles the markup at the start of `rest`; the bytes it used, or 0 when it needs more.
    size_t markup(std::string_view rest);
    void startTag(std::string_view inside);
    void endTag(std::string_view inside);
    void emitText(std::string_view raw);

    XmlScanHandler& handler_;
    std::string pending_;
    // The open elements' names, one after another, and where each starts.
    std::string openNames_;
    std::vector<size_t> openStarts_;
    std::vector<XmlAttribute> attributes_;
    std::vector<std::string> resolvedValues_;
    std::string resolvedText_;
    bool sawRoot_ = false;
};
