/*
 * Drives the backup page with mouse clicks against a fake service and checks the texts shown and
 * the requests sent. Before each test, init installs a fake clock and default replies for the
 * backup list, the restore and the vouchers; a test that needs another reply registers it before
 * the step that asks for it. Tests of the page begin with open(), which waits for the list to
 * load, and several count requests before and after a click. The title and file name tests call
 * their functions directly, without a page.
 */
#include "core/acct/archives/acct_backup_wire.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/acct/archives/acct_backup_page.h"
#include "ui/kit/app_toast.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kAcctBackupPageList = u"/mosstally/api/acct/backup"_s;
const QString kRestore = u"/mosstally/api/acct/restore"_s;
const QString kAcctBackupPageVouchers = u"/mosstally/api/acct/vouchers"_s;

// The second entry has nothing but an id, so its card shows what the page puts in place of missing
// fields.
const char* kBackups = R"([
    {"id":17,"title":"账套备份 2025-01-31 08:30","created_at":"2025-01-31 08:30","size":"12.3 KB","download_url":""},
    {"id":18}
])";

}  // namespace

// The backup screen against a scripted service, and its titles and file names as tables.
class TestAcctBackupPage : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    AcctBackupPage* page_ = nullptr;
    FakeClock clock_;
    // The clock that was installed before init, kept so that cleanup can put it back.
    Clock* realClock_ = nullptr;

    FakeService& service() { return bed_->service(); }
    // Returns false if the bed cannot open the page or the list is still loading after 5 seconds.
    // The phone and ledger 42 given here must come back in the request bodies checked below.
    bool open() {
        page_ = new AcctBackupPage(u"13800138000"_s, 42);
        if (!bed_->open(page_)) return false;
        return QTest::qWaitFor([this] { return !page_->backups().isLoading(); }, 5000);
    }
    // The index is the position in the list, not the backup's id: card 1 is backup 18.
    QWidget* card(int i) { return bed_->find<QWidget>(u"backup_card_%1"_s.arg(i)); }
    QString cardText(int i, const QString& name) { return card(i)->findChild<QLabel*>(name)->text(); }
    // A dialog may open only after a reply has arrived, so this polls for up to 5 seconds. The
    // wait's own result is dropped because a null pointer already says the button never came.
    QPushButton* waitButton(const QString& name) {
        QPushButton* button = nullptr;
        (void)QTest::qWaitFor([&] { return (button = bed_->find<QPushButton>(name)) != nullptr; }, 5000);
        return button;
    }

