#include "base/money.h"
#include "base/result_codes.h"
#include "core/bill/bill_file.h"
#include "service/acct/acct_api.h"
#include "service/acct/export/archive_files.h"
#include "service_harness.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <zip.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The entries of a ZIP held in memory, by name.
QMap<QString, QByteArray> unzip(const QByteArray& bytes) {
    QMap<QString, QByteArray> out;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (!archive) {
        if (source) zip_source_free(source);
        return out;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &stat) != 0) continue;
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        QByteArray data(qsizetype(stat.size), Qt::Uninitialized);
        zip_fread(file, data.data(), stat.size);
        zip_fclose(file);
        out.insert(QString::fromUtf8(stat.name), data);
    }
    zip_close(archive);
    return out;
}

// The number cells of a workbook's worksheets as the file stores them: "sheet1.xml!C2" and the
// value's text; `unstyled` gets those without a cell format.
QMap<QString, QString> numberCellsOf(const QByteArray& workbook, QStringList* unstyled) {
    static const QRegularExpression cell(u"<c r=\"([A-Z]+[0-9]+)\"([^>]*)><v>([^<]*)</v>"_s);
    QMap<QString, QString> out;
    const QMap<QString, QByteArray> parts = unzip(workbook);
    for (auto part = parts.begin(); part != parts.end(); ++part) {
        if (!part.key().startsWith(u"xl/worksheets/sheet"_s)) continue;
        const QString xml = QString::fromUtf8(part.value());
        for (const QRegularExpressionMatch& m : cell.globalMatch(xml)) {
            if (m.captured(2).contains(u" t=\""_s)) continue;
            const QString where = part.key().mid(14) + u'!' + m.captured(1);
            out.insert(where, m.captured(3));
            if (!m.captured(2).contains(u" s=\""_s)) unstyled->append(where);
        }
    }
    return out;
}

}  // namespace

