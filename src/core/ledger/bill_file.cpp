/*
 * Turns a bill file on disk into text or base64 that can be handed on. An XLSX is opened from
 * memory as a zip package, the workbook is found through the package's relationship parts, and its
 * shared strings and cell formats are loaded before the sheets, whose cells refer to both by
 * index. Each sheet is then streamed through a small state machine that writes tab-separated rows
 * under a heading line. Plain text is decoded by trying encodings in turn, and other formats pass
 * through as base64. The disk read runs on a worker thread and reports errors and cancellation as
 * outcomes, while the XLSX code underneath signals them by throwing.
 */
#include "core/ledger/bill_file.h"

#include "base/app_error.h"

#include <zip.h>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QPromise>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QtConcurrent>
#include <charconv>
#include <cmath>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// ---- the archive ----

// An XLSX package opened from memory with libzip; entries are read in pieces.
class Package {
public:
    // The zip source refers to the caller's bytes without copying or owning them (the 0 argument),
    // so the byte array must outlive the Package. Throws FormatError when the bytes do not open as
    // an archive.
    explicit Package(const QByteArray& bytes) {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source =
            zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
        if (source) {
            zip_ = zip_open_from_source(source, ZIP_RDONLY, &error);
            // A successful open takes ownership of the source; after a failed one it is still ours
            // to free.
            if (!zip_) zip_source_free(source);
        }
        // The message belongs to the error object, so it is copied before zip_error_fini releases
        // it.
        const QString why = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        if (!zip_) throw FormatError(u"不是有效的 xlsx 文件（无法打开压缩包：%1）"_s.arg(why));
    }
    // Discard closes the archive without writing anything back, which suits a read-only package.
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

private:
    zip_t* zip_ = nullptr;
};

using Canceled = std::function<bool()>;

// The work was stopped from outside; not a failure of the file.
struct Stopped {};

// Counts unpacked bytes. It is also the step between two checks for cancellation, so a larger
// piece makes a stop slower to take effect.
constexpr zip_uint64_t kPieceBytes = 64 * 1024;

// Feeds one part of the package through a streaming XML reader, a piece at a time, handing every
// token to `onToken`. Only the piece being read and the reader's small buffer are held.
template <class OnToken>
void streamXml(const Package& package, zip_uint64_t index, const Canceled& canceled, OnToken&& onToken) {
    // Opens by index, so callers look the part up with Package::find first and decide for
    // themselves what a missing part means.
    zip_file_t* file = zip_fopen_index(package.handle(), index, 0);
    if (!file) throw FormatError(u"xlsx 文件内容无法读取"_s);
    // Closes the entry on every way out, including exceptions thrown by `onToken`. It goes before
    // the Package that owns the archive, because the caller still holds that one.
    struct Closer {
        zip_file_t* f;
        ~Closer() { zip_fclose(f); }
    } closer{file};

    QXmlStreamReader xml;
    // Left uninitialised because zip_fread fills it and only the first `n` bytes are passed on.
    QByteArray piece(qsizetype(kPieceBytes), Qt::Uninitialized);
    bool atEnd = false;
    for (;;) {
        // Drains the tokens of what has been fed so far. On the first pass nothing has been fed,
        // so the reader reports a premature end at once and the loop goes on to fetch the first
        // piece.
        while (!xml.atEnd()) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            if (token == QXmlStreamReader::Invalid) break;
            onToken(xml, token);
        }
        if (xml.atEnd() && !xml.hasError()) return;
        // A premature end is the one error that more data can cure: the reader resumes where it
        // stopped after addData. Other errors are final, and so is a premature end once the entry
        // has been read out.
        if (xml.error() != QXmlStreamReader::PrematureEndOfDocumentError || atEnd)
            throw FormatError(u"xlsx 文件的 XML 无法解析：%1"_s.arg(xml.errorString()));
        if (canceled && canceled()) throw Stopped{};
        const zip_int64_t n = zip_fread(file, piece.data(), kPieceBytes);
        if (n < 0) throw FormatError(u"xlsx 文件内容无法解压"_s);
        if (n == 0) {
            atEnd = true;
            // Lets the reader report the document as cut short.
            xml.addData(QByteArray());
            continue;
        }
        // Deep-copies the bytes, as `piece` is overwritten by the next read. A token cut by the
        // piece's edge is completed by the next one, and text may reach `onToken` in several
        // Characters tokens, so handlers must append rather than assign.
        xml.addData(QByteArray(piece.constData(), qsizetype(n)));
    }
}

