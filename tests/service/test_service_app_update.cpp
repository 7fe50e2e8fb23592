/*
 * Checks, over HTTP against a running service process, what the service answers to an update check
 * and to package downloads. One process is started before the first test and stopped after the
 * last; the cut-off test starts a second one of its own. The tests steer the answers through the
 * releases folder in the service's data directory: the package is written there once, while
 * latest.json is written as a test needs it and removed after each test and data row. Expected
 * sizes, hashes and bodies come from the same in-memory package bytes that were written to disk.
 */
#include "support/await_task.h"
#include "support/failure_wait.h"
#include "support/fakes.h"
#include "support/service_process.h"
#include "support/test_registry.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>

namespace {

// The version asked with, 1.13.10, is the baseline of the whole file: the rows of the version
// comparison are older or newer than it, and the literal no-update answers repeat it. Change them
// together.
const QString kCheckPath = QStringLiteral("/mosstally/api/app/update?platform=android&version=1.13.10");
// The name is not ASCII, so the tests also cover percent-encoding in the offered address and in
// the download path.
const QString kPackageName = QStringLiteral("青禾簿_v1.14.0.apk");

// Opening for writing does not create folders, so the parent path is made first. An existing file
// is replaced, a short write gives false, and the file is closed on return, before a request can
// ask for it.
bool serviceAppUpdateWriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Header names are compared without regard to case, as HTTP requires. A missing header gives an
// empty value, which is how the row without a range checks that no Content-Range was sent.
QByteArray serviceAppUpdateHeaderOf(const ServiceReply& reply, const QByteArray& name) {
    for (const auto& [key, value] : reply.headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

}  // namespace

// The update check and the package downloads of the local service: the release file
// releases/latest.json, read on every request, the version comparison, unusable release files,
// and packages served from releases/ with ranges and without a token.
class TestServiceAppUpdate : public QObject {
    Q_OBJECT

    ServiceProcess service_;
    // 102407 bytes, so the last byte has index 102406. The range rows, the size given as text and
    // the Content-Length check spell these numbers out and must follow a change here.
    QByteArray package_ = offsetBytes(100 * 1024 + 7);

    QString releases() const { return QDir(service_.dataDir()).filePath(QStringLiteral("releases")); }
    // Takes raw bytes so that a test can write content that is not JSON. A failed write returns
    // from this helper only; the calling test is marked failed but runs on.
    void writeRelease(const QByteArray& content) {
        QVERIFY(serviceAppUpdateWriteFile(QDir(releases()).filePath(QStringLiteral("latest.json")), content));
    }
    void writeRelease(const Json& content) { writeRelease(json::dumpBytes(content)); }
    // A usable release file whose hash and size match the package on disk. The version can be
    // chosen freely because the package name stays the same.
    Json release(const QString& version) const {
        Json file = Json::object();
        file["latest_version"] = json::str(version);
        file["download_url"] = json::str(kPackageName);
        file["file_md5"] = QCryptographicHash::hash(package_, QCryptographicHash::Md5).toHex().toStdString();
        file["file_size"] = package_.size();
        return file;
    }
    ServiceReply get(const QString& path, QList<QPair<QByteArray, QByteArray>> headers = {}) {
        return awaitTask(service_.send(path, QString(), std::move(headers)));
    }
    // Counts over all output since the process started, so a test has to compare against a count
    // taken before its request.
    int loggedUnusable() const {
        return int(service_.output().count(QStringLiteral("发布文件无法使用，按无更新答复")));
    }

private slots:
    void initTestCase() {
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        QVERIFY(serviceAppUpdateWriteFile(QDir(releases()).filePath(kPackageName), package_));
    }
    void cleanupTestCase() { awaitTask(service_.stop()); }
    // Runs after each data row too. Where no release file was written, the removal fails and the
    // result is ignored.
    void cleanup() { QFile::remove(QDir(releases()).filePath(QStringLiteral("latest.json"))); }

    void withoutReleaseFileThereIsNoUpdate() {
        const ServiceReply reply = get(kCheckPath);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.code(), 1000);
        QCOMPARE(json::dump(reply.data()),
                 QStringLiteral(R"({"has_update":false,"latest_version":"1.13.10"})"));
    }

    void newerReleaseIsOfferedWithItsPackageAddress() {
        Json file = release(QStringLiteral("1.14.0"));
        file["update_type"] = "force";
        file["changelog"] = "1. 账本共享\n2. 修复已知问题";
        file["release_time"] = "2026-12-20 10:00";
        writeRelease(file);
        const ServiceReply reply = get(kCheckPath);
        QCOMPARE(reply.code(), 1000);
        // The release file holds a bare file name; the answer is expected to carry a full address
        // with that name percent-encoded.
        const QString address = service_.baseUrl() + QStringLiteral("/mosstally/download/") +
                                QString::fromLatin1(QUrl::toPercentEncoding(kPackageName));
        Json expected = Json::object();
        expected["has_update"] = true;
        expected["latest_version"] = "1.14.0";
        expected["update_type"] = "force";
        expected["changelog"] = file["changelog"];
        expected["download_url"] = json::str(address);
        expected["file_md5"] = file["file_md5"];
        expected["file_size"] = package_.size();
        expected["release_time"] = "2026-12-20 10:00";
        QCOMPARE(json::dump(reply.data()), json::dump(expected));

        // The address answers with the package itself.
        const ServiceReply download = get(address.mid(service_.baseUrl().size()));
        QCOMPARE(download.status, 200);
        QCOMPARE(download.raw, package_);
    }

    void onlyANewerVersionIsAnUpdate_data() {
        QTest::addColumn<QString>("latest");
        QTest::addColumn<bool>("hasUpdate");
        QTest::newRow("same") << "1.13.10" << false;
        // Parts compare as numbers: 9 is below 10, although as text "9" sorts after "10" and would
        // be offered.
        QTest::newRow("older patch") << "1.13.9" << false;
        QTest::newRow("older minor, longer patch") << "1.12.99" << false;
        QTest::newRow("newer patch, numbers not text") << "1.13.11" << true;
        QTest::newRow("newer major") << "2.0" << true;
        QTest::newRow("with a suffix") << "1.14.0-beta" << true;
    }
    void onlyANewerVersionIsAnUpdate() {
        QFETCH(QString, latest);
        QFETCH(bool, hasUpdate);
        writeRelease(release(latest));
        const ServiceReply reply = get(kCheckPath);
        QCOMPARE(reply.data()["has_update"], Json(hasUpdate));
        // With a usable release file the answer names that file's version even when it is older:
        // 1.13.9 comes back with has_update false.
        QCOMPARE(reply.data()["latest_version"], json::str(latest));
    }

    void releaseFileIsReadOnEveryRequest() {
        QCOMPARE(get(kCheckPath).data()["has_update"], Json(false));
        writeRelease(release(QStringLiteral("1.14.0")));
        QCOMPARE(get(kCheckPath).data()["has_update"], Json(true));
        writeRelease(release(QStringLiteral("1.13.10")));
        QCOMPARE(get(kCheckPath).data()["has_update"], Json(false));
        QVERIFY(QFile::remove(QDir(releases()).filePath(QStringLiteral("latest.json"))));
        QCOMPARE(json::dump(get(kCheckPath).data()),
                 QStringLiteral(R"({"has_update":false,"latest_version":"1.13.10"})"));
    }

    void unusableReleaseFileIsLoggedAndMeansNoUpdate_data() {
        QTest::addColumn<QByteArray>("content");
        // Starts from a release that would be offered, 9.0.0, and changes one field, so only that
        // field can be the reason for no update. A null value removes the field instead of writing
        // null.
        const auto with = [this](const char* key, const Json& value) {
            Json file = release(QStringLiteral("9.0.0"));
            if (value.is_null())
                file.erase(key);
            else
                file[key] = value;
            return json::dumpBytes(file);
        };
        QTest::newRow("not JSON") << QByteArray("latest_version=9.0.0");
        QTest::newRow("an array") << QByteArray("[]");
        QTest::newRow("version a number") << with("latest_version", 9);
        QTest::newRow("version not a version") << with("latest_version", "最新版");
        QTest::newRow("no package") << with("download_url", nullptr);
        QTest::newRow("package outside the folder") << with("download_url", "../moss_service.sqlite");
        QTest::newRow("package an address") << with("download_url", "https://example.com/a.apk");
        QTest::newRow("package missing") << with("download_url", "青禾簿_v9.0.0.apk");
        // The right number in the wrong type: only the quotes make it unusable.
        QTest::newRow("size as text") << with("file_size", "102407");
        QTest::newRow("size below zero") << with("file_size", -1);
        QTest::newRow("changelog a list") << with("changelog", Json::array({"修复"}));
    }
    void unusableReleaseFileIsLoggedAndMeansNoUpdate() {
        QFETCH(QByteArray, content);
        writeRelease(content);
        const int before = loggedUnusable();
        const ServiceReply reply = get(kCheckPath);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.code(), 1000);
        QCOMPARE(json::dump(reply.data()),
                 QStringLiteral(R"({"has_update":false,"latest_version":"1.13.10"})"));
        // The log line comes from another process and may arrive after the reply, so the count is
        // polled.
        QTRY_COMPARE(loggedUnusable(), before + 1);
    }

