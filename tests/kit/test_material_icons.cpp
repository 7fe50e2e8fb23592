/*
 * Follows icon names from the preset category tables through lookup in the font to the pixels that
 * get painted. The drawing tests paint a name into a transparent image with rendered() and count
 * the pixels near the wanted colour with materialIconsInkOf(), or compare whole images. A fresh
 * environment and log capture are set up for each test, while the application settings are applied
 * once before the first. The last test lays all preset tables out on one sheet and saves it as a
 * PNG to look at.
 */
#include "base/logger.h"
#include "core/ledger/ledger_categories.h"
#include "support/fakes.h"
#include "support/test_environment.h"
#include "support/test_registry.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/ui_kit.h"
#include "ui/shell/main_app.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTest>

namespace {

// Every icon name the category tables use, each once, in table order.
QStringList categoryIconNames() {
    // The loops give personal expense, personal income, business expense, then business income. An
    // icon shared by several categories keeps its first place.
    QStringList names;
    for (const bool business : {false, true})
        for (const bool expense : {true, false})
            for (const LedgerCategory& category : presetCategories(business, expense))
                if (!names.contains(QString(category.icon))) names.append(QString(category.icon));
    return names;
}

// The image starts out transparent, so a pixel with alpha is one that paint() drew. The painter is
// ended before the image is handed back.
QImage rendered(QStringView name, const QColor& color, int side = 48) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    material_icons::paint(painter, QRectF(0, 0, side, side), name, color);
    painter.end();
    return image;
}

// Pixels drawn mostly in `color`.
int materialIconsInkOf(const QImage& image, const QColor& color) {
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Nearly opaque pixels whose three channel differences add up to less than 60 count.
            // For teal (0, 121, 107), a pixel (10, 130, 110) differs by 10 + 9 + 3 = 22 and
            // counts; a grey (128, 128, 128) differs by 128 + 7 + 21 = 156 and does not. Faint
            // antialiased edges drop out through the alpha limit.
            if (c.alpha() > 200 && qAbs(c.red() - color.red()) + qAbs(c.green() - color.green()) +
                                           qAbs(c.blue() - color.blue()) <
                                       60)
                ++ink;
        }
    return ink;
}

}  // namespace

// Material icons by name: the category tables' names are in the font, glyphs draw in their colour
// at any scale, and a missing name shows a placeholder instead of nothing.
class TestMaterialIcons : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> environment_;
    std::optional<LogCapture> log_;

