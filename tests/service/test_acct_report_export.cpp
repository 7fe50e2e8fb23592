/*
 * Exercises the report export from two sides. The service tests insert books and vouchers straight
 * into the database, post an export request, fetch the PDF through the link in the reply and read
 * its bytes or its text back. The drawing tests skip the service, build a document by hand and
 * check the page counts, the drawn texts and how often fonts were set up. A new environment,
 * service, user and ledger are made before each test function, so row counts and audit entries
 * start afresh, while the font set-up is counted across the process.
 */
#include "base/money.h"
#include "base/result_codes.h"
#include "service/acct/acct_api.h"
#include "service/acct/export/report_pdf.h"
#include "service_harness.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <future>
#include <latch>
#include <thread>

// The printable export of the reports in process: the PDF behind its one-time link (pages, the
// embedded CJK font), what the request must carry, and its audit row.
class TestAcctReportExport : public QObject {
    Q_OBJECT

private:
    // Declared before the service, because members are destroyed in reverse order: the service
    // goes first even when cleanup() did not run.
    std::unique_ptr<TestEnvironment> environment_;
    std::optional<ServiceHarness> service_;
    ServiceHarness::User user_;
    qint64 ledger_ = 0;

    Database& db() { return service_->db(); }
    // Writes the profile row directly instead of going through registerBooks(). The chart is made
    // from the profile as read back, so the insert has to come first. Books start in January 2026,
    // which puts the exported month, March 2026, inside them.
    void enable(const char* type) {
        db().run(QStringLiteral("INSERT INTO acct_profiles (ledger_id, book_type, start_year, start_month) VALUES "
                                "(?, ?, 2026, 1)"),
                 {ledger_, QString::fromLatin1(type)});
        acct_api::ensureChart(db(), ledger_, *acct_api::booksOf(db(), ledger_));
    }
    // Takes whole yuan; the overload below takes a Money for amounts with cents, such as 601.31.
    void voucher(const char* day, const char* debit, const char* credit, qint64 yuan) {
        voucher(day, debit, credit, Money::fromYuan(yuan));
    }
    // Inserts one posted voucher with two entries of the same amount, so it balances by
    // construction. The year and month columns are taken from the date and cannot disagree with
    // it.
    void voucher(const char* day, const char* debit, const char* credit, Money amount) {
        const QDate date = QDate::fromString(QString::fromLatin1(day), Qt::ISODate);
        const qint64 id =
            db().run(QStringLiteral("INSERT INTO acct_vouchers (ledger_id, voucher_no, voucher_date, year, month, "
                                    "status, source) VALUES (?, '', ?, ?, ?, 'POSTED', 'manual')"),
                     {ledger_, QString::fromLatin1(day), date.year(), date.month()})
                .lastInsertId()
                .toLongLong();
        // One statement serves both entries: position 0 carries the amount as debit with credit 0,
        // position 1 the reverse.
        const QString insert = QStringLiteral("INSERT INTO acct_voucher_entries (voucher_id, position, subject_code, "
                                              "debit_micros, credit_micros) VALUES (?, ?, ?, ?, ?)");
        db().run(insert, {id, 0, QString::fromLatin1(debit), amount.micros(), 0});
        db().run(insert, {id, 1, QString::fromLatin1(credit), 0, amount.micros()});
    }
    // Starts from a request the export accepts and lays the changes over it, so a refused request
    // can be put down to its change alone.
    Json exportBody(Json changes = Json::object()) {
        Json body{{"phone", user_.phone.toStdString()},
                  {"ledger_id", ledger_},
                  {"year", 2026},
                  {"month", 3},
                  {"entity_name", "青禾小店"},
                  {"address", "幸福路 1 号"},
                  {"open_year", "2019"},
                  {"report_types", Json::array({"BALANCE_SHEET", "TAXABLE_INCOME", "RETAINED"})},
                  {"signature_slots", Json::array({"业主", "会计主管人员"})}};
        // A change replaces the whole value under its top-level key; nothing is merged.
        // {"month":13} leaves the other fields as they were, and a new report_types list replaces
        // the three default types.
        for (auto it = changes.begin(); it != changes.end(); ++it) body[it.key()] = it.value();
        return body;
    }
    // Posts as the user made in init(), whose phone is in the body and whose token goes with the
    // call.
    ServiceReply exportReports(Json changes = Json::object()) {
        return service_->post(QStringLiteral("/mosstally/api/acct/report/export"), exportBody(std::move(changes)),
                              user_.token);
    }
    static int pagesOf(const QByteArray& pdf) {
        // Counts page objects in the raw bytes. The [^s] keeps the page tree node, "/Type /Pages",
        // out of the count. Latin-1 maps each byte to one character, so binary streams do not
        // upset the search.
        return int(QString::fromLatin1(pdf).count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))));
    }

    // The PDF's text layer as a reader copies it out, without white space.
    static QString textLayerOf(const QByteArray& pdf) {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("report.pdf")));
        // A failure here or in the extraction gives an empty string, not a test failure, so
        // callers must check for text they expect. A test for absent text alone would pass on an
        // empty layer.
        if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size()) return {};
        // Flushes the bytes to disk before another process opens the file by name.
        file.close();
        QProcess extract;
        // The final "-" sends the text to standard output, where it is read below; -raw keeps the
        // order of the content stream.
        extract.start(QStringLiteral("pdftotext"),
                      {QStringLiteral("-raw"), file.fileName(), QStringLiteral("-")});
        // waitForFinished() also returns false when the program could not be started, so a machine
        // without pdftotext ends up here too.
        if (!extract.waitForFinished(60000) || extract.exitCode() != 0) return {};
        // With white space gone, a label broken over two lines still matches, but text searched
        // for must itself hold no spaces.
        return QString::fromUtf8(extract.readAllStandardOutput())
            .remove(QRegularExpression(QStringLiteral("\\s+")));
    }

