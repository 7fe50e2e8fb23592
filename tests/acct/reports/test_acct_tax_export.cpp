/*
 * Checks the functions that turn the server's JSON into filing rows, size texts and archive items,
 * then drives the export page itself against scripted replies. init() fixes the date in March 2026
 * and replaces the two global desktop hooks, so the months and years asked for are known and
 * downloads land in a temporary folder. A page test scripts its replies first, then calls open(),
 * then clicks and waits for a toast or a widget. cleanup() undoes the global changes, since the
 * clock and the hooks outlive a single test.
 */
#include "core/acct/acct_download.h"
#include "core/acct/reports/acct_tax_export.h"
#include "core/acct/reports/acct_tax_export_wire.h"
#include "core/foundation/files/file_opener.h"
#include "support/fakes.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/acct/reports/acct_tax_export_page.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/ui_kit.h"

#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// The two paths are used both to script replies and to look up the recorded requests, so a test
// can show that one of them was not called.
const QString kSummary = u"/mosstally/api/acct/tax/summary"_s;
const QString kAcctTaxExportArchive = u"/mosstally/api/acct/archive/export"_s;

}  // namespace

// The filing-basis rows' dividers, the package's size texts and items, and the page against a
// scripted service: its two modes, what it asks for, and the one-shot item sheet.
class TestAcctTaxExport : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    AcctTaxExportPage* page_ = nullptr;
    FakeClock clock_;
    Clock* realClock_ = nullptr;
    std::optional<QTemporaryDir> downloads_;
    DesktopFileAction reveal_;
    QStringList shared_;

    // Builds the page for ledger 42, the number the export request later carries as ledger_id.
    // Replies must be scripted before this call, because the filing mode asks for its summary
    // without a click.
    bool open(bool archiveOnly) {
        page_ = new AcctTaxExportPage(u"13800138000"_s, 42, archiveOnly);
        return bed_->open(page_);
    }

