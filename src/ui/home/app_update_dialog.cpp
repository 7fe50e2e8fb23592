/*
 * Offers a newer version of the app, downloads its package behind a progress dialog and hands the
 * file to the system to open. Control runs from checkAndShow through showUpdateDialog to
 * startDownload, with a wait for the service or a dialog at each stage. Pages and dialogs can
 * vanish during such a wait, so the coroutines hold them in a QPointer and test again before going
 * on. A forced update changes both dialogs: the offer has no button to put it off, and a failed
 * download stays open for another try.
 */
#include "ui/home/app_update_dialog.h"

#include "base/spawn.h"
#include "base/test_reset.h"
#include "core/foundation/files/file_opener.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/label_kit.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/navigator.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/ui_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

using namespace std::chrono_literals;

namespace {

bool gUpdateChecked = false;

constexpr int kDialogWidth = 360;
constexpr int kAppUpdateDialogIconSize = 22;
// The offer's body scrolls beyond this height.
constexpr int kMaxBodyHeight = 280;
constexpr int kProgressSteps = 1000;

// The icon and the title of a dialog in one row.
QHBoxLayout* titleRow(QAnyStringView icon, QLabel* title) {
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    row->addWidget(iconLabel(icon, AppColors::kPrimary, kAppUpdateDialogIconSize), 0, Qt::AlignVCenter);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    row->addWidget(title, 1);
    return row;
}

// A scroll area as tall as its content up to a limit, so that the dialog around it takes the
// height it needs and scrolls only a long text.
class FittedScrollArea : public QScrollArea {
public:
    explicit FittedScrollArea(QWidget* content, int maxHeight) : maxHeight_(maxHeight) {
        setWidget(content);
        setWidgetResizable(true);
        setObjectName(QStringLiteral("updateScroll"));
        setFrameShape(QFrame::NoFrame);
        viewport()->setAutoFillBackground(false);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // Makes the surrounding layout ask heightForWidth for the height, since wrapped text grows
    // taller as the width shrinks.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        // Wrapped labels make the content's height depend on the width; content without that uses
        // its size hint. With a limit of 280, content of 120 gives 120 and content of 400 gives
        // 280, the rest being reached by scrolling.
        const int content =
            widget()->hasHeightForWidth() ? widget()->heightForWidth(width) : widget()->sizeHint().height();
        return std::min(maxHeight_, content);
    }
    // The height is worked out for a width of 320: the dialog's 360 less the margin of 20 that its
    // layout leaves on each side.
    QSize sizeHint() const override { return {kDialogWidth, heightForWidth(kDialogWidth - 40)}; }

private:
    int maxHeight_;
};

}  // namespace

MOSS_TEST_RESET(AppUpdateHelper::resetForTesting)

void AppUpdateHelper::resetForTesting() {
    gUpdateChecked = false;
}

