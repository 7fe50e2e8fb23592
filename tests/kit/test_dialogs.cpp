/*
 * Opens confirm dialogs, action sheets and a custom dialog over a page, closes them in the ways a
 * user or a vanishing parent can, and checks the awaited result along with focus, position and
 * stacking. The dialogs are looked up as children of the main window, and the dialog is already
 * there when the show call returns, so tests act on it at once. The result can arrive before the
 * widgets are gone, so checks for their absence poll.
 */
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/kit/dialogs.h"
#include "ui/shell/main_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A dialog that closes with the text typed into it, or with a code of its own.
class NameDialog : public ValueDialog<QString> {
public:
    explicit NameDialog(QWidget* parent) : ValueDialog<QString>(parent) {
        // Installing the layout on the dialog makes the dialog the parent of the widgets added to
        // it, so the raw pointers below are valid as long as the dialog is.
        auto* layout = new QVBoxLayout(this);
        edit = new QLineEdit();
        ok = new QPushButton(QStringLiteral("好"));
        other = new QPushButton(QStringLiteral("其他"));
        layout->addWidget(new QLabel(QStringLiteral("名称")));
        layout->addWidget(edit);
        layout->addWidget(ok);
        layout->addWidget(other);
        connect(ok, &QPushButton::clicked, this, [this] { finishWith(edit->text()); });
        // Closes with a code that is neither Accepted (1) nor Rejected (0), so the test can tell
        // that the number itself is passed on.
        connect(other, &QPushButton::clicked, this, [this] { done(7); });
    }
    QLineEdit* edit;
    QPushButton* ok;
    QPushButton* other;
};

}  // namespace

