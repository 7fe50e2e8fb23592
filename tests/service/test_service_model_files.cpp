/*
 * Puts files into the models/sense-voice folder of a running service's data directory and checks
 * over HTTP what the manifest and the file route answer. The slots share one service and one
 * folder, and Qt Test runs them in the order they are declared. The empty-folder slot therefore
 * has to come first, and the slot on refused names needs the hidden file, the link, the subfolder
 * and the version file that the manifest slot leaves behind. Cut replies are tested on a separate
 * service.
 */
#include "support/await_task.h"
#include "support/failure_wait.h"
#include "support/fakes.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

const QString kServiceModelFilesInfo = u"/mosstally/api/model/info"_s;
const QString kFiles = u"/mosstally/models/sense-voice/"_s;

// Makes missing parent folders first, so the first write also creates the model folder. WriteOnly
// empties a file that is already there, and a short write counts as a failure.
bool serviceModelFilesWriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Takes the first header whose name matches in any case. A missing header gives an empty value,
// the result that the row without a range expects for Content-Range.
QByteArray serviceModelFilesHeaderOf(const ServiceReply& reply, const QByteArray& name) {
    for (const auto& [key, value] : reply.headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

std::string md5Hex(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toStdString();
}

}  // namespace

// The speech model files of the local service: the manifest of what the operator placed in
// models/sense-voice/ (sizes, digests, version) and the open file route with its ranges.
class TestServiceModelFiles : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    QString token_;
    // 1048589 bytes, at offsets 0 to 1048588. The manifest's size and the range rows repeat these
    // numbers, so they have to change together.
    const QByteArray model_ = offsetBytes(1024 * 1024 + 13);
    const QByteArray tokens_ = QByteArray("<unk> 0\n你 1\n好 2\n");

    QString folder() const { return QDir(service_.dataDir()).filePath(u"models/sense-voice"_s); }
    QString pathOf(const QString& name) const { return QDir(folder()).filePath(name); }
    ServiceReply info(const QString& token) { return awaitTask(service_.get(kServiceModelFilesInfo, token)); }
    ServiceReply file(const QString& name, QList<QPair<QByteArray, QByteArray>> headers = {}) {
        return awaitTask(service_.send(kFiles + name, QString(), std::move(headers)));
    }

private slots:
    void initTestCase() {
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        token_ = service_.signIn(u"13600000097"_s);
        QVERIFY(!token_.isEmpty());
    }
    void cleanupTestCase() { awaitTask(service_.stop()); }

    void withoutAFolderNoFiles() {
        QCOMPARE(info(QString()).status, 401);
        const ServiceReply reply = info(token_);
        QCOMPARE(reply.code(), 1000);
        QCOMPARE(json::dump(reply.data()), uR"({"version":"1.0","files":[]})"_s);
    }

    void theManifestListsTheFolder() {
        QVERIFY(serviceModelFilesWriteFile(pathOf(u"tokens.txt"_s), tokens_));
        QVERIFY(serviceModelFilesWriteFile(pathOf(u"model.onnx"_s), model_));
        QVERIFY(serviceModelFilesWriteFile(pathOf(u".hidden"_s), "x"));
        // Only the first line counts, without the spaces around it: this gives version 2.1.
        QVERIFY(serviceModelFilesWriteFile(pathOf(u"version.txt"_s), "  2.1 \nsecond line\n"));
        QVERIFY(
            QFile::link(QDir(service_.dataDir()).filePath(u"moss_service.sqlite"_s), pathOf(u"out.bin"_s)));
        QDir().mkpath(pathOf(u"sub"_s));
        const ServiceReply reply = info(token_);
        QCOMPARE(reply.code(), 1000);
        // The digests and the size of tokens.txt are filled in below. Size counts bytes, not
        // characters: the two Chinese characters take three each in UTF-8, so tokens.txt has 20.
        Json expected = Json::parse(R"({"version":"2.1","files":[
            {"name":"model.onnx","url":"","size":1048589,"md5":""},
            {"name":"tokens.txt","url":"","size":0,"md5":""}]})");
        expected["files"][0]["md5"] = md5Hex(model_);
        expected["files"][1]["size"] = tokens_.size();
        expected["files"][1]["md5"] = md5Hex(tokens_);
        QCOMPARE(json::dump(reply.data()), json::dump(expected));

        // A changed file gets a new digest, also when its size stays.
        QByteArray changed = tokens_;
        changed[0] = '[';
        QVERIFY(serviceModelFilesWriteFile(pathOf(u"tokens.txt"_s), changed));
        QFile touched(pathOf(u"tokens.txt"_s));
        QVERIFY(touched.open(QIODevice::ReadWrite));
        // Moves the modification time clearly past that of the first write; two writes close
        // together could otherwise carry the same time on a file system with coarse timestamps.
        // The file is opened with ReadWrite because WriteOnly would empty it.
        QVERIFY(
            touched.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
        touched.close();
        const Json files = info(token_).data()["files"];
        QCOMPARE(files[1]["md5"].get<std::string>(), md5Hex(changed));
        QVERIFY(serviceModelFilesWriteFile(pathOf(u"tokens.txt"_s), tokens_));
    }

    void filesTakeOneRangeWithoutToken_data() {
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("from");
        QTest::addColumn<QByteArray>("contentRange");
        const QByteArray size = QByteArray::number(1024 * 1024 + 13);
        QTest::newRow("whole") << QByteArray() << 200 << qint64(0) << QByteArray();
        QTest::newRow("resume") << QByteArray("bytes=600000-") << 206 << qint64(600000)
                                << "bytes 600000-1048588/" + size;
        // The size itself is the first offset with no byte behind it.
        QTest::newRow("past the end")
            << QByteArray("bytes=1048589-") << 416 << qint64(0) << "bytes */" + size;
    }
    void filesTakeOneRangeWithoutToken() {
        QFETCH(QByteArray, range);
        QFETCH(int, status);
        QFETCH(qint64, from);
        QFETCH(QByteArray, contentRange);
        QVERIFY(serviceModelFilesWriteFile(pathOf(u"model.onnx"_s), model_));
        QList<QPair<QByteArray, QByteArray>> headers;
        if (!range.isEmpty()) headers.append({"Range", range});
        const ServiceReply reply = file(u"model.onnx"_s, headers);
        QCOMPARE(reply.status, status);
        QCOMPARE(serviceModelFilesHeaderOf(reply, "Content-Range"), contentRange);
        if (status == 416) return;
        QCOMPARE(reply.contentType, QByteArray("application/octet-stream"));
        // From 600000 this leaves 448589 bytes; from 0 it is the whole file.
        QCOMPARE(reply.raw, model_.mid(from));
    }

    void onlyPlainFilesOfTheFolderAreServed_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("unknown") << u"missing.onnx"_s;
        QTest::newRow("hidden") << u".hidden"_s;
        QTest::newRow("the version file") << u"version.txt"_s;
        QTest::newRow("link out of the folder") << u"out.bin"_s;
        QTest::newRow("a folder") << u"sub"_s;
        // Two levels up from models/sense-voice is the data directory, where the database lies.
        // The encoded slashes keep the name a single path segment until it is decoded.
        QTest::newRow("up and out, encoded") << u"..%2F..%2Fmoss_service.sqlite"_s;
    }
    void onlyPlainFilesOfTheFolderAreServed() {
        QFETCH(QString, name);
        // exists() follows the link and is false when its target is gone, so isSymLink() is asked
        // as well. Without the link its row would get a 404 merely because nothing is there.
        QVERIFY(QFileInfo::exists(pathOf(u"out.bin"_s)) || QFileInfo(pathOf(u"out.bin"_s)).isSymLink());
        const ServiceReply reply = file(name);
        QCOMPARE(reply.status, 404);
        QCOMPARE(reply.code(), 4001);
    }

    // The test-only cut breaks these replies too, as a failing network would.
    void cutOptionBreaksModelFilesOff() {
        ServiceProcess cutting;
        QVERIFY2(awaitTask(cutting.start({.arguments = {u"--cut-file-replies-after-bytes"_s, u"40000"_s}})),
                 qPrintable(cutting.output()));
        QVERIFY(serviceModelFilesWriteFile(
            QDir(cutting.dataDir()).filePath(u"models/sense-voice/model.onnx"_s), model_));
        QTcpSocket socket;
        socket.connectToHost(u"127.0.0.1"_s, quint16(QUrl(cutting.baseUrl()).port()));
        QVERIFY(socket.waitForConnected(5000));
        // The request does not ask for the connection to be closed, and HTTP/1.1 keeps it open by
        // default, so the close awaited below is the sign of the cut.
        socket.write("GET /mosstally/models/sense-voice/model.onnx HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QByteArray received;
        const QDeadlineTimer deadline(moss::testing::kFailureWait);
        while (socket.state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired()) {
            socket.waitForReadyRead(100);
            received += socket.readAll();
        }
        // Bytes that came in together with the close may still be in the buffer.
        received += socket.readAll();
        QVERIFY2(!deadline.hasExpired(), "the connection was not closed");
        const qsizetype bodyAt = received.indexOf("\r\n\r\n") + 4;
        QVERIFY(received.startsWith("HTTP/1.1 200"));
        // The status line said 200 before the break, and the limit counts body bytes only: 40000
        // of 1048589 arrive after the headers.
        QCOMPARE(received.mid(bodyAt), model_.left(40000));
        awaitTask(cutting.stop());
    }
};

MOSS_TEST(TestServiceModelFiles, e2e)
#include "test_service_model_files.moc"
