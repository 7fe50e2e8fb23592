// The XLSX workbook reader over libzip, in a library of its own: the process loads it (and libzip)
// only when a workbook is first read (core/bill/bill_file).

#include "base/app_error.h"
#include "core/bill/bill_file.h"
#include "core/bill/xml_scanner.h"

#include <zip.h>
#include <QDate>
#include <QHash>
#include <QList>
#include <QXmlStreamReader>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// ---- the archive ----

// Bounds of what a workbook may unpack to: in all, and against its packed size once it is large
// (real workbooks pack 5 to 20 times; a bomb packs thousands of times).
constexpr zip_uint64_t kMaxUnpackedBytes = 512ull * 1024 * 1024;
constexpr zip_uint64_t kRatioFreeBytes = 16ull * 1024 * 1024;
constexpr zip_uint64_t kMaxPackRatio = 100;
constexpr zip_uint64_t kPieceBytesSlack = 64 * 1024;
const QString kTooLargeUnpacked = u"xlsx 文件解压后过大，无法读取"_s;

// An XLSX package opened from memory with libzip; entries are read in pieces.
class Package {
public:
    explicit Package(const QByteArray& bytes) {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source =
            zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
        if (source) {
            zip_ = zip_open_from_source(source, ZIP_RDONLY, &error);
            if (!zip_) zip_source_free(source);
        }
        const QString why = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        if (!zip_) throw FormatError(u"不是有效的 xlsx 文件（无法打开压缩包：%1）"_s.arg(why));
        checkUnpackedSizes();
    }
    ~Package() { zip_discard(zip_); }
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    // The entry of that name, compared without case (writers differ in the case of part names).
    std::optional<zip_uint64_t> find(const QString& name) const {
        const zip_int64_t index = zip_name_locate(zip_, name.toUtf8().constData(), ZIP_FL_NOCASE);
        if (index < 0) return std::nullopt;
        return zip_uint64_t(index);
    }

    zip_t* handle() const { return zip_; }

    // Counts bytes unpacked so far; refuses once they pass what the directory declared in all
    // (a forged directory cannot unpack more than the bound either).
    void unpacked(zip_int64_t bytes) const {
        unpacked_ += zip_uint64_t(std::max<zip_int64_t>(0, bytes));
        if (unpacked_ > declared_ + kPieceBytesSlack) throw FormatError(kTooLargeUnpacked);
    }

private:
    // Before anything is unpacked: the sizes the directory declares, in all and against the packed
    // sizes, must be within bounds (an archive that would unpack to gigabytes is refused here).
    void checkUnpackedSizes() {
        const zip_int64_t entries = zip_get_num_entries(zip_, 0);
        zip_uint64_t packed = 0;
        for (zip_int64_t i = 0; i < entries; ++i) {
            zip_stat_t stat;
            zip_stat_init(&stat);
            if (zip_stat_index(zip_, zip_uint64_t(i), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) ||
                !(stat.valid & ZIP_STAT_COMP_SIZE))
                throw FormatError(u"xlsx 文件内容无法读取"_s);
            declared_ += stat.size;
            packed += stat.comp_size;
            if (declared_ > kMaxUnpackedBytes) throw FormatError(kTooLargeUnpacked);
        }
        if (declared_ > kRatioFreeBytes && declared_ / std::max<zip_uint64_t>(packed, 1) > kMaxPackRatio)
            throw FormatError(kTooLargeUnpacked);
    }

    zip_t* zip_ = nullptr;
    zip_uint64_t declared_ = 0;
    mutable zip_uint64_t unpacked_ = 0;
};

using Canceled = std::function<bool()>;

// The work was stopped from outside; not a failure of the file.
struct Stopped {};

constexpr zip_uint64_t kPieceBytes = 64 * 1024;