private slots:
    // Qt Test calls this before each test function and again for each data row, so nothing a row
    // writes is seen by the next.
    void init() {
        environment_ = std::make_unique<TestEnvironment>();
        service_.emplace();
        QVERIFY2(service_->isOpen(), qPrintable(service_->error()));
        user_ = service_->addUser(QStringLiteral("13800000001"));
        // The business ledger is looked up by name rather than inserted here, so it has to exist
        // once the user does; the result is dereferenced without a check.
        ledger_ = *ledgers::ownIdByName(db(), user_.id, ledgers::kBusiness);
    }
    // The service is closed before the environment it was opened in is taken down.
    void cleanup() {
        service_.reset();
        environment_.reset();
    }

    // Follows one export from the request to its audit row: the reply's fields first, then the
    // file behind the link, then what was logged.
    void pdfBehindAOneTimeLink() {
        enable("FULL");
        voucher("2026-03-05", "101", "501", 1000);
        const ServiceReply reply = exportReports();
        QCOMPARE(reply.code(), codes::kOk);
        QCOMPARE(json::text(reply.data(), "format"), QStringLiteral("pdf"));
        // The month is padded to two digits in the file name, so month 3 gives 03.
        QCOMPARE(json::text(reply.data(), "file_name"), QStringLiteral("会计报表_2026_03.pdf"));
        // The cover and one page per report.
        QCOMPARE(reply.data()["pages"], 4);
        const QString url = json::text(reply.data(), "download_url");
        // The link is a path without a host, which is why it can be handed to get() as it stands.
        QVERIFY(url.startsWith(u"/mosstally/api/acct/download/"));

        const ServiceReply file = service_->get(url, user_.token);
        QCOMPARE(file.status, 200);
        QCOMPARE(file.contentType, QByteArray("application/pdf"));
        QVERIFY(file.raw.startsWith("%PDF-"));
        // The count found in the file has to agree with the count the reply gave.
        QCOMPARE(pagesOf(file.raw), 4);
        // A subset of the CJK font travels in the file.
        QVERIFY(file.raw.contains("FontFile"));
        // A subset font's name carries a tag of six capitals and a plus sign, which tells it from
        // a font embedded whole. Either of two families will do, so the test does not depend on
        // which one the machine has.
        QVERIFY(QRegularExpression(QStringLiteral("/BaseFont\\s*/[A-Z]{6}\\+(NotoSansCJK|WenQuanYi)"))
                    .match(QString::fromLatin1(file.raw))
                    .hasMatch());

        // No filter by ledger is needed, since the database is new for this test and one export
        // has been made. The types are logged in the order they were asked for, and the month
        // stands unpadded next to the padded file name.
        const QString detail =
            db().value(QStringLiteral("SELECT detail FROM acct_audit_logs WHERE action = 'REPORT_EXPORT'")).toString();
        QCOMPARE(detail, QStringLiteral("year=2026;month=3;report_types=BALANCE_SHEET,TAXABLE_INCOME,RETAINED;pages=4;"
                                        "file=会计报表_2026_03.pdf"));
    }

    // Every amount prints to the cent as the books hold it: 601.31 (whose nearest double prints as
    // 601.3099999999999 at sixteen digits) as 601.31, a sum of such amounts likewise.
    void amountsPrintToTheCent() {
        enable("FULL");
        // The amount is parsed from text, so no double is involved before the value reaches the
        // books.
        voucher("2026-03-05", "101", "501", *Money::parse(QStringLiteral("601.31")));
        voucher("2026-03-12", "504", "101", *Money::parse(QStringLiteral("145.5")));
        const ServiceReply reply =
            exportReports({{"report_types", Json::array({"BALANCE_SHEET", "TAXABLE_INCOME"})}});
        QCOMPARE(reply.code(), codes::kOk);
        // textLayerOf() hides its failures behind an empty string, so the emptiness check has to
        // come before the checks on amounts.
        const QString layer =
            textLayerOf(service_->get(json::text(reply.data(), "download_url"), user_.token).raw);
        QVERIFY2(!layer.isEmpty(), "pdftotext (poppler-utils, installed by scripts/setup) reads the PDF");
        // Income 601.31, expense 145.50; 现金 and the month's profit 601.31 − 145.50.
        for (const QString& amount :
             {QStringLiteral("601.31"), QStringLiteral("145.50"), QStringLiteral("455.81")})
            QVERIFY2(layer.contains(amount), qPrintable(amount + QStringLiteral(" in ") + layer.left(1200)));
        // These are the traces a double leaves: 601.3099999999999 contains "0999", and an error
        // upwards would show as "0000001".
        QVERIFY2(!layer.contains(QStringLiteral("0999")) && !layer.contains(QStringLiteral("0000001")),
                 qPrintable(layer.left(1200)));
    }

    void simpleBooksExportOneReport() {
        enable("SIMPLE");
        // Here open_year is a number, while exportBody() sends it as text; both forms are
        // accepted. One report and the cover make the two pages.
        const ServiceReply reply = exportReports({{"report_types", Json::array({"TAXABLE_INCOME"})}, {"open_year", 2019}});
        QCOMPARE(reply.code(), codes::kOk);
        QCOMPARE(reply.data()["pages"], 2);
        // The same books refuse a balance sheet, although the rest of the request is unchanged.
        QCOMPARE(exportReports({{"report_types", Json::array({"BALANCE_SHEET"})}}).code(), codes::kInvalidInput);
    }

    void theExportReadsOneStateOfTheBooks_data() {
        QTest::addColumn<bool>("beforeTheState");
        QTest::newRow("saved as the export is about to take its state") << true;
        QTest::newRow("saved once it has taken its state") << false;
    }

    // The book type is saved FULL → SIMPLE while an export is held by a gate, just before it takes
    // its state of the books or just after. The types asked for are checked against the book type of
    // the state the reports are made from: the export is refused (a SIMPLE state keeps no balance
    // sheet) or made whole from the FULL books, never a balance sheet without its lines.
    void theExportReadsOneStateOfTheBooks() {
        // Two threads take part: the exporter stops inside a snapshot hook, this thread saves the
        // new book type meanwhile and then lets the exporter go on.
        QFETCH(bool, beforeTheState);
        // Books not yet started: their type may still be saved.
        QCOMPARE(service_->registerBooks(user_, ledger_, "FULL").code(), codes::kOk);
        // held tells this thread that the exporter has reached the gate; go opens the gate again.
        std::promise<void> held;
        std::promise<void> go;
        std::shared_future<void> goOn = go.get_future().share();
        // Names the thread the gate is meant for. A default id matches no running thread, so the
        // gate stays open until the exporter has put its own id here.
        std::atomic<std::thread::id> exporting{};
        const auto hold = [&] {
            // The hook sits on the database, not on one thread. Without this test, a snapshot
            // taken by the saving thread would wait for a release which that same thread has yet
            // to give.
            if (std::this_thread::get_id() != exporting.load()) return;
            // Clearing the id makes the gate work once. If the export took a second snapshot,
            // set_value() on an already satisfied promise would throw.
            exporting = std::thread::id();
            held.set_value();
            goOn.wait();
        };
        if (beforeTheState)
            db().onSnapshotTaking(hold);
        else
            db().onSnapshotTaken(hold);
        ServiceReply reply;
        std::thread exporter([&] {
            // Must come before the request, or the hook would not know this thread. It also relies
            // on the request being handled on the thread that posts it.
            exporting = std::this_thread::get_id();
            reply = exportReports({{"report_types", Json::array({"BALANCE_SHEET", "TAXABLE_INCOME"})}});
            db().releaseThisThread();
        });
        // From here on the exporter is known to stand at the chosen point, so the order of save
        // and snapshot is fixed and does not depend on timing.
        held.get_future().wait();
        // The save has to succeed while the exporter is still held, in the second row with its
        // state already taken.
        QCOMPARE(service_->registerBooks(user_, ledger_, "SIMPLE").code(), codes::kOk);
        go.set_value();
        // The reply is written by the exporter, so it may be read once the thread is joined and
        // not earlier.
        exporter.join();
        // The hook refers to locals of this function, so it is taken off the database before they
        // go out of scope.
        db().onSnapshotTaking({});
        db().onSnapshotTaken({});

        if (beforeTheState) {
            // The state was taken after the save and is SIMPLE, so the balance sheet in the
            // request makes it invalid.
            QCOMPARE(reply.code(), codes::kInvalidInput);
            return;
        }
        // The state was taken before the save and is still FULL, so both reports are made although
        // the books are SIMPLE by now.
        QCOMPARE(reply.code(), codes::kOk);
        const ServiceReply file = service_->get(json::text(reply.data(), "download_url"), user_.token);
        QCOMPARE(file.status, 200);
        const QString text = textLayerOf(file.raw);
        QVERIFY2(text.contains(QStringLiteral("资产负债表")), qPrintable(text.left(400)));
        // A line of the FULL balance sheet, printed with its figure.
        QVERIFY2(text.contains(QStringLiteral("待处理财产损失")), qPrintable(text.left(400)));
    }

    void refusals_data() {
        // Each row is a JSON object which exportBody() lays over the accepted request, so one
        // field is wrong at a time.
        QTest::addColumn<QByteArray>("changes");
        QTest::newRow("open year text") << QByteArray(R"({"open_year":"19x9"})");
        QTest::newRow("open year ahead") << QByteArray(R"({"open_year":2999})");
        QTest::newRow("open year too early") << QByteArray(R"({"open_year":"1899"})");
        QTest::newRow("blank entity") << QByteArray(R"({"entity_name":"  "})");
        // An empty text and, in the row above, one of blanks alone are both refused.
        QTest::newRow("blank address") << QByteArray(R"({"address":""})");
        QTest::newRow("repeated type") << QByteArray(R"({"report_types":["RETAINED","RETAINED"]})");
        QTest::newRow("unknown type") << QByteArray(R"({"report_types":["PROFIT"]})");
        QTest::newRow("no type") << QByteArray(R"({"report_types":[]})");
        QTest::newRow("no slot") << QByteArray(R"({"signature_slots":[]})");
        QTest::newRow("five slots") << QByteArray(R"({"signature_slots":["a","b","c","d","e"]})");
        // The slot is 21 characters long: the ten numerals twice and one more.
        QTest::newRow("long slot") << QByteArray(R"({"signature_slots":["一二三四五六七八九十一二三四五六七八九十一"]})");
        QTest::newRow("month 13") << QByteArray(R"({"month":13})");
        QTest::newRow("types not a list") << QByteArray(R"({"report_types":"RETAINED"})");
    }
    void refusals() {
        QFETCH(QByteArray, changes);
        enable("FULL");
        QCOMPARE(exportReports(Json::parse(changes.constData())).code(), codes::kInvalidInput);
        // A refused export leaves no audit row. The count covers the whole table, which works
        // because enable() writes its profile without logging.
        QCOMPARE(db().value(QStringLiteral("SELECT COUNT(*) FROM acct_audit_logs")).toInt(), 0);
    }

    // Every label of a cover and of a table prints whole: pango cuts none with an ellipsis, each is
    // laid out on one line within its place, and the laid-out text is the label itself.
    void labelsPrintWhole_data() {
        QTest::addColumn<bool>("report");
        QTest::newRow("report cover") << true;
        QTest::newRow("archive cover") << false;
    }
    void labelsPrintWhole() {
        QFETCH(bool, report);
        // The document is built by hand and drawn directly, so the labels are known exactly and no
        // books are needed.
        report_pdf::Document document;
        document.cover.heading = report ? QStringLiteral("会计报表") : QStringLiteral("银行存款余额调节表");
        document.cover.fields =
            report ? QList<std::pair<QString, QString>>{{QStringLiteral("个体户名称"),
                                                         QStringLiteral("某某百货")},
                                                        {QStringLiteral("经营地址"),
                                                         QStringLiteral("某某路 1 号")},
                                                        {QStringLiteral("开业年份"), QStringLiteral("2015")},
                                                        {QStringLiteral("报表所属期间"),
                                                         QStringLiteral("2026 年 12 月")},
                                                        {QStringLiteral("送出日期"),
                                                         QStringLiteral("2027-01-14")}}
                   : QList<std::pair<QString, QString>>{
                         {QStringLiteral("账本"), QStringLiteral("个体户")},
                         {QStringLiteral("所含月份"), QStringLiteral("2026 年 1、2")},
                         {QStringLiteral("归档日期"), QStringLiteral("2027-01-14")}};
        document.cover.notice = QStringLiteral("（未结账，数据可能变动）");
        document.cover.signatures = {QStringLiteral("业主"), QStringLiteral("会计主管人员")};
        report_pdf::Table table;
        table.title = QStringLiteral("资产负债表");
        // Headings, widths, alignment flags and the cells of a row belong together by position,
        // four of each here; a column added to one has to be added to the others.
        table.headings = {QStringLiteral("资产"), QStringLiteral("金额"), QStringLiteral("负债及业主权益"),
                          QStringLiteral("金额")};
        table.widths = {3, 1, 3, 1};
        table.rightAligned = {false, true, false, true};
        table.rows.push_back({QStringLiteral("减：累计折旧（含本年计提与以前年度结转）"),
                              QStringLiteral("1234567.89"), QStringLiteral("业主权益合计"),
                              QStringLiteral("1234567.89")});
        // There is one flag per row, so each push to rows goes with a push to totals.
        table.totals.push_back(false);
        document.tables.push_back(table);

        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        // Writes the PDF into the buffer and also returns the texts as laid out, so one drawing
        // serves both halves of the test.
        const std::vector<report_pdf::DrawnText> drawn = report_pdf::drawnTexts(document, buffer);
        QVERIFY(buffer.data().startsWith("%PDF"));
        QStringList labels;
        // Drawing adds the punctuation: a field label gains a colon and a signature slot its
        // "（签名盖章）：". The expected texts are built the same way, since the search below compares
        // whole texts.
        for (const auto& [label, value] : document.cover.fields) labels << label + QStringLiteral("：");
        for (const QString& slot : document.cover.signatures)
            labels << slot + QStringLiteral("（签名盖章）：");
        labels << table.headings << table.rows.front();
        for (const QString& label : labels) {
            // The match is exact, so a label altered in drawing is reported as not found. Of two
            // equal labels, such as the two 金额 headings, the first one drawn is measured.
            const auto found = std::find_if(drawn.begin(), drawn.end(),
                                            [&](const report_pdf::DrawnText& t) { return t.text == label; });
            QVERIFY2(found != drawn.end(), qPrintable(label));
            QVERIFY2(!found->ellipsized, qPrintable(label));
            // The margin of 0.01 keeps a rounding difference between two computed widths from
            // failing a label that fits.
            QVERIFY2(found->lines == 1 && found->width <= found->room + 0.01, qPrintable(label));
        }
        // Takes in the texts not in the list of labels, such as the title, the notice and the
        // field values.
        for (const report_pdf::DrawnText& text : drawn) QVERIFY2(!text.ellipsized, qPrintable(text.text));

        // The PDF's text layer, as a reader copies it out, holds each label whole.
        QTemporaryDir dir;
        QFile pdf(dir.filePath(QStringLiteral("export.pdf")));
        // The steps of textLayerOf() are written out here so that a failed write or a failed
        // extraction is reported where it happens.
        QVERIFY(pdf.open(QIODevice::WriteOnly) && pdf.write(buffer.data()) == buffer.data().size());
        pdf.close();
        QProcess extract;
        extract.start(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf.fileName(), QStringLiteral("-")});
        QVERIFY2(extract.waitForFinished(60000) && extract.exitCode() == 0,
                 "pdftotext (poppler-utils, installed by scripts/setup) reads the PDF");
        QString layer = QString::fromUtf8(extract.readAllStandardOutput());
        layer.remove(QRegularExpression(QStringLiteral("\\s+")));
        for (QString label : labels) {
            // The layer has lost its white space, so the label must lose its own before the two
            // are compared. The loop works on a copy and leaves the list as it is.
            label.remove(QRegularExpression(QStringLiteral("\\s+")));
            QVERIFY2(layer.contains(label), qPrintable(label));
        }
    }

    // A table longer than a page runs over the next pages.
    void longTablesTakeMorePages() {
        report_pdf::Document document;
        document.cover.heading = QStringLiteral("会计报表");
        report_pdf::Table table;
        table.headings = {QStringLiteral("项目"), QStringLiteral("金额")};
        table.widths = {3, 1};
        // One row more than a page holds: the table needs two pages and the cover is the third.
        for (int i = 0; i < report_pdf::rowsPerPage() + 1; ++i) {
            table.rows.push_back({QStringLiteral("行 %1").arg(i), QStringLiteral("1.00")});
            table.totals.push_back(false);
        }
        document.tables.push_back(table);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QCOMPARE(report_pdf::render(document, buffer), std::optional<int>(3));
        QCOMPARE(pagesOf(buffer.data()), 3);
    }

    // Reports drawn on threads that never drew one before (as each new connection's request thread
    // is) use the fonts prepared once, not a set-up of their own, and still print whole.
    void reportsOnNewThreadsUseThePreparedFonts() {
        report_pdf::Preparation preparation;
        // Waiting comes before the count is read; a set-up still under way could otherwise finish
        // later and look like one made by a drawing thread.
        preparation.wait();
        const int made = report_pdf::fontSetupsMade();
        report_pdf::Document document;
        document.cover.heading = QStringLiteral("会计报表");
        report_pdf::Table table;
        table.title = QStringLiteral("应税所得表");
        table.headings = {QStringLiteral("项目"), QStringLiteral("金额")};
        table.widths = {3, 1};
        table.rows.push_back({QStringLiteral("营业收入"), QStringLiteral("1234.50")});
        table.totals.push_back(true);
        document.tables.push_back(table);
        // Each thread is joined before the next begins, so this covers new threads one after
        // another; drawing at the same time is the next test's subject.
        for (int i = 0; i < 3; ++i) {
            // The results are carried out of the thread and checked after the join, because a
            // failing QCOMPARE returns from the function it stands in, which inside the lambda
            // would end the lambda and not the test.
            std::optional<int> pages;
            QByteArray bytes;
            std::thread drawing([&] {
                QBuffer buffer;
                buffer.open(QIODevice::WriteOnly);
                pages = report_pdf::render(document, buffer);
                bytes = buffer.data();
            });
            drawing.join();
            // The cover and one page for the single row.
            QCOMPARE(pages, std::optional<int>(2));
            QCOMPARE(pagesOf(bytes), 2);
        }
        QCOMPARE(report_pdf::fontSetupsMade(), made);
    }

    // Reports asked for on several threads at once are drawn in turn with the one font set-up:
    // each PDF and each list of drawn texts holds its own report's text and no other's.
    void reportsAskedAtOnceEachKeepTheirOwnText() {
        report_pdf::Preparation preparation;
        preparation.wait();
        // An absolute count, unlike the comparison in the test before: however many drawings this
        // process has made already, there has been one set-up.
        QCOMPARE(report_pdf::fontSetupsMade(), 1);
        constexpr int kAtOnce = 4;
        const QStringList marks = {QStringLiteral("甲号店"), QStringLiteral("乙号店"),
                                   QStringLiteral("丙号店"), QStringLiteral("丁号店")};
        std::vector<report_pdf::Document> documents(kAtOnce);
        for (int i = 0; i < kAtOnce; ++i) {
            // Each document has its own mark on the cover and in each row, and its own range of
            // amounts: row 7 of the third document reads 丙号店7 and 2007.00. Text that strayed into
            // another report can be traced by its mark.
            documents[i].cover.heading = QStringLiteral("会计报表");
            documents[i].cover.fields = {{QStringLiteral("个体户名称"), marks[i]}};
            report_pdf::Table table;
            table.title = QStringLiteral("应税所得表");
            table.headings = {QStringLiteral("项目"), QStringLiteral("金额")};
            table.widths = {3, 1};
            for (int row = 0; row < report_pdf::rowsPerPage() + 1; ++row) {
                table.rows.push_back(
                    {marks[i] + QString::number(row), QStringLiteral("%1.00").arg(i * 1000 + row)});
                // Rows 4, 9, 14 and so on are flagged as totals, so both kinds of row are drawn.
                table.totals.push_back(row % 5 == 4);
            }
            documents[i].tables.push_back(table);
        }
        // Half ask for the PDF alone, half for the texts drawn as well; all released together.
        std::latch release(kAtOnce);
        // The vectors have their full size before a thread starts, and thread i touches element i
        // alone, so no lock is needed.
        std::vector<QByteArray> pdfs(kAtOnce);
        std::vector<std::optional<int>> pages(kAtOnce);
        std::vector<std::vector<report_pdf::DrawnText>> drawn(kAtOnce);
        std::vector<std::thread> askers;
        for (int i = 0; i < kAtOnce; ++i) {
            // i is captured by value because the loop changes it; the rest is captured by
            // reference and outlives the threads, which are joined below.
            askers.emplace_back([&, i] {
                QBuffer buffer;
                buffer.open(QIODevice::WriteOnly);
                // The buffer is opened first, so what follows the latch is the drawing itself. The
                // latch opens when kAtOnce threads have arrived, so its count must equal the
                // number of threads started.
                release.arrive_and_wait();
                if (i % 2 == 0) {
                    pages[i] = report_pdf::render(documents[i], buffer);
                } else {
                    // drawnTexts() returns no page count, so it is taken from the bytes. An empty
                    // list becomes nullopt, which fails the comparison with 3 below.
                    drawn[i] = report_pdf::drawnTexts(documents[i], buffer);
                    pages[i] =
                        int(drawn[i].size()) > 0 ? std::optional<int>(pagesOf(buffer.data())) : std::nullopt;
                }
                pdfs[i] = buffer.data();
            });
        }
        for (std::thread& asker : askers) asker.join();
        for (int i = 0; i < kAtOnce; ++i) {
            QCOMPARE(pages[i], std::optional<int>(3));
            QCOMPARE(pagesOf(pdfs[i]), 3);
            const QString layer = textLayerOf(pdfs[i]);
            // Rows are numbered from 0, so the row numbered rowsPerPage() is the last one and
            // stands on the table's second page. Finding it shows that the report was drawn to its
            // end.
            QVERIFY2(layer.contains(marks[i] + QString::number(report_pdf::rowsPerPage())),
                     qPrintable(layer));
            for (int other = 0; other < kAtOnce; ++other)
                if (other != i) QVERIFY2(!layer.contains(marks[other]), qPrintable(marks[other]));
            if (i % 2 == 1) {
                const auto own = [&](const report_pdf::DrawnText& text) {
                    return text.text.startsWith(marks[i]);
                };
                // The mark begins the first cell of rowsPerPage() + 1 rows and the one field value
                // on the cover, which makes rowsPerPage() + 2. Amounts and headings do not begin
                // with it.
                QCOMPARE(std::count_if(drawn[i].begin(), drawn[i].end(), own),
                         qsizetype(report_pdf::rowsPerPage() + 2));
                for (const report_pdf::DrawnText& text : drawn[i])
                    for (int other = 0; other < kAtOnce; ++other)
                        if (other != i) QVERIFY2(!text.text.contains(marks[other]), qPrintable(text.text));
            }
        }
        // Drawing from four threads at once has added no set-up.
        QCOMPARE(report_pdf::fontSetupsMade(), 1);
    }
};

// The class declares Q_OBJECT in a .cpp file, so the moc output is included below, where the class
// is already defined.
MOSS_TEST(TestAcctReportExport, unit)
#include "test_acct_report_export.moc"
