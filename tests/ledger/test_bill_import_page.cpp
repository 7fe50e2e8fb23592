/*
 * Drives the bill import page with clicks and a fake file picker, then checks what it shows and
 * what it posts. Each test starts from init(), which opens a new page in a new test bed and waits
 * for its ledger list request; cleanup() takes all of it down again. A test scripts a reply, picks
 * a file, presses the button and reads labels, dialogs, toasts and the recorded requests. A reply
 * has to be scripted before the step that sends its request. The _data slots feed the slot of the
 * same name.
 */
#include "base/error_code.h"
#include "base/seam.h"
#include "bill_fixtures.h"
#include "core/foundation/net/http_service.h"
#include "core/ledger/ledger_write_guard.h"
#include "support/await_task.h"
#include "support/choice_clicks.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/navigator.h"
#include "ui/ports/ledger_pages.h"
#include "ui/ledger/bill_import_page.h"
#include "ui/shell/main_window.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kBillImportPagePhone = u"13800138000"_s;
const QString kLedgerList = u"/mosstally/ledger/list/13800138000"_s;
const QString kImport = u"/mosstally/bill/import"_s;
const QString kBill = u"交易时间\t收/支\t金额\n2024-03-05 12:00\t支出\t12.5\n"_s;

// The rows carry no id, so an import into one of these ledgers sends no ledger_id, as the seven
// keys in oneImportAtATime() show. The type is personal for each name, 个体户 included.
Json ledgerRows(std::initializer_list<const char*> names) {
    Json rows = Json::array();
    for (const char* name : names) rows.push_back({{"name", name}, {"ledger_type", "personal"}});
    return rows;
}

// Row numbers start at 3, so a count of 7 gives rows 3 to 9. The expected lines can then tell the
// row value from the place in the list.
Json failureRows(int count) {
    Json rows = Json::array();
    for (int i = 0; i < count; ++i) rows.push_back({{"row", i + 3}, {"reason", "无法识别金额"}});
    return rows;
}

}  // namespace

