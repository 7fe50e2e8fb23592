/*
 * Drives the record edit dialog the way a user would, inside a fresh page test bed for each test.
 * A test starts the dialog as a pending task, reads or changes its widgets, closes it, and only
 * then takes the result with awaitTask. An empty result means the dialog was dismissed; otherwise
 * it holds either the updated record or the id of the record whose attachments were asked for.
 * Widgets are reached by object name, so renaming one in the dialog breaks the lookups here.
 */
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/navigator.h"
#include "ui/ledger/record_edit_dialog.h"
#include "ui/shell/main_window.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

// The order matters: savesTheChangedRecord picks by position, index 2 here for 购物 and index 1 in
// the ledgers for 个体户.
const QStringList kCategories{QStringLiteral("餐饮"), QStringLiteral("交通"), QStringLiteral("购物")};
const QStringList kLedgers{QStringLiteral("私人"), QStringLiteral("个体户"), QStringLiteral("家庭")};

// An expense of 12.5 in 交通 of 私人 at 09:05:42 on 9 March 2026, posted, with an attachment.
RecordEntry recordEditDialogRecord() {
    RecordEntry e;
    e.id = 41;
    e.category = QStringLiteral("交通");
    // The parse result is dereferenced unchecked, so the text has to be a valid amount.
    e.amount = *Money::parse(QStringLiteral("12.5"));
    e.description = QStringLiteral("地铁");
    // The 42 seconds are there to be lost: savesTheChangedRecord expects 09:05:00 back.
    e.date = QDateTime(QDate(2026, 3, 9), QTime(9, 5, 42));
    e.isExpense = true;
    e.isPosted = true;
    e.ledger = QStringLiteral("私人");
    e.hasAttachment = true;
    e.clientRequestId = QStringLiteral("rec-1");
    return e;
}

}  // namespace

// The record edit dialog: what it opens with, the record it gives back, the amounts it will not
// take, the attachments button, and the ways it closes without a result.
class TestRecordEditDialog : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;

    // Looks the widget up anew on each call and gives null when there is none, which the tests use
    // to check that the attachments button is absent.
    template <class W>
    W* find(const QString& name) const {
        return bed_->find<W>(name);
    }
    QComboBox* category() const { return find<QComboBox>(QStringLiteral("recordEditCategory")); }
    QComboBox* ledger() const { return find<QComboBox>(QStringLiteral("recordEditLedger")); }
    QLineEdit* amount() const { return find<QLineEdit>(QStringLiteral("recordEditAmount")); }
    QLineEdit* description() const { return find<QLineEdit>(QStringLiteral("recordEditDescription")); }
    QPushButton* posted() const { return find<QPushButton>(QStringLiteral("recordEditPosted")); }
    QPushButton* save() const { return find<QPushButton>(QStringLiteral("recordEditSave")); }
    QToolButton* clip() const { return find<QToolButton>(QStringLiteral("recordEditAttachments")); }
    AppDialog* dialog() const { return find<AppDialog>(QStringLiteral("recordEditDialog")); }

    // Hands the dialog's task on without waiting for it. The tests look for widgets right after
    // this returns, so the dialog must be built before its task first suspends. The bed has to be
    // open already, because the navigator's top page is the parent.
    QCoro::Task<std::optional<RecordEditResult>> open(RecordEntry entry, QStringList categories = kCategories,
                                                      QStringList ledgers = kLedgers,
                                                      RecordEditDialogOptions options = {}) {
        return showRecordEditDialog(bed_->navigator()->top(), categories, entry, ledgers, options);
    }

    // Keeps the order of the box, so comparing with the offered list checks the order as well as
    // the names.
    static QStringList items(QComboBox* box) {
        QStringList names;
        for (int i = 0; i < box->count(); ++i) names << box->itemText(i);
        return names;
    }

