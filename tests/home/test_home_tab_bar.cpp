#include "support/manual_ticker.h"
#include "support/test_environment.h"
#include "support/test_registry.h"
#include "ui/home/home_tab_bar.h"
#include "ui/kit/material_icons.h"

#include <QFontMetrics>
#include <QLabel>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// The home screen's tab bar on its own: labels, icons, widths, the badge and the keyboard.
class TestHomeTabBar : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> environment_;
    std::optional<ManualTickerFactory> tickers_;

private slots:
    void init() {
        environment_.emplace();
        tickers_.emplace();
    }
    void cleanup() {
        tickers_.reset();
        environment_.reset();
    }

    void badgeText_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("negative") << -3 << QString();
        QTest::newRow("zero") << 0 << QString();
        QTest::newRow("one") << 1 << u"1"_s;
        QTest::newRow("99") << 99 << u"99"_s;
        QTest::newRow("100") << 100 << u"99+"_s;
        QTest::newRow("999") << 999 << u"99+"_s;
    }
    void badgeText() {
        QFETCH(int, count);
        QFETCH(QString, text);
        QCOMPARE(HomeTabBar::badgeText(count), text);
        HomeTabBar bar;
        bar.resize(400, bar.sizeHint().height());
        bar.show();
        bar.setUnreadCount(count);
        QCOMPARE(bar.badge()->isVisible(), !text.isEmpty());
        if (text.isEmpty()) return;
        QCOMPARE(bar.badge()->text(), text);
        // A circle at least 18 across over the message icon's upper right.
        QVERIFY(bar.badge()->width() >= 18 && bar.badge()->height() >= 18);
        const HomeTabButton* message = bar.button(1);
        const QRect icon = message->iconRect().translated(message->pos());
        QVERIFY(bar.badge()->geometry().left() > icon.center().x());
        QVERIFY(bar.badge()->geometry().intersects(icon));
    }

    // Six tabs in order, each as wide as its label at 12 px (at least 24) plus 24; long presses on
    // "记账", "可视化" and "AI" only; every icon has a glyph.
    void tabs() {
        HomeTabBar bar;
        const QStringList labels{u"记账"_s, u"消息"_s, u"可视化"_s, u"AI"_s, u"乐园"_s, u"个人中心"_s};
        const QStringList icons{u"edit_note"_s,    u"mail_outline"_s, u"bar_chart"_s,
                                u"auto_awesome"_s, u"forest"_s,       u"person_outline"_s};
        QVERIFY(material_icons::missing(icons).isEmpty());
        for (int i = 0; i < HomeTabBar::kTabCount; ++i) {
            HomeTabButton* button = bar.button(i);
            QCOMPARE(button->label(), labels[i]);
            QCOMPARE(button->takesLongPress(), i == 0 || i == 2 || i == 3);
            QFont font = button->font();
            font.setPixelSize(12);
            QCOMPARE(button->sizeHint().width(),
                     std::max(QFontMetrics(font).horizontalAdvance(labels[i]), 24) + 24);
        }
        bar.setCurrentIndex(3);
        for (int i = 0; i < HomeTabBar::kTabCount; ++i) QCOMPARE(bar.button(i)->isCurrent(), i == 3);
    }

    // The row is centred while it fits; a narrow bar scrolls instead of squeezing the tabs.
    void layout() {
        HomeTabBar bar;
        bar.resize(600, 80);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        const int left = bar.button(0)->mapTo(&bar, QPoint(0, 0)).x();
        const int right = bar.width() - bar.button(5)->mapTo(&bar, QPoint(bar.button(5)->width(), 0)).x();
        QVERIFY(std::abs(left - right) <= 2);
        const int wide = bar.height();
        bar.resize(200, 80);
        QTRY_VERIFY(bar.height() > wide);
        QCOMPARE(bar.button(5)->width(), bar.button(5)->sizeHint().width());
    }

    // The rule's edge: the row fits while it is at most the bar's width less 24, so all six show
    // at once; one pixel less and it scrolls.
    void fitsUpToTheWidthLess24_data() {
        QTest::addColumn<int>("spare");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("exactly") << 0 << false;
        QTest::newRow("roomy") << 40 << false;
        QTest::newRow("one short") << -1 << true;
    }
    void fitsUpToTheWidthLess24() {
        QFETCH(int, spare);
        QFETCH(bool, scrolls);
        HomeTabBar bar;
        int row = 2 * (HomeTabBar::kTabCount - 1);
        for (int i = 0; i < HomeTabBar::kTabCount; ++i) row += bar.button(i)->sizeHint().width();
        bar.resize(row + 24 + spare, 80);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QCOMPARE(bar.height() > bar.button(0)->sizeHint().height(), scrolls);
        // Every tab whole in the visible part of the row.
        const QWidget* shown = bar.findChild<QScrollArea*>()->viewport();
        for (int i : {0, HomeTabBar::kTabCount - 1}) {
            const QRect tab(bar.button(i)->mapTo(shown, QPoint(0, 0)), bar.button(i)->size());
            QCOMPARE(shown->rect().contains(tab), i == 0 || !scrolls);
        }
    }

    void keyboardTaps() {
        HomeTabBar bar;
        QSignalSpy taps(&bar, &HomeTabBar::tabTapped);
        QTest::keyClick(bar.button(4), Qt::Key_Space);
        QTest::keyClick(bar.button(1), Qt::Key_Return);
        QCOMPARE(taps.size(), 2);
        QCOMPARE(taps[0][0].toInt(), 4);
        QCOMPARE(taps[1][0].toInt(), 1);
    }
};

MOSS_GUI_TEST(TestHomeTabBar, ui)
#include "test_home_tab_bar.moc"