class TestDialogs : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    QWidget* window_ = nullptr;
    QWidget* page_ = nullptr;
    QLineEdit* pageEdit_ = nullptr;

    // Returns the first dialog found, which is clear while one is open. With two open it may be
    // either, and a closed dialog is still found until it is deleted.
    AppDialog* openOne() const { return window_->findChild<AppDialog*>(); }
    QWidget* scrim() const { return window_->findChild<QWidget*>(QStringLiteral("dialogScrim")); }
    template <class B>
    B* button(const QString& name) const {
        // Null when no dialog is open or it has no such button.
        AppDialog* dialog = openOne();
        return dialog ? dialog->findChild<B*>(name) : nullptr;
    }
    // Takes a point in window coordinates and clicks whatever widget lies on top there, as a real
    // mouse would. A layer covering the page therefore gets the click, and the point is mapped
    // into that widget first.
    void clickAt(const QPoint& inWindow) {
        QWidget* target = window_->childAt(inWindow);
        QVERIFY(target);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(window_, inWindow));
    }

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 700)});
        QVERIFY(bed_->open());
        window_ = bed_->window();
        page_ = new QWidget();
        pageEdit_ = new QLineEdit(page_);
        bed_->push(page_);
        // Gives focus a known home, so confirmAccepted() can check that it returns here after the
        // dialog closes.
        pageEdit_->setFocus();
    }
    void cleanup() { bed_.reset(); }

    void confirmAccepted() {
        auto task = showConfirmDialog(
            page_, {.title = QStringLiteral("删除记录"), .message = QStringLiteral("确定删除？")});
        AppDialog* dialog = openOne();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(),
                 QStringLiteral("删除记录"));
        QTest::mouseClick(button<QPushButton>(QStringLiteral("dialogConfirm")), Qt::LeftButton);
        QCOMPARE(awaitTask(std::move(task)), true);
        QTRY_VERIFY(!scrim());
        QTRY_VERIFY(!openOne());
        // Focus goes back to where it was.
        QCOMPARE(QApplication::focusWidget(), pageEdit_);
    }

    void confirmCancelled() {
        auto task = showConfirmDialog(page_, {.message = QStringLiteral("放弃编辑？")});
        QTest::mouseClick(button<QPushButton>(QStringLiteral("dialogCancel")), Qt::LeftButton);
        QCOMPARE(awaitTask(std::move(task)), false);
    }

    void centredInTheWindowOverADimmedLayer() {
        auto task = showConfirmDialog(page_, {.message = QStringLiteral("居中")});
        AppDialog* dialog = openOne();
        QCOMPARE(scrim()->geometry(), window_->rect());
        QCOMPARE(dialog->geometry().center().x(), window_->rect().center().x());
        // Centres are whole pixels, so a dialog and a window whose heights differ in parity can be
        // one pixel apart.
        QVERIFY(qAbs(dialog->geometry().center().y() - window_->rect().center().y()) <= 1);
        // Clicks never reach the page below.
        QVERIFY(window_->childAt(pageEdit_->geometry().center()) != pageEdit_);
        // The task must be finished in every test, even where the answer is not the point, or the
        // await would not return.
        dialog->reject();
        QCOMPARE(awaitTask(std::move(task)), false);
    }

    void escape_data() {
        QTest::addColumn<bool>("escapeDismisses");
        QTest::newRow("dismissible") << true;
        QTest::newRow("refused") << false;
    }
    void escape() {
        QFETCH(bool, escapeDismisses);
        auto task = showConfirmDialog(
            page_, {.message = QStringLiteral("Esc"), .dismiss = {.escapeDismisses = escapeDismisses}});
        // The key goes to the focused widget, as it would from a keyboard. Checking that it sits
        // inside the dialog keeps Escape from being sent to the page by mistake.
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused && openOne()->isAncestorOf(focused));
        QTest::keyClick(focused, Qt::Key_Escape);
        if (escapeDismisses) {
            QCOMPARE(awaitTask(std::move(task)), false);
            return;
        }
        // A refused Escape leaves the dialog usable: it still takes the confirm click and answers
        // true.
        QVERIFY(openOne() && openOne()->isVisible());
        QTest::mouseClick(button<QPushButton>(QStringLiteral("dialogConfirm")), Qt::LeftButton);
        QCOMPARE(awaitTask(std::move(task)), true);
    }

    void outsideClick_data() {
        QTest::addColumn<bool>("dismissOnOutsideClick");
        QTest::newRow("closes") << true;
        QTest::newRow("stays") << false;
    }
    void outsideClick() {
        QFETCH(bool, dismissOnOutsideClick);
        auto task = showConfirmDialog(page_, {.message = QStringLiteral("外部点击"),
                                              .dismiss = {.dismissOnOutsideClick = dismissOnOutsideClick}});
        AppDialog* dialog = openOne();
        // A click on the dialog's own empty area never closes it.
        clickAt(dialog->geometry().topLeft() + QPoint(6, 6));
        QVERIFY(openOne() && dialog->isVisible());
        // The window's corner is well away from the centred dialog, so this lands on the dimmed
        // layer.
        clickAt(QPoint(5, 5));
        if (dismissOnOutsideClick) {
            QCOMPARE(awaitTask(std::move(task)), false);
            return;
        }
        QVERIFY(openOne() && dialog->isVisible());
        dialog->accept();
        QCOMPARE(awaitTask(std::move(task)), true);
    }

    void parentGoingAwayCloses() {
        auto task = showConfirmDialog(page_, {.message = QStringLiteral("页面关闭")});
        QVERIFY(openOne());
        // Deletes the page while its dialog is still open. The waiting caller has to resume with
        // the cancel answer instead of hanging.
        delete page_;
        // The pointer is dangling after the delete, so it is cleared.
        page_ = nullptr;
        QCOMPARE(awaitTask(std::move(task)), false);
        QTRY_VERIFY(!scrim());
        QTRY_VERIFY(!openOne());
    }

    void windowGoingAwayCloses() {
        auto task = showActionSheet(page_, QString(), {QStringLiteral("拍照")});
        // The whole window closes under an open sheet; the task still has to end, here with no
        // choice made.
        bed_->close();
        QCOMPARE(awaitTask(std::move(task)), std::optional<int>());
    }

    void actionSheetAlongTheBottomEdge() {
        auto task = showActionSheet(page_, QStringLiteral("选择来源"),
                                    {QStringLiteral("文件"), QStringLiteral("现有附件")});
        AppDialog* sheet = openOne();
        QCOMPARE(sheet->placement(), AppDialog::Placement::bottomSheet);
        // QRect::bottom() is the last row inside the rectangle, top + height - 1, so one is added.
        // A sheet touching the edge of a 700 pixel window has bottom() 699.
        QCOMPARE(sheet->geometry().bottom() + 1, window_->height());
        QCOMPARE(sheet->width(), window_->width());
        const auto rows = sheet->findChildren<QPushButton*>(QStringLiteral("sheetAction"));
        QCOMPARE(rows.size(), 2);
        // The answer is the row's place in the list passed in, counted from 0, so the second row
        // gives 1.
        QTest::mouseClick(rows[1], Qt::LeftButton);
        QCOMPARE(awaitTask(std::move(task)), std::optional<int>(1));
    }

    void actionSheetCancelAndOutside() {
        auto cancelled = showActionSheet(page_, QString(), {QStringLiteral("文件")});
        QTest::mouseClick(button<QPushButton>(QStringLiteral("sheetCancel")), Qt::LeftButton);
        QCOMPARE(awaitTask(std::move(cancelled)), std::optional<int>());
        // Waits until the first sheet is gone, so the next click meets the new sheet and not one
        // that is closing.
        QTRY_VERIFY(!openOne());
        auto outside = showActionSheet(page_, QString(), {QStringLiteral("文件")});
        clickAt(QPoint(10, 10));
        QCOMPARE(awaitTask(std::move(outside)), std::optional<int>());
    }

    void customValueAndCode() {
        auto* named = new NameDialog(page_);
        // The two ways to open differ in what they return: openValueDialog() gives the value
        // passed to finishWith(), openDialog() the integer code passed to done().
        auto valueTask = openValueDialog<QString>(named);
        QTest::keyClicks(named->edit, QStringLiteral("trip"));
        QTest::mouseClick(named->ok, Qt::LeftButton);
        QCOMPARE(awaitTask(std::move(valueTask)), std::optional<QString>(QStringLiteral("trip")));

        auto* coded = new NameDialog(page_);
        auto codeTask = openDialog(coded);
        QTest::mouseClick(coded->other, Qt::LeftButton);
        QCOMPARE(awaitTask(std::move(codeTask)), 7);
    }

    void tabStaysInsideTheDialog() {
        auto* named = new NameDialog(page_);
        auto task = openDialog(named);
        // The text field has focus on opening, without a click; the typing in customValueAndCode()
        // goes straight to it.
        QCOMPARE(QApplication::focusWidget(), named->edit);
        // The dialog has three stops: the field and two buttons. Six Tabs go round twice, so focus
        // passes the last button and has to wrap instead of reaching the page.
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY(named->isAncestorOf(QApplication::focusWidget()));
        }
        // Two full rounds end on the first stop, so one step back tries to leave at the front end.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QVERIFY(named->isAncestorOf(QApplication::focusWidget()));
        named->reject();
        QCOMPARE(awaitTask(std::move(task)), int(QDialog::Rejected));
    }

    void twoDialogsStack() {
        auto lower = showConfirmDialog(page_, {.message = QStringLiteral("下层")});
        AppDialog* first = openOne();
        auto upper = showConfirmDialog(page_, {.message = QStringLiteral("上层")});
        const auto dialogs = window_->findChildren<AppDialog*>();
        QCOMPARE(dialogs.size(), 2);
        // Picks the one that is not the first, so nothing depends on the order in which the
        // children are listed.
        AppDialog* second = dialogs[0] == first ? dialogs[1] : dialogs[0];
        // The newer one takes the clicks.
        QWidget* hit = window_->childAt(second->geometry().center());
        QVERIFY(hit == second || second->isAncestorOf(hit));
        // Closes the upper one with yes and then the lower one with no. Different answers show
        // that each task gets its own dialog's result, and that closing the upper one leaves the
        // lower one waiting.
        second->accept();
        QCOMPARE(awaitTask(std::move(upper)), true);
        first->reject();
        QCOMPARE(awaitTask(std::move(lower)), false);
    }
};

MOSS_GUI_TEST(TestDialogs, ui)
#include "test_dialogs.moc"