    void packagesTakeOneRangeWithoutToken_data() {
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("from");
        QTest::addColumn<QByteArray>("contentRange");
        const QByteArray size = QByteArray::number(100 * 1024 + 7);
        QTest::newRow("whole") << QByteArray() << 200 << qint64(0) << QByteArray();
        QTest::newRow("continue from 60000")
            << QByteArray("bytes=60000-") << 206 << qint64(60000) << "bytes 60000-102406/" + size;
        QTest::newRow("last byte") << QByteArray("bytes=102406-") << 206 << qint64(102406)
                                   << "bytes 102406-102406/" + size;
        // 102407 is the first index past the end, so nothing is left to send and Content-Range
        // gives only the total size.
        QTest::newRow("at the end") << QByteArray("bytes=102407-") << 416 << qint64(0) << "bytes */" + size;
        QTest::newRow("past the end") << QByteArray("bytes=200000-") << 416 << qint64(0) << "bytes */" + size;
    }
    void packagesTakeOneRangeWithoutToken() {
        QFETCH(QByteArray, range);
        QFETCH(int, status);
        QFETCH(qint64, from);
        QFETCH(QByteArray, contentRange);
        QList<QPair<QByteArray, QByteArray>> headers;
        // The row without a range sends no Range header at all, not an empty one.
        if (!range.isEmpty()) headers.append({"Range", range});
        const ServiceReply reply = get(QStringLiteral("/mosstally/download/") +
                                           QString::fromLatin1(QUrl::toPercentEncoding(kPackageName)),
                                       headers);
        QCOMPARE(reply.status, status);
        QCOMPARE(serviceAppUpdateHeaderOf(reply, "Content-Range"), contentRange);
        if (status == 416) return;
        QCOMPARE(reply.contentType, QByteArray("application/vnd.android.package-archive"));
        QCOMPARE(reply.raw, package_.mid(from));
    }

