/*
 * Checks which register rows count as voided, which message the void and deletion reason rules
 * give, and how the void-reason dialog answers. The rule tests call plain functions; the dialog
 * tests go through open(), which spawns the prompt as a coroutine that writes its answer into a
 * shared outcome. The test body then finds the widgets by object name, drives them and waits for
 * the outcome's done flag. init() has to open the page first, because the prompt is given that
 * page.
 */
#include "base/spawn.h"
#include "core/acct/registers/acct_document_void.h"
#include "core/acct/registers/acct_document_void_wire.h"
#include "core/acct/vouchers/acct_voucher_delete_reason.h"
#include "support/key_typing.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/acct/registers/acct_void_reason_dialog.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Stands in for "no error", so that an accepted reason and a message can both be compared as plain
// strings.
const QString kAcctDocumentVoidNone = u"<none>"_s;
QString acctDocumentVoidOrNone(const std::optional<QString>& text) {
    return text.value_or(kAcctDocumentVoidNone);
}

QString repeated(const QString& unit, int times) {
    QString text;
    for (int i = 0; i < times; ++i) text += unit;
    return text;
}

// The done flag is needed beside the reason: a cancelled dialog answers nullopt, which is also the
// value before any answer.
struct AcctDocumentVoidOutcome {
    bool done = false;
    std::optional<QString> reason;
};

}  // namespace

// Voided register rows, the void and deletion reason rules, and the void-reason dialog.
class TestAcctDocumentVoid : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    QPointer<QWidget> page_;
    std::shared_ptr<AcctDocumentVoidOutcome> outcome_;

    void open() {
        outcome_ = std::make_shared<AcctDocumentVoidOutcome>();
        // The lambda captures nothing and takes the task and the outcome as parameters. A
        // coroutine keeps its parameters in its own frame, while captures would die with the
        // temporary closure at the end of this statement.
        spawn(
            [](QCoro::Task<std::optional<QString>> task,
               std::shared_ptr<AcctDocumentVoidOutcome> out) -> QCoro::Task<> {
                // The reason is stored before done is set, so a test that sees done can read the
                // final reason.
                out->reason = co_await std::move(task);
                out->done = true;
            }(promptAcctVoidReason(page_, u"发票 No.123"_s), outcome_),
            u"测试"_s);
    }
    // The lookup runs again at every call, so a test can poll it until the dialog exists.
    QPlainTextEdit* field() { return bed_->find<QPlainTextEdit>(u"acct_void_reason_field"_s); }
    QPushButton* confirm() { return bed_->find<QPushButton>(u"acct_void_confirm_button"_s); }
    QLabel* error() { return bed_->find<QLabel>(u"formFieldError"_s); }