private slots:
    void init() {
        bed_.emplace();
        // The page takes its defaults from this date: month 3 in the summary query and year 2026
        // in the export body.
        clock_.set(QDateTime(QDate(2026, 3, 14), QTime(10, 0)));
        realClock_ = Clock::setInstance(&clock_);
        downloads_.emplace();
        // The hook captures this and reads downloads_, so it may stay installed only as long as
        // downloads_ holds a folder.
        acctDesktopDownloadsDirectory = [this]() -> QCoro::Task<std::optional<QString>> { co_return downloads_->path(); };
        // The current hook is saved before it is replaced. The new one reports success without
        // opening a file manager, which is what leads to the toast in oneShotSheet() that says the
        // file was located.
        reveal_ = acctDesktopRevealInFolder;
        acctDesktopRevealInFolder = [](QString) -> QCoro::Task<bool> { co_return true; };
    }
    void cleanup() {
        // Cleared before the bed goes, so the pointer does not outlive the page's surroundings.
        page_ = nullptr;
        bed_.reset();
        Clock::setInstance(realClock_);
        // Both hooks are put back before downloads_ is emptied; the other way round, the folder
        // hook would for a moment refer to a directory that is gone.
        acctDesktopDownloadsDirectory = desktopDownloadsDirectorySystemDefault;
        acctDesktopRevealInFolder = reveal_;
        downloads_.reset();
    }

    // A divider depends on a row and the one before it. The first row has none, VAT_OUTPUT_TAX
    // stays in the group of VAT_SALES and gets a thin one, IT_OPERATING starts a new group,
    // IT_ADJUST starts a part within that group, and NOTE leaves it again.
    void dividers() {
        const Json rows = Json::parse(R"([{"item":"VAT_SALES"},{"item":"VAT_OUTPUT_TAX"},{"item":"IT_OPERATING"},
            {"item":"IT_ADJUST"},{"item":"NOTE"}])");
        using D = AcctTaxExportDivider;
        QList<D> seen;
        for (int i = 0; i < 5; ++i) seen << acctTaxExportDividerAbove(rows, i);
        QCOMPARE(seen, (QList<D>{D::none, D::thin, D::group, D::subgroup, D::group}));
        QCOMPARE(acctTaxExportGroupOf(u"VAT_SALES"_s), u"增值税口径"_s);
        // A code that belongs to no known group falls into a catch-all group instead of failing.
        QCOMPARE(acctTaxExportGroupOf(u"X"_s), u"其他"_s);
        // Without a title the item code itself is shown, so a row is not left nameless.
        QCOMPARE(acctTaxExportRowTitle(Json::parse(R"({"item":"IT_TAX"})")), u"IT_TAX"_s);
        // An "(API #n)" mark is cut from a note; here nothing else is left, so the note is empty.
        QCOMPARE(acctTaxExportRowNote(Json{{"note", "(API #12)"}}), u""_s);
        // An amount sent as text is passed through as it is, which keeps the trailing zero of
        // 1200.50.
        QCOMPARE(acctTaxExportRowAmount(Json::parse(R"({"amount":"1200.50"})")), u"1200.50"_s);
    }

    // The list read once: each row with its texts and the divider above it, in order; an item
    // that is no map stays a row with nothing in it, as the screen showed it.
    void rowsReadOnce() {
        Json list = Json::array();
        list.push_back(Json{
            {"item", " VAT_SALES "}, {"title", "销售额"}, {"note", "(API #3)不含税"}, {"amount", "1000.00"}});
        list.push_back(
            Json{{"item", "IT_OPERATING"}, {"title", "经营所得"}, {"note", ""}, {"amount", "-20.50"}});
        // A null title counts as a missing one, so this row ends up with IT_ADJUST as its title.
        list.push_back(Json{{"item", "IT_ADJUST"}, {"title", nullptr}, {"amount", 0}});
        // A bare number in place of a map: it must not be dropped, because the row count is
        // checked to be 4.
        list.push_back(7);
        const QList<AcctTaxExportRow> rows = acctTaxExportRowsOf(list);
        QCOMPARE(rows.size(), 4);
        // The blanks around the code are trimmed; left in, they would keep the row from being
        // matched to its group.
        QCOMPARE(rows[0].item, u"VAT_SALES"_s);
        QCOMPARE(rows[0].note, u"不含税"_s);
        QCOMPARE(rows[0].amount, u"1000.00"_s);
        QCOMPARE(rows[0].dividerAbove, AcctTaxExportDivider::none);
        QCOMPARE(rows[1].dividerAbove, AcctTaxExportDivider::group);
        QCOMPARE(rows[2].title, u"IT_ADJUST"_s);
        QCOMPARE(rows[2].dividerAbove, AcctTaxExportDivider::subgroup);
        QCOMPARE(rows[3].item, QString());
        // The empty code belongs to the catch-all group, which differs from that of IT_ADJUST
        // above it, so a full group divider is drawn.
        QCOMPARE(rows[3].dividerAbove, AcctTaxExportDivider::group);
        // Input that is not a list gives no rows rather than an error.
        QVERIFY(acctTaxExportRowsOf(Json::object()).isEmpty());
    }

    // Units step by 1024. Below that the size stays in bytes, kilobytes are rounded to whole
    // numbers (1536 ÷ 1024 = 1.5 gives 2 KB), and megabytes keep one decimal. Zero, negative and
    // non-numeric sizes give an empty text, so no size is shown for them, while digits sent as
    // text are read as a number.
    void sizeTexts_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("1536") << QByteArray("1536") << u"2 KB"_s;
        QTest::newRow("1048576") << QByteArray("1048576") << u"1.0 MB"_s;
        QTest::newRow("1023") << QByteArray("1023") << u"1023 B"_s;
        QTest::newRow("zero") << QByteArray("0") << u""_s;
        QTest::newRow("negative") << QByteArray("-5") << u""_s;
        QTest::newRow("letters") << QByteArray(R"("big")") << u""_s;
        QTest::newRow("text 2048") << QByteArray(R"("2048")") << u"2 KB"_s;
    }
    void sizeTexts() {
        QFETCH(QByteArray, value);
        QFETCH(QString, text);
        QCOMPARE(acctArchiveSizeText(Json::parse(value.constData())), text);
    }

    void items() {
        // Of the four entries two survive: the bare text is no map, and LEDGER_XLSX has no
        // download link, without which an item is of no use.
        const QList<AcctArchiveItem> items = acctArchiveItemsOf(Json::parse(R"([
            {"key":"PACKAGE","title":"归档包","file_name":"a.zip","download_url":"/d/1","file_size":2048},
            "x", {"key":"LEDGER_XLSX"}, {"download_url":" /d/2 "}])"), 2025);
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0], (AcctArchiveItem{u"PACKAGE"_s, u"归档包"_s, u"a.zip"_s, u"/d/1"_s, u"2 KB"_s}));
        // Missing fields are filled in. The key is numbered by the place among the kept items, 2,
        // and not by the place 4 in the list; the file name is the default title joined to the
        // year 2025; the link is trimmed.
        QCOMPARE(items[1], (AcctArchiveItem{u"ITEM_2"_s, u"归档文件"_s, u"归档文件_2025"_s, u"/d/2"_s, QString()}));
        QVERIFY(acctArchiveItemsOf(Json::parse(R"([{"key":"PACKAGE"}])"), 2025).isEmpty());
    }

    void archiveOnlyMode() {
        // The reply succeeds but its single item has no download link, so no item is left and the
        // page must report that instead of opening an empty sheet.
        bed_->service().on("POST", kAcctTaxExportArchive,
                           FakeReply::envelope(1000, Json{{"items", Json::parse(R"([{"key":"PACKAGE"}])")}}));
        QVERIFY(open(true));
        QCOMPARE(page_->findChild<AppBar*>()->title(), u"会计档案归档包"_s);
        // This mode leaves out the month choice and the filing-basis note, and shows the one-shot
        // note in their place.
        QVERIFY(!page_->monthBox());
        QVERIFY(!page_->findChild<QLabel*>(u"tax_export_basis_note"_s));
        QVERIFY(page_->findChild<QLabel*>(u"archive_one_shot_page_note"_s));
        page_->exportButton()->click();
        QTRY_COMPARE(bed_->toastText(), u"归档包已生成，但暂时无法获取可下载的文件，请稍后重试或联系客服"_s);
        // Both sides are dumped to text and compared whole, so an extra field such as a month
        // would fail the test too.
        QCOMPARE(json::dump(bed_->service().requestsTo(kAcctTaxExportArchive).value(0).json()),
                 json::dump(Json::parse(R"({"phone":"13800138000","ledger_id":42,"year":2026})")));
        // The filing summary belongs to the other mode and must not be asked for here.
        QCOMPARE(bed_->service().requestsTo(kSummary).size(), 0);
    }

    void filingRowsAndTheWholeYear() {
        // The two items belong to different groups, which is why a group divider has to appear
        // between them.
        bed_->service().on("GET", kSummary, FakeReply::envelope(1000, Json{{"list", Json::array({Json{{"item", "VAT_SALES"}, {"title", "开票金额（含税）"}, {"amount", "1000.00"}},
                                     Json{{"item", "IT_INCOME"}, {"title", "收入总额"}, {"note", "账上累计 (API #3)"},
                                          {"amount", "800.00"}}})}}));
        bed_->service().on("POST", kAcctTaxExportArchive,
                           FakeReply::envelope(5001, Json::object(), u"暂不可用"_s));
        QVERIFY(open(false));
        QTRY_VERIFY(page_->findChild<QWidget*>(u"tax_export_row_IT_INCOME"_s));
        QCOMPARE(bed_->service().requestsTo(kSummary).value(0).queryValue(u"month"_s), u"3"_s);
        QVERIFY(page_->findChild<QFrame*>(u"tax_export_group_divider"_s));
        // Index 0 of the month box stands for the whole year. Choosing it triggers a second
        // summary request, and that request leaves the month out altogether rather than sending an
        // empty or zero value.
        page_->monthBox()->setCurrentIndex(0);
        QTRY_COMPARE(bed_->service().requestsTo(kSummary).size(), 2);
        QVERIFY(!bed_->service().requestsTo(kSummary).value(1).queryItems.hasQueryItem(u"month"_s));
        page_->exportButton()->click();
        // The service's own message is put behind a fixed prefix, so the user sees the reason for
        // the refusal.
        QTRY_COMPARE(bed_->toastText(), u"导出失败：暂不可用"_s);
        QVERIFY(!bed_->service().requestsTo(kAcctTaxExportArchive).value(0).json().contains("month"));
    }

    void emptyAndFailedRows() {
        // A successful reply with an empty list must lead to a message in place of the rows.
        bed_->service().on("GET", kSummary, FakeReply::envelope(1000, Json{{"list", Json::array()}}));
        QVERIFY(open(false));
        auto* message = page_->findChild<QLabel*>(u"tax_export_message"_s);
        QTRY_COMPARE(message->text(), u"暂无申报口径数据"_s);
    }

    // A download marks its row and leaves the sheet open; the second one of the same link reports
    // the used link.
    void oneShotSheet() {
        bed_->service().on("POST", kAcctTaxExportArchive,
                           FakeReply::envelope(1000, Json{{"items", Json::parse(R"([
            {"key":"PACKAGE","title":"归档包","file_name":"归档包_2026.zip","download_url":"/mosstally/api/acct/download/p","file_size":3145728},
            {"key":"REPORT_PDF","title":"年度报表","file_name":"报表.pdf","download_url":"/mosstally/api/acct/download/r"}])")}}));
        // The replies are handed out in order: the first request for this link gets the file, the
        // second gets status 410 with code 3822, as for a link that has been used up.
        bed_->service().onSequence("GET", u"/mosstally/api/acct/download/r"_s,
                           {FakeReply::raw("%PDF-1", "application/pdf"),
                            FakeReply::json(Json{{"code", 3822}, {"message", "used"}}, 410)});
        QVERIFY(open(true));
        page_->exportButton()->click();
        QTRY_VERIFY(bed_->find<AppDialog>(u"archive_sheet"_s));
        AppDialog* sheet = bed_->find<AppDialog>(u"archive_sheet"_s);
        QVERIFY(sheet->findChild<QLabel*>(u"archive_one_shot_notice"_s));
        // The zip package is offered for sharing but not for opening, while the PDF further down
        // does have an open button.
        QVERIFY(!sheet->findChild<QToolButton*>(u"archive_open_PACKAGE"_s));
        QVERIFY(sheet->findChild<QToolButton*>(u"archive_share_PACKAGE"_s));
        QStringList texts;
        for (QLabel* label : sheet->findChildren<QLabel*>()) texts << label->text();
        QVERIFY(texts.contains(u"归档包已生成（共 2 件）"_s));
        // 3145728 bytes are 3 × 1048576, hence 3.0 MB after the file name.
        QVERIFY(texts.contains(u"归档包_2026.zip　3.0 MB"_s));
        sheet->findChild<QToolButton*>(u"archive_open_REPORT_PDF"_s)->click();
        QTRY_COMPARE(bed_->toastText(), u"年度报表：文件已保存到「下载」文件夹，并已在文件资源管理器中定位"_s);
        // The done mark and the sheet are both checked after the download, since the other items
        // must stay within reach.
        QVERIFY(sheet->findChild<QLabel*>(u"archive_done_REPORT_PDF"_s)->isVisible());
        QVERIFY(bed_->find<AppDialog>(u"archive_sheet"_s));
        // The button still works after a download, so the second click really sends a request and
        // meets the 410 reply.
        sheet->findChild<QToolButton*>(u"archive_open_REPORT_PDF"_s)->click();
        QTRY_COMPARE(bed_->toastText(), u"下载链接已使用过，请重新导出"_s);
    }
};

MOSS_GUI_TEST(TestAcctTaxExport, ui)
#include "test_acct_tax_export.moc"
