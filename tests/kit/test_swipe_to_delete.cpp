#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/swipe_to_delete.h"
#include "ui/shell/main_window.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

constexpr int kRows = 12;
const QColor kStrip{0xE5, 0x39, 0x35};

bool isStripRed(const QColor& color) {
    return qAbs(color.red() - kStrip.red()) < 12 && qAbs(color.green() - kStrip.green()) < 12 &&
           qAbs(color.blue() - kStrip.blue()) < 12;
}

}  // namespace

// The swipe-to-delete row in a scrolling list, driven as the mouse and the touchpad drive it: the
// 60 px threshold, the strip on either side, the confirm dialog and its answers, the snap back, and
// vertical scrolling left to the list.
class TestSwipeToDelete : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    QWidget* page_ = nullptr;
    QScrollArea* area_ = nullptr;
    QList<QPointer<SwipeToDelete>> rows_;
    QList<int> deleted_;

    SwipeToDelete* row(int i = 0) const { return rows_.at(i); }
    // The entry's own content: a label, which leaves mouse and wheel events to the row.
    QWidget* entry(int i = 0) const { return row(i)->child(); }
    AppDialog* dialog() const { return bed_->find<AppDialog>(); }

    // A mouse event at `at` in the coordinates of row `i`, delivered as the window delivers it: to
    // the entry under the pointer, passed on to its parents while ignored. The entry moves with the
    // drag; the pointer's place on the screen does not.
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons, int i = 0) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const QPoint global = row(i)->mapToGlobal(at);
        QWidget* target = entry(i);
        QMouseEvent event(type, target->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
    QPoint middle(int i = 0) const { return QPoint(row(i)->width() / 2, row(i)->height() / 2); }
    // A press in the middle of the row, moves by `dx` in steps of at most 5 px (and `dy` on the first
    // step), and a release unless `release` is false.
    void drag(int dx, int dy = 0, bool release = true, int i = 0) {
        const QPoint start = middle(i);
        mouse(QEvent::MouseButtonPress, start, Qt::LeftButton, i);
        QPoint at = start;
        for (int moved = 0; moved != dx;) {
            const int step = dx > 0 ? std::min(5, dx - moved) : std::max(-5, dx - moved);
            moved += step;
            at = start + QPoint(moved, moved == step ? dy : 0);
            mouse(QEvent::MouseMove, at, Qt::LeftButton, i);
        }
        if (release) mouse(QEvent::MouseButtonRelease, at, Qt::NoButton, i);
    }
    // A wheel event over the middle of row `i`, passed from the entry up its parents until one takes
    // it, as the window passes on a wheel event that comes from the device.
    void wheel(QPoint pixels, QPoint angle, Qt::ScrollPhase phase = Qt::NoScrollPhase, int i = 0) {
        const QPointF global = row(i)->mapToGlobal(QPointF(middle(i)));
        for (QWidget* w = entry(i); w; w = w->parentWidget()) {
            QWheelEvent event(w->mapFromGlobal(global), global, pixels, angle, Qt::NoButton, Qt::NoModifier,
                              phase, false);
            QApplication::sendEvent(w, &event);
            if (event.isAccepted() || w->isWindow()) break;
        }
    }
    QColor pixel(int i, QPoint at) const { return row(i)->grab().toImage().pixelColor(at); }

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(400, 500)});
        QVERIFY(bed_->open());
        page_ = new QWidget();
        auto* layout = new QVBoxLayout(page_);
        area_ = new QScrollArea();
        area_->setWidgetResizable(true);
        auto* list = new QWidget();
        auto* rows = new QVBoxLayout(list);
        rows_.clear();
        deleted_.clear();
        for (int i = 0; i < kRows; ++i) {
            auto* label = new QLabel(QStringLiteral("第 %1 条").arg(i));
            label->setAutoFillBackground(true);
            label->setMinimumHeight(60);
            auto* swipe = new SwipeToDelete(
                label, [this, i] { deleted_.append(i); }, QStringLiteral("删除日志"),
                QStringLiteral("确定要删除吗？"));
            rows->addWidget(swipe);
            rows_.append(swipe);
        }
        area_->setWidget(list);
        layout->addWidget(area_);
        bed_->push(page_);
        QTRY_VERIFY(row()->isVisible() && row()->width() > 100);
    }
    void cleanup() { bed_.reset(); }

    void sixtyPixelsSnapBackOneMoreAsks() {
        drag(-60);
        QVERIFY(!dialog());
        QVERIFY(row()->isSnappingBack());
        QTRY_COMPARE(row()->offset(), 0.0);

        // One more pixel asks during the drag, before the button is let go.
        drag(-61, 0, false);
        QTRY_VERIFY(dialog());
        QVERIFY(row()->isConfirming());
        mouse(QEvent::MouseButtonRelease, middle(), Qt::NoButton);
        QCOMPARE(dialog()->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(),
                 QStringLiteral("删除日志"));
        QCOMPARE(dialog()->findChild<QLabel*>(QStringLiteral("dialogMessage"))->text(),
                 QStringLiteral("确定要删除吗？"));
        QPushButton* confirm = dialog()->findChild<QPushButton*>(QStringLiteral("dialogConfirm"));
        QCOMPARE(confirm->text(), QStringLiteral("删除"));
        QVERIFY(confirm->property("destructive").toBool());
        QCOMPARE(dialog()->findChild<QPushButton*>(QStringLiteral("dialogCancel"))->text(),
                 QStringLiteral("取消"));
        // The entry slides back while the dialog is open.
        QTRY_COMPARE(row()->offset(), 0.0);
    }

    void theStripShowsOnTheSideTheEntryLeaves() {
        const int w = row()->width();
        const int middle = this->middle().y();
        drag(-40, 0, false);
        QCOMPARE(row()->offset(), -40.0);
        QVERIFY(isStripRed(pixel(0, QPoint(w - 8, middle))));
        QVERIFY(!isStripRed(pixel(0, QPoint(8, middle))));
        // Back across 0 and out to the right: the strip follows to the left side.
        mouse(QEvent::MouseMove, QPoint(w / 2 + 40, middle), Qt::LeftButton);
        QCOMPARE(row()->offset(), 40.0);
        QVERIFY(isStripRed(pixel(0, QPoint(30, middle))));
        QVERIFY(!isStripRed(pixel(0, QPoint(w - 8, middle))));
        mouse(QEvent::MouseMove, QPoint(w / 2, middle), Qt::LeftButton);
        QCOMPARE(row()->offset(), 0.0);
        const QImage image = row()->grab().toImage();
        for (int x = 0; x < w; x += 4)
            QVERIFY2(!isStripRed(image.pixelColor(x, middle)), qPrintable(QString::number(x)));
        mouse(QEvent::MouseButtonRelease, QPoint(w / 2, middle), Qt::NoButton);
        QVERIFY(!row()->isSnappingBack());
        QVERIFY(!dialog());
    }

    void cancelKeepsTheEntryDeleteCallsOnce() {
        drag(70);
        QTRY_VERIFY(dialog());
        QTest::mouseClick(dialog()->findChild<QPushButton*>(QStringLiteral("dialogCancel")), Qt::LeftButton);
        QTRY_VERIFY(!dialog());
        QVERIFY(!row()->isConfirming());
        QVERIFY(deleted_.isEmpty());
        QTRY_COMPARE(row()->offset(), 0.0);

        drag(-70, 0, true, 3);
        QTRY_VERIFY(dialog());
        QTest::mouseClick(dialog()->findChild<QPushButton*>(QStringLiteral("dialogConfirm")), Qt::LeftButton);
        QTRY_VERIFY(!dialog());
        QCOMPARE(deleted_, QList<int>{3});
        QTRY_COMPARE(row(3)->offset(), 0.0);
        // The row never removes itself.
        QVERIFY(row(3) && row(3)->isVisible());
    }

    void aClickBesideTheDialogLeavesItOpen() {
        drag(-70);
        QTRY_VERIFY(dialog());
        QWidget* scrim = bed_->find<QWidget>(QStringLiteral("dialogScrim"));
        QVERIFY(scrim);
        QTest::mouseClick(scrim, Qt::LeftButton, {}, QPoint(4, 4));
        QVERIFY(dialog() && dialog()->isVisible());
        QVERIFY(row()->isConfirming());
        // Dragging is ignored while it asks.
        const qreal before = row()->offset();
        drag(-30, 0, false);
        QCOMPARE(row()->offset(), before);
        mouse(QEvent::MouseButtonRelease, middle(), Qt::NoButton);
        dialog()->reject();
        QTRY_VERIFY(!row()->isConfirming());
        QVERIFY(deleted_.isEmpty());
    }

    void draggingWhileItSlidesBackHasNoEffect() {
        drag(-50);
        QVERIFY(row()->isSnappingBack());
        const qreal before = row()->offset();
        drag(-40, 0, false);
        QCOMPARE(row()->offset(), before);
        QVERIFY(!dialog());
        mouse(QEvent::MouseButtonRelease, middle(), Qt::NoButton);
        QTRY_VERIFY(!row()->isSnappingBack());
        QCOMPARE(row()->offset(), 0.0);
        drag(-30, 0, false);
        QCOMPARE(row()->offset(), -30.0);
    }

    void aRowDroppedWhileAskingCallsNothing() {
        drag(-70, 0, true, 2);
        QTRY_VERIFY(dialog());
        delete row(2);
        QVERIFY(dialog() && dialog()->isVisible());
        QTest::mouseClick(dialog()->findChild<QPushButton*>(QStringLiteral("dialogConfirm")), Qt::LeftButton);
        QTRY_VERIFY(!dialog());
        QVERIFY(deleted_.isEmpty());
    }

    void verticalDragsAndWheelsBelongToTheList() {
        drag(4, 20, false);
        mouse(QEvent::MouseMove, middle() + QPoint(80, 20), Qt::LeftButton);
        QCOMPARE(row()->offset(), 0.0);
        mouse(QEvent::MouseButtonRelease, middle(), Qt::NoButton);

        QScrollBar* bar = area_->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), 0);
        wheel(QPoint(), QPoint(0, -120));
        QVERIFY(bar->value() > 0);
        QCOMPARE(row()->offset(), 0.0);
    }

    void theTouchpadSwipes() {
        // Without scroll phases a pause ends the swipe: the ticker stands for it.
        wheel(QPoint(), QPoint(-120, 0));
        QCOMPARE(row()->offset(), -40.0);
        QVERIFY(!row()->isSnappingBack());
        bed_->tickers().fireAll();
        QVERIFY(row()->isSnappingBack());
        QTRY_COMPARE(row()->offset(), 0.0);

        // With phases the end says so; pixel distances move the entry as they are.
        wheel(QPoint(25, 2), QPoint(120, 10), Qt::ScrollUpdate, 1);
        QCOMPARE(row(1)->offset(), 25.0);
        wheel(QPoint(), QPoint(), Qt::ScrollEnd, 1);
        QVERIFY(row(1)->isSnappingBack());
        QTRY_COMPARE(row(1)->offset(), 0.0);

        // Far enough asks, as a drag does.
        wheel(QPoint(-35, 0), QPoint(-120, 0), Qt::ScrollUpdate, 1);
        wheel(QPoint(-35, 0), QPoint(-120, 0), Qt::ScrollUpdate, 1);
        QTRY_VERIFY(dialog());
        QTest::mouseClick(dialog()->findChild<QPushButton*>(QStringLiteral("dialogConfirm")), Qt::LeftButton);
        QTRY_COMPARE(deleted_, QList<int>{1});
    }
};

MOSS_GUI_TEST(TestSwipeToDelete, ui)
#include "test_swipe_to_delete.moc"
