#include "base/app_paths.h"
#include "base/result_codes.h"
#include "core/acct/acct_service.h"
#include "core/acct/subjects/acct_chart_texts.h"
#include "core/app/app_context.h"
#include "core/bill/bill_file.h"
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"
#include "ui/acct/books/acct_books_page.h"
#include "ui/acct/close/acct_close_card.h"
#include "ui/acct/home/acct_home_page.h"
#include "ui/acct/reports/acct_report_page.h"
#include "ui/acct/reports/acct_tax_export_page.h"
#include "ui/acct/setup/acct_setup_page.h"
#include "ui/acct/subjects/acct_controls.h"
#include "ui/acct/vouchers/acct_voucher_edit_page.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/navigator.h"
#include "ui/kit/page_scaffold.h"

#include <zip.h>

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

const QString kAcctYearWalkPhone = u"13600000092"_s;
const QString kAcctYearWalkBeforeStart = u"账套自 2025 年 12 月启用，此前日期的凭证不能录入"_s;

// The entries of a ZIP file by name; empty when it does not open.
QHash<QString, QByteArray> unpack(const QString& path) {
    QHash<QString, QByteArray> out;
    int error = 0;
    zip_t* archive = zip_open(path.toUtf8().constData(), ZIP_RDONLY, &error);
    if (!archive) return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &stat) != 0) continue;
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        if (!file) continue;
        QByteArray data(qsizetype(stat.size), Qt::Uninitialized);
        zip_fread(file, data.data(), stat.size);
        zip_fclose(file);
        out.insert(QString::fromUtf8(stat.name), data);
    }
    zip_close(archive);
    return out;
}

}  // namespace

