/*
 * Takes the offer and the progress dialog through several states and grabs the window in each,
 * with a fake update service that holds a state still until the picture is taken. Each case starts
 * checkAndShow, photographs the dialogs while that task is pending and then ends the flow itself,
 * by a cancel or a successful retry, because the final await would otherwise not return. The
 * normal case also checks that the offer fits its window.
 */
#include "base/seam.h"
#include "platform/system_shell.h"
#include "support/await_task.h"
#include "support/device_fakes.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "support/update_fakes.h"
#include "ui/home/app_update_dialog.h"
#include "ui/kit/navigator.h"
#include "ui/kit/ui_kit.h"
#include "ui/shell/main_window.h"

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Zero margins let the bar fill the page's width, and the stretch takes up the spare height so
// that the bar stays at the top.
QWidget* appUpdateScreenshotHomeLikePage() {
    auto* page = new QWidget();
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppBar(QStringLiteral("可视化"), nullptr, false));
    layout->addStretch(1);
    return page;
}

// The changelog has four entries, so the pictures and the fit check cover a dialog of some height.
// The size shows as 3670016 / 1048576 = 3.5 MB.
AppUpdateInfo appUpdateScreenshotOffer(const QString& type) {
    AppUpdateInfo info;
    info.hasUpdate = true;
    info.latestVersion = QStringLiteral("1.14.0");
    info.updateType = type;
    info.changelog = QStringLiteral(
        "1. 账本共享支持只读与可编辑两种权限\n2. 统计页新增年度对比图\n3. 截屏记账识别更准确\n"
        "4. 修复部分机型启动时偶发白屏的问题");
    info.downloadUrl = QStringLiteral("https://127.0.0.1/a.apk");
    info.fileMd5 = QStringLiteral("0123456789abcdef0123456789abcdef");
    info.fileSize = 3670016;
    info.releaseTime = QStringLiteral("2026-12-20 10:00");
    return info;
}

}  // namespace

// The update offer (normal and forced) and the progress dialog (downloading and a failed forced
// download) as the screen shows them; the pictures are saved for a person to look at.
class TestAppUpdateScreenshot : public QObject {
    Q_OBJECT

    std::optional<FakeAppUpdateService> updates_;
    std::optional<ScopedOverride<AppUpdateService>> useUpdates_;
    // A plain member, so unlike the update service it is not made anew for each case. It is
    // declared before the override that installs it and so outlives it.
    FakeSystemShell shell_;
    std::optional<ScopedOverride<SystemShell>> useShell_;
    // Made after the fakes it uses and gone before them.
    std::optional<PageTestBed> bed_;

    QWidget* page() const { return bed_->navigator()->top(); }

private slots:
    void init() {
        updates_.emplace();
        useUpdates_.emplace(*updates_);
        useShell_.emplace(shell_);
        bed_.emplace();
        QVERIFY(bed_->open(appUpdateScreenshotHomeLikePage()));
    }
    void cleanup() {
        bed_.reset();
        useShell_.reset();
        useUpdates_.reset();
        updates_.reset();
    }

    void normalOfferThenProgress() {
        updates_->answer = appUpdateScreenshotOffer(QStringLiteral("normal"));
        auto task = AppUpdateHelper::checkAndShow(page());
        auto* dialog = bed_->find<AppUpdateDialog>();
        QVERIFY(dialog);
        const QImage shot = grabAndSave(bed_->window(), QStringLiteral("app_update_offer.png"));
        QVERIFY(!shot.isNull());
        // The whole dialog lies inside the window, the buttons inside the dialog.
        QVERIFY(bed_->window()->rect().contains(dialog->geometry()));
        // geometry() is relative to the button's parent, so it is shifted by that parent's origin
        // within the dialog. A button at (10, 5) in a parent at (20, 300) is checked at (30, 305).
        QVERIFY(dialog->rect().contains(dialog->updateButton()->geometry().translated(
            dialog->updateButton()->parentWidget()->mapTo(dialog, QPoint()))));

        QTest::mouseClick(dialog->updateButton(), Qt::LeftButton);
        QTRY_VERIFY(updates_->running());
        // A fixed fraction gives the same state on each run: the bar at 416 of 1000 and 42%.
        updates_->report(0.416);
        auto* progress = bed_->find<DownloadProgressDialog>();
        QVERIFY(progress);
        grabAndSave(bed_->window(), QStringLiteral("app_update_progress.png"));
        QTest::mouseClick(progress->cancelButton(), Qt::LeftButton);
        awaitTask(std::move(task));
    }

    void forcedOfferThenFailure() {
        updates_->answer = appUpdateScreenshotOffer(QStringLiteral("force"));
        auto task = AppUpdateHelper::checkAndShow(page());
        auto* dialog = bed_->find<AppUpdateDialog>();
        QVERIFY(dialog);
        grabAndSave(bed_->window(), QStringLiteral("app_update_offer_forced.png"));
        QTest::mouseClick(dialog->updateButton(), Qt::LeftButton);
        QTRY_VERIFY(updates_->running());
        auto* progress = bed_->find<DownloadProgressDialog>();
        QVERIFY(progress);
        // Taken before any progress is reported, so it shows the checking state.
        grabAndSave(bed_->window(), QStringLiteral("app_update_progress_checking.png"));
        updates_->finish({ApkDownloadStatus::failed, QString(), QStringLiteral("下载中断，请稍后重试")});
        // The failed state may be applied some time after finish(), so the picture has to wait for
        // it.
        QTRY_VERIFY(progress->isFailed());
        grabAndSave(bed_->window(), QStringLiteral("app_update_progress_failed.png"));
        // Leave the forced dialog through a successful retry.
        QTest::mouseClick(progress->retryButton(), Qt::LeftButton);
        QTRY_VERIFY(updates_->running());
        // Nothing is written at this path. The success is needed to end the task, and the fake
        // shell stands between the path and the real system.
        updates_->finish(
            {ApkDownloadStatus::success, QStringLiteral("/nonexistent/青禾簿_v1.14.0.apk"), QString()});
        awaitTask(std::move(task));
    }
};

MOSS_GUI_TEST(TestAppUpdateScreenshot, x11)
#include "test_app_update_screenshot.moc"
