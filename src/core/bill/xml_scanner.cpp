/*
 * Turns a byte stream of XML into start, end and text calls on a handler. feed appends each piece
 * to pending_, works through it and erases what it consumed, so markup cut by a piece boundary is
 * scanned again from its first byte once more arrives. Tags go to startTag and endTag, which keep
 * the open names as a stack in openNames_ and openStarts_; text goes to emitText. Feed the pieces
 * in order, then call finish once. The views given to the handler point into buffers that are
 * reused afterwards.
 */
#include "core/bill/xml_scanner.h"

#include "base/app_error.h"

#include <charconv>

using namespace Qt::StringLiterals;

namespace {

// The longest unfinished construct kept between pieces (a tag, a comment, a reference).
constexpr size_t kXmlScannerMaxPending = 16 * 1024 * 1024;

// Never returning matters to callers: the '!' case in markup ends with this call and would
// otherwise run on into the default case.
[[noreturn]] void xmlScannerMalformed(const QString& why) {
    throw FormatError(u"xlsx 文件的 XML 无法解析：%1"_s.arg(why));
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Cuts after the last colon: "x:row" gives "row", and a name without a colon comes back whole.
std::string_view localNameOf(std::string_view name) {
    const size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Expects a code point that appendResolved has already checked for range. U+4E2D, for example,
// takes the three-byte branch and becomes E4 B8 AD.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Empty text passes as well, which finish relies on when nothing is left pending.
bool onlySpaceOrMark(std::string_view text) {
    // A UTF-8 byte-order mark may stand before the declaration, and a piece may end inside it.
    for (const char c : text)
        if (!isSpace(c) && c != '\xEF' && c != '\xBB' && c != '\xBF') return false;
    return true;
}

}  // namespace

// Copies the runs between references unchanged and moves past each reference once it is replaced,
// so an ampersand that a reference produced never starts another one.
void XmlScanner::appendResolved(std::string& out, std::string_view raw) {
    size_t at = 0;
    while (at < raw.size()) {
        const size_t amp = raw.find('&', at);
        if (amp == std::string_view::npos) {
            out.append(raw.substr(at));
            return;
        }
        out.append(raw.substr(at, amp - at));
        const size_t semicolon = raw.find(';', amp);
        if (semicolon == std::string_view::npos) xmlScannerMalformed(u"未结束的引用"_s);
        const std::string_view name = raw.substr(amp + 1, semicolon - amp - 1);
        if (name == "lt") {
            out += '<';
        } else if (name == "gt") {
            out += '>';
        } else if (name == "amp") {
            out += '&';
        } else if (name == "quot") {
            out += '"';
        } else if (name == "apos") {
            out += '\'';
        } else if (name.size() > 1 && name[0] == '#') {
            // Only a lower-case x selects hexadecimal: "#x41" and "#65" both give 65, the letter
            // A.
            const bool hex = name[1] == 'x';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            unsigned long code = 0;
            const auto [end, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
            // from_chars stops at the first character it cannot use, so `end` must reach the last
            // digit; otherwise "12a" would pass as 12. Surrogates and values above 0x10FFFF have
            // no UTF-8 form.
            if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || code == 0 ||
                code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                xmlScannerMalformed(u"无效的字符引用"_s);
            appendUtf8(out, char32_t(code));
        } else {
            xmlScannerMalformed(u"未知的实体引用"_s);
        }
        at = semicolon + 1;
    }
}

void XmlScanner::feed(std::string_view piece) {
    pending_.append(piece);
    // A view into pending_, so the buffer must stay unchanged until the erase below. A handler
    // must therefore not call feed from inside its callbacks.
    const std::string_view data(pending_);
    size_t at = 0;
    while (at < data.size()) {
        if (data[at] != '<') {
            // Texts between tags are short: a plain loop beats a library search here.
            size_t lt = at;
            while (lt < data.size() && data[lt] != '<') ++lt;
            if (lt == data.size()) lt = std::string_view::npos;
            size_t stop = lt == std::string_view::npos ? data.size() : lt;
            // Without a following tag the text so far is sent at once, so one text can reach the
            // handler in several calls. From "a &am" the part "a " is sent and "&am" stays.
            if (lt == std::string_view::npos) {
                // A reference may be cut in two: it waits for the next piece.
                const size_t amp = data.rfind('&');
                // An ampersand before `at` belongs to something already handled and must not pull
                // `stop` back.
                if (amp != std::string_view::npos && amp >= at &&
                    data.find(';', amp) == std::string_view::npos)
                    stop = amp;
            }
            if (stop > at) emitText(data.substr(at, stop - at));
            at = stop;
            if (lt == std::string_view::npos) break;
            continue;
        }
        const size_t used = markup(data.substr(at));
        // Zero means the markup is cut short; `at` stays on its '<' so that the next call begins
        // there.
        if (used == 0) break;
        at += used;
    }
    // The limit is checked after the erase, so it applies to the unfinished rest and not to the
    // size of a piece.
    pending_.erase(0, at);
    if (pending_.size() > kXmlScannerMaxPending) xmlScannerMalformed(u"标记过长"_s);
}

void XmlScanner::finish() {
    // Three ways to be incomplete: a cut tag or reference still pending, an element still open, or
    // no element at all.
    if (!onlySpaceOrMark(pending_) || !openStarts_.empty() || !sawRoot_) xmlScannerMalformed(u"文档不完整"_s);
}

size_t XmlScanner::markup(std::string_view rest) {
    // The second character decides the kind of markup, so a lone '<' has to wait.
    if (rest.size() < 2) return 0;
    switch (rest[1]) {
        case '/': {
            size_t gt = 2;
            while (gt < rest.size() && rest[gt] != '>') ++gt;
            if (gt == rest.size()) return 0;
            endTag(rest.substr(2, gt - 2));
            return gt + 1;
        }
        case '?': {
            // Searching from 2 keeps the opening question mark from also serving as part of the
            // end. The XML declaration is skipped here too, its encoding unread.
            const size_t end = rest.find("?>", 2);
            return end == std::string_view::npos ? 0 : end + 2;
        }
        case '!': {
            if (rest.starts_with("<!--")) {
                // Starting at 4 keeps the two opening dashes from counting as the closing ones.
                const size_t end = rest.find("-->", 4);
                return end == std::string_view::npos ? 0 : end + 3;
            }
            if (rest.starts_with("<![CDATA[")) {
                const size_t end = rest.find("]]>", 9);
                if (end == std::string_view::npos) return 0;
                if (openStarts_.empty()) xmlScannerMalformed(u"根元素之外的文本"_s);
                // CDATA goes out as it stands: an ampersand in it is plain text, so appendResolved
                // is not used.
                if (handler_.wantsText()) handler_.text(rest.substr(9, end - 9));
                return end + 3;
            }
            if (rest.starts_with("<!DOCTYPE")) {
                if (sawRoot_) xmlScannerMalformed(u"文档类型声明的位置不对"_s);
                // No element has started yet, so the handler has received nothing and another
                // reader can begin from scratch.
                throw NeedsGeneralReader{};
            }
            // Both keywords above are nine bytes long with their opening, so anything shorter may
            // still grow into one of them.
            if (rest.size() < 9) return 0;
            xmlScannerMalformed(u"无法识别的标记"_s);
        }
        default: {
            // Tracks quoted values so that a '>' inside one, as in r="a>b", does not end the tag.
            // A '<' inside quotes passes here and is refused by startTag.
            char quote = 0;
            for (size_t i = 1; i < rest.size(); ++i) {
                const char c = rest[i];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    startTag(rest.substr(1, i - 1));
                    return i + 1;
                } else if (c == '<') {
                    xmlScannerMalformed(u"标签未结束"_s);
                }
            }
            return 0;
        }
    }
}

void XmlScanner::startTag(std::string_view inside) {
    // A slash that ends an attribute value is followed by its quote, so a final slash can only
    // mark an empty element.
    const bool empty = !inside.empty() && inside.back() == '/';
    if (empty) inside.remove_suffix(1);
    size_t at = 0;
    while (at < inside.size() && !isSpace(inside[at])) ++at;
    const std::string_view name = inside.substr(0, at);
    if (name.empty()) xmlScannerMalformed(u"元素没有名称"_s);
    if (openStarts_.empty() && sawRoot_) xmlScannerMalformed(u"根元素之后还有元素"_s);

    attributes_.clear();
    bool references = false;
    for (;;) {
        while (at < inside.size() && isSpace(inside[at])) ++at;
        if (at >= inside.size()) break;
        const size_t nameStart = at;
        while (at < inside.size() && inside[at] != '=' && !isSpace(inside[at])) ++at;
        const std::string_view attribute = inside.substr(nameStart, at - nameStart);
        while (at < inside.size() && isSpace(inside[at])) ++at;
        if (attribute.empty() || at >= inside.size() || inside[at] != '=')
            xmlScannerMalformed(u"属性写法不对"_s);
        ++at;
        while (at < inside.size() && isSpace(inside[at])) ++at;
        if (at >= inside.size() || (inside[at] != '"' && inside[at] != '\''))
            xmlScannerMalformed(u"属性值缺少引号"_s);
        const char quote = inside[at++];
        const size_t close = inside.find(quote, at);
        if (close == std::string_view::npos) xmlScannerMalformed(u"属性值未结束"_s);
        const std::string_view value = inside.substr(at, close - at);
        if (value.find('<') != std::string_view::npos) xmlScannerMalformed(u"属性值中有“<”"_s);
        // Remembered so that tags without references skip the second pass and keep their views
        // into the input.
        references = references || value.find('&') != std::string_view::npos;
        attributes_.push_back({attribute, value});
        at = close + 1;
    }
    if (references) {
        // Sized first, so the views into it stay valid.
        resolvedValues_.resize(attributes_.size());
        for (size_t i = 0; i < attributes_.size(); ++i) {
            if (attributes_[i].value.find('&') == std::string_view::npos) continue;
            // Strings left from earlier tags survive the resize, and appendResolved only appends.
            resolvedValues_[i].clear();
            appendResolved(resolvedValues_[i], attributes_[i].value);
            attributes_[i].value = resolvedValues_[i];
        }
    }

    // From here on a second root element and a document type declaration are both refused.
    sawRoot_ = true;
    const std::string_view local = localNameOf(name);
    handler_.start(local, attributes_);
    if (empty) {
        // An empty element reports its end at once and never enters the stack.
        handler_.end(local);
    } else {
        // The offset is taken before the append, so it marks where this name begins. With
        // sheetData and then row open, openNames_ is "sheetDatarow" and openStarts_ holds 0 and 9.
        openStarts_.push_back(openNames_.size());
        openNames_.append(name);
    }
}

void XmlScanner::endTag(std::string_view inside) {
    while (!inside.empty() && isSpace(inside.back())) inside.remove_suffix(1);
    // Everything from the last offset on is the innermost open name. It is compared with its
    // prefix, although the handler sees only the local name.
    if (openStarts_.empty() || std::string_view(openNames_).substr(openStarts_.back()) != inside)
        xmlScannerMalformed(u"结束标签与开始标签不配对"_s);
    // `inside` views the input and not openNames_, so it is still valid for the call to the
    // handler below.
    openNames_.resize(openStarts_.back());
    openStarts_.pop_back();
    handler_.end(localNameOf(inside));
}

void XmlScanner::emitText(std::string_view raw) {
    if (openStarts_.empty()) {
        // Blank text around the root is dropped without telling the handler.
        if (!onlySpaceOrMark(raw)) xmlScannerMalformed(u"根元素之外的文本"_s);
        return;
    }
    // Asked before resolving, so unwanted text costs no copy.
    if (!handler_.wantsText()) return;
    if (raw.find('&') == std::string_view::npos) {
        handler_.text(raw);
        return;
    }
    resolvedText_.clear();
    appendResolved(resolvedText_, raw);
    handler_.text(resolvedText_);
}
