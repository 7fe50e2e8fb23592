/*
 * Drives the bill import page as a user would, against a running local service. A test writes a
 * bill into the test bed's home directory, hands its path to a fake file picker, clicks through
 * the page, and then checks both the result dialog and the records the service lists. The service
 * and the sign-in are shared by the whole class, while the page is built anew for each test.
 * Stored records therefore outlive a test, which is why each test method keeps to a day of its
 * own.
 */
#include "base/seam.h"
#include "bill_fixtures.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/http_service.h"
#include "core/foundation/net/service_result.h"
#include "support/await_task.h"
#include "support/choice_clicks.h"
#include "support/page_test_bed.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"
#include "ui/kit/dialogs.h"
#include "ui/ledger/bill_import_page.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Sign-in, page and record list must use the same account, or the list would not show what the
// page imported.
const QString kBillImportE2ePhone = u"13600000031"_s;

}  // namespace

// Bills imported through the page into the real local service: a workbook made here and a GBK
// text bill land as records of the day, and a second import of the same bill adds nothing;
// failures and skipped rows name the rows as the file numbers them, and the counts add up.
class TestBillImportE2e : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    // Set once at sign-in and handed out to the HTTP layer for each request after that.
    QString token_;
    // Optional so that init can build a fresh bed and cleanup can destroy it between tests, while
    // this object lives on.
    std::optional<PageTestBed> bed_;
    FakeFilePicker picker_;
    // Refers to picker_, so it is declared after it and is destroyed before it.
    std::optional<ScopedOverride<FilePicker>> usePicker_;

    QPushButton* submit() const { return bed_->find<QPushButton>(u"bill_import_submit"_s); }
    QString fileName() const { return bed_->find<QLabel>(u"billFileName"_s)->text(); }

    // Needs the bed, so it can be called only between init and cleanup. A short write counts as a
    // failure too, since a truncated bill would make later checks misleading.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = QDir(bed_->home().path()).filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) qFatal("cannot write");
        return path;
    }

    // Picks the file into the ledger and imports it; the result dialog's lines.
    QStringList import(const QString& path, int ledgerIndex) {
        auto* ledgers = bed_->find<QComboBox>(u"bill_import_ledger"_s);
        // Problems come back as a list of one line instead of an assertion, so the caller's
        // comparison fails and prints the reason.
        if (!chooseComboEntry(ledgers, ledgerIndex)) return {u"ledger not chosen"_s};
        // Has to be set before the click, which is when the page asks the picker for a file.
        picker_.picked = path;
        QTest::mouseClick(bed_->find<QPushButton>(u"bill_import_file"_s), Qt::LeftButton);
        // The click does not deliver the file at once; the name appearing on the page is the sign
        // that it was taken.
        if (!QTest::qWaitFor([&] { return fileName() == QFileInfo(path).fileName(); }))
            return {u"not chosen"_s};
        QTest::mouseClick(submit(), Qt::LeftButton);
        AppDialog* result = nullptr;
        // Assigns and tests in one step, so result is set once the wait succeeds. On a timeout the
        // toast is returned, as that is where the page shows a refusal.
        if (!QTest::qWaitFor([&] { return (result = bed_->find<AppDialog>(u"billImportResultDialog"_s)); },
                             30000))
            return {u"no result: "_s + bed_->toastText()};
        QStringList lines;
        for (const QLabel* label : result->findChildren<QLabel*>(u"billImportResultLine"_s))
            lines << label->text();
        // Closes the dialog and waits until it is gone. Otherwise a second import in the same test
        // could find the old dialog and read its lines as the new result.
        result->accept();
        if (!QTest::qWaitFor([&] { return !bed_->find<AppDialog>(u"billImportResultDialog"_s); }))
            lines << u"result dialog still open"_s;
        return lines;
    }

    // The ledger's records of the day as "HH:MM category amount description", from the record list.
    QStringList dayList(const QString& day, const QString& ledger) {
        // Asks the service directly and not the page, so the answer shows what was stored. The day
        // and the ledger's name narrow the list.
        const ServiceResult reply = awaitTask(
            callService(ServiceMethod::get, ApiConfig::recordListPath(kBillImportE2ePhone), nullptr,
                        {.query = QList<QPair<QString, QString>>{{u"date"_s, day}, {u"ledger"_s, ledger}}}));
        QStringList rows;
        // Each line ends with the direction, 支出 for an expense and 收入 otherwise, as in "12:05 餐饮
        // 23 兰州拉面 牛肉面 支出".
        for (const Json& row : reply.data)
            rows << u"%1 %2 %3 %4 %5"_s.arg(json::text(row, "record_time"), json::text(row, "category"),
                                            json::text(row, "amount"), json::text(row, "description"),
                                            json::isTrue(row, "is_expense") ? u"支出"_s : u"收入"_s);
        return rows;
    }

