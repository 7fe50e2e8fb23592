/*
 * Checks the shared widgets and the application-wide look by what they draw and how they react.
 * Text is judged by counting missing glyphs and dark pixels, colours by grabbing a widget into an
 * image, and layout by geometry once its window is exposed. Banner timing is driven by hand
 * through a ticker factory where the order of clearings matters, and by a short real delay
 * elsewhere. The app bar tests push pages on a navigator and await the result that popping them
 * yields. Fonts, palette and style come from `initTestCase`, which has to run first.
 */
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/kit/bottom_banner.h"
#include "ui/kit/navigator.h"
#include "ui/kit/spinner.h"
#include "ui/kit/ui_kit.h"
#include "ui/shell/main_app.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Glyphs the font machinery could not find in any font: index 0, drawn as a box.
int missingGlyphs(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    // `glyphRuns` returns only text that has been laid out into lines, so lines are made until
    // `createLine` hands back an invalid one at the end of the text.
    while (layout.createLine().isValid()) {
    }
    layout.endLayout();
    int missing = 0;
    // Runs are split by the font that really supplies the glyphs, so a character found in a
    // fallback font has a non-zero index and does not count as missing.
    for (const QGlyphRun& run : layout.glyphRuns())
        for (quint32 index : run.glyphIndexes())
            if (index == 0) ++missing;
    return missing;
}

// The distance is the sum of the three channel differences and must stay below `tolerance`.
// Against white, (245, 245, 245) is 30 away and matches, while (240, 240, 240) is 45 away and does
// not. Pixels with an alpha of 200 or less are passed over whatever their colour.
bool hasPixelNear(const QImage& image, const QColor& color, int tolerance = 40) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - color.red()) + qAbs(c.green() - color.green()) +
                        qAbs(c.blue() - color.blue()) <
                    tolerance &&
                c.alpha() > 200)
                return true;
        }
    return false;
}

// How many pixels of `text` drawn black in `font` on white come out dark: the ink of the text.
int uiKitInkOf(const QString& text, const QFont& font) {
    const QFontMetrics metrics(font);
    // The extra 8 leaves 4 pixels on each side, so strokes that reach slightly past the text's
    // advance are not cut off.
    QImage image(metrics.horizontalAdvance(text) + 8, metrics.height() + 8, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // `drawText` with a point takes the baseline, not the top, hence the ascent added to the
    // margin.
    painter.drawText(QPoint(4, 4 + metrics.ascent()), text);
    painter.end();
    int dark = 0;
    // Antialiased edge pixels count only when they are darker than mid-grey, so faint fringes add
    // no ink.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) ++dark;
    return dark;
}

}  // namespace

