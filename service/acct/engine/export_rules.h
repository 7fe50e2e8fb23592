#pragma once

#include "base/money.h"
#include "service/acct/engine/acct_opening_math.h"
#include "service/acct/engine/chart.h"

#include <QString>
#include <QStringList>
#include <array>
#include <map>
#include <optional>
#include <vector>

// What the printed reports and the archive package hold, as plain values: the checks of an
// export's request, the files' names, the figures of the books' sheets and the manifest's text.
// No SQL, no files.
namespace accounting {

// ---- the printed report export ----

// The signature places under a printed report: one to four, each 1–20 characters.
bool signatureSlotsValid(const QStringList& signatures);
// The reports asked for: at least one, none twice, each one that the books keep.
bool reportTypesValid(BookType bookType, const QStringList& types);
// "会计报表_2026_03.pdf".
QString reportExportFileName(int year, int month);
// The period under a report's title: the balance sheet's "2026 年 3 月末", the others' "2026 年 1—3
// 月" ("2026 年 1 月" in January).
QString reportPeriodText(const QString& type, int year, int month);

// ---- the archive package ----

// The package's names for a year, or one month of it: "2026" or "2026_03" in every file name.
struct ArchiveFileNames {
    QString period;
    QString reportFile;
    QString booksFile;
    QString manifestFile;
    QString bankFile;
    QString packageFile;
    // The kind the package is kept as: a whole year's counts as that year's export once sent.
    QString packageKind;
};
ArchiveFileNames archiveFileNames(BookType bookType, int year, std::optional<int> month);

// The entry of a voucher's original document: "原始凭证/" + voucher number + "_" + the last segment
// of the stored name (the user's own text), or the attachment's id when that segment is empty, "."
// or "..".
QString archiveOriginalName(const QString& voucherNo, const QString& storedName, qint64 attachmentId);

// A subject's category as the chart sheet names it ("资产类", …; "损益类" for any other).
QString subjectCategoryText(const QString& category);

// The figures of the package's trial balance and general ledger, from the year's openings and the
// movements up to its last month.
struct ArchiveTrialRow {
    QString code;
    QString name;
    // Opening debit and credit, movement debit and credit, closing debit and credit.
    std::array<Money, 6> cells;
};
struct ArchiveGeneralRow {
    QString code;
    QString name;
    // Debit positive, credit negative.
    Money opening;
    Money debit;
    Money credit;
    Money closing;
};
struct ArchiveBookFigures {
    // Leaf subjects with an opening or a movement, in the chart's order.
    std::vector<ArchiveTrialRow> trial;
    std::array<Money, 6> trialTotals;
    // Top-level subjects, each summing itself and every code it prefixes.
    std::vector<ArchiveGeneralRow> general;
};
ArchiveBookFigures archiveBookFigures(const Chart& chart, const std::vector<OpeningRow>& openings,
                                      const std::map<QString, SubjectMovement>& movements);

// One file the manifest lists.
struct ManifestFile {
    QString name;
    qint64 size = 0;
    QString sha256;
};
// One sheet of the package's workbook: its name, rows below the headings and content SHA-256.
struct ManifestSheet {
    QString name;
    qint64 rows = 0;
    QString sha256;
};
// The manifest: the ledger and period, a line per file (name, bytes and SHA-256 between tabs), the
// sheets of the workbook `workbook` when given (name, rows and SHA-256 between tabs) and the count of
// original documents packed and missing; ends with a line break.
QString archiveManifestText(const QString& ledgerName, const QString& period,
                            const std::vector<ManifestFile>& files, int attachments, int missing,
                            const QString& workbook = QString(),
                            const std::vector<ManifestSheet>& sheets = {});

}  // namespace accounting
