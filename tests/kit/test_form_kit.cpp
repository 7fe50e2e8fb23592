#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/kit/form_kit.h"
#include "ui/kit/navigator.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

// Fields with inline errors, and a dialog that closes only when every field passes.
class TestFormKit : public QObject {
    Q_OBJECT
    std::optional<PageTestBed> bed_;

private slots:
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
        QVERIFY(!field.errorLabel()->isVisible());
        QVERIFY(!field.validate());
        QCOMPARE(field.error(), QStringLiteral("请输入金额"));
        QVERIFY(field.errorLabel()->isVisible());
        // Typing clears the error at once.
        edit->insert(QStringLiteral("1"));
        QVERIFY(!field.errorLabel()->isVisible());
        QVERIFY(field.validate());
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
        QCoro::Task<std::optional<QString>> task = openValueDialog<QString>(dialog);
        QVERIFY(name->hasFocus());
        dialog->saveButton()->click();
        QVERIFY(!dialog->isClosed());
        QCOMPARE(field->error(), QStringLiteral("名称不能为空"));
        name->insert(QStringLiteral("午饭"));
        dialog->saveButton()->click();
        QCOMPARE(awaitTask(std::move(task)), std::optional<QString>(QStringLiteral("午饭")));
    }
};

MOSS_GUI_TEST(TestFormKit, ui)
#include "test_form_kit.moc"
