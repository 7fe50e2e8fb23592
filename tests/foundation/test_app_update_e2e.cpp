/*
 * Drives the app update service over HTTP against two local service processes, one plain and one
 * that cuts package replies short. Both processes start once for the class, while the test
 * environment, log capture and service settings are rebuilt around each test. A test first
 * publishes the package and its release description into a service's data directory, then runs the
 * update check and hands the answer to the download, so address, size and digest come from the
 * service. The outcome is judged by the files on disk, the reported progress and the request lines
 * in the service's output.
 */
#include "core/foundation/net/http_service.h"
#include "core/foundation/update/app_update_service.h"
#include "support/await_task.h"
#include "support/service_process.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

constexpr qint64 kMiB = 1024 * 1024;
// The cutting service breaks every download off after this many bytes.
constexpr qint64 kCutAfter = 2 * kMiB;
const QString kPackageName = QStringLiteral("青禾簿_v1.14.0.apk");

// Creates the parent folders first, because QFile does not. A short write counts as failure just
// like a failed open.
bool appUpdateE2eWriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened reads as empty, so comparing it with the non-empty package still
// fails.
QByteArray appUpdateE2eReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct AppUpdateE2eOutcome {
    ApkDownloadResult result;
    QList<double> progress;
};

}  // namespace

// The update road against the local service with a package of 3 MiB: the check finds the release
// that the service's release file describes, and the package comes whole, continues after a
// connection that broke off half-way, starts over once after a 416, is refused on a wrong MD5,
// and stops between pieces when cancelled.
class TestAppUpdateE2e : public QObject {
    Q_OBJECT

    ServiceProcess service_;
    // Breaks every download off after kCutAfter bytes.
    ServiceProcess cutting_;
    // 3 MiB plus 12345 bytes is 3158073 bytes: a cut after 2 MiB leaves 1060921 bytes to fetch,
    // and the odd length makes the last piece an uneven one.
    QByteArray package_ = offsetBytes(3 * kMiB + 12345);
    std::optional<TestEnvironment> env_;
    std::optional<ServiceProcessSettings> settings_;
    std::optional<LogCapture> log_;

    // Puts the package and the latest.json that names it into the service's releases folder,
    // package first. Without an MD5 or with withSize false the field is left out altogether, not
    // written as null or 0.
    void publish(const ServiceProcess& service, std::optional<QString> md5, bool withSize = true) {
        const QString releases = QDir(service.dataDir()).filePath(QStringLiteral("releases"));
        QVERIFY(appUpdateE2eWriteFile(QDir(releases).filePath(kPackageName), package_));
        Json file = Json::object();
        file["latest_version"] = "1.14.0";
        // Only the bare file name is published; the address that the check returns is a full one
        // under the service's base address.
        file["download_url"] = json::str(kPackageName);
        if (md5) file["file_md5"] = json::str(*md5);
        if (withSize) file["file_size"] = package_.size();
        file["update_type"] = "normal";
        file["changelog"] = "账本共享与更多改进";
        QVERIFY(appUpdateE2eWriteFile(QDir(releases).filePath(QStringLiteral("latest.json")),
                                      json::dumpBytes(file)));
    }
    QString md5() const {
        return QString::fromLatin1(QCryptographicHash::hash(package_, QCryptographicHash::Md5).toHex());
    }
    AppUpdateInfo check() {
        const std::optional<AppUpdateInfo> info = awaitTask(AppUpdateService::instance().checkUpdate());
        // The function has to return a value, so QVERIFY, which leaves with a plain return, cannot
        // be used here.
        if (!info) qFatal("the update check gave nothing");
        return *info;
    }
    AppUpdateE2eOutcome download(const AppUpdateInfo& info, bool cancelAtFirstPiece = false) {
        AppUpdateE2eOutcome outcome;
        // The callback writes into the local outcome by reference, which holds because awaitTask
        // returns only once the result is there. With cancelAtFirstPiece it calls cancel() from
        // inside the download's own progress report.
        outcome.result = awaitTask(AppUpdateService::instance().downloadApk(info, [&](double p) {
            outcome.progress << p;
            if (cancelAtFirstPiece) AppUpdateService::instance().cancel();
        }));
        return outcome;
    }
    QString packageFile() const { return AppUpdateService::packagePath(QStringLiteral("1.14.0")); }
    QString partialFile() const { return packageFile() + QStringLiteral(".part"); }
    // Requests for packages that the service has logged so far.
    static int downloadRequests(const ServiceProcess& service) {
        // The output accumulates over the whole life of the process, so callers take the count
        // before they act and compare the difference.
        int count = 0;
        for (const QString& line : service.output().split(u'\n'))
            if (line.contains(QStringLiteral("处理请求")) &&
                line.contains(QStringLiteral("/mosstally/download/")))
                ++count;
        return count;
    }

private slots:
    void initTestCase() {
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        // The cut applies to the whole process and not to single requests, hence a second service
        // beside the normal one.
        QVERIFY2(awaitTask(cutting_.start({.arguments = {QStringLiteral("--cut-file-replies-after-bytes"),
                                                         QString::number(kCutAfter)}})),
                 qPrintable(cutting_.output()));
    }
    void cleanupTestCase() {
        awaitTask(cutting_.stop());
        awaitTask(service_.stop());
    }
    void init() {
        env_.emplace();
        log_.emplace();
        settings_.emplace(service_);
    }
    void cleanup() {
        // Undone in the reverse order of init(), so the settings go while the environment they
        // were made in still exists.
        settings_.reset();
        log_.reset();
        env_.reset();
    }

