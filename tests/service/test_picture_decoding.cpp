#include "service/server/picture_decoding.h"
#include "support/picture_bytes.h"
#include "support/test_registry.h"

#include <leptonica/allheaders.h>

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using picture_decoding::Outcome;

namespace {

// A GIF of one 1 × 1 frame; its trailer is its last byte.
const QByteArray kPictureDecodingGif(
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00"
    "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
    35);

// A GIF of 1 × 1 on its screen whose `frames` frames declare 4,000 × 4,000 pixels each.
QByteArray pictureDecodingGifOfFrames(int frames) {
    QByteArray gif = kPictureDecodingGif.left(13 + 6);
    for (int i = 0; i < frames; ++i)
        gif += QByteArray("\x2c\x00\x00\x00\x00\xa0\x0f\xa0\x0f\x00\x02\x02\x44\x01\x00", 15);
    return gif + "\x3b";
}

// Grey `width` × `height`, black up to column `blackTo` (not included), white after.
QImage pictureDecodingHalves(int width, int height, int blackTo) {
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    QPainter(&image).fillRect(0, 0, blackTo, height, Qt::black);
    return image;
}

struct PixHolder {
    Pix* pix = nullptr;
    ~PixHolder() { pixDestroy(&pix); }
};

}  // namespace

// Pictures decoded within bounds: whole ones pass, cut or damaged ones and those that declare too
// many pixels do not, and large ones are read scaled down as they are decoded.
class TestPictureDecoding : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    QString fileOf(const QByteArray& bytes) {
        static int n = 0;
        const QString path = dir_.filePath(QString::number(++n));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }

private slots:
    void checkWhole_data() {
        using namespace picture_bytes;
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Outcome>("outcome");
        const QByteArray png = noise(120, 90, "PNG");
        const QByteArray jpeg = noise(120, 90, "JPG");
        QTest::newRow("png") << png << Outcome::whole;
        QTest::newRow("jpeg") << jpeg << Outcome::whole;
        QTest::newRow("bmp") << noise(20, 10, "BMP") << Outcome::whole;
        QTest::newRow("gif") << kPictureDecodingGif << Outcome::whole;
        QTest::newRow("png cut short") << cutShort(png) << Outcome::undecodable;
        QTest::newRow("png without its end") << png.left(png.size() - 12) << Outcome::undecodable;
        QByteArray damaged = png;
        damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x55);
        QTest::newRow("png damaged") << damaged << Outcome::undecodable;
        QTest::newRow("jpeg cut short") << cutShort(jpeg) << Outcome::undecodable;
        QTest::newRow("gif without its trailer") << kPictureDecodingGif.chopped(1) << Outcome::undecodable;
        QTest::newRow("random bytes") << randomBytes(4096) << Outcome::undecodable;
        QTest::newRow("png signature alone") << QByteArray("\x89PNG\r\n\x1a\n", 8) << Outcome::undecodable;
        QTest::newRow("empty") << QByteArray() << Outcome::undecodable;
        QTest::newRow("png of 100000 x 100000") << pngDeclaring(100000, 100000) << Outcome::tooManyPixels;
        QTest::newRow("png of 60 million and one") << pngDeclaring(60000001, 1) << Outcome::tooManyPixels;
        QTest::newRow("jpeg of 65000 x 65000") << jpegDeclaring(jpeg, 65000, 65000) << Outcome::tooManyPixels;
        // The bound of formats decoded whole counts every frame of a GIF.
        QTest::newRow("gif of one large frame") << pictureDecodingGifOfFrames(1) << Outcome::undecodable;
        QTest::newRow("gif of two large frames") << pictureDecodingGifOfFrames(2) << Outcome::tooManyPixels;
    }
    void checkWhole() {
        QFETCH(QByteArray, bytes);
        QFETCH(Outcome, outcome);
        QCOMPARE(picture_decoding::checkWhole(fileOf(bytes)), outcome);
    }

    // Each pixel is the mean of its square; the last column and row of an odd size stand alone.
    void largePicturesAreReadScaledDown_data() {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<int>("tolerance");
        QTest::newRow("png") << QByteArray("PNG") << 0;
        QTest::newRow("jpeg") << QByteArray("JPG") << 24;
    }
    void largePicturesAreReadScaledDown() {
        QFETCH(QByteArray, format);
        QFETCH(int, tolerance);
        // Side 8,193: a factor of 3 brings it to 2,731.
        const QString path =
            fileOf(picture_bytes::encoded(pictureDecodingHalves(8193, 31, 4096), format.constData()));
        Outcome outcome = Outcome::undecodable;
        PixHolder scaled{picture_decoding::readScaledGrey(path, 4096, &outcome)};
        QCOMPARE(outcome, Outcome::whole);
        QVERIFY(scaled.pix);
        QCOMPARE(pixGetDepth(scaled.pix), 8);
        QCOMPARE(pixGetWidth(scaled.pix), 2731);
        QCOMPARE(pixGetHeight(scaled.pix), 11);
        const auto at = [&scaled](int x, int y) {
            l_uint32 value = 0;
            pixGetPixel(scaled.pix, x, y, &value);
            return int(value);
        };
        QVERIFY(at(0, 0) <= tolerance);
        // Columns 4,095 (black) and 4,096 and 4,097 (white): a third black.
        QVERIFY2(qAbs(at(1365, 5) - 170) <= tolerance, qPrintable(QString::number(at(1365, 5))));
        QVERIFY(at(2730, 10) >= 255 - tolerance);
    }

    void smallAndCutPictures() {
        Outcome outcome = Outcome::undecodable;
        // Within the side: left to the caller.
        QVERIFY(
            !picture_decoding::readScaledGrey(fileOf(picture_bytes::noise(64, 48, "PNG")), 4096, &outcome));
        QCOMPARE(outcome, Outcome::whole);
        const QByteArray large = picture_bytes::encoded(pictureDecodingHalves(5000, 40, 100), "PNG");
        QVERIFY(!picture_decoding::readScaledGrey(fileOf(large.left(large.size() - 40)), 4096, &outcome));
        QCOMPARE(outcome, Outcome::undecodable);
        QVERIFY(!picture_decoding::readScaledGrey(fileOf(picture_bytes::pngDeclaring(100000, 100000)), 4096,
                                                  &outcome));
        QCOMPARE(outcome, Outcome::tooManyPixels);
    }
};

MOSS_TEST(TestPictureDecoding, unit)
#include "test_picture_decoding.moc"