// ---- package paths ----

// The folder of a part ("xl/" for "xl/workbook.xml").
QString folderOf(const QString& part) {
    // The slash is kept so that a relative name can be appended directly; a part in the package
    // root gives an empty folder.
    const qsizetype slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash + 1);
}

// A relationship's target as a part name: absolute targets from the package root, relative ones
// from the folder of the part that refers to them, with "." and ".." resolved.
QString resolveTarget(const QString& folder, QString target) {
    // Zip entry names use forward slashes and have no leading one, and the result has to match
    // them in Package::find. With folder "xl/", "worksheets/sheet1.xml" gives
    // "xl/worksheets/sheet1.xml", "/xl/styles.xml" gives "xl/styles.xml" and "../a.xml" gives
    // "a.xml".
    target.replace(u'\\', u'/');
    const QString joined = target.startsWith(u'/') ? target.mid(1) : folder + target;
    QStringList parts;
    for (const QString& segment : joined.split(u'/', Qt::SkipEmptyParts)) {
        if (segment == "."_L1) continue;
        if (segment == ".."_L1) {
            // A ".." above the package root is dropped, so the result stays a name inside the
            // package.
            if (!parts.isEmpty()) parts.removeLast();
            continue;
        }
        parts << segment;
    }
    return parts.join(u'/');
}

// `type` is the full type URI, to be compared through typeIs; `target` is already resolved to a
// part name.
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
        // An external target is an address outside the package, so it can't be looked up as a
        // part.
        if (attributes.value("TargetMode"_L1) == "External"_L1) return;
        rels.insert(attributes.value("Id"_L1).toString(),
                    {attributes.value("Type"_L1).toString(),
                     resolveTarget(folder, attributes.value("Target"_L1).toString())});
    });
    return rels;
}

// Compares only the last segment of the type URI, since the transitional and strict forms of the
// format differ in what comes before it. The slash makes the whole segment count, not just its
// ending.
bool typeIs(const QString& type, QLatin1StringView last) {
    return type.endsWith(u'/' + QString(last));
}

// ---- workbook, shared strings, styles ----

struct SheetRef {
    QString name;
    // Key into the workbook's relationships, which lead to the sheet's part. Stays empty when the
    // element has no such attribute, and extract then finds no relationship and passes the sheet
    // over.
    QString relId;
};

// Sheets keep the order of the workbook part, which becomes their order in the extracted text.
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
            // Attributes are told apart by namespace rather than by the prefix "r", because a
            // writer may bind another prefix to the relationships namespace.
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

// Cells name a shared string by its position, so each "si" element must add exactly one entry,
// even an empty one. The runs of a rich text are several "t" elements in one item and are joined:
// "ab" and "cd" give "abcd".
std::vector<QString> readSharedStrings(const Package& package, zip_uint64_t index, const Canceled& canceled) {
    std::vector<QString> strings;
    QString current;
    bool inItem = false, inText = false, inPhonetic = false;
    streamXml(package, index, canceled, [&](QXmlStreamReader& xml, QXmlStreamReader::TokenType token) {
        switch (token) {
            case QXmlStreamReader::StartElement: {
                const QStringView name = xml.name();
                if (name == "si"_L1) {
                    inItem = true;
                    current.clear();
                } else if (name == "rPh"_L1) {
                    inPhonetic = true;
                } else if (name == "t"_L1) {
                    // Text inside "rPh" is a reading aid for the characters next to it; taking it
                    // in would repeat the word in its phonetic form.
                    inText = inItem && !inPhonetic;
                }
                break;
            }
            case QXmlStreamReader::EndElement: {
                const QStringView name = xml.name();
                if (name == "si"_L1) {
                    strings.push_back(current);
                    inItem = false;
                } else if (name == "rPh"_L1) {
                    inPhonetic = false;
                } else if (name == "t"_L1) {
                    inText = false;
                }
                break;
            }
            case QXmlStreamReader::Characters:
                if (inText) current += xml.text();
                break;
            default:
                break;
        }
    });
    return strings;
}

