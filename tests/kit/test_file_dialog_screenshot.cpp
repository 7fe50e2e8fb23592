#include "file_name_fixtures.h"
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/kit/dialog_file_picker.h"
#include "ui/shell/main_window.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QTreeView>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QFileDialog* shownFileDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) return dialog;
    return nullptr;
}

// Latin words a Chinese window should not show: two letters or more in a row ("Open", "bytes"),
// the "&" of a shortcut mark taken out first.
bool fileDialogHasLatinWords(QString text) {
    static const QRegularExpression shortcut(u"\\(&?[A-Za-z]\\)|&"_s);
    static const QRegularExpression words(u"[A-Za-z]{2,}"_s);
    return text.remove(shortcut).contains(words);
}

// The rows' drawn name cells of `details` that look alike, "a = b" each.
QStringList fileDialogNamesDrawnAlike(QTreeView* details) {
    const QModelIndex root = details->rootIndex();
    QHash<QByteArray, QString> seen;
    QStringList alike;
    for (int row = 0; row < details->model()->rowCount(root); ++row) {
        const QModelIndex name = details->model()->index(row, 0, root);
        details->scrollTo(name);
        QCoreApplication::processEvents();
        const QImage drawn = details->viewport()->grab(details->visualRect(name)).toImage();
        QByteArray key(reinterpret_cast<const char*>(drawn.constBits()), drawn.sizeInBytes());
        if (seen.contains(key)) alike << seen.value(key) + u" = "_s + name.data().toString();
        seen.insert(key, name.data().toString());
    }
    return alike;
}

// The widest text of column `column` among the rows the view lists as it draws them, in the view's
// font.
int widestText(const QTreeView* view, int column) {
    const QFontMetrics metrics(view->font());
    const QModelIndex root = view->rootIndex();
    const auto* files = qobject_cast<const QFileSystemModel*>(view->model());
    int widest = 0;
    for (int row = 0; row < view->model()->rowCount(root); ++row) {
        const QModelIndex index = view->model()->index(row, column, root);
        widest = std::max(widest, metrics.horizontalAdvance(files ? fileDialogDetailText(*files, index)
                                                                  : index.data().toString()));
    }
    return widest;
}

// Whether `text` holds a Chinese character.
bool fileDialogHasChinese(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.script() == QChar::Script_Han; });
}

}  // namespace

