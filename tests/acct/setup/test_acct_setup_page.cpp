/*
 * Runs the set-up page against scripted replies under a clock fixed in December 2026, and checks
 * what the page shows, what it sends and in which order. init scripts replies for subjects,
 * pairing and advice; a test adds the profile and opening replies, mostly through openPage, and
 * scripts a save before it presses the button that sends one. Tests that need a reply held back or
 * chosen by year push the page themselves, since openPage would script over their replies and wait
 * for all reads. The wizard's read counters are the means of waiting, and the service's request
 * counts show that something was, or was not, sent.
 */
#include "base/result_codes.h"
#include "core/acct/setup/acct_setup_wizard.h"
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/acct/setup/acct_setup_page.h"
#include "ui/kit/load_state_stack.h"
#include "ui/kit/navigator.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <map>

using namespace Qt::StringLiterals;

namespace {

const QString kAcctSetupPagePhone = u"13800138000"_s;
const QString kAcctSetupPageProfile = u"/mosstally/api/acct/profile"_s;
// Counting posts to this path is how the tests show that a check stopped a save, or that a
// judgement registered nothing.
const QString kProfileSave = u"/mosstally/api/acct/profile/save"_s;
const QString kAcctSetupPageSubjects = u"/mosstally/api/acct/subjects"_s;
const QString kOpening = u"/mosstally/api/acct/opening"_s;
const QString kOpeningSave = u"/mosstally/api/acct/opening/save"_s;
const QString kAdvice = u"/mosstally/api/acct/setup/advice"_s;
const QString kPairing = u"/mosstally/api/acct/subject/pairing"_s;

// value() unwraps the parse result, so the scripted text must be well-formed JSON.
Json acctSetupPageParsed(const char* text) {
    return json::parse(QByteArray(text)).value();
}

// It names no start year, so the wizard stays on the current one and reads the openings once. The
// capital 300000 is what firstReadsShowLoadingUntilIn expects in the field, and holds no digit 9.
const char* const kStoredProfile =
    R"({"registered":true,"enabled":false,"book_type":"FULL","registered_capital":300000})";

// One debit asset, one credit equity and one profit-and-loss subject: 101 and 301 make a balanced
// pair of rows, while 501 is there to be refused as an opening. The toast after a judgement counts
// these three.
const char* const kFullSubjects = R"({"list":[
    {"code":"101","name":"现金","direction":"DEBIT","category":"ASSET","is_leaf":true,"is_active":true},
    {"code":"301","name":"业主投资","direction":"CREDIT","category":"EQUITY","is_leaf":true,"is_active":true},
    {"code":"501","name":"营业收入","direction":"CREDIT","category":"PL","sub_category":"PL_INCOME","is_leaf":true,
     "is_active":true}]})";

}  // namespace

// The set-up wizard against a scripted service: its loads, the judgement and its registration, the
// save sequence in its order with its dialogs and toasts, the locked state and the order of
// opening replies.
class TestAcctSetupPage : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    // The year gives the range of the year boxes, 2021 to 2026; the time of day is what a save
    // stamps into filed_at.
    FakeClock clock_{QDateTime(QDate(2026, 12, 14), QTime(9, 30, 0))};
    std::optional<ScopedOverride<Clock>> useClock_;

    FakeService& service() { return bed_->service(); }
    AcctSetupPage* page() const { return bed_->top<AcctSetupPage>(); }
    QPushButton* button(const QString& name) const { return bed_->find<QPushButton>(name); }
    // A label that is missing or hidden gives an empty string, so comparing with a text also
    // checks that it is visible, and an empty result means it is not shown.
    QString text(const QString& name) const {
        QLabel* label = bed_->find<QLabel>(name);
        return label && label->isVisible() ? label->text() : QString();
    }
    // Opens the wizard over a home page and waits for its three loads.
    void openPage(const char* profile, const char* opening = R"({"list":[],"locked":false})") {
        // Scripted before the page is pushed, as its reads start on opening. The profile and the
        // opening are the two replies a test varies.
        service().on("GET", kAcctSetupPageProfile, FakeReply::envelope(1000, acctSetupPageParsed(profile)));
        service().on("GET", kOpening, FakeReply::envelope(1000, acctSetupPageParsed(opening)));
        QVERIFY(bed_->open(new QWidget()));
        bed_->push(new AcctSetupPage(kAcctSetupPagePhone, 2, u"个体户"_s));
        // The three loads are in: the opening, the subjects, and the profile (it may start another
        // opening read for its start year).
        QTRY_VERIFY(page() && page()->wizard()->openingReads() >= 1 && page()->wizard()->subjectCount() > 0 &&
                    page()->wizard()->profileReads() == 1);
        // As many replies in as requests sent means no opening read is still under way; one that
        // landed later could replace the rows a test sets.
        QTRY_COMPARE(page()->wizard()->openingReads(), service().countOf("GET", kOpening));
        // The form shows once every first read is in.
        QTRY_COMPARE(page()->findChild<LoadStateStack*>()->state(), LoadStateStack::State::content);
    }
    // Fills the two amounts without judging, so a test can look at the button or script the save
    // first.
    void typeScale(const QString& capital, const QString& sales) {
        bed_->find<QLineEdit>(u"setup_capital"_s)->setText(capital);
        bed_->find<QLineEdit>(u"setup_sales"_s)->setText(sales);
    }
    LoadStateStack::State loadState() const {
        auto* stack = page()->findChild<LoadStateStack*>();
        // Without a stack the answer is empty, a state the tests never expect, so the comparison
        // fails instead of a null pointer being followed.
        return stack ? stack->state() : LoadStateStack::State::empty;
    }
    // The page's fields and choices a user could change now.
    QStringList editableFields() const {
        QStringList names;
        for (QWidget* widget : page()->findChildren<QWidget*>()) {
            // Line edits, combo boxes and check boxes count; push buttons do not, so the retry
            // button may be there while the list is empty.
            if (!qobject_cast<QLineEdit*>(widget) && !qobject_cast<QComboBox*>(widget) &&
                !qobject_cast<QCheckBox*>(widget))
                continue;
            // A field without an object name adds an empty string, so the list is still longer
            // than none and the check fails as it should.
            if (widget->isVisible() && widget->isEnabled()) names << widget->objectName();
        }
        return names;
    }
    // In order of arrival, so at(0) is the first save and at(1) the next one.
    QList<Json> bodies(const QString& path) {
        QList<Json> out;
        for (const FakeRequest& request : service().requestsTo(path)) out.append(request.json());
        return out;
    }