    void onlyPackagesInTheFolderAreServed_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("unknown") << QStringLiteral("青禾簿_v0.1.apk");
        QTest::newRow("the release file") << QStringLiteral("latest.json");
        QTest::newRow("hidden") << QStringLiteral(".hidden.apk");
        QTest::newRow("up and out, encoded") << QStringLiteral("..%2Fmoss_service.sqlite");
        QTest::newRow("link out of the folder") << QStringLiteral("link.apk");
    }
    void onlyPackagesInTheFolderAreServed() {
        QFETCH(QString, name);
        // The hidden file, the link and the release file are put in place before the request, so
        // those rows do not ask for names that were never created. The link outlasts cleanup(),
        // and QFile::link() does not replace it on later rows.
        QVERIFY(
            serviceAppUpdateWriteFile(QDir(releases()).filePath(QStringLiteral(".hidden.apk")), "hidden"));
        QFile::link(QDir(service_.dataDir()).filePath(QStringLiteral("moss_service.sqlite")),
                    QDir(releases()).filePath(QStringLiteral("link.apk")));
        writeRelease(release(QStringLiteral("1.14.0")));
        const ServiceReply reply = get(QStringLiteral("/mosstally/download/") + name);
        QCOMPARE(reply.status, 404);
        QCOMPARE(reply.code(), 4001);
    }

    // The test-only option that breaks every file reply off half-way, as a failing network would.
    void cutOptionBreaksDownloadsOff() {
        // A process of its own, because the option is given at start and would also cut the
        // downloads of the other tests.
        ServiceProcess cutting;
        QVERIFY2(awaitTask(cutting.start({.arguments = {QStringLiteral("--cut-file-replies-after-bytes"),
                                                        QStringLiteral("40000")}})),
                 qPrintable(cutting.output()));
        QVERIFY(serviceAppUpdateWriteFile(QDir(cutting.dataDir()).filePath(QStringLiteral("releases/a.apk")),
                                          package_));
        // A plain socket shows the exact bytes received, including the header of a reply whose
        // body stops short.
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(QUrl(cutting.baseUrl()).port()));
        QVERIFY(socket.waitForConnected(5000));
        socket.write("GET /mosstally/download/a.apk HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QByteArray received;
        const QDeadlineTimer deadline(moss::testing::kFailureWait);
        // The request does not ask for the connection to be closed, so the loop ends early only if
        // the service closes it; the short waits let the deadline be checked in between.
        while (socket.state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired()) {
            socket.waitForReadyRead(100);
            received += socket.readAll();
        }
        // Picks up bytes that arrived together with the disconnect.
        received += socket.readAll();
        QVERIFY2(!deadline.hasExpired(), "the connection was not closed");
        // Steps over the four bytes of the blank line, so the body starts here.
        const qsizetype bodyAt = received.indexOf("\r\n\r\n") + 4;
        QVERIFY(received.startsWith("HTTP/1.1 200"));
        QVERIFY(received.left(bodyAt).contains("Content-Length: 102407"));
        // The header promises 102407 bytes, yet exactly the first 40000 arrive: the limit counts
        // body bytes, not the header.
        QCOMPARE(received.mid(bodyAt), package_.left(40000));
        awaitTask(cutting.stop());
    }
};

MOSS_TEST(TestServiceAppUpdate, e2e)
#include "test_service_app_update.moc"
