/*
 * Writes workbooks and ZIP archives to disk, computes a digest of a sheet's content and turns
 * given names into distinct entry names. A workbook takes two passes: libxlsxwriter writes the
 * file, then writeExactNumbers opens it as a ZIP and replaces each worksheet's XML with one that
 * holds the amounts as exact decimal text. The passes are tied together only by position, so the
 * amounts have to be collected in the order in which sheets and cells are written. writeZip stores
 * names as it gets them; cleaning them and keeping them apart is left to entryNames.
 */
#include "service/acct/export/archive_files.h"

#include "base/xlsx_exact_numbers.h"

#include <xlsxwriter.h>
#include <zip.h>
#include <zlib.h>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

namespace archive_files {

namespace {

// A worksheet's text deflated here (zlib, fastest level) and handed to libzip as already
// compressed, which it then writes as it is: libzip's own deflate of the text takes several times
// as long.
struct DeflatedEntry {
    QByteArray deflated;
    // Length and CRC of the text before compression, which is what a ZIP entry records beside the
    // compressed length.
    zip_uint64_t size = 0;
    zip_uint32_t crc = 0;
    // How many of the deflated bytes have been read since the source was last opened.
    qsizetype at = 0;
};

std::unique_ptr<DeflatedEntry> deflated(const QByteArray& text) {
    // zlib counts its input in a uInt, and the text goes in as one piece, so a longer one is
    // refused instead of having its length cut.
    if (text.size() > qsizetype(std::numeric_limits<uInt>::max())) return nullptr;
    auto entry = std::make_unique<DeflatedEntry>();
    entry->size = zip_uint64_t(text.size());
    entry->crc =
        zip_uint32_t(crc32_z(0, reinterpret_cast<const Bytef*>(text.constData()), size_t(text.size())));
    // The zeroed stream leaves the allocator fields null, which tells zlib to use its own.
    z_stream stream{};
    // Raw deflate (no zlib header), as ZIP entries hold it.
    if (deflateInit2(&stream, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return nullptr;
    // deflateBound gives the most the output can take under the settings just made, so the single
    // deflate call below can finish without a second buffer. It has to come after deflateInit2.
    entry->deflated.resize(qsizetype(deflateBound(&stream, uLong(text.size()))));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.constData()));
    stream.avail_in = uInt(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(entry->deflated.data());
    stream.avail_out = uInt(entry->deflated.size());
    const int done = deflate(&stream, Z_FINISH);
    // avail_out is the room left over, so a buffer of 1000 bytes with 400 left is cut to the 600
    // written.
    entry->deflated.resize(entry->deflated.size() - qsizetype(stream.avail_out));
    // Runs before the result is looked at, so zlib's memory is released on failure as well.
    deflateEnd(&stream);
    if (done != Z_STREAM_END) return nullptr;
    return entry;
}

// libzip's callback for a DeflatedEntry it owns.
zip_int64_t readDeflated(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* entry = static_cast<DeflatedEntry*>(state);
    switch (command) {
        case ZIP_SOURCE_OPEN:
            // A source can be opened more than once, so each opening starts again at the first
            // byte.
            entry->at = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            // Once everything has been read the count is 0, which libzip takes as the end of the
            // data.
            const qsizetype count =
                std::min<qsizetype>(entry->deflated.size() - entry->at, qsizetype(length));
            std::memcpy(data, entry->deflated.constData() + entry->at, size_t(count));
            entry->at += count;
            return count;
        }
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* stat = static_cast<zip_stat_t*>(data);
            zip_stat_init(stat);
            // libzip looks only at the fields flagged here. Together with the deflate method
            // below, they tell it that the bytes arrive already compressed and what they unpack
            // to.
            stat->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
            stat->size = entry->size;
            stat->comp_size = zip_uint64_t(entry->deflated.size());
            stat->comp_method = ZIP_CM_DEFLATE;
            stat->crc = entry->crc;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return 2 * sizeof(int);
        case ZIP_SOURCE_FREE:
            // The last command a source gets. It ends the ownership that writeExactNumbers handed
            // over with release.
            delete entry;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            // The list ends with -1. Commands that are not named, such as seeking or writing, fall
            // to the default branch.
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                  ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            return -1;
    }
}

// Each worksheet's number values written again as their exact decimal text (`numbers[k]` for the
// k-th worksheet; see xlsxWithExactNumbers), in one pass over the archive.
bool writeExactNumbers(const QString& path, const QList<QList<QByteArray>>& numbers) {
    const QByteArray file = QFile::encodeName(path);
    int error = 0;
    zip_t* archive = zip_open(file.constData(), 0, &error);
    if (!archive) return false;
    // zip_discard drops the pending replacements and frees the archive, so the file on disk stays
    // as it was before.
    const auto fail = [archive] {
        zip_discard(archive);
        return false;
    };
    for (qsizetype k = 0; k < numbers.size(); ++k) {
        // Worksheet files count from 1, so numbers[0] belongs to xl/worksheets/sheet1.xml.
        const QByteArray entry = "xl/worksheets/sheet" + QByteArray::number(k + 1) + ".xml";
        const zip_int64_t index = zip_name_locate(archive, entry.constData(), 0);
        zip_stat_t stat;
        // One null stands for three failures: no such entry, no stat, or an entry that cannot be
        // opened. The index is tested first because a negative one must not be cast to unsigned.
        zip_file_t* in = index < 0 || zip_stat_index(archive, zip_uint64_t(index), 0, &stat) != 0
                             ? nullptr
                             : zip_fopen_index(archive, zip_uint64_t(index), 0);
        if (!in) return fail();
        QByteArray xml(qsizetype(stat.size), Qt::Uninitialized);
        const bool read = zip_fread(in, xml.data(), stat.size) == zip_int64_t(stat.size);
        zip_fclose(in);
        std::optional<QByteArray> exact = read ? xlsxWithExactNumbers(xml, numbers.at(k)) : std::nullopt;
        // The plain text is dropped as soon as the next form exists. Only the deflated bytes of
        // each sheet have to last until zip_close reads them.
        xml.clear();
        std::unique_ptr<DeflatedEntry> packed = exact ? deflated(*exact) : nullptr;
        if (!packed) return fail();
        exact.reset();
        zip_source_t* source = zip_source_function(archive, &readDeflated, packed.get());
        // Without a source the entry still belongs to packed, which frees it on return.
        if (!source) return fail();
        // The source owns the entry from here on, and frees it with itself.
        packed.release();
        if (zip_file_replace(archive, zip_uint64_t(index), source, 0) != 0) {
            // A failed replace leaves the source with the caller. Freeing it also frees the entry,
            // through ZIP_SOURCE_FREE.
            zip_source_free(source);
            return fail();
        }
    }
    // The replacements are written only now, with readDeflated called for each source. A failed
    // close leaves the archive open, so it still has to be discarded.
    if (zip_close(archive) != 0) return fail();
    return true;
}

}  // namespace

bool writeWorkbook(const QString& path, const std::vector<Sheet>& sheets) {
    const QByteArray file = path.toLocal8Bit();
    lxw_workbook* workbook = workbook_new(file.constData());
    if (!workbook) return false;
    lxw_format* bold = workbook_add_format(workbook);
    format_set_bold(bold);
    lxw_format* amount = workbook_add_format(workbook);
    format_set_num_format(amount, "0.00");
    // Each written worksheet's amounts, in the order written, as their exact text.
    QList<QList<QByteArray>> numbers;
    for (const Sheet& sheet : sheets) {
        // Excel allows at most 31 characters in a sheet name.
        const QByteArray name = sheet.name.left(31).toUtf8();
        lxw_worksheet* ws = workbook_add_worksheet(workbook, name.constData());
        // A sheet that gets no worksheet must not add a list either, or numbers[k] would no longer
        // match the k-th worksheet in the file.
        if (!ws) continue;
        QList<QByteArray>& exact = numbers.emplace_back();
        for (int c = 0; c < sheet.headings.size(); ++c) {
            worksheet_write_string(ws, 0, lxw_col_t(c), sheet.headings[c].toUtf8().constData(), bold);
            worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), c == 0 ? 14 : 18, nullptr);
        }
        lxw_row_t row = 1;
        for (const std::vector<Cell>& cells : sheet.rows) {
            for (size_t c = 0; c < cells.size(); ++c) {
                if (const Money* number = std::get_if<Money>(&cells[c])) {
                    // The cell and the exact text come from the same rounded amount. The double is
                    // only a placeholder that the second pass overwrites, so each number written
                    // needs exactly one append, in the same order.
                    const Money cents = number->roundedToCents();
                    worksheet_write_number(ws, row, lxw_col_t(c), cents.toDouble(), amount);
                    exact.append(cents.toDecimalText().toLatin1());
                } else {
                    worksheet_write_string(ws, row, lxw_col_t(c), std::get<QString>(cells[c]).toUtf8().constData(),
                                           nullptr);
                }
            }
            ++row;
        }
    }
    // Closing is what writes the file and frees the workbook, so the second pass can only start
    // after it.
    if (workbook_close(workbook) != LXW_NO_ERROR) return false;
    return writeExactNumbers(path, numbers);
}