private slots:
    void initTestCase() {
        // If the service does not start, its own output becomes the failure message.
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        const ServiceReply login = service_.signInReply(kBillImportE2ePhone);
        QCOMPARE(login.code(), 1000);
        token_ = json::text(login.body, "access_token");
    }
    void cleanupTestCase() { awaitTask(service_.stop()); }

    void init() {
        bed_.emplace();
        // Comes before the page is opened, because the page loads its ledgers from the service.
        bed_->pointAt(service_);
        // Reads token_ at the time of the request, through the captured this, which stays valid as
        // the test object outlives its tests.
        HttpService::accessTokenProvider = [this] { return std::optional<QString>(token_); };
        picker_ = FakeFilePicker();
        usePicker_.emplace(picker_);
        QVERIFY(bed_->open(new BillImportPage(kBillImportE2ePhone, bed_->loginManager())));
        // The ledgers arrive asynchronously. Tests choose them by position, 0 for 私人 and 1 for
        // 个体户, so both entries must be there before a test begins.
        QTRY_COMPARE(bed_->find<QComboBox>(u"bill_import_ledger"_s)->count(), 2);
    }
    // Takes things down in the reverse order of init: first the picker override, then the page and
    // its bed.
    void cleanup() {
        usePicker_.reset();
        bed_.reset();
    }

    // A workbook with date cells, numbers, an empty cell and a second sheet of notes.
    void workbookIntoThePersonalLedger() {
        const QByteArray workbook = bill_fixtures::writeWorkbook(
            QDir(bed_->home().path()).filePath(u"w.xlsx"_s), [](lxw_workbook* book) {
                lxw_worksheet* sheet = workbook_add_worksheet(book, "支付宝账单");
                lxw_format* when = bill_fixtures::numberFormat(book, "yyyy-mm-dd hh:mm:ss");
                bill_fixtures::writeText(sheet, 0, 0, u"支付宝交易记录明细查询"_s);
                const QStringList heads{u"交易创建时间"_s, u"交易对方"_s, u"商品名称"_s, u"金额（元）"_s,
                                        u"收/支"_s};
                // The header is on sheet row 3, below a title and an empty row, so the page's
                // service has to find it. The records follow on sheet rows 4 to 6, the numbers
                // that the skipped lines name later.
                for (int c = 0; c < heads.size(); ++c) bill_fixtures::writeText(sheet, 2, c, heads[c]);
                // The seconds are there on purpose: the record list shows 12:05 for 12:05:30.
                lxw_datetime lunch{2025, 6, 3, 12, 5, 30};
                worksheet_write_datetime(sheet, 3, 0, &lunch, when);
                bill_fixtures::writeText(sheet, 3, 1, u"兰州拉面"_s);
                bill_fixtures::writeText(sheet, 3, 2, u"牛肉面"_s);
                worksheet_write_number(sheet, 3, 3, 23, nullptr);
                bill_fixtures::writeText(sheet, 3, 4, u"支出"_s);
                lxw_datetime ride{2025, 6, 3, 18, 40, 0};
                worksheet_write_datetime(sheet, 4, 0, &ride, when);
                bill_fixtures::writeText(sheet, 4, 1, u"滴滴出行"_s);
                // The product column before this one is left unwritten in this row, and the amount
                // must still be read from column 3.
                worksheet_write_number(sheet, 4, 3, 31.8, nullptr);
                bill_fixtures::writeText(sheet, 4, 4, u"支出"_s);
                lxw_datetime refund{2025, 6, 3, 21, 0, 0};
                worksheet_write_datetime(sheet, 5, 0, &refund, when);
                bill_fixtures::writeText(sheet, 5, 1, u"公司"_s);
                bill_fixtures::writeText(sheet, 5, 2, u"差旅报销"_s);
                worksheet_write_number(sheet, 5, 3, 350.5, nullptr);
                bill_fixtures::writeText(sheet, 5, 4, u"收入"_s);
                // A sheet with nothing but a remark must not add to the count, which stays at
                // three records.
                bill_fixtures::writeText(workbook_add_worksheet(book, "说明"), 0, 0, u"以上为全部记录"_s);
            });
        const QString path = writeFile(u"支付宝账单.xlsx"_s, workbook);
        QCOMPARE(import(path, 0), QStringList({u"共识别 3 条记录"_s, u"成功导入 3 条"_s, u"失败 0 条"_s}));
        // The second row left its product cell empty: its cells moved left and still found their columns.
        QCOMPARE(dayList(u"2025-06-03"_s, u"私人"_s),
                 QStringList({u"12:05 餐饮 23 兰州拉面 牛肉面 支出"_s, u"18:40 交通 31.8 滴滴出行 支出"_s,
                              u"21:00 返现/报销 350.5 公司 差旅报销 收入"_s}));

        // The same bill again: 0 imported + 0 failed + 3 skipped still makes 3 recognised. The
        // lines about skipped rows appear only in this second result, as the first had nothing to
        // skip.
        QCOMPARE(import(path, 0),
                 QStringList({u"共识别 3 条记录"_s, u"成功导入 0 条"_s, u"失败 0 条"_s, u"跳过 3 条"_s,
                              u"跳过明细："_s, u"  第4行：重复记录，已跳过"_s, u"  第5行：重复记录，已跳过"_s,
                              u"  第6行：重复记录，已跳过"_s}));
        QCOMPARE(dayList(u"2025-06-03"_s, u"私人"_s).size(), 3);
    }

    // A text bill in GBK (its yuan sign the full-width one GBK has), comma-separated, into the
    // business ledger: categories from its keywords.
    void gbkTextIntoTheBusinessLedger() {
        const QString bill =
            u"微信支付账单明细\n"
            "交易时间,交易类型,交易对方,商品,收/支,金额(元),当前状态,备注\n"
            "2025-06-04 09:15:00,商户消费,顺丰速运,快递费,支出,￥18.00,支付成功,/\n"
            "2025-06-04 15:30:00,转账,客户甲,货款,收入,￥2600.00,已收钱,/\n"
            "2025-06-04 20:00:00,零钱通,零钱通,转入,/,￥100.00,成功,/\n"_s;
        const QString path = writeFile(u"微信账单.txt"_s, bill_fixtures::gbk(bill));
        // The counts add up: 2 imported + 0 failed + 1 skipped = 3 recognised.
        QCOMPARE(import(path, 1), QStringList({u"共识别 3 条记录"_s, u"成功导入 2 条"_s, u"失败 0 条"_s,
                                               u"跳过 1 条"_s, u"跳过明细："_s, u"  第5行：不计收支，已跳过"_s}));
        QCOMPARE(dayList(u"2025-06-04"_s, u"个体户"_s),
                 QStringList({u"09:15 快递/物流 18 顺丰速运 快递费 支出"_s,
                              u"15:30 销售货物 2600 客户甲 货款 收入"_s}));
        // The chosen ledger must be respected: nothing may land in the personal one.
        QVERIFY(dayList(u"2025-06-04"_s, u"私人"_s).isEmpty());

        // value(1) is the line with the number imported. It gives an empty string if the list is
        // shorter, so a failed import shows as a mismatch and not as a crash.
        QCOMPARE(import(path, 1).value(1), u"成功导入 0 条"_s);
        QCOMPARE(dayList(u"2025-06-04"_s, u"个体户"_s).size(), 2);
    }

    // A workbook with its header on the first row, a bad row, an empty row and one purchase
    // listed twice: failures name the rows the sheet shows, the twice-listed purchase is two
    // records, and a second import adds nothing; the counts add up both times.
    void workbookRowsAsTheSheetNumbersThem() {
        const QByteArray workbook = bill_fixtures::writeWorkbook(
            QDir(bed_->home().path()).filePath(u"rows.xlsx"_s), [](lxw_workbook* book) {
                lxw_worksheet* sheet = workbook_add_worksheet(book, "账单");
                lxw_format* when = bill_fixtures::numberFormat(book, "yyyy-mm-dd hh:mm");
                // Writes one purchase at a zero-based row, which the sheet shows as at + 1. The
                // time is a real date cell if one is given and plain text otherwise; the amount is
                // text either way.
                const auto row = [&](int at, std::optional<lxw_datetime> time, const QString& timeText,
                                     const QString& payee, const QString& amount) {
                    if (time)
                        worksheet_write_datetime(sheet, lxw_row_t(at), 0, &*time, when);
                    else
                        bill_fixtures::writeText(sheet, at, 0, timeText);
                    bill_fixtures::writeText(sheet, at, 1, payee);
                    bill_fixtures::writeText(sheet, at, 2, amount);
                    bill_fixtures::writeText(sheet, at, 3, u"支出"_s);
                };
                const QStringList heads{u"交易时间"_s, u"交易对方"_s, u"金额"_s, u"收/支"_s};
                for (int c = 0; c < heads.size(); ++c) bill_fixtures::writeText(sheet, 0, c, heads[c]);
                row(1, lxw_datetime{2025, 7, 1, 8, 0, 0}, {}, u"早餐店"_s, u"6"_s);
                // 昨天 is no time the import can read, so sheet row 3 fails. Index 3 is then left
                // out, which makes sheet row 4 empty.
                row(2, std::nullopt, u"昨天"_s, u"便利店"_s, u"3"_s);
                row(4, lxw_datetime{2025, 7, 1, 12, 0, 0}, {}, u"面馆"_s, u"15"_s);
                // Equal to the row before in each cell. Within one bill this counts as a second
                // purchase and not as a duplicate.
                row(5, lxw_datetime{2025, 7, 1, 12, 0, 0}, {}, u"面馆"_s, u"15"_s);
                row(6, lxw_datetime{2025, 7, 1, 19, 0, 0}, {}, u"超市"_s, u"很多"_s);
            });
        const QString path = writeFile(u"行号.xlsx"_s, workbook);
        // 3 imported + 2 failed = 5. The empty row is not counted as a record but still takes a
        // number, so the unreadable amount is reported on row 7.
        QCOMPARE(import(path, 0),
                 QStringList({u"共识别 5 条记录"_s, u"成功导入 3 条"_s, u"失败 2 条"_s, u"失败明细："_s,
                              u"  第3行：无法识别交易时间"_s, u"  第7行：无法识别金额"_s}));
        const QStringList day = dayList(u"2025-07-01"_s, u"私人"_s);
        QCOMPARE(day.size(), 3);
        // The two filters narrow one after the other, so a line must match both. The category in
        // between is left open.
        QCOMPARE(day.filter(u"12:00"_s).filter(u" 15 面馆 支出"_s).size(), 2);

        // Both copies of the purchase, rows 5 and 6, are now skipped, since two such records are
        // already stored. The failing rows fail again: 0 + 2 + 3 = 5.
        QCOMPARE(import(path, 0), QStringList({u"共识别 5 条记录"_s, u"成功导入 0 条"_s, u"失败 2 条"_s,
                                               u"跳过 3 条"_s, u"失败明细："_s, u"  第3行：无法识别交易时间"_s,
                                               u"  第7行：无法识别金额"_s, u"跳过明细："_s,
                                               u"  第2行：重复记录，已跳过"_s, u"  第5行：重复记录，已跳过"_s,
                                               u"  第6行：重复记录，已跳过"_s}));
        QCOMPARE(dayList(u"2025-07-01"_s, u"私人"_s).size(), 3);
    }

    // A bill of 20 MB that the service refuses part-way shows the service's own words, whichever
    // bound it passed (a line too long near its start, the row cap near its middle): the answer
    // reaches the client's network stack, which sends the whole body before it reads.
    void largeBillsShowTheServicesRefusal_data() {
        QTest::addColumn<bool>("longLine");
        QTest::addColumn<QString>("toast");
        QTest::newRow("a line too long")
            << true << u"账单第 3 行超过 1048576 个字符，不像账单的一行，请检查文件后重新导入"_s;
        QTest::newRow("over the row cap") << false << u"账单超过单次导入上限 200000 行，请拆分后分批导入"_s;
    }
    void largeBillsShowTheServicesRefusal() {
        QFETCH(bool, longLine);
        QFETCH(QString, toast);
        QByteArray bill = "交易时间,金额,备注\n2025-08-01 09:00,1,第一笔\n";
        if (longLine) bill += QByteArray(2 * 1024 * 1024, 'x') + '\n';
        // At 35 bytes a row, 20 MiB holds roughly 599000 rows, and the cap of 200000 is passed
        // after about 7 MB.
        const QByteArray row = "2025-08-01 10:00,2.50,超市采购\n";
        while (bill.size() < 20 * 1024 * 1024) bill += row;
        const QString path = writeFile(u"大账单.txt"_s, bill);
        // The steps are done by hand here because import() waits for a result dialog, and a
        // refused bill shows none.
        picker_.picked = path;
        QTest::mouseClick(bed_->find<QPushButton>(u"bill_import_file"_s), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(fileName(), u"大账单.txt"_s, 30000);
        QTest::mouseClick(submit(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(bed_->toastText(), toast, 60000);
        QVERIFY(!bed_->find<AppDialog>(u"billImportResultDialog"_s));
        // The first record of the bill was valid and came before the refusal, yet it must not be
        // stored: a refused bill leaves nothing behind.
        QVERIFY(dayList(u"2025-08-01"_s, u"私人"_s).isEmpty());
    }

    // The same for a comma-separated text bill: its rows are its lines.
    void textRowsAsTheFileNumbersThem() {
        const QString bill =
            u"账单导出\n"
            "交易时间,金额,收/支,交易对方\n"
            "2025-07-02 09:00,12,支出,书店\n"
            "2025-07-02 10:00,abc,支出,花店\n"
            "2025-07-02 11:00,8,支出,报亭\n"
            "2025-07-02 11:00,8,支出,报亭\n"_s;
        const QString path = writeFile(u"行号.txt"_s, bill.toUtf8());
        QCOMPARE(import(path, 0), QStringList({u"共识别 4 条记录"_s, u"成功导入 3 条"_s, u"失败 1 条"_s,
                                               u"失败明细："_s, u"  第4行：无法识别金额"_s}));
        const QStringList day = dayList(u"2025-07-02"_s, u"私人"_s);
        QCOMPARE(day.size(), 3);
        // Both copies sold at 11:00 are there, with the amount 8.00 or 8 shown as 8.
        QCOMPARE(day.filter(u"11:00"_s).filter(u" 8 报亭 支出"_s).size(), 2);

        // 0 imported + 1 failed + 3 skipped = 4. The failed line is not stored, so it is reported
        // as a failure again and not as a duplicate.
        QCOMPARE(import(path, 0),
                 QStringList({u"共识别 4 条记录"_s, u"成功导入 0 条"_s, u"失败 1 条"_s, u"跳过 3 条"_s,
                              u"失败明细："_s, u"  第4行：无法识别金额"_s, u"跳过明细："_s,
                              u"  第3行：重复记录，已跳过"_s, u"  第5行：重复记录，已跳过"_s,
                              u"  第6行：重复记录，已跳过"_s}));
        QCOMPARE(dayList(u"2025-07-02"_s, u"私人"_s).size(), 3);
    }
};

MOSS_GUI_TEST(TestBillImportE2e, e2e)
#include "test_bill_import_e2e.moc"
