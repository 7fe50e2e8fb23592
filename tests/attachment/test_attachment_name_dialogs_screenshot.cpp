/*
 * Opens the attachment conflict and rename dialogs over a small page and checks how they are laid
 * out and when confirm is enabled. The page is built anew in a narrow window for each test, which
 * then starts a dialog as a task, has its picture saved and checks the layout. The helpers look
 * the dialog up afresh on each call, so a test first verifies that it is there. To finish, a test
 * rejects the dialog and then awaits the task, which yields nullopt.
 */
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/attachment/attachment_name_checks.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/navigator.h"
#include "ui/kit/ui_kit.h"
#include "ui/shell/main_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

// The conflict and rename dialogs as drawn on a real X server, with their notes and errors.
class TestAttachmentNameDialogsScreenshot : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    QWidget* page_ = nullptr;

    AppDialog* dialog() const { return bed_->find<AppDialog>(); }
    QLineEdit* field() const { return dialog()->findChild<QLineEdit*>(); }
    // Takes the first button not named dialogCancel, so another button found ahead of confirm
    // would be returned in its place. Null when there is no such button.
    QPushButton* confirm() const {
        for (QPushButton* button : dialog()->findChildren<QPushButton*>()) {
            if (button->objectName() != u"dialogCancel") return button;
        }
        return nullptr;
    }
    void checkDrawn(const QString& name) {
        const QImage image = grabAndSave(bed_->window(), name);
        QVERIFY(!image.isNull());
        QVERIFY(bed_->window()->rect().contains(dialog()->geometry()));
        const QStringList clipped = clippedLabelTexts(dialog());
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(u" | ")));
        // A nested widget's position is relative to its own parent, so it is mapped to dialog
        // coordinates before the comparison. Hidden widgets are skipped, as they are not part of
        // the picture.
        for (QWidget* child : dialog()->findChildren<QWidget*>()) {
            if (child->isVisible())
                QVERIFY(dialog()->rect().contains(QRect(child->mapTo(dialog(), QPoint()), child->size())));
        }
    }

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 760)});
        page_ = new QWidget();
        auto* layout = new QVBoxLayout(page_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new AppBar(QStringLiteral("附件管理")));
        layout->addStretch(1);
        QVERIFY(bed_->open(page_));
    }
    void cleanup() { bed_.reset(); }

    void conflictDialog() {
        auto task = showAttachmentNameConflictDialog(page_, QStringLiteral("发票(2).jpg"),
                                                     attachmentTakenSet({QStringLiteral("发票.jpg")}));
        QVERIFY(dialog());
        checkDrawn(QStringLiteral("attachment_conflict.png"));
        QVERIFY(confirm()->isEnabled());

        // With the text selected, insert replaces it instead of adding to it. 发票.JPG differs from
        // the taken 发票.jpg in case alone and still counts as a clash.
        field()->selectAll();
        field()->insert(QStringLiteral("发票.JPG"));
        checkDrawn(QStringLiteral("attachment_conflict_taken.png"));
        QVERIFY(!confirm()->isEnabled());
        dialog()->reject();
        QCOMPARE(awaitTask(std::move(task)), std::nullopt);
    }

    void renameDialogWithNotes() {
        auto task = showAttachmentRenameDialog(page_, QStringLiteral("三月房租发票.jpg"), 2, {}, 1);
        QVERIFY(dialog());
        checkDrawn(QStringLiteral("attachment_rename_notes.png"));
        dialog()->reject();
        QCOMPARE(awaitTask(std::move(task)), std::nullopt);
    }

    void renameDialogWithALongName() {
        auto task = showAttachmentRenameDialog(
            page_,
            QStringLiteral("二〇二四年三月五日在城南菜市场买菜时商家开具的手写收据与电子发票合并扫描件第一页"
                           "正面以及背面的补充说明和经办人签字页.jpg"),
            0, {}, 0);
        QVERIFY(dialog());
        checkDrawn(QStringLiteral("attachment_rename_long.png"));
        // The name is 62 UTF-16 units long with its extension, two over the 60 that
        // attachmentDisplayNameError accepts, and confirm is expected to be disabled before
        // anything is typed.
        QVERIFY(!confirm()->isEnabled());
        dialog()->reject();
        QCOMPARE(awaitTask(std::move(task)), std::nullopt);
    }
};

MOSS_GUI_TEST(TestAttachmentNameDialogsScreenshot, x11)
#include "test_attachment_name_dialogs_screenshot.moc"
