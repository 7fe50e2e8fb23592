#pragma once

// Updates of the client: asking the service whether a newer version exists, and downloading its
// installation package into the documents folder, resumable and verified before it is put in place.

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

// What the service says about the newest client: the "data" of the update check's reply (read by
// appUpdateInfoFromJson, app_update_wire.h).
struct AppUpdateInfo {
    bool hasUpdate = false;
    QString latestVersion;
    // "normal", "force" or "silent"; any other text is offered as a normal update.
    QString updateType = QStringLiteral("normal");
    QString changelog;
    QString downloadUrl;
    // Hexadecimal MD5 of the package; absent when the reply had none.
    std::optional<QString> fileMd5;
    // Bytes of the package; below 1 when unknown.
    qint64 fileSize = 0;
    // Shown as it stands.
    QString releaseTime;

    bool isForce() const { return updateType == u"force"; }
};

enum class ApkDownloadStatus { success, cancelled, failed };

struct ApkDownloadResult {
    ApkDownloadStatus status = ApkDownloadStatus::failed;
    // The package's path, on success only.
    QString filePath;
    // A text for the user, on failure only.
    QString message;
};

// Receives the downloaded share of the package, 0.0 to 1.0, on the event loop.
using ApkDownloadProgress = std::function<void(double fraction)>;

// The update check and the package download. One instance for the process (instance()); tests put
// a fake in its place with ScopedOverride. Everything runs on the event loop.
class AppUpdateService {
public:
    // How long the download waits for the head of a reply.
    static constexpr std::chrono::seconds kHeadTimeout{30};
    // A body that brings no byte for this long is given up (the partial file stays).
    static constexpr std::chrono::seconds kStallTimeout{60};

    virtual ~AppUpdateService() = default;

    // Asks "/mosstally/api/app/update" for the platform "android" and this client's version,
    // without a token. Nothing when there is no usable answer (logged); never throws.
    virtual QCoro::Task<std::optional<AppUpdateInfo>> checkUpdate();

    // Downloads the package of `info` to "<documents>/apk/青禾簿_v<safe version>.apk": only from an
    // https address (or http to the service's own host), only with an MD5, continuing a partial
    // file of an earlier attempt with "Range", checking size and MD5 before the partial file is
    // renamed into place. A second call while one runs fails at once and leaves the first alone.
    // The partial file survives a cancel, a broken connection and a restart of the program, and
    // goes when it fails verification or the server cannot continue it. Never throws.
    virtual QCoro::Task<ApkDownloadResult> downloadApk(AppUpdateInfo info, ApkDownloadProgress progress = {});

    // Asks the running download to stop; it ends as cancelled before it writes another piece.
    virtual void cancel();

    bool isDownloading() const { return downloading_; }

    // The version with every character outside A-Z, a-z, 0-9, ".", "_" and "-" replaced by "_".
    static QString safeVersion(const QString& version);
    // "<documents>/apk/青禾簿_v" + safeVersion(version) + ".apk"; its partial file adds ".part".
    static QString packagePath(const QString& version);

    static AppUpdateService& instance();
    static AppUpdateService* setInstance(AppUpdateService* fake);
    // Clears the two flags of the process's instance.
    static void resetForTesting();

private:
    // Steps after the checks of downloadApk; throws only on unexpected failures.
    QCoro::Task<ApkDownloadResult> download(QUrl url, AppUpdateInfo info, QString packagePath,
                                            ApkDownloadProgress progress);
    // Whether the file has the announced size and MD5; logs what does not match.
    static QCoro::Task<bool> verify(QString path, AppUpdateInfo info);

    bool downloading_ = false;
    bool cancelRequested_ = false;
    // Wakes the running download when it waits, so that a cancel takes effect at once.
    std::function<void()> wakeDownload_;
};
