// The archive package of a year (or a month): the reports as PDF, the books as a workbook, a
// manifest with each file's size and SHA-256, and one ZIP of them all with the vouchers' original
// documents, each file behind its own one-time link. Built on the job runner, written to disk.

#include "base/clock.h"
#include "base/result_codes.h"
#include "service/acct/engine/bank_statement.h"
#include "service/acct/engine/year_end_rules.h"
#include "service/acct/export/archive_files.h"
#include "service/acct/export/report_pdf.h"
#include "service/acct/routes/acct_audit.h"
#include "service/acct/routes/acct_report_books.h"
#include "service/acct/routes/acct_routes.h"
#include "service/acct/routes/acct_scope.h"
#include "service/acct/routes/report_document.h"
#include "service/acct/store/archive_store.h"
#include "service/acct/store/bank_store.h"
#include "service/acct/store/chart_store.h"
#include "service/acct/store/opening_store.h"
#include "service/acct/store/report_store.h"
#include "service/acct/store/voucher_store.h"
#include "service/attachment/attachment_api.h"
#include "service/core/artefacts.h"
#include "service/core/database.h"
#include "service/core/jobs.h"
#include "service/core/routes.h"
#include "service/core/service_clock.h"
#include "service/core/service_context.h"
#include "service/core/validate.h"
#include "service/ledger/ledger_api.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace accounting::routes {

