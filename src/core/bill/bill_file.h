#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <functional>
#include <optional>
#include <string>

// Bill files for import: which files are taken, how one is read into the text (or Base64) that
// the service analyses, and the two readers behind it, a text decoder and a spreadsheet reader.

// The largest bill file taken, in bytes (100 MiB; exactly this many is still taken).
inline constexpr qint64 kMaxBillFileBytes = 104857600;

// The format of a bill file by its name, compared without case: "xlsx", "xls" or "txt"; none for
// any other ending.
std::optional<QString> billFileFormatOf(const QString& fileName);

// What reading a bill file came to.
struct BillFileRead {
    enum class Outcome {
        read,      // content and encoding are set
        tooLarge,  // longer than kMaxBillFileBytes; nothing was read
        empty,     // no bytes
        failed,    // it could not be read or decoded; `error` says why
        canceled,  // the reader was stopped before it finished
    };
    Outcome outcome = Outcome::failed;
    // The text of a workbook or a text file, or the Base64 of an old Excel file, in UTF-8, as the
    // request carries it (made on the worker, so the event loop never converts a large one).
    std::string content;
    // "text" or "base64".
    QString encoding;
    QString error;
};

// Reads the file at `path` as a bill of `format` ("xlsx", "xls" or "txt") on a worker thread:
// the size first, then the whole file, then its text (decodeText for txt, extractXlsx for xlsx) or
// its standard Base64 (xls). Never throws; a failure is an outcome. Cancelling the future stops a
// workbook's extraction between two pieces of the file; the caller keeps the future and waits for
// it before it goes away.
QFuture<BillFileRead> readBillFile(QString path, QString format);

// The text of a text file: after a UTF-16 byte-order mark (either order) the bytes as UTF-16;
// otherwise as strict UTF-8, else as GBK, else as Latin-1 (one character per byte). A byte-order
// mark at the start is not part of the text. Throws FormatError for UTF-16 that does not decode
// and for bytes that hold a NUL without such a mark (an encoding none of these reads).
QString decodeText(const QByteArray& bytes);

// The text of an XLSX workbook, read as a stream (no sheet is ever held whole). For each
// worksheet in the workbook's order: "\n" when something was written already, then "[表：" + its
// name + "]\n", then one line per row that has a non-empty cell: the row's cell texts, each
// trimmed, each in its column: a TAB between two columns, so a cell that is empty (or missing)
// between two with text is an empty field, and the row's first text has a TAB before it for each
// column before its own; empty cells after the row's last text give nothing. Then "\n" (a TAB or
// line break inside a cell is written as a blank). Each such row stands on the line of its row number
// after the sheet's line: an empty row (or a missing one) before it gives an empty line, so the
// service names a row by the number the user sees in the sheet; empty rows after the last one
// with content give nothing. Cell texts: text as it stands (rich text runs
// joined, phonetic guides left out); whole numbers in decimal; other numbers in the shortest form
// that reads back to the same double, whole ones with ".0"; dates and date-times as ISO-8601 UTC
// with milliseconds ("2024-03-05T12:30:00.000Z", the workbook's wall-clock time taken as UTC);
// times "HH:MM:SS"; booleans "true" or "false"; errors as their code ("#N/A"); a formula by its
// cached value (nothing when it has none).
//
// Throws FormatError when the bytes are not a readable workbook or its text would exceed
// kMaxBillTextChars. `canceled`, when given, is asked between pieces of the file; once it answers
// true the extraction stops and gives an empty text.
QString extractXlsx(const QByteArray& bytes, const std::function<bool()>& canceled = {});

// The longest text a workbook may give (it guards against a small archive that unpacks to an
// endless sheet).
inline constexpr qsizetype kMaxBillTextChars = 64 * 1024 * 1024;
