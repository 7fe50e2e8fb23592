/*
 * Drives the download functions against a local fake service and looks at three things: the file
 * on disk, the requests the service saw and the text of the thrown error. Most tests register a
 * handler for one path, await fetchToPrivateCopy and compare the result with a shared block of
 * bytes. The stall test works with manual tickers, so no real time has to pass, and the save-as
 * test replaces the file picker and the reveal hook. Each test gets a new environment, service and
 * settings from init().
 */
#include "base/app_error.h"
#include "base/app_paths.h"
#include "base/seam.h"
#include "core/foundation/files/file_opener.h"
#include "core/foundation/files/remote_files.h"
#include "core/foundation/files/temp_files.h"
#include "core/foundation/net/http_service.h"
#include "support/await_task.h"
#include "support/device_fakes.h"
#include "support/fake_service.h"
#include "support/manual_ticker.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

const QString kFilePath = QStringLiteral("/mosstally/attachment/file/7");

// A file that cannot be opened reads as empty, which then fails the comparison with the non-empty
// expected bytes.
QByteArray remoteFilesReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Serves `bytes` whole, or from a "Range" offset with 206.
FakeService::Handler serveFile(QByteArray bytes) {
    // The handler holds its own copy of the bytes, so it may outlive the caller's array.
    return [bytes](const FakeRequest& request) {
        const QByteArray range = request.header("Range");
        if (range.isEmpty()) return FakeReply::raw(bytes, "application/pdf");
        // Cuts the offset out of the open-ended form: "bytes=200000-" has 13 characters, so mid(6,
        // 6) gives "200000". A range with an end would not parse here.
        const qint64 from = range.mid(6, range.size() - 7).toLongLong();
        // Content-Range names the last byte inclusively, hence size - 1: for 716803 bytes from
        // 200000 it reads "bytes 200000-716802/716803".
        return FakeReply::raw(bytes.mid(from), "application/pdf", 206)
            .withHeader("Content-Range", "bytes " + QByteArray::number(from) + '-' +
                                             QByteArray::number(bytes.size() - 1) + '/' +
                                             QByteArray::number(bytes.size()));
    };
}

}  // namespace

// The one download road: a service path or a trusted address, the token only to the service, 200
// (206 when a cut transfer continues) and no redirect, streamed to a file put in place whole.
class TestRemoteFiles : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> env_;
    std::optional<FakeService> service_;
    std::optional<FakeServiceSettings> settings_;
    std::optional<ManualTickerFactory> tickers_;
    // 716803 bytes: large enough to arrive in several pieces, and the odd 3 bytes at the end show
    // whether a short last piece is written too.
    QByteArray bytes_ = offsetBytes(700 * 1024 + 3);

    // The private folder holds only finished files.
    QStringList privateFiles() const { return QDir(privateTempDir()).entryList(QDir::Files); }