class TestUiKit : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the tests. The font, palette and style sheet checks below read what this
    // sets on the application.
    void initTestCase() { MainApp::applyApplicationSettings(*qApp); }

    void chineseRendersWithoutMissingGlyphs_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("title") << QStringLiteral("青禾簿");
        QTest::newRow("toast") << QStringLiteral("凭证状态为已记账，不能删除");
        QTest::newRow("labels") << QStringLiteral("记账 消息 可视化 乐园 个人中心 获取验证码 ¥1,234.50");
        QTest::newRow("rare-ish") << QStringLiteral("个体工商户 红冲 摊销 凭证 簿 禾");
    }
    void chineseRendersWithoutMissingGlyphs() {
        QFETCH(QString, text);
        QCOMPARE(missingGlyphs(text, QApplication::font()), 0);
        // A bold heading resolves the same way.
        QFont bold = QApplication::font();
        bold.setBold(true);
        QCOMPARE(missingGlyphs(text, bold), 0);
    }

    // The headings the style sheet makes semi-bold come out visibly heavier than body text: the
    // Chinese font in use has a real bold face (a font without one draws 600 as regular).
    void headingsRenderBold_data() {
        QTest::addColumn<QString>("objectName");
        QTest::newRow("app bar title") << QStringLiteral("appBarTitle");
        QTest::newRow("dialog title") << QStringLiteral("dialogTitle");
        QTest::newRow("document section") << QStringLiteral("legalSectionTitle");
    }
    void headingsRenderBold() {
        QFETCH(QString, objectName);
        const QString text = QStringLiteral("一、总则 账号注册与安全");
        QLabel heading(text);
        // The style sheet picks headings by object name, so the name has to be set before
        // polishing.
        heading.setObjectName(objectName);
        // Applies the style sheet to the label's font without showing it; otherwise the weight
        // read next could still be the default.
        heading.ensurePolished();
        QVERIFY(heading.font().weight() >= QFont::DemiBold);
        // A copy of the heading's font with only the weight changed, so family and size cannot
        // account for a difference in ink.
        QFont regular = heading.font();
        regular.setWeight(QFont::Normal);
        const int bold = uiKitInkOf(text, heading.font());
        const int plain = uiKitInkOf(text, regular);
        // The heading needs over 15 percent more ink: with 1000 dark pixels in regular, 1150 is
        // not enough. A family without a bold face would give about the same count twice and fail.
        QVERIFY2(bold > plain * 1.15, qPrintable(QStringLiteral("%1 against %2 dark pixels, in %3")
                                                     .arg(bold)
                                                     .arg(plain)
                                                     .arg(QFontInfo(heading.font()).family())));
    }

    // Backs up the zero counts above by showing that `missingGlyphs` does report a character no
    // font has.
    void missingGlyphsAreCounted() {
        // An unassigned code point, which no font draws (private-use ones may be icon glyphs).
        QVERIFY(missingGlyphs(QString::fromUcs4(U"\U00000378"), QApplication::font()) > 0);
    }

    void fontFamiliesAreTheCjkOnesThenEmoji() {
        // Emoji come last: a CJK face draws every character it has, the colour emoji only the rest.
        const QStringList families = QApplication::font().families();
        // The whole list is compared, so an added family or a changed order fails too.
        QCOMPARE(families, (QStringList{"Noto Sans CJK SC", "WenQuanYi Micro Hei", "Noto Color Emoji"}));
        QCOMPARE(QApplication::palette().color(QPalette::Highlight), AppColors::kPrimary);
        QCOMPARE(QApplication::palette().color(QPalette::Window), AppColors::kBackground);
    }

    void spinnerTurnsOnlyWhileVisible() {
        QWidget window;
        auto* spinner = new Spinner(&window);
        QVERIFY(!spinner->isSpinning());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(spinner->isSpinning());
        // Kept as the reference frame: the next line polls until a later grab differs, which shows
        // that the spinner really moves.
        const QImage first = spinner->grab().toImage();
        QTRY_VERIFY(spinner->grab().toImage() != first);
        spinner->hide();
        // No event loop runs after `hide`, so the spinner has to stop as part of being hidden.
        QVERIFY(!spinner->isSpinning());
        QVERIFY(hasPixelNear(first, AppColors::kPrimary));
    }

    void whiteSpinnerIsWhite() {
        // Never shown: `grab` renders the widget without a window.
        Spinner spinner(nullptr, Spinner::Tone::white, 24);
        const QImage image = spinner.grab().toImage();
        QVERIFY(hasPixelNear(image, Qt::white));
        QVERIFY(!hasPixelNear(image, AppColors::kPrimary));
    }

    void busyButton() {
        QWidget window;
        auto* button = primaryButton(QStringLiteral("登录"), &window);
        button->resize(240, 44);
        window.show();
        // `isVisible` on the spinner is true only when its window is shown as well, so the window
        // comes first.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        setButtonBusy(button, true);
        QVERIFY(!button->isEnabled());
        QVERIFY(isButtonBusy(button));
        auto* spinner = button->findChild<Spinner*>();
        QCOMPARE(spinner->tone(), Spinner::Tone::white);
        QVERIFY(spinner->isVisible());
        // The spinner is a child of the button, so its geometry is already in the button's
        // coordinates and can be held against `rect()`.
        QVERIFY(button->rect().contains(spinner->geometry()));
        // Marking it busy twice keeps one spinner.
        setButtonBusy(button, true);
        QCOMPARE(button->findChildren<Spinner*>().size(), 1);
        setButtonBusy(button, false);
        QVERIFY(button->isEnabled());
        QVERIFY(!isButtonBusy(button));
        // Looked up with no event loop in between, so the spinner has to leave the button at once;
        // a deferred delete alone would still be found here.
        QVERIFY(!button->findChild<Spinner*>());
    }

    void primaryButtonIsGreen() {
        QWidget window;
        auto* button = primaryButton(QStringLiteral("保存"), &window);
        button->resize(200, 44);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage image = button->grab().toImage();
        // Sampled at half the height of 44 and 20 pixels in from the left, away from the button's
        // border and corners.
        QCOMPARE(QColor(image.pixel(20, 22)), AppColors::kPrimary);
    }

    void bannerOverTheBottomEdge_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QColor>("color");
        // The expected colours are written out here, so a change to the banner's own colours makes
        // these rows fail.
        QTest::newRow("error") << int(BottomBanner::Kind::error) << QColor(0xD9, 0x3F, 0x3F);
        QTest::newRow("success") << int(BottomBanner::Kind::success) << QColor(0x2E, 0x9D, 0x5B);
    }
    void bannerOverTheBottomEdge() {
        QFETCH(int, kind);
        QFETCH(QColor, color);
        QWidget page;
        page.resize(400, 600);
        auto* layout = new QVBoxLayout(&page);
        layout->addWidget(new QLineEdit());
        // The banner is given the page as parent but is not added to its layout: it places itself
        // over the content.
        auto* banner = new BottomBanner(&page, BottomBanner::Kind(kind));
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(!banner->isVisible());
        banner->showMessage(QStringLiteral("验证码错误"));
        QVERIFY(banner->isVisible());
        QCOMPARE(banner->text(), QStringLiteral("验证码错误"));
        // `QRect::bottom()` is top + height - 1, so one is added to get the edge: 599 + 1 = 600.
        QCOMPARE(banner->geometry().bottom() + 1, 600);
        QCOMPARE(banner->width(), 400);
        QCOMPARE(banner->alignment(), Qt::AlignCenter);
        const QImage image = banner->grab().toImage();
        // Close to the corner, clear of the centred text, so this is the background colour.
        QCOMPARE(QColor(image.pixel(4, 4)), color);
        // The banner has to follow the page's size while it is showing, not only when a message
        // arrives.
        page.resize(300, 500);
        QCOMPARE(banner->geometry().bottom() + 1, 500);
        QCOMPARE(banner->width(), 300);
        // An empty message hides the banner straight away, without waiting for its timer.
        banner->showMessage(QString());
        QVERIFY(!banner->isVisible());
    }

    void bannerClearsItselfAfterItsTime() {
        QWidget page;
        page.resize(300, 400);
        // A real delay, cut to 30 ms to keep the test short. The default is only compared as a
        // constant at the end.
        auto* banner = new BottomBanner(&page, BottomBanner::Kind::error, std::chrono::milliseconds(30));
        page.show();
        banner->showMessage(QStringLiteral("手机号格式不正确"));
        QVERIFY(banner->isVisible());
        QTRY_VERIFY(!banner->isVisible());
        QCOMPARE(banner->text(), QString());
        QCOMPARE(BottomBanner::kClearAfter, std::chrono::milliseconds(2000));
    }

    void eachMessageSchedulesItsOwnClearing() {
        // Declared before the page, so it is destroyed after the banner that was given its
        // address.
        ManualTickerFactory tickers;
        QWidget page;
        page.resize(300, 400);
        auto* banner =
            new BottomBanner(&page, BottomBanner::Kind::error, std::chrono::milliseconds(200), &tickers);
        page.show();
        banner->showMessage(QStringLiteral("第一条"));
        banner->showMessage(QStringLiteral("第二条"));
        // Taken before anything fires, so `first` and `last` keep meaning the clearings of the
        // first and second message.
        const QList<ManualTicker*> clearings = tickers.active();
        QCOMPARE(clearings.size(), 2);
        QCOMPARE(clearings.first()->period(), std::chrono::milliseconds(200));
        // The first message's clearing is due first and clears the second message too.
        clearings.first()->fire();
        QVERIFY(!banner->isVisible());
        QCOMPARE(banner->text(), QString());
        QCOMPARE(tickers.active().size(), 1);
        banner->showMessage(QStringLiteral("第三条"));
        // The second message's clearing wipes the third message in the same way. Two clearings
        // were pending, the second and the third, so one remains active afterwards.
        clearings.last()->fire();
        QCOMPARE(banner->text(), QString());
        QCOMPARE(tickers.active().size(), 1);
    }

    void bannerTimerDiesWithThePage() {
        ManualTickerFactory tickers;
        auto* page = new QWidget();
        auto* banner =
            new BottomBanner(page, BottomBanner::Kind::success, std::chrono::milliseconds(10), &tickers);
        banner->showMessage(QStringLiteral("已发送"));
        QCOMPARE(tickers.active().size(), 1);
        // Deleting the page deletes the banner as its child. The check below looks at `tickers()`,
        // not just the active ones, so the ticker itself has to be gone.
        delete page;
        // The clearing went with the banner: nothing is left to touch it.
        QVERIFY(tickers.tickers().isEmpty());
    }

    void appBarBackPopsItsPage() {
        PageTestBed bed({.show = false});
        QVERIFY(bed.open());
        Navigator* nav = bed.navigator();
        auto* page = new QWidget();
        auto* layout = new QVBoxLayout(page);
        auto* bar = new AppBar(QStringLiteral("修改密码"));
        layout->addWidget(bar);
        // The bar sits inside the page's layout and is not the page itself, so the click further
        // down has to pop the whole page around it.
        auto pushed = nav->push(page);
        QCOMPARE(bar->title(), QStringLiteral("修改密码"));
        QTest::mouseClick(bar->backButton(), Qt::LeftButton);
        // Going back carries no result, so the pushed task ends with an invalid `QVariant`. A
        // depth of 1 means the page beneath is still there.
        QCOMPARE(awaitTask(std::move(pushed)), QVariant());
        QCOMPARE(nav->depth(), 1);
    }

    void appBarBackHandlerReplacesPopping() {
        PageTestBed bed({.show = false});
        QVERIFY(bed.open());
        Navigator* nav = bed.navigator();
        // Here the bar itself is the pushed page, which lets `top()` be compared with it directly.
        auto* bar = new AppBar(QStringLiteral("编辑"));
        auto pushed = nav->push(bar);
        int asked = 0;
        // With a handler set, the click only calls it and the page stays on top. Popping is then
        // up to the caller, as done below with a value that reaches the awaiting task.
        bar->setBackHandler([&asked] { ++asked; });
        QTest::mouseClick(bar->backButton(), Qt::LeftButton);
        QCOMPARE(asked, 1);
        QCOMPARE(nav->top(), bar);
        nav->pop(QStringLiteral("x"));
        QCOMPARE(awaitTask(std::move(pushed)), QVariant(QStringLiteral("x")));
        AppBar root(QStringLiteral("首页"), nullptr, false);
        // `isHidden` is asked because this bar is never shown: `isVisible` would be false for any
        // child of it, hidden on purpose or not.
        QVERIFY(root.backButton()->isHidden());
    }

    void appBarTitleStaysCentred() {
        AppBar bar(QStringLiteral("标题"));
        // Puts something on the right that need not be as wide as the back button, which would
        // push the title off centre if it were merely centred in the space left over.
        bar.addTrailing(new QPushButton(QStringLiteral("保存")));
        bar.resize(400, 52);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        auto* title = bar.findChild<QLabel*>(QStringLiteral("appBarTitle"));
        // The bar's rectangle runs from 0 to 399, so its centre is 199 in whole pixels, and the
        // title's centre has to land on that same pixel.
        QCOMPARE(title->geometry().center().x(), bar.rect().center().x());
    }

    void formRowAndCard() {
        Card card;
        auto* field = new QLineEdit();
        QWidget* row = formRow(QStringLiteral("手机号"), field);
        card.body()->addWidget(sectionHeader(QStringLiteral("账号")));
        card.body()->addWidget(row);
        card.resize(360, 200);
        card.show();
        // The geometry checks below need the layouts to have run, which showing the window brings
        // about.
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        auto* label = row->findChild<QLabel*>(QStringLiteral("formLabel"));
        QCOMPARE(label->text(), QStringLiteral("手机号"));
        // The buddy link ties the label to its field, so a mnemonic in the label would move the
        // focus there.
        QCOMPARE(label->buddy(), field);
        QVERIFY(field->geometry().left() > label->geometry().right());
        // The field has to take more than half of the row, so a layout that shared the width
        // evenly with the label would fail.
        QVERIFY(field->width() > row->width() / 2);
        QVERIFY(card.findChild<QLabel*>(QStringLiteral("sectionHeader")));
    }
};

MOSS_GUI_TEST(TestUiKit, ui)
#include "test_ui_kit.moc"
