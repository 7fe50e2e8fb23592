/*
 * Exercises the update check and the package download inside one process, with a scripted HTTP
 * service, captured log lines and hand-driven timers in place of real waiting. Each test gets a
 * new environment, service and log from init(), scripts the replies it wants, then awaits the task
 * that the update service returns. Downloads start from an offer built to match the package bytes,
 * and a test spoils one field of it or plants a file on disk to reach a certain branch. The
 * service's record of requests shows what was asked, and the package and its .part file show what
 * was kept.
 */
#include "base/app_paths.h"
#include "core/foundation/net/http_service.h"
#include "core/foundation/update/app_update_service.h"
#include "core/foundation/update/app_update_wire.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/manual_ticker.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// The path holds non-ASCII characters, so the downloads also cover an address that has to be
// encoded for the request and matched again by the service.
const QString kPackagePath = QStringLiteral("/pkg/青禾簿.apk");

QString md5Of(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// A missing file gives an empty array, the same as an empty file; where that difference matters
// the tests ask QFileInfo::exists as well.
QByteArray appUpdateServiceReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QFile does not create folders, so the parent path is made first; this lets a test plant a file
// before the update service has run.
bool appUpdateServiceWriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Answers like a server that keeps the package: the whole of it, or from the asked offset on.
FakeService::Handler servePackage(QByteArray bytes) {
    // The handler keeps its own copy of the bytes, so it does not depend on the caller's array
    // while the service answers.
    return [bytes](const FakeRequest& request) {
        const QByteArray range = request.header("Range");
        const QByteArray size = QByteArray::number(bytes.size());
        if (range.isEmpty()) return FakeReply::raw(bytes, "application/vnd.android.package-archive");
        // Cuts the offset out of the form "bytes=N-": 6 characters go at the front and 1 at the
        // end. For "bytes=100000-", 13 characters long, mid(6, 6) gives "100000". Other forms of
        // Range, such as one with an end, are not handled.
        const qint64 from = range.mid(6, range.size() - 7).toLongLong();
        // An offset equal to the size is already past the last byte, so a request to continue a
        // complete file gets 416 and not an empty 206.
        if (from >= bytes.size())
            return FakeReply::raw({}, "text/plain", 416).withHeader("Content-Range", "bytes */" + size);
        // The end in Content-Range is inclusive, hence size - 1: for 307211 bytes asked from
        // 100000 the header reads "bytes 100000-307210/307211".
        return FakeReply::raw(bytes.mid(from), "application/vnd.android.package-archive", 206)
            .withHeader("Content-Range", "bytes " + QByteArray::number(from) + '-' +
                                             QByteArray::number(bytes.size() - 1) + '/' + size);
    };
}

// What one download brought: its result and the progress values it reported.
struct AppUpdateServiceOutcome {
    ApkDownloadResult result;
    QList<double> progress;
};

}  // namespace

// The update check against a scripted service, and the package download: its refusals, the
// verified package and the partial file, the answers 200, 206 and 416 to a ranged request, time
// limits, verification, cancelling and a second download while one runs.
class TestAppUpdateService : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> env_;
    std::optional<FakeService> service_;
    std::optional<FakeServiceSettings> settings_;
    std::optional<LogCapture> log_;
    std::optional<ManualTickerFactory> tickers_;
    // 307211 bytes: large enough that the tests can expect more than one progress report, and odd,
    // so the last piece is an uneven one.
    QByteArray package_ = offsetBytes(300 * 1024 + 11);

    AppUpdateService& updates() { return AppUpdateService::instance(); }

    // Builds an offer that passes verification for the given bytes: digest and size are both taken
    // from them. Tests that need a mismatch change a field afterwards or serve other bytes.
    AppUpdateInfo offer(const QByteArray& bytes) const {
        AppUpdateInfo info;
        info.hasUpdate = true;
        info.latestVersion = QStringLiteral("1.14.0");
        // This is a plain http address, accepted for the local service although http to another
        // host is refused.
        info.downloadUrl = service_->baseUrl() + kPackagePath;
        info.fileMd5 = md5Of(bytes);
        info.fileSize = bytes.size();
        return info;
    }
    AppUpdateInfo offer() const { return offer(package_); }
    QString packageFile() const { return AppUpdateService::packagePath(QStringLiteral("1.14.0")); }
    QString partialFile() const { return packageFile() + QStringLiteral(".part"); }

    // Runs one download to its end and collects its progress. The lambda refers to a local
    // variable, which is sound because awaitTask does not return before the result exists.
    AppUpdateServiceOutcome download(const AppUpdateInfo& info) {
        AppUpdateServiceOutcome outcome;
        outcome.result =
            awaitTask(updates().downloadApk(info, [&outcome](double p) { outcome.progress << p; }));
        return outcome;
    }
    // Counts requests for the package path alone; tests that must rule out any traffic look at
    // service_->requests() instead.
    QList<FakeRequest> packageRequests() const { return service_->requestsTo(kPackagePath); }
    int logged(const QString& text) const { return int(log_->linesContaining(text).size()); }