// Feeds one part of the package through a streaming XML reader, a piece at a time, handing every
// token to `onToken`. Only the piece being read and the reader's small buffer are held.
template <class OnToken>
void streamXml(const Package& package, zip_uint64_t index, const Canceled& canceled, OnToken&& onToken) {
    zip_file_t* file = zip_fopen_index(package.handle(), index, 0);
    if (!file) throw FormatError(u"xlsx 文件内容无法读取"_s);
    struct Closer {
        zip_file_t* f;
        ~Closer() { zip_fclose(f); }
    } closer{file};

    QXmlStreamReader xml;
    QByteArray piece(qsizetype(kPieceBytes), Qt::Uninitialized);
    bool atEnd = false;
    for (;;) {
        while (!xml.atEnd()) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            if (token == QXmlStreamReader::Invalid) break;
            onToken(xml, token);
        }
        if (xml.atEnd() && !xml.hasError()) return;
        if (xml.error() != QXmlStreamReader::PrematureEndOfDocumentError || atEnd)
            throw FormatError(u"xlsx 文件的 XML 无法解析：%1"_s.arg(xml.errorString()));
        if (canceled && canceled()) throw Stopped{};
        const zip_int64_t n = zip_fread(file, piece.data(), kPieceBytes);
        if (n < 0) throw FormatError(u"xlsx 文件内容无法解压"_s);
        package.unpacked(n);
        if (n == 0) {
            atEnd = true;
            // Lets the reader report the document as cut short.
            xml.addData(QByteArray());
            continue;
        }
        xml.addData(QByteArray(piece.constData(), qsizetype(n)));
    }
}

// Hands the tokens of a general reader to a scanner's handler, for a part that declares a type.
void feedHandler(QXmlStreamReader& xml, QXmlStreamReader::TokenType token, XmlScanHandler& handler) {
    switch (token) {
        case QXmlStreamReader::StartElement: {
            std::vector<std::string> texts;
            const QXmlStreamAttributes attributes = xml.attributes();
            for (const QXmlStreamAttribute& attribute : attributes) {
                texts.push_back(attribute.qualifiedName().toUtf8().toStdString());
                texts.push_back(attribute.value().toUtf8().toStdString());
            }
            std::vector<XmlAttribute> views;
            for (size_t i = 0; i < texts.size(); i += 2) views.push_back({texts[i], texts[i + 1]});
            handler.start(xml.name().toUtf8().toStdString(), views);
            break;
        }
        case QXmlStreamReader::EndElement:
            handler.end(xml.name().toUtf8().toStdString());
            break;
        case QXmlStreamReader::Characters:
            if (handler.wantsText()) handler.text(xml.text().toUtf8().toStdString());
            break;
        default:
            break;
    }
}

// Feeds one of the large parts (a sheet, the shared strings) through the fast scanner, a piece at
// a time; a part with a document type declaration goes through the general reader instead.
void streamPart(const Package& package, zip_uint64_t index, const Canceled& canceled,
                XmlScanHandler& handler) {
    try {
        zip_file_t* file = zip_fopen_index(package.handle(), index, 0);
        if (!file) throw FormatError(u"xlsx 文件内容无法读取"_s);
        struct Closer {
            zip_file_t* f;
            ~Closer() { zip_fclose(f); }
        } closer{file};
        XmlScanner scanner(handler);
        std::string piece(kPieceBytes, '\0');
        for (;;) {
            if (canceled && canceled()) throw Stopped{};
            const zip_int64_t n = zip_fread(file, piece.data(), kPieceBytes);
            if (n < 0) throw FormatError(u"xlsx 文件内容无法解压"_s);
            package.unpacked(n);
            if (n == 0) break;
            scanner.feed(std::string_view(piece.data(), size_t(n)));
        }
        scanner.finish();
    } catch (const NeedsGeneralReader&) {
        streamXml(package, index, canceled,
                  [&handler](QXmlStreamReader& xml, QXmlStreamReader::TokenType token) {
                      feedHandler(xml, token, handler);
                  });
    }
}

// ---- package paths ----

// The folder of a part ("xl/" for "xl/workbook.xml").
QString folderOf(const QString& part) {
    const qsizetype slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash + 1);
}