namespace {

constexpr std::chrono::milliseconds kBuildWait{8000};

using archive_files::Cell;
using archive_files::Sheet;

double amount(Money value) { return value.toDouble(); }

QString categoryText(const QString& category) {
    if (category == u"ASSET") return QStringLiteral("资产类");
    if (category == u"LIABILITY") return QStringLiteral("负债类");
    if (category == u"EQUITY") return QStringLiteral("业主权益类");
    if (category == u"COST") return QStringLiteral("成本类");
    return QStringLiteral("损益类");
}

// The books as sheets: the chart, the trial balance and general ledger of the period (openings of
// the year, movements to its last month) and every entry of its months.
std::vector<Sheet> bookSheets(Database& db, qint64 ledgerId, const store::ProfileRow& profile, int year,
                              int fromMonth, int toMonth) {
    const ReportBooks books = reportBooksOf(db, ledgerId, profile, year, toMonth);
    std::map<QString, SubjectMovement> openings;
    for (const OpeningRow& row : books.openings) openings[row.code] = {row.debit, row.credit};
    std::vector<Sheet> sheets;
    Sheet chart{QStringLiteral("科目表"),
                {QStringLiteral("科目编码"), QStringLiteral("科目名称"), QStringLiteral("类别"), QStringLiteral("余额方向"),
                 QStringLiteral("上级科目")},
                {}};
    Sheet trial{QStringLiteral("试算平衡表"),
                {QStringLiteral("科目编码"), QStringLiteral("科目名称"), QStringLiteral("期初借方"), QStringLiteral("期初贷方"),
                 QStringLiteral("本期借方"), QStringLiteral("本期贷方"), QStringLiteral("期末借方"), QStringLiteral("期末贷方")},
                {}};
    Sheet general{QStringLiteral("总账"),
                  {QStringLiteral("科目编码"), QStringLiteral("科目名称"), QStringLiteral("期初余额（借正贷负）"),
                   QStringLiteral("本年借方累计"), QStringLiteral("本年贷方累计"), QStringLiteral("期末余额（借正贷负）")},
                  {}};
    Money totals[6];
    for (const Subject& subject : books.chart.subjects()) {
        chart.rows.push_back({subject.code, subject.name, categoryText(subject.category),
                              subject.direction == u"CREDIT" ? QStringLiteral("贷") : QStringLiteral("借"),
                              subject.parentCode});
        const SubjectMovement opening = openings.count(subject.code) ? openings[subject.code] : SubjectMovement{};
        const SubjectMovement moved =
            books.movements.count(subject.code) ? books.movements.at(subject.code) : SubjectMovement{};
        const Money closing = opening.debit - opening.credit + moved.debit - moved.credit;
        if (subject.isLeaf && (opening.debit != Money() || opening.credit != Money() || moved.debit != Money() ||
                               moved.credit != Money())) {
            const Money cells[6] = {opening.debit, opening.credit, moved.debit, moved.credit,
                                    closing > Money() ? closing : Money(), closing < Money() ? -closing : Money()};
            std::vector<Cell> row{subject.code, subject.name};
            for (int i = 0; i < 6; ++i) {
                row.push_back(amount(cells[i]));
                totals[i] += cells[i];
            }
            trial.rows.push_back(std::move(row));
        }
        if (subject.parentCode.isEmpty()) {
            // A top-level subject sums itself and everything below it.
            Money open;
            Money debit;
            Money credit;
            for (const auto& [code, m] : openings)
                if (code == subject.code || code.startsWith(subject.code)) open += m.debit - m.credit;
            for (const auto& [code, m] : books.movements) {
                if (code != subject.code && !code.startsWith(subject.code)) continue;
                debit += m.debit;
                credit += m.credit;
            }
            general.rows.push_back({subject.code, subject.name, amount(open), amount(debit), amount(credit),
                                    amount(open + debit - credit)});
        }
    }
    std::vector<Cell> total{QStringLiteral("合计"), QString()};
    for (const Money& value : totals) total.push_back(amount(value));
    trial.rows.push_back(std::move(total));
    Sheet detail{QStringLiteral("明细账"),
                 {QStringLiteral("日期"), QStringLiteral("凭证号"), QStringLiteral("摘要"), QStringLiteral("科目编码"),
                  QStringLiteral("科目名称"), QStringLiteral("借方"), QStringLiteral("贷方")},
                 {}};
    for (const store::EntryLine& line : store::entryLinesOf(db, ledgerId, year, fromMonth, toMonth)) {
        const Subject* subject = books.chart.find(line.subjectCode);
        detail.rows.push_back({line.date, line.voucherNo, line.summary, line.subjectCode,
                               subject ? subject->name : QString(), amount(line.debit), amount(line.credit)});
    }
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
        const QString direction = line.direction == u"INCOME"    ? QStringLiteral("收入")
                                  : line.direction == u"EXPENSE" ? QStringLiteral("支出")
                                                                  : QString();
        rows.rows.push_back({line.book, line.date, line.summary, direction, amount(line.amount), line.source,
                             line.correctedAt});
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
        const auto line = [&table](const QString& title, const QString& amount, bool total) {
            table.rows.push_back({title, amount});
            table.totals.push_back(total);
        };
        // Each side: its balance, its items in the statement's order, its adjusted balance.
        const auto side = [&](const QString& balanceTitle, Money balance, const QString& added,
                              const QString& subtracted, const QString& adjustedTitle, Money adjustedBalance) {
            line(balanceTitle, balance.toFixed(2), false);
            for (const QString& type : {added, subtracted}) {
                for (const BankItem& item : statement.items) {
                    if (item.type != type) continue;
                    const std::optional<Money> amount = bankAmountOf(item.amountText);
                    line((type == added ? QStringLiteral("加：") : QStringLiteral("减：")) + type,
                         amount ? amount->toFixed(2) : item.amountText, false);
                }
            }
            line(adjustedTitle, adjustedBalance.toFixed(2), true);
        };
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
    for (const store::ArchiveRecordRow& record : store::archiveRecordsOf(db, ledgerId, year))
        if (record.kind == kArchiveVoucher) return true;
    for (const VoucherStatus status : kInBooksStatuses)
        if (store::countVouchers(db, ledgerId, {year, std::nullopt, voucherStatusText(status)}) > 0) return true;
    return false;
}

struct SourceFile {
    QString entryName;
    QString path;
};

QString sha256Of(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

}  // namespace

Reply exportArchive(ServiceContext& ctx, Request& request) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    const qint64 year = validate::integer(request, "year");
    const std::optional<qint64> month = validate::optionalInteger(request, "month");
    if (year < 1900 || year > 9999 || (month && (*month < 1 || *month > 12))) refuse(codes::kInvalidInput);
    const store::ProfileRow profile = requireEnabled(ctx.db, ledgerId);
    if (!ctx.jobs) refuse(codes::kServiceUnavailable, 503);
    const int fromMonth = month ? int(*month) : 1;
    const int toMonth = month ? int(*month) : 12;
    const QString period = month ? QStringLiteral("%1_%2").arg(year).arg(*month, 2, 10, QLatin1Char('0'))
                                 : QString::number(year);
    const QString ledgerName = ledgers::nameOf(ctx.db, ledgerId).value_or(QString());