private slots:
    // Runs before each test and each data row. The settings are built from the service, so the
    // service must exist first.
    void init() {
        env_.emplace();
        service_.emplace();
        settings_.emplace(*service_);
        tickers_.emplace();
        HttpService::accessTokenProvider = [] { return QStringLiteral("tok"); };
    }
    // Destroys in reverse order, so that the settings are gone before the service they were built
    // from.
    void cleanup() {
        tickers_.reset();
        settings_.reset();
        service_.reset();
        env_.reset();
    }

    void servicePathIsStreamedToAPrivateCopyWithTheToken() {
        service_->on("GET", kFilePath, serveFile(bytes_));
        QList<qint64> progress;
        const QString path = awaitTask(fetchToPrivateCopy(
            kFilePath, QStringLiteral("合同 2026.pdf"), {.progress = [&progress](qint64 have) { progress << have; }}));
        QCOMPARE(path, QDir(privateTempDir()).filePath(QStringLiteral("合同 2026.pdf")));
        QCOMPARE(remoteFilesReadFile(path), bytes_);
        QCOMPARE(privateFiles(), QStringList{QStringLiteral("合同 2026.pdf")});
        // More than one report shows that the body was handled in pieces; the reports are running
        // totals, so the last one equals the full size.
        QVERIFY(progress.size() > 1);
        QCOMPARE(progress.last(), bytes_.size());
        const QList<FakeRequest> requests = service_->requestsTo(kFilePath);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().header("Authorization"), QByteArray("Bearer tok"));
    }

    // Another port of the service's host is trusted for content, but it never gets the token.
    void trustedAddressGetsNoToken() {
        // A second fake service has its own port. The token provider still returns "tok", so a
        // missing Authorization header is the downloader's decision and not a lack of token.
        FakeService other;
        other.on("GET", QStringLiteral("/media/a.pdf"), serveFile(bytes_));
        const QString path =
            awaitTask(fetchToPrivateCopy(other.baseUrl() + QStringLiteral("/media/a.pdf"), QStringLiteral("a.pdf")));
        QCOMPARE(remoteFilesReadFile(path), bytes_);
        QCOMPARE(other.requests().size(), 1);
        QVERIFY(other.requests().first().header("Authorization").isEmpty());
    }

    void untrustedAddressesAreRefusedWithoutARequest_data() {
        QTest::addColumn<QString>("source");
        QTest::newRow("another host") << QStringLiteral("https://example.com/a.pdf");
        // Starts with a slash like a service path but names another host, so a test for a leading
        // slash alone would let it through.
        QTest::newRow("scheme-relative") << QStringLiteral("//example.com/a.pdf");
        QTest::newRow("no path") << QStringLiteral("a.pdf");
        // A local file must not be readable through the download road.
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd");
    }
    void untrustedAddressesAreRefusedWithoutARequest() {
        QFETCH(QString, source);
        const QString error = thrownText([&] { awaitTask(fetchToPrivateCopy(source, QStringLiteral("a.pdf"))); });
        QVERIFY2(error.contains(u"文件地址不在服务主机上"), qPrintable(error));
        QVERIFY(service_->requests().isEmpty());
    }

    void otherStatusesAndRedirectsFailLeavingNothing_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("redirect, not followed") << 302;
        // No Range was sent, so accepting this 206 would store a fragment as if it were the whole
        // file.
        QTest::newRow("a part nobody asked for") << 206;
        QTest::newRow("not found") << 404;
        QTest::newRow("server error") << 503;
    }
    void otherStatusesAndRedirectsFailLeavingNothing() {
        QFETCH(int, status);
        // Location is sent with all four statuses. The error must name the status itself, such as
        // "HTTP 302", which shows that the redirect ended the download.
        service_->on("GET", kFilePath,
                     FakeReply::raw("moved", "text/plain", status).withHeader("Location", "https://elsewhere/a.pdf"));
        const QString error = thrownText([] { awaitTask(fetchToPrivateCopy(kFilePath, QStringLiteral("a.pdf"))); });
        QCOMPARE(error, QStringLiteral("下载未成功：HTTP %1").arg(status));
        QCOMPARE(service_->requests().size(), 1);
        QVERIFY(privateFiles().isEmpty());
    }

    void sizeCapStopsTheTransfer() {
        service_->on("GET", kFilePath, serveFile(bytes_));
        const QString error = thrownText([this] {
            // The cap is one byte below the real size, 716802 against 716803, so it tests the
            // boundary itself.
            awaitTask(fetchToPrivateCopy(kFilePath, QStringLiteral("a.pdf"), {.maxBytes = bytes_.size() - 1}));
        });
        QVERIFY2(error.startsWith(u"文件过大"), qPrintable(error));
        QVERIFY(privateFiles().isEmpty());
    }

    // A body that stalls half-way is continued from the bytes on disk with "Range".
    void cutTransferContinuesWithARange() {
        int calls = 0;
        // The first reply announces 716803 bytes but delivers 200000, which leaves the client
        // waiting for the rest; later calls honour the Range header.
        service_->on("GET", kFilePath, [this, &calls](const FakeRequest& request) {
            if (++calls == 1)
                return FakeReply::raw(bytes_.left(200000), "application/pdf")
                    .withHeader("Content-Length", QByteArray::number(bytes_.size()));
            return serveFile(bytes_)(request);
        });
        qint64 seen = 0;
        // The task is started but not awaited yet, so that the test can act in the middle of the
        // transfer.
        auto task = fetchToPrivateCopy(kFilePath, QStringLiteral("a.pdf"), {.progress = [&seen](qint64 have) { seen = have; }});
        // Wait until all 200000 bytes are in before the tickers fire; an earlier cut would
        // continue from a smaller offset and break the Range check below.
        QTRY_COMPARE(seen, 200000);
        tickers_->fireAll();
        const QString path = awaitTask(std::move(task));
        QCOMPARE(remoteFilesReadFile(path), bytes_);
        const QList<FakeRequest> requests = service_->requestsTo(kFilePath);
        QCOMPARE(requests.size(), 2);
        // Bytes 0 to 199999 are already on disk, so the next one wanted is number 200000.
        QCOMPARE(requests.last().header("Range"), QByteArray("bytes=200000-"));
    }

    // A new copy replaces an earlier one only once it is whole.
    void failedTransferKeepsTheEarlierCopy() {
        service_->on("GET", kFilePath, serveFile(bytes_));
        const QString path = awaitTask(fetchToPrivateCopy(kFilePath, QStringLiteral("a.pdf")));
        // Registering the same path again replaces the handler, so the second download meets the
        // 404.
        service_->on("GET", kFilePath, FakeReply::raw("gone", "text/plain", 404));
        QVERIFY(!thrownText([] { awaitTask(fetchToPrivateCopy(kFilePath, QStringLiteral("a.pdf"))); }).isEmpty());
        QCOMPARE(remoteFilesReadFile(path), bytes_);
        QCOMPARE(privateFiles(), QStringList{QStringLiteral("a.pdf")});
    }

    void saveAsAsksWhereThenRevealsTheFile() {
        service_->on("GET", kFilePath, serveFile(bytes_));
        FakeFilePicker picker;
        ScopedOverride<FilePicker> usePicker(picker);
        QStringList revealed;
        // The hook is a plain variable, so its old value is kept here and put back by hand after
        // the second save.
        const DesktopFileAction previous = acctDesktopRevealInFolder;
        acctDesktopRevealInFolder = [&revealed](QString path) -> QCoro::Task<bool> {
            revealed << path;
            co_return true;
        };
        // Cancelled: nothing is fetched.
        QCOMPARE(awaitTask(saveRemoteFileAs(kFilePath, QStringLiteral("总账/2026.xlsx"))), std::optional<QString>());
        // The slash in the proposed name becomes an underscore; otherwise "总账/2026.xlsx" would
        // point into a subfolder.
        QCOMPARE(picker.suggested, QDir(AppPaths::instance().downloadsDir()).filePath(QStringLiteral("总账_2026.xlsx")));
        QVERIFY(service_->requests().isEmpty());

        picker.saveAs = QDir(env_->home().path()).filePath(QStringLiteral("总账.xlsx"));
        // The chosen path lies outside the private folder and is returned unchanged.
        QCOMPARE(awaitTask(saveRemoteFileAs(kFilePath, QStringLiteral("总账.xlsx"))), picker.saveAs);
        acctDesktopRevealInFolder = previous;
        QCOMPARE(remoteFilesReadFile(*picker.saveAs), bytes_);
        QCOMPARE(revealed, QStringList{*picker.saveAs});
        // No partial file is left beside it.
        QCOMPARE(QDir(env_->home().path()).entryList({QStringLiteral("*.part")}, QDir::Files), QStringList());
    }
};

MOSS_TEST(TestRemoteFiles, unit)
#include "test_remote_files.moc"
