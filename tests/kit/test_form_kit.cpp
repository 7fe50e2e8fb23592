/*
 * Tests the form field and the value dialog of the UI kit through real widgets, comparing what a
 * user would see: label, error line, counter and the value returned. A validator answers with the
 * error text, and an empty string means the field passes. Each test gets a fresh page test bed.
 * Widgets must be shown before visibility is checked, since Qt calls a child of a hidden parent
 * invisible whatever its own state. Text goes in through insert or simulated keys, so clearing the
 * error and cutting at the limit are exercised as edits.
 */
#include "support/await_task.h"
#include "support/key_typing.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/kit/form_kit.h"
#include "ui/kit/navigator.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

// Fields with inline errors, and a dialog that closes only when every field passes.
class TestFormKit : public QObject {
    Q_OBJECT
    std::optional<PageTestBed> bed_;

private slots:
    // Runs before every test and data row. If the check fails here, Qt Test skips that test and
    // goes on to the next.
    void init() {
        bed_.emplace();
        QVERIFY(bed_->open());
    }
    void cleanup() { bed_.reset(); }

    void aFieldShowsItsValidatorsText() {
        auto* edit = new QLineEdit();
        FormField field(QStringLiteral("金额"), edit);
        field.setValidator(
            [edit] { return edit->text().isEmpty() ? QStringLiteral("请输入金额") : QString(); });
        field.show();
        QCOMPARE(field.label()->text(), QStringLiteral("金额"));
        QCOMPARE(field.label()->buddy(), edit);
        // The field is already shown, so this proves that the error line itself is hidden, and
        // also that the validator does not run before validate() is called.
        QVERIFY(!field.errorLabel()->isVisible());
        QVERIFY(!field.validate());
        QCOMPARE(field.error(), QStringLiteral("请输入金额"));
        QVERIFY(field.errorLabel()->isVisible());
        // Typing clears the error at once.
        edit->insert(QStringLiteral("1"));
        QVERIFY(!field.errorLabel()->isVisible());
        // The text is now "1", so the validator returns an empty string and the field passes.
        QVERIFY(field.validate());
    }

    // What a user types is kept to the limit in characters, counted as "n/limit" beside the error;
    // a character outside the basic plane counts once and is never cut in half.
    void aLimitedFieldCountsAndCutsWhatIsTyped_data() {
        QTest::addColumn<bool>("plainText");
        QTest::newRow("plain text") << true;
        QTest::newRow("one line") << false;
    }
    void aLimitedFieldCountsAndCutsWhatIsTyped() {
        QFETCH(bool, plainText);
        auto* box = new QWidget(bed_->navigator()->top());
        auto* column = new QVBoxLayout(box);
        QWidget* editor = plainText ? static_cast<QWidget*>(new QPlainTextEdit()) : new QLineEdit();
        // Reads the text from either editor type, so one test body serves both data rows.
        const auto text = [editor] {
            if (auto* edit = qobject_cast<QPlainTextEdit*>(editor)) return edit->toPlainText();
            return static_cast<QLineEdit*>(editor)->text();
        };
        auto* field = new FormField(QStringLiteral("原因"), editor);
        column->addWidget(field);
        field->setCharacterLimit(4, QStringLiteral("reasonCounter"));
        box->show();
        QLabel* counter = box->findChild<QLabel*>(QStringLiteral("reasonCounter"));
        QVERIFY(counter);
        QCOMPARE(counter, field->counterLabel());
        QCOMPARE(counter->text(), QStringLiteral("0/4"));
        // The counter stands right of the error, on the line under the editor.
        field->setError(QStringLiteral("请填写原因"));
        // Showing the error changes the layout, and Qt does that work through posted LayoutRequest
        // events. Delivering them now makes the geometry below current without running the event
        // loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QVERIFY(counter->isVisible());
        QCOMPARE(counter->geometry().top(), field->errorLabel()->geometry().top());
        QVERIFY(counter->geometry().left() > field->errorLabel()->geometry().left());
        QVERIFY(counter->geometry().top() > editor->geometry().bottom());

        editor->setFocus();
        typeText(editor, QStringLiteral("金额"));
        QCOMPARE(counter->text(), QStringLiteral("2/4"));
        // Typing clears the error.
        QVERIFY(!field->errorLabel()->isVisible());
        // This character takes two UTF-16 units in a QString, so the text now has four units while
        // the counter must say 3. A limit based on QString::size() would fail here.
        const QString clef = QString::fromUcs4(U"\U0001D11E");
        typeText(editor, clef);
        QCOMPARE(counter->text(), QStringLiteral("3/4"));
        // Three more characters arrive with one place left: 3 of 4 are used, so only the first is
        // kept.
        typeText(editor, QStringLiteral("错了吧"));
        QCOMPARE(text(), QStringLiteral("金额") + clef + QStringLiteral("错"));
        QCOMPARE(counter->text(), QStringLiteral("4/4"));
        // A character outside the basic plane at the limit is left out whole, not split.
        QTest::keyClick(editor, Qt::Key_Backspace);
        // The two key presses remove 错 and then the whole clef, taking the count from 4 to 2. One
        // Backspace must not leave half of the pair behind.
        QTest::keyClick(editor, Qt::Key_Backspace);
        QCOMPARE(counter->text(), QStringLiteral("2/4"));
        // Two places are free and both characters fit: four characters in five UTF-16 units.
        typeText(editor, QStringLiteral("好") + clef);
        QCOMPARE(text(), QStringLiteral("金额好") + clef);
        typeText(editor, clef);
        QCOMPARE(text(), QStringLiteral("金额好") + clef);
        QCOMPARE(counter->text(), QStringLiteral("4/4"));
        // What is kept can be typed after: the cursor stays at the end.
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClick(editor, Qt::Key_Backspace);
        // The clef and 好 are gone, so "ab" fills places three and four. A cursor moved by the
        // earlier cut would put the letters elsewhere.
        typeText(editor, QStringLiteral("ab"));
        QCOMPARE(text(), QStringLiteral("金额ab"));
    }

    void theDialogClosesOnlyWhenEveryFieldPasses() {
        auto* name = new QLineEdit();
        name->setObjectName(QStringLiteral("name"));
        auto* dialog = new FormDialog<QString>(
            bed_->navigator()->top(), {.title = QStringLiteral("新增"), .saveKey = QStringLiteral("save")},
            [name] { return name->text(); });
        FormField* field = dialog->addField(QStringLiteral("名称"), name);
        field->setValidator(
            [name] { return name->text().isEmpty() ? QStringLiteral("名称不能为空") : QString(); });
        // The task stays pending while the dialog is open. It is kept in a variable so that the
        // test can act on the dialog first and collect the result at the end.
        QCoro::Task<std::optional<QString>> task = openValueDialog<QString>(dialog);
        QVERIFY(name->hasFocus());
        dialog->saveButton()->click();
        QVERIFY(!dialog->isClosed());
        QCOMPARE(field->error(), QStringLiteral("名称不能为空"));
        name->insert(QStringLiteral("午饭"));
        dialog->saveButton()->click();
        // The result comes from the lambda given to the dialog, which reads the line edit. It
        // completes only after the second click, when the validator finds text.
        QCOMPARE(awaitTask(std::move(task)), std::optional<QString>(QStringLiteral("午饭")));
    }
};

MOSS_GUI_TEST(TestFormKit, ui)
#include "test_form_kit.moc"