private slots:
    void init() {
        env_.emplace();
        // The service has to exist before the settings that are built from it, and cleanup() takes
        // the objects down in the opposite order.
        service_.emplace();
        settings_.emplace(*service_);
        log_.emplace();
        tickers_.emplace();
    }
    void cleanup() {
        tickers_.reset();
        log_.reset();
        settings_.reset();
        service_.reset();
        env_.reset();
    }

    // ---- the update check ----

    void checkAsksWithoutTokenForThisClient() {
        // With a token on offer, a missing Authorization header shows that the check leaves it out
        // on purpose and not for want of a token.
        HttpService::accessTokenProvider = [] { return QStringLiteral("tok"); };
        service_->on("GET", QStringLiteral("/mosstally/api/app/update"),
                     FakeReply::envelope(1000, {{"has_update", false}, {"latest_version", "1.13.10"}}));
        const std::optional<AppUpdateInfo> info = awaitTask(updates().checkUpdate());
        QVERIFY(info);
        // An answer without an update is still an answer: the optional holds a value whose
        // hasUpdate is false, while an empty optional stands for a failed check.
        QCOMPARE(info->hasUpdate, false);
        const QList<FakeRequest> requests = service_->requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().query, QStringLiteral("platform=android&version=1.13.10"));
        QVERIFY(!requests.first().hasHeader("Authorization"));
    }

    void checkReadsTheOffer() {
        // The fractional size 2048.9 must come out as 2048, cut off and not rounded. The digest
        // "ABC" is no valid MD5 but is handed on unchanged, since its form does not matter to the
        // check.
        service_->on(
            "GET", QStringLiteral("/mosstally/api/app/update"),
            FakeReply::json(
                json::parse(
                    QByteArrayLiteral(
                        R"({"code":1000,"data":{"has_update":true,"latest_version":"1.14.0",)"
                        R"("update_type":"force","changelog":"修复问题","download_url":"https://h/a.apk",)"
                        R"("file_md5":"ABC","file_size":2048.9,"release_time":"2026-12-20 10:00"}})"))
                    .value()));
        const std::optional<AppUpdateInfo> info = awaitTask(updates().checkUpdate());
        QVERIFY(info);
        QCOMPARE(info->hasUpdate, true);
        QCOMPARE(info->latestVersion, QStringLiteral("1.14.0"));
        QCOMPARE(info->updateType, QStringLiteral("force"));
        QVERIFY(info->isForce());
        QCOMPARE(info->changelog, QStringLiteral("修复问题"));
        QCOMPARE(info->downloadUrl, QStringLiteral("https://h/a.apk"));
        QCOMPARE(info->fileMd5, std::optional<QString>(QStringLiteral("ABC")));
        QCOMPARE(info->fileSize, qint64(2048));
        QCOMPARE(info->releaseTime, QStringLiteral("2026-12-20 10:00"));
    }

    void fromJsonDefaultsAndTextForms() {
        // A null document is accepted and gives the same result as one without any fields: no
        // update, type "normal", no digest, size 0.
        const AppUpdateInfo empty = appUpdateInfoFromJson(nullptr);
        QCOMPARE(empty.hasUpdate, false);
        QCOMPARE(empty.updateType, QStringLiteral("normal"));
        QVERIFY(!empty.fileMd5);
        QCOMPARE(empty.fileSize, qint64(0));
        // Fields that are present but null must fall back to the same defaults as absent ones, and
        // a version given as the number 2 becomes the text "2".
        const AppUpdateInfo info = appUpdateInfoFromJson(
            json::parse(
                QByteArrayLiteral(
                    R"({"has_update":null,"latest_version":2,"update_type":null,"file_md5":null,"file_size":null})"))
                .value());
        QCOMPARE(info.hasUpdate, false);
        QCOMPARE(info.latestVersion, QStringLiteral("2"));
        QCOMPARE(info.updateType, QStringLiteral("normal"));
        QVERIFY(!info.fileMd5);
        // An unknown update type is not taken as forced.
        QVERIFY(!appUpdateInfoFromJson(Json::object({{"update_type", "silent"}})).isForce());
    }

    // Each row pairs one reply with the log line and level it must cause. Bad statuses, refusal
    // codes and a missing version are warnings; unreadable replies, wrong field types and lost
    // connections are errors.
    void checkGivesNothingWithoutUsableAnswer_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<QString>("level");
        // The body alone would be a good answer, so this row shows that the status is judged
        // before the envelope is.
        QTest::newRow("status 500") << 500 << QByteArray(R"({"code":1000,"data":{}})")
                                    << "⚠️ 版本检查接口状态码: 500"
                                    << "WARN";
        QTest::newRow("status 404 with an envelope")
            << 404 << QByteArray(R"({"code":4001})") << "⚠️ 版本检查接口状态码: 404"
            << "WARN";
        QTest::newRow("refusal code")
            << 200 << QByteArray(R"({"code":2001})") << "⚠️ 版本检查业务码: 2001"
            << "WARN";
        // The log shows 1000 as if all were well, yet the check fails: a code given as text does
        // not count as the number.
        QTest::newRow("code as text")
            << 200 << QByteArray(R"({"code":"1000","data":{}})") << "⚠️ 版本检查业务码: 1000"
            << "WARN";
        QTest::newRow("no code") << 200 << QByteArray(R"({"data":{}})")
                                 << "⚠️ 版本检查业务码: null"
                                 << "WARN";
        // Only the fixed start of the message is expected, because the rest is the JSON parser's
        // own wording.
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << "❌ 版本检查失败: "
                                  << "ERROR";
        QTest::newRow("data a list") << 200 << QByteArray(R"({"code":1000,"data":[]})")
                                     << "❌ 版本检查失败: data 不是对象"
                                     << "ERROR";
        QTest::newRow("has_update as text")
            << 200 << QByteArray(R"({"code":1000,"data":{"has_update":"true"}})")
            << "❌ 版本检查失败: has_update 不是布尔值"
            << "ERROR";
        QTest::newRow("file_size as text")
            << 200
            << QByteArray(R"({"code":1000,"data":{"has_update":true,"latest_version":"2","file_size":"5"}})")
            << "❌ 版本检查失败: file_size 不是数字"
            << "ERROR";
        QTest::newRow("update without version")
            << 200 << QByteArray(R"({"code":1000,"data":{"has_update":true,"latest_version":""}})")
            << "⚠️ 版本检查返回异常（has_update 但缺版本号）"
            << "WARN";
        // Status 0 is no HTTP status but this table's mark for a connection that the service drops
        // without a reply.
        QTest::newRow("connection dropped") << 0 << QByteArray() << "❌ 版本检查失败: "
                                            << "ERROR";
    }
    void checkGivesNothingWithoutUsableAnswer() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, logged);
        QFETCH(QString, level);
        service_->on("GET", QStringLiteral("/mosstally/api/app/update"),
                     status == 0 ? FakeReply::dropped() : FakeReply::raw(body, "application/json", status));
        // awaitTask must come back with an empty optional in all rows; the reason for the failure
        // is visible only in the log.
        QVERIFY(!awaitTask(updates().checkUpdate()));
        const QStringList lines = log_->linesContaining(logged);
        // Exactly one line per failure, so a failure that is logged again further up would be
        // noticed.
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().contains(QStringLiteral("\"level\":\"%1\"").arg(level)));
        QVERIFY(lines.first().contains(QStringLiteral("\"logger\":\"app\"")));
    }

    // ---- file names ----

    void packageNameKeepsOnlySafeCharacters() {
        // Each character outside the permitted set becomes one underscore: the blank and the slash
        // in "2.0 beta/1" give "2.0_beta_1". The slash matters most, as it would otherwise add a
        // folder to the path.
        QCOMPARE(AppUpdateService::safeVersion(QStringLiteral("2.0 beta/1")), QStringLiteral("2.0_beta_1"));
        // Dots, hyphens and underscores stay as they are, so ordinary version names are not
        // altered.
        QCOMPARE(AppUpdateService::safeVersion(QStringLiteral("1.14.0-rc_2")), QStringLiteral("1.14.0-rc_2"));
        QCOMPARE(QFileInfo(AppUpdateService::packagePath(QStringLiteral("2.0 beta/1"))).fileName(),
                 QStringLiteral("青禾簿_v2.0_beta_1.apk"));
        QCOMPARE(QFileInfo(AppUpdateService::packagePath(QStringLiteral("2.0 beta/1"))).absolutePath(),
                 AppPaths::instance().documentsDir() + QStringLiteral("/apk"));
    }

    // ---- refusals before anything is touched ----

    void refusedBeforeAnyFileOrRequest_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("md5");  // "<none>" for an absent one
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("message");
        // The rows each spoil one value and keep the others good, so the message expected can come
        // only from the check meant by the row.
        const QString good = QStringLiteral("https://cdn.example.com/a.apk");
        const QString md5 = QStringLiteral("0123456789abcdef0123456789abcdef");
        const QString unsafe = QStringLiteral("安装包下载地址不安全，已停止下载以保证安全");
        // Two blanks count as an empty address, which has its own message, different from the one
        // for an address that is not permitted.
        QTest::newRow("no address") << "  " << md5 << "1.14.0"
                                    << "下载地址为空";
        // The host is the local one here, so the refusal is due to the scheme alone; the next row
        // has the permitted scheme for local use but a foreign host.
        QTest::newRow("ftp") << "ftp://127.0.0.1/a.apk" << md5 << "1.14.0" << unsafe;
        QTest::newRow("http to another host") << "http://cdn.example.com/a.apk" << md5 << "1.14.0" << unsafe;
        QTest::newRow("no host") << "https:///a.apk" << md5 << "1.14.0" << unsafe;
        QTest::newRow("not an address") << "https://exa mple.com/a.apk" << md5 << "1.14.0" << unsafe;
        QTest::newRow("no md5") << good << "<none>"
                                << "1.14.0"
                                << "安装包缺少完整性校验信息（MD5），已拒绝下载";
        // A digest of blanks is treated like an absent one and does not reach the comparison.
        QTest::newRow("blank md5") << good << "   "
                                   << "1.14.0"
                                   << "安装包缺少完整性校验信息（MD5），已拒绝下载";
        QTest::newRow("no version") << good << md5 << ""
                                    << "版本号非法，已拒绝下载";
    }
    void refusedBeforeAnyFileOrRequest() {
        QFETCH(QString, url);
        QFETCH(QString, md5);
        QFETCH(QString, version);
        QFETCH(QString, message);
        AppUpdateInfo info;
        info.hasUpdate = true;
        info.latestVersion = version;
        info.downloadUrl = url;
        // The optional stays empty for the marker, which keeps an absent digest apart from a blank
        // one.
        if (md5 != u"<none>") info.fileMd5 = md5;
        // The second round must end with the same message. If a refusal left the service marked as
        // busy, it would report a running download instead.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const AppUpdateServiceOutcome outcome = download(info);
            QCOMPARE(outcome.result.status, ApkDownloadStatus::failed);
            QCOMPARE(outcome.result.message, message);
            QVERIFY(outcome.progress.isEmpty());
        }
        QVERIFY(!updates().isDownloading());
        // Not even the folder may have been created, so the refusal has to come before the target
        // path is prepared.
        QVERIFY(!QFileInfo::exists(AppPaths::instance().documentsDir() + QStringLiteral("/apk")));
        QVERIFY(service_->requests().isEmpty());
    }

    // ---- downloads ----

    void wholeDownloadIsVerifiedAndRenamed() {
        // The package request must not carry the token either, although one is on offer.
        HttpService::accessTokenProvider = [] { return QStringLiteral("tok"); };
        service_->on("GET", kPackagePath, servePackage(package_));
        const AppUpdateServiceOutcome outcome = download(offer());
        QCOMPARE(outcome.result.status, ApkDownloadStatus::success);
        QCOMPARE(outcome.result.filePath, packageFile());
        QVERIFY(outcome.result.message.isEmpty());
        QCOMPARE(appUpdateServiceReadFile(packageFile()), package_);
        QVERIFY(!QFileInfo::exists(partialFile()));
        QVERIFY(outcome.progress.size() >= 2);
        // Progress may repeat a value but must not go back, and the first report comes only after
        // some bytes have arrived.
        QVERIFY(std::is_sorted(outcome.progress.begin(), outcome.progress.end()));
        QVERIFY(outcome.progress.first() > 0.0);
        QCOMPARE(outcome.progress.last(), 1.0);
        const QList<FakeRequest> requests = packageRequests();
        QCOMPARE(requests.size(), 1);
        QVERIFY(!requests.first().hasHeader("Range"));
        QVERIFY(!requests.first().hasHeader("Authorization"));
        QCOMPARE(logged(QStringLiteral("✅ APK 下载完成: ") + packageFile()), 1);
        // The running mark has to be cleared on success too, or the next download would be turned
        // away.
        QVERIFY(!updates().isDownloading());
    }

    // No reply is scripted, so success can only come from the file on disk, whose size and digest
    // match the offer.
    void verifiedPackageOnDiskNeedsNoRequest() {
        QVERIFY(appUpdateServiceWriteFile(packageFile(), package_));
        const AppUpdateServiceOutcome outcome = download(offer());
        QCOMPARE(outcome.result.status, ApkDownloadStatus::success);
        QCOMPARE(outcome.result.filePath, packageFile());
        QVERIFY(service_->requests().isEmpty());
        QCOMPARE(logged(QStringLiteral("✅ APK 已存在且校验通过: ") + packageFile()), 1);
    }

    void packageThatFailsVerificationIsReplaced() {
        // The text is 25 bytes long, the number expected in the log line below: the size check
        // alone is enough to reject it.
        QVERIFY(appUpdateServiceWriteFile(packageFile(), "an older, damaged package"));
        service_->on("GET", kPackagePath, servePackage(package_));
        const AppUpdateServiceOutcome outcome = download(offer());
        QCOMPARE(outcome.result.status, ApkDownloadStatus::success);
        QCOMPARE(appUpdateServiceReadFile(packageFile()), package_);
        QCOMPARE(logged(QStringLiteral("⚠️ 大小不符: 期望 %1 实际 25").arg(package_.size())), 1);
    }

    void completePartialFileIsFinalizedWithoutRequest() {
        // The partial file already has the announced 307211 bytes, so it is verified and renamed
        // without asking the service.
        QVERIFY(appUpdateServiceWriteFile(partialFile(), package_));
        const AppUpdateServiceOutcome outcome = download(offer());
        QCOMPARE(outcome.result.status, ApkDownloadStatus::success);
        QCOMPARE(appUpdateServiceReadFile(packageFile()), package_);
        QVERIFY(!QFileInfo::exists(partialFile()));
        QVERIFY(service_->requests().isEmpty());
    }

    void partialFileLongerThanAnnouncedStartsOver() {
        const QByteArray small = offsetBytes(500);
        // 600 bytes on disk against 500 announced cannot be a beginning of this package. The file
        // is dropped and the one request goes out without Range.
        QVERIFY(appUpdateServiceWriteFile(partialFile(), offsetBytes(600)));
        service_->on("GET", kPackagePath, servePackage(small));
        const AppUpdateServiceOutcome outcome = download(offer(small));
        QCOMPARE(outcome.result.status, ApkDownloadStatus::success);
        QCOMPARE(appUpdateServiceReadFile(packageFile()), small);
        QCOMPARE(packageRequests().size(), 1);
        QVERIFY(!packageRequests().first().hasHeader("Range"));
    }

    void partialFileIsContinuedWithRange() {
        QVERIFY(appUpdateServiceWriteFile(partialFile(), package_.left(100000)));
        service_->on("GET", kPackagePath, servePackage(package_));
        const AppUpdateServiceOutcome outcome = download(offer());
        QCOMPARE(outcome.result.status, ApkDownloadStatus::success);
        QCOMPARE(appUpdateServiceReadFile(packageFile()), package_);
        QCOMPARE(packageRequests().size(), 1);
        // The partial file's length is the next offset: bytes 0 to 99999 are there, so the request
        // starts at 100000.
        QCOMPARE(packageRequests().first().header("Range"), QByteArray("bytes=100000-"));
        // Bytes of the earlier attempt count.
        QVERIFY(outcome.progress.first() > 100000.0 / double(package_.size()));
    }

    // How the answers to a ranged request are taken: 200 and a 206 elsewhere start over once; a 416
    // after that fails.
    void answersToRangedRequest_data() {
        QTest::addColumn<QList<int>>("statuses");        // the answers in turn
        QTest::addColumn<QList<qint64>>("rangeStarts");  // their Content-Range starts (-1: none)
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("200 restarts, then 200 is taken")
            << QList<int>{200, 200} << QList<qint64>{-1, -1} << true;
        QTest::newRow("200 restarts, then 416 fails")
            << QList<int>{200, 416} << QList<qint64>{-1, -1} << false;
        // The answer claims to start at 50 while 100000 was asked for; appending it would put
        // bytes in the wrong place, so the download begins again.
        QTest::newRow("206 elsewhere restarts") << QList<int>{206, 200} << QList<qint64>{50, -1} << true;
        // Without a Content-Range there is nothing to contradict the asked offset, so the body is
        // appended and a single request is enough.
        QTest::newRow("206 without header appends") << QList<int>{206} << QList<qint64>{-1} << true;
        // The second request has no Range, yet a 206 that starts at 0 is accepted, as it fits the
        // now empty partial file.
        QTest::newRow("416 restarts, then 206 from 0 is taken")
            << QList<int>{416, 206} << QList<qint64>{-1, 0} << true;
    }
    void answersToRangedRequest() {
        QFETCH(QList<int>, statuses);
        QFETCH(QList<qint64>, rangeStarts);
        QFETCH(bool, succeeds);
        const qint64 have = 100000;
        QVERIFY(appUpdateServiceWriteFile(partialFile(), package_.left(have)));
        // What each answer carries: nothing for 416, the rest of the package for a 206 that
        // continues without saying where, the whole package otherwise.
        const auto bodyOf = [&](int i) {
            if (statuses[i] == 416) return QByteArray();
            if (i == 0 && statuses[i] == 206 && rangeStarts[i] < 0) return package_.mid(have);
            return package_;
        };
        QList<FakeReply> replies;
        for (int i = 0; i < statuses.size(); ++i) {
            FakeReply reply = FakeReply::raw(bodyOf(i), "application/octet-stream", statuses[i]);
            // The header is left out for -1. The end of the range stays empty, for example "bytes
            // 50-/307211", since only the start is varied here.
            if (rangeStarts[i] >= 0)
                reply.withHeader("Content-Range", "bytes " + QByteArray::number(rangeStarts[i]) + "-/" +
                                                      QByteArray::number(package_.size()));
            replies << reply;
        }
        // Replies are handed out in this order, one per request, so the number of requests must
        // match the number of statuses.
        service_->onSequence("GET", kPackagePath, replies);
        const AppUpdateServiceOutcome outcome = download(offer());
        const QList<FakeRequest> requests = packageRequests();
        QCOMPARE(requests.size(), statuses.size());
        QCOMPARE(requests.first().header("Range"), QByteArray("bytes=100000-"));
        // The restart has to ask for the whole package; a second Range would show that the old
        // partial file was still being counted.
        if (requests.size() > 1) QVERIFY(!requests.at(1).hasHeader("Range"));
        if (succeeds) {
            QCOMPARE(outcome.result.status, ApkDownloadStatus::success);
            QCOMPARE(appUpdateServiceReadFile(packageFile()), package_);
        } else {
            QCOMPARE(outcome.result.status, ApkDownloadStatus::failed);
            QCOMPARE(outcome.result.message, QStringLiteral("检查更新失败，请稍后重试"));
            // The partial file was given up for the restart, so after the second failure none of
            // the old 100000 bytes may be left.
            QVERIFY(!QFileInfo::exists(partialFile()));
        }
    }

    void rangeAtTheEndOfAVerifiedPartialIsFinalized() {
        // The size is unknown, so the partial file is asked to go on; the server says it is complete.
        AppUpdateInfo info = offer();
        info.fileSize = 0;
        QVERIFY(appUpdateServiceWriteFile(partialFile(), package_));
        service_->on("GET", kPackagePath, servePackage(package_));
        const AppUpdateServiceOutcome outcome = download(info);
        QCOMPARE(outcome.result.status, ApkDownloadStatus::success);
        QCOMPARE(appUpdateServiceReadFile(packageFile()), package_);
        // 416 with an unknown size cannot vouch for the partial file: it starts over once.
        QCOMPARE(packageRequests().size(), 2);
    }

    void unknownSizeReportsZeroUntilDone() {
        AppUpdateInfo info = offer();
        info.fileSize = 0;
        service_->on("GET", kPackagePath, servePackage(package_));
        const AppUpdateServiceOutcome outcome = download(info);
        QCOMPARE(outcome.result.status, ApkDownloadStatus::success);
        QVERIFY(outcome.progress.size() >= 2);
        QCOMPARE(outcome.progress.last(), 1.0);
        // Without a total there is no fraction to report, so the values before the last stay at
        // 0.0; the closing 1.0 comes with the finished package.
        for (int i = 0; i + 1 < outcome.progress.size(); ++i) QCOMPARE(outcome.progress[i], 0.0);
        // A size of 0 means unknown and switches the size check off; the digest still decides.
        QCOMPARE(logged(QStringLiteral("大小不符")), 0);
    }

    void otherStatusFailsAndKeepsThePartialFile_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("not found") << 404;
        QTest::newRow("redirect, not followed") << 302;
        QTest::newRow("server error") << 503;
    }
    void otherStatusFailsAndKeepsThePartialFile() {
        QFETCH(int, status);
        // The 1000 bytes on disk must outlive the failure unchanged, which also shows that the
        // error reply's body was not appended to them.
        QVERIFY(appUpdateServiceWriteFile(partialFile(), package_.left(1000)));
        service_->on(
            "GET", kPackagePath,
            FakeReply::raw("moved", "text/plain", status).withHeader("Location", "https://elsewhere/a.apk"));
        const AppUpdateServiceOutcome outcome = download(offer());
        QCOMPARE(outcome.result.status, ApkDownloadStatus::failed);
        QCOMPARE(outcome.result.message, QStringLiteral("检查更新失败，请稍后重试"));
        QCOMPARE(logged(QStringLiteral("⚠️ 下载 APK 状态码: %1").arg(status)), 1);
        QCOMPARE(appUpdateServiceReadFile(partialFile()), package_.left(1000));
        // Counts all requests and not just those for the package, so neither a retry nor a
        // followed redirect to this service would go unseen.
        QCOMPARE(service_->requests().size(), 1);
    }

    void headTimeLimitFailsAndKeepsThePartialFile() {
        QVERIFY(appUpdateServiceWriteFile(partialFile(), package_.left(1000)));
        service_->on("GET", kPackagePath, FakeReply::hanging());
        auto task = updates().downloadApk(offer());
        // The timers may be fired only once the request is on its way, hence the wait for its
        // arrival.
        QTRY_COMPARE(service_->requests().size(), 1);
        QCOMPARE(tickers_->active().size(), 1);
        // One timer of 30 seconds guards the wait for the reply head. Firing it by hand gives the
        // timeout at once, without real time passing.
        QCOMPARE(tickers_->active().first()->period(), std::chrono::milliseconds(30s));
        tickers_->fireAll();
        const ApkDownloadResult result = awaitTask(std::move(task));
        QCOMPARE(result.status, ApkDownloadStatus::failed);
        QCOMPARE(result.message, QStringLiteral("网络连接失败，请稍后重试"));
        // The log names the time limit and says that the partial file is kept, while the user sees
        // only the general connection message.
        QCOMPARE(logged(QStringLiteral(
                     "⚠️ 连接失败（.part 已保留可续传）: 等待响应超过 30 秒")),
                 1);
        QCOMPARE(appUpdateServiceReadFile(partialFile()), package_.left(1000));
    }

    void refusedConnectionFails() {
        AppUpdateInfo info = offer();
        // https may go to any host: this one passes the address check and then finds nobody.
        info.downloadUrl = QStringLiteral("https://127.0.0.2:1/a.apk");
        const AppUpdateServiceOutcome outcome = download(info);
        QCOMPARE(outcome.result.status, ApkDownloadStatus::failed);
        QCOMPARE(outcome.result.message, QStringLiteral("网络连接失败，请稍后重试"));
        // Only the prefix is compared, as the reason behind it depends on the network layer.
        QCOMPARE(logged(QStringLiteral("⚠️ 连接失败（.part 已保留可续传）: ")), 1);
    }

    void stalledBodyIsGivenUpKeepingWhatCame() {
        // The head promises the whole package; half of it comes, then nothing.
        service_->on("GET", kPackagePath,
                     FakeReply::raw(package_.left(150000), "application/octet-stream")
                         .withHeader("Content-Length", QByteArray::number(package_.size())));
        QList<double> progress;
        auto task = updates().downloadApk(offer(), [&progress](double p) { progress << p; });
        // Waits until all 150000 bytes that will come have been counted, a fraction of about
        // 0.488. The 1e-9 allows for rounding in the division.
        QTRY_VERIFY(!progress.isEmpty() && progress.last() >= 150000.0 / double(package_.size()) - 1e-9);
        QCOMPARE(tickers_->active().size(), 1);
        // By now the head's limit is gone and a single timer of 60 seconds watches over the body.
        QCOMPARE(tickers_->active().first()->period(), std::chrono::milliseconds(60s));
        tickers_->fireAll();
        const ApkDownloadResult result = awaitTask(std::move(task));
        QCOMPARE(result.status, ApkDownloadStatus::failed);
        QCOMPARE(result.message, QStringLiteral("下载中断，请稍后重试"));
        QCOMPARE(logged(QStringLiteral(
                     "⚠️ 下载中断（.part 已保留，下次续传）: 60 秒内没有收到数据")),
                 1);
        // What had arrived must be on disk in full, or a later request to continue would ask for
        // the wrong offset.
        QCOMPARE(appUpdateServiceReadFile(partialFile()), package_.left(150000));
        QVERIFY(!QFileInfo::exists(packageFile()));
    }

    void wrongDigestDeletesThePartialFile() {
        AppUpdateInfo info = offer();
        // The size still fits, so the digest is the only thing that can fail here.
        info.fileMd5 = md5Of("something else");
        service_->on("GET", kPackagePath, servePackage(package_));
        const AppUpdateServiceOutcome outcome = download(info);
        QCOMPARE(outcome.result.status, ApkDownloadStatus::failed);
        QCOMPARE(outcome.result.message, QStringLiteral("安装包校验失败，请重新下载"));
        QCOMPARE(logged(QStringLiteral("⚠️ MD5 不符: 期望 ") + *info.fileMd5 +
                        QStringLiteral(" 实际 ") + md5Of(package_)),
                 1);
        const QStringList failed = log_->linesContaining(QStringLiteral("❌ APK 校验失败，删除断点可重下"));
        QCOMPARE(failed.size(), 1);
        QVERIFY(failed.first().contains(QStringLiteral("\"level\":\"ERROR\"")));
        // Unlike a broken connection, a failed verification removes the partial file: its bytes
        // are known to be wrong and continuing from them could not succeed.
        QVERIFY(!QFileInfo::exists(partialFile()));
        QVERIFY(!QFileInfo::exists(packageFile()));
    }

    void shortBodyFailsTheSizeCheck() {
        AppUpdateInfo info = offer();
        // The offer announces 307311 bytes but the service completes its reply after 307211. The
        // transfer itself ends normally, so the gap comes to light only in the size check.
        info.fileSize = package_.size() + 100;
        service_->on("GET", kPackagePath, servePackage(package_));
        const AppUpdateServiceOutcome outcome = download(info);
        QCOMPARE(outcome.result.message, QStringLiteral("安装包校验失败，请重新下载"));
        QCOMPARE(logged(QStringLiteral("⚠️ 大小不符: 期望 %1 实际 %2")
                            .arg(info.fileSize)
                            .arg(package_.size())),
                 1);
        QVERIFY(!QFileInfo::exists(partialFile()));
    }

    // The announced MD5 is compared without blanks around it and without regard to case.
    void digestWithBlanksAndCapitalsIsAccepted() {
        // Upper case, two blanks in front and a line break behind are all on the digest at once.
        AppUpdateInfo info = offer();
        info.fileMd5 = QStringLiteral("  ") + md5Of(package_).toUpper() + QStringLiteral("\n");
        service_->on("GET", kPackagePath, servePackage(package_));
        QCOMPARE(download(info).result.status, ApkDownloadStatus::success);
    }

    void cancelKeepsThePartialFileForTheNextAttempt() {
        service_->on("GET", kPackagePath, servePackage(package_));
        QList<double> progress;
        const ApkDownloadResult cancelled =
            awaitTask(updates().downloadApk(offer(), [this, &progress](double p) {
                progress << p;
                // cancel() is called from within the progress report, while the download is still
                // working on that piece; it must take effect before the next one is written.
                updates().cancel();
            }));
        QCOMPARE(cancelled.status, ApkDownloadStatus::cancelled);
        // Cancelling is the user's own choice and no error, so there is neither a message to show
        // nor a path to install from.
        QVERIFY(cancelled.message.isEmpty() && cancelled.filePath.isEmpty());
        // One piece was written, then the download stopped.
        QCOMPARE(progress.size(), 1);
        const qint64 kept = QFileInfo(partialFile()).size();
        QVERIFY(kept > 0 && kept < package_.size());
        // The kept bytes must be an exact beginning of the package, since the next attempt appends
        // to them.
        QCOMPARE(appUpdateServiceReadFile(partialFile()), package_.left(kept));
        QCOMPARE(logged(QStringLiteral("⏸️ 用户取消下载，保留 .part 可续传")), 1);
        QVERIFY(!updates().isDownloading());

        const AppUpdateServiceOutcome resumed = download(offer());
        QCOMPARE(resumed.result.status, ApkDownloadStatus::success);
        QCOMPARE(appUpdateServiceReadFile(packageFile()), package_);
        // The offset follows from the size found on disk and not from a fixed number, because how
        // many bytes the first piece holds is left open.
        QCOMPARE(packageRequests().last().header("Range"), "bytes=" + QByteArray::number(kept) + '-');
        QVERIFY(resumed.progress.first() > double(kept) / double(package_.size()));
    }

    // No body has come yet, so there is no next piece at which to notice the cancelling; the wait
    // for the reply has to be ended itself.
    void cancelWhileWaitingForTheHead() {
        service_->on("GET", kPackagePath, FakeReply::hanging());
        auto task = updates().downloadApk(offer());
        QTRY_COMPARE(service_->requests().size(), 1);
        updates().cancel();
        const ApkDownloadResult result = awaitTask(std::move(task));
        QCOMPARE(result.status, ApkDownloadStatus::cancelled);
    }

    void secondDownloadWhileOneRunsFailsAtOnce() {
        service_->on("GET", kPackagePath, FakeReply::hanging());
        auto first = updates().downloadApk(offer());
        // The first download must have reached the service before the second begins, so that it is
        // certainly the one running.
        QTRY_COMPARE(service_->requests().size(), 1);
        const ApkDownloadResult second = awaitTask(updates().downloadApk(offer()));
        QCOMPARE(second.status, ApkDownloadStatus::failed);
        QCOMPARE(second.message, QStringLiteral("已有下载任务进行中"));
        QVERIFY(updates().isDownloading());
        // The refused call sent nothing of its own, and its end did not clear the running mark
        // that belongs to the first.
        QCOMPARE(service_->requests().size(), 1);
        // The first is not disturbed: it still ends as its user decides.
        updates().cancel();
        QCOMPARE(awaitTask(std::move(first)).status, ApkDownloadStatus::cancelled);
    }
};

// Registered as a unit test, in contrast to the run against real service processes; the moc
// include must follow the class because Q_OBJECT is used in a .cpp file.
MOSS_TEST(TestAppUpdateService, unit)
#include "test_app_update_service.moc"
