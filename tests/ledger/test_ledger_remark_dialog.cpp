/*
 * Drives the dialog through its real widgets and awaits the coroutine it runs in. A fresh page bed
 * is built before each test; the dialog opens on top of the bed's navigator, the test acts on
 * widgets found by object name, and the awaited task then yields the answer. An empty text and no
 * value are different answers, and the tests keep them apart.
 */
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/navigator.h"
#include "ui/ledger/ledger_remark_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// The two keys are also the object names under which the tests look up the field and the save
// button.
const LedgerRemarkDialogOptions kOptions{.fieldKey = QStringLiteral("remark_field"),
                                         .hintText = QStringLiteral("如：张三（留空表示清除备注名）"),
                                         .initialText = QStringLiteral("老张"),
                                         .saveKey = QStringLiteral("remark_save"),
                                         .title = QStringLiteral("设置备注名（138****0000）")};

}  // namespace

// The remark dialog: what it shows, what it gives back, and the ways it closes without a result.
class TestLedgerRemarkDialog : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;

    QLineEdit* field() const { return bed_->find<QLineEdit>(kOptions.fieldKey); }
    QPushButton* button(const QString& name) const { return bed_->find<QPushButton>(name); }

    // Opens the dialog, lets `act` close it, and gives what the dialog answered.
    template <class Act>
    std::optional<QString> answer(Act act) {
        // The task is started first and awaited last: awaiting before `act` has run would wait for
        // a dialog that nothing closes. The field must already exist when the call returns.
        QCoro::Task<std::optional<QString>> task = showLedgerRemarkDialog(bed_->navigator()->top(), kOptions);
        if (!field()) qFatal("the remark dialog did not open");
        act();
        return awaitTask(std::move(task));
    }

private slots:
    void init() {
        bed_.emplace();
        QVERIFY(bed_->open());
    }
    void cleanup() { bed_.reset(); }

    void showsItsTexts() {
        auto task = showLedgerRemarkDialog(bed_->navigator()->top(), kOptions);
        QCOMPARE(bed_->find<QLabel>(QStringLiteral("dialogTitle"))->text(), kOptions.title);
        QCOMPARE(bed_->find<QLabel>(QStringLiteral("fieldLabel"))->text(), QStringLiteral("备注名"));
        QCOMPARE(field()->text(), QStringLiteral("老张"));
        QCOMPARE(field()->placeholderText(), kOptions.hintText);
        QCOMPARE(button(kOptions.saveKey)->text(), QStringLiteral("保存"));
        QCOMPARE(button(QStringLiteral("dialogCancel"))->text(), QStringLiteral("取消"));
        QVERIFY(field()->hasFocus());
        // The dialog has to be closed before the await, or the task would have no answer to finish
        // with.
        button(QStringLiteral("dialogCancel"))->click();
        QCOMPARE(awaitTask(std::move(task)), std::optional<QString>());
    }

    void givesTheTextTrimmed() {
        const auto result = answer([this] {
            // With everything selected, insert replaces the preset 老张, so only the padded text
            // reaches the save.
            field()->selectAll();
            field()->insert(QStringLiteral("  王老板 "));
            button(kOptions.saveKey)->click();
        });
        QCOMPARE(result, std::optional<QString>(QStringLiteral("王老板")));
    }

    void aClearedFieldGivesTheEmptyText() {
        const auto result = answer([this] {
            field()->clear();
            field()->insert(QStringLiteral("   "));
            button(kOptions.saveKey)->click();
        });
        // Tells a saved empty text from a cancel, and guards the dereference below. QString()
        // compares equal to an empty text whether that one is null or not.
        QVERIFY(result.has_value());
        QCOMPARE(*result, QString());
    }

    void cancelAndOutsideGiveNothing_data() {
        QTest::addColumn<bool>("outside");
        QTest::newRow("取消") << false;
        QTest::newRow("a click beside it") << true;
    }
    void cancelAndOutsideGiveNothing() {
        QFETCH(bool, outside);
        const auto result = answer([this, outside] {
            if (outside) {
                QWidget* scrim = bed_->find<QWidget>(QStringLiteral("dialogScrim"));
                // The point lies 4 pixels in from the scrim's top left corner, to hit the scrim
                // beside the dialog.
                QTest::mouseClick(scrim, Qt::LeftButton, {}, QPoint(4, 4));
            } else {
                button(QStringLiteral("dialogCancel"))->click();
            }
        });
        QCOMPARE(result, std::optional<QString>());
    }

    void aTwentyFirstCharacterCannotBeEntered() {
        const auto result = answer([this] {
            field()->clear();
            field()->insert(QString(20, QChar(u'名')));
            // The field is full at 20 characters, so this insert must leave the text as it was.
            field()->insert(QStringLiteral("多"));
            QCOMPARE(field()->text(), QString(20, QChar(u'名')));
            button(kOptions.saveKey)->click();
        });
        QCOMPARE(result, std::optional<QString>(QString(20, QChar(u'名'))));
    }
};

MOSS_GUI_TEST(TestLedgerRemarkDialog, ui)
#include "test_ledger_remark_dialog.moc"