// A relationship's target as a part name: absolute targets from the package root, relative ones
// from the folder of the part that refers to them, with "." and ".." resolved.
QString resolveTarget(const QString& folder, QString target) {
    target.replace(u'\\', u'/');
    const QString joined = target.startsWith(u'/') ? target.mid(1) : folder + target;
    QStringList parts;
    for (const QString& segment : joined.split(u'/', Qt::SkipEmptyParts)) {
        if (segment == "."_L1) continue;
        if (segment == ".."_L1) {
            if (!parts.isEmpty()) parts.removeLast();
            continue;
        }
        parts << segment;
    }
    return parts.join(u'/');
}

struct Relationship {
    QString type;
    QString target;
};

// The relationships of a part by id; empty when the part has none.
QHash<QString, Relationship> readRelationships(const Package& package, const QString& relsPart,
                                               const QString& folder, const Canceled& canceled) {
    QHash<QString, Relationship> rels;
    const std::optional<zip_uint64_t> index = package.find(relsPart);
    if (!index) return rels;
    streamXml(package, *index, canceled, [&](QXmlStreamReader& xml, QXmlStreamReader::TokenType token) {
        if (token != QXmlStreamReader::StartElement || xml.name() != "Relationship"_L1) return;
        const QXmlStreamAttributes attributes = xml.attributes();
        if (attributes.value("TargetMode"_L1) == "External"_L1) return;
        rels.insert(attributes.value("Id"_L1).toString(),
                    {attributes.value("Type"_L1).toString(),
                     resolveTarget(folder, attributes.value("Target"_L1).toString())});
    });
    return rels;
}

bool typeIs(const QString& type, QLatin1StringView last) {
    return type.endsWith(u'/' + QString(last));
}

// ---- workbook, shared strings, styles ----

struct SheetRef {
    QString name;
    QString relId;
};

struct Workbook {
    QList<SheetRef> sheets;
    bool date1904 = false;
};

Workbook readWorkbook(const Package& package, zip_uint64_t index, const Canceled& canceled) {
    Workbook book;
    streamXml(package, index, canceled, [&](QXmlStreamReader& xml, QXmlStreamReader::TokenType token) {
        if (token != QXmlStreamReader::StartElement) return;
        if (xml.name() == "workbookPr"_L1) {
            const QStringView value = xml.attributes().value("date1904"_L1);
            book.date1904 = value == "1"_L1 || value == "true"_L1;
        } else if (xml.name() == "sheet"_L1) {
            SheetRef sheet;
            for (const QXmlStreamAttribute& attribute : xml.attributes()) {
                if (attribute.name() == "name"_L1 && attribute.namespaceUri().isEmpty())
                    sheet.name = attribute.value().toString();
                // The relationship id is "r:id" in the relationships namespace.
                else if (attribute.name() == "id"_L1 && !attribute.namespaceUri().isEmpty())
                    sheet.relId = attribute.value().toString();
            }
            book.sheets << sheet;
        }
    });
    return book;
}

// The most shared strings a workbook may have, and their UTF-8 bytes in all: a bill never comes
// near them, and beyond them a small file could take gigabytes.
constexpr size_t kMaxSharedStrings = 2 * 1024 * 1024;
constexpr size_t kMaxSharedStringBytes = 64 * 1024 * 1024;
const QString kTooManyStrings = u"xlsx 文件的共享字符串过多，无法读取"_s;

// The shared strings in order: each item's text runs joined, phonetic guides left out.
class SharedStrings : public XmlScanHandler {
public:
    std::vector<QString> strings;

    void start(std::string_view name, std::span<const XmlAttribute>) override {
        if (name == "si") {
            inItem_ = true;
            current_.clear();
        } else if (name == "rPh") {
            inPhonetic_ = true;
        } else if (name == "t") {
            inText_ = inItem_ && !inPhonetic_;
        }
    }
    void end(std::string_view name) override {
        if (name == "si") {
            if (strings.size() >= kMaxSharedStrings) throw FormatError(kTooManyStrings);
            bytes_ += current_.size();
            if (bytes_ > kMaxSharedStringBytes) throw FormatError(kTooManyStrings);
            strings.push_back(QString::fromUtf8(current_));
            inItem_ = false;
        } else if (name == "rPh") {
            inPhonetic_ = false;
        } else if (name == "t") {
            inText_ = false;
        }
    }
    void text(std::string_view utf8) override {
        // One item alone may not pass the bound either, before it is kept.
        if (bytes_ + current_.size() + utf8.size() > kMaxSharedStringBytes)
            throw FormatError(kTooManyStrings);
        current_.append(utf8);
    }
    bool wantsText() const override { return inText_; }

private:
    size_t bytes_ = 0;
    std::string current_;
    bool inItem_ = false, inText_ = false, inPhonetic_ = false;
};

