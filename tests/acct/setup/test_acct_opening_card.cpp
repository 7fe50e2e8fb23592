/*
 * Drives the opening balance card inside the set-up wizard page, with the service's replies
 * scripted. Each test passes openPage() a profile, an opening and, if needed, a chart of subjects;
 * openPage() returns once the first reads are in and the form is shown. The tests then type and
 * click in the widgets, or set rows directly on the wizard, and compare the wizard's state with
 * what the card shows. Widgets are found by object name, and rows by their index in the wizard's
 * list.
 */
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/acct/subjects/acct_controls.h"
#include "ui/acct/acct_tap_row.h"
#include "ui/acct/setup/acct_opening_card.h"
#include "ui/acct/setup/acct_setup_page.h"
#include "ui/kit/load_state_stack.h"
#include "ui/kit/app_colors.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kAcctOpeningCardPhone = u"13800138000"_s;

// For literals written in this document, which must be valid JSON, since the parse result is
// unwrapped without a check.
Json acctOpeningCardParsed(const char* text) {
    return json::parse(QByteArray(text)).value();
}

// Two debit subjects, one credit subject and one of category PL, so a test can put an amount on
// the right or on the wrong side.
const char* const kAcctOpeningCardSubjects = R"({"list":[
    {"code":"101","name":"现金","direction":"DEBIT","category":"ASSET"},
    {"code":"102","name":"银行存款","direction":"DEBIT","category":"ASSET"},
    {"code":"301","name":"业主投资","direction":"CREDIT","category":"EQUITY"},
    {"code":"501","name":"营业收入","direction":"CREDIT","category":"PL"}]})";

}  // namespace

