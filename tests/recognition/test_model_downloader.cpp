/*
 * Runs the model downloader against a local fake HTTP service and compares the outcome with the
 * files on disk, the recorded requests, the progress values and the log. A test first publishes a
 * manifest and file routes, often plants a finished or partial file in the model folder, then
 * starts a download and awaits its task. init() builds the service, settings, log capture and
 * tickers anew for each test, and cleanup() takes them down in reverse. Tests that need a retry
 * wait or a cancel keep the task in a local variable, act on the tickers or held replies, and
 * await it afterwards.
 */
#include "base/app_paths.h"
#include "core/foundation/net/http_service.h"
#include "core/recognition/model_downloader.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/fakes.h"
#include "support/json_metatype.h"
#include "support/manual_ticker.h"
#include "support/metatypes.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kInfo = u"/mosstally/api/model/info"_s;
// The file name is appended to this path. An entry whose url is empty or absent is expected to be
// fetched from here.
const QString kFiles = u"/mosstally/models/sense-voice/"_s;

// Lowercase hex as a std::string, so it can be assigned straight to a Json field.
std::string md5Of(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toStdString();
}

// A missing file and an empty one both give an empty array. The contents compared against are not
// empty, so a missing file still fails the comparison.
QByteArray modelDownloaderReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes the parent folder first, because a fresh environment has no model folder yet. The result
// of mkpath is not looked at; if it failed, open() fails too and the caller's QVERIFY sees false.
bool modelDownloaderWriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Size and md5 are taken from the bytes themselves, so an entry fits what serve() sends for the
// same bytes. Tests of a bad manifest start from such a valid entry and spoil one field.
Json entry(const QString& name, const QByteArray& bytes) {
    Json file = Json::object();
    file["name"] = json::str(name);
    file["url"] = "";
    file["size"] = bytes.size();
    file["md5"] = md5Of(bytes);
    return file;
}

// Serves `bytes` whole, or from the asked offset on.
FakeService::Handler serve(QByteArray bytes) {
    // The bytes are captured by value because the handler is called long after serve() has
    // returned.
    return [bytes](const FakeRequest& request) {
        const QByteArray range = request.header("Range");
        const QByteArray size = QByteArray::number(bytes.size());
        if (range.isEmpty()) return FakeReply::raw(bytes, "application/octet-stream");
        // Cuts the number out of an open-ended range: "bytes=100000-" has 13 characters, so mid(6,
        // 6) yields "100000". A range with an end, such as "bytes=5-10", would not parse here.
        const qint64 from = range.mid(6, range.size() - 7).toLongLong();
        if (from >= bytes.size())
            return FakeReply::raw({}, "text/plain", 416).withHeader("Content-Range", "bytes */" + size);
        // The end of a Content-Range is inclusive, hence size - 1: a resume from 100000 is
        // answered with "bytes 100000-307204/307205".
        return FakeReply::raw(bytes.mid(from), "application/octet-stream", 206)
            .withHeader("Content-Range", "bytes " + QByteArray::number(from) + '-' +
                                             QByteArray::number(bytes.size() - 1) + '/' + size);
    };
}

}  // namespace

