/*
 * Drives the update check, the offer and the download dialog against a fake update service and a
 * fake system shell. A case scripts the service's answer, starts checkAndShow on a page and, while
 * that task is pending, works the dialogs with mouse and keys. Once a download runs, report() and
 * finish() feed progress and a result into it. The task is awaited after something has ended the
 * flow, such as a button, a result or a popped page; awaiting it earlier would wait for input that
 * never comes.
 */
#include "base/seam.h"
#include "platform/system_shell.h"
#include "support/await_task.h"
#include "support/device_fakes.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "support/update_fakes.h"
#include "ui/home/app_update_dialog.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/navigator.h"
#include "ui/shell/main_window.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// A full offer whose type picks the behaviour under test: "normal" can be put off, "force" cannot
// and "silent" shows nothing. The size is 3.5 * 1048576 = 3670016 bytes, so the offer must read
// 3.5 MB.
AppUpdateInfo appUpdateDialogOffer(const QString& type = QStringLiteral("normal")) {
    AppUpdateInfo info;
    info.hasUpdate = true;
    info.latestVersion = QStringLiteral("1.14.0");
    info.updateType = type;
    info.changelog = QStringLiteral("1. 账本共享支持只读权限\n2. 修复统计页偶发空白");
    info.downloadUrl = QStringLiteral("https://127.0.0.1/a.apk");
    info.fileMd5 = QStringLiteral("0123456789abcdef0123456789abcdef");
    info.fileSize = 3670016;
    info.releaseTime = QStringLiteral("2026-12-20 10:00");
    return info;
}

ApkDownloadResult failure(const QString& message) {
    return {ApkDownloadStatus::failed, QString(), message};
}

}  // namespace

// The update offer and the progress dialog on a page of the main window, with a scripted update
// service: once per process, silent and forced offers, what the offer shows, the progress states,
// cancel, failures of normal and forced offers, retry, and the hand-over of the package.
class TestAppUpdateDialog : public QObject {
    Q_OBJECT

    std::optional<FakeAppUpdateService> updates_;
    // Declared after the fake it installs, so that it is destroyed first and does not outlive it.
    std::optional<ScopedOverride<AppUpdateService>> useUpdates_;
    std::optional<FakeSystemShell> shell_;
    std::optional<ScopedOverride<SystemShell>> useShell_;
    // Made after the fakes it uses and gone before them.
    std::optional<PageTestBed> bed_;

    QWidget* page() const { return bed_->navigator()->top(); }
    AppUpdateDialog* offerDialog() const { return bed_->find<AppUpdateDialog>(); }
    DownloadProgressDialog* progressDialog() const { return bed_->find<DownloadProgressDialog>(); }
    // QVERIFY returns from this helper, not from the test that called it: the failure is recorded
    // and no click is sent, but the caller runs on.
    void press(QPushButton* button) {
        QVERIFY(button);
        QVERIFY(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
    }
    void pressEscape(QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); }
    // The point is in the scrim's own coordinates, near its top left corner, and must stay clear
    // of the dialog for the click to count as outside.
    void clickOutside() {
        QWidget* scrim = bed_->find<QWidget>(QStringLiteral("dialogScrim"));
        QVERIFY(scrim);
        QTest::mouseClick(scrim, Qt::LeftButton, {}, QPoint(5, 5));
    }
    // Creates the file in the test bed's home folder and returns its path, to be compared with
    // what the shell was given. The QFile closes when it goes out of scope, so the bytes are
    // written before the caller uses the path.
    QString writePackage(const QString& name) {
        const QString path = QDir(bed_->home().path()).filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("PK\x03\x04 package bytes");
        return path;
    }

private slots:
    // Runs before each test and each data row, so the counts of checks, downloads and cancels
    // start afresh. The cases also need the once-per-process mark to be clear at this point, or
    // their check would not reach the service.
    void init() {
        updates_.emplace();
        useUpdates_.emplace(*updates_);
        shell_.emplace();
        useShell_.emplace(*shell_);
        bed_.emplace();
        auto* first = new QWidget();
        first->setObjectName(QStringLiteral("homePage"));
        QVERIFY(bed_->open(first));
    }
    // Undoes init() in reverse: the bed with its page and dialogs goes while the services still
    // stand, then each override goes before the fake behind it.
    void cleanup() {
        bed_.reset();
        useShell_.reset();
        shell_.reset();
        useUpdates_.reset();
        updates_.reset();
    }