// The opening card on the wizard against a scripted service: the two amount fields of a row, the
// direction hint and the issue card, the totals, the gap row, the boxes of an empty chart, a carried
// forward year, a locked set-up and third-tier books, and the direction guide.
class TestAcctOpeningCard : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;

    FakeService& service() { return bed_->service(); }
    // Looked up anew at each call, and it may give null until the pushed page is on top;
    // openPage() therefore tests it before use.
    AcctSetupPage* page() const { return bed_->top<AcctSetupPage>(); }
    // Scripts the four replies the wizard needs, opens the page and waits for it to settle. The
    // QVERIFY and QTRY checks return from this helper alone, so after a failure here the calling
    // test still goes on.
    void openPage(const char* profile, const char* opening, const char* subjects = kAcctOpeningCardSubjects) {
        service().on("GET", u"/mosstally/api/acct/profile"_s,
                     FakeReply::envelope(1000, acctOpeningCardParsed(profile)));
        service().on("GET", u"/mosstally/api/acct/opening"_s,
                     FakeReply::envelope(1000, acctOpeningCardParsed(opening)));
        service().on("GET", u"/mosstally/api/acct/subjects"_s,
                     FakeReply::envelope(1000, acctOpeningCardParsed(subjects)));
        // The pairing list is left empty, so the gap row offered in totalsAndTheGapRow() does not
        // come from the service.
        service().on("GET", u"/mosstally/api/acct/subject/pairing"_s,
                     FakeReply::envelope(1000, acctOpeningCardParsed(R"({"list":[]})")));
        // A plain widget is opened first, so that the set-up page is pushed on top of something,
        // as a page reached from another one.
        QVERIFY(bed_->open(new QWidget()));
        bed_->push(new AcctSetupPage(kAcctOpeningCardPhone, 2, u"个体户"_s));
        // Waits until the opening has been read at least once and the profile and the subjects
        // exactly once. Typing before that could be overwritten by a reply that comes in late.
        QTRY_VERIFY(page() && page()->wizard()->openingReads() >= 1 && page()->wizard()->profileReads() == 1 &&
                    service().countOf("GET", u"/mosstally/api/acct/subjects"_s) == 1);
        // A request that was counted may not have been read yet; the subject count matching the
        // scripted list shows that the chart has arrived in the wizard.
        QTRY_VERIFY(page()->wizard()->subjectCount() == int(acctOpeningCardParsed(subjects)["list"].size()));
        // The form shows once every first read is in.
        QTRY_COMPARE(page()->findChild<LoadStateStack*>()->state(), LoadStateStack::State::content);
    }
    QWidget* row(int index) const { return bed_->find<QWidget>(u"opening-row-%1"_s.arg(index)); }
    // The side is "debit" or "credit" and completes the object name, as in opening_debit. The row
    // must exist already, so tests wait for row() first.
    QLineEdit* field(int index, const char* side) const {
        return row(index)->findChild<QLineEdit*>(u"opening_"_s + QLatin1StringView(side));
    }
    // Selects the old text before typing, so the new keys replace it, and sends real key events,
    // so the field's own input rules apply.
    void type(int index, const char* side, const QString& text) {
        QLineEdit* edit = field(index, side);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // A label that is missing and one that is hidden both give an empty text, so callers can wait
    // for a box to show up by waiting for a text.
    QString label(const QString& name) const {
        QLabel* found = bed_->find<QLabel>(name);
        return found && found->isVisible() ? found->text() : QString();
    }
    // Gives an empty list when the card is not there, so value(0) in a test yields an empty text
    // instead of a crash.
    QStringList hintTexts(const QString& cardName) const {
        auto* card = bed_->find<AcctDebitCreditHintCard>(cardName);
        return card ? card->shownTexts() : QStringList();
    }

private slots:
    void init() {
        bed_.emplace();
        // Signed in with the same phone that openPage() gives the set-up page.
        bed_->signIn(kAcctOpeningCardPhone);
    }
    void cleanup() { bed_.reset(); }

    void typingOneColumnDisablesTheOther() {
        openPage(R"({"registered":true,"enabled":false,"book_type":"FULL"})",
                 R"({"list":[{"subject_code":"101","debit_balance":0}]})");
        // The row is set on the wizard with both amounts empty, so the test does not depend on how
        // the scripted zero balance is shown.
        page()->wizard()->setOpeningRows({{u"101"_s, QString(), QString()}});
        QTRY_VERIFY(row(0));
        type(0, "debit", u"12.5"_s);
        // A row holds an amount on one side only, so a filled debit field locks the credit field
        // until it is emptied again.
        QVERIFY(!field(0, "credit")->isEnabled());
        QCOMPARE(page()->wizard()->openingRows().at(0).debit, u"12.5"_s);
        // Typing also makes the side active, which the pairing card relies on to decide which side
        // to offer.
        QCOMPARE(page()->wizard()->activeSide(), u"debit"_s);
        field(0, "debit")->selectAll();
        // Emptying the field with a key press, as a user would, must free the other column.
        QTest::keyClick(field(0, "debit"), Qt::Key_Backspace);
        QVERIFY(field(0, "credit")->isEnabled());
        type(0, "credit", u"3"_s);
        QVERIFY(!field(0, "debit")->isEnabled());
        // A minus sign is not taken.
        type(0, "credit", u"-4"_s);
        // The 3 was selected and then replaced: the minus had no effect and the 4 was taken.
        QCOMPARE(field(0, "credit")->text(), u"4"_s);
    }

    void wrongColumnGetsTheHintAndTheIssueCard() {
        openPage(R"({"registered":true,"enabled":false,"book_type":"FULL"})", R"({"list":[]})");
        // Subject 301 has a credit balance, but the 500 is put in the debit field, the first of
        // the two amounts.
        page()->wizard()->setOpeningRows({{u"301"_s, u"500"_s, QString()}});
        QTRY_VERIFY(row(0));
        QLabel* hint = row(0)->findChild<QLabel*>(u"opening_hint"_s);
        QVERIFY(hint->text().contains(u"现在填的是另一列"_s));
        // The colour is checked as well, since it sets the hint for a wrong side apart from an
        // ordinary one.
        QVERIFY(hint->styleSheet().contains(AppColors::kWarningOrange.name()));
        const QStringList issue = hintTexts(u"opening_issue_card"_s);
        QCOMPARE(issue.value(0), u"有科目填错了方向"_s);
        // The message counts rows from 1, so index 0 is shown as row 1, and it names the subject
        // by code and name.
        QVERIFY2(issue.value(1).startsWith(u"第 1 行：301 业主投资 是贷方余额科目"_s), qPrintable(issue.value(1)));
    }

    void totalsAndTheGapRow() {
        openPage(R"({"registered":true,"enabled":false,"book_type":"FULL"})", R"({"list":[]})");
        // 100 on the debit side against 50 on the credit side leaves a gap of 50, the amount the
        // rest of the test follows.
        page()->wizard()->setOpeningRows({{u"101"_s, u"100"_s, QString()}, {u"301"_s, QString(), u"50"_s}});
        QTRY_VERIFY(row(1));
        QCOMPARE(label(u"opening_totals"_s), u"借方合计 100.00 元 ／ 贷方合计 50.00 元 · 差 50.00 元（借贷必须相等才能保存）"_s);
        // Unbalanced totals are shown in the error colour; the same label turns teal at the end,
        // when both sides are equal.
        QVERIFY(bed_->find<QLabel>(u"opening_totals"_s)->styleSheet().contains(AppColors::kError.name()));
        // Touching the first row makes it active: the pairing card offers the gap on the credit side.
        type(0, "debit", u"100"_s);
        QTRY_VERIFY(bed_->find<AcctDebitCreditHintCard>(u"opening_pairing_card"_s));
        auto* card = bed_->find<AcctDebitCreditHintCard>(u"opening_pairing_card"_s);
        // The offer is the last text on the card. The debit side is larger by 50.00, so the new
        // row has to go on the credit side.
        QCOMPARE(card->shownTexts().last(), u"按差额加一行贷方（金额已填 50.00 元，请选择科目）"_s);
        auto* gap = card->findChild<AcctTapRow*>();
        QVERIFY(gap);
        QTest::mouseClick(gap, Qt::LeftButton);
        QTRY_COMPARE(page()->wizard()->openingRows().size(), 3);
        // The new row holds the gap on the credit side and no subject: the amount can be worked
        // out, the subject is for the user to choose.
        QCOMPARE(page()->wizard()->openingRows().at(2), (AcctOpeningRowText{QString(), QString(), u"50.00"_s}));
        QCOMPARE(bed_->toastText(), u"已按差额加了一行（金额 50.00 元），请从下拉里选择对应的贷方科目"_s);
        // A row counts once it names a subject.
        QCOMPARE(page()->wizard()->activeRow(), 2);
        QCOMPARE(page()->wizard()->activeSide(), u"credit"_s);
        // Naming the subject brings the 50.00 into the totals, 50 + 50 = 100 on the credit side.
        // The code 211 is not in the scripted chart, so the totals do not depend on finding it
        // there.
        page()->wizard()->setRowCode(2, u"211"_s);
        QTRY_COMPARE(label(u"opening_totals"_s), u"借方合计 100.00 元 ／ 贷方合计 100.00 元 · 借贷已平衡"_s);
        QVERIFY(bed_->find<QLabel>(u"opening_totals"_s)->styleSheet().contains(AppColors::kTeal.name()));
    }

    void emptyChartStillTakesRows() {
        // Neither registered nor given any subjects: the card explains that amounts cannot be
        // entered yet, shows no totals, and disables the direction guide, which would have nothing
        // to list.
        openPage(R"({"registered":false})", R"({"list":[]})", R"({"list":[]})");
        QVERIFY(label(u"opening_how"_s).startsWith(u"现在还不能录金额"_s));
        QVERIFY(label(u"opening_totals"_s).isEmpty());
        QVERIFY(!bed_->find<QPushButton>(u"opening_direction_guide"_s)->isEnabled());
        bed_->find<QPushButton>(u"acctListAddButton"_s)->click();
        QTRY_VERIFY(row(0));
        // There is no subject to choose from, so the box is disabled, but the amount fields still
        // take input and the wizard keeps it.
        QVERIFY(!row(0)->findChild<QComboBox*>()->isEnabled());
        type(0, "debit", u"8"_s);
        QCOMPARE(page()->wizard()->openingRows().at(0).debit, u"8"_s);
    }

    // The box names the year the balances come from, counts the carried rows and ends with a note
    // on the balance. The second row leaves out source_year, and the text still names a year,
    // 2025; its single debit of 5 has nothing against it, hence the warning.
    void carriedForwardBox_data() {
        QTest::addColumn<QByteArray>("opening");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("note");
        QTest::newRow("with source year, balanced")
            << QByteArray(R"({"list":[{"subject_code":"101","debit_balance":5},{"subject_code":"301","credit_balance":5}],
                             "derived_from_prior_year":true,"source_year":2024,"balanced":true})")
            << u"本年期初余额已按 2024 年年末余额自动结转，下面已按科目填好（共 2 行）"_s
            << u"\n· 系统核对：结转的期初借贷合计一致（平衡）。"_s;
        QTest::newRow("without source year, unbalanced")
            << QByteArray(R"({"list":[{"subject_code":"101","debit_balance":5}],"derived_from_prior_year":true,
                             "balanced":false})")
            << u"本年期初余额已按 2025 年年末余额自动结转，下面已按科目填好（共 1 行）"_s
            << u"\n· 注意：结转的期初借贷不一致，通常说明上年账务本身有问题，请先在上年账套用红冲/补充登记更正后再结转。"_s;
    }
    void carriedForwardBox() {
        QFETCH(QByteArray, opening);
        QFETCH(QString, start);
        QFETCH(QString, note);
        openPage(R"({"registered":true,"enabled":false,"book_type":"FULL"})", opening.constData());
        QTRY_VERIFY(!label(u"opening_carried_box"_s).isEmpty());
        // The start and the end are compared separately, so the wording between them may change
        // without breaking the test.
        QVERIFY(label(u"opening_carried_box"_s).startsWith(start));
        QVERIFY(label(u"opening_carried_box"_s).endsWith(note));
    }

    void lockedDisablesTheCard() {
        // The profile is enabled and the opening is marked as locked, with one row already in it,
        // so both the row's own controls and those of the card can be checked.
        openPage(R"({"registered":true,"enabled":true,"book_type":"FULL"})",
                 R"({"list":[{"subject_code":"101","debit_balance":5}],"locked":true})");
        QTRY_VERIFY(page()->wizard()->isLocked());
        QTRY_VERIFY(row(0));
        QTRY_VERIFY(!label(u"opening_locked_box"_s).isEmpty());
        // Every way to change a row must be closed: subject, both amounts and removal, and on the
        // card the add button too.
        QVERIFY(!row(0)->findChild<QComboBox*>()->isEnabled());
        QVERIFY(!field(0, "debit")->isEnabled());
        QVERIFY(!field(0, "credit")->isEnabled());
        QVERIFY(!row(0)->findChild<QPushButton*>(u"opening_remove"_s)->isEnabled());
        QVERIFY(!bed_->find<QPushButton>(u"acctListAddButton"_s)->isEnabled());
        QVERIFY(!bed_->find<QPushButton>(u"opening_direction_guide"_s)->isEnabled());
        // Reached anyway (a shortcut), the add is refused.
        bed_->find<AcctOpeningCard>()->addRow();
        // A disabled button does not stop a direct call, so addRow() has to refuse by itself, say
        // why, and leave the one existing row alone.
        QCOMPARE(bed_->toastText(), u"本账套已经开始记账，建账设置已锁定；如需更正期初请用「期初调整凭证」"_s);
        QCOMPARE(page()->wizard()->openingRows().size(), 1);
    }

    void basicBooksRefuseRows() {
        // Third-tier books work without subjects, so the chart is empty here and the card refuses
        // rows altogether, unlike an empty chart in a set-up that is not registered yet.
        openPage(R"({"registered":true,"enabled":false,"book_type":"BASIC"})", R"({"list":[]})", R"({"list":[]})");
        QTRY_VERIFY(page()->wizard()->isBasicBook());
        QTRY_VERIFY(label(u"opening_basic_box"_s).startsWith(u"第三档账册不需要录入期初余额："_s));
        QPushButton* add = bed_->find<QPushButton>(u"acctListAddButton"_s);
        // The add button itself carries the reason, and the same text comes back as a toast when
        // addRow() is called directly.
        QCOMPARE(add->text(), u"第三档账册不涉及会计科目，无需录入期初余额"_s);
        QVERIFY(!add->isEnabled());
        bed_->find<AcctOpeningCard>()->addRow();
        QCOMPARE(bed_->toastText(), u"第三档账册不涉及会计科目，无需录入期初余额"_s);
        QVERIFY(page()->wizard()->openingRows().isEmpty());
    }

    void directionGuideWithoutChoices() {
        // The one subject has an empty direction, so it fits neither side. The chart is not empty,
        // though, and the guide button can therefore be clicked.
        openPage(R"({"registered":true,"enabled":false,"book_type":"FULL"})", R"({"list":[]})",
                 R"({"list":[{"code":"501","name":"营业收入","direction":"","category":"PL"}]})");
        bed_->find<QPushButton>(u"opening_direction_guide"_s)->click();
        QTRY_VERIFY(bed_->find<QWidget>(u"opening_direction_dialog"_s));
        QStringList texts;
        for (QLabel* text : bed_->find<QWidget>(u"opening_direction_dialog"_s)->findChildren<QLabel*>()) {
            // The guideText property marks the labels that hold the guide itself, which keeps the
            // dialog's other labels out of the comparison.
            if (text->property("guideText").toBool()) texts.append(text->text());
        }
        // Both sides are named even when there is nothing to choose, with a placeholder in
        // brackets instead of a blank.
        QVERIFY(texts.contains(u"填「借方」：（暂无可选科目）\n填「贷方」：（暂无可选科目）"_s));
        bed_->find<QPushButton>(u"opening_direction_ok"_s)->click();
        // Waits for the dialog to go, as closing it may take a turn of the event loop.
        QTRY_VERIFY(!bed_->find<QWidget>(u"opening_direction_dialog"_s));
    }
};

MOSS_GUI_TEST(TestAcctOpeningCard, ui)
#include "test_acct_opening_card.moc"