// The bill import page against a scripted service: the ledger card, the file checks, one import
// at a time with its progress dialog, the result dialog, refusals and failures, voucher drafts.
class TestBillImportPage : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    // Made anew for each test, so time advanced in one test is not carried into the next.
    std::optional<FakeClock> clock_;
    std::optional<ScopedOverride<Clock>> useClock_;
    FakeFilePicker picker_;
    std::optional<ScopedOverride<FilePicker>> usePicker_;
    BillImportPage* page_ = nullptr;

    QComboBox* ledgerBox() const { return bed_->find<QComboBox>(u"bill_import_ledger"_s); }
    QPushButton* retry() const { return bed_->find<QPushButton>(u"bill_import_ledger_retry"_s); }
    QPushButton* fileBox() const { return bed_->find<QPushButton>(u"bill_import_file"_s); }
    QPushButton* submit() const { return bed_->find<QPushButton>(u"bill_import_submit"_s); }
    // While no file is chosen this is the prompt text, which pick() also accepts as the name
    // before.
    QString fileName() const { return bed_->find<QLabel>(u"billFileName"_s)->text(); }
    // Empty while the format label is hidden, whatever text the label still holds.
    QString fileFormat() const {
        const QLabel* label = bed_->find<QLabel>(u"billFileFormat"_s);
        return label->isVisible() ? label->text() : QString();
    }
    // Null when there is no such dialog. A closed one may still be found for a while, which is why
    // the tests accept either null or isClosed().
    AppDialog* dialog(const QString& name) const { return bed_->find<AppDialog>(name); }
    // The lines are labels sharing one object name, taken in the order findChildren gives them.
    // Without a result dialog the list is empty.
    QStringList resultLines() const {
        QStringList lines;
        if (AppDialog* result = dialog(u"billImportResultDialog"_s))
            for (const QLabel* label : result->findChildren<QLabel*>(u"billImportResultLine"_s))
                lines << label->text();
        return lines;
    }
    QStringList ledgerNames() const {
        QStringList names;
        for (int i = 0; i < ledgerBox()->count(); ++i) names << ledgerBox()->itemText(i);
        return names;
    }

    // Writes into the home directory of the bed. A failed write ends the whole run, since a
    // half-written file would look like a fault of the page. The file is closed on return, so its
    // bytes are on disk before the page reads them.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = QDir(bed_->home().path()).filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    // Grows an empty file with resize(), which fills it with zeros, so a 100 MiB file needs no
    // buffer of that size in the test.
    QString sizedFile(const QString& name, qint64 size) {
        const QString path = QDir(bed_->home().path()).filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
            qFatal("cannot size %s", qPrintable(path));
        return path;
    }

    // Picks the file and waits until the page is done with it: chosen, or a toast shown.
    void pick(const QString& path) {
        // An old toast would end the wait below at once, so it is cleared first.
        if (AppToastHost* host = AppToastHost::existing(bed_->window())) host->clear();
        // The wait ends on a changed name or on a toast. A file accepted under the name already
        // shown gives neither and would run into the time limit, so pick a file with another name.
        const QString before = fileName();
        picker_.picked = path;
        QTest::mouseClick(fileBox(), Qt::LeftButton);
        // Reading 100 MiB on a busy machine takes its time.
        QTRY_VERIFY_WITH_TIMEOUT(fileName() != before || !bed_->toastText().isEmpty(), 30000);
    }

    void pickBill(const QString& text = kBill) { pick(writeFile(u"bill.txt"_s, text.toUtf8())); }

    void serveImport(FakeReply reply) { bed_->service().on("POST", kImport, std::move(reply)); }

    // Opens the page again, as a user does to read the ledger list again.
    void reopen() {
        // The new page gets the list reply scripted last before this call. Its list arrives later,
        // so callers wait for the names or the retry button they expect.
        page_ = new BillImportPage(kBillImportPagePhone, bed_->loginManager());
        QVERIFY(bed_->open(page_));
    }

    // Presses the button and waits until the import has ended.
    void importAndWait() {
        QTest::mouseClick(submit(), Qt::LeftButton);
        // The page disables the button within the click, which oneImportAtATime() checks. An
        // enabled button here therefore means that the import has ended, not that it has yet to
        // begin.
        QTRY_VERIFY(submit()->isEnabled());
    }

