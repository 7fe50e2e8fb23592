/*
 * Exercises the two stored tip switches and the cards that obey them, from the JSON file through
 * AcctGuide to what a page shows. AcctGuide keeps the switches in memory after load, and a card
 * follows them when it is made or refreshed, so a change made through one card reaches another
 * only on refresh. Closing a card writes both switches to the file and raises a toast. The tests
 * share a page with one general and one debit/credit card, rebuilt by init.
 */
#include "core/acct/acct_guide.h"
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/acct/acct_guide_card.h"
#include "ui/kit/ui_kit.h"

#include <QFile>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// WriteOnly truncates, so a second call replaces the content, and the file is closed on return,
// before any load. A failed QVERIFY leaves only this helper; the calling test runs on.
void writeFile(const QByteArray& content) {
    QFile file(AcctGuide::filePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A file that can't be opened gives an empty array, which then fails the caller's byte comparison.
QByteArray readFile() {
    QFile file(AcctGuide::filePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// The compliance tip switches, their file, and the tip card that shows, hides and switches them.
class TestAcctGuide : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    QWidget* page_ = nullptr;
    AcctGuideCard* general_ = nullptr;
    AcctGuideCard* debitCredit_ = nullptr;

private slots:
    void init() {
        // init runs for every data row too. That matters because load reads the file once per run,
        // yet each row of onlyTheBooleanFalseSwitchesOff expects its own file to count.
        bed_.emplace();
        page_ = new QWidget();
        auto* layout = new QVBoxLayout(page_);
        layout->addWidget(new AppBar(QStringLiteral("合规账簿")));
        // No hint name is given, so this card depends on the general switch; the next one passes
        // kDebitCreditHint and needs both switches on.
        general_ =
            new AcctGuideCard(QStringLiteral("为什么要先建账"), QStringLiteral("**建账**后才能生成凭证。"),
                              QStringLiteral("《小企业会计准则》"));
        debitCredit_ = new AcctGuideCard(QStringLiteral("借与贷"), QStringLiteral("借方记增加。"),
                                         QStringLiteral("复式记账规则"), AcctGuide::kDebitCreditHint);
        layout->addWidget(general_);
        layout->addWidget(debitCredit_);
        layout->addStretch(1);
    }
    void cleanup() { bed_.reset(); }

    void withoutFileEveryTipShows() {
        // load completes without a file and leaves both switches on. A name such as "other" has no
        // switch of its own and follows the general one.
        awaitTask(AcctGuide::load());
        QVERIFY(AcctGuide::isLoaded());
        QVERIFY(AcctGuide::hintVisible());
        QVERIFY(AcctGuide::hintVisible(AcctGuide::kDebitCreditHint));
        QVERIFY(AcctGuide::hintVisible(QStringLiteral("other")));
        QVERIFY(bed_->open(page_));
        QVERIFY(general_->isVisible());
        QVERIFY(debitCredit_->isVisible());
        // The marked words read bold, never as asterisks; the basis follows "依据：".
        QCOMPARE(general_->findChild<QLabel*>(QStringLiteral("acctGuideBody"))->text(),
                 QStringLiteral("<b>建账</b>后才能生成凭证。"));
        QCOMPARE(general_->findChild<QLabel*>(QStringLiteral("acctGuideBasis"))->text(),
                 QStringLiteral("依据：《小企业会计准则》"));
        QCOMPARE(general_->findChild<QToolButton*>(QStringLiteral("acctGuideClose"))->toolTip(),
                 QStringLiteral("我懂了，不再提示"));
    }

    void bodyMarkup_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("shown");
        QTest::newRow("two spans") << QStringLiteral("① **甲**；② **乙**。")
                                   << QStringLiteral("① <b>甲</b>；② <b>乙</b>。");
        // The typed "<b>" must come out as literal characters while the line break and the ** pair
        // become tags, so escaping can't be applied to the finished markup.
        QTest::newRow("lines and angle brackets")
            << QStringLiteral("a<b>\n**c**") << QStringLiteral("a&lt;b&gt;<br><b>c</b>");
        // Markers pair up from the left: the first two make 甲 bold and the third finds no partner.
        QTest::newRow("unpaired marker stays")
            << QStringLiteral("**甲**乙**丙") << QStringLiteral("<b>甲</b>乙**丙");
        QTest::newRow("no markers") << QStringLiteral("借方记增加。") << QStringLiteral("借方记增加。");
    }
    void bodyMarkup() {
        QFETCH(QString, body);
        QFETCH(QString, shown);
        // The label is filled by the constructor, so neither a page nor a load is needed to read
        // it.
        AcctGuideCard card(QStringLiteral("标题"), body, QStringLiteral("依据"));
        auto* label = card.findChild<QLabel*>(QStringLiteral("acctGuideBody"));
        QCOMPARE(label->textFormat(), Qt::RichText);
        QCOMPARE(label->text(), shown);
    }

    void closingAGeneralCardSwitchesEveryTipOff() {
        awaitTask(AcctGuide::load());
        QVERIFY(bed_->open(page_));
        QTest::mouseClick(general_->findChild<QToolButton*>(QStringLiteral("acctGuideClose")),
                          Qt::LeftButton);
        // QTRY_COMPARE keeps the event loop running until the toast appears, so the card and the
        // file are checked after the close has gone through.
        QTRY_COMPARE(bed_->toastText(), QStringLiteral("已关闭合规提示；可在「合规账簿」主页重新开启"));
        QVERIFY(!general_->isVisible());
        // Only guide_enabled flips. debit_credit_hint keeps its own true, yet its hint is hidden
        // because the general switch overrides it.
        QCOMPARE(readFile(), QByteArray(R"({"guide_enabled":false,"debit_credit_hint":true})"));
        // The other card learns of it when it is drawn again.
        QVERIFY(debitCredit_->isVisible());
        debitCredit_->refresh();
        QVERIFY(!debitCredit_->isVisible());
        QVERIFY(!AcctGuide::hintVisible(AcctGuide::kDebitCreditHint));
    }

    void closingTheDebitCreditCardKeepsTheOthers() {
        QVERIFY(bed_->open(page_));
        QTest::mouseClick(debitCredit_->findChild<QToolButton*>(QStringLiteral("acctGuideClose")),
                          Qt::LeftButton);
        QTRY_COMPARE(bed_->toastText(), QStringLiteral("已关闭借贷说明；可在「合规账簿」主页重新开启"));
        QVERIFY(!debitCredit_->isVisible());
        // Refreshing makes the card consult the switches again; without it, staying visible would
        // prove nothing.
        general_->refresh();
        QVERIFY(general_->isVisible());
        QCOMPARE(readFile(), QByteArray(R"({"guide_enabled":true,"debit_credit_hint":false})"));
    }

    void onlyTheBooleanFalseSwitchesOff_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("debitCredit");
        // The type has to match as well as the value: the text "false" and the number 0 both leave
        // a switch on.
        QTest::newRow("true and a text")
            << QByteArray(R"({"guide_enabled":true,"debit_credit_hint":"false"})") << true << true;
        QTest::newRow("false and 0") << QByteArray(R"({"guide_enabled":false,"debit_credit_hint":0})")
                                     << false << true;
        // The absent guide_enabled counts as on.
        QTest::newRow("debit/credit false") << QByteArray(R"({"debit_credit_hint":false})") << true << false;
        // Content that can't be parsed, or whose top level is no object, leaves both switches on.
        QTest::newRow("broken") << QByteArray(R"({"guide_enabled":fal)") << true << true;
        QTest::newRow("a list") << QByteArray("[false]") << true << true;
    }
    void onlyTheBooleanFalseSwitchesOff() {
        QFETCH(QByteArray, file);
        QFETCH(bool, enabled);
        QFETCH(bool, debitCredit);
        writeFile(file);
        awaitTask(AcctGuide::load());
        QCOMPARE(AcctGuide::enabled(), enabled);
        QCOMPARE(AcctGuide::debitCreditHint(), debitCredit);
        QCOMPARE(AcctGuide::hintVisible(AcctGuide::kDebitCreditHint), enabled && debitCredit);
    }

    void theFileIsReadOncePerRun() {
        // The failed parse still counts as the one read, so the valid file written next is ignored
        // and enabled stays true.
        writeFile("not json");
        awaitTask(AcctGuide::load());
        writeFile(R"({"guide_enabled":false})");
        awaitTask(AcctGuide::load());
        QVERIFY(AcctGuide::enabled());
        // Only a change in this run switches the tips off; a card made then takes no space.
        awaitTask(AcctGuide::setEnabled(false));
        QVERIFY(!AcctGuide::hintVisible());
        QVERIFY(!AcctGuide::hintVisible(QStringLiteral("other")));
        auto* later =
            new AcctGuideCard(QStringLiteral("标题"), QStringLiteral("正文"), QStringLiteral("依据"));
        // Made after the switch went off, this card stays hidden even when its page is shown.
        // general_ was made in init with the tips on and, without a refresh, keeps showing.
        page_->layout()->addWidget(later);
        QVERIFY(bed_->open(page_));
        QVERIFY(!later->isVisible());
        QVERIFY(general_->isVisible());
    }
};

MOSS_GUI_TEST(TestAcctGuide, ui)
#include "test_acct_guide.moc"
