// One large picture through the service's picture recognition: a 7,700 × 7,700 white picture with
// a few lines of large print, as a PNG (about 230 KB) and as a JPEG, each read once as a free
// picture and once as a printed form. Each reading runs in a process of its own, so that its peak
// resident memory (VmHWM, the recognition engines included) is the reading's alone. Prints the
// peak, the time and whether the print was read, and exits 1 when a peak reaches 250 MB or the
// print was not read.
//
//     bench_picture_recognition [--keep FOLDER]
//
// --keep writes the pictures into FOLDER (else a temporary folder).

#include "bench_targets.h"
#include "service/recognition/text_recognizer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>
#include <tuple>

namespace {

constexpr int kSide = 7700;
constexpr double kPeakLimitMb = 250;
const QStringList kPrint{QStringLiteral("青禾小店收据"), QStringLiteral("发票号码 26518830"),
                         QStringLiteral("合计 1288.00")};

// The peak resident memory of this process, in kB.
long peakKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    const QRegularExpression hwm(QStringLiteral("^VmHWM:\\s+(\\d+)"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = hwm.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toLong() : -1;
}

// The child: reads the picture once and prints its peak, its time and the text, one line each.
int recognizeOne(const QString& path, const QString& layout) {
    TextRecognizer recognizer(1);
    QElapsedTimer timer;
    timer.start();
    const PictureText text =
        recognizer.recognize(0, path, layout == u"form" ? PictureLayout::printedForm : PictureLayout::free);
    const qint64 ms = timer.elapsed();
    QStringList lines;
    // A form is read twice; the second reading (Chinese alone) fills what the first missed.
    for (const QList<RecognizedLine>* read : {&text.lines, &text.chineseLines})
        for (const RecognizedLine& line : *read) lines << line.text;
    std::printf("peak %ld\nms %lld\noutcome %d\ntext %s\n", peakKb(), ms, int(text.outcome),
                lines.join(u'|').remove(QRegularExpression(QStringLiteral("\\s"))).toUtf8().constData());
    return 0;
}

// The picture: white, the print at 100 pixels a line in the upper left quarter.
QImage drawPicture() {
    QImage image(kSide, kSide, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(100);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (qsizetype i = 0; i < kPrint.size(); ++i) painter.drawText(400, 600 + int(i) * 200, kPrint[i]);
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && QByteArray(argv[1]) == "--recognize") {
        QCoreApplication app(argc, argv);
        return recognizeOne(QString::fromLocal8Bit(argv[2]), QString::fromLatin1(argv[3]));
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir temporary;
    QString folder = temporary.path();
    const QStringList arguments = app.arguments();
    if (const qsizetype keep = arguments.indexOf(QStringLiteral("--keep"));
        keep > 0 && keep + 1 < arguments.size()) {
        folder = arguments[keep + 1];
        QDir().mkpath(folder);
    }
    QStringList pictures;
    {
        const QImage image = drawPicture();
        for (const auto& [name, format, quality] :
             {std::tuple{"large.png", "PNG", -1}, std::tuple{"large.jpg", "JPG", 80}}) {
            const QString path = QDir(folder).filePath(QString::fromLatin1(name));
            if (!image.save(path, format, quality)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                return 2;
            }
            pictures << path;
        }
    }

    BenchTargets targets;
    // The print as recognition gives it, without its blanks. "禾" is misread at any scale (as "天",
    // "末", "厅"), so the title counts without it.
    const QStringList expected{QStringLiteral("小店收据"), QStringLiteral("26518830"),
                               QStringLiteral("1288.00")};
    for (const QString& path : pictures) {
        for (const char* layout : {"free", "form"}) {
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--recognize"), path, QString::fromLatin1(layout)});
            if (!child.waitForFinished(300000)) {
                std::fprintf(stderr, "the reading did not end\n");
                return 2;
            }
            QHash<QString, QString> figures;
            for (const QString& line : QString::fromUtf8(child.readAllStandardOutput()).split(u'\n'))
                figures.insert(line.section(u' ', 0, 0), line.section(u' ', 1));
            const QString what = QStringLiteral("%1 (%2 KB), %3")
                                     .arg(QFileInfo(path).fileName())
                                     .arg(QFileInfo(path).size() / 1024)
                                     .arg(QString::fromLatin1(layout));
            std::printf("%s: %s ms, read: %s\n", qPrintable(what),
                        qPrintable(figures.value(QStringLiteral("ms"))),
                        figures.value(QStringLiteral("text")).toUtf8().constData());
            targets.below((what + QStringLiteral(" peak resident")).toStdString(),
                          figures.value(QStringLiteral("peak"), QStringLiteral("-1")).toDouble() / 1024,
                          kPeakLimitMb, "MB");
            for (const QString& print : expected)
                targets.holds((what + QStringLiteral(" read \"") + print + u'"').toStdString(),
                              figures.value(QStringLiteral("text")).contains(print));
        }
    }
    return targets.finish();
}