private slots:
    void init() {
        bed_.emplace();
        realClock_ = Clock::setInstance(&clock_);
        service().on("GET", kAcctBackupPageList,
                     FakeReply::envelope(1000, {{"list", Json::parse(kBackups)}}));
        service().on("POST", kRestore, FakeReply::envelope(1000, Json::object()));
        // No vouchers by default; restoreTwiceAsked replaces this reply to get the second
        // question.
        service().on("GET", kAcctBackupPageVouchers,
                     FakeReply::envelope(1000, {{"list", Json::array()}, {"total", 0}}));
    }
    void cleanup() {
        page_ = nullptr;
        // The bed goes while the fake clock is still installed, so nothing torn down with it meets
        // a change of clock.
        bed_.reset();
        Clock::setInstance(realClock_);
    }

    // Each row feeds one run of titles(), whose QFETCH names must match these columns. A date with
    // time at the end is cut off, with or without seconds. A title that is only a date is trimmed
    // and kept, a leading date stays, and a missing title becomes 备份.
    void titles_data() {
        QTest::addColumn<QByteArray>("backup");
        QTest::addColumn<QString>("title");
        QTest::newRow("name, date and time")
            << QByteArray(R"({"title":"月末备份 2025-01-31 08:30"})") << u"月末备份"_s;
        QTest::newRow("time with seconds")
            << QByteArray(R"({"title":"恢复前自动快照 2025-01-31 08:30:05"})") << u"恢复前自动快照"_s;
        QTest::newRow("date only") << QByteArray(R"({"title":" 2025-01-31 "})") << u"2025-01-31"_s;
        QTest::newRow("date inside") << QByteArray(R"({"title":"2025-01-31 备份"})") << u"2025-01-31 备份"_s;
        QTest::newRow("absent") << QByteArray("{}") << u"备份"_s;
    }
    void titles() {
        QFETCH(QByteArray, backup);
        QFETCH(QString, title);
        QCOMPARE(acctBackupDisplayTitle(Json::parse(backup)), title);
    }
    void fileNames() {
        QCOMPARE(acctBackupFileName(Json{{"id", 17}}, 1765700000123), u"备份_17_1765700000123.json"_s);
        // A missing id leaves its place empty, hence the two underscores in a row.
        QCOMPARE(acctBackupFileName(Json::object(), 5), u"备份__5.json"_s);
    }

    void cards() {
        QVERIFY(open());
        QCOMPARE(cardText(0, u"backup_title"_s), u"账套备份"_s);
        QCOMPARE(cardText(0, u"backup_size"_s), u"大小：12.3 KB"_s);
        QCOMPARE(cardText(1, u"backup_date"_s), u"日期：—"_s);
        QCOMPARE(cardText(1, u"backup_size"_s), u"大小：—"_s);
    }

    void downloadWithoutAddress() {
        QVERIFY(open());
        // Opening the page has already sent requests, so the check is that the number does not
        // grow, not that it is zero.
        const int before = service().requests().size();
        QTest::mouseClick(card(0)->findChild<QPushButton*>(u"backup_download"_s), Qt::LeftButton);
        QCOMPARE(bed_->toastText(), u"该备份没有可下载地址，请重新生成备份"_s);
        QCOMPARE(service().requests().size(), before);
    }

    void restoreCancelled() {
        QVERIFY(open());
        QTest::mouseClick(card(0)->findChild<QPushButton*>(u"backup_restore"_s), Qt::LeftButton);
        QVERIFY(waitButton(u"backup_restore_confirm"_s));
        // The question quotes the full title with its date and time, while the card shows the
        // shortened 账套备份.
        QVERIFY(bed_->find<QLabel>(u"dialogMessage"_s)
                    ->text()
                    .startsWith(u"将用备份「账套备份 2025-01-31 08:30」覆盖当前账套数据。"_s));
        QTest::mouseClick(bed_->find<QPushButton>(u"dialogCancel"_s), Qt::LeftButton);
        // Waiting for the dialog to go first gives a wrongly sent restore time to show up in the
        // count below.
        QTRY_VERIFY(!bed_->find<QPushButton>(u"backup_restore_confirm"_s));
        QCOMPARE(service().countOf("POST", kRestore), 0);
    }

    // Posted vouchers: a second question; the list is read again after a restore.
    void restoreTwiceAsked() {
        // Registered before the restore click, so the page finds one voucher when it asks.
        service().on("GET", kAcctBackupPageVouchers,
                     FakeReply::envelope(1000, {{"list", Json::array({Json{{"id", 1}}})}, {"total", 1}}));
        QVERIFY(open());
        QTest::mouseClick(card(1)->findChild<QPushButton*>(u"backup_restore"_s), Qt::LeftButton);
        QTest::mouseClick(waitButton(u"backup_restore_confirm"_s), Qt::LeftButton);
        QPushButton* again = waitButton(u"backup_restore_confirm_again"_s);
        QVERIFY(again);
        QVERIFY(bed_->find<QLabel>(u"dialogMessage"_s)->text().startsWith(u"恢复会替换全部凭证与期初余额"_s));
        // Counted before the last confirmation, so that reads + 1 below means one reload caused by
        // the restore.
        const int reads = service().countOf("GET", kAcctBackupPageList);
        QTest::mouseClick(again, Qt::LeftButton);
        QTRY_COMPARE(bed_->toastText(), u"已恢复备份"_s);
        QCOMPARE(service().requestsTo(kRestore).first().json(),
                 Json::parse(R"({"phone":"13800138000","ledger_id":42,"backup_id":18})"));
        QTRY_COMPARE(service().countOf("GET", kAcctBackupPageList), reads + 1);
    }

    void backupThenList() {
        // Listing and creating share one address and differ only by method, so this leaves the GET
        // reply from init in place.
        service().on("POST", kAcctBackupPageList, FakeReply::envelope(1000, Json{{"id", 19}}));
        QVERIFY(open());
        const int reads = service().countOf("GET", kAcctBackupPageList);
        QTest::mouseClick(bed_->find<QPushButton>(u"backup_create"_s), Qt::LeftButton);
        QTRY_COMPARE(bed_->toastText(), u"备份已生成，可在下方卡片点「下载」取回文件"_s);
        QCOMPARE(service().countOf("GET", kAcctBackupPageList), reads + 1);
        // requestsTo holds both methods in the order sent, so the entry after the first reads is
        // the POST. With one read on opening, entry 0 is that GET, entry 1 the POST and entry 2
        // the reload.
        QCOMPARE(service().requestsTo(kAcctBackupPageList)[reads].json(),
                 Json::parse(R"({"phone":"13800138000","ledger_id":42,"scope":"ALL"})"));
    }
};

MOSS_GUI_TEST(TestAcctBackupPage, ui)
#include "test_acct_backup_page.moc"
