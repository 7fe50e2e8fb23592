/*
 * Drives the profile page's export dialog, nickname dialog and avatar against a fake service, with
 * a fake file picker and, for the export, a fixed clock. In each class init builds a test bed,
 * signs in and registers the replies the page will ask for before it opens the page. A test then
 * registers further replies, where a later one takes the place of an earlier one for the same
 * path, and acts through the page or its dialogs. Results are read from toasts, the page's centre,
 * the session, the log, the received requests and the files written.
 */
#include "base/app_paths.h"
#include "base/error_code.h"
#include "base/seam.h"
#include "core/app/app_context.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/session/avatar_local_cache.h"
#include "core/foundation/session/login_manager.h"
#include "core/profile/export_archive_worker.h"
#include "core/profile/profile_centre.h"
#include "support/await_task.h"
#include "support/device_fakes.h"
#include "support/fakes.h"
#include "support/metatypes.h"
#include "support/multipart.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/kit/date_picker.h"
#include "ui/kit/navigator.h"
#include "ui/profile/export_dialog.h"
#include "ui/profile/profile_page.h"
#include "ui/profile/profile_section_page.h"
#include "ui/shell/main_window.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

using namespace Qt::StringLiterals;

namespace {

// The paths below spell this number out again, so they have to change together with it.
const QString kProfileExportPhone = u"13800138000"_s;
const QString kLedgers = u"/mosstally/ledger/list/13800138000"_s;
const QString kProfileExportEarliest = u"/mosstally/record/earliest/13800138000"_s;
const QString kProfileExportList = u"/mosstally/record/list/13800138000"_s;

// The id 1 selects the attachment list that is asked for, and the date begins the attachment's
// name in the archive. 1 December lies inside the default range of 15 November to 15 December.
Json oneRecord() {
    Json r = Json::object();
    r["id"] = 1;
    r["category"] = "餐饮";
    r["amount"] = 9.5;
    r["is_expense"] = true;
    r["is_posted"] = true;
    r["record_date"] = "2026-12-01";
    r["record_time"] = "12:00";
    r["ledger"] = "私人";
    r["description"] = "午饭";
    return r;
}

}  // namespace

// The export dialog of the personal centre: its defaults, its ledgers, the export's road to the
// save dialog, and the earliest date it is bounded by.
class TestProfileExport : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    // The default range of the dialog is counted back from this day.
    FakeClock clock_{QDateTime(QDate(2026, 12, 15), QTime(9, 30))};
    std::optional<ScopedOverride<Clock>> useClock_;
    FakeFilePicker picker_;
    std::optional<ScopedOverride<FilePicker>> usePicker_;
    // Not deleted here: cleanup only clears it once the bed has gone.
    ProfilePage* tab_ = nullptr;

    FakeService& service() { return bed_->service(); }

    // The dialog need not exist yet when showExportDialog returns, so this waits up to five
    // seconds. It returns null on a timeout, for the caller to check.
    ExportDialog* openDialog() {
        tab_->showExportDialog();
        if (!QTest::qWaitFor([this] { return bed_->find<ExportDialog>() != nullptr; }, 5000)) return nullptr;
        return bed_->find<ExportDialog>();
    }