private slots:
    void voided_data() {
        // Numbers count by being non-zero, so 2.5 is voided; of the texts, "TRUE" and a padded "1"
        // count but "yes" does not.
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("voided");
        QTest::newRow("true") << u"{\"voided\":true}"_s << true;
        QTest::newRow("1") << u"{\"voided\":1}"_s << true;
        QTest::newRow("2.5") << u"{\"voided\":2.5}"_s << true;
        QTest::newRow("TRUE text") << u"{\"voided\":\"TRUE\"}"_s << true;
        QTest::newRow("1 with spaces") << u"{\"voided\":\" 1 \"}"_s << true;
        QTest::newRow("false") << u"{\"voided\":false}"_s << false;
        QTest::newRow("0") << u"{\"voided\":0}"_s << false;
        QTest::newRow("0 text") << u"{\"voided\":\"0\"}"_s << false;
        QTest::newRow("yes") << u"{\"voided\":\"yes\"}"_s << false;
        QTest::newRow("absent") << u"{}"_s << false;
    }
    void voided() {
        QFETCH(QString, row);
        QFETCH(bool, voided);
        QCOMPARE(acctRowVoided(*json::parse(row)), voided);
    }

    void reasons() {
        const QString fifty = QString(50, QChar(0x9519));
        QCOMPARE(acctDocumentVoidOrNone(acctVoidReasonError(fifty)), kAcctDocumentVoidNone);
        QCOMPARE(acctDocumentVoidOrNone(acctVoidReasonError(fifty + u"错"_s)), u"废弃原因不能超过 50 字"_s);
        // 50 emoji are 100 UTF-16 code units but 50 code points.
        QCOMPARE(acctDocumentVoidOrNone(acctVoidReasonError(repeated(u"😀"_s, 50))), kAcctDocumentVoidNone);
        QCOMPARE(acctDocumentVoidOrNone(acctVoidReasonError(repeated(u"😀"_s, 51))),
                 u"废弃原因不能超过 50 字"_s);
        QCOMPARE(acctDocumentVoidOrNone(acctVoidReasonError(u"   "_s)), u"请填写废弃原因"_s);

        // Blanks at the ends go, and each inner run of newlines, spaces or ideographic spaces
        // becomes one space.
        QCOMPARE(acctVoucherDeleteReasonNormalize(u" 重复\n录入　　 凭证\t "_s), u"重复 录入 凭证"_s);
        QCOMPARE(acctDocumentVoidOrNone(acctVoucherDeleteReasonError(u"\u3000 \n"_s)), u"请填写删除原因"_s);
        // Folding first: 25 + space + 24 is 50 after folding although 55 as typed.
        const QString folded = QString(25, u'a') + u"  \n\u3000 "_s + QString(24, u'b');
        QCOMPARE(acctDocumentVoidOrNone(acctVoucherDeleteReasonError(folded)), kAcctDocumentVoidNone);
        // One more letter makes 25 + 1 + 25 = 51 after folding, just over the limit.
        QCOMPARE(acctDocumentVoidOrNone(acctVoucherDeleteReasonError(folded + u"b"_s)),
                 u"删除原因不能超过 50 字"_s);
        QCOMPARE(acctDocumentVoidOrNone(acctVoucherDeleteReasonError(repeated(u"😀"_s, 50))),
                 kAcctDocumentVoidNone);
    }

    void init() {
        bed_.emplace();
        page_ = new QWidget();
        QVERIFY(bed_->open(page_));
    }
    void cleanup() { bed_.reset(); }

    // An empty reason shows the error and keeps the dialog; typing clears it at once; the trimmed
    // reason comes back.
    void dialogChecksAndAnswersTrimmed() {
        open();
        QTRY_VERIFY(confirm() && confirm()->isVisible());
        QCOMPARE(bed_->find<QLabel>(u"dialogTitle"_s)->text(), u"标记为已废弃"_s);
        QCOMPARE(
            bed_->find<QLabel>(u"acct_void_reason_body"_s)->text(),
            u"发票 No.123将被标记为「已废弃」：之后只作留痕展示，不再参与合计与申报口径等有效统计，也不能再修改或补挂附件。"_s);
        QCOMPARE(confirm()->text(), u"确认废弃"_s);
        QTRY_VERIFY(field()->hasFocus());
        // Two blanks are not a reason, and they stay in the field for the count further down.
        typeText(field(), u"  "_s);
        confirm()->click();
        QVERIFY(error()->isVisible());
        QCOMPARE(error()->text(), u"请填写废弃原因"_s);
        QVERIFY(!outcome_->done);
        typeText(field(), u"票"_s);
        QVERIFY(!error()->isVisible());
        typeText(field(), u"号录错 "_s);
        // The counter counts the text as typed: 2 blanks from before, 1 character, then 3
        // characters and a blank make 7, although the trimmed answer has only 4.
        QCOMPARE(bed_->find<QLabel>(u"acct_void_reason_counter"_s)->text(), u"7/50"_s);
        confirm()->click();
        QTRY_VERIFY(outcome_->done);
        QCOMPARE(outcome_->reason, std::optional(u"票号录错"_s));
    }

    // The field takes at most 50 characters, an emoji counting once.
    void dialogLimitsTheField() {
        open();
        QTRY_VERIFY(field());
        // 49 emoji and 2 characters make 51, so the last character is dropped and the one before
        // it stays.
        typeText(field(), repeated(u"😀"_s, 49) + u"错误"_s);
        QCOMPARE(field()->toPlainText(), repeated(u"😀"_s, 49) + u"错"_s);
        QCOMPARE(bed_->find<QLabel>(u"acct_void_reason_counter"_s)->text(), u"50/50"_s);
    }

    void dialogCancelAnswersNothing() {
        open();
        QTRY_VERIFY(field());
        // Text is typed first to show that cancelling discards it instead of answering with it.
        typeText(field(), u"重复登记"_s);
        bed_->find<QPushButton>(u"dialogCancel"_s)->click();
        QTRY_VERIFY(outcome_->done);
        QVERIFY(!outcome_->reason);
    }

    void dialogEscapeAnswersNothing() {
        open();
        QTRY_VERIFY(field());
        // The key goes to the text field, so Escape has to close the dialog even from inside the
        // editor.
        QTest::keyClick(field(), Qt::Key_Escape);
        QTRY_VERIFY(outcome_->done);
        QVERIFY(!outcome_->reason);
    }
};

MOSS_GUI_TEST(TestAcctDocumentVoid, ui)
#include "test_acct_document_void.moc"