QString AppUpdateHelper::formatSize(qint64 bytes) {
    if (bytes < 1) return QStringLiteral("未知");
    if (bytes < 1048576) return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
    if (bytes < 1073741824) return QString::number(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
    return QString::number(double(bytes) / 1073741824.0, 'f', 2) + QStringLiteral(" GB");
}

QCoro::Task<> AppUpdateHelper::checkAndShow(QWidget* context) {
    if (gUpdateChecked) co_return;
    // Set before the await, so a second call made while the first still waits returns at once. It
    // stays set when the check fails, so a later call does not try again.
    gUpdateChecked = true;
    const QPointer<QWidget> screen(context);
    std::optional<AppUpdateInfo> info;
    try {
        info = co_await AppUpdateService::instance().checkUpdate();
    } catch (const std::exception& e) {
        Logger::logError(QStringLiteral("❌ 版本检查失败: ") + errorText(e));
        co_return;
    }
    if (!info || !info->hasUpdate) co_return;
    if (info->updateType == u"silent") co_return;
    // The user may have left the page during the check. The offer is then dropped, and as the flag
    // is already set, later calls do not bring it back.
    if (!PageGuard(screen).shown()) co_return;
    co_await showUpdateDialog(screen, *info);
}

QCoro::Task<> AppUpdateHelper::showUpdateDialog(QWidget* context, AppUpdateInfo info) {
    const QPointer<QWidget> screen(context);
    const int code = co_await openDialog(new AppUpdateDialog(context, info));
    // Only the update button accepts; putting the offer off rejects and ends the flow here. The
    // page is tested because it may have gone while the dialog was open.
    if (code != QDialog::Accepted || !PageGuard(screen).shown()) co_return;
    co_await startDownload(screen, info);
}

QCoro::Task<> AppUpdateHelper::startDownload(QWidget* context, AppUpdateInfo info) {
    const QPointer<QWidget> screen(context);
    auto* dialog = new DownloadProgressDialog(context, info);
    // Runs beside the dialog: start() reports its end through finishWith, which supplies the value
    // awaited on the next line.
    spawn(dialog->start(), dialog, [] {});
    const std::optional<ApkDownloadResult> result = co_await openValueDialog(dialog);
    if (!result) co_return;
    switch (result->status) {
        case ApkDownloadStatus::success:
            co_await DownloadProgressDialog::launchInstall(screen, result->filePath);
            break;
        // Reached for an update that is not forced; a forced one keeps its failure inside the
        // progress dialog.
        case ApkDownloadStatus::failed:
            DownloadProgressDialog::showTip(
                screen, result->message.isEmpty() ? QStringLiteral("下载失败，请稍后重试") : result->message);
            break;
        case ApkDownloadStatus::cancelled:
            break;
    }
}

// ---- AppUpdateDialog ----

AppUpdateDialog::AppUpdateDialog(QWidget* parent, const AppUpdateInfo& info)
    : AppDialog(parent, Placement::centered,
                {.dismissOnOutsideClick = !info.isForce(), .escapeDismisses = !info.isForce()}) {
    setObjectName(QStringLiteral("appUpdateDialog"));
    setPreferredWidth(kDialogWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(12);
    title_ = new QLabel(QStringLiteral("发现新版本 v") + info.latestVersion);
    layout->addLayout(titleRow("system_update", title_));

    auto* body = new QWidget();
    body->setObjectName(QStringLiteral("updateBody"));
    auto* lines = new QVBoxLayout(body);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(6);
    if (!info.releaseTime.isEmpty()) {
        releaseTime_ =
            plainLabel(QStringLiteral("发布时间：") + info.releaseTime, QStringLiteral("updateMeta"));
        lines->addWidget(releaseTime_);
    }
    if (info.fileSize > 0) {
        size_ = plainLabel(QStringLiteral("安装包大小：") + AppUpdateHelper::formatSize(info.fileSize),
                           QStringLiteral("updateMeta"));
        lines->addWidget(size_);
    }
    auto* divider = new QFrame();
    divider->setObjectName(QStringLiteral("updateDivider"));
    divider->setFixedHeight(1);
    lines->addSpacing(2);
    lines->addWidget(divider);
    lines->addSpacing(2);
    changelog_ =
        plainLabel(info.changelog.isEmpty() ? QStringLiteral("本次更新请下载后查看") : info.changelog,
                   QStringLiteral("dialogMessage"));
    changelog_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lines->addWidget(changelog_);
    if (info.isForce()) {
        forceWarning_ = plainLabel(QStringLiteral("此版本为强制更新，更新后才能继续使用"),
                                   QStringLiteral("updateForceWarning"));
        lines->addSpacing(4);
        lines->addWidget(forceWarning_);
    }
    lines->addStretch(1);
    layout->addWidget(new FittedScrollArea(body, kMaxBodyHeight));

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    buttons->addStretch(1);
    // Escape and clicks outside are turned off for a forced update as well, so updating is the
    // only choice the dialog offers.
    if (!info.isForce()) {
        later_ = new QPushButton(QStringLiteral("稍后再说"));
        later_->setObjectName(QStringLiteral("updateLater"));
        connect(later_, &QPushButton::clicked, this, &QDialog::reject);
        buttons->addWidget(later_);
    }
    update_ = primaryButton(QStringLiteral("立即更新"));
    update_->setObjectName(QStringLiteral("updateNow"));
    update_->setDefault(true);
    connect(update_, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(update_);
    layout->addSpacing(4);
    layout->addLayout(buttons);
}

// ---- DownloadProgressDialog ----

DownloadProgressDialog::DownloadProgressDialog(QWidget* parent, AppUpdateInfo info)
    : ValueDialog<ApkDownloadResult>(parent, Placement::centered,
                                     {.dismissOnOutsideClick = false, .escapeDismisses = false}),
      info_(std::move(info)),
      status_(QStringLiteral("正在检查更新...")) {
    setObjectName(QStringLiteral("downloadProgressDialog"));
    setPreferredWidth(kDialogWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(12);
    layout->addLayout(titleRow("file_download", new QLabel(QStringLiteral("正在下载更新"))));
    layout->addWidget(
        plainLabel(QStringLiteral("青禾簿 v") + info_.latestVersion, QStringLiteral("dialogMessage")));

    bar_ = new QProgressBar();
    bar_->setObjectName(QStringLiteral("updateProgress"));
    bar_->setTextVisible(false);
    bar_->setFixedHeight(6);
    layout->addWidget(bar_);

    errorRow_ = new QWidget();
    auto* errorLayout = new QHBoxLayout(errorRow_);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    errorLayout->setSpacing(8);
    errorLayout->addWidget(iconLabel("error_outline", AppColors::kError, kAppUpdateDialogIconSize), 0,
                           Qt::AlignTop);
    error_ = plainLabel(QString(), QStringLiteral("updateError"));
    errorLayout->addWidget(error_, 1);
    layout->addWidget(errorRow_);

    foot_ = plainLabel(QString(), QStringLiteral("updateFoot"));
    layout->addWidget(foot_);

    // Just one of the two buttons is created: a forced download can be retried but not cancelled,
    // any other can be cancelled but not retried.
    if (info_.isForce()) {
        retry_ = primaryButton(QStringLiteral("重试"));
        retry_->setObjectName(QStringLiteral("updateRetry"));
        connect(retry_, &QPushButton::clicked, this, [this] { spawn(start(), this, [] {}); });
    } else {
        cancel_ = new QPushButton(QStringLiteral("取消下载"));
        cancel_->setObjectName(QStringLiteral("updateCancel"));
        connect(cancel_, &QPushButton::clicked, this, [this] {
            cancel_->setEnabled(false);
            // The dialog is not closed here; that happens once the download awaited in start()
            // returns and finishWith is called.
            AppUpdateService::instance().cancel();
        });
    }
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    if (retry_) buttons->addWidget(retry_);
    if (cancel_) buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    // Must come after the widgets are built, as refresh() writes to the bar, the error row and the
    // foot without testing them.
    refresh();
}

DownloadProgressDialog::~DownloadProgressDialog() {
    // Covers a dialog destroyed in the middle of a download, for example along with its parent;
    // otherwise the service would not be told that nobody waits for the file any more.
    if (running_) AppUpdateService::instance().cancel();
}

void DownloadProgressDialog::refresh() {
    bar_->setVisible(!failed_);
    errorRow_->setVisible(failed_);
    if (progress_ > 0) {
        bar_->setRange(0, kProgressSteps);
        // A progress of 0.256 sets the bar to 256 of 1000 steps, while the foot below rounds it to
        // 26%.
        bar_->setValue(int(std::lround(progress_ * kProgressSteps)));
    } else {
        // A running bar while nothing is known.
        bar_->setRange(0, 0);
    }
    error_->setText(status_);
    foot_->setText(!failed_ && progress_ > 0 ? QString::number(std::lround(progress_ * 100)) + u'%'
                                             : status_);
    if (retry_) retry_->setVisible(failed_);
    if (cancel_) cancel_->setEnabled(running_);
}

QCoro::Task<> DownloadProgressDialog::start() {
    // The dialog can be deleted while the download is awaited, so the callback and the code after
    // the await test this pointer before touching a member.
    const QPointer<DownloadProgressDialog> self(this);
    // What an earlier try left behind is reset, since the retry button runs this method again on
    // the same dialog.
    progress_ = 0.0;
    failed_ = false;
    status_ = QStringLiteral("正在检查更新...");
    running_ = true;
    refresh();
    const ApkDownloadResult result =
        co_await AppUpdateService::instance().downloadApk(info_, [self](double fraction) {
            if (!self || self->isClosed()) return;
            self->progress_ = fraction;
            self->status_ = QStringLiteral("正在下载...");
            self->refresh();
        });
    if (!self || isClosed()) co_return;
    running_ = false;
    switch (result.status) {
        case ApkDownloadStatus::failed:
            // A forced update stays open with the reason and the retry button. Otherwise the
            // failure falls through to finishWith, and startDownload shows the message as a toast
            // once the dialog has ended.
            if (info_.isForce()) {
                failed_ = true;
                status_ = result.message.isEmpty() ? QStringLiteral("下载失败，请重试") : result.message;
                refresh();
                break;
            }
            [[fallthrough]];
        case ApkDownloadStatus::success:
        case ApkDownloadStatus::cancelled:
            finishWith(result);
            break;
    }
}

QCoro::Task<> DownloadProgressDialog::launchInstall(QPointer<QWidget> context, QString path) {
    // When a system app opens the package, the work is done. Otherwise the tip asks the user to
    // install it by hand, and the file is then revealed in its folder.
    if (co_await openFileWithSystemApp(path, false)) co_return;
    showTip(context, QStringLiteral("安装包已下载到本地，请到\"文件管理器\"中手动安装"));
    co_await revealFileInFolderSystemDefault(path);
}

void DownloadProgressDialog::showTip(QWidget* context, const QString& text) {
    if (!PageGuard(context).shown()) return;
    // A toast host that is already there is cleared first, so the new tip takes the place of
    // earlier ones.
    if (AppToastHost* host = AppToastHost::existing(context)) host->clear();
    showAppToast(context, text, {.centered = true, .duration = 2s});
}