private slots:
    void init() {
        // The clock is replaced before the bed and the page exist, so that they find the fixed
        // time from the start.
        useClock_.emplace(clock_);
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 760), .logLevel = LogLevel::info});
        AppContext::instance().bind();
        // The test object lives through all its tests, so the call count, the answers and the
        // recorded arguments of the previous test are wiped here.
        picker_ = FakeFilePicker();
        usePicker_.emplace(picker_);
        bed_->signIn(kProfileExportPhone);
        service().on("GET", u"/mosstally/ranking/authorization/13800138000"_s,
                     FakeReply::envelope(1000, {{"authorized", false}}));
        service().on("GET", u"/mosstally/game/overview/13800138000"_s,
                     FakeReply::envelope(1000, Json::object()));
        service().on("GET", kProfileExportEarliest,
                     FakeReply::envelope(1000, {{"earliest_record_date", "2024-03-05"}}));
        service().on("GET", kLedgers,
                     FakeReply::envelope(1000, json::parse(QByteArray(R"([
            {"id":1,"name":"私人","is_shared":false},
            {"id":7,"name":"家庭","is_shared":true,"share_permission":"read","owner_phone_masked":"139****0000"}])"))
                                                   .value()));
        // By default no record has attachments. Tests that need one register the exact path of
        // record 1 over this pattern.
        service().on("GET", u"/mosstally/attachment/list/*"_s, FakeReply::envelope(1000, Json::array()));
        tab_ = new ProfilePage(kProfileExportPhone, bed_->loginManager(), QString(), 0);
        QVERIFY(bed_->open(tab_));
        // Waits for the page's first read of the earliest date. Otherwise its reply could arrive
        // during a test and undo a date set by hand, or upset a count of requests.
        QTRY_VERIFY(tab_->centre().earliestRecordDate().has_value());
    }
    void cleanup() {
        // The bed goes first, so that whatever it still runs while closing meets the fake picker
        // and clock, not the real ones.
        bed_.reset();
        usePicker_.reset();
        useClock_.reset();
        tab_ = nullptr;
    }

    // "全部", "全部", the last 30 days; the ledgers with a shared one's label; the first date is the
    // kept earliest date.
    void defaults() {
        ExportDialog* dialog = openDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->ledgerField()->currentText(), u"全部"_s);
        QCOMPARE(dialog->postingField()->currentText(), u"全部"_s);
        QStringList items;
        for (int i = 0; i < dialog->ledgerField()->count(); ++i) items << dialog->ledgerField()->itemText(i);
        // "全部" does not come from the service's reply. The shared ledger's label joins its name
        // with the owner's masked phone.
        QCOMPARE(items, (QStringList{u"全部"_s, u"私人"_s, u"家庭 · 共享自 139****0000"_s}));
        // 30 days back from 15 December: November has 30 days, so this is 15 November.
        QCOMPARE(dialog->start(), QDate(2026, 11, 15));
        QCOMPARE(dialog->end(), QDate(2026, 12, 15));
        const ExportRequest request = dialog->request();
        QCOMPARE(request.ledgerName, u"全部"_s);
        // "全部" is not a ledger of the service, so the request carries its name without an id.
        QVERIFY(!request.ledgerId);
        // A click beside it does not close it.
        QVERIFY(!dialog->options().dismissOnOutsideClick);
        // Opening the calendar is checked in this branch too, so on other platforms it runs only
        // when the screenshot variable is set.
        if (qEnvironmentVariableIsSet("MOSS_SCREENSHOT_DIR") || QGuiApplication::platformName() == u"xcb") {
            grabAndSave(bed_->window(), u"profile_export_idle.png"_s);
            QTest::mouseClick(dialog->findChild<QPushButton*>(u"exportStartDate"_s), Qt::LeftButton);
            QTRY_VERIFY(bed_->find<QCalendarWidget>());
            grabAndSave(bed_->window(), u"profile_export_date_picker.png"_s);
        }
    }

    // Records that began less than 30 days ago: the range starts on the first day the pickers offer,
    // shown so, and the picker opens on it.
    void startWithinThePickersRange() {
        // The service has to agree with the date set below, or another read would bring back the
        // earlier 2024-03-05.
        service().on("GET", kProfileExportEarliest,
                     FakeReply::envelope(1000, {{"earliest_record_date", "2026-12-10"}}));
        // Set directly, because a reply cannot do it: a read only moves the kept date earlier, and
        // 2026-12-10 is later than the 2024-03-05 read by init.
        tab_->centre().setEarliestRecordDate(QDate(2026, 12, 10));
        ExportDialog* dialog = openDialog();
        QVERIFY(dialog);
        // 30 days back would be 15 November, before the first record, so the start is raised to 10
        // December. The end stays today.
        QCOMPARE(dialog->start(), QDate(2026, 12, 10));
        QVERIFY(dialog->findChild<QPushButton*>(u"exportStartDate"_s)->text().endsWith(u"2026-12-10"_s));
        QCOMPARE(dialog->request().start, QDate(2026, 12, 10));
        QCOMPARE(dialog->end(), QDate(2026, 12, 15));
        if (QGuiApplication::platformName() == u"xcb") grabAndSave(bed_->window(), u"profile_export_recent_start.png"_s);
    }

    // An unreachable service still opens the dialog with "全部" alone, from 2019-01-01.
    void unreachableService() {
        // An invalid date clears what init had read.
        tab_->centre().setEarliestRecordDate(QDate());
        service().on("GET", kLedgers, FakeReply::dropped());
        service().on("GET", kProfileExportEarliest, FakeReply::dropped());
        // A new page makes its first reads against the dropped replies, while the old one has
        // already had its answers.
        auto* fresh = new ProfilePage(kProfileExportPhone, bed_->loginManager(), QString(), 0);
        bed_->navigator()->replaceAll(fresh);
        // openDialog works through tab_, so it must point at the page now in the navigator.
        tab_ = fresh;
        ExportDialog* dialog = openDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->ledgerField()->count(), 1);
        // Two replies are dropped, yet just one ignored failure is expected in the log.
        QCOMPARE(bed_->log().linesContaining(u"个人中心可选操作失败（已忽略）："_s).size(), 1);
    }

    // A shared ledger goes with its id; the export saves where the user chose.
    void sharedLedgerExportedAndSaved() {
        service().on("GET", kProfileExportList,
                     FakeReply::envelope(1000, {{"list", Json::array({oneRecord()})}, {"total", 1}}));
        ExportDialog* dialog = openDialog();
        QVERIFY(dialog);
        // Index 2 is "家庭", after "全部" and "私人" in the order that defaults() checks. It is the
        // ledger with id 7.
        dialog->ledgerField()->setCurrentIndex(2);
        // The choice at index 0 is the one that must send is_posted=true, as compared below.
        dialog->postingField()->setCurrentIndex(0);
        const QString target = QDir(bed_->home().path()).filePath(u"导出"_s);
        picker_.saveAs = target;
        QTest::mouseClick(dialog->exportButton(), Qt::LeftButton);
        QTRY_COMPARE(bed_->toastText(), u"导出成功"_s);
        const FakeRequest sent = service().requestsTo(kProfileExportList).first();
        QCOMPARE(sent.queryValue(u"ledger"_s), u"家庭"_s);
        QCOMPARE(sent.queryValue(u"ledger_id"_s), u"7"_s);
        QCOMPARE(sent.queryValue(u"is_posted"_s), u"true"_s);
        QCOMPARE(picker_.types.label, u"ZIP 压缩包"_s);
        QCOMPARE(picker_.types.extensions, QStringList{u"zip"_s});
        QVERIFY(picker_.suggested.startsWith(u"记账数据-家庭账本_2026-"_s) ||
                picker_.suggested.startsWith(u"记账数据-家庭账本_"_s));
        // Written as chosen, without an extension added.
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // A ZIP file with entries begins with the letters PK, so this tells an archive from an
        // empty or foreign file.
        QVERIFY(file.readAll().startsWith("PK"));
        // Once the user's copy is written, no archive may remain in the temporary folder.
        QCOMPARE(
            QDir(bed_->home().path() + u"/tmp"_s).entryList({u"*.zip"_s}, QDir::Files, QDir::NoSort).size(),
            0);
    }

    // An attachment answered at once goes into the archive under "附件/".
    void attachmentAnsweredAtOnce() {
        service().on("GET", kProfileExportList,
                     FakeReply::envelope(1000, {{"list", Json::array({oneRecord()})}, {"total", 1}}));
        // The 1 in this path is the id of oneRecord(). The reply's file_path is then fetched from
        // the path registered next.
        service().on(
            "GET", u"/mosstally/attachment/list/1"_s,
            FakeReply::envelope(
                1000, Json::array({{{"name", "票"}, {"file_path", "/mosstally/attachment/file/1.png"}}})));
        service().on("GET", u"/mosstally/attachment/file/1.png"_s, FakeReply::raw("png-bytes", "image/png"));
        ExportDialog* dialog = openDialog();
        QVERIFY(dialog);
        const QString target = QDir(bed_->home().path()).filePath(u"带附件.zip"_s);
        picker_.saveAs = target;
        QTest::mouseClick(dialog->exportButton(), Qt::LeftButton);
        QTRY_COMPARE(bed_->toastText(), u"导出成功"_s);
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Entry names stand uncompressed in a ZIP, so the name can be searched for in the raw
        // bytes. It begins with the record's date.
        QVERIFY(file.readAll().contains("2026-12-01_"));
    }

    // Cancelling during the downloads: no toast, no save dialog.
    void cancelDuringDownloads() {
        service().on("GET", kProfileExportList,
                     FakeReply::envelope(1000, {{"list", Json::array({oneRecord()})}, {"total", 1}}));
        service().on(
            "GET", u"/mosstally/attachment/list/1"_s,
            FakeReply::envelope(
                1000, Json::array({{{"name", "票"}, {"file_path", "/mosstally/attachment/file/1"}}})));
        // A held reply leaves the request unanswered until release() is called with the same key,
        // which keeps the export in its download stage.
        service().on("GET", u"/mosstally/attachment/file/1"_s,
                     FakeReply::raw("x", "image/png").held(u"file"_s));
        ExportDialog* dialog = openDialog();
        QVERIFY(dialog);
        QTest::mouseClick(dialog->exportButton(), Qt::LeftButton);
        // Once the request is held, the export is certainly waiting for a download and the dialog
        // shows its running state.
        QTRY_COMPARE(service().heldCount(u"file"_s), 1);
        QVERIFY(dialog->isExporting());
        QCOMPARE(dialog->cancelButton()->text(), u"取消导出"_s);
        QVERIFY(!dialog->exportButton()->isEnabled());
        if (QGuiApplication::platformName() == u"xcb")
            grabAndSave(bed_->window(), u"profile_export_running.png"_s);
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        // The dialog may be deleted as it closes, so the raw pointer must not be used after the
        // release. Either a null guard or a closed dialog counts as finished.
        QPointer<ExportDialog> guard(dialog);
        // Released only after the click, so the export has already been asked to stop when the
        // download ends.
        service().release(u"file"_s);
        QTRY_VERIFY(!guard || guard->isClosed());
        // Lets queued work run, so that a late save dialog or toast would be caught by the two
        // checks below.
        QCoreApplication::processEvents();
        QCOMPARE(picker_.calls, 0);
        QCOMPARE(bed_->toastText(), QString());
    }

    // Esc does what "取消" does: closes the idle dialog, and asks a running export to stop.
    void escapeDoesWhatCancelDoes() {
        ExportDialog* dialog = openDialog();
        QVERIFY(dialog);
        QPointer<ExportDialog> idle(dialog);
        grabAndSave(bed_->window(), u"export_before_escape.png"_s);
        QTest::keyClick(dialog, Qt::Key_Escape);
        // Waits for the deletion, not just the closing: openDialog() searches by type and could
        // otherwise find this old dialog again.
        QTRY_VERIFY(!idle);
        grabAndSave(bed_->window(), u"export_after_escape.png"_s);

        service().on("GET", kProfileExportList,
                     FakeReply::envelope(1000, {{"list", Json::array({oneRecord()})}, {"total", 1}}));
        service().on(
            "GET", u"/mosstally/attachment/list/1"_s,
            FakeReply::envelope(
                1000, Json::array({{{"name", "票"}, {"file_path", "/mosstally/attachment/file/1"}}})));
        service().on("GET", u"/mosstally/attachment/file/1"_s,
                     FakeReply::raw("x", "image/png").held(u"file"_s));
        // From here the test follows the running case, stopped inside a held download as in
        // cancelDuringDownloads().
        dialog = openDialog();
        QVERIFY(dialog);
        QTest::mouseClick(dialog->exportButton(), Qt::LeftButton);
        QTRY_COMPARE(service().heldCount(u"file"_s), 1);
        QTest::keyClick(dialog, Qt::Key_Escape);
        // Still open until the export has stopped, as with "取消导出".
        QVERIFY(!dialog->isClosed());
        QPointer<ExportDialog> running(dialog);
        service().release(u"file"_s);
        QTRY_VERIFY(!running || running->isClosed());
        QCoreApplication::processEvents();
        QCOMPARE(picker_.calls, 0);
        QCOMPARE(bed_->toastText(), QString());
    }

    // Cancelling while the worker builds the archive is too late: the save dialog follows.
    void cancelDuringWorker() {
        service().on("GET", kProfileExportList,
                     FakeReply::envelope(1000, {{"list", Json::array({oneRecord()})}, {"total", 1}}));
        // The worker holds until the test lets it go; the shared pool keeps threads for drawing.
        QThreadPool::globalInstance()->setMaxThreadCount(
            std::max(4, QThreadPool::globalInstance()->maxThreadCount()));
        // The worker signals through started that it has entered the builder, and go lets it
        // continue. Both are shared with the lambda, because the worker may still use them after a
        // failed check has ended the test.
        auto started = std::make_shared<QSemaphore>();
        auto go = std::make_shared<QSemaphore>();
        const auto realBuilder = exportArchiveBuilder;
        exportArchiveBuilder = [started, go, realBuilder](const ExportWorkerInput& input) {
            started->release();
            // The limit of 60 seconds keeps a pool thread from blocking for good if the test fails
            // before it releases go.
            go->tryAcquire(1, 60000);
            return realBuilder(input);
        };
        // The builder is global, and a failed check returns early, so a guard puts the real one
        // back on each way out.
        const auto restore = qScopeGuard([realBuilder] { exportArchiveBuilder = realBuilder; });
        ExportDialog* dialog = openDialog();
        QVERIFY(dialog);
        picker_.saveAs = QDir(bed_->home().path()).filePath(u"取消太晚.zip"_s);
        QTest::mouseClick(dialog->exportButton(), Qt::LeftButton);
        // The worker is now inside the builder, past the downloads, which is the moment from which
        // cancelling has no effect.
        QTRY_VERIFY(started->available() == 1);
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        // The archive is not built yet, so nothing can have been offered for saving.
        QCOMPARE(picker_.calls, 0);
        go->release();
        QTRY_COMPARE(picker_.calls, 1);
        QTRY_COMPARE(bed_->toastText(), u"导出成功"_s);
        QVERIFY(QFile::exists(*picker_.saveAs));
    }

    // A declined save writes nothing; a write that fails says so.
    void declinedAndFailedSaves() {
        // The list reply is a bare empty array here, not an object with a list and a total. An
        // export without records still has to reach the save dialog.
        service().on("GET", kProfileExportList, FakeReply::envelope(1000, Json::array()));
        ExportDialog* dialog = openDialog();
        // Without a path the fake picker answers as if the user had declined.
        picker_.saveAs.reset();
        QTest::mouseClick(dialog->exportButton(), Qt::LeftButton);
        // A declined save shows no toast to wait for, so the picker's call count tells that the
        // export got this far.
        QTRY_COMPARE(picker_.calls, 1);
        QCoreApplication::processEvents();
        QCOMPARE(bed_->toastText(), QString());

        dialog = openDialog();
        QVERIFY(dialog);
        // The folders do not exist, so the file cannot be written there and the failure toast must
        // appear.
        picker_.saveAs = QDir(bed_->home().path()).filePath(u"no/such/folder/a.zip"_s);
        QTest::mouseClick(dialog->exportButton(), Qt::LeftButton);
        QTRY_COMPARE(bed_->toastText(), u"导出失败，请稍后重试"_s);
    }

    // The kept earliest date only moves earlier.
    void earliestOnlyMovesEarlier() {
        // The date that init waited for, and the starting point of both steps.
        QCOMPARE(*tab_->centre().earliestRecordDate(), QDate(2024, 3, 5));
        service().on("GET", kProfileExportEarliest,
                     FakeReply::envelope(1000, {{"earliest_record_date", "2025-01-01"}}));
        // A changed tick makes the page read the earliest date again. The read on opening was the
        // first, so the count below becomes 2.
        tab_->setRefreshTick(1);
        // The reply read to its end: the next tick starts a read of its own.
        QTRY_COMPARE(service().receivedCount(kProfileExportEarliest), 2);
        // The count shows that the request arrived, not that its reply was handled, so pending
        // events are run before the comparison.
        QCoreApplication::processEvents();
        // 2025-01-01 is later than the kept date and is ignored.
        QCOMPARE(*tab_->centre().earliestRecordDate(), QDate(2024, 3, 5));
        service().on("GET", kProfileExportEarliest,
                     FakeReply::envelope(1000, {{"earliest_record_date", "2023-02-01"}}));
        tab_->setRefreshTick(2);
        // 2023-02-01 is earlier and replaces the kept date.
        QTRY_COMPARE(*tab_->centre().earliestRecordDate(), QDate(2023, 2, 1));
    }
};

