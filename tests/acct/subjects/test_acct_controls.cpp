/*
 * Tests the shared accounting widgets together with the text functions behind them. Expected
 * strings are written out in full, so a change of wording or punctuation shows up here. Subject
 * rows are checked twice, first as the tags computed from JSON and then as the labels the built
 * widget carries. The hint card and the add row are clicked through their own child widgets, with
 * local counters recording which action ran, and the scrolling body is measured in a real shown
 * window.
 */
#include "core/acct/subjects/acct_subject_option.h"
#include "support/test_registry.h"
#include "ui/acct/subjects/acct_controls.h"
#include "ui/acct/acct_tap_row.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(QList<AcctSubjectTag>)

namespace {

// Meant for the literals of this file: value() takes the result as it is, so the text must be
// valid JSON.
Json acctControlsParsed(const char* text) {
    return json::parse(QByteArray(text)).value();
}

// Begins with a semicolon because it continues the clause about the normal balance inside the same
// brackets. It belongs to the two forms that list reversed subjects and is missing from the
// others.
const QString kNote = u"；购置资产付款、存现/收回欠款、自建完工转固等业务会填在这一侧，需要时可选"_s;

}  // namespace

// The shared accounting controls: the hint's subjects line in its four forms on both sides, the
// tags of a subject row, the hint card's parts, the add row and the body that scrolls below its
// minimum height.
class TestAcctControls : public QObject {
    Q_OBJECT

private slots:
    void subjectsText_data() {
        QTest::addColumn<QString>("side");
        QTest::addColumn<QStringList>("partners");
        QTest::addColumn<QStringList>("reversed");
        QTest::addColumn<QString>("text");
        // The same two lists serve as partners in one row and as reversed subjects in another, so
        // the wording is seen to follow from the argument and not from the subject.
        const QStringList cash{u"101 现金"_s};
        const QStringList owner{u"301 业主投资"_s, u"211 应付款项"_s};
        QTest::newRow("none, debit") << u"debit"_s << QStringList() << QStringList()
                                     << u"「银行存款」可以填的借方科目：暂无（请先在「会计科目」里确认科目表）"_s;
        QTest::newRow("none, credit") << u"credit"_s << QStringList() << QStringList()
                                      << u"「银行存款」可以填的贷方科目：暂无（请先在「会计科目」里确认科目表）"_s;
        QTest::newRow("partners only") << u"credit"_s << owner << QStringList()
                                       << u"「银行存款」可以填的贷方科目：301 业主投资、211 应付款项"_s;
        // The brackets name the opposite of the side asked for: 101 is offered on the credit side
        // although its normal balance is debit.
        QTest::newRow("reversed only, credit")
            << u"credit"_s << QStringList() << cash
            << u"「银行存款」可以填的贷方科目：101 现金（这些科目正常余额在借方"_s + kNote + u"）"_s;
        QTest::newRow("reversed only, debit")
            << u"debit"_s << QStringList() << owner
            << u"「银行存款」可以填的借方科目：301 业主投资、211 应付款项（这些科目正常余额在贷方"_s + kNote + u"）"_s;
        // Partners come first, and the reversed subjects follow after "另有" with the bracketed note
        // applying to them alone.
        QTest::newRow("both") << u"debit"_s << cash << owner
                              << u"「银行存款」可以填的借方科目：101 现金；另有 301 业主投资、211 应付款项（正常余额在贷方"_s +
                                     kNote + u"）"_s;
    }
    void subjectsText() {
        QFETCH(QString, side);
        QFETCH(QStringList, partners);
        QFETCH(QStringList, reversed);
        QFETCH(QString, text);
        QCOMPARE(acctHintSubjectsText(u"银行存款"_s, side, partners, reversed), text);
    }

