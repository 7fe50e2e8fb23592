#include "core/foundation/net/http_service.h"
#include "core/foundation/net/trusted_remote_asset.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/test_registry.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QTest>

namespace {

// Set in the child's environment: childRun then does its part instead of skipping.
const char* const kChildVariable = "MOSS_NETWORK_SHUTDOWN_CHILD";

QByteArray networkShutdownPngBytes() {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}  // namespace

// What happens when the application quits after it has talked to the service over TLS: the
// network threads must wind down while the application object still exists. Qt otherwise closes
// their kept-alive TLS connections after it has gone and prints "QObject::connect(QObject,
// Unknown): invalid nullptr parameter" on every quit. Only a process of its own can show the end
// of an application, so the test runs this class once more as a child.
class TestNetworkShutdown : public QObject {
    Q_OBJECT

private slots:
    void quitsWithoutWarnings() {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("TestNetworkShutdown"), QStringLiteral("childRun")});
        QVERIFY(child.waitForStarted());
        QVERIFY(child.waitForFinished(60000));
        const QString output = QString::fromUtf8(child.readAll());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output));
        // The child did talk to the service (it did not skip).
        QVERIFY2(output.contains(QStringLiteral("PASS   : TestNetworkShutdown::childRun")),
                 qPrintable(output));
        QVERIFY2(!output.contains(QStringLiteral("invalid nullptr parameter")), qPrintable(output));
        QVERIFY2(!output.contains(QStringLiteral("QObject::")), qPrintable(output));
    }

    // The child's part: a JSON request and a picture over TLS, each through its shared manager,
    // whose connections stay open as the process ends.
    void childRun() {
        if (qEnvironmentVariableIsEmpty(kChildVariable)) QSKIP("the child process of quitsWithoutWarnings");
        // Left alive for the rest of the process, as the service is when a user quits: the kept
        // connections are still open when the application ends.
        auto* service = new FakeService(FakeService::Options{.tls = true});
        new FakeServiceSettings(*service);
        service->on("GET", QStringLiteral("/mosstally/api/check_phone/13800138000"),
                    FakeReply::envelope(1000, {{"registered", true}}));
        service->on("GET", QStringLiteral("/files/a.png"),
                    FakeReply::raw(networkShutdownPngBytes(), "image/png"));
        const HttpReply reply =
            awaitTask(HttpService::get(QStringLiteral("/mosstally/api/check_phone/13800138000")));
        QCOMPARE(reply.statusCode, 200);
        const QImage image =
            awaitTask(loadTrustedRemoteImage(service->baseUrl() + QStringLiteral("/files/a.png")));
        QCOMPARE(image.size(), QSize(4, 4));
    }
};

MOSS_TEST(TestNetworkShutdown, unit)
#include "test_network_shutdown.moc"