// The nickname: what is sent, and what the header and the session show after each answer.
class TestProfileNickname : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    ProfilePage* tab_ = nullptr;

    FakeService& service() { return bed_->service(); }

    // Opens the dialog, types `text` over the name and presses 保存.
    void saveTyped(const QString& text) {
        tab_->showEditNicknameDialog();
        QTRY_VERIFY(bed_->find<QLineEdit>(u"nicknameField"_s));
        auto* field = bed_->find<QLineEdit>(u"nicknameField"_s);
        // Focused at once (the window's focus widget; the window itself may not be active here).
        QTRY_COMPARE(field->window()->focusWidget(), field);
        // Typed as an input method would (keyClicks takes ASCII only).
        field->selectAll();
        // insert() replaces the selected old name.
        field->insert(text);
        if (QGuiApplication::platformName() == u"xcb")
            grabAndSave(bed_->window(), u"profile_nickname_dialog.png"_s);
        bed_->find<QPushButton>(u"nicknameSave"_s)->click();
    }

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 760), .logLevel = LogLevel::info});
        AppContext::instance().bind();
        bed_->signIn(kProfileExportPhone);
        // Set before the page is made, so that the page starts with this name. It is what a
        // refused change must return to.
        awaitTask(bed_->loginManager().updateNickname(u"小禾"_s));
        service().on("GET", u"/mosstally/ranking/authorization/13800138000"_s,
                     FakeReply::envelope(1000, {{"authorized", false}}));
        service().on("GET", u"/mosstally/game/overview/13800138000"_s,
                     FakeReply::envelope(1000, Json::object()));
        service().on("GET", kProfileExportEarliest, FakeReply::envelope(1000, Json::object()));
        tab_ = new ProfilePage(kProfileExportPhone, bed_->loginManager(), QString(), 0);
        QVERIFY(bed_->open(tab_));
    }
    void cleanup() {
        bed_.reset();
        tab_ = nullptr;
    }

    // Blanks, the same name, and a 21st character: nothing is sent, nothing changes.
    void nothingToSave() {
        // Registered although it must not be used: a request sent by mistake would succeed and be
        // counted.
        service().on("POST", u"/mosstally/user/update"_s, FakeReply::envelope(1000));
        saveTyped(u"   "_s);
        // The dialog has to be gone before the next saveTyped(), which finds the field by its
        // object name.
        QTRY_VERIFY(!bed_->find<QLineEdit>(u"nicknameField"_s));
        saveTyped(u"小禾"_s);
        QTRY_VERIFY(!bed_->find<QLineEdit>(u"nicknameField"_s));
        // Gives a request that is still queued the chance to go out before the count is taken.
        QCoreApplication::processEvents();
        QCOMPARE(service().countOf("POST", u"/mosstally/user/update"_s), 0);
        tab_->showEditNicknameDialog();
        QTRY_VERIFY(bed_->find<QLineEdit>(u"nicknameField"_s));
        auto* field = bed_->find<QLineEdit>(u"nicknameField"_s);
        field->clear();
        // Of the 21 characters the field keeps 20, and the counter shows the kept length.
        field->insert(QString(21, u'名'));
        QCOMPARE(field->text().size(), 20);
        QCOMPARE(bed_->find<QLabel>(u"nicknameCounter"_s)->text(), u"20/20"_s);
    }

    // "shown" is the name in the page's centre and header, "stored" the one in the session. They
    // differ in one row only: without an answer the page keeps the new name while the session
    // keeps the old.
    void answers_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("toast");
        QTest::newRow("saved") << FakeReply::envelope(1000) << u"禾苗"_s << u"禾苗"_s << u"昵称修改成功"_s;
        QTest::newRow("refused") << FakeReply::envelope(2001) << u"小禾"_s << u"小禾"_s
                                 << ErrorCode::getMessage(2001);
        QTest::newRow("no answer") << FakeReply::dropped() << u"禾苗"_s << u"小禾"_s
                                   << u"网络连接失败，请稍后重试"_s;
    }
    void answers() {
        QFETCH(FakeReply, reply);
        QFETCH(QString, shown);
        QFETCH(QString, stored);
        QFETCH(QString, toast);
        service().on("POST", u"/mosstally/user/update"_s, reply);
        // The blanks around the name are cut off before sending, as the body compared below shows.
        saveTyped(u"  禾苗 "_s);
        // Only the toast is waited for. The name in the centre, the header and the session must be
        // settled by the time it appears.
        QTRY_COMPARE(bed_->toastText(), toast);
        QCOMPARE(tab_->centre().nickname(), shown);
        QCOMPARE(tab_->nameLabel()->property("fullText").toString(), shown);
        QCOMPARE(bed_->loginManager().session()->nickname, stored);
        const Json body = service().requestsTo(u"/mosstally/user/update"_s).first().json();
        // Compared as text, so the order of the keys and the lack of further fields are checked as
        // well.
        QCOMPARE(json::dump(body), u"{\"phone\":\"13800138000\",\"nickname\":\"禾苗\"}"_s);
        // Still signed in: the token stays.
        QCOMPARE(bed_->loginManager().session()->accessToken, u"acc"_s);
    }
};

