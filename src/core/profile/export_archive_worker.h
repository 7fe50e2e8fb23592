#pragma once

// The export's worker side: the records as the service sent them, read into the workbook and the
// archive (core only: the pages take the outcome of export_archive.h).

#include "base/json_util.h"
#include "core/profile/export_archive.h"

#include <QList>
#include <QStringList>
#include <functional>
#include <optional>

// The three totals texts of records: "总收入：12.50", "总支出：3.00", "结余：+9.50" ("结余：-3.00",
// "结余：0.00"). Income sums the amounts of records whose is_expense is false, expense those whose
// is_expense is true or absent, exactly. Throws FormatError for an amount that is not a number.
QStringList exportTotalsTexts(const QList<Json>& records);

struct ExportWorkerInput {
    QList<Json> records;
    QList<ExportAttachment> attachments;
    QString ledger;
    // The local time of the build (the stamp of the names).
    QDateTime now;
    // The folder the workbook and the archive are written into.
    QString folder;
};

// Builds the workbook and the archive file (deflate, UTF-8 names). Runs on any thread; reads only
// its input and the attachment files. Nothing for a failure, logged as "❌ 后台生成导出文件失败: " +
// the error (a record value of an unexpected type included).
std::optional<ExportWorkerResult> buildExportArchiveFile(const ExportWorkerInput& input);

// What the export runs on its worker thread; a test may put a builder of its own here.
inline std::function<std::optional<ExportWorkerResult>(const ExportWorkerInput&)> exportArchiveBuilder =
    buildExportArchiveFile;
