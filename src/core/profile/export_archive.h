#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <optional>

// The data export: the records of a ledger (or of all own ledgers) over a range of days, with
// their attachment files, as a ZIP archive holding one workbook ("记账数据", nine columns, totals,
// the first row frozen) and the folder "附件/".

// The width of a text in the workbook's character units: 2 for each code point in U+2E80–U+9FFF,
// U+3000–U+303F or U+FF00–U+FF60, 1 for every other (a lone surrogate counts as one code point).
int exportDisplayWidth(const QString& text);

// The attachment's name with the extension of its file when the name has none: a name whose last
// "." stands after its first and before its last character with only ASCII letters and digits
// after it is kept; else the extension of the last segment of `filePath` is appended by the same
// rule (its case kept); else the name. A blank name gives "".
QString attachmentNameWithExt(const QString& name, const QString& filePath);

// A text from the service made safe as a part of an entry or file name: "/", "\", ":" and control
// characters, and leading dots and blanks, become "_"; an empty result is "_". No part can then
// step out of the archive's root or of "附件/".
QString safeExportNamePart(const QString& text);

// The record list query of the export, in order: "start", "end" (yyyy-MM-dd), the ledger's
// (ledgerRecordQueryParams, with its id whenever it has one), "is_posted" ("true" for "入账",
// "false" for "未入账", absent for "全部"). The pages add "page" and "page_size".
QList<QPair<QString, QString>> exportRecordQuery(QDate start, QDate end, const QString& ledgerName,
                                                 std::optional<qint64> ledgerId,
                                                 const QString& postingFilter);

// The three column widths: I from "附件" and every attachment line, H from "描述" and every line of
// every description, E from "日期" and every record date (each min(limit, max(floor, w + 3))).
struct ExportColumnWidths {
    int attachments = 12;
    int description = 12;
    int date = 10;
};
ExportColumnWidths exportColumnWidths(const QStringList& attachmentLines, const QStringList& descriptions,
                                      const QStringList& dates);

// The worksheet fragment that freezes the first row.
inline const QByteArray kFreezePaneFragment =
    "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"><pane ySplit=\"1\" topLeftCell=\"A2\" "
    "activePane=\"bottomLeft\" state=\"frozen\"/></sheetView></sheetViews>";

// The workbook with the fragment in every worksheet: the first <sheetViews>…</sheetViews> is
// replaced by it, or it goes before <sheetData>. Any failure gives the bytes unchanged.
QByteArray injectFreezePane(const QByteArray& workbook);

// One downloaded attachment as the worker takes it: its record, name and file path as the service
// gave them, the record's date, and the local file holding its bytes.
struct ExportAttachment {
    qint64 recordId = 0;
    QString name;
    QString filePath;
    QString recordDate;
    QString localFile;
};

// The entry names of the attachments under "附件/", grouped by record in the order each record
// first appears, in list order within a record: (date + "_" when there is one) + the name with its
// extension, each part made safe; a name taken already gets " (2)", " (3)" … before its extension.
// Index i of the result belongs to attachment i.
QStringList exportAttachmentEntryNames(const QList<ExportAttachment>& attachments);

struct ExportWorkerResult {
    // "记账数据-" + ledger + "账本_" + stamp + ".zip".
    QString name;
    // The archive file in the input's folder.
    QString path;
    // Warnings for the user (a cell cut to the workbook's limit); empty when none.
    QStringList warnings;
};

// What the export's first stage needs, and how it tells what it did.
struct ExportRequest {
    QString phone;
    QString ledgerName;
    std::optional<qint64> ledgerId;
    QString postingFilter;
    QDate start;
    QDate end;
};

struct ExportOutcome {
    // The archive; none when cancelled, gone, or failed.
    std::optional<ExportWorkerResult> archive;
    // The toast to show ("" for none): "获取数据失败", "导出失败，请稍后重试", "生成文件失败".
    QString toast;
    // Shown with the success: the records were cut at 100,000, or a cell was cut.
    QStringList notices;
};

// The largest number of pages read (of 500 records).
inline constexpr int kExportMaxPages = 200;

// Pages through the record list (one page at a time), reads the attachment lists (at most 6 at
// once) and downloads the files (at most 4 at once) into the private temporary folder, then builds
// the archive on a worker thread. `isCancelled` is asked before each page, after the lists, after
// the downloads and before each list or download is taken; `isShown` after each page. A failed
// list leaves its record without attachments; a failed download (a foreign file path, another
// status than 200) logs "⚠️ 附件下载失败: " + name and leaves the file out. The downloaded files
// are removed once the archive is built; the archive is the caller's to remove.
QCoro::Task<ExportOutcome> buildExportArchive(ExportRequest request, std::function<bool()> isCancelled,
                                              std::function<bool()> isShown);

struct LedgerScopeOption;

// The ledger choices of the export dialog: "全部" first, then the ledgers of GET the ledger list
// with code 1000 (null data: none). A failure (no reply, not JSON, data not a list) logs the
// warning "个人中心可选操作失败（已忽略）：" + the error and gives "全部" alone. Never throws.
QCoro::Task<QList<LedgerScopeOption>> loadExportLedgerOptions(QString phone);

// Copies the archive at `from` to `to` (replaced only once whole) on a worker thread, then removes
// `from` whatever happened. The error text on failure, none on success. Never throws.
QCoro::Task<std::optional<QString>> saveExportArchive(QString from, QString to);
