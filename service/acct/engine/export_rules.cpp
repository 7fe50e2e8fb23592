/*
 * Checks report requests, names the export and archive files, and computes the figures and
 * manifest text that go into an archive package. The functions share no state: each turns its
 * arguments into a value and leaves loading and writing to the caller. One period string runs
 * through the archive's file names, so they agree on the year or month. The book figures are built
 * in a single pass over the chart, which yields both the trial balance and the general ledger.
 */
#include "service/acct/engine/export_rules.h"

#include "service/acct/engine/acct_report_lines.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace accounting {

namespace {

constexpr qsizetype kMaxSignatureSlots = 4;
constexpr qsizetype kMaxSlotLength = 20;

}  // namespace

bool signatureSlotsValid(const QStringList& signatures) {
    // The empty list needs its own test, because none_of is true for a list without elements.
    if (signatures.isEmpty() || signatures.size() > kMaxSignatureSlots) return false;
    return std::none_of(signatures.begin(), signatures.end(),
                        [](const QString& slot) { return slot.isEmpty() || slot.size() > kMaxSlotLength; });
}

bool reportTypesValid(BookType bookType, const QStringList& types) {
    // A set drops duplicates, so a set smaller than the list means some type was asked for twice.
    // The empty list is refused here because all_of would accept it.
    if (types.isEmpty() || QSet<QString>(types.begin(), types.end()).size() != types.size()) return false;
    return std::all_of(types.begin(), types.end(),
                       [bookType](const QString& type) { return reportAllowed(bookType, type); });
}

QString reportExportFileName(int year, int month) {
    return QStringLiteral("会计报表_%1_%2.pdf").arg(year).arg(month, 2, 10, QLatin1Char('0'));
}

QString reportPeriodText(const QString& type, int year, int month) {
    // The balance sheet shows a position at the end of a month, while the other reports cover
    // January up to that month.
    if (type == kBalanceSheetReport) return QStringLiteral("%1 年 %2 月末").arg(year).arg(month);
    // January has its own form, since the range would otherwise read "1—1".
    return month > 1 ? QStringLiteral("%1 年 1—%2 月").arg(year).arg(month)
                     : QStringLiteral("%1 年 1 月").arg(year);
}

ArchiveFileNames archiveFileNames(BookType bookType, int year, std::optional<int> month) {
    ArchiveFileNames names;
    // The month is padded to two digits, so March 2026 gives "2026_03", and names of one year sort
    // by month.
    names.period = month ? QStringLiteral("%1_%2").arg(year).arg(*month, 2, 10, QLatin1Char('0'))
                         : QString::number(year);
    names.reportFile = QStringLiteral("会计报表_%1.pdf").arg(names.period);
    names.booksFile =
        (bookType == BookType::basic ? QStringLiteral("账册_%1.xlsx") : QStringLiteral("账簿与科目_%1.xlsx"))
            .arg(names.period);
    names.manifestFile = QStringLiteral("归档清单_%1.txt").arg(names.period);
    names.bankFile = QStringLiteral("银行存款余额调节表_%1.pdf").arg(names.period);
    names.packageFile = QStringLiteral("会计档案归档包_%1.zip").arg(names.period);
    // A monthly package's kind carries no period, while a yearly one ends in its year, such as
    // "archive_package_year_2026".
    names.packageKind =
        month ? QStringLiteral("archive_package") : QStringLiteral("archive_package_year_%1").arg(year);
    return names;
}

QString archiveOriginalName(const QString& voucherNo, const QString& storedName, qint64 attachmentId) {
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    // Both slash styles separate segments and empty segments are dropped, so "a\b/c.pdf" gives
    // "c.pdf" and "a/b/" gives "b".
    const QStringList parts = storedName.split(separators, Qt::SkipEmptyParts);
    QString base = parts.isEmpty() ? QString() : parts.last();
    // The base is empty when the stored name is empty or consists of separators alone; the id then
    // still gives the entry a name.
    if (base.isEmpty() || base == u".." || base == u".") base = QString::number(attachmentId);
    return QStringLiteral("原始凭证/") + voucherNo + u'_' + base;
}

QString subjectCategoryText(const QString& category) {
    if (category == u"ASSET") return QStringLiteral("资产类");
    if (category == u"LIABILITY") return QStringLiteral("负债类");
    if (category == u"EQUITY") return QStringLiteral("业主权益类");
    if (category == u"COST") return QStringLiteral("成本类");
    return QStringLiteral("损益类");
}