    // Each unit is 1024 of the one below, with one decimal for KB and MB and two for GB. Zero and
    // negative sizes count as unknown. 1000 bytes give 1000 / 1024 = 0.98, shown as 1.0 KB.
    void formatSize_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << qint64(0) << "未知";
        QTest::newRow("negative") << qint64(-5) << "未知";
        QTest::newRow("one byte") << qint64(1) << "0.0 KB";
        QTest::newRow("1,000 bytes") << qint64(1000) << "1.0 KB";
        QTest::newRow("one and a half KiB") << qint64(1536) << "1.5 KB";
        // The unit is chosen from the bytes before rounding: 1048575 / 1024 = 1023.999 still
        // counts as KB although it prints as 1024.0. The row just below a GiB checks the same for
        // MB.
        QTest::newRow("just below a MiB") << qint64(1048575) << "1024.0 KB";
        QTest::newRow("one MiB") << qint64(1048576) << "1.0 MB";
        QTest::newRow("3.5 MiB") << qint64(3670016) << "3.5 MB";
        QTest::newRow("just below a GiB") << qint64(1073741823) << "1024.0 MB";
        QTest::newRow("one GiB") << qint64(1073741824) << "1.00 GB";
        QTest::newRow("five GiB and a bit") << qint64(5373952000) << "5.00 GB";
    }
    void formatSize() {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(AppUpdateHelper::formatSize(bytes), text);
    }

    // A check without an answer still uses up the one check. The second call has a good offer
    // waiting, yet it must end without asking the service again, so the count stays at 1.
    void checkRunsOncePerProcessAlsoAfterFailure() {
        updates_->answer = std::nullopt;
        awaitTask(AppUpdateHelper::checkAndShow(page()));
        updates_->answer = appUpdateDialogOffer();
        awaitTask(AppUpdateHelper::checkAndShow(page()));
        QCOMPARE(updates_->checks, 1);
        QVERIFY(!offerDialog());
    }

    void nothingIsOffered_data() {
        QTest::addColumn<bool>("hasUpdate");
        QTest::addColumn<QString>("type");
        QTest::newRow("no update") << false << "normal";
        QTest::newRow("silent") << true << "silent";
    }
    // Both rows reach the service, hence one check. Awaiting at once works here because no dialog
    // waits for a user.
    void nothingIsOffered() {
        QFETCH(bool, hasUpdate);
        QFETCH(QString, type);
        AppUpdateInfo info = appUpdateDialogOffer(type);
        info.hasUpdate = hasUpdate;
        updates_->answer = info;
        awaitTask(AppUpdateHelper::checkAndShow(page()));
        QCOMPARE(updates_->checks, 1);
        QVERIFY(!offerDialog());
    }

    void pageGoneBeforeTheAnswerSeesNoOffer() {
        auto* second = new QWidget();
        auto pushed = bed_->navigator()->push(second);
        // Must be set before the check starts: the answer then stays out until releaseCheck(),
        // which leaves room to pop the page in between. The task must still finish, just without a
        // dialog.
        updates_->holdCheck = true;
        updates_->answer = appUpdateDialogOffer();
        auto task = AppUpdateHelper::checkAndShow(second);
        bed_->navigator()->pop();
        updates_->releaseCheck();
        awaitTask(std::move(task));
        QVERIFY(!offerDialog());
    }

    void normalOfferShowsWhatIsNew() {
        updates_->answer = appUpdateDialogOffer();
        auto task = AppUpdateHelper::checkAndShow(page());
        // Read without a wait: with the answer ready, checkAndShow must have the offer up by the
        // time it returns its pending task.
        AppUpdateDialog* dialog = offerDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("发现新版本 v1.14.0"));
        QCOMPARE(dialog->releaseTimeLabel()->text(), QStringLiteral("发布时间：2026-12-20 10:00"));
        QCOMPARE(dialog->sizeLabel()->text(), QStringLiteral("安装包大小：3.5 MB"));
        QCOMPARE(dialog->changelogLabel()->text(), appUpdateDialogOffer().changelog);
        QVERIFY(!dialog->forceWarningLabel());
        QCOMPARE(dialog->laterButton()->text(), QStringLiteral("稍后再说"));
        QCOMPARE(dialog->updateButton()->text(), QStringLiteral("立即更新"));
        press(dialog->laterButton());
        awaitTask(std::move(task));
        QVERIFY(!progressDialog());
        QVERIFY(updates_->downloads.isEmpty());
    }

    void normalOfferClosesByEscapeOrOutside_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("escape") << true;
        QTest::newRow("click outside") << false;
    }
    void normalOfferClosesByEscapeOrOutside() {
        QFETCH(bool, escape);
        updates_->answer = appUpdateDialogOffer();
        auto task = AppUpdateHelper::checkAndShow(page());
        QVERIFY(offerDialog());
        if (escape)
            pressEscape(offerDialog());
        else
            clickOutside();
        awaitTask(std::move(task));
        QVERIFY(updates_->downloads.isEmpty());
        // The task can end before the dialog widget is gone, so its absence is polled.
        QTRY_VERIFY(!offerDialog());
    }

    // Without a time or a size the label is left out, so a size of 0 does not show the unknown
    // text that formatSize(0) would give. An empty changelog keeps its label and shows a stock
    // sentence.
    void offerWithoutTimeSizeOrChangelog() {
        AppUpdateInfo info = appUpdateDialogOffer();
        info.releaseTime.clear();
        info.fileSize = 0;
        info.changelog.clear();
        updates_->answer = info;
        auto task = AppUpdateHelper::checkAndShow(page());
        AppUpdateDialog* dialog = offerDialog();
        QVERIFY(dialog);
        QVERIFY(!dialog->releaseTimeLabel());
        QVERIFY(!dialog->sizeLabel());
        QCOMPARE(dialog->changelogLabel()->text(), QStringLiteral("本次更新请下载后查看"));
        press(dialog->laterButton());
        awaitTask(std::move(task));
    }

    void forcedOfferCannotBePutOff() {
        updates_->answer = appUpdateDialogOffer(QStringLiteral("force"));
        auto task = AppUpdateHelper::checkAndShow(page());
        AppUpdateDialog* dialog = offerDialog();
        QVERIFY(dialog);
        QVERIFY(!dialog->laterButton());
        QLabel* warning = dialog->forceWarningLabel();
        QVERIFY(warning);
        QCOMPARE(warning->text(), QStringLiteral("此版本为强制更新，更新后才能继续使用"));
        // A style's colours reach the palette when the widget is polished, so this has to come
        // before the colour is read.
        warning->ensurePolished();
        QCOMPARE(warning->palette().color(warning->foregroundRole()), QColor(0xD9, 0x3F, 0x3F));
        pressEscape(dialog);
        clickOutside();
        // Lets a close that was merely queued take effect; without it the next checks could pass
        // on a dialog about to vanish.
        QCoreApplication::processEvents();
        QCOMPARE(offerDialog(), dialog);
        QVERIFY(dialog->isVisible());
        // "立即更新" is the only way on.
        press(dialog->updateButton());
        QTRY_VERIFY(progressDialog());
        QCOMPARE(updates_->downloads.size(), 1);
        QVERIFY(!progressDialog()->cancelButton());
        pressEscape(progressDialog());
        clickOutside();
        QCoreApplication::processEvents();
        QVERIFY(progressDialog() && progressDialog()->isVisible());
        // A successful result is what ends a forced flow, so the task cannot be awaited before it.
        updates_->finish(
            {ApkDownloadStatus::success, writePackage(QStringLiteral("青禾簿_v1.14.0.apk")), {}});
        awaitTask(std::move(task));
    }

    void progressDialogShowsItsStates() {
        updates_->answer = appUpdateDialogOffer();
        auto task = AppUpdateHelper::checkAndShow(page());
        press(offerDialog()->updateButton());
        QTRY_VERIFY(progressDialog());
        DownloadProgressDialog* dialog = progressDialog();
        // The dialog can be up before the download has been asked for, so the request is waited
        // for on its own.
        QTRY_COMPARE(updates_->downloads.size(), 1);
        QCOMPARE(updates_->downloads.first().latestVersion, QStringLiteral("1.14.0"));
        // Checking: a running bar and the status.
        QCOMPARE(dialog->progressBar()->maximum(), 0);
        QCOMPARE(dialog->footLabel()->text(), QStringLiteral("正在检查更新..."));
        QVERIFY(dialog->cancelButton()->isEnabled());
        QVERIFY(!dialog->retryButton());
        // Downloading with a known size: the bar and the per cent.
        updates_->report(0.416);
        // The bar counts in thousandths: 0.416 gives 416 of 1000. The text rounds 41.6 to a whole
        // per cent, hence 42%.
        QCOMPARE(dialog->progressBar()->maximum(), 1000);
        QCOMPARE(dialog->progressBar()->value(), 416);
        QCOMPARE(dialog->footLabel()->text(), QStringLiteral("42%"));
        QCOMPARE(dialog->statusText(), QStringLiteral("正在下载..."));
        // An unknown size: the running bar and the status.
        updates_->report(0.0);
        QCOMPARE(dialog->progressBar()->maximum(), 0);
        QCOMPARE(dialog->footLabel()->text(), QStringLiteral("正在下载..."));
        // Cancel ends the download and closes the dialog without a tip.
        press(dialog->cancelButton());
        // The cancel has to reach the service; closing the dialog alone would leave the download
        // running.
        QCOMPARE(updates_->cancels, 1);
        awaitTask(std::move(task));
        QTRY_VERIFY(!progressDialog());
        QVERIFY(bed_->toastText().isEmpty());
    }

    // The service's own message is shown as it is, and an empty one is replaced by a general
    // sentence. That sentence differs from the one a forced offer shows in its dialog.
    void normalFailureClosesWithTip_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("tip");
        QTest::newRow("with message") << "下载中断，请稍后重试"
                                      << "下载中断，请稍后重试";
        QTest::newRow("without message") << ""
                                         << "下载失败，请稍后重试";
    }
    void normalFailureClosesWithTip() {
        QFETCH(QString, message);
        QFETCH(QString, tip);
        updates_->answer = appUpdateDialogOffer();
        auto task = AppUpdateHelper::checkAndShow(page());
        press(offerDialog()->updateButton());
        QTRY_VERIFY(updates_->running());
        updates_->finish(failure(message));
        awaitTask(std::move(task));
        QTRY_VERIFY(!progressDialog());
        QCOMPARE(bed_->toastText(), tip);
        AppToast* toast = bed_->toast();
        QVERIFY(toast->bar().centered);
        QCOMPARE(toast->bar().duration, std::chrono::milliseconds(2s));
    }

    // A failed forced download keeps the task pending and the same dialog open, which is why one
    // pointer serves all three attempts. Two failures, the first without a message and the second
    // with one, come before the success that ends it.
    void forcedFailureOffersRetryUntilItWorks() {
        updates_->answer = appUpdateDialogOffer(QStringLiteral("force"));
        auto task = AppUpdateHelper::checkAndShow(page());
        press(offerDialog()->updateButton());
        QTRY_VERIFY(updates_->running());
        DownloadProgressDialog* dialog = progressDialog();
        // Gives the failed attempt some progress, so that the 0.0 after the retry proves a reset.
        updates_->report(0.3);
        updates_->finish(failure(QString()));
        QTRY_VERIFY(dialog->isFailed());
        QCOMPARE(dialog->errorLabel()->text(), QStringLiteral("下载失败，请重试"));
        QVERIFY(dialog->errorLabel()->isVisible());
        QVERIFY(!dialog->progressBar()->isVisible());
        // The last line repeats the status under the red one.
        QCOMPARE(dialog->footLabel()->text(), QStringLiteral("下载失败，请重试"));
        QCOMPARE(dialog->retryButton()->text(), QStringLiteral("重试"));

        press(dialog->retryButton());
        QTRY_COMPARE(updates_->downloads.size(), 2);
        QVERIFY(!dialog->isFailed());
        QVERIFY(!dialog->retryButton()->isVisible());
        QCOMPARE(dialog->footLabel()->text(), QStringLiteral("正在检查更新..."));
        QCOMPARE(dialog->progress(), 0.0);
        updates_->finish(failure(QStringLiteral("安装包校验失败，请重新下载")));
        // This message differs from the first one, so the wait cannot be met by what the earlier
        // failure left.
        QTRY_COMPARE(dialog->errorLabel()->text(), QStringLiteral("安装包校验失败，请重新下载"));

        // The package is no program the system may open: the tip and the package in its folder.
        const QString package = writePackage(QStringLiteral("青禾簿_v1.14.0.apk"));
        press(dialog->retryButton());
        QTRY_COMPARE(updates_->downloads.size(), 3);
        updates_->finish({ApkDownloadStatus::success, package, {}});
        awaitTask(std::move(task));
        QTRY_VERIFY(!progressDialog());
        QCOMPARE(bed_->toastText(), QStringLiteral("安装包已下载到本地，请到\"文件管理器\"中手动安装"));
        QVERIFY(shell_->opened.isEmpty());
        QCOMPARE(shell_->revealed, QStringList{package});
    }

    // The counterpart of the case above: the shell opens this package, so nothing is revealed and
    // no tip is shown. writePackage() gives both files the same content, so it is not the bytes
    // that tell them apart.
    void packageTheSystemTakesIsHandedOver() {
        const QString package = writePackage(QStringLiteral("package.zip"));
        updates_->answer = appUpdateDialogOffer();
        auto task = AppUpdateHelper::checkAndShow(page());
        press(offerDialog()->updateButton());
        QTRY_VERIFY(updates_->running());
        updates_->finish({ApkDownloadStatus::success, package, {}});
        awaitTask(std::move(task));
        QCOMPARE(shell_->opened, QStringList{package});
        QVERIFY(shell_->revealed.isEmpty());
        QVERIFY(bed_->toastText().isEmpty());
    }

    void downloadIsCancelledWhenItsPageGoes() {
        auto* second = new QWidget();
        auto pushed = bed_->navigator()->push(second);
        updates_->answer = appUpdateDialogOffer();
        auto task = AppUpdateHelper::checkAndShow(second);
        press(offerDialog()->updateButton());
        QTRY_VERIFY(updates_->running());
        // Popping the page in mid-download must cancel the download, close the dialog and end the
        // task. The missing toast shows that this does not count as a failure.
        bed_->navigator()->pop();
        awaitTask(std::move(task));
        QTRY_VERIFY(!progressDialog());
        QCOMPARE(updates_->cancels, 1);
        QTRY_VERIFY(!updates_->running());
        QVERIFY(bed_->toastText().isEmpty());
    }
};

MOSS_GUI_TEST(TestAppUpdateDialog, ui)
#include "test_app_update_dialog.moc"
