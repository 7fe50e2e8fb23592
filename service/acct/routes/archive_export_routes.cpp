// The archive package of a year (or a month): the reports as PDF, the books as a workbook, a
// manifest with each file's size and SHA-256, and one ZIP of them all with the vouchers' original
// documents, each file behind its own one-time link. Built within the request under the caller's
// share of long work, written to disk.

#include "base/clock.h"
#include "base/result_codes.h"
#include "service/acct/engine/bank_statement.h"
#include "service/acct/engine/export_rules.h"
#include "service/acct/engine/year_end_rules.h"
#include "service/acct/export/archive_files.h"
#include "service/acct/export/report_pdf.h"
#include "service/acct/routes/acct_archive_records.h"
#include "service/acct/routes/acct_audit.h"
#include "service/acct/routes/acct_register_sheets.h"
#include "service/acct/routes/acct_report_books.h"
#include "service/acct/routes/acct_routes.h"
#include "service/acct/routes/acct_scope.h"
#include "service/acct/routes/long_work.h"
#include "service/acct/routes/report_document.h"
#include "service/acct/store/archive_store.h"
#include "service/acct/store/bank_store.h"
#include "service/acct/store/chart_store.h"
#include "service/acct/store/opening_store.h"
#include "service/acct/store/report_store.h"
#include "service/acct/store/voucher_store.h"
#include "service/attachment/attachment_api.h"
#include "service/ledger/ledger_api.h"
#include "service/server/artefacts.h"
#include "service/server/database.h"
#include "service/server/routes.h"
#include "service/server/service_clock.h"
#include "service/server/service_context.h"
#include "service/server/validate.h"

#include <openssl/evp.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