ArchiveBookFigures archiveBookFigures(const Chart& chart, const std::vector<OpeningRow>& openingRows,
                                      const std::map<QString, SubjectMovement>& movements) {
    std::map<QString, SubjectMovement> openings;
    // Rows are assigned, not added, so the opening rows must hold one row per code; a repeated
    // code would keep its last row.
    for (const OpeningRow& row : openingRows) openings[row.code] = {row.debit, row.credit};
    // A code without an entry reads as zero debit and credit, and the lookup adds nothing to the
    // map.
    const auto of = [](const std::map<QString, SubjectMovement>& sums, const QString& code) {
        const auto found = sums.find(code);
        return found == sums.end() ? SubjectMovement{} : found->second;
    };
    ArchiveBookFigures figures;
    for (const Subject& subject : chart.subjects()) {
        const SubjectMovement opening = of(openings, subject.code);
        const SubjectMovement moved = of(movements, subject.code);
        // The closing is one signed net, debit positive. Opening debit 100, movement debit 50 and
        // credit 180 give -30, which the row below shows as 30 in the closing credit cell and zero
        // in the closing debit cell.
        const Money closing = opening.debit - opening.credit + moved.debit - moved.credit;
        // Each of the four figures is tested, not the closing: a subject with opening debit 100
        // and movement credit 100 closes at zero but still belongs in the trial balance.
        if (subject.isLeaf && (opening.debit != Money() || opening.credit != Money() ||
                               moved.debit != Money() || moved.credit != Money())) {
            ArchiveTrialRow row{
                subject.code,
                subject.name,
                {opening.debit, opening.credit, moved.debit, moved.credit,
                 closing > Money() ? closing : Money(), closing < Money() ? -closing : Money()}};
            // Totals take leaf rows only, so an amount is not counted again through a parent. The
            // adding must come before the row is moved into the list.
            for (size_t i = 0; i < row.cells.size(); ++i) figures.trialTotals[i] += row.cells[i];
            figures.trial.push_back(std::move(row));
        }
        // The general ledger keeps top-level subjects only. The test stands after the trial part
        // because a top-level subject can itself be a leaf and needs both rows.
        if (!subject.parentCode.isEmpty()) continue;
        ArchiveGeneralRow row{subject.code, subject.name, {}, {}, {}, {}};
        // A prefix match takes in the subject and its descendants: "31" collects "31" and "3101".
        // Both maps must therefore hold each code's own amounts, not rolled-up sums, and no
        // top-level code may begin another one, or amounts would count twice.
        for (const auto& [code, m] : openings)
            if (code.startsWith(subject.code)) row.opening += m.debit - m.credit;
        for (const auto& [code, m] : movements) {
            if (!code.startsWith(subject.code)) continue;
            row.debit += m.debit;
            row.credit += m.credit;
        }
        // Stays signed, unlike the trial row, which splits the closing into a debit and a credit
        // cell.
        row.closing = row.opening + row.debit - row.credit;
        figures.general.push_back(std::move(row));
    }
    return figures;
}

QString archiveManifestText(const QString& ledgerName, const QString& period,
                            const std::vector<ManifestFile>& files, int attachments, int missing,
                            const QString& workbook, const std::vector<ManifestSheet>& sheets) {
    QStringList lines{QStringLiteral("会计档案归档清单"), QStringLiteral("账本：") + ledgerName,
                      QStringLiteral("期间：") + period, QString(),
                      QStringLiteral("文件（名称、字节数、SHA-256）：")};
    for (const ManifestFile& file : files)
        lines.append(file.name + u'\t' + QString::number(file.size) + u'\t' + file.sha256);
    lines.append(QString());
    // Without sheets the whole section is left out, its heading included, and the workbook name
    // goes unused.
    if (!sheets.empty()) {
        lines.append(workbook + QStringLiteral(" 的工作表（名称、行数、SHA-256）："));
        for (const ManifestSheet& sheet : sheets)
            lines.append(sheet.name + u'\t' + QString::number(sheet.rows) + u'\t' + sheet.sha256);
        lines.append(QString());
    }
    lines.append(QStringLiteral("原始凭证附件：%1 个，缺失 %2 个").arg(attachments).arg(missing));
    // join puts breaks only between lines, so the last line gets its own here.
    return lines.join(u'\n') + u'\n';
}

}  // namespace accounting