// How a cell's number reads, by its number format.
enum class NumberKind : quint8 { number, date, time };

// The built-in formats (ECMA-376 and the Chinese locale's ids 27-58) that show dates or times.
NumberKind builtinKind(int id) {
    // Has to come before the date test, because 55 and 56 also lie in that test's range 50-58.
    if ((id >= 18 && id <= 21) || (id >= 32 && id <= 35) || (id >= 45 && id <= 47) || id == 55 || id == 56)
        return NumberKind::time;
    // 22 shows a date together with a time. It counts as a date, since appendDate writes the time
    // as well while appendTime would lose the day.
    if ((id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 31) || id == 36 || (id >= 50 && id <= 58))
        return NumberKind::date;
    return NumberKind::number;
}

// A custom format code's kind: its first section, without quoted text, escapes, colours and
// locales; digit placeholders make it a number; y, d or e (the era year) a date, h or s a time,
// and a lone m (month names) a date.
NumberKind customKind(const QString& code) {
    // Gathers the characters that carry meaning, in lower case. `yyyy"年"m` leaves "yyyym", a date;
    // `0.00"h"` leaves "0.00", a number, because the quoted h is only a label; `[h]:mm` leaves
    // "h:mm", a time.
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
            // An unclosed bracket ends the scan, and what was gathered before it decides.
            if (close < 0) break;
            const QString inner = code.mid(i + 1, close - i - 1).toLower();
            // [h], [mm], [ss]: elapsed time.
            if (!inner.isEmpty() && (inner.at(0) == u'h' || inner.at(0) == u'm' || inner.at(0) == u's'))
                bare += inner.at(0) == u'm' ? u's' : inner.at(0);
            i = close;
        } else if (c == u';') {
            // Later sections format negative numbers, zero and text; the first one is enough to
            // tell the kind.
            break;
        } else {
            bare += c.toLower();
        }
    }
    // Must precede the letter tests: "general" contains an "e", which would otherwise pass for the
    // era year.
    if (bare.contains("general"_L1)) return NumberKind::number;
    // The "m" of the am/pm marker is no month, so the markers go before single letters are looked
    // for.
    bare.remove("am/pm"_L1).remove("a/p"_L1).remove(u"上午/下午"_s);
    for (const QChar c : bare)
        if (c == u'0' || c == u'#' || c == u'?') return NumberKind::number;
    // Dates are tested before times so that "yyyy-mm-dd hh:mm" is a date and keeps its day. The
    // "m" comes last because it means minutes beside an "h" or "s" and months without them.
    if (bare.contains(u'y') || bare.contains(u'd') || bare.contains(u'e')) return NumberKind::date;
    if (bare.contains(u'h') || bare.contains(u's')) return NumberKind::time;
    if (bare.contains(u'm')) return NumberKind::date;
    return NumberKind::number;
}

// The kind of each cell format (the "s" of a cell), in order.
std::vector<NumberKind> readStyles(const Package& package, zip_uint64_t index, const Canceled& canceled) {
    // Filled before it is needed: the number formats stand ahead of the cell formats in a styles
    // part.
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
                // A format declared in the file wins over the built-in meaning of the same id. A
                // missing or unreadable id reads as 0, a plain number.
                kinds.push_back(custom.contains(id) ? custom.value(id) : builtinKind(id));
            }
        } else if (token == QXmlStreamReader::EndElement && xml.name() == "cellXfs"_L1) {
            inCellFormats = false;
        }
    });
    return kinds;
}

// ---- cell texts ----

