#pragma once

#include "core/foundation/update/app_update_service.h"

#include <QCoro/QCoroSignal>
#include <QList>
#include <QObject>
#include <optional>

// Stands in for AppUpdateService (install it with ScopedOverride<AppUpdateService>): the check
// answers `answer`, or waits for releaseCheck() while `holdCheck` is set; a download waits until
// the test ends it with finish(), and reports the fractions the test gives to report(). A cancel
// ends the running download as cancelled, as the real one does.
class FakeAppUpdateService : public QObject, public AppUpdateService {
    Q_OBJECT
public:
    std::optional<AppUpdateInfo> answer;
    bool holdCheck = false;
    int checks = 0;
    int cancels = 0;
    QList<AppUpdateInfo> downloads;

    QCoro::Task<std::optional<AppUpdateInfo>> checkUpdate() override {
        ++checks;
        if (holdCheck) co_await qCoro(this, &FakeAppUpdateService::checkReleased);
        co_return std::optional<AppUpdateInfo>(answer);
    }
    QCoro::Task<ApkDownloadResult> downloadApk(AppUpdateInfo info, ApkDownloadProgress progress) override {
        downloads << info;
        progress_ = std::move(progress);
        running_ = true;
        co_await qCoro(this, &FakeAppUpdateService::finished);
        running_ = false;
        progress_ = nullptr;
        co_return ApkDownloadResult(result_);
    }
    void cancel() override {
        ++cancels;
        if (running_) finish({ApkDownloadStatus::cancelled, QString(), QString()});
    }

    bool running() const { return running_; }
    void releaseCheck() { emit checkReleased(); }
    // One progress value, as the download reports it.
    void report(double fraction) {
        if (progress_) progress_(fraction);
    }
    // Ends the running download with `result` (from the event loop, as a real one ends).
    void finish(ApkDownloadResult result) {
        result_ = std::move(result);
        QMetaObject::invokeMethod(this, &FakeAppUpdateService::finished, Qt::QueuedConnection);
    }

signals:
    void checkReleased();
    void finished();

private:
    ApkDownloadProgress progress_;
    ApkDownloadResult result_;
    bool running_ = false;
};
