// The export's writer: the workbook (libxlsxwriter) and the ZIP archive (libzip), a library of
// its own that the export loads on its first run (core/profile/export_archive), so neither library
// is in the process before the user exports.

#include "base/app_error.h"
#include "base/logger.h"
#include "base/money.h"
#include "base/xlsx_exact_numbers.h"
#include "core/profile/export_archive_worker.h"
#include "core/profile/export_fields.h"

#include <xlsxwriter.h>
#include <zip.h>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using namespace export_fields;

namespace {

// The most characters a workbook cell holds.
constexpr qsizetype kMaxCellChars = 32767;

// A cell text cut to the workbook's limit (by code points); `cut` is set when it was.
QByteArray cellText(const QString& text, bool& cut) {
    // Counted in code points, so the cut cannot fall inside a surrogate pair: a text of 40,000
    // characters keeps its first 32,767. Without the cut the library would refuse the cell and the
    // export would fail.
    const QList<uint> points = text.toUcs4();
    if (points.size() <= kMaxCellChars) return text.toUtf8();
    // The flag is set but not cleared, so one variable can be passed for a whole workbook and
    // tells at the end whether some cell was cut.
    cut = true;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), kMaxCellChars).toUtf8();
}

QString stampOf(const QDateTime& now) {
    // The time is written with hyphens, as in "2024-05-01 09-30-05", because the stamp goes into
    // file names without passing through safeExportNamePart, and a colon is not allowed in names
    // on some systems.
    return now.toString(u"yyyy-MM-dd HH-mm-ss"_s);
}

// Reads every entry of a ZIP in memory; none when it cannot be read.
std::optional<QList<QPair<QString, QByteArray>>> readZip(const QByteArray& bytes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    zip_error_fini(&error);
    if (!source) return std::nullopt;
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!archive) {
        // A failed open does not take the source over, so it is freed here; after a successful
        // open it belongs to the archive.
        zip_source_free(source);
        return std::nullopt;
    }
    QList<QPair<QString, QByteArray>> entries;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    bool ok = true;
    for (zip_int64_t i = 0; ok && i < count; ++i) {
        zip_stat_t stat;
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &stat) != 0) {
            ok = false;
            break;
        }
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        if (!file) {
            ok = false;
            break;
        }
        QByteArray content(qsizetype(stat.size), Qt::Uninitialized);
        const zip_int64_t read = zip_fread(file, content.data(), stat.size);
        zip_fclose(file);
        // A short read spoils the whole result: the loop ends, and the entries gathered so far are
        // dropped below.
        if (read != zip_int64_t(stat.size)) ok = false;
        entries.append({QString::fromUtf8(stat.name), content});
    }
    // The archive was only read, so it is discarded instead of closed, as there is nothing to
    // write back.
    zip_discard(archive);
    if (!ok) return std::nullopt;
    return entries;
}

// Writes entries into a new ZIP in memory (deflate, UTF-8 names); none on failure.
std::optional<QByteArray> writeZip(const QList<QPair<QString, QByteArray>>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!target) {
        zip_error_fini(&error);
        return std::nullopt;
    }
    // The archive takes over one reference and drops it when closed or discarded. This second one
    // keeps the buffer alive so the finished bytes can be read from it afterwards.
    zip_source_keep(target);
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (!archive) {
        // The failed open took no reference, so both are released here: the one from creation and
        // the one from zip_source_keep.
        zip_source_free(target);
        zip_source_free(target);
        return std::nullopt;
    }
    bool ok = true;
    for (const auto& [name, content] : entries) {
        // The content is not copied, and libzip reads it when the archive is closed, so `entries`
        // has to stay alive and unchanged until then.
        zip_source_t* piece =
            zip_source_buffer(archive, content.constData(), zip_uint64_t(content.size()), 0);
        const zip_int64_t index = piece ? zip_file_add(archive, name.toUtf8().constData(), piece,
                                                       ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE)
                                        : -1;
        if (index < 0) {
            // Ownership of the piece passes to the archive only when adding succeeds, so a refused
            // one is freed here.
            if (piece) zip_source_free(piece);
            ok = false;
            break;
        }
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 0);
    }
    // Closing is what compresses and writes the entries. When it fails the archive stays open, so
    // it still has to be discarded.
    if (!ok || zip_close(archive) != 0) {
        if (ok)
            zip_discard(archive);
        else
            zip_discard(archive);
        zip_source_free(target);
        return std::nullopt;
    }
    std::optional<QByteArray> out;
    if (zip_source_open(target) == 0) {
        // The size is found by seeking to the end, and the position is set back to the start
        // before reading; a short read leaves the result empty.
        zip_source_seek(target, 0, SEEK_END);
        const zip_int64_t size = zip_source_tell(target);
        zip_source_seek(target, 0, SEEK_SET);
        QByteArray bytes(qsizetype(std::max<zip_int64_t>(size, 0)), Qt::Uninitialized);
        if (size >= 0 && zip_source_read(target, bytes.data(), zip_uint64_t(size)) == size) out = bytes;
        zip_source_close(target);
    }
    zip_source_free(target);
    return out;
}