void appendTwo(QString& out, int value) {
    out += QChar(u'0' + value / 10);
    out += QChar(u'0' + value % 10);
}

// The number as Excel's serial date, ISO-8601 with milliseconds, the wall-clock time taken as
// UTC; false when it is no date (negative, or past the year 9999).
bool appendDate(QString& out, double serial, bool date1904) {
    // Also rejects infinities and NaN, which llround can't convert. All rejections come before the
    // first append, so `out` is untouched on false and writeNumber can fall back to the plain
    // number.
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466.0) return false;
    // Rounding to whole milliseconds before splitting lets a fraction just short of midnight carry
    // into the next day. Serial 45292.5 gives 45292 days and 43200000 ms, written as
    // "2024-01-01T12:00:00.000Z".
    const qint64 totalMs = std::llround(serial * 86400000.0);
    qint64 days = totalMs / 86400000;
    qint64 ms = totalMs % 86400000;
    QDate day;
    if (date1904) {
        // In this date system serial 0 is the first day itself, and no leap day has to be
        // corrected.
        day = QDate(1904, 1, 1).addDays(days);
    } else {
        // Serial 1 is 1900-01-01, and 60 stands for the 29 February 1900 that Excel counts but
        // the calendar never had.
        day = days < 60 ? QDate(1899, 12, 31).addDays(days) : QDate(1899, 12, 30).addDays(days);
    }
    // Still needed after the range check above: the 1904 system starts about four years later, so
    // large serials that passed can end up beyond 9999.
    if (!day.isValid() || day.year() > 9999) return false;
    out += QString::number(day.year()).rightJustified(4, u'0');
    out += u'-';
    appendTwo(out, day.month());
    out += u'-';
    appendTwo(out, day.day());
    out += u'T';
    appendTwo(out, int(ms / 3600000));
    out += u':';
    appendTwo(out, int(ms / 60000 % 60));
    out += u':';
    appendTwo(out, int(ms / 1000 % 60));
    out += u'.';
    const int millis = int(ms % 1000);
    out += QChar(u'0' + millis / 100);
    appendTwo(out, millis % 100);
    out += u'Z';
    return true;
}

// The time of day of a serial number, "HH:MM:SS", rounded to the second.
void appendTime(QString& out, double serial) {
    // Only the part after the whole days counts: 1.75 gives 0.75, written as "18:00:00". floor
    // keeps the fraction non-negative for negative serials too, so -0.25 also gives 0.75.
    double fraction = serial - std::floor(serial);
    // The remainder catches a fraction that rounds up to a full 86400 seconds; it becomes
    // "00:00:00" rather than "24:00:00".
    qint64 seconds = std::llround(fraction * 86400.0) % 86400;
    appendTwo(out, int(seconds / 3600));
    out += u':';
    appendTwo(out, int(seconds / 60 % 60));
    out += u':';
    appendTwo(out, int(seconds % 60));
}