// The application's file dialogs (the bill import, the export's save, the invoice pictures) as a
// plain X desktop shows them, with a window manager: every column of the detail view shows its
// values whole, 修改日期 included, the name column takes the width left over, and the places at
// the side show their names whole without a scroll bar.
class TestFileDialogScreenshot : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    QString folder_;
    // The toolkit's dialog keeps its layout (the places' width, the columns) in the user's settings
    // from one dialog to the next: this process keeps its own.
    QTemporaryDir settings_;

    // The folder the dialogs open on: a few files as a user keeps them, changed at different times.
    void fillFolder() {
        folder_ = QDir(bed_->home().path()).filePath(u"账单"_s);
        QDir().mkpath(folder_);
        const QStringList names{u"微信支付账单(20261101-20261130).xlsx"_s,
                                u"支付宝交易明细.xls"_s,
                                u"银行流水 2026年12月.txt"_s,
                                u"发票 餐饮 2026-12-17.png"_s,
                                u"发票 办公用品.jpg"_s,
                                u"青禾簿导出 2026-11-30.zip"_s};
        QDateTime when(QDate(2026, 12, 17), QTime(12, 46, 7));
        for (const QString& name : names) {
            QFile file(QDir(folder_).filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(2048, 'x'));
            QVERIFY(file.flush());
            QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
            file.close();
            when = when.addDays(-37);
        }
    }

    // What is wrong with the dialog as it stands ("" when nothing is): a value cut while room
    // allows it whole, room left empty beside the columns, a place cut or a scroll bar beside them.
    static QString faultsOf(QFileDialog* dialog) {
        auto* details = dialog->findChild<QTreeView*>(u"treeView"_s);
        auto* places = dialog->findChild<QListView*>(u"sidebar"_s);
        QHeaderView* header = details->header();
        const QFontMetrics headerMetrics(header->font());
        QStringList faults;
        int needed = 0;
        for (int column = 0; column < header->count(); ++column) {
            if (header->isSectionHidden(column)) continue;
            const QString title = details->model()->headerData(column, Qt::Horizontal).toString();
            // The value, the cell's margins and, for the name, its icon beside it.
            const int margins = column == 0 ? details->iconSize().width() + 16 : 12;
            const int wanted =
                std::max(widestText(details, column) + margins, headerMetrics.horizontalAdvance(title) + 24);
            needed += wanted;
            // The name gives way (it is elided) only when the others leave it too little room.
            if (column > 0 && header->sectionSize(column) < wanted)
                faults << u"%1: %2 < %3"_s.arg(title).arg(header->sectionSize(column)).arg(wanted);
        }
        if (needed <= details->viewport()->width() && header->sectionSize(0) < widestText(details, 0))
            faults << u"名称 cut with room for it"_s;
        // Nothing stays empty to the right of the last column, and nothing scrolls sideways.
        if (header->length() < details->viewport()->width() - 1)
            faults << u"columns %1 of %2"_s.arg(header->length()).arg(details->viewport()->width());
        if (details->horizontalScrollBar()->isVisible()) faults << u"detail scroll bar"_s;
        const QFontMetrics placeMetrics(places->font());
        for (int row = 0; row < places->model()->rowCount(); ++row) {
            const QModelIndex place = places->model()->index(row, 0);
            const int wanted =
                places->iconSize().width() + placeMetrics.horizontalAdvance(place.data().toString()) + 8;
            if (places->viewport()->width() < wanted)
                faults << u"%1: %2 < %3"_s.arg(place.data().toString())
                              .arg(places->viewport()->width())
                              .arg(wanted);
        }
        if (places->horizontalScrollBar()->isVisible()) faults << u"places scroll bar"_s;
        return faults.join(u"; "_s);
    }

    // The dialog once it is shown and has read the folder's `rows` entries: checked, and its picture
    // saved for a person to look at.
    void checkAndShoot(QFileDialog* dialog, const QString& name, int rows) {
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        auto* details = dialog->findChild<QTreeView*>(u"treeView"_s);
        QVERIFY(details && dialog->findChild<QListView*>(u"sidebar"_s));
        QTRY_VERIFY(details->isVisible());
        QTRY_COMPARE(details->model()->rowCount(details->rootIndex()), rows);
        // The dates come after the names, from the toolkit's reading thread.
        // The picture either way, so a person sees what failed too.
        (void)QTest::qWaitFor([dialog] { return faultsOf(dialog).isEmpty(); }, 10000);
        const QString faults = faultsOf(dialog);
        QVERIFY(!grabAndSave(dialog, name).isNull());
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
    }

