/*
 * Runs the image view against a fake HTTP service and follows an address from refusal or download
 * to what is shown. `init` builds the environment, log capture, service and settings afresh, and
 * `cleanup` takes them down in reverse. The tests then compare three records: the service's
 * request list, the errors kept by `ErrorWitness`, and the labels found by object name inside the
 * view. The last test needs no view and checks only the arithmetic that fits a picture into its
 * box.
 */
#include "base/json_util.h"
#include "core/foundation/net/http_service.h"
#include "core/foundation/net/trusted_remote_asset.h"
#include "support/fake_service.h"
#include "support/test_environment.h"
#include "support/test_registry.h"
#include "ui/kit/trusted_network_image.h"
#include "ui/shell/main_app.h"

#include <QBuffer>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// The buffer writes straight into `bytes`, so the array holds the encoded picture once `save`
// returns.
QByteArray pngBytes(QSize size, QColor color) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Records what the error builder was given and builds a label that says so.
struct ErrorWitness {
    // Both lists grow by one entry per call, so their length is also the number of times the
    // builder ran, and an empty list means it never did.
    QStringList errors;
    QStringList stacks;

    // The lambda keeps a pointer to this witness, so the witness has to outlive any view that may
    // still call it. The tests declare it before the view for that reason.
    ImageErrorBuilder builder() {
        return [this](const QString& error, const QString& stack) -> QWidget* {
            errors << error;
            stacks << stack;
            auto* label = new QLabel(QStringLiteral("图片加载失败"));
            label->setObjectName(QStringLiteral("imageError"));
            return label;
        };
    }
};

// Made without a parent: the tests find it with `findChild` on the view, which works only once the
// view has taken it in as a child.
QWidget* loadingLabel() {
    auto* label = new QLabel(QStringLiteral("加载中"));
    label->setObjectName(QStringLiteral("imageLoading"));
    return label;
}

}  // namespace

class TestTrustedNetworkImage : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> env_;
    std::optional<LogCapture> log_;
    std::optional<FakeService> service_;
    std::optional<FakeServiceSettings> settings_;

    // Usable only between `init` and `cleanup`, while `service_` holds a value.
    QString address(const QString& path) const { return service_->baseUrl() + path; }

