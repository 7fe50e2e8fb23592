/*
 * Downloads a speech model from a locally started service into the model folder and compares the
 * result with the files placed there. The test has to start the service, sign in and set the
 * access token before it calls download(). Retry waits run on manual tickers, so the helper fires
 * them itself instead of letting real time pass, and it counts them. That count shows how often a
 * cut reply made the download go on.
 */
#include "core/foundation/net/http_service.h"
#include "core/recognition/model_downloader.h"
#include "support/await_task.h"
#include "support/fakes.h"
#include "support/manual_ticker.h"
#include "support/service_test_bed.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTest>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QString kModelDownloadE2ePhone = u"13600000098"_s;

// Creates missing folders first and returns true only when every byte was written.
bool modelDownloadE2eWriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A missing file reads as empty, which then fails the comparison with the expected content.
QByteArray modelDownloadE2eReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// The speech model download against the real local service: a filler model folder downloads,
// verifies and is ready, also when every file reply is cut off part-way.
class TestModelDownloadE2e : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> env_;
    std::optional<ManualTickerFactory> tickers_;
    // 1052897 bytes, which is more than twice the cut of 400000, so a cut download needs three
    // replies for this file.
    const QByteArray model_ = offsetBytes(1024 * 1024 + 4321);
    const QByteArray tokens_ = QByteArray("<blk> 0\n<unk> 1\n你 2\n好 3\n");

    void placeModel(const ServiceProcess& service) {
        const QString folder = QDir(service.dataDir()).filePath(u"models/sense-voice"_s);
        QVERIFY(modelDownloadE2eWriteFile(QDir(folder).filePath(u"model.onnx"_s), model_));
        QVERIFY(modelDownloadE2eWriteFile(QDir(folder).filePath(u"tokens.txt"_s), tokens_));
        QVERIFY(modelDownloadE2eWriteFile(QDir(folder).filePath(u"version.txt"_s), "2.1\n"));
    }
    // Runs one download, firing each retry wait as it comes.
    bool download(int* waits) {
        // Returns the downloader's answer, or false when no progress is seen within a wait.
        // `waits` is increased, not reset, so the caller starts it at zero.
        QCoro::Task<bool> task = ModelDownloader::instance().download({}, {});
        std::optional<bool> result;
        // Stores the answer where the loop can poll it, since waiting on the task directly would
        // leave nobody to fire the tickers. Task and target are parameters, not captures, because
        // a coroutine keeps its parameters but not the lambda's captures.
        auto run = [](QCoro::Task<bool> inner, std::optional<bool>& out) -> QCoro::Task<> {
            out = co_await std::move(inner);
        };
        QCoro::Task<> running = run(std::move(task), result);
        while (!result) {
            if (!QTest::qWaitFor([&] {
                    if (result) return true;
                    // Only tickers of at most five seconds count as retry waits; longer ones are
                    // left alone, so they neither end this wait nor get fired.
                    for (ManualTicker* ticker : tickers_->active())
                        if (ticker->period() <= std::chrono::seconds(5)) return true;
                    return false;
                }))
                return false;
            // One at a time: firing resumes the download, which may drop other tickers.
            for (ManualTicker* ticker : tickers_->active()) {
                if (ticker->period() > std::chrono::seconds(5)) continue;
                ++*waits;
                // Becomes null if the ticker is deleted, so the check after firing does not touch
                // a destroyed object.
                const QPointer<ManualTicker> fired(ticker);
                ticker->fire();
                // The wait resumes from the event loop; until then the ticker still runs.
                if (!QTest::qWaitFor([&] { return !fired || !fired->isActive(); })) return false;
                break;
            }
        }
        return *result;
    }

private slots:
    void init() {
        env_.emplace();
        tickers_.emplace();
    }
    void cleanup() {
        tickers_.reset();
        env_.reset();
    }

    void aFillerModelDownloadsAndIsReady_data() {
        QTest::addColumn<qint64>("cutAfter");
        // Zero means that replies are not cut: the service then starts without the extra argument.
        QTest::newRow("whole replies") << qint64(0);
        QTest::newRow("every reply cut after 400000 bytes") << qint64(400000);
    }
    void aFillerModelDownloadsAndIsReady() {
        QFETCH(qint64, cutAfter);
        ServiceTestBed service;
        ServiceOptions options;
        if (cutAfter > 0)
            options.arguments = {u"--cut-file-replies-after-bytes"_s, QString::number(cutAfter)};
        QVERIFY2(awaitTask(service.start(options)), qPrintable(service.output()));
        // Needs the running service; the token is handed to HttpService below.
        const QString token = service.signIn(kModelDownloadE2ePhone);
        QVERIFY(!token.isEmpty());
        ServiceProcessSettings settings(service);
        HttpService::accessTokenProvider = [token] { return std::optional<QString>(token); };
        placeModel(service);

        int waits = 0;
        QVERIFY(download(&waits));
        // The model arrives as 400000, 400000 and 252897 bytes, with a wait between each two. The
        // other two files are far below the cut and add no waits.
        QCOMPARE(waits, cutAfter > 0 ? 2 : 0);  // 400000 + 400000 + the rest
        const QDir dir(speechModelDirPath());
        // Comparing digests covers the order of the joined pieces as well as the size, and a
        // mismatch prints two short values.
        QCOMPARE(QCryptographicHash::hash(modelDownloadE2eReadFile(dir.filePath(u"model.onnx"_s)),
                                          QCryptographicHash::Md5),
                 QCryptographicHash::hash(model_, QCryptographicHash::Md5));
        QCOMPARE(modelDownloadE2eReadFile(dir.filePath(u"tokens.txt"_s)), tokens_);
        // The placed file ends with a line break, but the stored version does not.
        QCOMPARE(modelDownloadE2eReadFile(dir.filePath(u"version.txt"_s)), QByteArray("2.1"));
        QVERIFY(ModelDownloader::instance().isReady());
        awaitTask(service.stop());
    }
};

MOSS_TEST(TestModelDownloadE2e, e2e)
#include "test_model_download_e2e.moc"