// The archive package in process: its four files behind one-time links, the ZIP read back (names,
// original documents, hashes equal to the manifest), a whole year's export row once the package
// has gone, and the entry names made safe.
class TestAcctArchiveExport : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestEnvironment> environment_;
    std::optional<ServiceHarness> service_;
    ServiceHarness::User user_;
    qint64 ledger_ = 0;

    Database& db() { return service_->db(); }
    qint64 voucher(const char* day, const char* debit, const char* credit, qint64 yuan) {
        return voucher(day, debit, credit, Money::fromYuan(yuan));
    }
    qint64 voucher(const char* day, const char* debit, const char* credit, Money amount) {
        const QDate date = QDate::fromString(QString::fromLatin1(day), Qt::ISODate);
        const qint64 id = db().run(
                                  u"INSERT INTO acct_vouchers (ledger_id, voucher_no, voucher_date, year, "
                                  u"month, status, source) "
                                  "VALUES (?, ?, ?, ?, ?, 'POSTED', 'manual')"_s,
                                  {ledger_, u"记-%1-0001"_s.arg(date.toString(u"yyyyMM"_s)),
                                   QString::fromLatin1(day), date.year(), date.month()})
                              .lastInsertId()
                              .toLongLong();
        const QString insert =
            u"INSERT INTO acct_voucher_entries (voucher_id, position, subject_code, debit_micros, "
            "credit_micros) VALUES (?, ?, ?, ?, ?)"_s;
        db().run(insert, {id, 0, QString::fromLatin1(debit), amount.micros(), 0});
        db().run(insert, {id, 1, QString::fromLatin1(credit), 0, amount.micros()});
        return id;
    }
    // An attachment of the user bound to the voucher; its file written when `bytes` is given.
    void attach(qint64 voucherId, const QString& name, const QString& key, const QByteArray& bytes) {
        const qint64 id = db().run(u"INSERT INTO attachments (user_id, name, name_key, storage_key, content_type, "
                                   "file_size, created_at) VALUES (?, ?, ?, ?, 'image/png', 3, '2026-03-01 10:00:00')"_s,
                                   {user_.id, name, name, key})
                              .lastInsertId()
                              .toLongLong();
        db().run(u"INSERT INTO acct_voucher_attachments (voucher_id, attachment_id, bound_at) VALUES (?, ?, '')"_s,
                 {voucherId, id});
        if (bytes.isEmpty()) return;
        QDir(service_->dataDir()).mkpath(u"attachments"_s);
        QFile file(QDir(service_->dataDir()).filePath(u"attachments/"_s + key));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    void bankStatement(int month, qint64 bookYuan, qint64 bankYuan, const char* items) {
        bankStatement(month, Money::fromYuan(bookYuan), Money::fromYuan(bankYuan), items);
    }
    void bankStatement(int month, Money book, Money bank, const char* items) {
        db().run(
            u"INSERT INTO acct_bank_reconciliations (ledger_id, year, month, book_balance_micros, "
            "bank_balance_micros, items, saved_at) VALUES (?, 2026, ?, ?, ?, ?, '2026-06-01 10:00:00')"_s,
            {ledger_, month, book.micros(), bank.micros(), QString::fromUtf8(items)});
    }
    // The text layer of a PDF as a reader copies it out, without white space; "" when it cannot be read.
    static QString textLayerOf(const QByteArray& pdf) {
        QTemporaryDir dir;
        QFile file(dir.filePath(u"file.pdf"_s));
        if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size()) return QString();
        file.close();
        QProcess extract;
        extract.start(u"pdftotext"_s, {u"-raw"_s, file.fileName(), u"-"_s});
        if (!extract.waitForFinished(60000) || extract.exitCode() != 0) return QString();
        QString layer = QString::fromUtf8(extract.readAllStandardOutput());
        layer.remove(QRegularExpression(u"\\s+"_s));
        return layer;
    }
    // The VOUCHER records of the ledger: attachment count and missing count of each.
    QList<std::pair<int, int>> voucherRecords() {
        QSqlQuery q = db().run(u"SELECT attachment_count, missing_attachments FROM acct_archive_records WHERE "
                               "ledger_id = ? AND kind = 'VOUCHER' ORDER BY id"_s,
                               {ledger_});
        QList<std::pair<int, int>> out;
        while (q.next()) out.append({q.value(0).toInt(), q.value(1).toInt()});
        return out;
    }
    static int pagesOf(const QByteArray& pdf) {
        return int(QString::fromLatin1(pdf).count(QRegularExpression(u"/Type\\s*/Page[^s]"_s)));
    }
    ServiceReply exportArchive(Json body) {
        body["phone"] = user_.phone.toStdString();
        body["ledger_id"] = ledger_;
        return service_->post(u"/mosstally/api/acct/archive/export"_s, body, user_.token);
    }