std::vector<QString> readSharedStrings(const Package& package, zip_uint64_t index, const Canceled& canceled) {
    SharedStrings reader;
    streamPart(package, index, canceled, reader);
    return std::move(reader.strings);
}

// How a cell's number reads, by its number format.
enum class NumberKind : quint8 { number, date, time };

// The built-in formats (ECMA-376 and the Chinese locale's ids 27-58) that show dates or times.
NumberKind builtinKind(int id) {
    if ((id >= 18 && id <= 21) || (id >= 32 && id <= 35) || (id >= 45 && id <= 47) || id == 55 || id == 56)
        return NumberKind::time;
    if ((id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 31) || id == 36 || (id >= 50 && id <= 58))
        return NumberKind::date;
    return NumberKind::number;
}

// A custom format code's kind: its first section, without quoted text, escapes, colours and
// locales; digit placeholders make it a number; y, d or e (the era year) a date, h or s a time,
// and a lone m (month names) a date.
NumberKind customKind(const QString& code) {
    QString bare;
    bool quoted = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (quoted) {
            if (c == u'"') quoted = false;
            continue;
        }
        if (c == u'"') {
            quoted = true;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;  // the next character is shown as it is
        } else if (c == u'[') {
            const qsizetype close = code.indexOf(u']', i);
            if (close < 0) break;
            const QString inner = code.mid(i + 1, close - i - 1).toLower();
            // [h], [mm], [ss]: elapsed time.
            if (!inner.isEmpty() && (inner.at(0) == u'h' || inner.at(0) == u'm' || inner.at(0) == u's'))
                bare += inner.at(0) == u'm' ? u's' : inner.at(0);
            i = close;
        } else if (c == u';') {
            break;
        } else {
            bare += c.toLower();
        }
    }
    if (bare.contains("general"_L1)) return NumberKind::number;
    bare.remove("am/pm"_L1).remove("a/p"_L1).remove(u"上午/下午"_s);
    for (const QChar c : bare)
        if (c == u'0' || c == u'#' || c == u'?') return NumberKind::number;
    if (bare.contains(u'y') || bare.contains(u'd') || bare.contains(u'e')) return NumberKind::date;
    if (bare.contains(u'h') || bare.contains(u's')) return NumberKind::time;
    if (bare.contains(u'm')) return NumberKind::date;
    return NumberKind::number;
}

// The kind of each cell format (the "s" of a cell), in order.
std::vector<NumberKind> readStyles(const Package& package, zip_uint64_t index, const Canceled& canceled) {
    QHash<int, NumberKind> custom;
    std::vector<NumberKind> kinds;
    bool inCellFormats = false;
    streamXml(package, index, canceled, [&](QXmlStreamReader& xml, QXmlStreamReader::TokenType token) {
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = xml.name();
            if (name == "numFmt"_L1) {
                const QXmlStreamAttributes attributes = xml.attributes();
                custom.insert(attributes.value("numFmtId"_L1).toInt(),
                              customKind(attributes.value("formatCode"_L1).toString()));
            } else if (name == "cellXfs"_L1) {
                inCellFormats = true;
            } else if (name == "xf"_L1 && inCellFormats) {
                const int id = xml.attributes().value("numFmtId"_L1).toInt();
                kinds.push_back(custom.contains(id) ? custom.value(id) : builtinKind(id));
            }
        } else if (token == QXmlStreamReader::EndElement && xml.name() == "cellXfs"_L1) {
            inCellFormats = false;
        }
    });
    return kinds;
}

// ---- cell texts ----