// The workbook with each worksheet's text passed through `rewrite` (its entry name and its UTF-8
// text in, the new text out, none when that sheet cannot be rewritten); none when the workbook
// cannot be read or written again, or a sheet cannot be rewritten.
std::optional<QByteArray> rewriteSheets(
    const QByteArray& workbook,
    const std::function<std::optional<QByteArray>(const QString&, const QByteArray&)>& rewrite) {
    const std::optional<QList<QPair<QString, QByteArray>>> entries = readZip(workbook);
    if (!entries) return std::nullopt;
    QList<QPair<QString, QByteArray>> rewritten;
    for (const auto& [name, content] : *entries) {
        // A prefix test, so "xl/worksheets/sheet1.xml" is rewritten, while styles, shared strings
        // and relations are carried over byte for byte, in their old order.
        if (!name.startsWith(u"xl/worksheets/sheet")) {
            rewritten.append({name, content});
            continue;
        }
        std::optional<QByteArray> text = rewrite(name, content);
        if (!text) return std::nullopt;
        rewritten.append({name, std::move(*text)});
    }
    return writeZip(rewritten);
}

// A worksheet's text with its first row frozen; none when it is not UTF-8.
std::optional<QByteArray> withFrozenFirstRow(const QByteArray& sheet) {
    // The match is lazy and its dot also takes line breaks, so it ends at the first closing tag
    // even when the block spans lines.
    static const QRegularExpression views(u"<sheetViews>.*?</sheetViews>"_s,
                                          QRegularExpression::DotMatchesEverythingOption);
    // Stateless makes a sequence broken off at the end of the text count as an error, where a
    // decoder with state would wait for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(sheet);
    if (decoder.hasError()) return std::nullopt;
    const QString fragment = QString::fromUtf8(kFreezePaneFragment);
    // With an opening tag but no closing one, the text comes back unchanged; the same holds when
    // neither this tag nor "<sheetData>" is found.
    if (text.contains(u"<sheetViews>")) {
        const QRegularExpressionMatch match = views.match(text);
        if (match.hasMatch()) text.replace(match.capturedStart(), match.capturedLength(), fragment);
    } else if (const qsizetype at = text.indexOf(u"<sheetData>"); at >= 0) {
        text.insert(at, fragment);
    }
    return text.toUtf8();
}

// It is all or nothing: one sheet that is not UTF-8 makes rewriteSheets give up, and the workbook
// comes back as it was.
QByteArray injectFreezePaneInto(const QByteArray& workbook) {
    return rewriteSheets(workbook,
                         [](const QString&, const QByteArray& sheet) { return withFrozenFirstRow(sheet); })
        .value_or(workbook);
}

