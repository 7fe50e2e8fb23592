#include "core/foundation/files/file_opener.h"
#include "platform/file_picker.h"
#include "support/await_task.h"
#include "support/test_environment.h"
#include "support/test_registry.h"
#include "ui/kit/dialog_file_picker.h"
#include "ui/shell/main_app.h"

#include <QDir>
#include <QFileDialog>
#include <QTest>

class TestDialogFilePicker : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> env_;
    std::unique_ptr<QWidget> window_;

    static QFileDialog* openDialog() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible()) return dialog;
        return nullptr;
    }

private slots:
    void initTestCase() { MainApp::applyApplicationSettings(*qApp); }
    void init() {
        env_.emplace();
        window_ = std::make_unique<QWidget>();
        window_->resize(420, 700);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }
    void cleanup() {
        window_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        env_.reset();
    }

    void chosenFileComesBackAsChosen() {
        const QString path = QDir(env_->home().path()).filePath(QStringLiteral("合同 2026.pdf"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        DialogFilePicker picker;
        auto task = picker.pickFile();
        QTRY_VERIFY(openDialog());
        QFileDialog* dialog = openDialog();
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
        QVERIFY(dialog->nameFilters().isEmpty() ||
                dialog->nameFilters() == QStringList{QFileDialog::tr("All Files (*)")});
        dialog->setDirectory(env_->home().path());
        dialog->selectFile(path);
        QMetaObject::invokeMethod(dialog, "accept");
        QCOMPARE(awaitTask(std::move(task)), std::optional<QString>(path));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!openDialog());
    }

    // A group of types becomes the dialog's one filter.
    void typesBecomeTheFilter() {
        DialogFilePicker picker;
        auto task = picker.pickFile({QStringLiteral("账单文件"),
                                     {QStringLiteral("xlsx"), QStringLiteral("xls"), QStringLiteral("txt")}});
        QTRY_VERIFY(openDialog());
        QCOMPARE(openDialog()->nameFilters(), QStringList{QStringLiteral("账单文件 (*.xlsx *.xls *.txt)")});
        openDialog()->reject();
        QCOMPARE(awaitTask(std::move(task)), std::optional<QString>());
    }

    void cancelPicksNothing() {
        DialogFilePicker picker;
        auto task = picker.pickFile();
        QTRY_VERIFY(openDialog());
        openDialog()->reject();
        QCOMPARE(awaitTask(std::move(task)), std::optional<QString>());
    }

    // The application installs it; pickFilePath goes through it.
    void installedForTheApplication() {
        MainApp app(new QWidget());
        auto task = pickFilePath();
        QTRY_VERIFY(openDialog());
        openDialog()->reject();
        QCOMPARE(awaitTask(std::move(task)), std::optional<QString>());
    }
};

MOSS_GUI_TEST(TestDialogFilePicker, ui)
#include "test_dialog_file_picker.moc"