    // Everything read now, on the request's connection; the job only writes files.
    const QString archivedOn = Clock::instance().now().date().toString(QStringLiteral("yyyy 年 M 月 d 日"));
    QStringList types;
    for (const QString& type : {kBalanceSheetReport, kTaxableIncomeReport, kRetainedReport})
        if (reportAllowed(profile.bookType, type)) types.append(type);
    QStringList names;
    for (const QString& type : types) names.append(reportName(type));
    const report_pdf::Document document = reportDocument(
        ctx.db, ledgerId, profile, types, int(year), toMonth, ledgerName,
        {{QStringLiteral("账本"), ledgerName},
         {QStringLiteral("报表期间"), QStringLiteral("%1 年 %2 月").arg(year).arg(toMonth)},
         {QStringLiteral("所含报表"), names.join(QStringLiteral("、"))},
         {QStringLiteral("归档日期"), archivedOn}},
        {QStringLiteral("业主"), QStringLiteral("会计主管人员")});
    const std::optional<report_pdf::Document> bankStatements =
        bankDocument(ctx.db, ledgerId, ledgerName, int(year), fromMonth, toMonth, archivedOn);
    const std::vector<Sheet> sheets = profile.bookType == BookType::basic
                                          ? registerSheets(ctx.db, ledgerId, int(year), fromMonth, toMonth)
                                          : bookSheets(ctx.db, ledgerId, profile, int(year), fromMonth, toMonth);
    std::vector<SourceFile> originals;
    QStringList originalNames;
    int missing = 0;
    {
        const std::vector<store::VoucherAttachment> bound =
            store::voucherAttachmentsOf(ctx.db, ledgerId, int(year), fromMonth, toMonth);
        QList<qint64> ids;
        for (const store::VoucherAttachment& a : bound) ids.append(a.attachmentId);
        const std::vector<attachments::NamedAttachment> named = attachments::namesOf(ctx.db, ids);
        for (const store::VoucherAttachment& a : bound) {
            const QString path = attachments::filePathOf(ctx.db, ctx.dataDir, a.attachmentId);
            auto found = std::find_if(named.begin(), named.end(),
                                      [&a](const attachments::NamedAttachment& n) { return n.id == a.attachmentId; });
            if (path.isEmpty() || !QFileInfo::exists(path)) {
                ++missing;
                continue;
            }
            originals.push_back({QString(), path});
            // The stored name is the user's: only its last segment names the entry.
            const QString name = found != named.end() ? found->name : QString();
            static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
            const QStringList parts = name.split(separators, Qt::SkipEmptyParts);
            QString base = parts.isEmpty() ? QString() : parts.last();
            if (base.isEmpty() || base == u".." || base == u".") base = QString::number(a.attachmentId);
            originalNames.append(QStringLiteral("原始凭证/") + a.voucherNo + u'_' + base);
        }
    }
    const QStringList safeNames = archive_files::entryNames(originalNames);
    for (size_t i = 0; i < originals.size(); ++i) originals[i].entryName = safeNames[qsizetype(i)];