private slots:
    void initTestCase() { MainApp::applyApplicationSettings(*qApp); }
    // Qt runs this before each test function and each data row, so the request and log counts
    // below start from a new service and a new capture.
    void init() {
        env_.emplace();
        log_.emplace();
        service_.emplace();
        settings_.emplace(*service_);
        service_->on("GET", QStringLiteral("/files/green.png"),
                     FakeReply::raw(pngBytes({40, 20}, Qt::green), "image/png"));
    }
    void cleanup() {
        // The settings were built from `*service_`, so they go before the service does.
        settings_.reset();
        service_.reset();
        log_.reset();
        env_.reset();
    }

    // `host` is what the log record should name: lower case and without the port for the first
    // row, empty for addresses that have no host.
    void untrustedAddressFetchesNothing_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("host");
        QTest::newRow("another host") << "https://Evil.cn:8080/files/green.png"
                                      << "evil.cn";
        QTest::newRow("a relative path") << "/files/green.png"
                                         << "";
        QTest::newRow("a local file") << "/home/user/a.png"
                                      << "";
        // Refused although it names the local host, and that host is still logged.
        QTest::newRow("scheme in capitals") << "HTTP://127.0.0.1/files/green.png"
                                            << "127.0.0.1";
    }
    void untrustedAddressFetchesNothing() {
        QFETCH(QString, url);
        QFETCH(QString, host);
        ErrorWitness witness;
        TrustedNetworkImage image(url, witness.builder(), {.loadingBuilder = loadingLabel});
        // Read right after the constructor with no event loop in between, so the refusal has to be
        // reported during construction.
        QCOMPARE(witness.errors, QStringList{QStringLiteral("untrusted-host")});
        // One entry holding an empty string: the builder was called once and given no stack.
        QCOMPARE(witness.stacks, QStringList{QString()});
        QCOMPARE(image.error(), QStringLiteral("untrusted-host"));
        QVERIFY(image.findChild<QLabel*>(QStringLiteral("imageError")));
        QVERIFY(!image.findChild<QLabel*>(QStringLiteral("imageLoading")));
        // Give a request every chance to go out.
        QCoreApplication::processEvents();
        QVERIFY(service_->requests().isEmpty());

        const QStringList lines =
            log_->linesContaining(QStringLiteral("远程图片地址不在可信主机白名单内，已跳过加载"));
        QCOMPARE(lines.size(), 1);
        const Json record = json::parse(lines.first()).value_or(Json());
        QCOMPARE(json::text(record["level"]), QStringLiteral("WARN"));
        QCOMPARE(json::text(record["logger"]), QStringLiteral("system"));
        QCOMPARE(json::text(record["host"]), host);
    }

    void trustedAddressLoadsAndPaints() {
        // Set before the view exists, because the request's Authorization header is expected to
        // carry this token.
        HttpService::accessTokenProvider = [] { return std::optional<QString>(QStringLiteral("tok-1")); };
        ErrorWitness witness;
        TrustedNetworkImage image(
            QStringLiteral("  ") + address(QStringLiteral("/files/green.png")), witness.builder(),
            {.width = 100, .height = 100, .fit = ImageFit::contain, .loadingBuilder = loadingLabel});
        // Attached after construction, so it counts the signal only if loading finishes later,
        // from the event loop.
        QSignalSpy loaded(&image, &TrustedNetworkImage::loaded);
        QVERIFY(image.findChild<QLabel*>(QStringLiteral("imageLoading")));
        QTRY_COMPARE(loaded.size(), 1);
        QCOMPARE(image.image().size(), QSize(40, 20));
        // Polled, since the label may outlive the `loaded` signal by a turn of the event loop.
        QTRY_VERIFY(!image.findChild<QLabel*>(QStringLiteral("imageLoading")));
        QVERIFY(witness.errors.isEmpty());
        QCOMPARE(service_->requests().size(), 1);
        QCOMPARE(service_->requests().first().header("Authorization"), QByteArray("Bearer tok-1"));

        // Fitted whole: 100 x 50 in the middle of the 100 x 100 box.
        QCOMPARE(image.size(), QSize(100, 100));
        const QImage shot = image.grab().toImage();
        // The scale is the smaller of 100/40 and 100/20, so 2.5. The picture covers y from 25 to
        // 75: row 50 is inside it and row 10 is in the empty band above.
        QCOMPARE(shot.pixelColor(50, 50), QColor(Qt::green));
        QVERIFY(shot.pixelColor(50, 10) != QColor(Qt::green));

        // A second view of the same address shows the kept picture at once.
        TrustedNetworkImage again(address(QStringLiteral("/files/green.png")), witness.builder(),
                                  {.loadingBuilder = loadingLabel});
        // The first address had two leading blanks and this one has none, yet both lead to the
        // same kept picture.
        QCOMPARE(again.image().size(), QSize(40, 20));
        QVERIFY(!again.findChild<QLabel*>(QStringLiteral("imageLoading")));
        // With no width or height given, the view asks for the picture's own size.
        QCOMPARE(again.sizeHint(), QSize(40, 20));
        QCoreApplication::processEvents();
        QCOMPARE(service_->requests().size(), 1);
    }

    void failedLoadShowsTheErrorBuilder() {
        service_->on("GET", QStringLiteral("/files/gone.png"), FakeReply::json({{"code", 4004}}, 404));
        ErrorWitness witness;
        TrustedNetworkImage image(address(QStringLiteral("/files/gone.png")), witness.builder(),
                                  {.loadingBuilder = loadingLabel});
        QSignalSpy failed(&image, &TrustedNetworkImage::failed);
        QTRY_COMPARE(failed.size(), 1);
        // The message carries the HTTP status, not the 4004 in the reply's body.
        QCOMPARE(witness.errors, QStringList{QStringLiteral("图片下载失败（HTTP 404）")});
        QVERIFY(image.image().isNull());
        QTRY_VERIFY(!image.findChild<QLabel*>(QStringLiteral("imageLoading")));
        QVERIFY(image.findChild<QLabel*>(QStringLiteral("imageError")));
    }

    // A view closed while its picture is on the way is left alone when the picture arrives.
    void closedWhileLoading() {
        ErrorWitness witness;
        auto* image = new TrustedNetworkImage(address(QStringLiteral("/files/green.png")), witness.builder());
        // Connected before the event loop gets a chance to run, so the request is counted even
        // though the view is deleted on the next line.
        QSignalSpy received(&*service_, &FakeService::requestReceived);
        delete image;
        QTRY_COMPARE(received.size(), 1);
        // The download outlives the view and is still kept. Waiting for that proves the picture
        // has arrived, so the empty error list below is not just read too early.
        QTRY_VERIFY(cachedTrustedRemoteImage(address(QStringLiteral("/files/green.png"))).has_value());
        QVERIFY(witness.errors.isEmpty());
    }

    void fittedRects_data() {
        QTest::addColumn<int>("fit");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<QRectF>("rect");
        // A 40 x 20 picture in a 100 x 100 box.
        QTest::newRow("contain") << int(ImageFit::contain) << int(Qt::AlignCenter) << QRectF(0, 25, 100, 50);
        // Cover takes the larger scale, 100/20 = 5, giving 200 x 100. Centred, x is (100 - 200) /
        // 2 = -50, so 50 hangs over on both sides.
        QTest::newRow("cover") << int(ImageFit::cover) << int(Qt::AlignCenter) << QRectF(-50, 0, 200, 100);
        QTest::newRow("fill") << int(ImageFit::fill) << int(Qt::AlignCenter) << QRectF(0, 0, 100, 100);
        QTest::newRow("none, top left")
            << int(ImageFit::none) << int(Qt::AlignLeft | Qt::AlignTop) << QRectF(0, 0, 40, 20);
        // The picture already fits, so the scale stays 1 and centring gives (100 - 40) / 2 = 30
        // and (100 - 20) / 2 = 40.
        QTest::newRow("scale down keeps a small picture")
            << int(ImageFit::scaleDown) << int(Qt::AlignCenter) << QRectF(30, 40, 40, 20);
        // At 100 x 50 the width is used up, so only the vertical alignment shows: the spare 50 all
        // goes above.
        QTest::newRow("contain, bottom right")
            << int(ImageFit::contain) << int(Qt::AlignRight | Qt::AlignBottom) << QRectF(0, 50, 100, 50);
    }
    void fittedRects() {
        QFETCH(int, fit);
        QFETCH(int, alignment);
        QFETCH(QRectF, rect);
        QCOMPARE(
            fittedImageRect(QSizeF(40, 20), QRectF(0, 0, 100, 100), ImageFit(fit), Qt::Alignment(alignment)),
            rect);
    }
};

MOSS_GUI_TEST(TestTrustedNetworkImage, ui)
#include "test_trusted_network_image.moc"