private slots:
    void initTestCase() {
        QVERIFY(settings_.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings_.path()));
    }
    void init() {
        // What an earlier dialog may have left: the detail view chosen, narrow places, the columns
        // at the toolkit's widths.
        QSettings saved(QSettings::UserScope, u"QtProject"_s);
        saved.remove(u"FileDialog"_s);
        saved.setValue(u"FileDialog/qtVersion"_s, QString::fromLatin1(qVersion()));
        saved.setValue(u"FileDialog/shortcuts"_s,
                       QStringList{u"file:"_s, QUrl::fromLocalFile(QDir::homePath()).toString()});
        saved.setValue(u"FileDialog/viewMode"_s, u"Detail"_s);
        saved.setValue(u"FileDialog/sidebarWidth"_s, 60);
        saved.sync();
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(430, 860)});
        QVERIFY(bed_->open());
        fillFolder();
    }
    void cleanup() { bed_.reset(); }

    // The bill import: one file of the bill types.
    void billImport() {
        DialogFilePicker picker;
        auto task = picker.pickFile({u"账单文件"_s, {u"xlsx"_s, u"xls"_s, u"txt"_s}});
        QTRY_VERIFY(shownFileDialog());
        QFileDialog* dialog = shownFileDialog();
        dialog->setDirectory(folder_);
        checkAndShoot(dialog, u"file_dialog_bill_import.png"_s, 3);
        dialog->reject();
        QCOMPARE(awaitTask(std::move(task)), std::optional<QString>());
    }

    // The export: where to save the archive.
    void exportSave() {
        DialogFilePicker picker;
        auto task =
            picker.saveFile({u"ZIP 压缩包"_s, {u"zip"_s}}, QDir(folder_).filePath(u"青禾簿导出.zip"_s));
        QTRY_VERIFY(shownFileDialog());
        QFileDialog* dialog = shownFileDialog();
        checkAndShoot(dialog, u"file_dialog_export_save.png"_s, 1);
        dialog->reject();
        QCOMPARE(awaitTask(std::move(task)), std::optional<QString>());
    }

    // The invoice pictures: several pictures, starting in their folder.
    void invoicePictures() {
        DialogFilePicker picker;
        auto task = picker.pickFilesOfTypes({u"图片"_s, {u"jpg"_s, u"jpeg"_s, u"png"_s}}, folder_);
        QTRY_VERIFY(shownFileDialog());
        QFileDialog* dialog = shownFileDialog();
        checkAndShoot(dialog, u"file_dialog_invoice_pictures.png"_s, 2);
        dialog->reject();
        QCOMPARE(awaitTask(std::move(task)), QStringList());
    }
    // A home folder named at length, as people name theirs, among the places at the side: shown
    // whole (wider than a third of the dialog), without a scroll bar.
    void aLongHomeFolderShowsWhole() {
        const QString home =
            QDir(bed_->home().path()).filePath(u"郑晓雨的个人文件夹（2026年度家庭账单与发票备份）"_s);
        QVERIFY(QDir().mkpath(home));
        const QByteArray before = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home));
        QSettings saved(QSettings::UserScope, u"QtProject"_s);
        saved.setValue(u"FileDialog/shortcuts"_s,
                       QStringList{u"file:"_s, QUrl::fromLocalFile(QDir::homePath()).toString()});
        saved.sync();
        DialogFilePicker picker;
        auto task = picker.pickFile({u"账单文件"_s, {u"xlsx"_s, u"xls"_s, u"txt"_s}});
        QTRY_VERIFY(shownFileDialog());
        QFileDialog* dialog = shownFileDialog();
        dialog->setDirectory(folder_);
        QVERIFY(dialog->sidebarUrls().contains(QUrl::fromLocalFile(home)));
        checkAndShoot(dialog, u"file_dialog_long_home.png"_s, 3);
        auto* places = dialog->findChild<QListView*>(u"sidebar"_s);
        QVERIFY2(places->width() > dialog->width() / 3,
                 qPrintable(u"%1 of %2"_s.arg(places->width()).arg(dialog->width())));
        dialog->reject();
        QCOMPARE(awaitTask(std::move(task)), std::optional<QString>());
        qputenv("HOME", before);
    }

    // A folder of 150 long names that begin and end alike, as saved bills pile up: the dialog widens
    // for them where the screen allows. Narrowed by the user, each row of the detail view still
    // shows its name told apart from every other (shortened in its middle, its end kept), and a
    // shortened name shows whole in its tooltip.
    void longNamesAreToldApart() {
        const QString many = QDir(bed_->home().path()).filePath(u"历年账单"_s);
        QVERIFY(QDir().mkpath(many));
        const QStringList names = file_name_fixtures::savedBills();
        for (const QString& name : names) {
            QFile file(QDir(many).filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
        DialogFilePicker picker;
        auto task = picker.pickFile({u"账单文件"_s, {u"xlsx"_s, u"xls"_s, u"txt"_s}});
        QTRY_VERIFY(shownFileDialog());
        QFileDialog* dialog = shownFileDialog();
        dialog->setDirectory(many);
        checkAndShoot(dialog, u"file_dialog_long_names.png"_s, 150);
        auto* details = dialog->findChild<QTreeView*>(u"treeView"_s);
        const QModelIndex root = details->rootIndex();

        // Narrowed by hand: the dialog stays as the user left it, the names give way.
        dialog->resize(700, dialog->height());
        settleWindow(dialog);
        QTRY_COMPARE(dialog->width(), 700);
        QVERIFY(!grabAndSave(dialog, u"file_dialog_long_names_narrow.png"_s).isNull());
        // The names as drawn, row by row: no two alike.
        const QStringList alike = fileDialogNamesDrawnAlike(details);
        QVERIFY2(alike.isEmpty(), qPrintable(alike.join(u"\n"_s)));
        details->scrollTo(details->model()->index(75, 0, root));
        QVERIFY(!grabAndSave(dialog, u"file_dialog_long_names_narrow_middle.png"_s).isNull());
        // Shortened, a name shows whole in its tooltip.
        const QModelIndex first = details->model()->index(0, 0, root);
        details->scrollTo(first);
        const QRect cell = details->visualRect(first);
        QVERIFY(details->fontMetrics().horizontalAdvance(first.data().toString()) > cell.width());
        QHelpEvent help(QEvent::ToolTip, cell.center(), details->viewport()->mapToGlobal(cell.center()));
        QCoreApplication::sendEvent(details->viewport(), &help);
        QTRY_COMPARE(QToolTip::text(), first.data().toString());
        dialog->reject();
        QCOMPARE(awaitTask(std::move(task)), std::optional<QString>());
    }

    // Names as saved bills and payment pictures pile up: long alike starts and ends, a short number
    // in their middle. In the dialog sized by hand to the widths a user gives it, where neither end
    // of a name reaches its number, every row still reads differently (the number between two
    // "…"), and the names get their room: the places and the other columns yield.
    void namesToldApartAtTheWidthsUsersGive_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("pictures");
        QTest::newRow("bills") << u"2026年12月个人与家庭日常收支第%1号支付宝合并最终核对版本.txt"_s << false;
        QTest::newRow("pictures") << u"微信支付交易凭证截图第%1号账单详情付款成功页面.png"_s << true;
    }
    void namesToldApartAtTheWidthsUsersGive() {
        QFETCH(QString, pattern);
        QFETCH(bool, pictures);
        const QString many = QDir(bed_->home().path()).filePath(u"同名账单"_s);
        QVERIFY(QDir().mkpath(many));
        for (const QString& name : file_name_fixtures::numbered(pattern, 150, 3)) {
            QFile file(QDir(many).filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
        DialogFilePicker picker;
        auto task = pictures
                        ? picker.pickFilesOfTypes({u"图片"_s, {u"jpg"_s, u"jpeg"_s, u"png"_s}}, many)
                        : picker.pickFilesOfTypes({u"账单文件"_s, {u"xlsx"_s, u"xls"_s, u"txt"_s}}, many);
        QTRY_VERIFY(shownFileDialog());
        QFileDialog* dialog = shownFileDialog();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        auto* details = dialog->findChild<QTreeView*>(u"treeView"_s);
        auto* places = dialog->findChild<QListView*>(u"sidebar"_s);
        QTRY_VERIFY(details->isVisible());
        QTRY_COMPARE(details->model()->rowCount(details->rootIndex()), 150);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        for (const int width : {1000, 900, 760, 600}) {
            dialog->resize(width, dialog->height());
            settleWindow(dialog);
            QTRY_COMPARE(dialog->width(), width);
            QHeaderView* header = details->header();
            const int view = details->viewport()->width();
            const int widest = widestText(details, 0) + details->iconSize().width() + 16;
            // The names keep at least the share the columns leave them (all they need when less).
            QTRY_VERIFY2(
                header->sectionSize(0) >= std::min(widest, view * 50 / 100) - 2,
                qPrintable(u"%1 px: 名称 %2 of %3"_s.arg(width).arg(header->sectionSize(0)).arg(view)));
            // The places give up room down to a fifth of the dialog's splitter.
            auto* splitter = dialog->findChild<QSplitter*>(u"splitter"_s);
            const int total = splitter->sizes().value(0) + splitter->sizes().value(1);
            QVERIFY2(places->width() <= std::max(total / 5, 120) + 8 || header->sectionSize(0) >= widest - 2,
                     qPrintable(u"%1 px: places %2 of %3"_s.arg(width).arg(places->width()).arg(total)));
            QVERIFY(!grabAndSaveResized(dialog, u"file_dialog_alike_%1_%2.png"_s.arg(tag).arg(width)).isNull());
            const QStringList alike = fileDialogNamesDrawnAlike(details);
            QVERIFY2(alike.isEmpty(), qPrintable(u"%1 px:\n"_s.arg(width) + alike.join(u"\n"_s)));
        }
        details->scrollTo(details->model()->index(100, 0, details->rootIndex()));
        QVERIFY(!grabAndSave(dialog, u"file_dialog_alike_%1_middle.png"_s.arg(tag)).isNull());
        dialog->reject();
        QCOMPARE(awaitTask(std::move(task)), QStringList());
    }

    // The dialogs speak Chinese: the toolkit's own texts (buttons, labels, the columns' titles, the
    // context menu of the name field) from its catalogue, and sizes, types and dates as a Chinese
    // desktop writes them, whatever the system's locale.
    void theDialogSpeaksChinese() {
        const QString folder = QDir(bed_->home().path()).filePath(u"单据"_s);
        QVERIFY(QDir().mkpath(QDir(folder).filePath(u"收据"_s)));
        const QDateTime when(QDate(2026, 12, 18), QTime(11, 16, 15));
        const QList<std::pair<QString, qint64>> files{{u"一字节.txt"_s, 1}, {u"对账单.xlsx"_s, 42015}};
        for (const auto& [name, size] : files) {
            QFile file(QDir(folder).filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(size, 'x'));
            QVERIFY(file.flush());
            QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
        }
        DialogFilePicker picker;
        auto task = picker.pickFile();
        QTRY_VERIFY(shownFileDialog());
        QFileDialog* dialog = shownFileDialog();
        dialog->setDirectory(folder);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        auto* details = dialog->findChild<QTreeView*>(u"treeView"_s);
        QTRY_VERIFY(details->isVisible());
        QTRY_COMPARE(details->model()->rowCount(details->rootIndex()), 3);
        auto* model = qobject_cast<QFileSystemModel*>(details->model());
        QVERIFY(model);
        // The columns' own drawing is this text.
        QAbstractItemDelegate* chinese = details->itemDelegateForColumn(1);
        QVERIFY(chinese && details->itemDelegateForColumn(2) == chinese &&
                details->itemDelegateForColumn(3) == chinese);
        const auto row = [&](const QString& name, int column) {
            return fileDialogDetailText(*model, model->index(QDir(folder).filePath(name), column));
        };
        QTRY_COMPARE(row(u"一字节.txt"_s, 3), u"2026/12/18 11:16"_s);
        QCOMPARE(row(u"一字节.txt"_s, 1), u"1 字节"_s);
        QCOMPARE(row(u"对账单.xlsx"_s, 1), u"41.03 KB"_s);
        QCOMPARE(row(u"收据"_s, 1), QString());
        QCOMPARE(row(u"收据"_s, 2), u"文件夹"_s);
        // A file's type in the words of the system's catalogue of types, in Chinese ("Excel 2007 电子表格").
        QVERIFY2(fileDialogHasChinese(row(u"对账单.xlsx"_s, 2)), qPrintable(row(u"对账单.xlsx"_s, 2)));
        QStringList titles;
        for (int column = 0; column < 4; ++column)
            titles << details->model()->headerData(column, Qt::Horizontal).toString();
        QCOMPARE(titles, (QStringList{u"名称"_s, u"体积"_s, u"类型"_s, u"修改日期"_s}));
        // Every label, button and tool tip the dialog shows.
        QStringList english;
        for (const QLabel* label : dialog->findChildren<QLabel*>())
            if (label->isVisible() && fileDialogHasLatinWords(label->text())) english << label->text();
        for (const QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
            if (button->isVisible() &&
                (fileDialogHasLatinWords(button->text()) || fileDialogHasLatinWords(button->toolTip())))
                english << button->text() + u" / "_s + button->toolTip();
        QVERIFY2(english.isEmpty(), qPrintable(english.join(u"; "_s)));
        QVERIFY(!grabAndSave(dialog, u"file_dialog_chinese.png"_s).isNull());

        // The name field's context menu, open on screen.
        auto* name = dialog->findChild<QLineEdit*>(u"fileNameEdit"_s);
        QVERIFY(name && name->isVisible());
        const QPoint at = name->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, name->mapToGlobal(at));
        QApplication::sendEvent(name, &event);
        QMenu* menu = nullptr;
        QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        settleWindow(menu);
        QStringList menuTexts;
        for (const QAction* action : menu->actions())
            if (!action->isSeparator()) menuTexts << action->text().section(u'\t', 0, 0);
        const QRect area = dialog->frameGeometry().united(menu->frameGeometry());
        dialog->screen()
            ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
            .save(QDir(qEnvironmentVariable("MOSS_SCREENSHOT_DIR", QDir::tempPath()))
                      .filePath(u"file_dialog_context_menu.png"_s));
        menu->close();
        QVERIFY(!menuTexts.isEmpty());
        QVERIFY2(menuTexts.contains(u"复制(&C)"_s), qPrintable(menuTexts.join(u"; "_s)));
        for (const QString& text : menuTexts) QVERIFY2(!fileDialogHasLatinWords(text), qPrintable(text));
        dialog->reject();
        QCOMPARE(awaitTask(std::move(task)), std::optional<QString>());
    }
};

MOSS_GUI_TEST(TestFileDialogScreenshot, x11wm)
#include "test_file_dialog_screenshot.moc"
