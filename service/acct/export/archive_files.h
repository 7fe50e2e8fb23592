#pragma once

#include "base/money.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <variant>
#include <vector>

// The files of an archive package: a workbook of the books (libxlsxwriter) and the ZIP of every
// file (libzip), written straight to disk, never held whole in memory.
namespace archive_files {

// A cell: text, or an amount, written as a number rounded to the cent (its exact decimal value, not
// the nearest double's digits) and shown with two decimals.
using Cell = std::variant<QString, Money>;

struct Sheet {
    QString name;
    QStringList headings;
    std::vector<std::vector<Cell>> rows;
};

// Writes the sheets to `path`; false when the workbook could not be written. Once it is written,
// its sheets' XML is held while their amounts are set to their exact values.
bool writeWorkbook(const QString& path, const std::vector<Sheet>& sheets);

// The SHA-256 (hex) of a sheet's content as a reader finds it: the headings, then each row, its
// filled cells (texts trimmed, amounts with two decimals) between tabs, each line ended by a line
// break. Listed in the package's manifest, so each sheet can be checked on its own once read back.
QString sheetDigest(const Sheet& sheet);

struct ZipEntry {
    // The entry's name inside the archive (sanitised by entryNames()).
    QString name;
    // The file on disk.
    QString source;
    // Stored as it is (pictures and PDFs compress no further), else deflated.
    bool store = false;
};

// Names safe to unpack anywhere: "\\" as "/", no empty, "." or ".." parts, no leading "/" or drive,
// control characters and < > : " | ? * made "_", at most 200 characters; a name taken before gets
// " (2)", " (3)" … before its extension. Same order as given.
QStringList entryNames(const QStringList& names);

// Writes the entries (names already made safe) to a new ZIP at `path`; false when it failed.
bool writeZip(const QString& path, const std::vector<ZipEntry>& entries);

}  // namespace archive_files