// The shortest text that reads back to the same double, whole values with ".0"; exponent form
// below 1e-6 and from 1e21 on ("1.5e-7", "1e+21").
void appendDouble(QString& out, double value) {
    // The shortest round-trip digits come in scientific form ("1.2345e+20"); the fixed form is
    // laid out from them, since a fixed to_chars writes every digit of a large whole value.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view text(buffer, size_t(result.ptr - buffer));
    const size_t e = text.find('e');
    const bool negative = text.front() == '-';
    // The significant digits without sign and point; together with `exponent` they describe the
    // whole value. 1234.5 comes as "1.2345e+03" and gives "12345" and 3.
    std::string digits;
    for (const char c : text.substr(negative ? 1 : 0, e - (negative ? 1 : 0)))
        if (c != '.') digits += c;
    int exponent = 0;
    // from_chars accepts a minus sign but not a plus, so a plus is stepped over.
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);

    const double magnitude = std::fabs(value);
    if (value != 0 && (magnitude < 1e-6 || magnitude >= 1e21)) {
        // Keeps sign, digits and the "e", then writes the exponent anew, because to_chars pads it
        // to two digits: "1.5e-07" becomes "1.5e-7".
        out += QLatin1StringView(text.data(), qsizetype(e + 1));
        out += QChar(exponent < 0 ? u'-' : u'+');
        out += QString::number(std::abs(exponent));
        return;
    }
    if (negative) out += u'-';
    if (value == 0) {
        out += "0.0"_L1;
    } else if (exponent < 0) {
        out += "0."_L1;
        // The point stands before the first digit at exponent -1, and each step below adds a zero:
        // 0.0012 has digits "12" and exponent -3, so two zeros go in between.
        out += QString(-exponent - 1, u'0');
        out += QLatin1StringView(digits.data(), qsizetype(digits.size()));
    } else {
        // Number of digits before the point. 1200 has digits "12" and exponent 3, so `whole` is 4,
        // two zeros are added and "1200.0" results; 1234.5 is split after four digits.
        const size_t whole = size_t(exponent) + 1;
        if (digits.size() <= whole) {
            out += QLatin1StringView(digits.data(), qsizetype(digits.size()));
            out += QString(qsizetype(whole - digits.size()), u'0');
            out += ".0"_L1;
        } else {
            out += QLatin1StringView(digits.data(), qsizetype(whole));
            out += u'.';
            out += QLatin1StringView(digits.data() + whole, qsizetype(digits.size() - whole));
        }
    }
}

// An optional sign followed by at least one ASCII digit. Empty text, a sign alone, a point or an
// exponent make it false.
bool isWholeLiteral(QStringView text) {
    qsizetype i = (!text.isEmpty() && (text.front() == u'-' || text.front() == u'+')) ? 1 : 0;
    if (i == text.size()) return false;
    for (; i < text.size(); ++i)
        if (text.at(i) < u'0' || text.at(i) > u'9') return false;
    return true;
}

// A numeric cell as written in the sheet: whole literals in decimal, other numbers through
// appendDouble, anything unreadable as it stands.
void appendNumber(QString& out, QStringView value) {
    bool ok = false;
    if (isWholeLiteral(value)) {
        // Going through an integer keeps long numbers exact where a double would round them, and
        // drops a plus sign and leading zeros: "007" gives "7". A literal too large for 64 bits
        // fails here and continues as a double.
        const qint64 whole = value.toLongLong(&ok);
        if (ok) {
            out += QString::number(whole);
            return;
        }
    }
    const double number = value.toDouble(&ok);
    if (ok)
        appendDouble(out, number);
    else
        out += value;
}