// The speech model download against a scripted service: the manifest and its checks, resuming
// from partial files and every answer to a ranged request, retries on the fake ticker, cancelling,
// readiness and clearing.
class TestModelDownloader : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> env_;
    std::optional<FakeService> service_;
    std::optional<FakeServiceSettings> settings_;
    std::optional<LogCapture> log_;
    std::optional<ManualTickerFactory> tickers_;
    // 307205 bytes. The Content-Range headers written out by hand in the tests below carry this
    // number, so a change of size must be made there as well.
    const QByteArray model_ = offsetBytes(300 * 1024 + 5);
    // 20 bytes in UTF-8, which together with the model make the 307225 bytes that progress is
    // measured against.
    const QByteArray tokens_ = QByteArray("<unk> 0\n你 1\n好 2\n");

    ModelDownloader& models() { return ModelDownloader::instance(); }
    QString dir() const { return speechModelDirPath(); }
    QString pathOf(const QString& name) const { return QDir(dir()).filePath(name); }
    // Publishes the file list under business code 1000, the one taken as success. The default
    // version is what the version.txt checks expect.
    void manifest(const Json& files, const char* version = "2.1") {
        Json data = Json::object();
        data["version"] = version;
        data["files"] = files;
        service_->on("GET", kInfo, FakeReply::envelope(1000, data));
    }
    // Many tests call this first and then register another answer for one of the paths, relying on
    // the later on() replacing the earlier one.
    void standardManifest() {
        manifest(Json::array({entry(u"model.onnx"_s, model_), entry(u"tokens.txt"_s, tokens_)}));
        service_->on("GET", kFiles + u"model.onnx"_s, serve(model_));
        service_->on("GET", kFiles + u"tokens.txt"_s, serve(tokens_));
    }
    // What one download returned and reported, with the callbacks' values in the order they came.
    struct Run {
        bool ok = false;
        QList<double> progress;
        QStringList files;
    };
    Run download() {
        Run run;
        // The callbacks hold a reference to the local run. That works because awaitTask gives back
        // the result only after the task has ended.
        run.ok = awaitTask(models().download([&run](double p) { run.progress << p; },
                                             [&run](const QString& name) { run.files << name; }));
        return run;
    }
    // Fires the retry wait of that many seconds once it runs (a request's own time limits may run
    // beside it).
    bool fireWait(int seconds) {
        // A wait is recognised by its period alone, 3 seconds being a ticker of 3000 ms, so
        // request time limits with other periods are passed over.
        const std::chrono::milliseconds period(seconds * 1000);
        ManualTicker* wait = nullptr;
        // The wait starts only after the failed reply has gone through the event loop, so the
        // ticker may not exist yet when this is called.
        const bool found = QTest::qWaitFor([&] {
            for (ManualTicker* ticker : tickers_->active())
                if (ticker->period() == period) wait = ticker;
            return wait != nullptr;
        });
        if (!found) return false;
        // The ticker may be destroyed when the wait resumes. The QPointer then turns null instead
        // of dangling, and a null pointer counts as finished just like a stopped ticker.
        const QPointer<ManualTicker> fired(wait);
        wait->fire();
        // The wait resumes from the event loop; until then the ticker still runs.
        return QTest::qWaitFor([&] { return !fired || !fired->isActive(); });
    }
    // Counts lines that contain the text, so a test can give only the fixed beginning of a message
    // whose end varies.
    int logged(const QString& text) const { return int(log_->linesContaining(text).size()); }
    // Compares whole contents, so a resume joined at the wrong offset fails here. The partial file
    // must be gone too, which shows it was moved and not copied.
    bool installed() const {
        return modelDownloaderReadFile(pathOf(u"model.onnx"_s)) == model_ &&
               modelDownloaderReadFile(pathOf(u"tokens.txt"_s)) == tokens_ &&
               !QFile::exists(pathOf(u"model.onnx.part"_s));
    }