// The avatar: pick and upload, the answers, the picker's failures, the gallery, the local copy.
class TestProfileAvatar : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    FakeFilePicker picker_;
    std::optional<ScopedOverride<FilePicker>> usePicker_;
    ProfilePage* tab_ = nullptr;
    // Path of the picture that the picker hands out, written by init into the bed's home
    // directory.
    QString picture_;

    FakeService& service() { return bed_->service(); }

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 760), .logLevel = LogLevel::info});
        AppContext::instance().bind();
        picker_ = FakeFilePicker();
        usePicker_.emplace(picker_);
        bed_->signIn(kProfileExportPhone);
        service().on("GET", u"/mosstally/ranking/authorization/13800138000"_s,
                     FakeReply::envelope(1000, {{"authorized", false}}));
        service().on("GET", u"/mosstally/game/overview/13800138000"_s,
                     FakeReply::envelope(1000, Json::object()));
        service().on("GET", kProfileExportEarliest, FakeReply::envelope(1000, Json::object()));
        picture_ = QDir(bed_->home().path()).filePath(u"big.png"_s);
        // Larger than the 512 × 512 limit in both directions, so the upload has to scale it. Its
        // 4:3 shape shows whether the proportions survive.
        QImage image(1024, 768, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QVERIFY(image.save(picture_));
        // A known starting address, by which refusedOrFailed() can tell that a failed upload
        // changed nothing.
        tab_ = new ProfilePage(kProfileExportPhone, bed_->loginManager(), u"/old.png"_s, 0);
        QVERIFY(bed_->open(tab_));
    }
    void cleanup() {
        bed_.reset();
        usePicker_.reset();
        tab_ = nullptr;
    }

    void uploaded() {
        service().on("POST", u"/mosstally/user/avatar/upload"_s,
                     FakeReply::envelope(1000, {{"avatar_url", "/mosstally/user/avatar/abc.jpg"}}));
        picker_.picked = picture_;
        awaitTask(tab_->pickAvatar());
        // The service answers with a path alone. The page and the session are both expected to
        // hold the resolved address.
        const QString address = ApiConfig::resolveAvatarUrl(u"/mosstally/user/avatar/abc.jpg"_s);
        QCOMPARE(bed_->toastText(), u"头像更新成功"_s);
        QCOMPARE(tab_->centre().avatarUrl(), address);
        // The avatar shows the picked file itself, not a picture loaded from the new address.
        QVERIFY(tab_->avatar()->showsPicked());
        // Waited for, as the session may take the address a little after pickAvatar() has
        // finished.
        QTRY_COMPARE(bed_->loginManager().session()->avatarUrl, address);
        // Scaled to fit 512 × 512 and sent as JPEG, with the phone.
        const FakeRequest sent = service().requestsTo(u"/mosstally/user/avatar/upload"_s).first();
        const QList<MultipartPart> parts = multipartParts(sent.header("Content-Type"), sent.body);
        // The phone comes first and the picture second; the checks below rely on this order.
        QCOMPARE(parts.size(), 2);
        QCOMPARE(parts[0].name, u"phone"_s);
        QCOMPARE(parts[0].data, kProfileExportPhone.toUtf8());
        // Read strictly as JPEG: any other format gives a null image and fails the size check.
        const QImage sentImage = QImage::fromData(parts[1].data, "JPG");
        // 1024 × 768 is halved, so that the longer side is 512 and the shorter 384.
        QCOMPARE(sentImage.size(), QSize(512, 384));
        // The local copy holds the picked picture.
        QFile copy(QDir(AvatarLocalCache::instance().directory()).filePath(u"avatar_v1"_s));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        // The copy has the very bytes that were sent, so it is the scaled JPEG and not the
        // original PNG.
        QCOMPARE(copy.readAll(), parts[1].data);
        // The dialog shows the picked picture; closed by a click beside it.
        tab_->showAvatarDialog();
        QTRY_VERIFY(bed_->find<QWidget>(u"avatarDialogPicture"_s));
        if (QGuiApplication::platformName() == u"xcb")
            grabAndSave(bed_->window(), u"profile_avatar_dialog.png"_s);
        bed_->find<AppDialog>(u"avatarDialog"_s)->reject();
        QTRY_VERIFY(!bed_->find<QWidget>(u"avatarDialogPicture"_s));
        // Saved to the gallery from the picked file, without a download (the header may load it).
        const int fetched = service().requestsTo(u"/mosstally/user/avatar/abc.jpg"_s).size();
        awaitTask(tab_->saveAvatar());
        QCOMPARE(bed_->toastText(), u"已保存到系统相册"_s);
        QCOMPARE(QDir(QDir(AppPaths::instance().picturesDir()).filePath(u"青禾簿"_s))
                     .entryList(QDir::Files)
                     .size(),
                 1);
        QCOMPARE(service().requestsTo(u"/mosstally/user/avatar/abc.jpg"_s).size(), fetched);
    }

    // A code with a message of its own shows that message, an unknown code the general one, and a
    // lost connection a toast about the network.
    void refusedOrFailed_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("toast");
        QTest::newRow("3303") << FakeReply::envelope(3303) << ErrorCode::getMessage(3303);
        QTest::newRow("unknown code") << FakeReply::envelope(9876) << u"头像上传失败"_s;
        QTest::newRow("no answer") << FakeReply::dropped() << u"网络异常，头像上传失败"_s;
    }
    void refusedOrFailed() {
        QFETCH(FakeReply, reply);
        QFETCH(QString, toast);
        service().on("POST", u"/mosstally/user/avatar/upload"_s, reply);
        picker_.picked = picture_;
        awaitTask(tab_->pickAvatar());
        QCOMPARE(bed_->toastText(), toast);
        // The picked picture must not stay on show after a failure, and the old address is kept.
        QVERIFY(!tab_->avatar()->showsPicked());
        QCOMPARE(tab_->centre().avatarUrl(), u"/old.png"_s);
    }

    // The text of the failure decides the toast: a refused permission asks for the right, a
    // cancelled choice stays silent, and other failures get the general hint.
    void pickerFailures_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("toast");
        QTest::newRow("permission") << u"permission denied"_s << u"请在系统设置中允许相册权限"_s;
        QTest::newRow("other") << u"broken"_s << u"选择头像失败，请检查相册权限"_s;
        QTest::newRow("cancelled") << u"user cancelled"_s << QString();
    }
    void pickerFailures() {
        QFETCH(QString, failure);
        QFETCH(QString, toast);
        picker_.failure = failure;
        awaitTask(tab_->pickAvatar());
        QCOMPARE(bed_->toastText(), toast);
        // Logged once in each case, even for the cancelled choice that shows no toast. No upload
        // may have been tried.
        QCOMPARE(bed_->log().linesContaining(u"选择头像失败: "_s).size(), 1);
        QCOMPARE(service().countOf("POST", u"/mosstally/user/avatar/upload"_s), 0);
    }

    // Saving needs a picture: an error page is not saved.
    void galleryNeedsAPicture() {
        awaitTask(bed_->loginManager().updateAvatarUrl(QString()));
        // Neither the status 404 nor the HTML content can pass for a picture.
        service().on("GET", u"/old.png"_s, FakeReply::raw("<html>", "text/html", 404));
        awaitTask(tab_->saveAvatar());
        QCOMPARE(bed_->toastText(), u"保存失败，请稍后重试"_s);
        QCOMPARE(bed_->log().linesContaining(u"保存图片到相册失败"_s).size(), 1);
    }

    // Works on the cache directly. A missing or empty source file gives no path, and each
    // successful update replaces the copy before it.
    void localCopyVersions() {
        AvatarLocalCache& cache = AvatarLocalCache::instance();
        QCOMPARE(awaitTask(cache.updateFromFile(u"a"_s, u"/no/such/file"_s)), std::optional<QString>());
        const QString empty = QDir(bed_->home().path()).filePath(u"empty"_s);
        // Opening for writing creates the empty file, and the temporary QFile closes it at the end
        // of the statement.
        QFile(empty).open(QIODevice::WriteOnly);
        QCOMPARE(awaitTask(cache.updateFromFile(u"a"_s, empty)), std::optional<QString>());
        const std::optional<QString> first = awaitTask(cache.updateFromFile(u"a"_s, picture_));
        QVERIFY(first && QFile::exists(*first));
        const std::optional<QString> second = awaitTask(cache.updateFromFile(u"b"_s, picture_));
        // The same picture under a new address still gets a file of its own, and the previous file
        // is removed.
        QVERIFY(second && QFile::exists(*second) && *second != *first);
        QVERIFY(!QFile::exists(*first));
        QFile meta(QDir(cache.directory()).filePath(u"meta.json"_s));
        QVERIFY(meta.open(QIODevice::ReadOnly));
        const Json description = json::parse(meta.readAll()).value();
        QCOMPARE(json::text(description, "url"), u"b"_s);
        // Of the four updates the two failed ones do not count, so the version is 2. The address
        // is that of the last success.
        QCOMPARE(json::integerOr(description, "version", 0), 2);
    }
};

// The three classes are registered one by one, and the single moc include after them serves them
// all, since they are declared in this .cpp file.
MOSS_GUI_TEST(TestProfileExport, ui)
MOSS_GUI_TEST(TestProfileAvatar, ui)
MOSS_GUI_TEST(TestProfileNickname, ui)
#include "test_profile_export.moc"
