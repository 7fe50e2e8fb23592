#include "support/await_task.h"
#include "support/test_environment.h"
#include "support/test_registry.h"
#include "ui/attachment/attachment_name_checks.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/navigator.h"
#include "ui/kit/ui_kit.h"
#include "ui/shell/main_app.h"
#include "ui/shell/main_window.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Lets the window finish its pending layouts and paints it, then grabs it as the X server shows
// it and saves it under $MOSS_SCREENSHOT_DIR (or the temporary directory).
QImage shoot(QWidget* window, const QString& name) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    window->repaint();
    QCoreApplication::processEvents();
    const QPixmap shot = window->screen()->grabWindow(window->winId());
    const QString path = QDir(qEnvironmentVariable("MOSS_SCREENSHOT_DIR", QDir::tempPath())).filePath(name);
    if (shot.save(path)) qInfo().noquote() << "screenshot:" << path;
    return shot.toImage();
}

// Shown labels that are narrower than their one-line text (unless they wrap).
QStringList clippedLabels(const QWidget* root) {
    QStringList out;
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->wordWrap() || label->text().isEmpty()) continue;
        if (label->width() < label->sizeHint().width() - 1) out << label->text();
    }
    return out;
}

}  // namespace

// The conflict and rename dialogs as drawn on a real X server, with their notes and errors.
class TestAttachmentNameDialogsScreenshot : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> environment_;
    std::unique_ptr<MainApp> app_;
    QWidget* page_ = nullptr;

    AppDialog* dialog() const { return app_->window()->findChild<AppDialog*>(); }
    QLineEdit* field() const { return dialog()->findChild<QLineEdit*>(); }
    QPushButton* confirm() const {
        for (QPushButton* button : dialog()->findChildren<QPushButton*>()) {
            if (button->objectName() != u"dialogCancel") return button;
        }
        return nullptr;
    }
    void checkDrawn(const QString& name) {
        const QImage image = shoot(app_->window(), name);
        QVERIFY(!image.isNull());
        QVERIFY(app_->window()->rect().contains(dialog()->geometry()));
        const QStringList clipped = clippedLabels(dialog());
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(u" | ")));
        for (QWidget* child : dialog()->findChildren<QWidget*>()) {
            if (child->isVisible())
                QVERIFY(dialog()->rect().contains(QRect(child->mapTo(dialog(), QPoint()), child->size())));
        }
    }

private slots:
    void initTestCase() { MainApp::applyApplicationSettings(*qApp); }
    void init() {
        environment_ = std::make_unique<TestEnvironment>();
        page_ = new QWidget();
        auto* layout = new QVBoxLayout(page_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new AppBar(QStringLiteral("附件管理")));
        layout->addStretch(1);
        app_ = std::make_unique<MainApp>(page_);
        app_->window()->resize(420, 760);
        app_->show();
        QVERIFY(QTest::qWaitForWindowExposed(app_->window()));
    }
    void cleanup() {
        app_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        environment_.reset();
    }

    void conflictDialog() {
        auto task = showAttachmentNameConflictDialog(page_, QStringLiteral("发票(2).jpg"),
                                                     attachmentTakenSet({QStringLiteral("发票.jpg")}));
        QVERIFY(dialog());
        checkDrawn(QStringLiteral("attachment_conflict.png"));
        QVERIFY(confirm()->isEnabled());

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
        QVERIFY(!confirm()->isEnabled());
        dialog()->reject();
        QCOMPARE(awaitTask(std::move(task)), std::nullopt);
    }
};

MOSS_GUI_TEST(TestAttachmentNameDialogsScreenshot, x11)
#include "test_attachment_name_dialogs_screenshot.moc"