// The records' sheet as written: its amounts set to their exact decimal text (`amounts`, in the
// order written; see xlsxWithExactNumbers), then its first row frozen. The amounts must stand;
// the frozen row is kept only where it can be made. None when the amounts could not be set.
std::optional<QByteArray> finishedWorkbook(const QByteArray& workbook, const QList<QByteArray>& amounts) {
    return rewriteSheets(
        workbook, [&amounts](const QString& name, const QByteArray& sheet) -> std::optional<QByteArray> {
            // sheet1.xml is the single sheet that buildArchiveFile adds, and `amounts` describes
            // its cells; another sheet would pass with its numbers as written.
            std::optional<QByteArray> exact =
                name == u"xl/worksheets/sheet1.xml" ? xlsxWithExactNumbers(sheet, amounts) : sheet;
            if (!exact) return exact;
            // A sheet that cannot be frozen is still kept with its exact amounts, while a failure
            // in the amounts ends the whole rewrite above.
            return withFrozenFirstRow(*exact).value_or(*exact);
        });
}

std::optional<ExportWorkerResult> buildArchiveFile(const ExportWorkerInput& input) {
    const QString ledger = input.ledger.isEmpty() ? u"全部"_s : input.ledger;
    const QString stamp = stampOf(input.now);
    // For the ledger "旅行" this gives "记账数据-旅行账本_2024-05-01 09-30-05"; the workbook inside the
    // archive and the archive itself share it, each with its own extension.
    const QString baseName = u"记账数据-"_s + safeExportNamePart(ledger) + u"账本_"_s + stamp;
    // A scratch file, removed once its bytes have been read back; its name holds only the time in
    // milliseconds and no text from the service.
    const QString workbookPath =
        QDir(input.folder).filePath(u"export-%1.xlsx"_s.arg(input.now.toMSecsSinceEpoch()));
    const QString archivePath = QDir(input.folder).filePath(baseName + u".zip"_s);
    try {
        const QStringList entryNames = exportAttachmentEntryNames(input.attachments);
        // The attachment lines of each record, from the packed names.
        QHash<qint64, QStringList> lines;
        for (int i = 0; i < input.attachments.size(); ++i)
            lines[input.attachments[i].recordId].append(entryNames[i]);

        lxw_workbook* workbook = workbook_new(workbookPath.toUtf8().constData());
        if (!workbook) throw AppError(u"无法创建工作簿"_s);
        // Closed on every way out.
        std::unique_ptr<lxw_workbook, void (*)(lxw_workbook*)> closer(workbook, [](lxw_workbook* w) {
            if (w) workbook_close(w);
        });
        lxw_worksheet* sheet = workbook_add_worksheet(workbook, "记账数据");
        lxw_format* header = workbook_add_format(workbook);
        format_set_bold(header);
        format_set_font_color(header, 0xFFFFFF);
        format_set_bg_color(header, 0x4472C4);
        format_set_align(header, LXW_ALIGN_CENTER);
        format_set_align(header, LXW_ALIGN_VERTICAL_CENTER);
        lxw_format* centred = workbook_add_format(workbook);
        format_set_align(centred, LXW_ALIGN_CENTER);
        format_set_align(centred, LXW_ALIGN_VERTICAL_CENTER);
        // Text wrapping is what makes a line break inside a cell show as a new line; the
        // attachment column relies on it for one file per line.
        format_set_text_wrap(centred);
        lxw_format* left = workbook_add_format(workbook);
        format_set_align(left, LXW_ALIGN_LEFT);
        format_set_align(left, LXW_ALIGN_VERTICAL_CENTER);
        format_set_text_wrap(left);
        lxw_format* totals = workbook_add_format(workbook);
        format_set_bold(totals);
        format_set_align(totals, LXW_ALIGN_LEFT);
        format_set_align(totals, LXW_ALIGN_VERTICAL_CENTER);

        bool cut = false;
        const auto text = [&](lxw_row_t row, lxw_col_t col, const QString& value, lxw_format* format) {
            if (worksheet_write_string(sheet, row, col, cellText(value, cut).constData(), format) !=
                LXW_NO_ERROR)
                throw AppError(u"无法写入单元格"_s);
        };
        const QStringList headers = {u"类别"_s, u"金额"_s, u"类型"_s, u"入账状态"_s, u"日期"_s,
                                     u"时间"_s, u"账本"_s, u"描述"_s, u"附件"_s};
        for (int c = 0; c < headers.size(); ++c) text(0, lxw_col_t(c), headers[c], header);

        QStringList allLines;
        QStringList descriptions;
        // Each amount's exact text, in the order written: the writer's own digits of a double
        // would put 601.31 down as 601.3099999999999.
        QList<QByteArray> amounts;
        QStringList dates;
        // Row 0 holds the headings. The row advances only after a record is written, so a skipped
        // entry leaves no gap.
        lxw_row_t row = 1;
        for (const Json& record : input.records) {
            if (!record.is_object()) continue;
            const std::optional<qint64> id = idOf(record);
            QStringList recordLines = id ? lines.value(*id) : QStringList();
            // Numbers are added only from two files on: a single one stays "a.jpg", two become "1.
            // a.jpg" and "2. b.jpg". The column width is then measured with the numbers included.
            if (recordLines.size() > 1)
                for (int k = 0; k < recordLines.size(); ++k)
                    recordLines[k] = u"%1. "_s.arg(k + 1) + recordLines[k];
            allLines += recordLines;
            const Json& amount = json::member(record, "amount");
            if (!amount.is_null() && !amount.is_number()) throw FormatError(u"amount 不是数字"_s);
            // An absent or null amount is written as zero, which is also how exportTotalsTexts
            // counts it.
            const std::optional<Money> exact = amount.is_null() ? Money() : Money::fromJson(amount);
            if (!exact) throw FormatError(u"amount 超出范围"_s);
            const QString date = textOf(record, "record_date");
            const QString description = textOf(record, "description");
            dates << date;
            descriptions << description;
            text(row, 0, textOf(record, "category"), centred);
            // The double only makes the cell a number; finishedWorkbook later puts the exact text
            // in its place. The append below must stay paired with this call, one amount for each
            // number cell in row order, or later amounts would land in the wrong rows.
            worksheet_write_number(sheet, row, 1, exact->toDouble(), centred);
            amounts.append(exact->toDecimalText().toLatin1());
            text(row, 2, flagOf(record, "is_expense", true) ? u"支出"_s : u"收入"_s, centred);
            text(row, 3, flagOf(record, "is_posted", true) ? u"入账"_s : u"未入账"_s, centred);
            text(row, 4, date, centred);
            text(row, 5, textOf(record, "record_time"), centred);
            text(row, 6, textOf(record, "ledger", u"私人"_s), centred);
            text(row, 7, description, left);
            text(row, 8, recordLines.join(u'\n'), left);
            ++row;
        }
        // The totals follow the last record directly: after two records in rows 1 and 2 they take
        // rows 3 to 5, each merged over columns 1 to 3. They are written as texts, so they need no
        // entry in `amounts`.
        for (const QString& line : exportTotalsTexts(input.records)) {
            if (worksheet_merge_range(sheet, row, 1, row, 3, cellText(line, cut).constData(), totals) !=
                LXW_NO_ERROR)
                throw AppError(u"无法合并单元格"_s);
            worksheet_set_row(sheet, row, 20, nullptr);
            ++row;
        }
        const ExportColumnWidths widths = exportColumnWidths(allLines, descriptions, dates);
        // Columns count from 0, so 8, 7 and 4 are I, H and E; they have to follow the order of the
        // headings above.
        worksheet_set_column(sheet, 8, 8, widths.attachments, nullptr);
        worksheet_set_column(sheet, 7, 7, widths.description, nullptr);
        worksheet_set_column(sheet, 4, 4, widths.date, nullptr);
        // release() hands the workbook over so that the closer does not close it a second time;
        // workbook_close frees it even when it reports an error. The file is complete only after
        // this call.
        const lxw_error closed = workbook_close(closer.release());
        if (closed != LXW_NO_ERROR) throw AppError(QString::fromUtf8(lxw_strerror(closed)));

        QFile workbookFile(workbookPath);
        if (!workbookFile.open(QIODevice::ReadOnly)) throw AppError(workbookFile.errorString());
        const std::optional<QByteArray> finished = finishedWorkbook(workbookFile.readAll(), amounts);
        workbookFile.close();
        if (!finished) throw AppError(u"无法写入金额"_s);
        // Declared in the scope that also holds the archive, because the ZIP source below refers
        // to these bytes without copying them.
        const QByteArray& workbookBytes = *finished;
        QFile::remove(workbookPath);

        // The archive, written into its file: the workbook, then the attachments from their files.
        int zipError = 0;
        QFile::remove(archivePath);
        zip_t* archive = zip_open(archivePath.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &zipError);
        if (!archive) throw AppError(u"无法创建压缩包"_s);
        const auto add = [archive](const QString& name, zip_source_t* source) {
            // There is no overwrite flag, so a name already in the archive is refused and the
            // export fails; this relies on the distinct names from exportAttachmentEntryNames.
            const zip_int64_t index =
                source ? zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) : -1;
            if (index < 0) {
                if (source) zip_source_free(source);
                throw AppError(QString::fromUtf8(zip_strerror(archive)));
            }
            zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 0);
        };
        try {
            add(baseName + u".xlsx"_s,
                zip_source_buffer(archive, workbookBytes.constData(), zip_uint64_t(workbookBytes.size()), 0));
            // In the grouped order of the names.
            QList<int> packOrder;
            {
                // Groups by record as exportAttachmentEntryNames does: the records 7, 3, 7 are
                // packed in the order 0, 2, 1. Only the order of entries depends on this, since
                // each name is looked up by its attachment's index.
                QList<qint64> order;
                QHash<qint64, QList<int>> byRecord;
                for (int i = 0; i < input.attachments.size(); ++i) {
                    if (!byRecord.contains(input.attachments[i].recordId))
                        order.append(input.attachments[i].recordId);
                    byRecord[input.attachments[i].recordId].append(i);
                }
                for (const qint64 id : order) packOrder += byRecord.value(id);
            }
            // The sources name the local files from offset 0 to the end (-1), and their bytes are
            // read when the archive is closed, so the files have to exist until then.
            for (const int i : packOrder)
                add(u"附件/"_s + entryNames[i],
                    zip_source_file(archive, input.attachments[i].localFile.toUtf8().constData(), 0, -1));
            // The workbook's bytes live until the archive is written.
            if (zip_close(archive) != 0) throw AppError(QString::fromUtf8(zip_strerror(archive)));
        } catch (...) {
            // Drops the pending entries without writing them, then passes the error on to the
            // outer handler, which removes the files. A failed zip_close leaves the archive open,
            // so it is released here as well.
            zip_discard(archive);
            throw;
        }
        ExportWorkerResult result{baseName + u".zip"_s, archivePath, {}};
        // One warning stands for the whole workbook, however many cells were cut.
        if (cut) result.warnings << u"部分单元格内容超过 32767 个字符，已截断"_s;
        return result;
    } catch (const std::exception& e) {
        // Either file may not exist yet, in which case its removal just reports failure. The
        // downloaded attachments are left to the caller, which removes them for a failed build
        // too.
        QFile::remove(workbookPath);
        QFile::remove(archivePath);
        Logger::logError(u"❌ 后台生成导出文件失败: "_s + errorText(e));
        return std::nullopt;
    }
}

}  // namespace

extern "C" {

// Found by its name as text in injectFreezePane, so the two must be renamed together; C linkage
// keeps that name unmangled. Both pointers are used unchecked and must not be null.
Q_DECL_EXPORT void mossInjectFreezePane(const QByteArray* workbook, QByteArray* result) {
    *result = injectFreezePaneInto(*workbook);
}

// The C++ types cross the library border by pointer, so the program and this library have to be
// built with the same definition of them. A failed build arrives as an empty optional.
Q_DECL_EXPORT void mossBuildExportArchiveFile(const ExportWorkerInput* input,
                                              std::optional<ExportWorkerResult>* result) {
    *result = buildArchiveFile(*input);
}

}  // extern "C"