    void optionTags_data() {
        QTest::addColumn<QByteArray>("subject");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("tags");
        // Fixes the order of the tags: inactive, then level, then direction. The lower-case
        // "debit" also counts.
        QTest::newRow("1002") << QByteArray(R"({"code":"1002","name":"银行存款","direction":"debit","level":2,
                                                "is_active":false})")
                              << u"1002 银行存款"_s << QStringList{u"已停用"_s, u"2"_s, u"借"_s};
        // Level 1 and an active subject are the ordinary case and get no tag, which leaves only
        // the direction.
        QTest::newRow("level 1, active") << QByteArray(R"({"code":"301","name":"业主投资","direction":"CREDIT",
                                                           "level":1,"is_active":true})")
                                         << u"301 业主投资"_s << QStringList{u"贷"_s};
        // A missing is_active counts as active and a missing level gives no tag; the direction is
        // read whatever its case.
        QTest::newRow("no level, no is_active") << QByteArray(R"({"code":"501","name":"营业收入","direction":"Credit"})")
                                                << u"501 营业收入"_s << QStringList{u"贷"_s};
        // An empty direction gives no tag, and a level sent as 3.0 is shown as "3" without
        // decimals.
        QTest::newRow("empty direction, level 3.0")
            << QByteArray(R"({"code":"50401","name":"房租","direction":"","level":3.0})") << u"50401 房租"_s
            << QStringList{u"3"_s};
        // Without a code the text is the name alone, with its outer spaces trimmed and no gap left
        // in front.
        QTest::newRow("no code") << QByteArray(R"({"name":" 现金 "})") << u"现金"_s << QStringList();
    }
    void optionTags() {
        QFETCH(QByteArray, subject);
        QFETCH(QString, text);
        QFETCH(QStringList, tags);
        const Json row = acctControlsParsed(subject.constData());
        QCOMPARE(acctSubjectOptionText(row), text);
        QStringList shown;
        for (const AcctSubjectTag& tag : acctSubjectOptionTags(row)) shown.append(tag.text);
        QCOMPARE(shown, tags);
        // The row is created without a parent, so the test owns it and has to delete it.
        std::unique_ptr<QWidget> widget(
            acctSubjectOptionRow(acctSubjectOptionText(row), acctSubjectOptionTags(row), true));
        QStringList labels;
        // Tag labels are found by object name, which leaves the subject's own text out. The
        // children come in the order they were added, so the comparison checks the order of the
        // tags too.
        for (QLabel* label : widget->findChildren<QLabel*>(u"acctSubjectTag"_s)) labels.append(label->text());
        QCOMPARE(labels, tags);
    }

    void hintCardShowsOnlyWhatItHas() {
        bool tapped = false;
        AcctDebitCreditHintCard bare({.actionText = u"查看方向说明"_s, .action = [&tapped] { tapped = true; }});
        // With neither title, body nor subject the card lists its action line alone, with no empty
        // strings for the parts left out.
        QCOMPARE(bare.shownTexts(), QStringList{u"查看方向说明"_s});
        bare.findChild<AcctTapRow*>()->click();
        QVERIFY(tapped);
        // No action text is given, so the list ends with the subjects line, which is built from
        // label, side and partners in the wording tested above.
        AcctDebitCreditHintCard full({.title = u"方向提示"_s,
                                      .body = u"正文"_s,
                                      .subjectLabel = u"现金"_s,
                                      .side = u"debit"_s,
                                      .partnerLabels = {u"102 银行存款"_s},
                                      .tone = AcctHintTone::error});
        QCOMPARE(full.shownTexts(), (QStringList{u"方向提示"_s, u"正文"_s, u"「现金」可以填的借方科目：102 银行存款"_s}));
    }

    // New content in the same card reads as a card made with it: its lines, its tone and its action.
    void hintCardTakesNewContent() {
        // The counters are declared before the card, so the references its actions hold stay valid
        // as long as the card lives.
        int first = 0;
        int second = 0;
        AcctDebitCreditHintCard card({.title = u"方向提示"_s,
                                      .body = u"正文"_s,
                                      .actionText = u"按差额加一行"_s,
                                      .action = [&first] { ++first; },
                                      .tone = AcctHintTone::warning});
        // Title and body are left out on purpose: content that isn't given has to disappear and
        // not linger from the first set.
        card.setContent({.secondText = u"第二行"_s,
                         .subjectLabel = u"现金"_s,
                         .side = u"debit"_s,
                         .partnerLabels = {u"102 银行存款"_s},
                         .actionText = u"再加一行"_s,
                         .action = [&second] { ++second; },
                         .tone = AcctHintTone::error});
        // Needs no action, because only the shown texts are compared and the action line comes
        // from actionText.
        const AcctDebitCreditHintCard fresh({.secondText = u"第二行"_s,
                                             .subjectLabel = u"现金"_s,
                                             .side = u"debit"_s,
                                             .partnerLabels = {u"102 银行存款"_s},
                                             .actionText = u"再加一行"_s,
                                             .tone = AcctHintTone::error});
        QCOMPARE(card.shownTexts(), fresh.shownTexts());
        QCOMPARE(card.property("tone").toString(), u"error"_s);
        // Only the second counter may move: the new action replaces the old one, and a tap row
        // left over from the first content would show up as first being 1.
        card.findChild<AcctTapRow*>()->click();
        QCOMPARE(first, 0);
        QCOMPARE(second, 1);
        // Without an action text the action is gone.
        card.setContent({.title = u"只剩标题"_s, .tone = AcctHintTone::info});
        QCOMPARE(card.shownTexts(), QStringList{u"只剩标题"_s});
        QCOMPARE(card.property("tone").toString(), u"info"_s);
    }

    void addRowRunsItsAction() {
        int taps = 0;
        AcctListAddRow round(u"添加"_s, [&taps] { ++taps; });
        // Without a label the button has no text of its own, and the first argument is found in
        // its tooltip. 24 is the bottom margin when none is passed.
        QVERIFY(round.button()->text().isEmpty());
        QCOMPARE(round.button()->toolTip(), u"添加"_s);
        QCOMPARE(round.layout()->contentsMargins().bottom(), 24);
        // The third argument becomes the button's visible text and the fourth replaces the default
        // bottom margin.
        AcctListAddRow labelled(u"添加一行"_s, [&taps] { ++taps; }, u"添加期初余额行"_s, 6);
        QCOMPARE(labelled.button()->text(), u"添加期初余额行"_s);
        QCOMPARE(labelled.layout()->contentsMargins().bottom(), 6);
        round.button()->click();
        labelled.button()->click();
        // Both buttons add to the same counter, so 2 means that each ran its action once.
        QCOMPARE(taps, 2);
    }

    // Exactly as high as the minimum: no scrolling; one pixel lower: the whole column scrolls.
    void bodyScrollsOnlyBelowItsMinimum() {
        auto* column = new QWidget();
        auto* layout = new QVBoxLayout(column);
        layout->addWidget(new QLabel(u"内容"_s));
        AdaptiveBodyHeight body(460, column);
        body.resize(400, 460);
        body.show();
        // The heights below are only meaningful once the window is up and the pending layout
        // events have been handled.
        QVERIFY(QTest::qWaitForWindowExposed(&body));
        QCoreApplication::processEvents();
        QVERIFY(!body.scrolls());
        QCOMPARE(column->height(), 460);
        body.resize(400, 459);
        QCoreApplication::processEvents();
        QVERIFY(body.scrolls());
        // The column keeps its 460 pixels in a body of 459, so the missing pixel is scrolled and
        // not squeezed out of the content.
        QCOMPARE(column->height(), 460);
    }
};

MOSS_GUI_TEST(TestAcctControls, ui)
#include "test_acct_controls.moc"