private slots:
    void initTestCase() { MainApp::applyApplicationSettings(*qApp); }
    void init() {
        environment_.emplace();
        log_.emplace(LogLevel::info);
    }
    void cleanup() {
        // Taken down in the reverse of the order in init(), so the environment outlives the log
        // capture.
        log_.reset();
        environment_.reset();
    }

    void categoryIconsAreInTheFont() {
        const QStringList names = categoryIconNames();
        // An empty list would have no missing names either and would pass the next check without
        // testing a thing.
        QVERIFY(names.size() > 100);
        const QStringList missing = material_icons::missing(names);
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("不在图标字体中：") + missing.join(u", ")));
    }

    void codePointsComeFromThePackageTable() {
        for (const QString& name : categoryIconNames()) {
            const std::optional<char32_t> code = material_icons::codePoint(name);
            // QVERIFY2 leaves the test when it fails, so the code point is read below only if
            // there is one.
            QVERIFY2(code, qPrintable(name));
            // The font keeps its icons in the private use areas.
            QVERIFY2((*code >= 0xE000 && *code <= 0xF8FF) || *code >= 0xF0000, qPrintable(name));
        }
        QVERIFY(!material_icons::codePoint(u"no_such_icon"));
        // Lookup is case-sensitive: the lower-case "restaurant" is in the font, as the next test
        // checks.
        QVERIFY(!material_icons::codePoint(u"Restaurant"));
        QVERIFY(!material_icons::contains(u"no_such_icon"));
        // Unknown names come back in the order they were given, and an empty name counts as
        // unknown: the second and fourth of these four.
        QCOMPARE(material_icons::missing({QStringLiteral("home"), QStringLiteral("no_such_icon"),
                                          QStringLiteral("restaurant"), QString()}),
                 QStringList({QStringLiteral("no_such_icon"), QString()}));
    }

    // The font's glyphs are read from the file's own pages, not from a copy of the whole file.
    void theFontIsReadFromItsMappedFile() {
        QVERIFY(material_icons::contains(u"restaurant"));
        // Linux lists the process's mapped files here with their paths, so the font's file name
        // shows up only while the file is mapped. The lookup above comes first so that the font
        // has been used by then.
        QFile maps(QStringLiteral("/proc/self/maps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        QVERIFY(maps.readAll().contains("MaterialIcons-Regular.ttf"));
    }

    void glyphsDrawInTheirColour() {
        const QColor teal(0x00, 0x79, 0x6B);
        const QImage restaurant = rendered(u"restaurant", teal);
        const QImage home = rendered(u"home", teal);
        // 100 of the 48 x 48 = 2304 pixels is about 4 percent: enough to prove a solid glyph
        // without tying the test to its exact shape.
        QVERIFY(materialIconsInkOf(restaurant, teal) > 100);
        QVERIFY(materialIconsInkOf(home, teal) > 100);
        QVERIFY(restaurant != home);
        // Inside its box, with a margin: the corners stay clear.
        for (const QPoint corner : {QPoint(0, 0), QPoint(47, 0), QPoint(0, 47), QPoint(47, 47)})
            QCOMPARE(home.pixelColor(corner).alpha(), 0);
        // Centred in a wider rectangle.
        QImage wide(96, 48, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised memory, so without the fill the comparison below would
        // read noise.
        wide.fill(Qt::transparent);
        QPainter painter(&wide);
        material_icons::paint(painter, QRectF(0, 0, 96, 48), u"home", teal);
        painter.end();
        // The glyph takes a 48-pixel square in the middle, so it starts at x = (96 - 48) / 2 = 24.
        // That is a whole pixel, which lets the cut-out equal the square rendering exactly.
        QCOMPARE(wide.copy(24, 0, 48, 48), home);
    }

    void missingNameFallsBackVisibly() {
        LogCapture capture;
        const QColor red(0xE5, 0x39, 0x35);
        const QImage missing = rendered(u"no_such_icon", red);
        QVERIFY(materialIconsInkOf(missing, red) > 50);
        rendered(u"no_such_icon", red);
        // The name has been painted twice by now, but the warning is expected once, so repeated
        // repaints do not fill the log.
        QCOMPARE(capture.linesContaining(QStringLiteral("图标缺失，以占位图显示：no_such_icon")).size(), 1);
        QVERIFY(missing != rendered(u"home", red));
    }

    void iconIsSharpAtEveryScale() {
        const QColor teal(0x00, 0x79, 0x6B);
        const QIcon icon = material_icons::icon(u"savings", teal);
        QVERIFY(!icon.isNull());
        // The size is in logical pixels and the second argument is the device pixel ratio: 24 at
        // ratio 2.0 gives a pixmap of 48 real pixels.
        const QPixmap single = icon.pixmap(QSize(24, 24), 1.0);
        const QPixmap doubled = icon.pixmap(QSize(24, 24), 2.0);
        QCOMPARE(single.size(), QSize(24, 24));
        QCOMPARE(doubled.size(), QSize(48, 48));
        QCOMPARE(doubled.devicePixelRatio(), 2.0);
        // Twice the scale has four times the pixels. The check asks for more than half of that,
        // since edges count differently at each size: 100 inked pixels at 1.0 call for more than
        // 200 at 2.0.
        QVERIFY(materialIconsInkOf(doubled.toImage(), teal) >
                4 * materialIconsInkOf(single.toImage(), teal) / 2);
        // The disabled icon has to use a clearly different colour, so no pixel may come near the
        // teal.
        const QPixmap disabled = icon.pixmap(QSize(24, 24), 1.0, QIcon::Disabled);
        QCOMPARE(materialIconsInkOf(disabled.toImage(), teal), 0);
        QVERIFY(disabled.toImage() != QImage(24, 24, QImage::Format_ARGB32_Premultiplied));
    }

    // The preset tiles of each table with their names, and one missing icon; saved for a look.
    void screenshotOfTheCategoryIcons() {
        // Wide enough for the longest name ("税金及附加（计提）").
        const int columns = 8;
        const int cellWidth = 124;
        const int cell = 76;
        // A span only views its entries, so the preset tables have to outlive this list.
        QList<std::pair<QString, std::span<const LedgerCategory>>> tables{
            {QStringLiteral("个人支出"), presetCategories(false, true)},
            {QStringLiteral("个人收入"), presetCategories(false, false)},
            {QStringLiteral("经营支出"), presetCategories(true, true)},
            {QStringLiteral("经营收入"), presetCategories(true, false)}};
        // Each table adds half a cell for its title and a full cell for each started row. With 17
        // entries in 8 columns that is (17 + 7) / 8 = 3 rows, so 38 + 3 * 76 = 266 pixels.
        int height = cell;  // the missing icon's row
        for (const auto& [title, table] : tables)
            height += cell / 2 + int((table.size() + columns - 1) / columns) * cell;
        QImage sheet(columns * cellWidth, height, QImage::Format_ARGB32_Premultiplied);
        sheet.fill(AppColors::kBackground);
        QPainter painter(&sheet);
        painter.setRenderHint(QPainter::TextAntialiasing);
        QFont font = qApp->font();
        font.setPixelSize(12);
        int y = 0;
        const QColor teal(0x00, 0x79, 0x6B);
        for (const auto& [title, table] : tables) {
            QFont bold = font;
            bold.setBold(true);
            bold.setPixelSize(14);
            painter.setFont(bold);
            painter.setPen(AppColors::kText);
            painter.drawText(QRect(8, y, sheet.width(), cell / 2), Qt::AlignVCenter, title);
            y += cell / 2;
            painter.setFont(font);
            int index = 0;
            for (const LedgerCategory& category : table) {
                // Cells fill from left to right, then down: index 10 lands in column 2 of row 1,
                // at x = 248 and 76 below the table's first row.
                const QRect box((index % columns) * cellWidth, y + (index / columns) * cell, cellWidth, cell);
                // The icon covers the cell from 8 to 40 pixels down, and the name starts at 44, so
                // the two do not overlap.
                material_icons::paint(painter, QRectF(box.center().x() - 16, box.y() + 8, 32, 32),
                                      category.icon, teal);
                // Set again for each cell, so the name's colour does not depend on the pen that
                // paint() leaves behind.
                painter.setPen(AppColors::kText);
                painter.drawText(box.adjusted(2, 44, -2, 0), Qt::AlignHCenter | Qt::AlignTop,
                                 category.name.toString());
                ++index;
            }
            // This has to agree with the height summed up before the sheet was made, or the last
            // rows would fall off its bottom edge.
            y += int((table.size() + columns - 1) / columns) * cell;
        }
        material_icons::paint(painter, QRectF(cellWidth / 2 - 16, y + 8, 32, 32), u"no_such_icon",
                              AppColors::kError);
        painter.setPen(AppColors::kText);
        painter.drawText(QRect(0, y + 44, cellWidth, cell - 44), Qt::AlignHCenter | Qt::AlignTop,
                         QStringLiteral("缺失"));
        painter.end();
        const QString dir = qEnvironmentVariable("MOSS_SCREENSHOT_DIR", QDir::tempPath());
        // save() does not create directories, so the target is made first, parents included.
        QDir().mkpath(dir);
        const QString path = QDir(dir).filePath(QStringLiteral("material_icons_categories.png"));
        QVERIFY(sheet.save(path));
        qInfo().noquote() << "screenshot:" << path;
    }
};

MOSS_GUI_TEST(TestMaterialIcons, ui)
#include "test_material_icons.moc"
