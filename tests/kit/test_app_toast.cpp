/*
 * Drives toasts in a real 420 by 700 window and checks their text, place, lifetime, clicks and
 * stacking. A test shows a toast through showAppToast, or through the window's AppToastHost when
 * it needs to hand over a bar of its own, and follows it by a handle that turns null once the
 * toast is deleted. Closing and deleting are separate moments, so checks made right after a close
 * accept a hidden toast as well as a null handle. The bed is rebuilt for each test, and the window
 * and page pointers are valid just as long as it lives.
 */
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/navigator.h"
#include "ui/shell/main_window.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Leaves out hidden toasts, since a closed one can remain a child of the window until it is
// deleted.
QList<AppToast*> visibleToasts(const QWidget* window) {
    QList<AppToast*> out;
    for (AppToast* t : window->findChildren<AppToast*>())
        if (t->isVisible()) out << t;
    return out;
}

}  // namespace

class TestAppToast : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    // Both pointers are borrowed from the bed: init fetches them anew, and they dangle once
    // cleanup has reset it.
    QWidget* window_ = nullptr;
    QWidget* page_ = nullptr;

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 700)});
        QVERIFY(bed_->open());
        window_ = bed_->window();
        page_ = bed_->navigator()->top();
    }
    void cleanup() { bed_.reset(); }

    // The status code inside the message is replaced by its Chinese word, both in what text()
    // reports and in the label the user sees.
    void statusCodesBecomeWords() {
        AppToastHandle toast = showAppToast(page_, QStringLiteral("凭证状态为POSTED，不能删除"));
        QVERIFY(toast);
        QCOMPARE(toast->text(), QStringLiteral("凭证状态为已记账，不能删除"));
        QVERIFY(toast->isVisible());
        QCOMPARE(toast->findChild<QLabel*>()->text(), QStringLiteral("凭证状态为已记账，不能删除"));
    }

    void sitsAtTheBottomAndFollowsTheWindow() {
        AppToastHandle toast = showAppToast(page_, QStringLiteral("已保存"));
        QCOMPARE(toast->parentWidget(), window_);
        // QRect::bottom() is top + height - 1, so the 1 is added back to get the real lower edge.
        // The toast keeps 24 below it and 16 at either side, hence the width less 32.
        QCOMPARE(toast->geometry().bottom() + 1, window_->height() - 24);
        QCOMPARE(toast->geometry().left(), 16);
        QCOMPARE(toast->width(), window_->width() - 32);
        // No event loop runs between the resize and the checks, so the toast has to follow within
        // the resize itself. At 500 by 600 its lower edge lies at 576 and its width is 468.
        window_->resize(500, 600);
        QCOMPARE(toast->geometry().bottom() + 1, 600 - 24);
        QCOMPARE(toast->width(), 500 - 32);
    }

    void lastsThreeSecondsByDefault() {
        AppToastHandle toast = showAppToast(page_, QStringLiteral("x"));
        QCOMPARE(toast->bar().duration, std::chrono::milliseconds(3000));
        // Some of the 3000 ms has already passed by now; the bound leaves half a second for a slow
        // machine.
        QVERIFY(toast->remainingTime() > 2500);
    }

    void closesAfterItsDuration() {
        AppToastHandle toast =
            showAppToast(page_, QStringLiteral("x"), {.duration = std::chrono::milliseconds(20)});
        // Waits for the handle to turn null, so the toast must be deleted when its time is up, not
        // just hidden.
        QTRY_VERIFY(!toast);
        QVERIFY(visibleToasts(window_).isEmpty());
    }

    void secondToastReplacesTheFirstAtOnce() {
        AppToastHandle first = showAppToast(page_, QStringLiteral("第一条"));
        AppToastHandle second = showAppToast(page_, QStringLiteral("第二条"));
        // Checked without waiting: by the time the second toast is up, the first may still exist
        // but must no longer be seen.
        QVERIFY(first.isNull() || !first->isVisible());
        const auto shown = visibleToasts(window_);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first(), second.data());
        QCOMPARE(AppToastHost::of(page_)->current(), second.data());
        QTRY_VERIFY(first.isNull());
        // This count includes hidden toasts, so it proves that the first one is really gone from
        // the window.
        QCOMPARE(window_->findChildren<AppToast*>().size(), 1);
    }

    void clickBesideTheTextCloses() {
        AppToastHandle toast = showAppToast(page_, QStringLiteral("短"));
        // Far right of the bar, well away from the two-character text.
        const QPoint beside(toast->width() - 6, toast->height() / 2);
        // Sent straight to the toast widget, which tests its own click handling; the next two
        // tests click through the window instead, where the hit test decides who receives it.
        QTest::mouseClick(toast.data(), Qt::LeftButton, {}, beside);
        QVERIFY(toast.isNull() || !toast->isVisible());
        QVERIFY(!AppToastHost::of(page_)->current());
    }

    void clickOnTheTextCloses() {
        AppToastHandle toast = showAppToast(page_, QStringLiteral("点我关闭"));
        auto* label = toast->findChild<QLabel*>();
        // The click goes to the window handle, so the label's centre has to be given in window
        // coordinates.
        const QPoint inWindow = label->mapTo(window_, label->rect().center());
        // Clicked as the window system delivers it: to whatever the point reaches.
        QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {}, inWindow);
        QVERIFY(toast.isNull() || !toast->isVisible());
        QVERIFY(!AppToastHost::of(page_)->current());
    }

    // A toast over a button closes on the click and the button still gets it: the first click
    // on it is never lost. A click elsewhere leaves the toast.
    void clickThroughReachesTheControlBelow() {
        auto* button = new QPushButton(QStringLiteral("新建"), page_);
        // The button covers the strip from 70 to 10 above the bottom, and the toast ends 24 above
        // it, so the two overlap. The check on the shared point below confirms it before the click
        // is made.
        button->setGeometry(16, window_->height() - 70, window_->width() - 32, 60);
        button->show();
        int clicked = 0;
        connect(button, &QPushButton::clicked, this, [&clicked] { ++clicked; });
        AppToastHandle toast = showAppToast(page_, QStringLiteral("操作成功"));
        const QPoint onBoth = toast->geometry().center();
        QVERIFY(button->geometry().contains(button->parentWidget()->mapFrom(window_, onBoth)));
        QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {}, onBoth);
        QCOMPARE(clicked, 1);
        QVERIFY(toast.isNull() || !toast->isVisible());

        // The second half clicks near the top left corner, away from both toast and button: the
        // toast stays and the count remains 1.
        toast = showAppToast(page_, QStringLiteral("已保存"));
        QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {}, QPoint(30, 30));
        QVERIFY(toast && toast->isVisible());
        QCOMPARE(clicked, 1);
        // The button's slot holds a reference to the local counter, so the button must not outlive
        // this function.
        delete button;
    }

    void toastWithActionStaysUntilDismissed() {
        AppToastHost* host = AppToastHost::of(page_);
        int pressed = 0;
        AppToastBar bar;
        bar.text = QStringLiteral("已删除");
        bar.duration = std::chrono::milliseconds(10);
        // The action overrules the 10 ms set above: the toast gets no countdown, which
        // remainingTime() reports as -1. Pressing the action runs its callback once and closes the
        // toast.
        bar.action = AppToastAction{QStringLiteral("撤销"), [&pressed] { ++pressed; }};
        AppToastHandle toast = host->show(appToastBar(bar));
        QCOMPARE(toast->remainingTime(), -1);
        // Nothing is counting down to close it.
        for (const QTimer* timer : toast->findChildren<QTimer*>()) QVERIFY(!timer->isActive());
        QCoreApplication::processEvents();
        QVERIFY(toast && toast->isVisible());
        QTest::mouseClick(toast->findChild<QPushButton*>(), Qt::LeftButton);
        QCOMPARE(pressed, 1);
        QVERIFY(toast.isNull() || !toast->isVisible());
    }

    void appToastBarCarriesOverAndAddsTapToClose() {
        AppToastBar bar;
        bar.text = QStringLiteral("t");
        bar.backgroundColor = QColor(Qt::red);
        bar.margin = QMargins(1, 2, 3, 4);
        bar.cornerRadius = 3;
        bar.behavior = AppToastBehavior::fixed;
        bar.duration = std::chrono::milliseconds(1234);
        // Tap to close is off in a plain bar, so the true found in the result below comes from
        // appToastBar.
        QVERIFY(!bar.closesOnTap);
        const AppToastBar out = appToastBar(bar);
        QVERIFY(out.closesOnTap);
        QCOMPARE(out.backgroundColor, bar.backgroundColor);
        QCOMPARE(out.margin, bar.margin);
        QCOMPARE(out.cornerRadius, 3);
        QCOMPARE(out.behavior, AppToastBehavior::fixed);
        QCOMPARE(out.duration, std::chrono::milliseconds(1234));
        // A bar that did not go through appToastBar ignores clicks.
        AppToastHandle toast = AppToastHost::of(page_)->show(bar);
        // The click is delivered to the toast itself, so it stays open because closesOnTap is
        // false and not because the click missed.
        QTest::mouseClick(toast.data(), Qt::LeftButton, {}, QPoint(4, 4));
        QVERIFY(toast && toast->isVisible());
        // A fixed toast spans the window at its very bottom.
        QCOMPARE(toast->geometry().bottom() + 1, window_->height());
        QCOMPARE(toast->width(), window_->width());
    }

    void backgroundColourAndCentring() {
        AppToastHandle toast = showAppToast(page_, QStringLiteral("红色"),
                                            {.backgroundColor = QColor(0xD9, 0x3F, 0x3F), .centered = true});
        QCOMPARE(toast->findChild<QLabel*>()->alignment(), Qt::AlignCenter);
        const QImage image = toast->grab().toImage();
        // Twelve pixels in from the right edge at half height there is no text for so short a
        // message, so the pixel shows the bare background.
        QCOMPARE(QColor(image.pixel(image.width() - 12, image.height() / 2)), QColor(0xD9, 0x3F, 0x3F));
        AppToastHandle plain = showAppToast(page_, QStringLiteral("默认"));
        // The alignment is a set of flags. Masking out the left flag keeps the check independent
        // of the vertical alignment, while the centred case above compares the whole value.
        QVERIFY(plain->findChild<QLabel*>()->alignment() & Qt::AlignLeft);
        const QImage dark = plain->grab().toImage();
        QCOMPARE(QColor(dark.pixel(dark.width() - 12, dark.height() / 2)), QColor(0x32, 0x38, 0x33));
    }

    // A toast replaces the one before it just within its own window, so two windows can show one
    // each. A page and the window holding it lead to the same host.
    void oneHostPerWindow() {
        QWidget other;
        other.resize(300, 300);
        other.show();
        AppToastHandle here = showAppToast(page_, QStringLiteral("这里"));
        AppToastHandle there = showAppToast(&other, QStringLiteral("那里"));
        QVERIFY(here && here->isVisible());
        QVERIFY(there && there->isVisible());
        QCOMPARE(there->parentWidget(), &other);
        QVERIFY(AppToastHost::of(page_) != AppToastHost::of(&other));
        QCOMPARE(AppToastHost::of(page_), AppToastHost::of(window_));
    }

    void staysAboveAnOpenDialog() {
        AppToastHandle toast = showAppToast(page_, QStringLiteral("在上面"));
        // The task is kept because the dialog is still open; its answer is collected at the end,
        // after the bed has closed.
        auto task = showConfirmDialog(page_, {.title = QStringLiteral("确认")});
        // Clicks pass through a toast, so its place is read from the stacking order: siblings stack
        // in the order of the window's children, the last one on top.
        const auto onTop = [this] {
            QWidget* top = nullptr;
            // The window's children can include objects that are not widgets, hence the cast. The
            // last visible widget in the list wins.
            for (QObject* child : window_->children())
                if (auto* widget = qobject_cast<QWidget*>(child); widget && widget->isVisible()) top = widget;
            return top;
        };
        QCOMPARE(onTop(), toast.data());
        // A toast shown while the dialog is open lies above it too.
        AppToastHandle later = showAppToast(page_, QStringLiteral("之后"));
        QCOMPARE(onTop(), later.data());
        // Closing the bed with the dialog still open ends its task, and an unanswered confirmation
        // counts as false.
        bed_->close();
        QCOMPARE(awaitTask(std::move(task)), false);
    }
};

MOSS_GUI_TEST(TestAppToast, ui)
#include "test_app_toast.moc"
