/*
 * Opens the clarification dialog on a page, drives it by clicks and keys, and compares the answers
 * it hands back as JSON. open() starts the dialog as a coroutine and returns at once, so a test
 * first waits for the submit button, then acts, then waits for the shared outcome to be done
 * before it reads the answers. A finished outcome without answers means the user declined. The
 * last test covers the judging overlay, which is closed from code.
 */
#include "base/spawn.h"
#include "core/acct/mapping/acct_mapping_view.h"
#include "support/key_typing.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/acct/vouchers/acct_clarify_dialog.h"
#include "ui/kit/navigator.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

Json acctClarifyDialogJ(const char* text) {
    return Json::parse(text);
}

// Two fields are needed to tell three states apart: still open (done is false), declined (done, no
// answers) and submitted (done, with answers).
struct AcctClarifyDialogOutcome {
    bool done = false;
    std::optional<Json> answers;
};

}  // namespace

// The AI clarification dialog: choices and own answers, when it may be submitted, what it answers;
// and the judging overlay, which only its caller closes.
class TestAcctClarifyDialog : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    // One test replaces the page while the dialog is open. The QPointer turns null if the page is
    // deleted, where a plain pointer would dangle.
    QPointer<QWidget> page_;
    // Shared with the coroutine, which may still finish after a test has given up waiting; its
    // writes then land in an outcome that is still alive.
    std::shared_ptr<AcctClarifyDialogOutcome> outcome_;

    void open(const Json& questions, const Json& confirmed = Json::array(), int round = 1) {
        outcome_ = std::make_shared<AcctClarifyDialogOutcome>();
        // The lambda captures nothing and takes the task and the outcome as parameters. Parameters
        // are moved into the coroutine's frame, but captures would live in this temporary lambda,
        // which is gone at the end of the statement while the coroutine is still suspended.
        spawn(
            [](QCoro::Task<std::optional<QList<AcctClarifyAnswer>>> task,
               std::shared_ptr<AcctClarifyDialogOutcome> out) -> QCoro::Task<> {
                if (auto answers = co_await std::move(task))
                    out->answers = acctClarifyAnswersToJson(*answers);
                // Set last, and on declining too: a test that sees done can read answers straight
                // away.
                out->done = true;
            }(showAcctClarifyDialog(page_, QStringLiteral("材料"), round,
                                                              acctClarifyQuestionsFromJson(questions),
                                                              acctClarifyAnswersFromJson(confirmed)),
                                                              outcome_),
            QStringLiteral("测试"));
    }
    // A hidden button counts as missing, so QTRY_VERIFY(submit()) waits until the dialog is really
    // on show. field() has no such filter, because tests check that a field exists and is hidden.
    QPushButton* button(const QString& name) {
        auto* b = bed_->find<QPushButton>(name);
        return b && b->isVisible() ? b : nullptr;
    }
    QPushButton* submit() { return button(QStringLiteral("acct_clarify_submit")); }
    QLineEdit* field(const QString& key) {
        return bed_->find<QLineEdit>(QStringLiteral("acct_clarify_text_") + key);
    }
    // Questions that share a key give their fields the same object name, so a single find would
    // return one of them; this gathers them all within the dialog.
    QList<QLineEdit*> fields(const QString& key) {
        return bed_->find<QWidget>(QStringLiteral("acctClarifyDialog"))
            ->findChildren<QLineEdit*>(QStringLiteral("acct_clarify_text_") + key);
    }