// A date cell of type "d" (ISO-8601 text) in the form of the other dates.
void appendIsoDate(QString& out, QStringView value) {
    // Text that holds only a day stands for its midnight. "2024-03-05T08:30:00+08:00" becomes
    // "2024-03-05T08:30:00.000Z", and text that is no date is written unchanged.
    QDateTime at = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    if (!at.isValid()) {
        const QDate day = QDate::fromString(value.toString(), Qt::ISODate);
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

class SheetWriter {
public:
    // Holds references only, so the output, the strings and the formats must outlive the writer.
    // `out` already carries the earlier sheets when a later one starts.
    SheetWriter(QString& out, const std::vector<QString>& strings, const std::vector<NumberKind>& kinds,
                bool date1904)
        : out_(out), strings_(strings), kinds_(kinds), date1904_(date1904) {}

    // Expects the tokens of one worksheet in document order. Text counts only inside a cell's "v"
    // or inline "t" element, so a formula's source is passed over and its stored result is taken.
    void token(QXmlStreamReader& xml, QXmlStreamReader::TokenType token) {
        switch (token) {
            case QXmlStreamReader::StartElement:
                start(xml);
                break;
            case QXmlStreamReader::EndElement:
                end(xml.name());
                break;
            case QXmlStreamReader::Characters:
                if (inValue_)
                    value_ += xml.text();
                else if (inInlineText_ && !inPhonetic_)
                    value_ += xml.text();
                break;
            default:
                break;
        }
    }

private:
    enum class CellType : quint8 { number, shared, inlineText, formulaText, boolean, error, isoDate };

    void start(QXmlStreamReader& xml) {
        const QStringView name = xml.name();
        if (name == "c"_L1) {
            inCell_ = true;
            value_.clear();
            // Type and style are optional attributes, so both go back to their defaults here;
            // otherwise a cell without them would inherit those of the cell before.
            type_ = CellType::number;
            style_ = 0;
            for (const QXmlStreamAttribute& attribute : xml.attributes()) {
                const QStringView key = attribute.name();
                if (key == "t"_L1)
                    type_ = typeOf(attribute.value());
                else if (key == "s"_L1)
                    style_ = attribute.value().toInt();
            }
        } else if (!inCell_) {
            if (name == "row"_L1) rowHasCell_ = false;
        } else if (name == "v"_L1) {
            inValue_ = true;
        } else if (name == "is"_L1) {
            inInline_ = true;
        } else if (name == "rPh"_L1) {
            inPhonetic_ = true;
        } else if (name == "t"_L1 && inInline_) {
            inInlineText_ = true;
        }
    }

    void end(QStringView name) {
        if (name == "c"_L1) {
            // The cell is written only at its end tag, when type, style and the full text are
            // known.
            inCell_ = inValue_ = inInline_ = inInlineText_ = inPhonetic_ = false;
            writeCell();
        } else if (name == "row"_L1) {
            // A row in which no cell gave text leaves no line at all.
            if (rowHasCell_) out_ += u'\n';
            rowHasCell_ = false;
            // Measures the text of all sheets so far, not of this one alone. As it runs at row
            // ends, the text can pass the limit by one row before the import stops.
            if (out_.size() > kMaxBillTextChars) throw FormatError(u"表格内容过多，请拆分后导入"_s);
        } else if (name == "v"_L1) {
            inValue_ = false;
        } else if (name == "is"_L1) {
            inInline_ = false;
        } else if (name == "rPh"_L1) {
            inPhonetic_ = false;
        } else if (name == "t"_L1) {
            inInlineText_ = false;
        }
    }

    static CellType typeOf(QStringView t) {
        if (t == "s"_L1) return CellType::shared;
        if (t == "inlineStr"_L1) return CellType::inlineText;
        if (t == "str"_L1) return CellType::formulaText;
        if (t == "b"_L1) return CellType::boolean;
        if (t == "e"_L1) return CellType::error;
        if (t == "d"_L1) return CellType::isoDate;
        // Covers "n", a missing type and unknown ones. Unknown content does no harm as a number,
        // because appendNumber writes what it can't read unchanged.
        return CellType::number;
    }

    void writeCell() {
        const QStringView raw = QStringView(value_).trimmed();
        // Cells that carry only formatting end here and leave no tab either, so the fields of a
        // line are the filled cells in order, not fixed columns: a row with only A and C filled
        // gives two fields.
        if (raw.isEmpty()) return;
        cell_.clear();
        switch (type_) {
            case CellType::shared: {
                bool ok = false;
                const qint64 index = raw.toLongLong(&ok);
                // A bad index fails the whole file rather than losing a cell silently. The same
                // happens to any shared cell when the workbook has no shared strings part, as the
                // list is then empty.
                if (!ok || index < 0 || index >= qint64(strings_.size()))
                    throw FormatError(u"xlsx 文件的共享字符串编号无效"_s);
                cell_ = strings_[size_t(index)];
                break;
            }
            case CellType::inlineText:
            case CellType::formulaText:
            case CellType::error:
                // Takes the stored text itself; for an error cell that is its code, such as
                // "#N/A".
                cell_ = value_;
                break;
            case CellType::boolean:
                cell_ = (raw == "1"_L1 || raw == "true"_L1) ? u"true"_s : u"false"_s;
                break;
            case CellType::isoDate:
                appendIsoDate(cell_, raw);
                break;
            case CellType::number:
                writeNumber(raw);
                break;
        }
        // Checked again after formatting, since a shared string can be empty or blank although its
        // index was not.
        const QStringView text = QStringView(cell_).trimmed();
        if (text.isEmpty()) return;
        if (rowHasCell_) out_ += u'\t';
        out_ += text;
        rowHasCell_ = true;
    }

    // The cell's style picks the form: 0.5 gives "12:00:00" under a time format, "0.5" under a
    // number format. A style outside the list, or a workbook without styles, means a plain number.
    void writeNumber(QStringView raw) {
        const NumberKind kind =
            style_ >= 0 && size_t(style_) < kinds_.size() ? kinds_[size_t(style_)] : NumberKind::number;
        if (kind != NumberKind::number) {
            bool ok = false;
            const double serial = raw.toDouble(&ok);
            if (ok) {
                if (kind == NumberKind::time) {
                    appendTime(cell_, serial);
                    return;
                }
                // A serial that is no valid date, such as -3 in a date cell, falls through and is
                // written as the number it is.
                if (appendDate(cell_, serial, date1904_)) return;
            }
        }
        appendNumber(cell_, raw);
    }

    QString& out_;
    const std::vector<QString>& strings_;
    const std::vector<NumberKind>& kinds_;
    const bool date1904_;

    // `value_` gathers the raw text of the current cell over several tokens; `cell_` holds its
    // formatted form.
    QString value_;
    QString cell_;
    CellType type_ = CellType::number;
    int style_ = 0;
    bool inCell_ = false, inValue_ = false, inInline_ = false, inInlineText_ = false, inPhonetic_ = false;
    // Whether the current row has already written a cell: decides on the tab before the next one
    // and on the line break at the row's end.
    bool rowHasCell_ = false;
};

// Throws FormatError when a part it needs is missing or unreadable, and Stopped when `canceled`
// says so. A workbook without worksheets gives an empty text.
QString extract(const QByteArray& bytes, const Canceled& canceled) {
    const Package package(bytes);

    // The usual place, used when the package's own relationships don't name the workbook.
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
    // Runs before any sheet, as cells can't be written without these lists. The hash has no fixed
    // order, which doesn't matter because the two readers are independent of each other.
    for (const Relationship& rel : rels) {
        const std::optional<zip_uint64_t> index = package.find(rel.target);
        // A missing part is tolerated here: without styles, dates come out as plain numbers, and
        // missing strings matter only once a cell refers to one.
        if (!index) continue;
        if (typeIs(rel.type, "sharedStrings"_L1))
            strings = readSharedStrings(package, *index, canceled);
        else if (typeIs(rel.type, "styles"_L1))
            kinds = readStyles(package, *index, canceled);
    }

    QString out;
    for (const SheetRef& sheet : book.sheets) {
        const auto rel = rels.constFind(sheet.relId);
        // Passes over entries that are no worksheets, such as chart sheets, and those whose
        // relationship is unknown.
        if (rel == rels.cend() || !typeIs(rel->type, "worksheet"_L1)) continue;
        const std::optional<zip_uint64_t> index = package.find(rel->target);
        if (!index) throw FormatError(u"xlsx 文件缺少工作表：%1"_s.arg(sheet.name));
        // Rows already end with a line break, so this one leaves an empty line between two sheets.
        if (!out.isEmpty()) out += u'\n';
        out += u"[表："_s + sheet.name + u"]\n"_s;
        // A new writer for each sheet, so no cell or row state carries over from the one before.
        SheetWriter writer(out, strings, kinds, book.date1904);
        streamXml(package, *index, canceled,
                  [&writer](QXmlStreamReader& xml, QXmlStreamReader::TokenType token) {
                      writer.token(xml, token);
                  });
    }
    return out;
}

}  // namespace

// Looks at the name alone, without case and without opening the file: "Bill.XLSX" gives "xlsx".
// None means the ending is not one of the three.
std::optional<QString> billFileFormatOf(const QString& fileName) {
    const QString lower = fileName.toLower();
    if (lower.endsWith(".xlsx"_L1)) return u"xlsx"_s;
    if (lower.endsWith(".xls"_L1)) return u"xls"_s;
    if (lower.endsWith(".txt"_L1)) return u"txt"_s;
    return std::nullopt;
}

// Goes from the strictest encoding to the loosest. UTF-8 comes first because text in another
// encoding rarely happens to be valid UTF-8, while UTF-8 bytes can often be read as GBK without an
// error.
QString decodeText(const QByteArray& bytes) {
    // Both decoders drop a byte-order mark at the start.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    // Asked only after the assignment above, because decode() returns a lazy result and the
    // conversion happens when it becomes a QString.
    if (!utf8.hasError()) return text;
    QStringDecoder gbk("GBK");
    // Whether GBK is available depends on how Qt was built; without it the last resort follows
    // directly.
    if (gbk.isValid()) {
        text = gbk.decode(bytes);
        if (!gbk.hasError()) return text;
    }
    // Can't fail, since each byte maps to one character; text in an unknown encoding may come out
    // garbled, but its ASCII part stays readable.
    return QString::fromLatin1(bytes);
}

// A stop gives an empty string, the same as a workbook without worksheets, so a caller that must
// tell them apart has to ask its own `canceled`. FormatError passes through. An empty function is
// allowed and means the work can't be stopped.
QString extractXlsx(const QByteArray& bytes, const std::function<bool()>& canceled) {
    try {
        return extract(bytes, canceled);
    } catch (const Stopped&) {
        return QString();
    }
}

// Path and format move into the task, so the caller's strings need not outlive the call. Trouble
// with the file arrives as an outcome in the result rather than as an exception from the future.
QFuture<BillFileRead> readBillFile(QString path, QString format) {
    return QtConcurrent::run(
        [](QPromise<BillFileRead>& promise, const QString& path, const QString& format) {
            BillFileRead read;
            const auto canceled = [&promise] { return promise.isCanceled(); };
            try {
                const QFileInfo info(path);
                if (!info.exists()) throw AppError(u"文件不存在：%1"_s.arg(path));
                // Tested before reading, so an oversized file is never loaded into memory.
                if (info.size() > kMaxBillFileBytes) {
                    read.outcome = BillFileRead::Outcome::tooLarge;
                    promise.addResult(read);
                    return;
                }
                QFile file(path);
                if (!file.open(QIODevice::ReadOnly)) throw AppError(file.errorString());
                const QByteArray bytes = file.readAll();
                // readAll has no error return of its own: a failed read looks like a short or
                // empty file, so the device is asked before the bytes are judged.
                if (file.error() != QFileDevice::NoError) throw AppError(file.errorString());
                file.close();
                if (bytes.isEmpty()) {
                    read.outcome = BillFileRead::Outcome::empty;
                } else if (format == "txt"_L1) {
                    read = {BillFileRead::Outcome::read, decodeText(bytes), u"text"_s, {}};
                } else if (format == "xlsx"_L1) {
                    // Calls extract rather than extractXlsx, so that a stop arrives as Stopped and
                    // gets its own outcome instead of passing for an empty text.
                    read = {BillFileRead::Outcome::read, extract(bytes, canceled), u"text"_s, {}};
                } else {
                    // Formats without a reader here, "xls" among them, go on as their raw bytes in
                    // base64, marked as such so the receiver knows to decode them.
                    read = {
                        BillFileRead::Outcome::read, QString::fromLatin1(bytes.toBase64()), u"base64"_s, {}};
                }
            } catch (const Stopped&) {
                // Stopped needs its own handler because it doesn't derive from std::exception; it
                // also keeps a cancellation from being reported as a failure.
                read = {BillFileRead::Outcome::canceled, {}, {}, {}};
            } catch (const std::exception& e) {
                read = {BillFileRead::Outcome::failed, {}, {}, errorText(e)};
            }
            // Only the XLSX path looks for cancellation while it works. This covers the other
            // formats and a stop that came after the last piece was read.
            if (canceled()) read = {BillFileRead::Outcome::canceled, {}, {}, {}};
            promise.addResult(read);
        },
        std::move(path), std::move(format));
}
