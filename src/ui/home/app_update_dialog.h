#pragma once

#include "core/foundation/update/app_update_service.h"
#include "ui/kit/dialogs.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;

// The update offer that the home screen makes once per run, and the download that follows it.
class AppUpdateHelper {
public:
    AppUpdateHelper() = delete;

    // Runs the update check once per process: later calls return at once, also when the first
    // check failed. Offers a found update unless it is silent or `context` is no longer on screen
    // when the answer comes. Never throws.
    static QCoro::Task<> checkAndShow(QWidget* context);

    // A byte count for people: "未知" below 1, KB and MB with one decimal, GB with two.
    static QString formatSize(qint64 bytes);

    // Forgets that the check ran.
    static void resetForTesting();

private:
    // The offer; "立即更新" goes on to the download.
    static QCoro::Task<> showUpdateDialog(QWidget* context, AppUpdateInfo info);
    // The progress dialog, then the hand-over of the package or the tip of a failure.
    static QCoro::Task<> startDownload(QWidget* context, AppUpdateInfo info);
};

// The update offer: version, release time, package size, changes, and for a forced update a red
// warning and no way to put it off (no "稍后再说", no closing by a click outside or Esc).
// Accepted: the user chose "立即更新".
class AppUpdateDialog : public AppDialog {
    Q_OBJECT
public:
    AppUpdateDialog(QWidget* parent, const AppUpdateInfo& info);

    QLabel* titleLabel() const { return title_; }
    // Null when the offer has no release time or no size.
    QLabel* releaseTimeLabel() const { return releaseTime_; }
    QLabel* sizeLabel() const { return size_; }
    QLabel* changelogLabel() const { return changelog_; }
    // Null unless forced.
    QLabel* forceWarningLabel() const { return forceWarning_; }
    // Null when forced.
    QPushButton* laterButton() const { return later_; }
    QPushButton* updateButton() const { return update_; }

private:
    QLabel* title_;
    QLabel* releaseTime_ = nullptr;
    QLabel* size_ = nullptr;
    QLabel* changelog_;
    QLabel* forceWarning_ = nullptr;
    QPushButton* later_ = nullptr;
    QPushButton* update_;
};

// The download of an accepted offer. It starts at once, shows the progress (a running bar until the
// first fraction, then the bar and the per cent), and closes with the download's result: on
// success, on a cancel, and on the failure of a normal offer. A forced offer stays open after a
// failure with the message and "重试". Only its own buttons close it.
class DownloadProgressDialog : public ValueDialog<ApkDownloadResult> {
    Q_OBJECT
public:
    DownloadProgressDialog(QWidget* parent, AppUpdateInfo info);
    // A download still running when the dialog goes away (its page went) is cancelled; its partial
    // file stays for the next attempt.
    ~DownloadProgressDialog() override;

    // Starts (or, from "重试", starts again) the download.
    QCoro::Task<> start();

    // Hands the package to the system; where the system does not take it, the manual-install tip
    // and the package shown in its folder. Never throws.
    static QCoro::Task<> launchInstall(QPointer<QWidget> context, QString path);
    // A centred toast of 2 s on the window of `context` while it is on screen, replacing any toast.
    static void showTip(QWidget* context, const QString& text);

    double progress() const { return progress_; }
    QString statusText() const { return status_; }
    bool isFailed() const { return failed_; }

    QProgressBar* progressBar() const { return bar_; }
    // The line under the bar: the per cent, or the status text.
    QLabel* footLabel() const { return foot_; }
    // The status text in red of a failed forced download.
    QLabel* errorLabel() const { return error_; }
    // Null for a forced offer.
    QPushButton* cancelButton() const { return cancel_; }
    // Null for a normal offer.
    QPushButton* retryButton() const { return retry_; }

private:
    void refresh();

    AppUpdateInfo info_;
    double progress_ = 0.0;
    QString status_;
    bool failed_ = false;
    bool running_ = false;

    QProgressBar* bar_;
    QWidget* errorRow_;
    QLabel* error_;
    QLabel* foot_;
    QPushButton* cancel_ = nullptr;
    QPushButton* retry_ = nullptr;
};