private slots:
    void init() {
        bed_.emplace();
        page_ = new QWidget();
        QVERIFY(bed_->open(page_));
    }
    void cleanup() { bed_.reset(); }

    // A question without choices offers only "其他（自己填写）"; blanks are no answer.
    void anOwnAnswerMustHoldText() {
        open(acctClarifyDialogJ(R"([{"key":"use","question":"用途？","reason":"区分费用"}])"));
        QTRY_VERIFY(submit());
        QCOMPARE(bed_->find<QLabel>(QStringLiteral("dialogTitle"))->text(), QStringLiteral("补充信息：材料"));
        QCOMPARE(bed_->find<QLabel>(QStringLiteral("acctClarifyRound"))->text(),
                 QStringLiteral("AI 需要以下信息才能确定该标签的会计科目（第 1/2 轮）"));
        QCOMPARE(bed_->find<QLabel>(QStringLiteral("acctClarifyReason"))->text(),
                 QStringLiteral("为什么要问：区分费用"));
        QVERIFY(!submit()->isEnabled());
        // The field is there from the start but hidden, until the choice of one's own answer shows
        // it.
        QVERIFY(!field(QStringLiteral("use"))->isVisible());
        button(QStringLiteral("acct_clarify_option_use_其他（自己填写）"))->click();
        QVERIFY(field(QStringLiteral("use"))->isVisible());
        typeText(field(QStringLiteral("use")), QStringLiteral("   "));
        QVERIFY(!submit()->isEnabled());
        // The blank at the end is trimmed: the answer below is "自用". The result names the
        // question's text, not its key "use".
        typeText(field(QStringLiteral("use")), QStringLiteral("自用 "));
        QVERIFY(submit()->isEnabled());
        submit()->click();
        QTRY_VERIFY(outcome_->done);
        QCOMPARE(*outcome_->answers, acctClarifyDialogJ(R"([{"question":"用途？","answer":"自用"}])"));
    }

    // Text typed for one's own answer comes back when "其他（自己填写）" is chosen again.
    void anOwnAnswerComesBack() {
        open(acctClarifyDialogJ(R"([{"key":"use","question":"用途？","options":["自用","经营"]},
                   {"key":"pay","question":"付款方式？","options":["现金"]}])"));
        QTRY_VERIFY(submit());
        button(QStringLiteral("acct_clarify_option_use_其他（自己填写）"))->click();
        typeText(field(QStringLiteral("use")), QStringLiteral("送礼"));
        // Choosing another option hides the field but must not clear it; the text is compared
        // again after the way back.
        button(QStringLiteral("acct_clarify_option_use_经营"))->click();
        QVERIFY(!field(QStringLiteral("use"))->isVisible());
        QVERIFY(button(QStringLiteral("acct_clarify_option_use_经营"))->property("selected").toBool());
        QVERIFY(!button(QStringLiteral("acct_clarify_option_use_其他（自己填写）"))
                     ->property("selected")
                     .toBool());
        button(QStringLiteral("acct_clarify_option_use_其他（自己填写）"))->click();
        QCOMPARE(field(QStringLiteral("use"))->text(), QStringLiteral("送礼"));
        QVERIFY(!button(QStringLiteral("acct_clarify_option_use_经营"))->property("selected").toBool());
        // The second question still has no answer.
        QVERIFY(!submit()->isEnabled());
        // Both questions are answered now, 送礼 from the kept text and 现金 from the option, so the
        // dialog can be submitted.
        button(QStringLiteral("acct_clarify_option_pay_现金"))->click();
        submit()->click();
        QTRY_VERIFY(outcome_->done);
        QCOMPARE(*outcome_->answers,
                 acctClarifyDialogJ(
                     R"([{"question":"用途？","answer":"送礼"},{"question":"付款方式？","answer":"现金"}])"));
    }

    // Two questions under one key share the answer and the text; the result names each question.
    void questionsOfOneKeyShareTheAnswer() {
        open(acctClarifyDialogJ(
            R"([{"key":"k","question":"甲？","options":["是"]},{"key":"k","question":"乙？","options":["是"]}])"));
        QTRY_VERIFY(submit());
        QCOMPARE(fields(QStringLiteral("k")).size(), 2);
        // The buttons are collected once and read again after the click, so the dialog must update
        // them in place; building them anew would leave these pointers dangling.
        const QList<QPushButton*> own =
            bed_->find<QWidget>(QStringLiteral("acctClarifyDialog"))
                ->findChildren<QPushButton*>(QStringLiteral("acct_clarify_option_k_其他（自己填写）"));
        QCOMPARE(own.size(), 2);
        // The choice and the text go in at the second question, and the checks look at the first,
        // so the sharing is seen to work across the two.
        own[1]->click();
        typeText(fields(QStringLiteral("k"))[1], QStringLiteral("都是"));
        QCOMPARE(fields(QStringLiteral("k"))[0]->text(), QStringLiteral("都是"));
        QVERIFY(own[0]->property("selected").toBool());
        QVERIFY(submit()->isEnabled());
        submit()->click();
        QTRY_VERIFY(outcome_->done);
        QCOMPARE(*outcome_->answers,
                 acctClarifyDialogJ(
                     R"([{"question":"甲？","answer":"都是"},{"question":"乙？","answer":"都是"}])"));
    }

    // The second round shows what was confirmed, and answers only its own questions.
    void theSecondRound() {
        // The second confirmed entry has no answer. It still gets its line, which ends after the
        // arrow, instead of being dropped.
        open(acctClarifyDialogJ(R"([{"key":"size","question":"规模？","options":["小"]}])"),
             acctClarifyDialogJ(R"([{"question":"用途？","answer":"经营"},{"question":"付款方式？"}])"), 2);
        QTRY_VERIFY(submit());
        QVERIFY(bed_->find<QLabel>(QStringLiteral("acctClarifyRound"))
                    ->text()
                    .endsWith(QStringLiteral("（第 2/2 轮）")));
        QStringList confirmed;
        for (QLabel* line : bed_->find<QWidget>(QStringLiteral("acctClarifyDialog"))
                                ->findChildren<QLabel*>(QStringLiteral("acctClarifyConfirmed")))
            confirmed.append(line->text());
        QCOMPARE(confirmed, (QStringList{"· 用途？ → 经营", "· 付款方式？ → "}));
        button(QStringLiteral("acct_clarify_option_size_小"))->click();
        submit()->click();
        QTRY_VERIFY(outcome_->done);
        // The confirmed 用途 and 付款方式 are shown but not sent back; a caller that wants both rounds
        // must join them itself.
        QCOMPARE(*outcome_->answers, acctClarifyDialogJ(R"([{"question":"规模？","answer":"小"}])"));
    }

    // The number picks the way out in declining(): 0 the skip button, 1 the Escape key, 2 another
    // page taking the place of this one.
    void declining_data() {
        QTest::addColumn<int>("how");
        QTest::newRow("暂不补充") << 0;
        QTest::newRow("Esc") << 1;
        QTest::newRow("the page goes") << 2;
    }
    void declining() {
        QFETCH(int, how);
        open(acctClarifyDialogJ(R"([{"key":"q1","question":"用途？","options":["自用"]}])"));
        QTRY_VERIFY(submit());
        // A full answer is chosen first, so the dialog could be submitted; each way of declining
        // must still return no answers.
        button(QStringLiteral("acct_clarify_option_q1_自用"))->click();
        // A click beside it does nothing.
        QTest::mouseClick(bed_->find<QWidget>(QStringLiteral("dialogScrim")), Qt::LeftButton, {},
                          QPoint(2, 2));
        // Lets queued events run, so that a close wrongly set off by the click would show before
        // the check that nothing happened.
        QCoreApplication::processEvents();
        QVERIFY(!outcome_->done);
        if (how == 0) button(QStringLiteral("acct_clarify_skip"))->click();
        if (how == 1) QTest::keyClick(submit(), Qt::Key_Escape);
        // The coroutine must come to its end even though its page is replaced; otherwise done
        // would stay false and the wait below would time out.
        if (how == 2) bed_->navigator()->replace(new QWidget());
        QTRY_VERIFY(outcome_->done);
        QVERIFY(!outcome_->answers);
    }

    void theJudgingOverlayClosesOnlyByItsCaller() {
        // Watches for deletion as well: the last check waits until the closed overlay has been
        // destroyed.
        QPointer<AppDialog> overlay = new AcctJudgingDialog(page_);
        // Held by a shared pointer because the callback runs later, from the event loop, and may
        // do so after a failed check has left this method.
        auto closed = std::make_shared<bool>(false);
        spawn(openDialog(overlay), page_, [closed](int) { *closed = true; });
        QTRY_VERIFY(overlay->isVisible());
        QCOMPARE(overlay->findChild<QLabel*>(QStringLiteral("acctJudgingText"))->text(),
                 QStringLiteral("AI 正在判定科目…"));
        QTest::keyClick(overlay, Qt::Key_Escape);
        QTest::mouseClick(bed_->find<QWidget>(QStringLiteral("dialogScrim")), Qt::LeftButton, {},
                          QPoint(2, 2));
        QCoreApplication::processEvents();
        QVERIFY(!*closed);
        // The same overlay that ignored Escape and the click beside it closes on reject(), so the
        // block must sit in front of reject() and not inside it.
        overlay->reject();
        QTRY_VERIFY(*closed);
        QTRY_VERIFY(!overlay);
    }
};

MOSS_GUI_TEST(TestAcctClarifyDialog, ui)
#include "test_acct_clarify_dialog.moc"