private slots:
    void init() {
        bed_.emplace();
        clock_.emplace();
        // The clock and picker overrides are set before the page is built, so the page meets the
        // fakes from its first call on.
        useClock_.emplace(*clock_);
        // QTest runs all slots on one object, so the picked path and the call count of the last
        // test have to be wiped here.
        picker_ = FakeFilePicker();
        usePicker_.emplace(picker_);
        bed_->service().on("GET", kLedgerList, FakeReply::envelope(1000, ledgerRows({"私人", "个体户"})));
        page_ = new BillImportPage(kBillImportPagePhone, bed_->loginManager());
        QVERIFY(bed_->open(page_));
        // The request of this first page is counted, so tests that open another page or retry go
        // on counting from 1.
        QTRY_COMPARE(bed_->service().countOf("GET", kLedgerList), 1);
    }
    // The overrides refer to picker_ and *clock_ and so end before the clock does. The clock goes
    // last, which keeps it in existence while the bed tears the page down.
    void cleanup() {
        usePicker_.reset();
        useClock_.reset();
        bed_.reset();
        clock_.reset();
    }

    void opensWithTheTwoFixedLedgers() {
        QCOMPARE(bed_->top<BillImportPage>(), page_);
        // The service sent these same two names, so this also shows that they are not listed
        // twice.
        QCOMPARE(ledgerNames(), QStringList({u"私人"_s, u"个体户"_s}));
        QCOMPARE(ledgerBox()->currentText(), u"私人"_s);
        QVERIFY(!retry()->isVisible());
        QCOMPARE(fileName(), u"点击选择账单文件"_s);
        QCOMPARE(submit()->text(), u"开始导入"_s);
        QVERIFY(bed_->find<QLabel>(u"billImportNote"_s)
                    ->text()
                    .endsWith(u"并写入所选账本。处理期间请勿关闭页面。"_s));
    }

    // The list adds the service's names after the fixed two, each once; a failed read offers the
    // retry text, a refusal changes nothing.
    void ledgerList() {
        bed_->service().on("GET", kLedgerList, FakeReply::dropped());
        reopen();
        QTRY_VERIFY(retry()->isVisible());
        QCOMPARE(retry()->text(), u"账本列表加载失败，点击重试"_s);

        // Takes the place of the dropped reply. Of the six names sent, the empty one, the two
        // fixed ones and the second 店铺 add nothing, which leaves 2 + 2 = 4 entries, the new ones
        // in the order of the service.
        bed_->service().on(
            "GET", kLedgerList,
            FakeReply::envelope(1000, ledgerRows({"个体户", "店铺", "", "私人", "店铺", "共享账本"})));
        QTest::mouseClick(retry(), Qt::LeftButton);
        QTRY_VERIFY(!retry()->isVisible());
        QCOMPARE(ledgerNames(), QStringList({u"私人"_s, u"个体户"_s, u"店铺"_s, u"共享账本"_s}));

        // Entry 2 is 店铺, which the last list of this test no longer holds.
        QVERIFY(chooseComboEntry(ledgerBox(), 2));
        bed_->service().on("GET", kLedgerList, FakeReply::envelope(3507));
        // The button is hidden by now, so its signal is raised directly instead of by a click.
        QMetaObject::invokeMethod(retry(), "clicked");
        // The fourth read, after init(), reopen() and the click on retry. The count tells of the
        // request, not of the page having handled the reply, so events are run once more before
        // checking that nothing changed.
        QTRY_COMPARE(bed_->service().countOf("GET", kLedgerList), 4);
        QCoreApplication::processEvents();
        QCOMPARE(ledgerNames().size(), 4);
        QVERIFY(!retry()->isVisible());

        // The chosen ledger is gone from a new list: the first name is chosen.
        bed_->service().on("GET", kLedgerList, FakeReply::envelope(1000, ledgerRows({"私人"})));
        QMetaObject::invokeMethod(retry(), "clicked");
        QTRY_COMPARE(ledgerNames(), QStringList({u"私人"_s, u"个体户"_s}));
        QCOMPARE(ledgerBox()->currentText(), u"私人"_s);
    }

    void fileChecks() {
        // A real workbook is needed because the page opens the file as it is picked and refuses
        // one its reader cannot parse. The upper-case extension it is saved under below must pass
        // the format check too.
        const QByteArray workbook = bill_fixtures::writeWorkbook(
            QDir(bed_->home().path()).filePath(u"w.xlsx"_s), [](lxw_workbook* book) {
                bill_fixtures::writeText(workbook_add_worksheet(book, nullptr), 0, 0, u"日期"_s);
            });
        pick(writeFile(u"账单.XLSX"_s, workbook));
        QCOMPARE(picker_.types.label, u"账单文件"_s);
        QCOMPARE(picker_.types.extensions, QStringList({u"xlsx"_s, u"xls"_s, u"txt"_s}));
        QCOMPARE(fileName(), u"账单.XLSX"_s);
        QCOMPARE(fileFormat(), u"XLSX"_s);

        // Each refusal keeps the file chosen before.
        pick(writeFile(u"bill.csv"_s, "日期,金额\n"));
        QCOMPARE(bed_->toastText(), u"仅支持 xlsx、xls、txt 三种账单文件格式"_s);
        pick(writeFile(u"empty.txt"_s, QByteArray()));
        QCOMPARE(bed_->toastText(), u"文件内容为空，请重新选择"_s);
        pick(writeFile(u"broken.xlsx"_s, "not a workbook"));
        QCOMPARE(bed_->toastText(), u"读取账单文件失败，请检查文件是否损坏"_s);
        // Of the three refusals just the unreadable workbook writes this line; the wrong format
        // and the empty file are refused without it.
        QCOMPARE(bed_->log().linesContaining(u"⚠️ 读取账单文件失败: "_s).size(), 1);
        QCOMPARE(fileName(), u"账单.XLSX"_s);

        // The name after the last separator, a backslash counting as one.
        pick(writeFile(u"旧电脑\\微信账单.txt"_s, u"交易时间,金额\n"_s.toUtf8()));
        QCOMPARE(fileName(), u"微信账单.txt"_s);
        QCOMPARE(fileFormat(), u"TXT"_s);

        // A cancelled pick changes nothing.
        picker_.picked.reset();
        QTest::mouseClick(fileBox(), Qt::LeftButton);
        // Five picks came before: 账单.XLSX, bill.csv, empty.txt, broken.xlsx and 微信账单.txt. The call
        // count is waited for since a cancelled pick brings neither a new name nor a toast, and
        // pick() would time out on it.
        QTRY_COMPARE(picker_.calls, 6);
        QCOMPARE(fileName(), u"微信账单.txt"_s);
    }

    // Exactly 100 MiB is read (here a workbook of zeros, which its reader then refuses); one byte
    // more is refused unread.
    void sizeBound() {
        // Gives the page a file to keep; its name must still be there after both refusals.
        pick(writeFile(u"bill.txt"_s, kBill.toUtf8()));
        // 104857600 is 100 * 1024 * 1024. The toast tells the two cases apart: a complaint from
        // the reader means that the size was let through, while one byte more brings the size
        // message.
        pick(sizedFile(u"big.xlsx"_s, 104857600));
        QCOMPARE(bed_->toastText(), u"读取账单文件失败，请检查文件是否损坏"_s);
        pick(sizedFile(u"bigger.xls"_s, 104857601));
        QCOMPARE(bed_->toastText(), u"文件过大，最大支持 100MB，请拆分后导入"_s);
        QCOMPARE(fileName(), u"bill.txt"_s);
    }

    void importWithoutAFile() {
        // The page refuses within the click, so the checks below need no wait.
        QTest::mouseClick(submit(), Qt::LeftButton);
        QCOMPARE(bed_->toastText(), u"请先选择账单文件"_s);
        QCOMPARE(bed_->sentCount(kImport), 0);
        QVERIFY(!dialog(u"billImportProgressDialog"_s));
    }

    // The body in its order; the progress dialog while it waits, its clock from Clock; a second
    // press sends nothing; the file stays chosen for another import.
    void oneImportAtATime() {
        // The file is written in GBK, while the content checked below is the same text decoded, so
        // the test also covers how the page reads that encoding.
        pick(writeFile(u"微信账单.txt"_s, gbkBill()));
        serveImport(FakeReply::envelope(1000, {{"total", 1}, {"success_count", 1}, {"fail_count", 0}}));
        QTest::mouseClick(submit(), Qt::LeftButton);
        // Checked without a wait: the button and the dialog have to change within the click
        // itself, before a reply is handled.
        QCOMPARE(submit()->text(), u"导入中..."_s);
        QVERIFY(!submit()->isEnabled());
        AppDialog* progress = dialog(u"billImportProgressDialog"_s);
        QVERIFY(progress);
        QCOMPARE(progress->findChild<QLabel*>(u"billImportElapsed"_s)->text(), u"已等待 00:00"_s);
        QVERIFY(progress->findChild<QLabel*>(u"billImportProgressTitle"_s)->text() == u"处理中，请稍等..."_s);
        // 65'000 ms are 1 minute and 5 seconds. Moving the clock redraws nothing; the label takes
        // the new time when the ticker fires, so the clock has to move first.
        clock_->advance(65'000);
        bed_->tickers().fireAll();
        QCOMPARE(progress->findChild<QLabel*>(u"billImportElapsed"_s)->text(), u"已等待 01:05"_s);
        // Neither Esc nor a click beside it closes it.
        QTest::keyClick(progress, Qt::Key_Escape);
        QVERIFY(!progress->isClosed());

        // A click on the disabled button does not reach the page. The signal is therefore raised
        // as well, which runs the page's handler in spite of the disabled state; one POST must be
        // all that comes of it.
        QTest::mouseClick(submit(), Qt::LeftButton);
        QMetaObject::invokeMethod(submit(), "clicked");
        QTRY_VERIFY(dialog(u"billImportResultDialog"_s));
        QVERIFY(!dialog(u"billImportProgressDialog"_s) || dialog(u"billImportProgressDialog"_s)->isClosed());
        // The ticker behind the elapsed time has to stop together with the progress dialog.
        QVERIFY(bed_->tickers().active().isEmpty());
        QCOMPARE(bed_->service().countOf("POST", kImport), 1);
        QTRY_VERIFY(submit()->isEnabled());
        QCOMPARE(submit()->text(), u"开始导入"_s);

        const Json body = bed_->service().requestsTo(kImport).first().json();
        // Json keeps keys in the order they were written, so walking through it gives the order of
        // the body as sent.
        QStringList keys;
        for (auto it = body.begin(); it != body.end(); ++it) keys << QString::fromStdString(it.key());
        QCOMPARE(keys, QStringList({u"phone"_s, u"ledger"_s, u"ledger_type"_s, u"file_name"_s,
                                    u"file_format"_s, u"content"_s, u"content_encoding"_s}));
        QCOMPARE(body["phone"], Json(kBillImportPagePhone.toStdString()));
        QCOMPARE(body["ledger"], Json("私人"));
        QCOMPARE(body["ledger_type"], Json("personal"));
        QCOMPARE(body["file_name"], Json("微信账单.txt"));
        // The body has the extension in lower case, although the label on the page shows it in
        // capitals.
        QCOMPARE(body["file_format"], Json("txt"));
        QCOMPARE(json::text(body, "content"), u"交易时间,收/支,金额\n2024-03-05 12:00,支出,12.50\n"_s);
        QCOMPARE(body["content_encoding"], Json("text"));
        QCOMPARE(fileName(), u"微信账单.txt"_s);
    }

    void resultDialog_data() {
        QTest::addColumn<Json>("data");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("badge");
        Json seven = {{"total", 12},
                      {"success_count", 5},
                      {"fail_count", 7},
                      {"failures", failureRows(7)},
                      {"is_ai", true}};
        // This entry is no object and must leave no trace. The dialog lists five failures, rows 3
        // to 7, and its closing line still says 7, although the array now holds eight entries.
        seven["failures"].push_back("not an object");
        QTest::newRow("seven failures")
            << seven
            << QStringList({u"共识别 12 条记录"_s, u"成功导入 5 条"_s, u"失败 7 条"_s, u"失败明细："_s,
                            u"  第3行：无法识别金额"_s, u"  第4行：无法识别金额"_s,
                            u"  第5行：无法识别金额"_s, u"  第6行：无法识别金额"_s,
                            u"  第7行：无法识别金额"_s, u"  ...等 7 条"_s})
            << true;
        // The null value makes resultDialog() answer with code 1000 and no data at all, and the
        // three counts then read 0.
        QTest::newRow("no data") << Json()
                                 << QStringList({u"共识别 0 条记录"_s, u"成功导入 0 条"_s, u"失败 0 条"_s})
                                 << false;
        // 2.0 is shown as 2, the missing success_count as 0, a row given as text stays as it is,
        // and a missing reason turns into the word null.
        QTest::newRow("values as they come")
            << Json({{"total", 2.0}, {"fail_count", 1}, {"failures", Json::array({{{"row", "甲"}}})}})
            << QStringList({u"共识别 2 条记录"_s, u"成功导入 0 条"_s, u"失败 1 条"_s, u"失败明细："_s,
                            u"  第甲行：null"_s})
            << false;
        // The four rows are 1 written, 1 failed and 2 skipped. The cases above send no skip_count
        // and expect no line about skipped rows.
        QTest::newRow("skipped rows told apart")
            << Json({{"total", 4},
                     {"success_count", 1},
                     {"fail_count", 1},
                     {"skip_count", 2},
                     {"failures", Json::array({{{"row", 3}, {"reason", "无法识别金额"}}})},
                     {"skipped", Json::array({{{"row", 5}, {"reason", "合计行，已跳过"}},
                                              {{"row", 6}, {"reason", "非交易行，已跳过"}}})}})
            << QStringList({u"共识别 4 条记录"_s, u"成功导入 1 条"_s, u"失败 1 条"_s, u"跳过 2 条"_s,
                            u"失败明细："_s, u"  第3行：无法识别金额"_s, u"跳过明细："_s,
                            u"  第5行：合计行，已跳过"_s, u"  第6行：非交易行，已跳过"_s})
            << false;
    }
    void resultDialog() {
        QFETCH(Json, data);
        QFETCH(QStringList, lines);
        QFETCH(bool, badge);
        pickBill();
        serveImport(data.is_null() ? FakeReply::json({{"code", 1000}}) : FakeReply::envelope(1000, data));
        importAndWait();
        QTRY_VERIFY(dialog(u"billImportResultDialog"_s));
        AppDialog* result = dialog(u"billImportResultDialog"_s);
        QCOMPARE(result->findChild<QLabel*>(u"dialogTitle"_s)->text(), u"导入完成"_s);
        QCOMPARE(resultLines(), lines);
        QCOMPARE(result->findChild<QLabel*>(u"aiBadge"_s) != nullptr, badge);
        // A finished import is told in the dialog alone, unless voucher drafts come of it.
        QCOMPARE(bed_->toastText(), QString());
        QTest::mouseClick(result->findChild<QPushButton*>(u"bill_import_result_ok"_s), Qt::LeftButton);
        QTRY_VERIFY(!dialog(u"billImportResultDialog"_s) || dialog(u"billImportResultDialog"_s)->isClosed());
    }

    void refusalsAndFailures_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("toast");
        // The number is an index into the replies list in refusalsAndFailures(), so the rows here
        // and the list there must keep the same order.
        QTest::newRow("refused") << 0 << ErrorCode::getMessage(3507);
        QTest::newRow("no code") << 1 << u"未知错误"_s;
        QTest::newRow("success flag without code 1000") << 2 << u"未知错误"_s;
        QTest::newRow("no connection") << 3 << u"导入失败，请检查网络后重试"_s;
        QTest::newRow("not json") << 4 << u"导入失败，请检查网络后重试"_s;
    }
    void refusalsAndFailures() {
        QFETCH(int, kind);
        QFETCH(QString, toast);
        pickBill();
        // A code other than 1000 gives the message of that code. JSON without a code is an unknown
        // error, even with success set to true. A dropped connection and a body that is not JSON
        // both read as a network failure.
        const QList<FakeReply> replies{FakeReply::envelope(3507), FakeReply::json({{"message", "x"}}),
                                       FakeReply::json({{"success", true}}), FakeReply::dropped(),
                                       FakeReply::raw("<html>busy</html>", "text/html", 502)};
        serveImport(replies[kind]);
        importAndWait();
        QCOMPARE(bed_->toastText(), toast);
        QVERIFY(!dialog(u"billImportResultDialog"_s));
        QVERIFY(!dialog(u"billImportProgressDialog"_s) || dialog(u"billImportProgressDialog"_s)->isClosed());
        // The file stays chosen after a failure, so the user can press the button again without
        // another pick.
        QCOMPARE(fileName(), u"bill.txt"_s);
        QCOMPARE(submit()->text(), u"开始导入"_s);
    }

    // A ledger shared read-only can be chosen: the import is no guarded write, the service decides.
    void readOnlySharedLedgerIsSent() {
        installLedgerWriteGuard();
        // Calls 共享账本 read-only and each other name writable. If the import path were a guarded
        // one, the guard would have a reason to stop this request; the POST count below shows that
        // it went out.
        HttpService::ledgerReadOnlyByName = [](const QString& name) -> std::optional<bool> {
            return name == u"共享账本"_s;
        };
        QVERIFY(!isLedgerWritePath(kImport));
        bed_->service().on("GET", kLedgerList, FakeReply::envelope(1000, ledgerRows({"共享账本"})));
        reopen();
        QTRY_COMPARE(ledgerNames().size(), 3);
        QVERIFY(chooseComboEntry(ledgerBox(), 2));
        pickBill();
        serveImport(FakeReply::envelope(1000));
        importAndWait();
        QCOMPARE(bed_->service().countOf("POST", kImport), 1);
        QCOMPARE(bed_->service().requestsTo(kImport).first().json()["ledger"], Json("共享账本"));
        QTRY_VERIFY(dialog(u"billImportResultDialog"_s));
    }

    // The picked ledger goes by its id from the ledger list (before the content, so the service
    // reads the bill for it), which reaches a shared ledger whose name the user also owns; the
    // service's own words of a refusal are shown.
    void thePickedLedgerGoesByItsId() {
        // The first two rows repeat the fixed names, so 家庭账本 becomes entry 2 in the box and 27 is
        // the id that has to come with it.
        Json rows = Json::array();
        rows.push_back({{"id", 11}, {"name", "私人"}, {"ledger_type", "personal"}, {"is_shared", false}});
        rows.push_back({{"id", 12}, {"name", "个体户"}, {"ledger_type", "business"}, {"is_shared", false}});
        rows.push_back({{"id", 27}, {"name", "家庭账本"}, {"ledger_type", "personal"}, {"is_shared", true}});
        bed_->service().on("GET", kLedgerList, FakeReply::envelope(1000, rows));
        reopen();
        QTRY_COMPARE(ledgerNames().size(), 3);
        QVERIFY(chooseComboEntry(ledgerBox(), 2));
        pickBill();
        const QString words = u"该账本是别人共享给你的，当前是只读（只能查看）。需要记账或修改时，请让账本所有者为你开通可写。"_s;
        // This refusal brings its own message, and the toast must show it word for word. The 3507
        // reply in refusalsAndFailures() is given none, and there the text comes from ErrorCode.
        serveImport(FakeReply::envelope(2310, nullptr, words));
        importAndWait();
        const Json body = bed_->service().requestsTo(kImport).first().json();
        QStringList keys;
        for (auto it = body.begin(); it != body.end(); ++it) keys << QString::fromStdString(it.key());
        // Index 2 makes it the third key, ahead of the file fields.
        QCOMPARE(keys.indexOf(u"ledger_id"_s), 2);
        QCOMPARE(body["ledger_id"], Json(27));
        QCOMPARE(body["ledger"], Json("家庭账本"));
        QCOMPARE(bed_->toastText(), words);
    }

    // Written records of a business ledger become voucher drafts; the count is told after the
    // result, and a closed month in its own toast.
    void voucherDrafts_data() {
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QString>("toast");
        QTest::newRow("two drafts") << false << u"已生成 2 张记账凭证草稿，可在「记账凭证」中确认"_s;
        QTest::newRow("month closed")
            << true << u"该月已结账，没有生成凭证草稿；请把流水日期改到未结账期间"_s;
    }
    void voucherDrafts() {
        QFETCH(bool, closed);
        QFETCH(QString, toast);
        bed_->service().on("GET", kLedgerList, FakeReply::envelope(1000, Json::parse(R"([
            {"id": 1, "name": "私人", "ledger_type": "personal"},
            {"id": 2, "name": "个体户", "ledger_type": "business"}
        ])")));
        // The replies from here on serve the draft step that follows the import, so they are set
        // before the button is pressed. The page is not reopened and still shows the list it read
        // in init().
        bed_->service().on("GET", u"/mosstally/api/acct/profile"_s,
                           FakeReply::envelope(1000, {{"book_type", "FULL"}}));
        // Maps 房租 to subject 502 and counter subject 101, so both records below have a category
        // that can be turned into a voucher.
        bed_->service().on("GET", u"/mosstally/api/acct/category-map"_s,
                           FakeReply::envelope(1000, {{"list", Json::parse(R"([
            {"category": "房租", "is_expense": 1, "subject_code": "502", "counter_subject_code": "101"}
        ])")}}));
        bed_->service().on("POST", u"/mosstally/api/acct/voucher/save"_s,
                           closed ? FakeReply::envelope(3812, nullptr, u"该月已结账"_s)
                                  : FakeReply::envelope(1000, {{"voucher_id", 9}, {"created", true}}));
        bed_->service().on("GET", u"/mosstally/attachment/list/*"_s,
                           FakeReply::envelope(1000, Json::array()));
        QVERIFY(chooseComboEntry(ledgerBox(), 1));
        pickBill();
        // The second record names no ledger and still gets a draft, so an empty name counts as the
        // ledger that was chosen.
        serveImport(
            FakeReply::envelope(1000, {{"total", 2}, {"success_count", 2}, {"records", Json::parse(R"([
            {"id": 31, "action": "create", "ledger": "个体户", "amount": 1200, "category": "房租", "is_expense": true,
             "description": "三月房租", "record_date": "2024-03-01"},
            {"id": 32, "action": "create", "ledger": "", "amount": 1300, "category": "房租", "is_expense": true,
             "description": "四月房租", "record_date": "2024-04-01"}
        ])")}}));
        importAndWait();
        // The rows from init() call 个体户 personal, yet business is sent: the type of this fixed
        // ledger does not follow those rows.
        QCOMPARE(bed_->service().requestsTo(kImport).first().json()["ledger_type"], Json("business"));
        QTRY_VERIFY(dialog(u"billImportResultDialog"_s));
        QCOMPARE(bed_->toastText(), toast);
        // Two saves in both cases, so a refusal of the first record does not keep the second from
        // being tried.
        QCOMPARE(bed_->service().countOf("POST", u"/mosstally/api/acct/voucher/save"_s), 2);
    }

    // The page closed while the service works: the reply is dropped without a dialog or toast.
    void closedWhileImporting() {
        QWidget* home = new QWidget();
        // Drops the page from init() and leaves a plain widget at the bottom, so the pop below has
        // somewhere to return to. The page pushed next reads the list again, hence the count of 2.
        bed_->navigator()->replaceAll(home);
        page_ = bed_->push(new BillImportPage(kBillImportPagePhone, bed_->loginManager()));
        QTRY_COMPARE(bed_->service().countOf("GET", kLedgerList), 2);
        pickBill();
        serveImport(FakeReply::envelope(1000, {{"total", 1}}));
        QTest::mouseClick(submit(), Qt::LeftButton);
        QVERIFY(dialog(u"billImportProgressDialog"_s));
        // Gone before the reply can arrive.
        bed_->navigator()->pop();
        // The request reaches the service although its page has gone. Waiting for it keeps the
        // checks below from passing merely because nothing had been sent yet.
        QTRY_COMPARE(bed_->service().countOf("POST", kImport), 1);
        QTRY_VERIFY(!dialog(u"billImportProgressDialog"_s));
        QVERIFY(!dialog(u"billImportResultDialog"_s));
        QCOMPARE(bed_->toastText(), QString());
        QCOMPARE(bed_->navigator()->top(), home);
    }

    void elapsedTexts_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << qint64(0) << "00:00";
        QTest::newRow("one minute five") << qint64(65) << "01:05";
        QTest::newRow("ninety-nine minutes") << qint64(99 * 60 + 59) << "99:59";
        // Minutes are neither split into hours nor cut to two digits: 5999 seconds give 99:59 and
        // 6000 give 100:00. A negative span is held at 00:00.
        QTest::newRow("past ninety-nine") << qint64(100 * 60) << "100:00";
        QTest::newRow("clock turned back") << qint64(-5) << "00:00";
    }
    void elapsedTexts() {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(billImportElapsedText(seconds), text);
    }

    void reachedThroughThePageFactories() {
        // The factory is a variable that may be unset, so it is checked before the call. The page
        // it makes is never opened and gets no parent here, so the test deletes it.
        QVERIFY(LedgerPages::billImport);
        QWidget* page = LedgerPages::billImport(kBillImportPagePhone, bed_->loginManager());
        QVERIFY(qobject_cast<BillImportPage*>(page));
        delete page;
    }

private:
    static QByteArray gbkBill() {
        return bill_fixtures::gbk(u"交易时间,收/支,金额\n2024-03-05 12:00,支出,12.50\n"_s);
    }
};

// The class has Q_OBJECT inside a .cpp file, so the moc output has to be included after it, or its
// meta-object would be missing at link time.
MOSS_GUI_TEST(TestBillImportPage, ui)
#include "test_bill_import_page.moc"