    void offeredPackageIsDownloadedVerifiedAndRenamed() {
        publish(service_, md5());
        const int before = downloadRequests(service_);
        const AppUpdateInfo info = check();
        QVERIFY(info.hasUpdate);
        QCOMPARE(info.latestVersion, QStringLiteral("1.14.0"));
        QCOMPARE(info.fileSize, package_.size());
        QVERIFY(info.downloadUrl.startsWith(service_.baseUrl() + QStringLiteral("/mosstally/download/")));
        const AppUpdateE2eOutcome outcome = download(info);
        QCOMPARE(outcome.result.status, ApkDownloadStatus::success);
        QCOMPARE(outcome.result.filePath, packageFile());
        QVERIFY(appUpdateE2eReadFile(packageFile()) == package_);
        QVERIFY(!QFileInfo::exists(partialFile()));
        QCOMPARE(outcome.progress.last(), 1.0);
        // A second offer of the same version finds the package in place.
        QCOMPARE(download(info).result.status, ApkDownloadStatus::success);
        // The log line comes from another process and may arrive late, so the count is polled. Two
        // downloads with a difference of 1 show that the second sent no request.
        QTRY_COMPARE(downloadRequests(service_) - before, 1);
    }

    void downloadCutHalfWayIsContinued() {
        // Laid over the settings from init() for this test only. It goes out of scope before
        // cleanup() resets settings_, so the two are undone in reverse order.
        ServiceProcessSettings toCutting(cutting_);
        publish(cutting_, md5());
        const AppUpdateInfo info = check();
        const AppUpdateE2eOutcome cut = download(info);
        QCOMPARE(cut.result.status, ApkDownloadStatus::failed);
        QCOMPARE(cut.result.message, QStringLiteral("下载中断，请稍后重试"));
        QCOMPARE(
            log_->linesContaining(QStringLiteral("⚠️ 下载中断（.part 已保留，下次续传）: "))
                .size(),
            1);
        QCOMPARE(QFileInfo(partialFile()).size(), kCutAfter);
        QVERIFY(appUpdateE2eReadFile(partialFile()) == package_.left(kCutAfter));

        // The same service can finish the job: the remaining 1060921 bytes are fewer than the
        // 2097152 after which it cuts.
        const AppUpdateE2eOutcome resumed = download(info);
        QCOMPARE(resumed.result.status, ApkDownloadStatus::success);
        QVERIFY(appUpdateE2eReadFile(packageFile()) == package_);
        // It went on from the bytes it had.
        QVERIFY(resumed.progress.first() > double(kCutAfter) / double(package_.size()));
    }

    void rangePastTheEndStartsOverOnce() {
        // Without an announced size a partial file longer than the package is asked to go on.
        publish(service_, md5(), false);
        // The partial file has 3158083 bytes, 10 more than the package, so the request asks for an
        // offset beyond the end.
        QVERIFY(appUpdateE2eWriteFile(partialFile(), package_ + QByteArray(10, 'x')));
        const int before = downloadRequests(service_);
        const AppUpdateInfo info = check();
        QCOMPARE(info.fileSize, qint64(0));
        const AppUpdateE2eOutcome outcome = download(info);
        QCOMPARE(outcome.result.status, ApkDownloadStatus::success);
        QVERIFY(appUpdateE2eReadFile(packageFile()) == package_);
        QVERIFY(!QFileInfo::exists(partialFile()));
        // The ranged request (answered 416) and the one from the start.
        QTRY_COMPARE(downloadRequests(service_) - before, 2);
    }

    void wrongDigestDeletesThePartialFile() {
        publish(service_, QStringLiteral("00000000000000000000000000000000"));
        const AppUpdateE2eOutcome outcome = download(check());
        QCOMPARE(outcome.result.status, ApkDownloadStatus::failed);
        QCOMPARE(outcome.result.message, QStringLiteral("安装包校验失败，请重新下载"));
        // A partial file left here would make the next attempt build on bytes that were already
        // refused.
        QVERIFY(!QFileInfo::exists(partialFile()));
        QVERIFY(!QFileInfo::exists(packageFile()));
    }

    void cancelStopsBetweenPiecesAndTheNextAttemptContinues() {
        publish(service_, md5());
        const AppUpdateInfo info = check();
        const AppUpdateE2eOutcome cancelled = download(info, true);
        QCOMPARE(cancelled.result.status, ApkDownloadStatus::cancelled);
        // A single report proves that no further piece was written after the callback had
        // cancelled.
        QCOMPARE(cancelled.progress.size(), 1);
        const qint64 kept = QFileInfo(partialFile()).size();
        QVERIFY(kept > 0 && kept < package_.size());
        QVERIFY(!QFileInfo::exists(packageFile()));

        const AppUpdateE2eOutcome resumed = download(info);
        QCOMPARE(resumed.result.status, ApkDownloadStatus::success);
        QVERIFY(appUpdateE2eReadFile(packageFile()) == package_);
        QVERIFY(resumed.progress.first() > double(kept) / double(package_.size()));
    }
};

// The class with Q_OBJECT lives in a .cpp file, so its generated moc code has to be included here,
// after the class definition.
MOSS_TEST(TestAppUpdateE2e, e2e)
#include "test_app_update_e2e.moc"