// The civil date of a day count from 1970-01-01 (proleptic Gregorian; H. Hinnant's algorithm).
void civilFromDays(qint64 days, qint64& year, int& month, int& day) {
    days += 719468;
    const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
    const qint64 dayOfEra = days - era * 146097;
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 shifted = (5 * dayOfYear + 2) / 153;
    day = int(dayOfYear - (153 * shifted + 2) / 5 + 1);
    month = int(shifted < 10 ? shifted + 3 : shifted - 9);
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

void putDigits(char* at, qint64 value, int width) {
    for (int i = width - 1; i >= 0; --i, value /= 10) at[i] = char('0' + value % 10);
}

// The number as Excel's serial date, ISO-8601 with milliseconds, the wall-clock time taken as
// UTC; false when it is no date (negative, or past the year 9999).
bool appendDate(QString& out, double serial, bool date1904) {
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466.0) return false;
    const qint64 totalMs = std::llround(serial * 86400000.0);
    const qint64 days = totalMs / 86400000;
    const qint64 ms = totalMs % 86400000;
    // Days from 1970-01-01 of serial 0: 1904-01-01 in the 1904 system; otherwise 1899-12-30, and
    // below 60 one day later, as Excel counts a 29 February 1900 the calendar never had.
    const qint64 epoch = date1904 ? -24107 : (days < 60 ? -25568 : -25569);
    qint64 year = 0;
    int month = 0, day = 0;
    civilFromDays(epoch + days, year, month, day);
    if (year > 9999) return false;
    char text[24];
    putDigits(text, year, 4);
    text[4] = '-';
    putDigits(text + 5, month, 2);
    text[7] = '-';
    putDigits(text + 8, day, 2);
    text[10] = 'T';
    putDigits(text + 11, ms / 3600000, 2);
    text[13] = ':';
    putDigits(text + 14, ms / 60000 % 60, 2);
    text[16] = ':';
    putDigits(text + 17, ms / 1000 % 60, 2);
    text[19] = '.';
    putDigits(text + 20, ms % 1000, 3);
    text[23] = 'Z';
    out += QLatin1StringView(text, 24);
    return true;
}

// The time of day of a serial number, "HH:MM:SS", rounded to the second.
void appendTime(QString& out, double serial) {
    const double fraction = serial - std::floor(serial);
    const qint64 seconds = std::llround(fraction * 86400.0) % 86400;
    char text[8];
    putDigits(text, seconds / 3600, 2);
    text[2] = ':';
    putDigits(text + 3, seconds / 60 % 60, 2);
    text[5] = ':';
    putDigits(text + 6, seconds % 60, 2);
    out += QLatin1StringView(text, 8);
}

// The shortest text that reads back to the same double, whole values with ".0"; exponent form
// below 1e-6 and from 1e21 on ("1.5e-7", "1e+21").
void appendDouble(QString& out, double value) {
    // The shortest round-trip digits come in scientific form ("1.2345e+20"); the fixed form is
    // laid out from them, since a fixed to_chars writes every digit of a large whole value.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view text(buffer, size_t(result.ptr - buffer));
    const size_t e = text.find('e');
    const bool negative = text.front() == '-';
    char digits[24];
    size_t count = 0;
    for (const char c : text.substr(negative ? 1 : 0, e - (negative ? 1 : 0)))
        if (c != '.') digits[count++] = c;
    int exponent = 0;
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);

    const double magnitude = std::fabs(value);
    char shown[64];
    size_t n = 0;
    if (value != 0 && (magnitude < 1e-6 || magnitude >= 1e21)) {
        for (size_t i = 0; i <= e; ++i) shown[n++] = text[i];
        shown[n++] = exponent < 0 ? '-' : '+';
        n = size_t(std::to_chars(shown + n, shown + sizeof shown, std::abs(exponent)).ptr - shown);
    } else {
        if (negative) shown[n++] = '-';
        if (value == 0) {
            shown[n++] = '0';
        } else if (exponent < 0) {
            shown[n++] = '0';
            shown[n++] = '.';
            for (int i = 0; i < -exponent - 1; ++i) shown[n++] = '0';
            for (size_t i = 0; i < count; ++i) shown[n++] = digits[i];
        } else {
            const size_t whole = size_t(exponent) + 1;
            for (size_t i = 0; i < whole; ++i) shown[n++] = i < count ? digits[i] : '0';
            if (count > whole) {
                shown[n++] = '.';
                for (size_t i = whole; i < count; ++i) shown[n++] = digits[i];
            }
        }
        // A whole value shows ".0".
        if (std::string_view(shown, n).find('.') == std::string_view::npos) {
            shown[n++] = '.';
            shown[n++] = '0';
        }
    }
    out += QLatin1StringView(shown, qsizetype(n));
}