private slots:
    void init() {
        // Replaces any earlier bed, so no dialog or toast carries over from one test to the next.
        bed_.emplace();
        QVERIFY(bed_->open());
    }
    void cleanup() { bed_.reset(); }

    void opensWithTheRecord() {
        auto task = open(recordEditDialogRecord());
        QVERIFY(dialog());
        QCOMPARE(find<QLabel>(QStringLiteral("dialogTitle"))->text(), QStringLiteral("编辑支出"));
        QCOMPARE(items(category()), kCategories);
        QCOMPARE(category()->currentText(), QStringLiteral("交通"));
        QCOMPARE(items(ledger()), kLedgers);
        QCOMPARE(ledger()->currentText(), QStringLiteral("私人"));
        QCOMPARE(amount()->text(), QStringLiteral("12.50"));
        QCOMPARE(description()->text(), QStringLiteral("地铁"));
        QCOMPARE(description()->placeholderText(), QStringLiteral("添加描述文字..."));
        QCOMPARE(posted()->text(), QStringLiteral("是"));
        QCOMPARE(save()->text(), QStringLiteral("保存修改"));
        // The direction is checked through the button's property, not through a painted colour.
        QCOMPARE(save()->property("direction").toString(), QStringLiteral("expense"));
        // Off unless the caller offers attachments.
        QVERIFY(!clip());
        // The task is still pending here; cancelling is what lets awaitTask finish, with an empty
        // optional.
        find<QPushButton>(QStringLiteral("recordEditCancel"))->click();
        QCOMPARE(awaitTask(std::move(task)), std::optional<RecordEditResult>());
    }

    void incomeIsTitledAndSavedGreen() {
        RecordEntry income = recordEditDialogRecord();
        income.isExpense = false;
        income.isPosted = false;
        auto task = open(income);
        QCOMPARE(find<QLabel>(QStringLiteral("dialogTitle"))->text(), QStringLiteral("编辑收入"));
        QCOMPARE(save()->property("direction").toString(), QStringLiteral("income"));
        QCOMPARE(posted()->text(), QStringLiteral("否"));
        dialog()->reject();
        QVERIFY(!awaitTask(std::move(task)));
    }

    // The changed values come back on the unedited record's id, direction, attachment mark,
    // request id and date, to the minute.
    void savesTheChangedRecord() {
        auto task = open(recordEditDialogRecord());
        category()->setCurrentIndex(2);
        ledger()->setCurrentIndex(1);
        // The blanks around the amount and the description must be trimmed: "  88.5 " is expected
        // back as 88.5.
        amount()->setText(QStringLiteral("  88.5 "));
        description()->setText(QStringLiteral("  打车 "));
        // The posted button works as a toggle whose text shows the state: the record opens as 是,
        // and one click turns it to 否.
        QTest::mouseClick(posted(), Qt::LeftButton);
        QCOMPARE(posted()->text(), QStringLiteral("否"));
        save()->click();
        const std::optional<RecordEditResult> result = awaitTask(std::move(task));
        // A save fills only the updated record; the attachment id belongs to the other way out.
        QVERIFY(result && result->updated && !result->attachmentRecordId);

        // Starting from the original record means that each field not reassigned below must come
        // back unchanged.
        RecordEntry expected = recordEditDialogRecord();
        expected.category = QStringLiteral("购物");
        expected.ledger = QStringLiteral("个体户");
        expected.amount = *Money::parse(QStringLiteral("88.5"));
        expected.description = QStringLiteral("打车");
        expected.isPosted = false;
        expected.date = QDateTime(QDate(2026, 3, 9), QTime(9, 5));
        QCOMPARE(*result->updated, expected);
    }

    // A category or ledger that is not offered opens on the first offered one, and saving without
    // touching it stores that one; with nothing offered the record's own stays.
    void unofferedChoices_data() {
        QTest::addColumn<QStringList>("categories");
        QTest::addColumn<QStringList>("ledgers");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("ledger");
        // The record's 交通 is missing from the offered list, so the box falls to 餐饮, while the
        // ledger 私人 is offered and stays.
        QTest::newRow("category not offered") << QStringList{"餐饮", "购物"} << kLedgers << "餐饮"
                                              << "私人";
        QTest::newRow("ledger not offered") << kCategories << QStringList{"个体户", "家庭"} << "交通"
                                            << "个体户";
        QTest::newRow("nothing offered") << QStringList{} << QStringList{} << "交通"
                                         << "私人";
    }
    void unofferedChoices() {
        QFETCH(QStringList, categories);
        QFETCH(QStringList, ledgers);
        QFETCH(QString, category);
        QFETCH(QString, ledger);
        auto task = open(recordEditDialogRecord(), categories, ledgers);
        // The fetched variables hide the accessors of the same name, hence this->.
        QCOMPARE(this->category()->currentText(), category);
        QCOMPARE(this->ledger()->currentText(), ledger);
        save()->click();
        const std::optional<RecordEditResult> result = awaitTask(std::move(task));
        QVERIFY(result && result->updated);
        QCOMPARE(result->updated->category, category);
        QCOMPARE(result->updated->ledger, ledger);
    }

    // An amount that is not a number above 0 keeps the dialog open without a message.
    void amountsNotTaken_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << "0";
        QTest::newRow("zero with decimals") << "0.00";
        QTest::newRow("negative") << "-1";
        QTest::newRow("not a number") << "abc";
        // Blanks only, so nothing is left once the text is trimmed.
        QTest::newRow("empty") << "  ";
        QTest::newRow("more than twelve integer digits") << "1234567890123";
    }
    void amountsNotTaken() {
        QFETCH(QString, text);
        auto task = open(recordEditDialogRecord());
        // Counted before the refused save, so that an error label added to the dialog would show
        // up as a difference.
        const int labels = dialog()->findChildren<QLabel*>().size();
        amount()->setText(text);
        save()->click();
        // Lets queued events run first; a close that was merely posted would otherwise go
        // unnoticed by the next check.
        QCoreApplication::processEvents();
        QVERIFY(dialog() && dialog()->isVisible());
        QCOMPARE(dialog()->findChildren<QLabel*>().size(), labels);
        QVERIFY(bed_->toastText().isEmpty());
        // Corrected, it saves.
        amount()->setText(QStringLiteral("3"));
        // The refused save left the same task pending, so this second click completes it and no
        // new dialog is needed.
        save()->click();
        const std::optional<RecordEditResult> result = awaitTask(std::move(task));
        QVERIFY(result && result->updated);
        QCOMPARE(result->updated->amount, Money::fromYuan(3));
    }

    // Offered, the paper clip gives the record's id and drops what was changed.
    void attachmentsGiveTheRecordId() {
        auto task = open(recordEditDialogRecord(), kCategories, kLedgers, {.offerAttachments = true});
        QVERIFY(clip());
        // An edit made before the clip is clicked, to show that it is not saved: the result has no
        // updated record, only the id 41.
        amount()->setText(QStringLiteral("99"));
        clip()->click();
        const std::optional<RecordEditResult> result = awaitTask(std::move(task));
        QVERIFY(result);
        QVERIFY(!result->updated);
        QCOMPARE(result->attachmentRecordId, std::optional<qint64>(41));
    }

    void noAttachmentsForARecordWithoutId() {
        RecordEntry unsaved = recordEditDialogRecord();
        // Attachments are offered below, but without an id there is nothing the clip could give
        // back, so the button must not appear.
        unsaved.id.reset();
        auto task = open(unsaved, kCategories, kLedgers, {.offerAttachments = true});
        QVERIFY(dialog());
        QVERIFY(!clip());
        dialog()->reject();
        QVERIFY(!awaitTask(std::move(task)));
    }

    // A click beside the dialog leaves it open; Esc and "取消" give nothing.
    void closesOnlyByItsButtonsOrEsc() {
        auto task = open(recordEditDialogRecord());
        QWidget* window = bed_->window();
        // The point lies close to the window's top left corner, beside the dialog. childAt finds
        // the widget that really lies there, and mapFrom turns the window position into that
        // widget's own coordinates, so the click lands where a user's would.
        QWidget* beside = window->childAt(QPoint(3, 3));
        QVERIFY(beside);
        QTest::mouseClick(beside, Qt::LeftButton, {}, beside->mapFrom(window, QPoint(3, 3)));
        QCoreApplication::processEvents();
        QVERIFY(dialog() && dialog()->isVisible());
        // The key goes to the amount field rather than to the dialog, so Esc has to work while the
        // user is typing in an input.
        QTest::keyClick(amount(), Qt::Key_Escape);
        QCOMPARE(awaitTask(std::move(task)), std::optional<RecordEditResult>());
    }
};

MOSS_GUI_TEST(TestRecordEditDialog, ui)
#include "test_record_edit_dialog.moc"