// A year of SIMPLE books as a new user keeps it, against the started service under a window
// manager: the wizard judges and starts the books in December 2025, a hand row dated before the
// start is refused at its date, two hand rows are kept, December is closed (no bank statement is
// asked of simple books), the year's archive package is downloaded, unpacked and read, and the next
// year starts. Each step is saved as a picture for a person to look at.
class TestAcctSimpleYearWalkScreenshot : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    QString token_;
    qint64 ledger_ = 0;
    std::optional<PageTestBed> bed_;

    void shoot(const QString& name) {
        settleWindow(bed_->window());
        grabAndSave(bed_->window(), name);
    }
    AppDialog* dialog(const QString& name) { return bed_->find<AppDialog>(name); }
    AcctBooksPage* books() { return bed_->top<AcctBooksPage>(); }
    bool booksLoaded() {
        return QTest::qWaitFor([this] { return books() && !books()->books().isLoading(); }, 10000);
    }
    // Chooses the item of that text with the arrow keys, as a user does on a focused box.
    static bool chooseByKeys(QComboBox* box, const QString& text) {
        const int target = box->findText(text);
        if (target < 0) return false;
        box->setFocus(Qt::TabFocusReason);
        for (int guard = 0; guard < 40 && box->currentIndex() != target; ++guard)
            QTest::keyClick(box, box->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
        return box->currentIndex() == target;
    }
    static void typeInto(QLineEdit* edit, const QString& text) {
        edit->setFocus(Qt::TabFocusReason);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    // Opens the add dialog of the current register and types a row.
    AppDialog* typeRow(const QString& date, const QString& summary, const QString& amount) {
        auto* add = bed_->find<AcctListAddRow>(u"account_book_add"_s);
        if (!add) return nullptr;
        QTest::mouseClick(add->button(), Qt::LeftButton);
        if (!QTest::qWaitFor([this] { return dialog(u"account_book_add_dialog"_s) != nullptr; }, 5000))
            return nullptr;
        AppDialog* d = dialog(u"account_book_add_dialog"_s);
        typeInto(d->findChild<QLineEdit*>(u"account_book_date"_s), date);
        // Chinese arrives through an input method, as committed text.
        d->findChild<QLineEdit*>(u"account_book_summary"_s)->insert(summary);
        typeInto(d->findChild<QLineEdit*>(u"account_book_amount"_s), amount);
        return d;
    }
    void saveRow(AppDialog* d) {
        const int before = int(books()->books().rows().size());
        QTest::mouseClick(d->findChild<QPushButton*>(u"account_book_save"_s), Qt::LeftButton);
        QTRY_COMPARE(bed_->toastText(), u"已保存"_s);
        QTRY_VERIFY(int(books()->books().rows().size()) > before && !books()->books().isLoading());
    }
    static QStringList visibleErrors(QWidget* d) {
        QStringList out;
        for (QLabel* label : d->findChildren<QLabel*>(u"formFieldError"_s))
            if (label->isVisibleTo(d)) out << label->text();
        return out;
    }

private slots:
    void initTestCase() {
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        token_ = service_.signIn(kAcctYearWalkPhone);
        QVERIFY(!token_.isEmpty());
        ledger_ = service_.ledgerIdOf(kAcctYearWalkPhone, u"个体户"_s);
        QVERIFY(ledger_ > 0);
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 860)});
        bed_->pointAt(service_);
        QVERIFY(bed_->open());
        bed_->signIn(kAcctYearWalkPhone, TestSession::tokenOnly(token_));
        AppContext::instance().bind({});
    }
    void cleanupTestCase() {
        bed_.reset();
        awaitTask(service_.stop());
    }

    // The wizard judges SIMPLE books, gives the chart the texts count, and starts them in
    // December 2025 with no openings (0 = 0).
    void wizard() {
        bed_->push(new AcctSetupPage(kAcctYearWalkPhone, ledger_, u"个体户"_s));
        auto* page = bed_->top<AcctSetupPage>();
        QTRY_VERIFY(page && page->wizard()->profileReads() == 1 && page->wizard()->openingReads() >= 1);
        shoot(u"year_walk_01_wizard.png"_s);
        typeInto(bed_->find<QLineEdit>(u"setup_capital"_s), u"0"_s);
        typeInto(bed_->find<QLineEdit>(u"setup_sales"_s), u"20000"_s);
        QTest::mouseClick(bed_->find<QPushButton>(u"setup_judge"_s), Qt::LeftButton);
        QTRY_VERIFY(page->wizard()->isJudged() && !page->wizard()->isJudging() &&
                    !page->wizard()->isSaving());
        QCOMPARE(page->wizard()->bookType(), u"SIMPLE"_s);
        // The service's chart has the size every text counts.
        QTRY_COMPARE(int(page->wizard()->subjectCount()), acctStartingChartSize(u"SIMPLE"_s));
        QVERIFY(bed_->find<QLabel>(u"setup_tips"_s)->text().contains(u"订本式账簿"_s));
        QVERIFY(chooseByKeys(bed_->find<QComboBox>(u"setup_year"_s), u"2025 年"_s));
        QVERIFY(chooseByKeys(bed_->find<QComboBox>(u"setup_month"_s), u"12 月"_s));
        bed_->find<ScrollColumn>()->ensureWidgetVisible(bed_->find<QWidget>(u"opening_how"_s), 0, 200);
        shoot(u"year_walk_02_wizard_judged.png"_s);
        bed_->find<ScrollColumn>()->ensureWidgetVisible(bed_->find<QWidget>(u"setup_main"_s), 0, 40);
        QTest::mouseClick(bed_->find<QPushButton>(u"setup_main"_s), Qt::LeftButton);
        QTRY_VERIFY(!bed_->top<AcctSetupPage>());
        const AcctResult profile = awaitTask(AcctService::profile(kAcctYearWalkPhone, ledger_));
        QCOMPARE(profile.data()["enabled"], true);
        QCOMPARE(json::text(profile.data(), "start_year"), u"2025"_s);
        QCOMPARE(json::text(profile.data(), "start_month"), u"12"_s);
    }

    // A row dated before December 2025 is refused at its date; December rows are kept.
    void handRows() {
        bed_->push(new AcctBooksPage(kAcctYearWalkPhone, ledger_, u"SIMPLE"_s));
        QVERIFY(booksLoaded());
        AppDialog* d = typeRow(u"2025-11-28"_s, u"十二月零售"_s, u"800"_s);
        QVERIFY(d);
        QTest::mouseClick(d->findChild<QPushButton*>(u"account_book_save"_s), Qt::LeftButton);
        QTRY_COMPARE(visibleErrors(d), QStringList{kAcctYearWalkBeforeStart});
        grabAndSave(d, u"year_walk_03_row_before_start.png"_s);
        // The service refuses the same row in the same words.
        const AcctResult refused = awaitTask(AcctService::rawPost(
            u"/mosstally/api/acct/simple-books"_s, Json{{"phone", kAcctYearWalkPhone.toStdString()},
                                                        {"ledger_id", ledger_},
                                                        {"book", "经营收入账"},
                                                        {"date", "2025-11-28"},
                                                        {"summary", "十二月零售"},
                                                        {"amount", 800}}));
        QCOMPARE(refused.code(), qint64(codes::kPeriodClosed));
        QCOMPARE(refused.message(), kAcctYearWalkBeforeStart);
        typeInto(d->findChild<QLineEdit*>(u"account_book_date"_s), u"2025-12-03"_s);
        saveRow(d);
        shoot(u"year_walk_04_income_row.png"_s);

        QTabBar* tabs = books()->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        QTRY_VERIFY(books()->books().currentIndex() == 1);
        QVERIFY(booksLoaded());
        d = typeRow(u"2025-12-08"_s, u"十二月房租"_s, u"300"_s);
        QVERIFY(d);
        saveRow(d);
        shoot(u"year_walk_05_expense_row.png"_s);
        bed_->navigator()->pop();
    }

    // December of simple books closes without a bank reconciliation statement.
    void decemberClose() {
        bed_->push(new AcctReportPage(kAcctYearWalkPhone, ledger_, u"SIMPLE"_s));
        auto* page = bed_->top<AcctReportPage>();
        QTRY_VERIFY(page && !page->reports().tab(u"TAXABLE_INCOME"_s).loading);
        QVERIFY(chooseByKeys(page->yearBox(), u"2025 年"_s));
        QVERIFY(chooseByKeys(page->monthBox(), u"12 月"_s));
        QTRY_VERIFY(!page->reports().tab(u"TAXABLE_INCOME"_s).loading);
        AcctCloseCard* card = bed_->find<AcctCloseCard>();
        QVERIFY(card);
        QTRY_VERIFY(card->button()->isEnabled());
        if (auto* column = bed_->find<ScrollColumn>()) column->ensureWidgetVisible(card, 0, 40);
        shoot(u"year_walk_06_report_before_close.png"_s);
        QTest::mouseClick(card->button(), Qt::LeftButton);
        QTRY_VERIFY(bed_->toastText().startsWith(u"本期已结账"_s));
        QVERIFY(!bed_->find<QPushButton>(u"close_go_bank"_s));
        QVERIFY(!bed_->find<QPushButton>(u"close_anyway"_s));
        QTRY_COMPARE(card->button()->text(), u"本期已结账（已锁定）"_s);
        shoot(u"year_walk_07_december_closed.png"_s);
        bed_->navigator()->pop();
    }

    // The year's archive package: downloaded as a user does, unpacked and its workbook read.
    void archivePackage() {
        bed_->push(new AcctTaxExportPage(kAcctYearWalkPhone, ledger_, false));
        auto* page = bed_->top<AcctTaxExportPage>();
        QVERIFY(page);
        QVERIFY(chooseByKeys(bed_->find<QComboBox>(u"tax_export_year"_s), u"2025 年"_s));
        QVERIFY(chooseByKeys(bed_->find<QComboBox>(u"tax_export_month"_s), u"全年"_s));
        QTest::mouseClick(page->exportButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(dialog(u"archive_sheet"_s), 30000);
        AppDialog* sheet = dialog(u"archive_sheet"_s);
        settleWindow(bed_->window());
        shoot(u"year_walk_08_archive_sheet.png"_s);
        auto* share = sheet->findChild<QToolButton*>(u"archive_share_PACKAGE"_s);
        QVERIFY(share);
        QTest::mouseClick(share, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(bed_->toastText().contains(u"文件已下载"_s), 30000);
        QVERIFY(sheet->findChild<QLabel*>(u"archive_done_PACKAGE"_s)->isVisible());
        // A click above the sheet closes it.
        const QPoint above(200, 60);
        QWidget* target = bed_->window()->childAt(above);
        QVERIFY(target);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(bed_->window(), above));
        QTRY_VERIFY(!dialog(u"archive_sheet"_s) || !dialog(u"archive_sheet"_s)->isVisible());

        const QFileInfoList zips =
            QDir(AppPaths::instance().downloadsDir()).entryInfoList({u"*.zip"_s}, QDir::Files, QDir::Time);
        QVERIFY2(!zips.isEmpty(), qPrintable(AppPaths::instance().downloadsDir()));
        const QHash<QString, QByteArray> entries = unpack(zips.first().absoluteFilePath());
        QVERIFY(!entries.isEmpty());
        // Every workbook of the package, read back as the bill import reads one.
        QString workbook;
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            if (it.key().endsWith(u".xlsx"_s)) workbook += extractXlsx(it.value()) + u'\n';
        qInfo().noquote() << "package:" << QStringList(entries.keys()).join(u", "_s);
        qInfo().noquote() << "workbooks:" << workbook.left(1500);
        // The registers the user keeps by hand, with their rows.
        for (const QString& sheetName : {u"[表：经营收入账]"_s, u"[表：经营费用账]"_s})
            QVERIFY2(workbook.contains(sheetName), qPrintable(workbook.left(600)));
        QVERIFY(workbook.contains(u"十二月零售"_s));
        QVERIFY(workbook.contains(u"十二月房租"_s));
        bed_->navigator()->pop();
    }

    // The next year: rows of January 2026 enter the books.
    void nextYear() {
        bed_->push(new AcctBooksPage(kAcctYearWalkPhone, ledger_, u"SIMPLE"_s));
        QVERIFY(booksLoaded());
        AppDialog* d = typeRow(u"2026-01-05"_s, u"一月零售"_s, u"1200"_s);
        QVERIFY(d);
        saveRow(d);
        shoot(u"year_walk_09_next_year_row.png"_s);
        bed_->navigator()->pop();

        // The new year's taxable income counts its own rows only.
        bed_->push(new AcctReportPage(kAcctYearWalkPhone, ledger_, u"SIMPLE"_s));
        auto* report = bed_->top<AcctReportPage>();
        QTRY_VERIFY(report && !report->reports().tab(u"TAXABLE_INCOME"_s).loading);
        QVERIFY(chooseByKeys(report->yearBox(), u"2026 年"_s));
        QVERIFY(chooseByKeys(report->monthBox(), u"1 月"_s));
        QTRY_VERIFY(!report->reports().tab(u"TAXABLE_INCOME"_s).loading);
        QStringList figures;
        for (const AcctReportRow& row : report->reports().tab(u"TAXABLE_INCOME"_s).rows)
            if (figures.size() < 3) figures << row.amountText;
        QCOMPARE(figures, QStringList({u"1200.00"_s, u"0.00"_s, u"1200.00"_s}));
        shoot(u"year_walk_10_next_year_report.png"_s);
        bed_->navigator()->pop();
    }

    // The home and the voucher editor of simple books name only simple books' reports and subjects.
    void simpleTexts() {
        bed_->push(new AcctHomePage(kAcctYearWalkPhone, ledger_, u"个体户"_s));
        QTRY_VERIFY(bed_->top<AcctHomePage>() && !bed_->top<AcctHomePage>()->isLoading());
        QString reportEntry;
        for (const AcctHomeEntry& entry : bed_->top<AcctHomePage>()->entries())
            if (entry.target == AcctHomeTarget::report) reportEntry = entry.subtitle;
        QCOMPARE(reportEntry, u"应税所得表 + 月末结账"_s);
        // The last step's "已保存" would cover the report entry: a click closes it, as a user would.
        if (AppToast* toast = bed_->toast(); toast && toast->isVisible()) {
            QTest::mouseClick(toast, Qt::LeftButton);
            QTRY_VERIFY(!bed_->toast() || !bed_->toast()->isVisible());
        }
        shoot(u"year_walk_11_home.png"_s);

        bed_->push(new AcctVoucherEditPage(kAcctYearWalkPhone, ledger_, std::nullopt, 2026, 1));
        auto* editor = bed_->top<AcctVoucherEditPage>();
        QTRY_VERIFY(editor && editor->subjectsLoaded());
        QTRY_VERIFY(
            bed_->find<QLabel>(u"acctGuideBody"_s)->text().contains(u"借 32 营业费用 / 贷 01 现金及存款"_s));
        shoot(u"year_walk_12_voucher_tip.png"_s);
        bed_->navigator()->pop();
        bed_->navigator()->pop();
    }
};

MOSS_GUI_TEST(TestAcctSimpleYearWalkScreenshot, x11wm)
#include "test_acct_simple_year_walk_screenshot.moc"