std::string_view trimmedAscii(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

bool isWholeLiteral(std::string_view text) {
    size_t i = (!text.empty() && (text.front() == '-' || text.front() == '+')) ? 1 : 0;
    if (i == text.size()) return false;
    for (; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

std::optional<double> doubleOf(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A numeric cell as written in the sheet: whole literals in decimal, other numbers through
// appendDouble, anything unreadable as it stands.
void appendNumber(QString& out, std::string_view value) {
    if (isWholeLiteral(value)) {
        const std::string_view digits = value.starts_with('+') ? value.substr(1) : value;
        qint64 whole = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), whole);
        if (error == std::errc() && end == digits.data() + digits.size()) {
            char buffer[24];
            const auto written = std::to_chars(buffer, buffer + sizeof buffer, whole);
            out += QLatin1StringView(buffer, qsizetype(written.ptr - buffer));
            return;
        }
    }
    if (const std::optional<double> number = doubleOf(value))
        appendDouble(out, *number);
    else
        out += QString::fromUtf8(value.data(), qsizetype(value.size()));
}

// A date cell of type "d" (ISO-8601 text) in the form of the other dates.
void appendIsoDate(QString& out, const QString& value) {
    QDateTime at = QDateTime::fromString(value, Qt::ISODateWithMs);
    if (!at.isValid()) {
        const QDate day = QDate::fromString(value, Qt::ISODate);
        if (day.isValid()) at = QDateTime(day, QTime(0, 0), Qt::UTC);
    }
    if (!at.isValid()) {
        out += value;
        return;
    }
    // A time zone in the text is dropped: the wall-clock time stands, as for serial dates.
    out += QDateTime(at.date(), at.time(), Qt::UTC).toString(Qt::ISODateWithMs);
}

// ---- one worksheet ----

// The most rows and columns a worksheet may have.
constexpr qint64 kMaxSheetRows = 1048576;
constexpr qint64 kMaxSheetColumns = 16384;

// Writes the text lines of one worksheet as its elements come.
class SheetWriter : public XmlScanHandler {
public:
    SheetWriter(QString& out, const std::vector<QString>& strings, const std::vector<NumberKind>& kinds,
                bool date1904)
        : out_(out), strings_(strings), kinds_(kinds), date1904_(date1904) {}

    void start(std::string_view name, std::span<const XmlAttribute> attributes) override {
        if (name == "c") {
            inCell_ = true;
            value_.clear();
            type_ = CellType::number;
            style_ = 0;
            qint64 column = 0;
            for (const XmlAttribute& attribute : attributes) {
                if (attribute.name == "r") {
                    column = columnOf(attribute.value);
                } else if (attribute.name == "t") {
                    type_ = typeOf(attribute.value);
                } else if (attribute.name == "s") {
                    const std::string_view v = attribute.value;
                    if (std::from_chars(v.data(), v.data() + v.size(), style_).ec != std::errc()) style_ = 0;
                }
            }
            column_ = column > column_ ? column : column_ + 1;
        } else if (!inCell_) {
            if (name == "row") startRow(attributes);
        } else if (name == "v") {
            inValue_ = true;
        } else if (name == "is") {
            inInline_ = true;
        } else if (name == "rPh") {
            inPhonetic_ = true;
        } else if (name == "t" && inInline_) {
            inInlineText_ = true;
        }
    }

    void end(std::string_view name) override {
        if (name == "c") {
            inCell_ = inValue_ = inInline_ = inInlineText_ = inPhonetic_ = false;
            writeCell();
        } else if (name == "row") {
            if (rowHasCell_) out_ += u'\n';
            rowHasCell_ = false;
            if (out_.size() > kMaxBillTextChars) throw FormatError(u"表格内容过多，请拆分后导入"_s);
        } else if (name == "v") {
            inValue_ = false;
        } else if (name == "is") {
            inInline_ = false;
        } else if (name == "rPh") {
            inPhonetic_ = false;
        } else if (name == "t") {
            inInlineText_ = false;
        }
    }

    void text(std::string_view utf8) override { value_.append(utf8); }
    bool wantsText() const override { return inValue_ || (inInlineText_ && !inPhonetic_); }

private:
    enum class CellType : quint8 { number, shared, inlineText, formulaText, boolean, error, isoDate };

    static CellType typeOf(std::string_view t) {
        if (t == "s") return CellType::shared;
        if (t == "inlineStr") return CellType::inlineText;
        if (t == "str") return CellType::formulaText;
        if (t == "b") return CellType::boolean;
        if (t == "e") return CellType::error;
        if (t == "d") return CellType::isoDate;
        return CellType::number;
    }

    // The column of a cell reference ("C5" is 3); 0 when it is none, or past the last column a
    // sheet may have.
    static qint64 columnOf(std::string_view reference) {
        qint64 column = 0;
        for (const char c : reference) {
            if (c < 'A' || c > 'Z') break;
            column = column * 26 + (c - 'A' + 1);
            if (column > kMaxSheetColumns) return 0;
        }
        return column;
    }

    // A row's number is its "r"; one that is missing, unreadable, not after the row before or
    // past the last row a sheet may have counts as the row after the one before.
    void startRow(std::span<const XmlAttribute> attributes) {
        rowHasCell_ = false;
        column_ = 0;
        writtenColumn_ = 0;
        qint64 number = 0;
        for (const XmlAttribute& attribute : attributes) {
            if (attribute.name != "r") continue;
            const std::string_view v = attribute.value;
            if (std::from_chars(v.data(), v.data() + v.size(), number).ec != std::errc()) number = 0;
        }
        row_ = number > row_ && number <= kMaxSheetRows ? number : row_ + 1;
    }

    // Starts the cell being read in its column: a TAB for each column since the last cell written
    // in the row (from the row's start for its first), so an empty cell between two is an empty
    // field and no cell moves into another's column. The row's first cell puts the row on its own
    // line: a blank line for each empty row since the last row written, so each row stands on the
    // line of its number after the sheet's line.
    void separate() {
        if (!rowHasCell_) {
            rowHasCell_ = true;
            appendRun(u'\n', row_ - writtenRow_ - 1);
            writtenRow_ = row_;
        }
        appendRun(u'\t', column_ - writtenColumn_ - (writtenColumn_ == 0 ? 1 : 0));
        writtenColumn_ = column_;
    }

    // `count` (if any) of `c`, within the text's cap.
    void appendRun(char16_t c, qint64 count) {
        if (count <= 0) return;
        if (out_.size() + count > kMaxBillTextChars) throw FormatError(u"表格内容过多，请拆分后导入"_s);
        out_.append(QString(qsizetype(count), QChar(c)));
    }

    // A cell's TABs and line breaks are written as blanks: the text has one line per row and one
    // TAB between cells, so nothing inside a cell may move the cells after it.
    void writeText(QString text) {
        for (QChar& c : text)
            if (c == u'\t' || c == u'\n' || c == u'\r' || c == QChar::LineSeparator ||
                c == QChar::ParagraphSeparator)
                c = u' ';
        const QStringView trimmed = QStringView(text).trimmed();
        if (trimmed.isEmpty()) return;
        separate();
        out_ += trimmed;
    }

    void writeCell() {
        const std::string_view raw = trimmedAscii(value_);
        if (raw.empty()) return;
        switch (type_) {
            case CellType::shared: {
                size_t index = 0;
                const auto [end, error] = std::from_chars(raw.data(), raw.data() + raw.size(), index);
                if (error != std::errc() || end != raw.data() + raw.size() || index >= strings_.size())
                    throw FormatError(u"xlsx 文件的共享字符串编号无效"_s);
                writeText(strings_[index]);
                break;
            }
            case CellType::inlineText:
            case CellType::formulaText:
            case CellType::error:
                writeText(QString::fromUtf8(value_.data(), qsizetype(value_.size())));
                break;
            case CellType::boolean:
                separate();
                out_ += (raw == "1" || raw == "true") ? "true"_L1 : "false"_L1;
                break;
            case CellType::isoDate: {
                QString date;
                appendIsoDate(date, QString::fromUtf8(raw.data(), qsizetype(raw.size())));
                writeText(date);
                break;
            }
            case CellType::number:
                separate();
                writeNumber(raw);
                break;
        }
    }

    void writeNumber(std::string_view raw) {
        const NumberKind kind =
            style_ >= 0 && size_t(style_) < kinds_.size() ? kinds_[size_t(style_)] : NumberKind::number;
        if (kind != NumberKind::number) {
            if (const std::optional<double> serial = doubleOf(raw)) {
                if (kind == NumberKind::time) {
                    appendTime(out_, *serial);
                    return;
                }
                if (appendDate(out_, *serial, date1904_)) return;
            }
        }
        appendNumber(out_, raw);
    }

    QString& out_;
    const std::vector<QString>& strings_;
    const std::vector<NumberKind>& kinds_;
    const bool date1904_;

    std::string value_;
    CellType type_ = CellType::number;
    int style_ = 0;
    bool inCell_ = false, inValue_ = false, inInline_ = false, inInlineText_ = false, inPhonetic_ = false;
    bool rowHasCell_ = false;
    // The number of the row being read, and of the last row written.
    qint64 row_ = 0;
    qint64 writtenRow_ = 0;
    // The column of the cell being read (its "r"; one that is missing, unreadable or not after the
    // cell before is the column after that cell's), and of the last cell written in the row.
    qint64 column_ = 0;
    qint64 writtenColumn_ = 0;
};

QString extract(const QByteArray& bytes, const Canceled& canceled) {
    const Package package(bytes);

    QString workbookPart = u"xl/workbook.xml"_s;
    for (const Relationship& rel : readRelationships(package, u"_rels/.rels"_s, QString(), canceled))
        if (typeIs(rel.type, "officeDocument"_L1)) workbookPart = rel.target;
    const std::optional<zip_uint64_t> workbookIndex = package.find(workbookPart);
    if (!workbookIndex) throw FormatError(u"xlsx 文件缺少工作簿"_s);
    const Workbook book = readWorkbook(package, *workbookIndex, canceled);

    const QString folder = folderOf(workbookPart);
    const QHash<QString, Relationship> rels = readRelationships(
        package, folder + u"_rels/"_s + workbookPart.mid(folder.size()) + u".rels"_s, folder, canceled);
    std::vector<QString> strings;
    std::vector<NumberKind> kinds;
    for (const Relationship& rel : rels) {
        const std::optional<zip_uint64_t> index = package.find(rel.target);
        if (!index) continue;
        if (typeIs(rel.type, "sharedStrings"_L1))
            strings = readSharedStrings(package, *index, canceled);
        else if (typeIs(rel.type, "styles"_L1))
            kinds = readStyles(package, *index, canceled);
    }

    QString out;
    for (const SheetRef& sheet : book.sheets) {
        const auto rel = rels.constFind(sheet.relId);
        if (rel == rels.cend() || !typeIs(rel->type, "worksheet"_L1)) continue;
        const std::optional<zip_uint64_t> index = package.find(rel->target);
        if (!index) throw FormatError(u"xlsx 文件缺少工作表：%1"_s.arg(sheet.name));
        if (!out.isEmpty()) out += u'\n';
        out += u"[表："_s + sheet.name + u"]\n"_s;
        SheetWriter writer(out, strings, kinds, book.date1904);
        streamPart(package, *index, canceled, writer);
    }
    return out;
}

}  // namespace

// extractXlsx of bill_file.h: the text into `out`, empty when `canceled` stopped the reading.
extern "C" Q_DECL_EXPORT void mossExtractXlsx(const QByteArray* bytes, const std::function<bool()>* canceled,
                                              QString* out) {
    try {
        *out = extract(*bytes, *canceled);
    } catch (const Stopped&) {
        out->clear();
    }
}