private slots:
    void init() {
        environment_ = std::make_unique<TestEnvironment>();
        service_.emplace();
        QVERIFY2(service_->isOpen(), qPrintable(service_->error()));
        user_ = service_->addUser(u"13800000001"_s);
        ledger_ = *ledgers::ownIdByName(db(), user_.id, ledgers::kBusiness);
        db().run(u"INSERT INTO acct_profiles (ledger_id, book_type, start_year, start_month) VALUES (?, 'FULL', 2026, 1)"_s,
                 {ledger_});
        acct_api::ensureChart(db(), ledger_, *acct_api::booksOf(db(), ledger_));
    }
    void cleanup() {
        service_.reset();
        environment_.reset();
    }

    void wholeYearPackage() {
        const qint64 v = voucher("2026-03-05", "101", "501", 1000);
        attach(v, u"../../发票.png"_s, u"k1"_s, "PNG1");
        attach(v, u"发票.png"_s, u"k2"_s, "PNG2");
        attach(v, u"丢失.png"_s, u"k3"_s, QByteArray());
        const ServiceReply reply = exportArchive(Json{{"year", 2026}});
        QCOMPARE(reply.code(), codes::kOk);
        QStringList keys;
        for (const Json& item : reply.data()["items"]) keys << json::text(item, "key");
        QCOMPARE(keys, (QStringList{u"PACKAGE"_s, u"REPORT_PDF"_s, u"LEDGER_XLSX"_s, u"MANIFEST_TXT"_s}));
        const Json package = reply.data()["items"][0];
        QCOMPARE(json::text(package, "file_name"), u"会计档案归档包_2026.zip"_s);

        const ServiceReply zip = service_->get(json::text(package, "download_url"), user_.token);
        QCOMPARE(zip.status, 200);
        QCOMPARE(zip.raw.size(), package["file_size"].get<qint64>());
        const QMap<QString, QByteArray> entries = unzip(zip.raw);
        QCOMPARE(entries.keys(), (QStringList{u"会计报表_2026.pdf"_s, u"原始凭证/记-202603-0001_发票 (2).png"_s,
                                             u"原始凭证/记-202603-0001_发票.png"_s, u"归档清单_2026.txt"_s,
                                             u"账簿与科目_2026.xlsx"_s}));
        QCOMPARE(entries.value(u"原始凭证/记-202603-0001_发票.png"_s), QByteArray("PNG1"));
        QVERIFY(entries.value(u"会计报表_2026.pdf"_s).startsWith("%PDF-"));
        // The workbook reads back with the bill import's reader: its four sheets and the entries.
        const QString books = extractXlsx(entries.value(u"账簿与科目_2026.xlsx"_s));
        for (const QString& sheet : {u"[表：总账]"_s, u"[表：明细账]"_s, u"[表：试算平衡表]"_s, u"[表：科目表]"_s})
            QVERIFY2(books.contains(sheet), qPrintable(books.left(400)));
        QVERIFY2(books.contains(u"2026-03-05\t记-202603-0001\t"_s), qPrintable(books.left(2000)));
        // The general ledger: opening, the year's debits and credits, closing (debit positive).
        QVERIFY2(books.contains(u"\n501\t营业收入\t0\t0\t1000\t-1000\n"_s), qPrintable(books.left(2000)));
        // Each file's SHA-256 in the manifest is that of the entry.
        const QString manifest = QString::fromUtf8(entries.value(u"归档清单_2026.txt"_s));
        for (const QString& name : {u"会计报表_2026.pdf"_s, u"原始凭证/记-202603-0001_发票.png"_s}) {
            const QString hash = QString::fromLatin1(
                QCryptographicHash::hash(entries.value(name), QCryptographicHash::Sha256).toHex());
            QVERIFY2(manifest.contains(name + u'\t' + QString::number(entries.value(name).size()) + u'\t' + hash),
                     qPrintable(manifest));
        }
        QVERIFY(manifest.contains(u"原始凭证附件：2 个，缺失 1 个"_s));
        QCOMPARE(db().value(u"SELECT detail FROM acct_audit_logs WHERE action = 'ARCHIVE_EXPORT'"_s).toString(),
                 u"year=2026;attachments=2;missing_attachments=1"_s);
    }

    // The saved bank statements of the period as other material: a cover and one page per month,
    // listed in the manifest and the ZIP; a period without statements carries none.
    void bankStatementsAsOtherMaterial() {
        voucher("2026-03-05", "101", "501", 1000);
        bankStatement(3, 5000, 5200, R"([{"type":"银行已收企业未收","amount":"200"}])");
        bankStatement(5, 800, 800, "[]");
        const ServiceReply reply = exportArchive(Json{{"year", 2026}});
        QCOMPARE(reply.code(), codes::kOk);
        const Json items = reply.data()["items"];
        QCOMPARE(json::text(items.back(), "key"), u"OTHER_DOCS"_s);
        QCOMPARE(json::text(items.back(), "file_name"), u"银行存款余额调节表_2026.pdf"_s);
        const ServiceReply pdf = service_->get(json::text(items.back(), "download_url"), user_.token);
        QCOMPARE(pdf.status, 200);
        QCOMPARE(pdf.raw.size(), items.back()["file_size"].get<qint64>());
        QCOMPARE(pagesOf(pdf.raw), 3);
        QVERIFY(pdf.raw.contains("FontFile"));

        const QMap<QString, QByteArray> entries =
            unzip(service_->get(json::text(items[0], "download_url"), user_.token).raw);
        QCOMPARE(entries.value(u"银行存款余额调节表_2026.pdf"_s), pdf.raw);
        const QString hash =
            QString::fromLatin1(QCryptographicHash::hash(pdf.raw, QCryptographicHash::Sha256).toHex());
        QVERIFY(QString::fromUtf8(entries.value(u"归档清单_2026.txt"_s))
                    .contains(u"银行存款余额调节表_2026.pdf\t"_s + QString::number(pdf.raw.size()) + u'\t' + hash));

        // April has no statement: its package has no other material.
        const ServiceReply april = exportArchive(Json{{"year", 2026}, {"month", 4}});
        QCOMPARE(april.code(), codes::kOk);
        for (const Json& item : april.data()["items"]) QVERIFY(json::text(item, "key") != u"OTHER_DOCS");
        const ServiceReply may = exportArchive(Json{{"year", 2026}, {"month", 5}});
        QCOMPARE(json::text(may.data()["items"].back(), "file_name"), u"银行存款余额调节表_2026_05.pdf"_s);
    }

    // The package's printed material carries every amount to the cent: the reports (601.31 income)
    // and a bank statement whose balances and item are 601.31, 801.31 and 200.
    void printedAmountsStandAsTheirCents() {
        voucher("2026-03-05", "101", "501", *Money::parse(u"601.31"_s));
        bankStatement(3, *Money::parse(u"601.31"_s), *Money::parse(u"801.31"_s),
                      R"([{"type":"银行已收企业未收","amount":200}])");
        const ServiceReply reply = exportArchive(Json{{"year", 2026}});
        QCOMPARE(reply.code(), codes::kOk);
        const Json items = reply.data()["items"];
        const QString reports =
            textLayerOf(service_->get(json::text(items[1], "download_url"), user_.token).raw);
        QVERIFY2(reports.contains(u"601.31"_s), qPrintable(reports.left(1200)));
        QVERIFY2(!reports.contains(u"0999"_s), qPrintable(reports.left(1200)));
        const QString bank =
            textLayerOf(service_->get(json::text(items.back(), "download_url"), user_.token).raw);
        for (const QString& amount : {u"601.31"_s, u"801.31"_s, u"200.00"_s})
            QVERIFY2(bank.contains(amount), qPrintable(amount + u" in "_s + bank.left(1200)));
        QVERIFY2(!bank.contains(u"0999"_s), qPrintable(bank.left(1200)));
    }

    // A whole year's package counts its original documents into the year's VOUCHER record, made
    // by the first export of a year with vouchers, then updated, never doubled.
    void voucherRecordCounts() {
        // A year without vouchers gets no record that could never be deleted.
        QCOMPARE(exportArchive(Json{{"year", 2026}}).code(), codes::kOk);
        QVERIFY(voucherRecords().isEmpty());
        const qint64 v = voucher("2026-03-05", "101", "501", 1000);
        attach(v, u"发票.png"_s, u"k1"_s, "PNG1");
        attach(v, u"丢失.png"_s, u"k2"_s, QByteArray());
        QCOMPARE(exportArchive(Json{{"year", 2026}}).code(), codes::kOk);
        QCOMPARE(voucherRecords(), (QList<std::pair<int, int>>{{1, 1}}));
        QCOMPARE(db().value(u"SELECT keep_until FROM acct_archive_records WHERE kind = 'VOUCHER'"_s).toString(),
                 u"2056-12-31"_s);
        // A month's package is not the year's: the record keeps the year's counts.
        QCOMPARE(exportArchive(Json{{"year", 2026}, {"month", 3}}).code(), codes::kOk);
        QCOMPARE(voucherRecords(), (QList<std::pair<int, int>>{{1, 1}}));
        // The missing file turns up: the next export counts it, on the same record.
        QFile file(QDir(service_->dataDir()).filePath(u"attachments/k2"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("PNG2");
        file.close();
        QCOMPARE(exportArchive(Json{{"year", 2026}}).code(), codes::kOk);
        QCOMPARE(voucherRecords(), (QList<std::pair<int, int>>{{2, 0}}));
    }

    // Every amount of every sheet is stored as the number it is, rounded to the cent, and formatted
    // with two decimals: 601.31, whose nearest double prints as 601.3099999999999 at the writer's 16
    // digits, is stored as 601.31. The double-entry books' sheets, then the simple books' registers
    // with the profit sheet among them.
    void everyAmountIsStoredAsItsCent() {
        const auto workbookOf = [this](const ServiceReply& reply) {
            QString name;
            for (const Json& item : reply.data()["items"])
                if (json::text(item, "key") == u"LEDGER_XLSX") name = json::text(item, "file_name");
            return unzip(service_->get(json::text(reply.data()["items"][0], "download_url"), user_.token).raw)
                .value(name);
        };
        const auto check = [](const QByteArray& workbook, const QStringList& wanted) {
            QStringList unstyled;
            const QMap<QString, QString> numbers = numberCellsOf(workbook, &unstyled);
            static const QRegularExpression cents(u"^-?[0-9]+(\\.[0-9]{1,2})?$"_s);
            QStringList faults;
            for (auto n = numbers.begin(); n != numbers.end(); ++n)
                if (!cents.match(n.value()).hasMatch()) faults << n.key() + u' ' + n.value();
            if (!unstyled.isEmpty()) faults << u"unstyled: "_s + unstyled.join(u", "_s);
            const QStringList values = numbers.values();
            for (const QString& value : wanted)
                if (!values.contains(value)) faults << u"missing "_s + value;
            const QString styles = QString::fromUtf8(unzip(workbook).value(u"xl/styles.xml"_s));
            if (!styles.contains(u"formatCode=\"0.00\""_s)) faults << u"no 0.00 format"_s;
            return faults.join(u"; "_s);
        };

        voucher("2026-03-05", "101", "501", *Money::parse(u"601.31"_s));
        voucher("2026-04-07", "504", "101", *Money::parse(u"145.5"_s));
        voucher("2026-05-09", "101", "501", *Money::parse(u"0.1"_s));
        const ServiceReply full = exportArchive(Json{{"year", 2026}});
        QCOMPARE(full.code(), codes::kOk);
        const QString fullFaults = check(workbookOf(full), {u"601.31"_s, u"145.5"_s, u"0.1"_s, u"455.91"_s});
        QVERIFY2(fullFaults.isEmpty(), qPrintable(fullFaults));

        user_ = service_->addUser(u"13800000003"_s);
        ledger_ = *ledgers::ownIdByName(db(), user_.id, ledgers::kBusiness);
        QCOMPARE(service_->registerBooks(user_, ledger_, "SIMPLE").code(), codes::kOk);
        for (const auto& [book, amount] :
             {std::pair{"经营收入账", 1234.56}, std::pair{"经营费用账", 633.25}}) {
            const ServiceReply added = service_->post(u"/mosstally/api/acct/simple-books"_s,
                                                      Json{{"phone", user_.phone.toStdString()},
                                                           {"ledger_id", ledger_},
                                                           {"book", book},
                                                           {"date", "2026-05-02"},
                                                           {"summary", "手工"},
                                                           {"amount", amount}},
                                                      user_.token);
            QCOMPARE(added.code(), codes::kOk);
        }
        const ServiceReply simple = exportArchive(Json{{"year", 2026}});
        QCOMPARE(simple.code(), codes::kOk);
        const QByteArray registers = workbookOf(simple);
        // 1234.56 − 633.25, the month's profit, as the profit sheet's row and its totals.
        const QString simpleFaults = check(registers, {u"1234.56"_s, u"633.25"_s, u"601.31"_s});
        QVERIFY2(simpleFaults.isEmpty(), qPrintable(simpleFaults));
        QVERIFY(extractXlsx(registers).contains(u"\t601.31\t报表汇总"_s));
    }

    // Simple books: each of the five registers is a sheet of its own in the workbook (hand rows,
    // rows from the vouchers, the corrections as the register words them, the totals), listed in the
    // manifest with a SHA-256 that the sheet read back gives.
    void simpleBooksCarryTheirRegisters() {
        user_ = service_->addUser(u"13800000002"_s);
        ledger_ = *ledgers::ownIdByName(db(), user_.id, ledgers::kBusiness);
        QCOMPARE(service_->registerBooks(user_, ledger_, "SIMPLE").code(), codes::kOk);
        const auto handRow = [this](Json body) {
            body["phone"] = user_.phone.toStdString();
            body["ledger_id"] = ledger_;
            const ServiceReply reply =
                service_->post(u"/mosstally/api/acct/simple-books"_s, body, user_.token);
            if (reply.code() != codes::kOk) qWarning() << reply.message();
            return json::integerOr(reply.data(), "id", 0);
        };
        QVERIFY(handRow(
            Json{{"book", "经营收入账"}, {"date", "2026-03-02"}, {"summary", "零售"}, {"amount", 3000}}));
        const qint64 rent = handRow(
            Json{{"book", "经营费用账"}, {"date", "2026-03-05"}, {"summary", "房租"}, {"amount", 1000}});
        QVERIFY(rent);
        QVERIFY(handRow(Json{{"book", "经营费用账"},
                             {"action", "correct"},
                             {"correct_of", rent},
                             {"date", "2026-03-05"},
                             {"summary", "房租（更正）"},
                             {"amount", 1200}}));
        QVERIFY(handRow(Json{{"book", "库存商品（材料）盘点表"},
                             {"date", "2026-11-30"},
                             {"summary", "年末盘点"},
                             {"amount", 500}}));
        voucher("2026-04-10", "01", "31", 800);

        const ServiceReply reply = exportArchive(Json{{"year", 2026}});
        QCOMPARE(reply.code(), codes::kOk);
        QString workbook;
        for (const Json& item : reply.data()["items"])
            if (json::text(item, "key") == u"LEDGER_XLSX") workbook = json::text(item, "file_name");
        const QMap<QString, QByteArray> entries =
            unzip(service_->get(json::text(reply.data()["items"][0], "download_url"), user_.token).raw);
        QVERIFY2(entries.contains(workbook), qPrintable(entries.keys().join(u", "_s)));
        const QString books = extractXlsx(entries.value(workbook));

        // The text of each sheet as the reader gives it, by name.
        QMap<QString, QStringList> sheets;
        QString current;
        for (const QString& line : books.split(u'\n')) {
            if (line.startsWith(u"[表："_s) && line.endsWith(u']')) {
                current = line.mid(3, line.size() - 4);
                continue;
            }
            if (!current.isEmpty() && !line.isEmpty()) sheets[current].append(line);
        }
        const QStringList registers{u"经营收入账"_s, u"经营费用账"_s, u"商品（材料）购进账"_s,
                                    u"库存商品（材料）盘点表"_s, u"利润表"_s};
        for (const QString& name : registers) QVERIFY2(sheets.contains(name), qPrintable(books.left(600)));

        const QString heading = u"日期\t摘要\t金额\t来源\t凭证号\t更正情况"_s;
        QCOMPARE(sheets[u"经营收入账"_s],
                 (QStringList{heading, u"2026-03-02\t零售\t3000\t手工登记"_s,
                              u"2026-04-10\t\t800\t凭证汇总\t记-202604-0001"_s, u"合计\t本账册合计\t3800"_s,
                              u"\t其中：凭证汇总\t800"_s, u"\t其中：手工登记\t3000"_s}));
        const QStringList expense = sheets[u"经营费用账"_s];
        QCOMPARE(expense.size(), qsizetype(6));
        QVERIFY2(expense[1].startsWith(u"2026-03-05\t房租\t1000\t手工登记\t\t已被更正（2"_s),
                 qPrintable(expense[1]));
        QCOMPARE(expense[2], u"2026-03-05\t房租（更正）\t1200\t手工登记\t\t更正自：2026-03-05 房租"_s);
        // The corrected row counts nowhere.
        QCOMPARE(expense[3], u"合计\t本账册合计\t1200"_s);
        QCOMPARE(sheets[u"库存商品（材料）盘点表"_s][1], u"2026-11-30\t年末盘点\t500\t手工登记"_s);
        QCOMPARE(
            sheets[u"商品（材料）购进账"_s],
            (QStringList{heading, u"合计\t本账册合计\t0"_s, u"\t其中：凭证汇总\t0"_s, u"\t其中：手工登记\t0"_s}));
        // The profit splits by where it came from, as the registers feeding it do: 800 from the
        // voucher, 3000 − 1200 entered by hand.
        QCOMPARE(
            sheets[u"利润表"_s].mid(1),
            (QStringList{
                u"2026-03-31\t2026 年 3 月经营所得（经营收入 3000.00 − 经营费用 1200.00）\t1800\t报表汇总"_s,
                u"2026-04-30\t2026 年 4 月经营所得（经营收入 800.00 − 经营费用 0.00）\t800\t报表汇总"_s,
                u"合计\t本账册合计\t2600"_s, u"\t其中：凭证汇总\t800"_s, u"\t其中：手工登记\t1800"_s}));

        // The manifest lists each register with its rows and the SHA-256 of its content, amounts
        // with two decimals.
        const QString manifest = QString::fromUtf8(entries.value(u"归档清单_2026.txt"_s));
        QVERIFY2(manifest.contains(workbook + u" 的工作表（名称、行数、SHA-256）："_s), qPrintable(manifest));
        static const QRegularExpression number(u"^-?[0-9]+(\\.[0-9]+)?$"_s);
        for (const QString& name : registers) {
            QString text;
            for (const QString& line : sheets[name]) {
                // The digest takes the cells that hold something (the reader keeps empty ones in place).
                QStringList cells = line.split(u'\t', Qt::SkipEmptyParts);
                for (QString& cell : cells)
                    if (number.match(cell).hasMatch()) cell = Money::parse(cell)->toFixed(2);
                text += cells.join(u'\t') + u'\n';
            }
            const QString hash = QString::fromLatin1(
                QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
            const QString listed = name + u'\t' + QString::number(sheets[name].size() - 1) + u'\t' + hash;
            QVERIFY2(manifest.contains(listed + u'\n'), qPrintable(listed + u"\n"_s + manifest));
        }
    }

    // The reports of the package name the business the user entered as their 编制单位; the ledger's
    // own name stands only where no business name was entered.
    void reportsNameTheBusiness() {
        voucher("2026-03-05", "101", "501", 1000);
        const auto printed = [this]() -> QString {
            const ServiceReply reply = exportArchive(Json{{"year", 2026}});
            if (reply.code() != codes::kOk) return QString();
            return textLayerOf(
                service_->get(json::text(reply.data()["items"][1], "download_url"), user_.token).raw);
        };
        const QString ledgerName = *ledgers::nameOf(db(), ledger_);
        QVERIFY2(printed().contains(u"编制单位："_s + ledgerName),
                 "no business name entered: the ledger's name");
        db().run(
            u"INSERT INTO ledger_business (ledger_id, entity_name, address, open_year) VALUES (?, ?, ?, ?)"_s,
            {ledger_, u" 青禾便利店 "_s, u"青禾路 1 号"_s, 2020});
        const QString layer = printed();
        QVERIFY2(layer.contains(u"编制单位：青禾便利店"_s), qPrintable(layer.left(400)));
        QVERIFY2(!layer.contains(u"编制单位："_s + ledgerName), qPrintable(layer.left(400)));
    }

    void monthAndRefusals() {
        voucher("2026-03-05", "101", "501", 1000);
        const ServiceReply month = exportArchive(Json{{"year", 2026}, {"month", 3}});
        QCOMPARE(month.code(), codes::kOk);
        QCOMPARE(json::text(month.data()["items"][1], "file_name"), u"会计报表_2026_03.pdf"_s);
        QCOMPARE(exportArchive(Json{{"year", 2026}, {"month", 13}}).code(), codes::kInvalidInput);
        QCOMPARE(exportArchive(Json{{"year", "2026"}}).code(), codes::kInvalidInput);
    }

    void entryNames() {
        QCOMPARE(archive_files::entryNames({u"../a.png"_s, u"/etc/passwd"_s, u"a.png"_s, u"A.PNG"_s, u"x\\..\\y:z"_s,
                                            u"..//.."_s}),
                 (QStringList{u"a.png"_s, u"etc/passwd"_s, u"a (2).png"_s, u"A (3).PNG"_s, u"x/y_z"_s, u"file"_s}));
    }
};

MOSS_TEST(TestAcctArchiveExport, unit)
#include "test_acct_archive_export.moc"
