/*
 * Opens the add-category dialog and the icon picker as coroutines over a page in a test bed, works
 * them by object name, and checks both the widgets and the value the coroutine ends with. Each
 * test starts its dialog through opened(), waits until a named widget is visible, acts on it, and
 * waits for the outcome to be done before reading its value. The bed and the page are built anew
 * for each test, so a search, a chip or an open dialog does not carry over from one test to the
 * next.
 */
#include "base/category_name.h"
#include "base/spawn.h"
#include "support/key_typing.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/ledger/add_category_dialog.h"
#include "ui/ledger/icon_picker.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

namespace {

// An empty value means either that the dialog is still open or that it ended without an answer;
// only done tells the two apart, so check it first.
template <class T>
struct Outcome {
    bool done = false;
    std::optional<T> value;
};

// Runs a dialog's task without waiting for it; the outcome fills in when it ends.
template <class T>
std::shared_ptr<Outcome<T>> opened(QCoro::Task<std::optional<T>> task) {
    // Shared between the test and the coroutine: a check that fails early returns from the test,
    // and the coroutine can still write its result without touching a dead local.
    auto outcome = std::make_shared<Outcome<T>>();
    // The lambda captures nothing and takes the task and the outcome as parameters, because
    // parameters are moved into the coroutine frame while captures would die with the temporary
    // lambda at the first suspension.
    spawn(
        [](QCoro::Task<std::optional<T>> inner, std::shared_ptr<Outcome<T>> out) -> QCoro::Task<> {
            // The value is stored before done is set, so whoever sees done can read the final
            // value.
            out->value = co_await std::move(inner);
            out->done = true;
        }(std::move(task), outcome),
        QStringLiteral("测试"));
    return outcome;
}

}  // namespace

// The add dialog (the name cut as it is typed, blank names, the icon) and the icon picker (search,
// chips, the grid, the empty text, cancelling).
class TestCategoryDialogs : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    // Reads null once the widget is deleted, instead of dangling.
    QPointer<QWidget> page_;

    // Counts a hidden widget as missing. Waiting on find() therefore waits for the widget to be
    // shown, and a negated find() holds whether it was hidden or deleted. The result can be null,
    // so wait for it before using it.
    template <class W = QPushButton>
    W* find(const QString& name) {
        W* widget = bed_->find<W>(name);
        return widget && widget->isVisible() ? widget : nullptr;
    }
    QListView* grid() { return find<QListView>(QStringLiteral("icon_picker_grid")); }
    // Reads the icon names of all rows in model order, including rows scrolled out of sight. It
    // looks the grid up through the bed, not through find(), so the grid need not be visible, but
    // the picker must be open.
    QStringList gridIcons() {
        QStringList out;
        QAbstractItemModel* model = bed_->find<QListView>(QStringLiteral("icon_picker_grid"))->model();
        for (int row = 0; row < model->rowCount(); ++row)
            out.append(model->index(row, 0).data(Qt::UserRole + 1).toString());
        return out;
    }