    const qint64 userId = request.caller().userId;
    const QString dataDir = ctx.dataDir;
    const QDateTime expires = Clock::instance().now().addSecs(kDownloadLifetimeSecs);
    const QString reportFile = QStringLiteral("会计报表_%1.pdf").arg(period);
    const QString booksFile = (profile.bookType == BookType::basic ? QStringLiteral("账册_%1.xlsx")
                                                                   : QStringLiteral("账簿与科目_%1.xlsx"))
                                  .arg(period);
    const QString manifestFile = QStringLiteral("归档清单_%1.txt").arg(period);
    const QString bankFile = QStringLiteral("银行存款余额调节表_%1.pdf").arg(period);
    const QString packageFile = QStringLiteral("会计档案归档包_%1.zip").arg(period);
    // A whole year's package, once fully sent, counts as that year's export.
    const QString packageKind = month ? QStringLiteral("archive_package") : QStringLiteral("archive_package_year_%1").arg(year);
    const QString ledgerLabel = ledgerName;
    const JobRunner::Submission job = ctx.jobs->submit(userId, QStringLiteral("archive_export"), [=](Database& db) -> Json {
        QTemporaryDir work(QDir(dataDir).filePath(QStringLiteral("archive-XXXXXX")));
        if (!work.isValid()) throw std::runtime_error("归档目录无法创建");
        const QString pdfPath = work.filePath(QStringLiteral("report.pdf"));
        {
            QFile pdf(pdfPath);
            if (!pdf.open(QIODevice::WriteOnly) || !report_pdf::render(document, pdf))
                throw std::runtime_error("报表文件生成失败");
        }
        const QString bankPath = work.filePath(QStringLiteral("bank.pdf"));
        if (bankStatements) {
            QFile pdf(bankPath);
            if (!pdf.open(QIODevice::WriteOnly) || !report_pdf::render(*bankStatements, pdf))
                throw std::runtime_error("银行存款余额调节表生成失败");
        }
        const QString xlsxPath = work.filePath(QStringLiteral("books.xlsx"));
        if (!archive_files::writeWorkbook(xlsxPath, sheets)) throw std::runtime_error("账簿文件生成失败");
        QStringList manifest{QStringLiteral("会计档案归档清单"), QStringLiteral("账本：") + ledgerLabel,
                             QStringLiteral("期间：") + period, QString(), QStringLiteral("文件（名称、字节数、SHA-256）：")};
        const auto listed = [&manifest](const QString& name, const QString& path) {
            manifest.append(name + u'\t' + QString::number(QFileInfo(path).size()) + u'\t' + sha256Of(path));
        };
        listed(reportFile, pdfPath);
        listed(booksFile, xlsxPath);
        if (bankStatements) listed(bankFile, bankPath);
        for (const SourceFile& file : originals) listed(file.entryName, file.path);
        manifest.append(QString());
        manifest.append(QStringLiteral("原始凭证附件：%1 个，缺失 %2 个").arg(originals.size()).arg(missing));
        const QString manifestPath = work.filePath(QStringLiteral("manifest.txt"));
        {
            QFile text(manifestPath);
            const QByteArray bytes = manifest.join(u'\n').toUtf8() + '\n';
            if (!text.open(QIODevice::WriteOnly) || text.write(bytes) != bytes.size())
                throw std::runtime_error("归档清单生成失败");
        }
        std::vector<archive_files::ZipEntry> entries{{reportFile, pdfPath, true},
                                                     {booksFile, xlsxPath, false},
                                                     {manifestFile, manifestPath, false}};
        if (bankStatements) entries.push_back({bankFile, bankPath, true});
        // Pictures and PDFs compress no further: stored as they are.
        for (const SourceFile& file : originals) entries.push_back({file.entryName, file.path, true});
        const QString zipPath = work.filePath(QStringLiteral("package.zip"));
        if (!archive_files::writeZip(zipPath, entries)) throw std::runtime_error("归档包生成失败");

        Json items = Json::array();
        const auto add = [&](const char* key, const QString& title, const QString& name, const QString& path,
                             const QByteArray& type, const QString& kind) {
            // Moved, not copied: the package alone may be hundreds of megabytes.
            const qint64 size = QFileInfo(path).size();
            const std::optional<qint64> id =
                artefacts::adopt(db, dataDir, {userId, ledgerId, kind, name, type, expires}, path);
            if (!id) throw std::runtime_error("归档文件保存失败");
            items.push_back(Json{{"key", key},
                                 {"title", title.toStdString()},
                                 {"file_name", name.toStdString()},
                                 {"file_size", size},
                                 {"artefact_id", *id}});
        };
        add("PACKAGE", QStringLiteral("会计档案归档包"), packageFile, zipPath, "application/zip", packageKind);
        add("REPORT_PDF", QStringLiteral("会计报表"), reportFile, pdfPath, "application/pdf", QStringLiteral("archive_file"));
        add("LEDGER_XLSX", profile.bookType == BookType::basic ? QStringLiteral("账册记录") : QStringLiteral("账簿与科目"),
            booksFile, xlsxPath, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
            QStringLiteral("archive_file"));
        add("MANIFEST_TXT", QStringLiteral("归档清单"), manifestFile, manifestPath, "text/plain; charset=utf-8",
            QStringLiteral("archive_file"));
        if (bankStatements)
            add("OTHER_DOCS", QStringLiteral("其他会计资料（银行存款余额调节表）"), bankFile, bankPath, "application/pdf",
                QStringLiteral("archive_file"));
        return Json{{"items", items}};
    });
    if (!job) refuse(JobRunner::refusal(job));
    const std::optional<JobRunner::Status> status = ctx.jobs->waitFor(*job, kBuildWait);
    if (!status || status->state != JobRunner::kDone)
        refuse(Reply::fail(codes::kServiceUnavailable, 200, QStringLiteral("归档包生成失败，请稍后重试")));

    Json items = Json::array();
    Database::Transaction transaction(ctx.db);
    for (Json item : status->result["items"]) {
        const qint64 artefactId = item["artefact_id"].get<qint64>();
        item.erase("artefact_id");
        item["download_url"] = json::str(kDownloadPrefix + artefacts::issueLink(ctx.db, artefactId, expires));
        items.push_back(std::move(item));
    }
    AuditDetail detail;
    detail.add(QStringLiteral("year"), year);
    if (month) detail.add(QStringLiteral("month"), *month);
    detail.add(QStringLiteral("attachments"), qint64(originals.size())).add(QStringLiteral("missing_attachments"), qint64(missing));
    if (!month && yearHasVouchers(ctx.db, ledgerId, int(year))) {
        // The year's voucher record counts the original documents that went into the package and
        // those missing on disk; the close made the record, or this export makes it now.
        store::ArchiveRecordRow record;
        record.year = int(year);
        record.kind = kArchiveVoucher;
        record.title = archiveTitle(kArchiveVoucher, int(year));
        record.scope = QString::number(year);
        record.keepUntil = archiveKeepUntil(kArchiveVoucher, int(year));
        record.attachmentCount = int(originals.size());
        record.missingAttachments = missing;
        record.createdAt = nowText();
        store::upsertArchiveRecord(ctx.db, ledgerId, record);
    }
    audit(ctx.db, request, ledgerId, QStringLiteral("ARCHIVE_EXPORT"), QStringLiteral("archive"), period, detail);
    transaction.commit();
    Json data = Json::object();
    data["items"] = std::move(items);
    return Reply::ok(std::move(data));
}

}  // namespace accounting::routes