private slots:
    // The settings are built from the running service, so the service has to come first. The fixed
    // token lets a test see which requests carry it.
    void init() {
        env_.emplace();
        service_.emplace();
        settings_.emplace(*service_);
        log_.emplace();
        tickers_.emplace();
        HttpService::accessTokenProvider = [] { return u"tok"_s; };
    }
    // Reverse order of init(): the settings were built from the service and must go before it, and
    // the environment goes last.
    void cleanup() {
        tickers_.reset();
        log_.reset();
        settings_.reset();
        service_.reset();
        env_.reset();
    }

    void downloadsVerifiesAndMovesIntoPlace() {
        standardManifest();
        const Run run = download();
        QVERIFY(run.ok);
        QVERIFY(installed());
        QCOMPARE(modelDownloaderReadFile(pathOf(u"version.txt"_s)), QByteArray("2.1"));
        QCOMPARE(run.files, (QStringList{u"model.onnx"_s, u"tokens.txt"_s}));
        QCOMPARE(run.progress.first(), 0.0);
        QCOMPARE(run.progress.last(), 1.0);
        // Progress must not step back in an undisturbed download. It may when a partial file has
        // to be dropped, see wholeAnswerToAResumeStartsOver().
        QVERIFY(std::is_sorted(run.progress.begin(), run.progress.end()));
        QCOMPARE(models().lastError(), std::nullopt);
        QVERIFY(!models().busy());
        // The access token goes to the manifest interface but must not be sent along with the file
        // downloads.
        QCOMPARE(service_->requestsTo(kInfo).first().header("Authorization"), QByteArray("Bearer tok"));
        QVERIFY(!service_->requestsTo(kFiles + u"model.onnx"_s).first().hasHeader("Authorization"));
        QCOMPARE(logged(u"🎙️ 模型下载完成，版本 2.1"_s), 1);
        // Readiness looks at sizes and not at the finished download: 307205 bytes are below the
        // 1048576 that readiness() finds to be the least.
        QVERIFY(models().isReady() == false);  // 300 KiB is no real model

        // Verified files are not fetched again.
        service_->clearRequests();
        QVERIFY(download().ok);
        // The first run's requests were cleared above, so the count of 0 speaks for the second run
        // alone.
        QCOMPARE(service_->countOf("GET", kFiles + u"model.onnx"_s), 0);
    }

    void manifestFailures_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("logLine");
        // The body carries the success code 1000, so this row passes only if the HTTP status is
        // judged on its own.
        QTest::newRow("status") << FakeReply::envelope(1000, Json::object()).withStatus(503)
                                << u"⚠️ 模型信息接口状态码: 503"_s;
        QTest::newRow("code") << FakeReply::envelope(2003) << u"⚠️ 模型信息接口业务码: 2003"_s;
        // Valid JSON with a good code, but an array where the object with version and files
        // belongs. It ends in the same log line as a body that is no JSON at all.
        QTest::newRow("data no object")
            << FakeReply::envelope(1000, Json::array()) << u"❌ 获取模型信息失败: "_s;
        QTest::newRow("not json") << FakeReply::raw("<html>", "text/html") << u"❌ 获取模型信息失败: "_s;
    }
    // Whatever went wrong, the caller sees one and the same error text, and the log alone tells
    // the cases apart. Each line appears exactly once, so a failed manifest is not retried.
    void manifestFailures() {
        QFETCH(FakeReply, reply);
        QFETCH(QString, logLine);
        service_->on("GET", kInfo, reply);
        QVERIFY(!download().ok);
        QCOMPARE(models().lastError(), std::optional<QString>(u"获取模型信息失败"_s));
        QCOMPARE(logged(logLine), 1);
        QCOMPARE(logged(u"❌ 未获取到模型信息，无法下载"_s), 1);
    }

    // Each row breaks a single rule and leaves the rest valid, so the expected error can only come
    // from that rule. The contents are a few bytes long because nothing gets as far as being
    // fetched.
    void manifestChecks_data() {
        QTest::addColumn<Json>("files");
        QTest::addColumn<QString>("error");
        const QString notReady = u"语音模型文件未就绪，请稍后重试或联系客服"_s;
        Json noMd5 = entry(u"tokens.txt"_s, "0123456789");
        noMd5.erase("md5");
        Json sizeZero = entry(u"tokens.txt"_s, "0123456789");
        sizeZero["size"] = 0;
        Json fileUrl = entry(u"tokens.txt"_s, "0123456789");
        // An address that is not HTTP must be refused, or the manifest could name a local file as
        // the source.
        fileUrl["url"] = "file:///etc/passwd";
        // A name that climbs out of the model folder. Its row also lists both required files, so
        // the refusal cannot be put down to a missing one.
        Json climbing = entry(u"../x"_s, "0123456789");
        QTest::newRow("no tokens") << Json::array({entry(u"model.onnx"_s, "m")})
                                   << u"模型文件清单缺少必要文件（model.onnx / tokens.txt）"_s;
        QTest::newRow("no md5") << Json::array({entry(u"model.onnx"_s, "m"), noMd5}) << notReady;
        QTest::newRow("size 0") << Json::array({entry(u"model.onnx"_s, "m"), sizeZero}) << notReady;
        QTest::newRow("file address") << Json::array({entry(u"model.onnx"_s, "m"), fileUrl}) << notReady;
        QTest::newRow("a path") << Json::array(
                                       {entry(u"model.onnx"_s, "m"), entry(u"tokens.txt"_s, "t"), climbing})
                                << notReady;
    }
    void manifestChecks() {
        QFETCH(Json, files);
        QFETCH(QString, error);
        manifest(files);
        QVERIFY(!download().ok);
        QCOMPARE(models().lastError(), std::optional<QString>(error));
        // A fresh environment has no model folder, so its absence shows that the checks run before
        // anything is created. The single request counted next is the manifest itself.
        QVERIFY(!QFileInfo::exists(dir()));  // nothing made
        QCOMPARE(service_->requests().size(), 1);
    }

    void completePartIsMovedWithoutARequest() {
        standardManifest();
        QVERIFY(modelDownloaderWriteFile(pathOf(u"model.onnx.part"_s), model_));
        // With the tokens in place and the model complete in its partial file, the bytes on disk
        // already equal the manifest's total.
        QVERIFY(modelDownloaderWriteFile(pathOf(u"tokens.txt"_s), tokens_));
        const Run run = download();
        QVERIFY(run.ok);
        QVERIFY(installed());
        QCOMPARE(service_->countOf("GET", kFiles + u"model.onnx"_s), 0);
        // Bytes at hand are counted before the first report, here 307225 of 307225.
        QCOMPARE(run.progress.first(), 1.0);
    }

    void tooLongPartStartsOverWithoutRange() {
        standardManifest();
        // 307210 bytes where the manifest says 307205. Such a file cannot be the beginning of the
        // model, so nothing of it may be kept.
        QVERIFY(modelDownloaderWriteFile(pathOf(u"model.onnx.part"_s), model_ + "extra"));
        QVERIFY(download().ok);
        QVERIFY(installed());
        const QList<FakeRequest> requests = service_->requestsTo(kFiles + u"model.onnx"_s);
        // One request means the length was compared with the manifest beforehand and not learned
        // from a refused range.
        QCOMPARE(requests.size(), 1);
        QVERIFY(!requests.first().hasHeader("Range"));
    }

    void partIsContinuedWithRange() {
        standardManifest();
        QVERIFY(modelDownloaderWriteFile(pathOf(u"model.onnx.part"_s), model_.left(100000)));
        QVERIFY(download().ok);
        QVERIFY(installed());
        // The 100000 bytes present have indexes 0 to 99999, so the next one wanted is 100000. An
        // offset wrong by one would spoil the joined file, which installed() rules out.
        QCOMPARE(service_->requestsTo(kFiles + u"model.onnx"_s).first().header("Range"),
                 QByteArray("bytes=100000-"));
    }

    // A server that ignores Range: the partial file goes, and the progress drops by its bytes first.
    void wholeAnswerToAResumeStartsOver() {
        standardManifest();
        // Replaces the handler that honours Range with a plain answer of the whole body. Appending
        // that to the 200000 bytes kept would give a file of 507205 bytes.
        service_->on("GET", kFiles + u"model.onnx"_s, FakeReply::raw(model_, "application/octet-stream"));
        QVERIFY(modelDownloaderWriteFile(pathOf(u"model.onnx.part"_s), model_.left(200000)));
        const Run run = download();
        QVERIFY(run.ok);
        QVERIFY(installed());
        // 307225 bytes in all, so the first report is 200000 / 307225, about 0.65.
        const double total = model_.size() + tokens_.size();
        QCOMPARE(run.progress.first(), 200000 / total);
        QCOMPARE(run.progress.value(1), 0.0);
        QCOMPARE(run.progress.last(), 1.0);
    }

    void partFromElsewhereRestartsOnce() {
        standardManifest();
        QVERIFY(modelDownloaderWriteFile(pathOf(u"model.onnx.part"_s), model_.left(1000)));
        // Every answer is a part starting at 5: once for the resume, then accepted as it is.
        service_->on("GET", kFiles + u"model.onnx"_s, [this](const FakeRequest& request) {
            // The resume asks for byte 1000 onwards, but the answer starts at byte 5. Appending it
            // would repeat bytes 5 to 999, so the partial file has to be given up.
            if (request.hasHeader("Range"))
                return FakeReply::raw(model_.mid(5), "application/octet-stream", 206)
                    .withHeader("Content-Range", "bytes 5-307205/307205");
            // A request without Range gets a 206 with the same odd offset. The body is the whole
            // model, and the download takes it without looking at the offset again.
            return FakeReply::raw(model_, "application/octet-stream", 206)
                .withHeader("Content-Range", "bytes 5-307205/307205");
        });
        QVERIFY(download().ok);
        QVERIFY(installed());
        const QList<FakeRequest> requests = service_->requestsTo(kFiles + u"model.onnx"_s);
        // No ticker was fired in this test, so the second request belongs to the same attempt and
        // costs no retry wait.
        QCOMPARE(requests.size(), 2);
        QVERIFY(requests[0].hasHeader("Range"));
        QVERIFY(!requests[1].hasHeader("Range"));
    }

    void rangeNotSatisfiable_data() {
        QTest::addColumn<QByteArray>("part");
        QTest::addColumn<bool>("alwaysRefuse");
        // A refused resume is repeated once without the partial file, which makes 2 requests. If
        // that is refused as well the attempt is over, and three attempts of 2 requests make 6.
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("ok");
        // The manifest's size is the model's; a part of the same length never asks (tested above).
        QTest::newRow("incomplete part: start over") << QByteArray(model_.left(5000)) << false << 2 << true;
        QTest::newRow("twice: the attempt ends") << QByteArray(model_.left(5000)) << true << 6 << false;
    }
    void rangeNotSatisfiable() {
        QFETCH(QByteArray, part);
        QFETCH(bool, alwaysRefuse);
        QFETCH(int, requests);
        QFETCH(bool, ok);
        standardManifest();
        QVERIFY(modelDownloaderWriteFile(pathOf(u"model.onnx.part"_s), part));
        service_->on("GET", kFiles + u"model.onnx"_s, [this, alwaysRefuse](const FakeRequest& request) {
            if (alwaysRefuse || request.hasHeader("Range"))
                return FakeReply::raw({}, "text/plain", 416).withHeader("Content-Range", "bytes */307205");
            return FakeReply::raw(model_, "application/octet-stream");
        });
        Run run;
        // Kept as a task and not awaited at once, because in the failing row it can end only after
        // the test has fired the waits; 2 * wait + 1 gives their 1, 3 and 5 seconds.
        QCoro::Task<bool> task = models().download([&run](double p) { run.progress << p; }, {});
        // Failed attempts wait 1, 3 and 5 s on the ticker.
        for (int wait = 0; wait < 3 && !ok; ++wait) QVERIFY(fireWait(2 * wait + 1));
        // A QCoro task cannot be copied, so it is moved into the helper.
        QCOMPARE(awaitTask(std::move(task)), ok);
        QCOMPARE(service_->countOf("GET", kFiles + u"model.onnx"_s), requests);
        if (ok)
            QVERIFY(installed());
        else
            QCOMPARE(models().lastError(), std::optional<QString>(u"模型文件下载失败：model.onnx"_s));
    }

    void threeFailuresWaitAndFail() {
        standardManifest();
        service_->on("GET", kFiles + u"model.onnx"_s, FakeReply::envelope(5000).withStatus(500));
        QCoro::Task<bool> task = models().download({}, {});
        // Three requests and three waits: the last failure is followed by its 5 seconds too before
        // the download gives up. Leaving out that third fire would keep the task from ending.
        for (int seconds : {1, 3, 5}) QVERIFY(fireWait(seconds));
        QVERIFY(!awaitTask(std::move(task)));
        QCOMPARE(models().lastError(), std::optional<QString>(u"模型文件下载失败：model.onnx"_s));
        QCOMPARE(logged(u"🔄 model.onnx 第 3 次失败，稍后重试..."_s), 1);
        QCOMPARE(logged(u"❌ 模型文件下载失败（已重试 3 次）: model.onnx"_s), 1);
        QCOMPARE(logged(u"⚠️ 下载 model.onnx 状态码: 500"_s), 3);
        // A failed download must release the busy state, or no further one could start.
        QVERIFY(!models().busy());
    }

    void cancelMidBodyKeepsThePart() {
        standardManifest();
        service_->on("GET", kFiles + u"model.onnx"_s,
                     FakeReply::raw(model_, "application/octet-stream").held(u"body"_s));
        QCoro::Task<bool> task = models().download({}, {});
        // Cancelling before the request has reached the service would test the other case, where
        // the cancel is seen before the entry begins.
        QTRY_COMPARE(service_->heldCount(u"body"_s), 1);
        models().cancel();
        service_->release(u"body"_s);
        // Ends without a ticker being fired, so a cancelled entry does not go into the retry
        // waits.
        QVERIFY(!awaitTask(std::move(task)));
        QCOMPARE(models().lastError(), std::optional<QString>(u"模型文件下载失败：model.onnx"_s));
        QVERIFY(!QFile::exists(pathOf(u"model.onnx"_s)));
        // The request to cancel is cleared when the download ends; left standing, it would stop
        // the next one at once.
        QVERIFY(!models().cancelRequested());
    }

    // A cancel seen before an entry (here the first, while the manifest was on its way) still
    // writes the version and is no failure.
    void cancelBeforeAnEntryWritesTheVersion() {
        standardManifest();
        // The same manifest as before, built by hand because manifest() offers no way to hold its
        // reply.
        Json data = Json::object();
        data["version"] = "2.1";
        data["files"] = Json::array({entry(u"model.onnx"_s, model_), entry(u"tokens.txt"_s, tokens_)});
        service_->on("GET", kInfo, FakeReply::envelope(1000, data).held(u"info"_s));
        QCoro::Task<bool> task = models().download({}, {});
        QTRY_COMPARE(service_->heldCount(u"info"_s), 1);
        models().cancel();
        service_->release(u"info"_s);
        QVERIFY(!awaitTask(std::move(task)));
        // The result is false but there is no error text, which lets a caller tell this cancel
        // from a failed download.
        QCOMPARE(models().lastError(), std::nullopt);
        QCOMPARE(modelDownloaderReadFile(pathOf(u"version.txt"_s)), QByteArray("2.1"));
        QCOMPARE(service_->countOf("GET", kFiles + u"model.onnx"_s), 0);
        QVERIFY(!models().cancelRequested());
    }

    void secondDownloadWhileBusy() {
        standardManifest();
        service_->on("GET", kInfo, FakeReply::envelope(1000, Json::object()).held(u"info"_s));
        QCoro::Task<bool> first = models().download({}, {});
        QTRY_COMPARE(service_->heldCount(u"info"_s), 1);
        // The second call comes back false while the first is still held. It must leave the first
        // one's busy state alone and set no error.
        QVERIFY(!awaitTask(models().download({}, {})));
        QVERIFY(models().busy());
        QCOMPARE(models().lastError(), std::nullopt);
        service_->release(u"info"_s);
        // The released manifest has no file list, so the first download fails as well; only its
        // end matters here.
        QVERIFY(!awaitTask(std::move(first)));
        QCOMPARE(service_->countOf("GET", kInfo), 1);
    }

    // The model entry lacks the url key altogether, while the tokens entry names a full address.
    // No route is registered for tokens.txt under kFiles, so a download that ignored the address
    // would fail.
    void entryWithoutUrlUsesTheServiceRoute() {
        Json model = entry(u"model.onnx"_s, model_);
        model.erase("url");
        Json tokens = entry(u"tokens.txt"_s, tokens_);
        tokens["url"] = json::str(service_->baseUrl() + u"/elsewhere/tokens"_s);
        manifest(Json::array({model, tokens}));
        service_->on("GET", kFiles + u"model.onnx"_s, serve(model_));
        service_->on("GET", u"/elsewhere/tokens"_s, serve(tokens_));
        QVERIFY(download().ok);
        QVERIFY(installed());
    }

    void readiness_data() {
        QTest::addColumn<qint64>("modelBytes");
        // -1 stands for no tokens file at all, as distinct from one that is too short.
        QTest::addColumn<qint64>("tokensBytes");
        QTest::addColumn<bool>("ready");
        // The least sizes are 1048576 bytes (1024 * 1024) for the model and 10 for the tokens, and
        // both bounds are inclusive.
        QTest::newRow("model a byte short") << qint64(1048575) << qint64(10) << false;
        QTest::newRow("both at their least") << qint64(1048576) << qint64(10) << true;
        QTest::newRow("tokens a byte short") << qint64(1048576) << qint64(9) << false;
        QTest::newRow("no tokens") << qint64(1048576) << qint64(-1) << false;
    }
    void readiness() {
        QFETCH(qint64, modelBytes);
        QFETCH(qint64, tokensBytes);
        QFETCH(bool, ready);
        // Filler bytes with no manifest and no md5 are enough, since readiness is decided by the
        // sizes on disk.
        QVERIFY(modelDownloaderWriteFile(pathOf(u"model.onnx"_s), QByteArray(modelBytes, 'm')));
        if (tokensBytes >= 0)
            QVERIFY(modelDownloaderWriteFile(pathOf(u"tokens.txt"_s), QByteArray(tokensBytes, 't')));
        QCOMPARE(models().isReady(), ready);
    }

    void clearing() {
        // Clearing an empty place counts as success and logs nothing.
        QVERIFY(models().clearLocalModels());  // nothing there
        QCOMPARE(log_->lines().size(), 0);
        // Four names belong to the downloader, the partial file among them, and each gives a log
        // line when removed. other.bin is foreign and must survive, so the folder cannot simply be
        // deleted whole.
        for (const char* name : {"model.onnx", "tokens.txt", "version.txt", "model.onnx.part", "other.bin"})
            QVERIFY(modelDownloaderWriteFile(pathOf(QString::fromLatin1(name)), "x"));
        QVERIFY(models().clearLocalModels());
        QCOMPARE(QDir(dir()).entryList(QDir::Files), QStringList{u"other.bin"_s});
        QCOMPARE(logged(u"🗑️ 已清理本地模型文件: "_s), 4);
    }
};

// The .moc include after this is needed because a class with Q_OBJECT is defined in a .cpp file.
MOSS_TEST(TestModelDownloader, unit)
#include "test_model_downloader.moc"