private slots:
    void init() {
        bed_.emplace();
        page_ = new QWidget();
        QVERIFY(bed_->open(page_));
    }
    void cleanup() { bed_.reset(); }

    // Typing is cut to the size rule with the caret at the end; the title and the colour of "添加"
    // follow the half.
    void theNameIsCutAsItIsTyped_data() {
        QTest::addColumn<bool>("isExpense");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("seven Chinese characters") << true << "一二三四五六七"
                                                  << "一二三四五六";
        QTest::newRow("thirteen letters") << false << "abcdefghijklm"
                                          << "abcdefghijkl";
        // A Chinese character weighs two and a letter one: the five characters make 10, so two of
        // the three letters fit into the limit of 12 and "c" is dropped.
        QTest::newRow("five Chinese and three letters") << true << "一二三四五abc"
                                                        << "一二三四五ab";
    }
    void theNameIsCutAsItIsTyped() {
        QFETCH(bool, isExpense);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        auto outcome = opened(showAddCategoryDialog(page_, isExpense));
        QTRY_VERIFY(find<QLineEdit>(QStringLiteral("add_category_name")));
        auto* field = find<QLineEdit>(QStringLiteral("add_category_name"));
        // The name field has the focus as soon as the dialog shows, so the user can type without
        // clicking.
        QCOMPARE(field->window()->focusWidget(), field);
        QCOMPARE(bed_->find<QLabel>(QStringLiteral("dialogTitle"))->text(),
                 isExpense ? QStringLiteral("添加支出分类") : QStringLiteral("添加收入分类"));
        QCOMPARE(find(QStringLiteral("add_category_submit"))->property("categoryAdd").toString(),
                 isExpense ? QStringLiteral("expense") : QStringLiteral("income"));
        typeText(field, typed);
        QCOMPARE(field->text(), kept);
        QCOMPARE(field->cursorPosition(), int(kept.size()));
        // A paste in the middle is cut too.
        field->setCursorPosition(1);
        field->insert(QStringLiteral("长"));
        const QString pasted = field->text();
        QCOMPARE(categoryNameSize(pasted), kCategoryNameMaxSize);
        // Tells the letters row from the others. "abcdefghijkl" has 12 characters, but "一二三四五六"
        // has only 6 although its size is also 12, so there the field accepts the insertion and
        // the size rule does the cutting.
        if (kept.size() == kCategoryNameMaxSize) {
            // Twelve letters fill the field's twelve characters: nothing more goes in.
            QCOMPARE(pasted, kept);
        } else {
            // For "一二三四五ab" the insertion gives "一长二三四五ab", of size 14, which is cut to "一长二三四五".
            QCOMPARE(pasted, cutCategoryName(kept.left(1) + QStringLiteral("长") + kept.mid(1)));
            QCOMPARE(field->cursorPosition(), int(pasted.size()));
        }

        find(QStringLiteral("add_category_submit"))->click();
        QTRY_VERIFY(outcome->done);
        QVERIFY(outcome->value);
        QCOMPARE(outcome->value->name, pasted);
        // No icon was picked, so the answer carries the default one.
        QCOMPARE(outcome->value->icon, QStringLiteral("label_important_outline"));
    }

    void aBlankNameKeepsTheDialogOpen() {
        auto outcome = opened(showAddCategoryDialog(page_, true));
        QTRY_VERIFY(find<QLineEdit>(QStringLiteral("add_category_name")));
        find<QLineEdit>(QStringLiteral("add_category_name"))->setText(QStringLiteral("   "));
        find(QStringLiteral("add_category_submit"))->click();
        // Gives the dialog the chance to end; without it the next check would hold merely because
        // nothing had run yet.
        QCoreApplication::processEvents();
        QVERIFY(!outcome->done);
        QVERIFY(find(QStringLiteral("add_category_submit")));

        // The refused dialog must still be usable: Return submits it, and the spaces around the
        // name are trimmed from the answer.
        find<QLineEdit>(QStringLiteral("add_category_name"))->setText(QStringLiteral("  宠物 "));
        QTest::keyClick(find<QLineEdit>(QStringLiteral("add_category_name")), Qt::Key_Return);
        QTRY_VERIFY(outcome->done);
        QCOMPARE(outcome->value->name, QStringLiteral("宠物"));
    }

    void cancelAnswersNothing() {
        auto outcome = opened(showAddCategoryDialog(page_, true));
        QTRY_VERIFY(find(QStringLiteral("add_category_cancel")));
        // A valid name is filled in, so the empty answer can only come from cancelling.
        find<QLineEdit>(QStringLiteral("add_category_name"))->setText(QStringLiteral("宠物"));
        find(QStringLiteral("add_category_cancel"))->click();
        QTRY_VERIFY(outcome->done);
        QVERIFY(!outcome->value);
    }

    // The square opens the picker as the button does; a cancelled picker keeps the icon, a tapped
    // cell replaces it.
    void theIconComesFromThePicker() {
        auto outcome = opened(showAddCategoryDialog(page_, false));
        QTRY_VERIFY(find<QToolButton>(QStringLiteral("add_category_icon")));
        find<QToolButton>(QStringLiteral("add_category_icon"))->click();
        QTRY_VERIFY(find(QStringLiteral("icon_picker_cancel")));
        find(QStringLiteral("icon_picker_cancel"))->click();
        // The picker closes some time after the click, so the icon is read only once its button is
        // gone.
        QTRY_VERIFY(!find(QStringLiteral("icon_picker_cancel")));
        QCOMPARE(find<QToolButton>(QStringLiteral("add_category_icon"))->property("iconName").toString(),
                 QStringLiteral("label_important_outline"));

        find(QStringLiteral("add_category_pick_icon"))->click();
        QTRY_VERIFY(grid());
        find(QStringLiteral("icon_picker_chip_财务"))->click();
        // Makes sure the chip has taken effect before a cell is clicked by its position, as index
        // 2 names another icon in the unfiltered list.
        QCOMPARE(gridIcons().first(), QStringLiteral("account_balance"));
        // visualRect() gives viewport coordinates, which is why the click goes to the viewport and
        // not to the view itself.
        const QRect cell = grid()->visualRect(grid()->model()->index(2, 0));
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, cell.center());
        // The tile changes only after the picker has ended and the waiting dialog has resumed,
        // hence the retry.
        QTRY_COMPARE(find<QToolButton>(QStringLiteral("add_category_icon"))->property("iconName").toString(),
                     QStringLiteral("monetization_on"));
        QVERIFY(!grid());
        find<QLineEdit>(QStringLiteral("add_category_name"))->setText(QStringLiteral("理财"));
        find(QStringLiteral("add_category_submit"))->click();
        QTRY_VERIFY(outcome->done);
        QCOMPARE(outcome->value->icon, QStringLiteral("monetization_on"));
    }

    // Search, chips and the empty text; the grid has five columns.
    void thePickerSearchesAndFilters() {
        auto outcome = opened(showIconPicker(page_));
        QTRY_VERIFY(grid());
        QCOMPARE(gridIcons().size(), 151);
        QVERIFY(bed_->find<QPushButton>(QStringLiteral("icon_picker_chip_全部"))->isChecked());
        // Five to a row.
        const QRect first = grid()->visualRect(grid()->model()->index(0, 0));
        // Index 4 is the fifth cell and shares the top of index 0; index 5 must start the second
        // row.
        QCOMPARE(grid()->visualRect(grid()->model()->index(4, 0)).top(), first.top());
        QVERIFY(grid()->visualRect(grid()->model()->index(5, 0)).top() > first.top());

        auto* search = find<QLineEdit>(QStringLiteral("icon_picker_search"));
        // The clear button is a QAction of the line edit, not a widget with this name, so find()
        // cannot reach it.
        QAction* clear = nullptr;
        for (QAction* action : search->actions())
            if (action->objectName() == u"icon_picker_clear") clear = action;
        QVERIFY(clear && !clear->isVisible());
        // The leading space is kept as part of the search: it matches nothing, and the empty text
        // quotes it as typed.
        search->setText(QStringLiteral(" home"));
        QVERIFY(clear->isVisible());
        QCOMPARE(find<QLabel>(QStringLiteral("icon_picker_empty"))->text(),
                 QStringLiteral("未找到\" home\"\n试试搜英文名"));
        QVERIFY(!grid());

        search->setText(QStringLiteral("水"));
        // The same icon can fill more than one row: water_drop is listed twice over all chips and
        // once under 餐饮, so an icon name alone does not identify a row.
        QCOMPARE(gridIcons(), (QStringList{"water_drop", "water_drop", "liquor"}));
        find(QStringLiteral("icon_picker_chip_餐饮"))->click();
        QCOMPARE(gridIcons(), (QStringList{"water_drop", "liquor"}));
        QVERIFY(bed_->find<QPushButton>(QStringLiteral("icon_picker_chip_餐饮"))->isChecked());
        QVERIFY(!bed_->find<QPushButton>(QStringLiteral("icon_picker_chip_全部"))->isChecked());

        // Clearing empties the text but leaves the chip 餐饮 chosen, so 20 rows come back and not
        // all 151.
        clear->trigger();
        QCOMPARE(search->text(), QString());
        QVERIFY(!clear->isVisible());
        QCOMPARE(gridIcons().size(), 20);
        find(QStringLiteral("icon_picker_chip_全部"))->click();
        QCOMPARE(gridIcons().size(), 151);

        // A current cell is set first, so that Return has something to pick.
        grid()->setCurrentIndex(grid()->model()->index(0, 0));
        QTest::keyClick(grid(), Qt::Key_Return);
        QTRY_VERIFY(outcome->done);
        QCOMPARE(outcome->value, std::optional<QString>(QStringLiteral("directions_bus")));
    }

    // Nothing is kept between openings; Esc cancels, a click beside it does not.
    void eachOpeningStartsAfresh() {
        auto outcome = opened(showIconPicker(page_));
        QTRY_VERIFY(grid());
        find<QLineEdit>(QStringLiteral("icon_picker_search"))->setText(QStringLiteral("car"));
        // The point lies near the corner of the scrim, away from the dialog. Events are processed
        // afterwards so that a wrong close would show.
        QTest::mouseClick(bed_->find<QWidget>(QStringLiteral("dialogScrim")), Qt::LeftButton, {},
                          QPoint(2, 2));
        QCoreApplication::processEvents();
        QVERIFY(!outcome->done);
        QTest::keyClick(find<QLineEdit>(QStringLiteral("icon_picker_search")), Qt::Key_Escape);
        QTRY_VERIFY(outcome->done);
        QVERIFY(!outcome->value);

        // The first outcome is finished here, so the variable can be reused; the second opening
        // must show neither "car" nor its filtered rows.
        outcome = opened(showIconPicker(page_));
        QTRY_VERIFY(grid());
        QCOMPARE(find<QLineEdit>(QStringLiteral("icon_picker_search"))->text(), QString());
        QCOMPARE(gridIcons().size(), 151);
        find(QStringLiteral("icon_picker_cancel"))->click();
        QTRY_VERIFY(outcome->done);
    }
};

// The moc output is included below because a class with Q_OBJECT defined in a .cpp file needs it
// in the same translation unit.
MOSS_GUI_TEST(TestCategoryDialogs, ui)
#include "test_category_dialogs.moc"
