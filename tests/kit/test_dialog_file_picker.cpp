/*
 * Runs the file picker against a real QFileDialog and checks its mode, filter, size and columns,
 * and what comes back when it is accepted or cancelled. A test starts a pick and keeps the task,
 * waits for the dialog to show, acts on it, and awaits the task last. Awaiting earlier would
 * block, because the task ends only once the dialog is answered.
 */
#include "core/foundation/files/file_opener.h"
#include "platform/file_picker.h"
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/kit/dialog_file_picker.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QListView>
#include <QScreen>
#include <QSplitter>
#include <QTreeView>
#include <QTest>

class TestDialogFilePicker : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;

    // Searches the application's top-level windows, not the test page. Hidden dialogs are passed
    // over, so one that is closed but not yet deleted does not count as open.
    static QFileDialog* openDialog() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible()) return dialog;
        return nullptr;
    }

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 700)});
        QVERIFY(bed_->open());
    }
    void cleanup() { bed_.reset(); }

    void chosenFileComesBackAsChosen() {
        const QString path = QDir(bed_->home().path()).filePath(QStringLiteral("合同 2026.pdf"));
        // The file has to exist on disk, because the dialog's ExistingFile mode refuses a name
        // that is not there.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        DialogFilePicker picker;
        auto task = picker.pickFile();
        QTRY_VERIFY(openDialog());
        QFileDialog* dialog = openDialog();
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
        // The system's own words, not the toolkit's "所有文件".
        QCOMPARE(dialog->nameFilters(), QStringList{QStringLiteral("任意文件 (*)")});
        dialog->setDirectory(bed_->home().path());
        dialog->selectFile(path);
        // QFileDialog declares accept() protected, so it is called by name through the
        // meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
        QCOMPARE(awaitTask(std::move(task)), std::optional<QString>(path));
        // Carries out pending deleteLater() calls now, so the check below sees the state after
        // cleanup.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!openDialog());
    }

    // Several files of any type, in the order chosen; none when cancelled.
    void severalFilesComeBackTogether() {
        QStringList paths;
        for (const QString& name : {QStringLiteral("发票.png"), QStringLiteral("合同.pdf")}) {
            paths << QDir(bed_->home().path()).filePath(name);
            QFile file(paths.last());
            // The empty file is closed by its destructor at the end of each round.
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        DialogFilePicker picker;
        auto task = picker.pickFiles();
        QTRY_VERIFY(openDialog());
        QFileDialog* dialog = openDialog();
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
        QCOMPARE(dialog->nameFilters(), QStringList{QStringLiteral("任意文件 (*)")});
        dialog->setDirectory(bed_->home().path());
        // Quoted names with a space between are how QFileDialog's name field spells several files.
        // They are bare names, so the directory has to be set first.
        dialog->selectFile(QStringLiteral("\"发票.png\" \"合同.pdf\""));
        QMetaObject::invokeMethod(dialog, "accept");
        QStringList chosen = awaitTask(std::move(task));
        // Both lists are sorted, so the comparison covers which files come back and not their
        // order.
        chosen.sort();
        paths.sort();
        QCOMPARE(chosen, paths);

        auto cancelled = picker.pickFiles();
        QTRY_VERIFY(openDialog());
        openDialog()->reject();
        QCOMPARE(awaitTask(std::move(cancelled)), QStringList());
    }

    // A group of types becomes the dialog's one filter.
    void typesBecomeTheFilter() {
        DialogFilePicker picker;
        // The first value is the label and the second the extensions. Each extension becomes a
        // *.ext pattern, joined by spaces in the order given.
        auto task = picker.pickFile({QStringLiteral("账单文件"),
                                     {QStringLiteral("xlsx"), QStringLiteral("xls"), QStringLiteral("txt")}});
        QTRY_VERIFY(openDialog());
        QCOMPARE(openDialog()->nameFilters(), QStringList{QStringLiteral("账单文件 (*.xlsx *.xls *.txt)")});
        openDialog()->reject();
        QCOMPARE(awaitTask(std::move(task)), std::optional<QString>());
    }

    // The dialog opens at a desktop size within the screen, the places wide enough for their names
    // and each detail column for its header.
    void opensWithRoomForItsColumns() {
        DialogFilePicker picker;
        auto task = picker.pickFile();
        QTRY_VERIFY(openDialog());
        QFileDialog* dialog = openDialog();
        const QRect room = dialog->screen()->availableGeometry();
        // The size follows the screen, not the narrow test window: 880 by 560, or nine tenths of
        // the available room if that is less. A screen with 800 by 600 available gives 720 by 540.
        QCOMPARE(dialog->width(), std::min(880, room.width() * 9 / 10));
        QCOMPARE(dialog->height(), std::min(560, room.height() * 9 / 10));
        dialog->setViewMode(QFileDialog::Detail);
        dialog->setDirectory(bed_->home().path());
        // treeView, splitter and sidebar are object names inside Qt's own dialog, so these lookups
        // need it and not the platform's native one.
        auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        QVERIFY(details);
        QHeaderView* header = details->header();
        const QFontMetrics metrics(header->font());
        // Without this wait the loop below could run over a header with no columns yet and check
        // nothing.
        QTRY_VERIFY(details->model() && header->count() >= 4);
        for (int section = 0; section < header->count(); ++section) {
            const QString title = details->model()->headerData(section, Qt::Horizontal).toString();
            // Asks for the title's text width plus 32 pixels, and polls because the widths may be
            // set after the model loads.
            QTRY_VERIFY2(header->sectionSize(section) >= metrics.horizontalAdvance(title) + 32, qPrintable(title));
        }
        auto* splitter = dialog->findChild<QSplitter*>(QStringLiteral("splitter"));
        auto* places = dialog->findChild<QListView*>(QStringLiteral("sidebar"));
        QVERIFY(splitter && places);
        const QFontMetrics placeMetrics(places->font());
        int widest = 0;
        for (int row = 0; row < places->model()->rowCount(); ++row)
            widest = std::max(widest, placeMetrics.horizontalAdvance(places->model()->index(row, 0).data().toString()));
        // The places need their longest name plus the icon, but no more than a third of the
        // dialog: at 880 wide the demand stops at 293.
        QTRY_VERIFY(splitter->sizes().value(0) >= std::min(widest + places->iconSize().width(), dialog->width() / 3));
        if (QGuiApplication::platformName() == u"xcb") grabAndSave(dialog, QStringLiteral("file_dialog_details.png"));
        // Ends the pick before the local picker goes out of scope, and lets the await below
        // return.
        dialog->reject();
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
        QVERIFY(bed_->open(new QWidget()));
        // No picker is created in this test, so the dialog can only come from what was already set
        // up.
        auto task = pickFilePath();
        QTRY_VERIFY(openDialog());
        openDialog()->reject();
        QCOMPARE(awaitTask(std::move(task)), std::optional<QString>());
    }
};

MOSS_GUI_TEST(TestDialogFilePicker, ui)
#include "test_dialog_file_picker.moc"