private slots:
    void init() {
        useClock_.emplace(clock_);
        bed_.emplace();
        bed_->signIn(kAcctSetupPagePhone);
        // These are defaults. A test scripts the same method and path again to change one, and
        // counts on the later call taking effect.
        service().on("GET", kAcctSetupPageSubjects,
                     FakeReply::envelope(1000, acctSetupPageParsed(kFullSubjects)));
        service().on("GET", kPairing, FakeReply::envelope(1000, acctSetupPageParsed(R"({"list":[]})")));
        // The served threshold of 50000 differs from the built-in 40000, so an amount between
        // them, such as 45000, shows which one was used.
        service().on("GET", kAdvice,
                     FakeReply::envelope(1000, acctSetupPageParsed(R"({"thresholds":{"service":50000}})")));
    }
    void cleanup() {
        // The bed goes first, while the fixed clock is still in place for its pages.
        bed_.reset();
        useClock_.reset();
    }

    void unregisteredShowsFullUnjudged() {
        openPage(R"({"registered":false})");
        // FULL is what the wizard holds before a judgement, not a result: it is unjudged, and the
        // card is not marked as selected.
        QCOMPARE(page()->wizard()->bookType(), u"FULL"_s);
        QVERIFY(!page()->wizard()->isJudged());
        QVERIFY(!bed_->find<QFrame>(u"setup_book_card_FULL"_s)->property("selected").toBool());
        QCOMPARE(button(u"setup_main"_s)->text(), u"请先点“帮我判断应该建哪种账”"_s);
        // Nothing has been typed yet; judgementRegistersTheType shows the button enabled once
        // there is a scale.
        QVERIFY(!button(u"setup_judge"_s)->isEnabled());
        // The main button can still be pressed here, and answers with a hint instead of a save.
        button(u"setup_main"_s)->click();
        QTRY_VERIFY(bed_->toastText().startsWith(u"请先在上方点击“帮我判断应该建哪种账”"_s));
        QCOMPARE(service().countOf("POST", kProfileSave), 0);
        // Years: the current one and five before; months 1 to 12.
        auto* years = bed_->find<QComboBox>(u"setup_year"_s);
        // The clock stands in 2026, so 2026 - 5 = 2021 is the first entry and the current year the
        // last.
        QCOMPARE(years->count(), 6);
        QCOMPARE(years->itemText(0), u"2021 年"_s);
        QCOMPARE(years->currentText(), u"2026 年"_s);
        QCOMPARE(bed_->find<QComboBox>(u"setup_month"_s)->count(), 12);
    }

    // The two rows take the two branches of the test: SIMPLE checks the stored scale, the filing
    // and the start month, BASIC a month out of range and the stored forms.
    void registeredProfileFillsThePage_data() {
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<QString>("status");
        QTest::newRow("enabled") << QByteArray(R"({"registered":true,"enabled":true,"book_type":"SIMPLE",
            "registered_capital":150000,"monthly_sales":20000.5,"filed":true,"start_year":2026,"start_month":3})")
                                 << u"该账本已启用合规记账。"_s;
        QTest::newRow("not enabled, BASIC")
            << QByteArray(R"({"registered":true,"enabled":false,"book_type":"BASIC",
            "registered_capital":1000,"monthly_sales":500,"start_year":2026,"start_month":13,
            "basic_forms":["进货销货登记簿"]})")
            << u"建账类型已登记（尚未启用合规记账）：第三档账册"_s;
    }
    void registeredProfileFillsThePage() {
        QFETCH(QByteArray, profile);
        QFETCH(QString, status);
        openPage(profile.constData());
        // A registered profile counts as judged without pressing the button.
        QTRY_VERIFY(page()->wizard()->isJudged());
        QVERIFY(text(u"setup_judged"_s).contains(status));
        QCOMPARE(bed_->find<QLabel>(u"setup_book_tag"_s)->text(), u"已登记"_s);
        if (page()->wizard()->bookType() == u"SIMPLE") {
            // Amounts go into the fields as plain numbers, without padding: 150000 and 20000.5,
            // not 150000.00 and 20000.50.
            QCOMPARE(bed_->find<QLineEdit>(u"setup_capital"_s)->text(), u"150000"_s);
            QCOMPARE(bed_->find<QLineEdit>(u"setup_sales"_s)->text(), u"20000.5"_s);
            QVERIFY(bed_->find<QCheckBox>(u"setup_filed"_s)->isChecked());
            QCOMPARE(page()->wizard()->startMonth(), 3);
        } else {
            // Month 13 is no month: the start month stays 1; the forms come from the profile.
            QCOMPARE(page()->wizard()->startMonth(), 1);
            QVERIFY(bed_->find<QPushButton>(u"setup_form_进货销货登记簿"_s)->isChecked());
            // A new BASIC judgement has this form ticked already, as
            // basicJudgementSavesTheProfileAlone shows, so finding it off proves the stored list
            // replaces that choice.
            QVERIFY(!bed_->find<QPushButton>(u"setup_form_收支凭证粘贴簿"_s)->isChecked());
            QCOMPARE(button(u"setup_main"_s)->text(), u"保存并启用合规记账"_s);
        }
    }

    // A stored judgement's basis line names the thresholds the service gives for the stored scale,
    // read as a judgement reads them; without an answer, the built-in ones.
    void storedProfileReadsTheThresholds_data() {
        QTest::addColumn<FakeReply>("advice");
        QTest::addColumn<QString>("basis");
        QTest::addColumn<QString>("serviceLine");
        // 50000 is shown as 5 万. A refusal and a dropped connection both fall back to the built-in
        // 4 万, with a basis line that says so.
        QTest::newRow("answered")
            << FakeReply::envelope(1000, acctSetupPageParsed(R"({"thresholds":{"service":50000}})"))
            << u"判定标准：按主管部门最新标定的规模门槛判定。"_s << u"销售增值税应税劳务 / 原营业税（5 万）"_s;
        QTest::newRow("refused")
            << FakeReply::envelope(5001, nullptr, u"服务繁忙"_s)
            << u"判定标准：暂未取到最新标定门槛，本次按软件出厂默认标准判定，不影响建账。"_s
            << u"销售增值税应税劳务 / 原营业税（4 万）"_s;
        QTest::newRow("dropped") << FakeReply::dropped()
                                 << u"判定标准：暂未取到最新标定门槛，本次按软件出厂默认标准判定，不影响建账。"_s
                                 << u"销售增值税应税劳务 / 原营业税（4 万）"_s;
    }
    void storedProfileReadsTheThresholds() {
        QFETCH(FakeReply, advice);
        QFETCH(QString, basis);
        QFETCH(QString, serviceLine);
        // Takes the place of the advice reply from init, and must do so before openPage, since the
        // page asks for the thresholds by itself after reading a stored judgement.
        service().on("GET", kAdvice, advice);
        openPage(R"({"registered":true,"enabled":true,"book_type":"SIMPLE","registered_capital":150000,
                     "monthly_sales":20000.5})");
        // (A dropped connection may be tried once more by the network layer.)
        QTRY_VERIFY(service().countOf("GET", kAdvice) >= 1);
        // The query carries the stored scale, each amount written with a decimal point: 150000
        // becomes 150000.0. The ledger id 2 is the one openPage gives the page.
        QCOMPARE(service().requestsTo(kAdvice).at(0).query,
                 u"phone=13800138000&ledger_id=2&registered_capital=150000.0&monthly_sales=20000.5"_s);
        QTRY_COMPARE(text(u"setup_basis"_s), basis);
        QCOMPARE(bed_->find<QComboBox>(u"setup_business_type"_s)->currentText(), serviceLine);
        // The stored type stays as registered.
        QCOMPARE(page()->wizard()->bookType(), u"SIMPLE"_s);
        QCOMPARE(bed_->find<QLabel>(u"setup_book_tag"_s)->text(), u"已登记"_s);
        // Reading the thresholds for a stored judgement must not register anything.
        QCOMPARE(service().countOf("POST", kProfileSave), 0);
    }

    // Server thresholds: services need 50000 for FULL, so 45000 is SIMPLE; registered at once
    // with enabled false, then subjects and openings are read again.
    void judgementRegistersTheType() {
        openPage(R"({"registered":false})");
        // 45000 lies between the built-in 40000 and the served 50000, so SIMPLE can only come from
        // the served threshold.
        typeScale(u"0"_s, u"45000"_s);
        QVERIFY(button(u"setup_judge"_s)->isEnabled());
        // Scripted before the press, because the judgement sends the registration without a
        // further click.
        service().on(
            "POST", kProfileSave,
            FakeReply::envelope(1000, acctSetupPageParsed(R"({"book_type":"SIMPLE","enabled":false})"),
                                u"已保存建账设置"_s));
        button(u"setup_judge"_s)->click();
        QTRY_COMPARE(service().countOf("POST", kProfileSave), 1);
        // The count is that of the scripted chart, which has three subjects whatever the book
        // type.
        QTRY_VERIFY(bed_->toastText().startsWith(u"已按判定结果生成「简易账」科目表（共 3 个）"_s));
        const Json body = bodies(kProfileSave).at(0);
        QCOMPARE(body["enabled"], false);
        QCOMPARE(body["book_type"], "SIMPLE");
        QCOMPARE(body["monthly_sales"], 45000.0);
        QCOMPARE(body["start_year"], 2026);
        // The list comparison takes order into account, so this pins both which fields are sent
        // and the order they are sent in.
        QStringList keys;
        for (const auto& [key, value] : body.items()) keys.append(QString::fromStdString(key));
        QCOMPARE(keys, (QStringList{u"phone"_s, u"ledger_id"_s, u"enabled"_s, u"book_type"_s,
                                    u"registered_capital"_s, u"monthly_sales"_s, u"filed"_s, u"filed_at"_s,
                                    u"basic_forms"_s, u"start_year"_s, u"start_month"_s}));
        QCOMPARE(text(u"setup_basis"_s), u"判定标准：按主管部门最新标定的规模门槛判定。"_s);
        QCOMPARE(bed_->find<QLabel>(u"setup_book_tag"_s)->text(), u"系统判定"_s);
        QCOMPARE(service().requestsTo(kAdvice).at(0).query,
                 u"phone=13800138000&ledger_id=2&registered_capital=0.0&monthly_sales=45000.0"_s);

        // The same type judged again saves nothing.
        button(u"setup_judge"_s)->click();
        // A second advice request proves that the judgement ran again. Only when it is over does
        // the unchanged number of posts mean that nothing was saved.
        QTRY_COMPARE(service().countOf("GET", kAdvice), 2);
        QTRY_VERIFY(!page()->wizard()->isJudging());
        QCOMPARE(service().countOf("POST", kProfileSave), 1);
    }

    void refusedRegistrationReloadsTheProfile() {
        openPage(R"({"registered":true,"enabled":false,"book_type":"SIMPLE"})");
        // Capital of 300000 is judged FULL, which differs from the stored SIMPLE and so has to be
        // registered.
        typeScale(u"300000"_s, u"0"_s);
        service().on("POST", kProfileSave,
                     FakeReply::envelope(3817, nullptr, u"本账套已经开始记账，建账设置已锁定"_s));
        button(u"setup_judge"_s)->click();
        QTRY_COMPARE(bed_->toastText(),
                     u"建账类型已判定为「复式账」，但登记未成功：本账套已经开始记账，建账设置已锁定"_s);
        // The judged type does not stay after the refusal: the profile is read again and puts
        // SIMPLE back. The count of 2 below is the first read and this one.
        QTRY_COMPARE(page()->wizard()->bookType(), u"SIMPLE"_s);
        QCOMPARE(service().countOf("GET", kAcctSetupPageProfile), 2);
    }

    void basicJudgementSavesTheProfileAlone() {
        // The page starts with an opening row so that its removal can be seen: the judgement of
        // BASIC clears the rows.
        openPage(R"({"registered":false})", R"({"list":[{"subject_code":"101","debit_balance":5}]})");
        QCOMPARE(page()->wizard()->openingRows().size(), 1);
        typeScale(u"0"_s, u"100"_s);
        button(u"setup_judge"_s)->click();
        QTRY_COMPARE(page()->wizard()->bookType(), u"BASIC"_s);
        QVERIFY(page()->wizard()->openingRows().isEmpty());
        QVERIFY(bed_->find<QPushButton>(u"setup_form_税控装置记录"_s)->isVisible());
        // Unlike the other two types, BASIC is not registered by the judgement here; its profile
        // goes out with the main button.
        QCOMPARE(service().countOf("POST", kProfileSave), 0);
        // One form is ticked from the start, so this click makes two, which the body's basic_forms
        // shows below.
        bed_->find<QPushButton>(u"setup_form_税控装置记录"_s)->click();
        service().on("POST", kProfileSave, FakeReply::envelope(1000, nullptr, u"已保存建账设置"_s));
        button(u"setup_main"_s)->click();
        QTRY_VERIFY(!bed_->top<AcctSetupPage>());
        QVERIFY(bed_->toastText().startsWith(u"建账完成：已保存建账设置。第三档账册不涉及会计科目"_s));
        const Json body = bodies(kProfileSave).at(0);
        QCOMPARE(body["enabled"], true);
        QCOMPARE(body["basic_forms"], Json::array({"收支凭证粘贴簿", "税控装置记录"}));
        QCOMPARE(service().countOf("POST", kOpeningSave), 0);
    }

    // Only books that keep journals and a general ledger are told to keep them as bound books: the
    // tip follows the judgement.
    void boundBooksTipFollowsTheJudgement() {
        const QString bound = u"现金日记账、银行存款日记账与总分类账须使用订本式账簿"_s;
        // The grey tips, found by their words.
        const auto tips = [this] {
            // Picks the label by how its text begins and only while it is visible. If there is
            // none the result is empty.
            for (QLabel* label : bed_->window()->findChildren<QLabel*>())
                if (label->isVisible() && label->text().startsWith(u"提示：\n· 建账类型按纳税年度确定"_s))
                    return label->text();
            return QString();
        };
        openPage(R"({"registered":false})");
        // Before a judgement the page stands on FULL, so the tip is already there.
        QVERIFY(tips().contains(bound));
        typeScale(u"0"_s, u"100"_s);
        QTest::mouseClick(button(u"setup_judge"_s), Qt::LeftButton);
        QTRY_COMPARE(page()->wizard()->bookType(), u"BASIC"_s);
        // An empty result would not contain the sentence either, so the tips must first be there
        // for its absence to mean something.
        QTRY_VERIFY(!tips().isEmpty() && !tips().contains(bound));

        // Needed for the second judgement only: BASIC sent no registration, but SIMPLE does at
        // once.
        service().on(
            "POST", kProfileSave,
            FakeReply::envelope(1000, acctSetupPageParsed(R"({"book_type":"SIMPLE","enabled":false})"),
                                u"已保存建账设置"_s));
        typeScale(u"0"_s, u"45000"_s);
        QTest::mouseClick(button(u"setup_judge"_s), Qt::LeftButton);
        QTRY_COMPARE(page()->wizard()->bookType(), u"SIMPLE"_s);
        QTRY_VERIFY(tips().contains(bound));
    }

    // The checks stop before anything is sent, in their order.
    void saveSequenceStopsInOrder() {
        openPage(R"({"registered":true,"enabled":false,"book_type":"FULL"})");
        // Two faults together: 101 has an amount on both sides and 501 is a profit-and-loss
        // subject. The toast is about the first, which shows that the check on sides comes before
        // the check on subjects.
        page()->wizard()->setOpeningRows({{u"101"_s, u"5"_s, u"5"_s}, {u"501"_s, u"1"_s, u""_s}});
        button(u"setup_main"_s)->click();
        QTRY_COMPARE(bed_->toastText(),
                     u"期初余额一个科目一行，金额只能填在借方或贷方，请清空同一行多填的那一列"_s);

        // The sides agree at 5 each and each row has one amount, so only the subject 501 can stop
        // this save.
        page()->wizard()->setOpeningRows({{u"101"_s, u"5"_s, u""_s}, {u"501"_s, u""_s, u"5"_s}});
        button(u"setup_main"_s)->click();
        QTRY_VERIFY(button(u"setup_pnl_ok"_s));
        QVERIFY(bed_->find<QLabel>(u"dialogMessage"_s) == nullptr ||
                bed_->find<QLabel>(u"dialogMessage"_s)
                    ->text()
                    .startsWith(u"期初余额不能用损益类科目（501 营业收入）。"_s));
        // The dialog has to be answered and gone before the main button is pressed again.
        button(u"setup_pnl_ok"_s)->click();
        QTRY_VERIFY(!button(u"setup_pnl_ok"_s));

        // The sides differ by 0.01, so a gap of the smallest amount is enough to stop the save.
        page()->wizard()->setOpeningRows({{u"101"_s, u"100"_s, u""_s}, {u"301"_s, u""_s, u"99.99"_s}});
        button(u"setup_main"_s)->click();
        QTRY_VERIFY(button(u"setup_unbalanced_ok"_s));
        QCOMPARE(button(u"setup_unbalanced_ok"_s)->text(), u"去调整"_s);
        button(u"setup_unbalanced_ok"_s)->click();
        QTRY_VERIFY(!button(u"setup_unbalanced_ok"_s));
        // No profile was sent in any of the three attempts: the openings are checked before the
        // first request, so a refused row cannot leave the books half set up.
        QCOMPARE(service().countOf("POST", kProfileSave), 0);
    }

    void noFilledRowsSavesTheProfileOnly() {
        openPage(R"({"registered":true,"enabled":false,"book_type":"FULL"})");
        // A row with a subject but no amount counts as not filled: it does not stop the save, and
        // no opening request is sent for it.
        page()->wizard()->setOpeningRows({{u"101"_s, u""_s, u""_s}});
        service().on("POST", kProfileSave, FakeReply::envelope(1000, nullptr, u"已保存建账设置"_s));
        button(u"setup_main"_s)->click();
        QTRY_VERIFY(!bed_->top<AcctSetupPage>());
        QCOMPARE(
            bed_->toastText(),
            u"建账完成：已保存建账设置。期初余额可在「建账设置与期初余额」中按年度录入（借贷必须平衡，不平衡不能保存）。"_s);
        QCOMPARE(service().countOf("POST", kOpeningSave), 0);
    }

    void savedRowsCloseThePage() {
        openPage(R"({"registered":true,"enabled":false,"book_type":"FULL","start_year":2026})");
        // 100.5 and 100.50 balance, so the amounts are compared as numbers and not as typed.
        page()->wizard()->setOpeningRows({{u"101"_s, u"100.5"_s, u""_s}, {u"301"_s, u""_s, u"100.50"_s}});
        service().on("POST", kProfileSave, FakeReply::envelope(1000, nullptr, u"已保存建账设置"_s));
        service().on("POST", kOpeningSave, FakeReply::envelope(1000));
        button(u"setup_main"_s)->click();
        QTRY_VERIFY(!bed_->top<AcctSetupPage>());
        QCOMPARE(bed_->toastText(), u"建账完成：已保存建账设置"_s);
        const Json body = bodies(kOpeningSave).at(0);
        QCOMPARE(body["year"], 2026);
        // Rows go out with numbers on both sides, the empty one as 0.0.
        QCOMPARE(body["rows"],
                 acctSetupPageParsed(R"([{"subject_code":"101","debit_balance":100.5,"credit_balance":0.0},
                                          {"subject_code":"301","debit_balance":0.0,"credit_balance":100.5}])"));
        // The stored profile had enabled false; the main button is what turns it on.
        QCOMPARE(bodies(kProfileSave).at(0)["enabled"], true);
    }

    void openingFailuresKeepThePageOpen() {
        openPage(R"({"registered":true,"enabled":false,"book_type":"FULL"})");
        service().on("POST", kProfileSave, FakeReply::envelope(1000, nullptr, u"已保存建账设置"_s));
        // The first save of the openings gets the mismatch reply and the second the plain failure,
        // so the order of the two halves below matters.
        service().onSequence(
            "POST", kOpeningSave,
            {FakeReply::envelope(3820, nullptr, u"期初余额应与上年年末结转一致：科目 101 现金"_s),
             FakeReply::envelope(5002, nullptr, u"保存失败，请稍后重试"_s)});
        // Balanced at 1 each, so the wizard's own checks let the rows through and it is the
        // service that refuses.
        page()->wizard()->setOpeningRows({{u"101"_s, u"1"_s, u""_s}, {u"301"_s, u""_s, u"1"_s}});
        // Later counts are measured from here, since opening the page has already made at least
        // one read.
        const int reads = page()->wizard()->openingReads();
        button(u"setup_main"_s)->click();
        QTRY_VERIFY(button(u"setup_mismatch_ok"_s));
        button(u"setup_mismatch_ok"_s)->click();
        // Answering the dialog reads the openings again, and the page stays for the user to go on.
        QTRY_COMPARE(page()->wizard()->openingReads(), reads + 1);
        QVERIFY(bed_->top<AcctSetupPage>());

        // Set again, because the openings read after the dialog may have replaced the typed rows.
        page()->wizard()->setOpeningRows({{u"101"_s, u"1"_s, u""_s}, {u"301"_s, u""_s, u"1"_s}});
        button(u"setup_main"_s)->click();
        // The profile was saved before the openings failed, so the toast reports both: the books
        // are enabled, the openings are not saved.
        QTRY_COMPARE(bed_->toastText(), u"合规记账已启用；期初余额保存失败：保存失败，请稍后重试"_s);
        QTRY_COMPARE(page()->wizard()->openingReads(), reads + 2);
        QVERIFY(bed_->top<AcctSetupPage>());
    }

    void lockedDisablesEveryInput() {
        // The lock comes with the opening reply, not with the profile, which on its own only says
        // that the books are enabled.
        openPage(R"({"registered":true,"enabled":true,"book_type":"FULL"})", R"({"list":[],"locked":true})");
        QTRY_VERIFY(page()->wizard()->isLocked());
        QVERIFY(bed_->find<QLabel>(u"setup_locked_notice"_s)->isVisible());
        for (const QString& name : {u"setup_capital"_s, u"setup_sales"_s})
            QVERIFY2(!bed_->find<QLineEdit>(name)->isEnabled(), qPrintable(name));
        for (const QString& name : {u"setup_business_type"_s, u"setup_year"_s, u"setup_month"_s})
            QVERIFY2(!bed_->find<QComboBox>(name)->isEnabled(), qPrintable(name));
        QVERIFY(!bed_->find<QCheckBox>(u"setup_filed"_s)->isEnabled());
        QVERIFY(!button(u"setup_judge"_s)->isEnabled());
        QVERIFY(!button(u"setup_main"_s)->isEnabled());
        QCOMPARE(button(u"setup_main"_s)->text(), u"本账套已开始记账，建账设置已锁定"_s);
        // No step is left to take: the footer names none beside a locked button.
        QVERIFY(!bed_->find<QLabel>(u"setup_step"_s)->isVisible());
    }

    // The footer's step as the page stands: judged double-entry books ask for the openings, in
    // whole words.
    void judgedStepAsksForTheOpenings() {
        openPage(R"({"registered":true,"enabled":false,"book_type":"FULL"})");
        // The stored type is enough to count as judged, so the step moves on to the openings
        // without the button being pressed.
        QTRY_VERIFY(page()->wizard()->isJudged());
        QLabel* step = bed_->find<QLabel>(u"setup_step"_s);
        QVERIFY(step->isVisible());
        QCOMPARE(step->text(),
                 u"第 2 步：录入期初余额（按年度、借贷必须平衡）后，点击下方按钮启用合规记账。"
                 "期初余额可以填 0（新开业、确实没有期初余额时不加任何行即可）。"_s);
    }

    // What locks the set-up is named: the books (vouchers, register rows), or, when closed months
    // alone lock it, those months; on the notice, the main button and the toast of a refused act.
    void lockTextsNameWhatLocks_data() {
        // The closed months come with the opening reply: null means that the books' own entries
        // lock the page, while a text is put into the messages as it stands, be it one month or a
        // range.
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<QByteArray>("opening");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("toast");
        const QByteArray full = R"({"registered":true,"enabled":true,"book_type":"FULL"})";
        const QByteArray basic = R"({"registered":true,"enabled":true,"book_type":"BASIC"})";
        QTest::newRow("vouchers in the books")
            << full << QByteArray(R"({"list":[],"locked":true,"locked_closed_months":null})")
            << u"本账套已经开始记账（已有记账凭证，或账册里已有登记数据）：本页的建账类型、备案状态、启用期间与期初余额都不能再修改（改了会让已记账的账簿与报表对不上）。如需更正期初，请通过「期初调整凭证」处理。"_s
            << u"本账套已开始记账，建账设置已锁定"_s
            << u"本账套已经开始记账，建账设置已锁定；如需更正期初请用「期初调整凭证」"_s;
        QTest::newRow("one closed month")
            << full << QByteArray(R"({"list":[],"locked":true,"locked_closed_months":"2026-02"})")
            << u"本账套 2026-02 已结账：本页的建账类型、备案状态、启用期间与期初余额都不能再修改（改了会让已结账的账簿与报表对不上）。如需更正期初，请通过「期初调整凭证」处理。"_s
            << u"本账套 2026-02 已结账，建账设置已锁定"_s
            << u"本账套 2026-02 已结账，建账设置已锁定；如需更正期初请用「期初调整凭证」"_s;
        // BASIC books have no openings, so this notice speaks of the form of the books and leaves
        // openings out; the button and the toast keep the wording of the other types.
        QTest::newRow("closed months of third-tier books")
            << basic << QByteArray(R"({"list":[],"locked":true,"locked_closed_months":"2026-01 至 2026-03"})")
            << u"本账套的第三档账册 2026-01 至 2026-03 已结账：本页的账册形式、备案状态与启用期间都不能再修改（改了会让已结账的账册与报表对不上）。"_s
            << u"本账套 2026-01 至 2026-03 已结账，建账设置已锁定"_s
            << u"本账套 2026-01 至 2026-03 已结账，建账设置已锁定；如需更正期初请用「期初调整凭证」"_s;
    }
    void lockTextsNameWhatLocks() {
        QFETCH(QByteArray, profile);
        QFETCH(QByteArray, opening);
        QFETCH(QString, notice);
        // This local hides the helper of the same name, which is why the helper is called through
        // this-> further down.
        QFETCH(QString, button);
        QFETCH(QString, toast);
        openPage(profile.constData(), opening.constData());
        QTRY_VERIFY(page()->wizard()->isLocked());
        QCOMPARE(bed_->find<QLabel>(u"setup_locked_notice"_s)->text(), notice);
        // The opening card's own box says the same of the openings (third-tier books have none).
        QLabel* box = bed_->find<QLabel>(u"opening_locked_box"_s);
        // Empty when the reply gave null, which picks the wording about books already begun;
        // otherwise the months are filled into the other text.
        const QString closed = page()->wizard()->lockedClosedMonths();
        if (page()->wizard()->isBasicBook()) {
            // The box may be missing or merely hidden; both mean that the user does not see it.
            QVERIFY(!box || !box->isVisible());
        } else {
            QVERIFY(box && box->isVisible());
            QCOMPARE(
                box->text(),
                closed.isEmpty()
                    ? u"本账套已经开始记账，期初余额不能再直接修改（否则已记账的账簿会对不上）。如需更正，请通过「期初调整凭证」处理。"_s
                    : u"本账套 %1 已结账，期初余额不能再直接修改（否则已结账的账簿与报表会对不上）。如需更正，请通过「期初调整凭证」处理。"_s
                          .arg(closed));
        }
        QCOMPARE(this->button(u"setup_main"_s)->text(), button);
        QCOMPARE(page()->wizard()->lockedToast(), toast);
        // Called directly, because the judge button is disabled on a locked page. The refusal
        // comes back as the optional text and must equal the toast.
        QCOMPARE(awaitTask(page()->wizard()->judge()), std::optional<QString>(toast));
    }

    // Typing redraws the page at every key; the year boxes keep their entries rather than being
    // emptied and filled again each time, and what they show stays chosen.
    void typingLeavesTheYearBoxesInPlace() {
        // The stored start, April 2024, is neither the current year nor the first month, so a box
        // that fell back to its default would be noticed.
        openPage(
            R"({"registered":true,"enabled":false,"book_type":"FULL","start_year":2024,"start_month":4})");
        auto* years = bed_->find<QComboBox>(u"setup_year"_s);
        auto* openingYears = bed_->find<QComboBox>(u"setup_opening_year"_s);
        QTRY_COMPARE(years->currentText(), u"2024 年"_s);
        const QStringList offered{u"2021 年"_s, u"2022 年"_s, u"2023 年"_s,
                                  u"2024 年"_s, u"2025 年"_s, u"2026 年"_s};
        const auto entries = [](QComboBox* box) {
            QStringList out;
            for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
            return out;
        };
        QCOMPARE(entries(years), offered);
        // Counts each removal, insertion or reset in a box's model. The connections are made after
        // the page has settled, so the first filling is not counted.
        std::map<QComboBox*, int> refills{{years, 0}, {openingYears, 0}};
        for (QComboBox* box : {years, openingYears}) {
            const auto refilled = [&refills, box] { ++refills[box]; };
            connect(box->model(), &QAbstractItemModel::rowsRemoved, this, refilled);
            connect(box->model(), &QAbstractItemModel::rowsInserted, this, refilled);
            connect(box->model(), &QAbstractItemModel::modelReset, this, refilled);
        }
        auto* capital = bed_->find<QLineEdit>(u"setup_capital"_s);
        capital->setFocus();
        // Two keys here and four in the sales field make six redraws that must leave both counters
        // at 0.
        QTest::keyClicks(capital, u"12"_s);
        auto* sales = bed_->find<QLineEdit>(u"setup_sales"_s);
        sales->setFocus();
        QTest::keyClicks(sales, u"3456"_s);
        QCOMPARE(refills[years], 0);
        QCOMPARE(refills[openingYears], 0);
        QCOMPARE(entries(years), offered);
        QCOMPARE(years->currentText(), u"2024 年"_s);
        QCOMPARE(bed_->find<QComboBox>(u"setup_month"_s)->currentText(), u"4 月"_s);
        // Another year chosen from the box is shown chosen, its entries still in place.
        years->setFocus();
        // The entries run from the oldest year down, so Up moves from 2024 to 2023.
        QTest::keyClick(years, Qt::Key_Up);
        QTRY_COMPARE(page()->wizard()->year(), 2023);
        QCOMPARE(years->currentText(), u"2023 年"_s);
        QCOMPARE(entries(years), offered);
        QCOMPARE(refills[years], 0);
    }

    // After the December close the start period stays locked, but next year's openings, written by
    // the close, can be chosen and read: 312 holds the moved profit, and nothing there can be edited.
    void lockedPageShowsNextYearsOpenings() {
        service().on("GET", kOpening, [](const FakeRequest& request) {
            // The reply depends on the year asked for. In the 2027 rows the debit 25000 equals
            // 20000 + 5000, so that year balances as 2026 does.
            if (request.queryValue(u"year"_s) == u"2027"_s)
                return FakeReply::envelope(1000, acctSetupPageParsed(R"({"list":[
                    {"subject_code":"101","debit_balance":25000,"credit_balance":0},
                    {"subject_code":"301","debit_balance":0,"credit_balance":20000},
                    {"subject_code":"312","debit_balance":0,"credit_balance":5000}],
                    "locked":true,"balanced":true,"derived_from_prior_year":false,"source_year":null,
                    "opening_years":[2026,2027],"written_by_close":true})"));
            // Given for each year other than 2027. The list opening_years is what offers 2027 in
            // the box, a year beyond the fixed clock's.
            return FakeReply::envelope(1000, acctSetupPageParsed(R"({"list":[
                {"subject_code":"101","debit_balance":20000,"credit_balance":0},
                {"subject_code":"301","debit_balance":0,"credit_balance":20000}],
                "locked":true,"balanced":true,"opening_years":[2026,2027],"written_by_close":false})"));
        });
        service().on("GET", kAcctSetupPageProfile,
                     FakeReply::envelope(1000, acctSetupPageParsed(R"({"registered":true,"enabled":true,
                                                                       "book_type":"FULL","start_year":2026})")));
        // Pushed by hand, since openPage would script one fixed opening reply over the function
        // above.
        QVERIFY(bed_->open(new QWidget()));
        bed_->push(new AcctSetupPage(kAcctSetupPagePhone, 2, u"个体户"_s));
        QTRY_VERIFY(page() && page()->wizard()->isLocked() && page()->wizard()->openingRows().size() == 2);
        // The page shows its form once every first read is in (the chart's too).
        auto* years = bed_->find<QComboBox>(u"setup_opening_year"_s);
        // The box for choosing an opening year stays usable on a locked page, while the start year
        // checked next does not.
        QTRY_VERIFY(years->isVisible() && years->isEnabled());
        QVERIFY(!bed_->find<QComboBox>(u"setup_year"_s)->isEnabled());
        QCOMPARE(years->count(), 2);
        QCOMPARE(years->itemText(1), u"2027 年"_s);
        QCOMPARE(years->currentText(), u"2026 年"_s);

        years->setFocus();
        // Down moves from 2026 to 2027 and sets off a new read; the third row shows that its reply
        // is in.
        QTest::keyClick(years, Qt::Key_Down);
        QTRY_COMPARE(page()->wizard()->openingRows().size(), 3);
        QCOMPARE(service().requestsTo(kOpening).last().queryValue(u"year"_s), u"2027"_s);
        // The zero side becomes an empty text and the other gets two decimals: 5000 reads 5000.00.
        QCOMPARE(page()->wizard()->openingRows().at(2),
                 (AcctOpeningRowText{u"312"_s, QString(), u"5000.00"_s}));
        // The start period is still the start year's.
        QCOMPARE(page()->wizard()->year(), 2026);
        QCOMPARE(bed_->find<QComboBox>(u"setup_year"_s)->currentText(), u"2026 年"_s);
        QTRY_VERIFY(bed_->find<QLabel>(u"opening_written_by_close_box"_s));
        QCOMPARE(bed_->find<QLabel>(u"opening_written_by_close_box"_s)->text(),
                 u"2027 年期初余额是 2026 年 12 月结账时按年末余额结转写入的，只能查看，不能修改。"_s);
        // Looked for inside the opening card only. The list must not be empty, or the loop below
        // would check nothing.
        const QList<QLineEdit*> amounts =
            bed_->find<QWidget>(u"acctOpeningCard"_s)->findChildren<QLineEdit*>();
        QVERIFY(!amounts.isEmpty());
        for (QLineEdit* amount : amounts) QVERIFY(!amount->isEnabled());
        QCOMPARE(service().countOf("POST", kOpeningSave), 0);
    }

    // The profile's start year differs from the current one: the rows are read again for it, and
    // the current year's reply, held until after, is dropped.
    void lateOpeningReplyIsDropped() {
        service().on("GET", kAcctSetupPageProfile,
                     FakeReply::envelope(
                         1000, acctSetupPageParsed(R"({"registered":true,"enabled":false,"book_type":"FULL",
                                                        "start_year":2025})")));
        // The first read asks for 2026, the clock's year, before the profile is known. That reply
        // is held under a name, and its locked flag would show if it were taken in late.
        service().on("GET", kOpening, [](const FakeRequest& request) {
            if (request.queryValue(u"year"_s) == u"2026"_s)
                return FakeReply::envelope(
                           1000, acctSetupPageParsed(R"({"list":[{"subject_code":"101","debit_balance":26}],
                                                            "locked":true})"))
                    .held(u"current"_s);
            return FakeReply::envelope(
                1000, acctSetupPageParsed(R"({"list":[{"subject_code":"102","debit_balance":25}]})"));
        });
        QVERIFY(bed_->open(new QWidget()));
        bed_->push(new AcctSetupPage(kAcctSetupPagePhone, 2, u"个体户"_s));
        // Only the reply for 2025 is in at this point, so the rows checked below are known to come
        // from it.
        QTRY_VERIFY(page() && page()->wizard()->openingReads() == 1);
        QCOMPARE(page()->wizard()->year(), 2025);
        QCOMPARE(page()->wizard()->openingRows(),
                 (QList<AcctOpeningRowText>{{u"102"_s, u"25.00"_s, QString()}}));
        QCOMPARE(service().release(u"current"_s), 1);
        // The counter goes up for a reply that is dropped as well. Waiting for 2 means the late
        // one has been dealt with, so the unchanged rows and the missing lock are a result and not
        // just early.
        QTRY_COMPARE(page()->wizard()->openingReads(), 2);
        QCOMPARE(page()->wizard()->openingRows(),
                 (QList<AcctOpeningRowText>{{u"102"_s, u"25.00"_s, QString()}}));
        QVERIFY(!page()->wizard()->isLocked());
    }

    // While a first read is out the page shows the loading state and nothing to edit: typing then
    // lands nowhere, and the stored values show once the read is in. A refused read puts its failure
    // and a retry in the wizard's place; the retry reads again only what failed. A read that is never
    // answered leaves the loading state up.
    void firstReadsShowLoadingUntilIn_data() {
        // path names the read that is held back, reply what it gets when released; the other reads
        // are answered straight away.
        QTest::addColumn<QString>("path");
        QTest::addColumn<FakeReply>("reply");
        // "" when the held reply answers; else the failure shown, or "unanswered".
        QTest::addColumn<QString>("failure");
        const FakeReply profile = FakeReply::envelope(1000, acctSetupPageParsed(kStoredProfile));
        const FakeReply opening = FakeReply::envelope(1000, acctSetupPageParsed(R"({"list":[]})"));
        QTest::newRow("profile held") << kAcctSetupPageProfile << profile << QString();
        QTest::newRow("opening held") << kOpening << opening << QString();
        QTest::newRow("subjects held")
            << kAcctSetupPageSubjects << FakeReply::envelope(1000, acctSetupPageParsed(kFullSubjects))
            << QString();
        QTest::newRow("profile refused")
            << kAcctSetupPageProfile << FakeReply::envelope(5001, nullptr, u"服务繁忙"_s) << u"服务繁忙"_s;
        // A refusal without a message gets the page's own text, while the one above shows the
        // service's words.
        QTest::newRow("profile refused without a message")
            << kAcctSetupPageProfile << FakeReply::envelope(3507) << u"建账信息读取失败，请稍后重试"_s;
        QTest::newRow("profile dropped")
            << kAcctSetupPageProfile << FakeReply::dropped() << u"网络连接失败，请检查网络后重试"_s;
        QTest::newRow("opening refused")
            << kOpening << FakeReply::envelope(5002, nullptr, u"期初余额读取失败"_s) << u"期初余额读取失败"_s;
        QTest::newRow("opening dropped")
            << kOpening << FakeReply::dropped() << u"网络连接失败，请检查网络后重试"_s;
        // The replies here are good ones, but the test returns without releasing them, so their
        // content never matters.
        QTest::newRow("profile unanswered") << kAcctSetupPageProfile << profile << u"unanswered"_s;
        QTest::newRow("opening unanswered") << kOpening << opening << u"unanswered"_s;
    }
    void firstReadsShowLoadingUntilIn() {
        QFETCH(QString, path);
        QFETCH(FakeReply, reply);
        QFETCH(QString, failure);
        // Both get good replies first; the held reply then takes the place of whichever path the
        // row names, so this order must stay.
        service().on("GET", kAcctSetupPageProfile,
                     FakeReply::envelope(1000, acctSetupPageParsed(kStoredProfile)));
        service().on("GET", kOpening, FakeReply::envelope(1000, acctSetupPageParsed(R"({"list":[]})")));
        service().on("GET", path, reply.held(u"first"_s));
        QVERIFY(bed_->open(new QWidget()));
        bed_->push(new AcctSetupPage(kAcctSetupPagePhone, 2, u"个体户"_s));
        // Waits until the held request has really arrived. Without this, the loading state could
        // be seen merely because nothing had been asked yet.
        QTRY_COMPARE(service().heldCount(u"first"_s), 1);
        // The other reads are in; this one is out.
        QTRY_COMPARE(service().countOf("GET", kAcctSetupPageProfile) + service().countOf("GET", kOpening) +
                         service().countOf("GET", kAcctSetupPageSubjects),
                     3);
        auto* capital = bed_->find<QLineEdit>(u"setup_capital"_s);
        QCOMPARE(loadState(), LoadStateStack::State::loading);
        QCOMPARE(editableFields(), QStringList());
        // The user types at the page meanwhile.
        QTest::keyClicks(QApplication::focusWidget() ? QApplication::focusWidget() : bed_->window(), u"999999"_s);
        // The keys went to the widget with the focus, or to the window if none had it, and must
        // not have changed the state.
        QCOMPARE(loadState(), LoadStateStack::State::loading);
        // Nothing of it landed (the stored amount may already stand in the hidden field).
        QVERIFY(!capital->text().contains(u'9'));
        // The stored 300000 has no 9 in it, so a 9 in either place could only come from the
        // typing.
        QVERIFY(!page()->wizard()->capitalText().contains(u'9'));

        // Nothing is released for these rows: the request is still held, and the page has not
        // given up on it.
        if (failure == u"unanswered") {
            QCOMPARE(service().heldCount(u"first"_s), 1);
            QCOMPARE(loadState(), LoadStateStack::State::loading);
            QCOMPARE(editableFields(), QStringList());
            return;
        }
        QCOMPARE(service().release(u"first"_s), 1);
        // An empty failure means the held reply was a good one: the form appears with the stored
        // amount, both in the field and in the wizard.
        if (failure.isEmpty()) {
            QTRY_COMPARE(loadState(), LoadStateStack::State::content);
            QVERIFY(capital->isVisible() && capital->isEnabled());
            QCOMPARE(capital->text(), u"300000"_s);
            QCOMPARE(page()->wizard()->capitalText(), u"300000"_s);
            return;
        }
        QTRY_COMPARE(text(u"setupReadFailure"_s), failure);
        QCOMPARE(loadState(), LoadStateStack::State::failed);
        // The failed state offers no field either, so nothing can be typed into a page whose
        // stored values are not known.
        QCOMPARE(editableFields(), QStringList());
        // Taken before the retry, so that the counts at the end show which of the two was asked
        // for again.
        const int profileReads = int(service().countOf("GET", kAcctSetupPageProfile));
        const int openingReads = int(service().countOf("GET", kOpening));

        // The retry is held: a spinner, neither the failure nor the wizard, until it answers.
        service().on(
            "GET", path,
            path == kOpening
                ? FakeReply::envelope(1000, acctSetupPageParsed(R"({"list":[{"subject_code":"101",
                                                   "debit_balance":12}]})"))
                      .held(u"again"_s)
                : FakeReply::envelope(1000, acctSetupPageParsed(kStoredProfile)).held(u"again"_s));
        QTest::mouseClick(bed_->find<QPushButton>(u"setupReadRetry"_s), Qt::LeftButton);
        QTRY_COMPARE(service().heldCount(u"again"_s), 1);
        QCOMPARE(loadState(), LoadStateStack::State::loading);
        // The label is hidden while the retry is out, and text() gives an empty string for a
        // hidden label.
        QVERIFY(text(u"setupReadFailure"_s).isEmpty());
        QCOMPARE(editableFields(), QStringList());
        QCOMPARE(service().release(u"again"_s), 1);
        QTRY_COMPARE(loadState(), LoadStateStack::State::content);
        QVERIFY(capital->isVisible());
        // This holds for both kinds of failure: either the retry brought the profile in, or it was
        // read the first time and kept.
        QCOMPARE(capital->text(), u"300000"_s);
        // Only what failed was read again.
        QCOMPARE(service().countOf("GET", kAcctSetupPageProfile), profileReads + (path == kOpening ? 0 : 1));
        // When the openings failed this count goes up by one and the profile's stays; when the
        // profile failed it is the other way round.
        QCOMPARE(service().countOf("GET", kOpening), openingReads + (path == kOpening ? 1 : 0));
        if (path == kOpening)
            QCOMPARE(page()->wizard()->openingRows(),
                     (QList<AcctOpeningRowText>{{u"101"_s, u"12.00"_s, QString()}}));
    }

    // What the user typed stays when the profile is read again (here after a refused registration):
    // the stored amount does not replace it.
    void typedScaleOutlivesALaterProfileRead() {
        // The stored capital is unlike the typed one, so the check at the end can tell which of
        // them the field holds after the second read.
        openPage(R"({"registered":true,"enabled":false,"book_type":"SIMPLE","registered_capital":300000,
                     "monthly_sales":1000})");
        auto* capital = bed_->find<QLineEdit>(u"setup_capital"_s);
        QCOMPARE(capital->text(), u"300000"_s);
        capital->setFocus();
        // Selecting all first makes the keys replace 300000 instead of adding to it.
        capital->selectAll();
        QTest::keyClicks(capital, u"999999"_s);
        QCOMPARE(capital->text(), u"999999"_s);
        service().on("POST", kProfileSave, FakeReply::envelope(5001, nullptr, u"服务繁忙"_s));
        const int reads = page()->wizard()->profileReads();
        QTest::mouseClick(button(u"setup_judge"_s), Qt::LeftButton);
        // The refused registration causes the second profile read, and its reply carries 300000
        // again. Checking the field before that reply is in would prove nothing.
        QTRY_COMPARE(page()->wizard()->profileReads(), reads + 1);
        QTRY_VERIFY(bed_->toastText().endsWith(u"但登记未成功：服务繁忙"_s));
        QCOMPARE(capital->text(), u"999999"_s);
        // The wizard's own copy must keep the typed amount as well, not only the field.
        QCOMPARE(page()->wizard()->capitalText(), u"999999"_s);
    }

    // Books not enabled yet have no openings: that refusal is known, and the wizard stays.
    void openingsOfBooksNotEnabledAreNoFailure() {
        // The same read refused with 5002 puts up a failure in firstReadsShowLoadingUntilIn; this
        // code must not.
        service().on("GET", kOpening,
                     FakeReply::envelope(codes::kAcctNotEnabled, nullptr, u"未启用合规记账"_s));
        service().on("GET", kAcctSetupPageProfile,
                     FakeReply::envelope(1000, acctSetupPageParsed(R"({"registered":false})")));
        QVERIFY(bed_->open(new QWidget()));
        bed_->push(new AcctSetupPage(kAcctSetupPagePhone, 2, u"个体户"_s));
        // The refused read counts as done, otherwise this wait would run out.
        QTRY_VERIFY(page() && page()->wizard()->openingReads() >= 1 && page()->wizard()->profileReads() == 1);
        QVERIFY(text(u"setupReadFailure"_s).isEmpty());
        QTRY_VERIFY(bed_->find<QLineEdit>(u"setup_capital"_s)->isVisible());
    }

    void filedAtIsStampedAtEverySave() {
        openPage(R"({"registered":true,"enabled":false,"book_type":"FULL","filed":true})");
        service().on("POST", kProfileSave, FakeReply::envelope(3507, nullptr, u"账本不存在或无权访问"_s));
        // There are no opening rows, so the press goes straight to saving the profile. The refusal
        // keeps the page open, which allows the second press.
        button(u"setup_main"_s)->click();
        QTRY_COMPARE(service().countOf("POST", kProfileSave), 1);
        QTRY_COMPARE(bed_->toastText(), u"建账失败：账本不存在或无权访问"_s);
        // The step is in milliseconds: 61000 is 61 seconds, which takes 09:30:00 to 09:31:01.
        clock_.advance(61000);
        button(u"setup_main"_s)->click();
        QTRY_COMPARE(service().countOf("POST", kProfileSave), 2);
        QCOMPARE(bodies(kProfileSave).at(0)["filed_at"], "2026-12-14 09:30:00");
        // The second body carries the new time, so the stamp is taken at each save and not kept
        // from the first attempt.
        QCOMPARE(bodies(kProfileSave).at(1)["filed_at"], "2026-12-14 09:31:01");
    }
};

MOSS_GUI_TEST(TestAcctSetupPage, ui)
#include "test_acct_setup_page.moc"