namespace accounting::routes {

namespace {

using archive_files::Cell;
using archive_files::Sheet;

// The books as sheets: the chart, the trial balance and general ledger of the period (openings of
// the year, movements to its last month) and every entry of its months.
std::vector<Sheet> bookSheets(Database& db, qint64 ledgerId, const store::ProfileRow& profile, int year,
                              int fromMonth, int toMonth) {
    const ReportBooks books = reportBooksOf(db, ledgerId, profile, year, toMonth);
    const ArchiveBookFigures figures = archiveBookFigures(books.chart, books.openings, books.movements);
    Sheet chart{QStringLiteral("科目表"),
                {QStringLiteral("科目编码"), QStringLiteral("科目名称"), QStringLiteral("类别"), QStringLiteral("余额方向"),
                 QStringLiteral("上级科目")},
                {}};
    // A direction other than CREDIT is shown as a debit subject.
    for (const Subject& subject : books.chart.subjects())
        chart.rows.push_back({subject.code, subject.name, subjectCategoryText(subject.category),
                              subject.direction == u"CREDIT" ? QStringLiteral("贷") : QStringLiteral("借"),
                              subject.parentCode});
    Sheet trial{QStringLiteral("试算平衡表"),
                {QStringLiteral("科目编码"), QStringLiteral("科目名称"), QStringLiteral("期初借方"), QStringLiteral("期初贷方"),
                 QStringLiteral("本期借方"), QStringLiteral("本期贷方"), QStringLiteral("期末借方"), QStringLiteral("期末贷方")},
                {}};
    // Puts the six figures behind code and name in the order of the headings: opening, period and
    // closing, debit before credit in each pair. The totals row goes through it too, with an empty
    // name, so its columns line up.
    const auto trialRow = [&trial](const QString& code, const QString& name,
                                   const std::array<Money, 6>& cells) {
        std::vector<Cell> row{code, name};
        for (const Money& cell : cells) row.push_back(cell);
        trial.rows.push_back(std::move(row));
    };
    for (const ArchiveTrialRow& row : figures.trial) trialRow(row.code, row.name, row.cells);
    trialRow(QStringLiteral("合计"), QString(), figures.trialTotals);
    Sheet general{QStringLiteral("总账"),
                  {QStringLiteral("科目编码"), QStringLiteral("科目名称"), QStringLiteral("期初余额（借正贷负）"),
                   QStringLiteral("本年借方累计"), QStringLiteral("本年贷方累计"), QStringLiteral("期末余额（借正贷负）")},
                  {}};
    for (const ArchiveGeneralRow& row : figures.general)
        general.rows.push_back({row.code, row.name, row.opening, row.debit, row.credit, row.closing});
    Sheet detail{
        QStringLiteral("明细账"),
        {QStringLiteral("日期"), QStringLiteral("凭证号"), QStringLiteral("摘要"), QStringLiteral("科目编码"),
         QStringLiteral("科目名称"), QStringLiteral("借方"), QStringLiteral("贷方")},
        {}};
    for (const store::EntryLine& line : store::entryLinesOf(db, ledgerId, year, fromMonth, toMonth)) {
        // The chart may not hold the entry's subject; the line is then kept with its code and an
        // empty name, so the sheet still carries the entry's amounts.
        const Subject* subject = books.chart.find(line.subjectCode);
        detail.rows.push_back({line.date, line.voucherNo, line.summary, line.subjectCode,
                               subject ? subject->name : QString(), line.debit, line.credit});
    }
    // This order is also the order in which writePackage lists the sheets in the manifest.
    std::vector<Sheet> sheets;
    sheets.push_back(std::move(general));
    sheets.push_back(std::move(detail));
    sheets.push_back(std::move(trial));
    sheets.push_back(std::move(chart));
    return sheets;
}

// Third-tier books keep no subjects: their plain registers instead.
std::vector<Sheet> registerSheets(Database& db, qint64 ledgerId, int year, int fromMonth, int toMonth) {
    Sheet rows{QStringLiteral("账册记录"),
               {QStringLiteral("账册"), QStringLiteral("日期"), QStringLiteral("摘要"), QStringLiteral("收支"),
                QStringLiteral("金额"), QStringLiteral("来源"), QStringLiteral("更正时间")},
               {}};
    for (const store::RegisterLine& line : store::registerLinesOf(db, ledgerId, year, fromMonth, toMonth)) {
        // A line that is neither income nor expense gets an empty cell instead of a guessed
        // direction.
        const QString direction = line.direction == u"INCOME"    ? QStringLiteral("收入")
                                  : line.direction == u"EXPENSE" ? QStringLiteral("支出")
                                                                 : QString();
        rows.rows.push_back(
            {line.book, line.date, line.summary, direction, line.amount, line.source, line.correctedAt});
    }
    return {std::move(rows)};
}

// The saved bank reconciliation statements of the period, one table each; none when no month of it
// has one (the package then carries no other material rather than an empty file).
std::optional<report_pdf::Document> bankDocument(Database& db, qint64 ledgerId, const QString& ledgerName,
                                                 int year, int fromMonth, int toMonth, const QString& archivedOn) {
    report_pdf::Document document;
    QStringList months;
    for (int month = fromMonth; month <= toMonth; ++month) {
        const std::optional<store::BankStatementRow> row = store::bankStatementOf(db, ledgerId, {year, month});
        // A month without a saved statement adds neither a table nor its name on the cover, so
        // saved statements for March and May give two tables and "3 月、5 月".
        if (!row) continue;
        months.append(QStringLiteral("%1 月").arg(month));
        BankStatement statement{row->bookBalance, row->bankBalance, {}};
        for (const Json& item : row->items)
            statement.items.push_back({json::text(json::member(item, "type")), json::text(json::member(item, "amount"))});
        const BankAdjusted adjusted = adjustedBalances(statement);
        report_pdf::Table table;
        table.title = QStringLiteral("银行存款余额调节表");
        table.subtitle = QStringLiteral("账本：") + ledgerName + QStringLiteral("　　%1 年 %2 月").arg(year).arg(month) +
                         QStringLiteral("　　保存于 ") + row->savedAt;
        table.headings = {QStringLiteral("项目"), QStringLiteral("金额")};
        table.rightAligned = {false, true};
        table.widths = {3, 1};
        // Rows and totals are parallel lists: each row needs its flag at the same index, so both
        // are appended here and nowhere else.
        const auto line = [&table](const QString& title, const QString& amount, bool total) {
            table.rows.push_back({title, amount});
            table.totals.push_back(total);
        };
        // Each side: its balance, its items in the statement's order, its adjusted balance.
        const auto side = [&](const QString& balanceTitle, Money balance, const QString& added,
                              const QString& subtracted, const QString& adjustedTitle, Money adjustedBalance) {
            line(balanceTitle, balance.toFixed(2), false);
            // Additions are printed before subtractions whatever their order in the statement;
            // within one type the stored order stays. An item whose type belongs to the other side
            // is passed over here and printed there.
            for (const QString& type : {added, subtracted}) {
                for (const BankItem& item : statement.items) {
                    if (item.type != type) continue;
                    // An amount that cannot be read as money is printed as it was stored, so the
                    // item does not vanish from the table.
                    const std::optional<Money> amount = bankAmountOf(item.amountText);
                    line((type == added ? QStringLiteral("加：") : QStringLiteral("减：")) + type,
                         amount ? amount->toFixed(2) : item.amountText, false);
                }
            }
            line(adjustedTitle, adjustedBalance.toFixed(2), true);
        };
        // With a book balance of 1000.00, a receipt of 200.00 not yet booked and a payment of
        // 50.00 not yet booked, the rows show 1000.00, 加 200.00 and 减 50.00, then the adjusted
        // balance. That last figure comes from adjustedBalances and is not summed from the printed
        // rows.
        side(QStringLiteral("企业银行存款日记账余额"), statement.bookBalance, kBankReceivedNotBooked,
             kBankPaidNotBooked, QStringLiteral("调节后的企业账面余额"), adjusted.book);
        side(QStringLiteral("银行对账单余额"), statement.bankBalance, kBookReceivedNotBanked, kBookPaidNotBanked,
             QStringLiteral("调节后的银行对账单余额"), adjusted.bank);
        document.tables.push_back(std::move(table));
    }
    if (document.tables.empty()) return std::nullopt;
    document.title = QStringLiteral("银行存款余额调节表 %1 年").arg(year);
    document.cover.heading = QStringLiteral("银行存款余额调节表");
    document.cover.fields = {{QStringLiteral("账本"), ledgerName},
                             {QStringLiteral("所含月份"), QStringLiteral("%1 年 ").arg(year) + months.join(u'、')},
                             {QStringLiteral("归档日期"), archivedOn}};
    document.cover.signatures = {QStringLiteral("业主"), QStringLiteral("会计主管人员")};
    return document;
}

// Whether the year has vouchers in the books or a record of them already: a year without either
// gets no voucher record (records are never deleted).
bool yearHasVouchers(Database& db, qint64 ledgerId, int year) {
    // A record already made is enough by itself, so the vouchers are counted only when there is
    // none.
    for (const store::ArchiveRecordRow& record : store::archiveRecordsOf(db, ledgerId, year))
        if (record.kind == kArchiveVoucher) return true;
    for (const VoucherStatus status : kInBooksStatuses)
        if (store::countVouchers(db, ledgerId, {year, std::nullopt, voucherStatusText(status)}) > 0) return true;
    return false;
}

// entryName stays empty while addOriginals collects the paths and is filled in once the names of
// the whole batch are settled.
struct SourceFile {
    QString entryName;
    QString path;
};

// Through OpenSSL, whose SHA-256 uses the processor's own instructions: Qt's took a quarter of a
// year's package in hashing its tens of megabytes of original documents.
QString sha256Of(const QString& path) {
    QFile file(path);
    // An empty string is the answer to a failure at this or a later step; a digest comes back only
    // when the file was read to its end.
    if (!file.open(QIODevice::ReadOnly)) return QString();
    // The unique_ptr frees the context on the early returns as well.
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return QString();
    // One buffer of 1 MiB serves the whole file, so memory use does not grow with its size. It may
    // start uninitialised because only the bytes a read has just delivered are hashed: a file of
    // 2.5 MiB normally takes two full reads and a half one, then a read of 0 ends the loop.
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    qint64 got = 0;
    while ((got = file.read(chunk.data(), chunk.size())) > 0) {
        if (EVP_DigestUpdate(context.get(), chunk.constData(), std::size_t(got)) != 1) return QString();
    }
    // The loop ends on 0 at the end of the file and on -1 after a read error. Without this check,
    // the digest of the part read so far would pass for that of the file.
    if (got < 0) return QString();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return QString();
    // The 32 bytes of SHA-256 become 64 lower-case hex digits.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

// What goes into a package, all read on the request's connection before a file is written.
struct ArchiveContents {
    ArchiveFileNames names;
    // True for books of BookType::basic, which get register sheets instead of ledgers and a
    // different title for the workbook.
    bool basic = false;
    QString ledgerName;
    report_pdf::Document reports;
    // Left empty when no month of the period has a saved statement; writePackage then writes no
    // bank file.
    std::optional<report_pdf::Document> bankStatements;
    std::vector<Sheet> sheets;
    // The vouchers' original documents found on disk, and how many were not.
    std::vector<SourceFile> originals;
    int missing = 0;
};

// The original documents bound to the period's vouchers, each under a safe entry name.
void addOriginals(ServiceContext& ctx, qint64 ledgerId, int year, int fromMonth, int toMonth,
                  ArchiveContents& contents) {
    const std::vector<store::VoucherAttachment> bound =
        store::voucherAttachmentsOf(ctx.db, ledgerId, year, fromMonth, toMonth);
    // The ids are collected first so that the names come from one lookup for the whole period.
    QList<qint64> ids;
    for (const store::VoucherAttachment& a : bound) ids.append(a.attachmentId);
    const std::vector<attachments::NamedAttachment> named = attachments::namesOf(ctx.db, ids);
    QStringList names;
    for (const store::VoucherAttachment& a : bound) {
        const QString path = attachments::filePathOf(ctx.db, ctx.dataDir, a.attachmentId);
        // A document without a path or without its file does not stop the export. It is counted,
        // and the count goes to the manifest, the audit row and, for a whole year, the voucher
        // record.
        if (path.isEmpty() || !QFileInfo::exists(path)) {
            ++contents.missing;
            continue;
        }
        const auto found =
            std::find_if(named.begin(), named.end(),
                         [&a](const attachments::NamedAttachment& n) { return n.id == a.attachmentId; });
        // Paths and names grow together, one of each per document found, which is what lets the
        // loop at the end pair them by index. A document skipped above must therefore add to
        // neither list.
        contents.originals.push_back({QString(), path});
        names.append(
            archiveOriginalName(a.voucherNo, found != named.end() ? found->name : QString(), a.attachmentId));
    }
    // The whole list is named in one call, and the result has to keep its length and order for the
    // pairing below.
    const QStringList safeNames = archive_files::entryNames(names);
    for (size_t i = 0; i < contents.originals.size(); ++i)
        contents.originals[i].entryName = safeNames[qsizetype(i)];
}

ArchiveContents contentsOf(ServiceContext& ctx, qint64 ledgerId, const store::ProfileRow& profile, int year,
                           std::optional<int> month) {
    // Without a month the range is 1 to 12; with month 5 it is 5 to 5. Entries, bank statements
    // and original documents follow this range, while the reports take only its last month.
    const int fromMonth = month.value_or(1);
    const int toMonth = month.value_or(12);
    ArchiveContents contents;
    contents.names = archiveFileNames(profile.bookType, year, month);
    contents.basic = profile.bookType == BookType::basic;
    contents.ledgerName = ledgers::nameOf(ctx.db, ledgerId).value_or(QString());
    const QString archivedOn = Clock::instance().now().date().toString(QStringLiteral("yyyy 年 M 月 d 日"));
    QStringList types;
    QStringList names;
    for (const QString& type : {kBalanceSheetReport, kTaxableIncomeReport, kRetainedReport}) {
        // The book type decides which of the three reports go in. The codes and the names printed
        // on the cover are appended together, so the cover lists just the reports that were asked
        // for.
        if (!reportAllowed(profile.bookType, type)) continue;
        types.append(type);
        names.append(reportName(type));
    }
    // The reports name the business the user entered as their 编制单位; the ledger's name only when
    // none was entered.
    const QString entity = ledgers::entityNameOf(ctx.db, ledgerId).value_or(contents.ledgerName);
    contents.reports =
        reportDocument(ctx.db, ledgerId, profile, types, year, toMonth, entity,
                       {{QStringLiteral("账本"), contents.ledgerName},
                        {QStringLiteral("报表期间"), QStringLiteral("%1 年 %2 月").arg(year).arg(toMonth)},
                        {QStringLiteral("所含报表"), names.join(QStringLiteral("、"))},
                        {QStringLiteral("归档日期"), archivedOn}},
                       {QStringLiteral("业主"), QStringLiteral("会计主管人员")});
    contents.bankStatements =
        bankDocument(ctx.db, ledgerId, contents.ledgerName, year, fromMonth, toMonth, archivedOn);
    // Assigning replaces the whole vector, so this has to come before the extra registers of
    // simple books are appended.
    contents.sheets = contents.basic ? registerSheets(ctx.db, ledgerId, year, fromMonth, toMonth)
                                     : bookSheets(ctx.db, ledgerId, profile, year, fromMonth, toMonth);
    // Simple books keep their five registers besides the ledgers of their vouchers.
    if (profile.bookType == BookType::simple)
        for (Sheet& sheet : simpleRegisterSheets(ctx.db, ledgerId, year, fromMonth, toMonth))
            contents.sheets.push_back(std::move(sheet));
    addOriginals(ctx, ledgerId, year, fromMonth, toMonth, contents);
    return contents;
}

// One file of a package written into the work folder.
struct PackageFile {
    // Points at a string literal, so copies of the struct share it and nothing has to free it.
    const char* key;
    QString title;
    QString name;
    QString path;
    QByteArray type;
    // The artefact kind handed to artefacts::adopt. The ZIP takes its kind from the archive names,
    // while the single files share one.
    QString kind;
};

// Throws with the given message when the file cannot be opened or when fewer bytes were taken than
// the UTF-8 text has; the byte count is compared, not the number of characters.
void writeText(const QString& path, const QString& text, const char* failure) {
    QFile file(path);
    const QByteArray bytes = text.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error(failure);
}

// Throws with the given message when the file cannot be opened or the rendering reports failure.
void writePdf(const QString& path, const report_pdf::Document& document, const char* failure) {
    QFile pdf(path);
    if (!pdf.open(QIODevice::WriteOnly) || !report_pdf::render(document, pdf))
        throw std::runtime_error(failure);
}

// Writes the package's files into `work`: the package first, then each file of it as the reply
// lists them. Throws when one cannot be written.
std::vector<PackageFile> writePackage(const ArchiveContents& c, const QTemporaryDir& work) {
    const QString file = QStringLiteral("archive_file");
    // The positions matter: the code below reaches the report as files[0], the workbook as
    // files[1] and, once it is appended, the manifest as files[2].
    std::vector<PackageFile> files{
        {"REPORT_PDF", QStringLiteral("会计报表"), c.names.reportFile,
         work.filePath(QStringLiteral("report.pdf")), "application/pdf", file},
        {"LEDGER_XLSX", c.basic ? QStringLiteral("账册记录") : QStringLiteral("账簿与科目"),
         c.names.booksFile, work.filePath(QStringLiteral("books.xlsx")),
         "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", file}};
    writePdf(files[0].path, c.reports, "报表文件生成失败");
    if (!archive_files::writeWorkbook(files[1].path, c.sheets)) throw std::runtime_error("账簿文件生成失败");
    // Held apart from the list until the end, because adding it now would move the manifest away
    // from files[2].
    std::optional<PackageFile> bank;
    if (c.bankStatements) {
        bank = PackageFile{"OTHER_DOCS",      QStringLiteral("其他会计资料（银行存款余额调节表）"),
                           c.names.bankFile,  work.filePath(QStringLiteral("bank.pdf")),
                           "application/pdf", file};
        writePdf(bank->path, *c.bankStatements, "银行存款余额调节表生成失败");
    }
    // Sizes and digests are taken from the files on disk, so a file must be completely written
    // before it is listed. The manifest and the ZIP are made afterwards and so do not appear in
    // the list.
    std::vector<ManifestFile> listed;
    const auto list = [&listed](const QString& name, const QString& path) {
        listed.push_back({name, QFileInfo(path).size(), sha256Of(path)});
    };
    for (const PackageFile& f : files) list(f.name, f.path);
    if (bank) list(bank->name, bank->path);
    for (const SourceFile& original : c.originals) list(original.entryName, original.path);
    std::vector<ManifestSheet> sheets;
    // Row count and digest come from the same sheet data that writeWorkbook was given, not from
    // the workbook file. The headings are held apart from the rows and are not counted, but the
    // totals row of the trial balance is.
    for (const Sheet& sheet : c.sheets)
        sheets.push_back({sheet.name, qint64(sheet.rows.size()), archive_files::sheetDigest(sheet)});
    files.push_back({"MANIFEST_TXT", QStringLiteral("归档清单"), c.names.manifestFile,
                     work.filePath(QStringLiteral("manifest.txt")), "text/plain; charset=utf-8", file});
    writeText(files.back().path,
              archiveManifestText(c.ledgerName, c.names.period, listed, int(c.originals.size()), c.missing,
                                  c.names.booksFile, sheets),
              "归档清单生成失败");
    // Pictures and PDFs compress no further: stored as they are.
    std::vector<archive_files::ZipEntry> entries{{files[0].name, files[0].path, true},
                                                 {files[1].name, files[1].path, false},
                                                 {files[2].name, files[2].path, false}};
    // Follows the three fixed entries, and the original documents come last.
    if (bank) entries.push_back({bank->name, bank->path, true});
    for (const SourceFile& original : c.originals)
        entries.push_back({original.entryName, original.path, true});
    const PackageFile package{"PACKAGE",           QStringLiteral("会计档案归档包"),
                              c.names.packageFile, work.filePath(QStringLiteral("package.zip")),
                              "application/zip",   c.names.packageKind};
    // Packs the files just written together with the original documents, which are read from where
    // they are stored and not copied into the work folder first.
    if (!archive_files::writeZip(package.path, entries)) throw std::runtime_error("归档包生成失败");
    // Put in front only now that the fixed positions are no longer needed. The reply's order
    // becomes package, reports, workbook, manifest and, if there is one, the bank document;
    // original documents get no item of their own and are found in the ZIP.
    files.insert(files.begin(), package);
    if (bank) files.push_back(*bank);
    return files;
}

// Keeps the written files as artefacts (moved, not copied: the package alone may be hundreds of
// megabytes); the reply's items with their artefacts' ids.
Json adoptPackage(ServiceContext& ctx, qint64 userId, qint64 ledgerId, const std::vector<PackageFile>& files,
                  const QDateTime& expires) {
    Json items = Json::array();
    for (const PackageFile& f : files) {
        // Measured before the adoption, which moves the file away from this path.
        const qint64 size = QFileInfo(f.path).size();
        const std::optional<qint64> id = artefacts::adopt(
            ctx.db, ctx.dataDir, {userId, ledgerId, f.kind, f.name, f.type, expires}, f.path);
        if (!id) throw std::runtime_error("归档文件保存失败");
        // The artefact id is meant for exportArchive, which takes it out again and puts a download
        // link in its place.
        items.push_back(Json{{"key", f.key},
                             {"title", json::str(f.title)},
                             {"file_name", json::str(f.name)},
                             {"file_size", size},
                             {"artefact_id", *id}});
    }
    return items;
}

// A whole year's export counts the original documents that went into the package and those
// missing on disk in the year's voucher record (which the close made, or this export makes now).
void recordYearExport(Database& db, qint64 ledgerId, int year, const ArchiveContents& contents) {
    if (!yearHasVouchers(db, ledgerId, year)) return;
    // The same counts go into the manifest, so the year's record and the package agree on how many
    // documents were included and how many were missing.
    keepArchiveRecord(db, ledgerId, kArchiveVoucher, year, 0, int(contents.originals.size()),
                      contents.missing);
}

}  // namespace

// Works in three stages: it reads the contents from one state of the books, then writes the files
// and adopts them as artefacts, and last issues the links and the audit row in one transaction.
// That transaction is opened after the long work, so it does not stay open while files are
// rendered, hashed and zipped.
Reply exportArchive(ServiceContext& ctx, Request& request) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    const qint64 year = validate::integer(request, "year");
    const std::optional<qint64> month = validate::optionalInteger(request, "month");
    // These bounds also make the later casts of year and month to int lossless.
    if (year < 1900 || year > 9999 || (month && (*month < 1 || *month > 12))) refuse(codes::kInvalidInput);
    requireEnabled(ctx.db, ledgerId);
    // Asked for after the checks above, so a request they refuse takes no share. It is held in a
    // named variable until the reply is returned, which covers the whole of the long work.
    const JobRunner::Share share = requireWorkShare(ctx, request);
    // The lambda limits the life of the books state: it ends once the contents have been read,
    // before the slow writing of files begins. The profile is taken from that state too, so it
    // matches the figures read with it.
    const ArchiveContents contents = [&] {
        // The package's reports, ledgers and registers from one state of the books.
        const BooksState books = BooksState::seedingChart(ctx.db, ledgerId);
        return contentsOf(ctx, ledgerId, books.profile(), int(year),
                          month ? std::optional<int>(int(*month)) : std::nullopt);
    }();
    // One moment serves both the artefacts and their links, so the two run out together.
    const QDateTime expires = Clock::instance().now().addSecs(kDownloadLifetimeSecs);
    Json items = runLongWork(QStringLiteral("归档包生成失败，请稍后重试"), [&] {
        // Qt replaces the XXXXXX with random characters, which keeps exports running side by side
        // apart. The folder and whatever is still in it are deleted when this lambda ends, also
        // after an exception, so the files have to be adopted before then. It lies under the data
        // folder that artefacts::adopt is given as well.
        QTemporaryDir work(QDir(ctx.dataDir).filePath(QStringLiteral("archive-XXXXXX")));
        if (!work.isValid()) throw std::runtime_error("归档目录无法创建");
        return adoptPackage(ctx, request.caller().userId, ledgerId, writePackage(contents, work), expires);
    });

    Database::Transaction transaction(ctx.db);
    for (Json& item : items) {
        const qint64 artefactId = item["artefact_id"].get<qint64>();
        // The internal id is removed before the items become the reply; the caller sees only the
        // link issued for it.
        item.erase("artefact_id");
        item["download_url"] = json::str(kDownloadPrefix + artefacts::issueLink(ctx.db, artefactId, expires));
    }
    AuditDetail detail;
    detail.add(QStringLiteral("year"), year);
    if (month) detail.add(QStringLiteral("month"), *month);
    detail.add(QStringLiteral("attachments"), qint64(contents.originals.size()))
        .add(QStringLiteral("missing_attachments"), qint64(contents.missing));
    // The export of a single month leaves the year's record alone, since its counts cover only
    // that month's documents.
    if (!month) recordYearExport(ctx.db, ledgerId, int(year), contents);
    audit(ctx.db, request, ledgerId, QStringLiteral("ARCHIVE_EXPORT"), QStringLiteral("archive"),
          contents.names.period, detail);
    transaction.commit();
    Json data = Json::object();
    data["items"] = std::move(items);
    return Reply::ok(std::move(data));
}

}  // namespace accounting::routes