QString sheetDigest(const Sheet& sheet) {
    // The digest is taken over plain text with tabs between cells and a line feed after each row.
    // A row of 12.5, " Rent " and an empty text goes in as 12.50, a tab and Rent; blank texts
    // leave no tab behind.
    QString text = sheet.headings.join(u'\t') + u'\n';
    for (const std::vector<Cell>& cells : sheet.rows) {
        QStringList texts;
        for (const Cell& cell : cells) {
            if (const Money* number = std::get_if<Money>(&cell)) {
                // As the workbook holds it: rounded to the cent, two decimals.
                texts.append(number->roundedToCents().toFixed(2));
            } else if (const QString trimmed = std::get<QString>(cell).trimmed(); !trimmed.isEmpty()) {
                // An empty cell holds nothing in the workbook.
                texts.append(trimmed);
            }
        }
        text += texts.join(u'\t') + u'\n';
    }
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QStringList entryNames(const QStringList& names) {
    QStringList out;
    QSet<QString> taken;
    for (const QString& given : names) {
        QString name = given;
        // Done before the split, so the parts of a Windows path are checked one by one like any
        // others.
        name.replace(u'\\', u'/');
        QStringList parts;
        // Skipping empty parts drops a leading slash, so an absolute path becomes a relative one.
        for (QString part : name.split(u'/', Qt::SkipEmptyParts)) {
            for (QChar& c : part)
                if (c.unicode() < 0x20 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'|' ||
                    c == u'?' || c == u'*')
                    c = u'_';
            // Trimming comes before the dot test, since " .. " would otherwise get past it. The
            // name "C:\..\a?.txt" ends up as "C_/a_.txt".
            part = part.trimmed();
            if (part.isEmpty() || part == u"." || part == u"..") continue;
            parts.append(part);
        }
        name = parts.join(u'/').left(200);
        if (name.isEmpty()) name = QStringLiteral("file");
        QString unique = name;
        const int slash = int(name.lastIndexOf(u'/'));
        const int dot = int(name.lastIndexOf(u'.'));
        // The dot has to stand behind the first character of the last part. A name like ".env" has
        // no extension by this test, and neither has "a.b/readme", whose dot belongs to the
        // folder.
        const bool hasExtension = dot > slash + 1;
        // Names are compared in lower case because some file systems ignore case: after
        // "Report.pdf", "report.pdf" becomes "report (2).pdf". Each try starts again from name, so
        // suffixes do not pile up.
        for (int n = 2; taken.contains(unique.toLower()); ++n) {
            const QString suffix = QStringLiteral(" (%1)").arg(n);
            unique = hasExtension ? name.left(dot) + suffix + name.mid(dot) : name + suffix;
        }
        taken.insert(unique.toLower());
        out.append(unique);
    }
    return out;
}

bool writeZip(const QString& path, const std::vector<ZipEntry>& entries) {
    int error = 0;
    const QByteArray file = path.toLocal8Bit();
    // A file already at this path is replaced and not added to.
    zip_t* archive = zip_open(file.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) return false;
    for (const ZipEntry& entry : entries) {
        const QByteArray source = entry.source.toLocal8Bit();
        // Start 0 and length -1 mean the whole file. Its content is read when the archive is
        // closed, so the source files have to stay in place until then.
        zip_source_t* data = zip_source_file(archive, source.constData(), 0, -1);
        if (!data) {
            zip_discard(archive);
            return false;
        }
        const QByteArray name = entry.name.toUtf8();
        // Without the overwrite flag a name that is already in the archive makes the add fail, and
        // with it the whole ZIP, so the names have to be distinct.
        const zip_int64_t index = zip_file_add(archive, name.constData(), data, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // The archive takes over the source only when the add succeeds; after a failure it has
            // to be freed here.
            zip_source_free(data);
            zip_discard(archive);
            return false;
        }
        zip_set_file_compression(archive, zip_uint64_t(index), entry.store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    // The compressing and writing happen in this call, so a source file that cannot be read may
    // show up only here.
    return zip_close(archive) == 0;
}

}  // namespace archive_files
