/*
 * Tests the ledger picker and the accounting home through their widgets, with a FakeService giving
 * the replies and recording the requests. Both classes work alike: init makes a signed-in bed, a
 * test scripts replies, openPage or openHome opens the page and waits for its first load, and the
 * checks read labels, rows and request counts. Navigation is caught by replacing the AcctPages
 * hooks with lambdas that note their arguments in opened_ and return a placeholder page. Popping
 * that placeholder is how the tests show that a page reads its data again on return.
 */
#include "core/acct/acct_guide.h"
#include "ui/acct/acct_tap_row.h"
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/acct/home/acct_home_page.h"
#include "ui/acct/setup/acct_ledger_picker_page.h"
#include "ui/acct/acct_placeholder_page.h"
#include "ui/kit/navigator.h"
#include "ui/ports/acct_pages.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The same number is written out in kListPath and in the expected queries, so a change here has to
// be made there too.
const QString kAcctHomePagesPhone = u"13800138000"_s;
const QString kListPath = u"/mosstally/ledger/list/13800138000"_s;
const QString kStatusPath = u"/mosstally/api/acct/ledger/status"_s;
const QString kAcctHomePagesProfilePath = u"/mosstally/api/acct/profile"_s;
const QString kAcctHomePagesVouchersPath = u"/mosstally/api/acct/vouchers"_s;

// The text must be well-formed JSON, as the parse result is unwrapped without a check.
Json acctHomePagesParsed(const char* text) {
    return json::parse(QByteArray(text)).value();
}

// The texts of the labels named `name` under `root`, in layout order.
QStringList labelTexts(QWidget* root, const QString& name) {
    QStringList out;
    // The search goes through all depths and takes hidden labels as well, so a comparison with the
    // result also proves that no further label of that name exists.
    for (QLabel* label : root->findChildren<QLabel*>(name)) out.append(label->text());
    return out;
}

}  // namespace

// The ledger picker against a scripted service: which ledgers it lists and how, their status
// lines, a failed list with its reload, a failed status read, and the way into the home.
class TestAcctLedgerPickerPage : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    // One "phone/id/name" entry for each call of the home hook, for example "13800138000/2/个体户".
    QStringList opened_;

    FakeService& service() { return bed_->service(); }
    AcctLedgerPickerPage* page() const { return bed_->top<AcctLedgerPickerPage>(); }
    void openPage() {
        QVERIFY(bed_->open(new AcctLedgerPickerPage(kAcctHomePagesPhone)));
        // The placeholder stands in for the real home, so opening a ledger sends no home requests
        // that could disturb the counts.
        AcctPages::acctHome = [this](const QString& phone, qint64 id, const QString& name) -> QWidget* {
            opened_.append(u"%1/%2/%3"_s.arg(phone).arg(id).arg(name));
            return new AcctPlaceholderPage(u"合规账簿"_s);
        };
        // Waits for the list and not for the statuses: the first test finds them still being
        // queried after this returns.
        QTRY_VERIFY(page() && !page()->isLoading());
    }
    // Reads the status lines from the page's own state, in ledger order; the first test also
    // compares them with the labels on screen.
    QStringList statusTexts() const {
        QStringList out;
        for (int i = 0; i < page()->ledgers().size(); ++i) out.append(page()->statusLine(i).text);
        return out;
    }

private slots:
    void init() {
        bed_.emplace();
        bed_->signIn(kAcctHomePagesPhone);
        // Qt Test runs all test functions on one object, so entries from an earlier test would
        // otherwise remain.
        opened_.clear();
    }
    void cleanup() { bed_.reset(); }

    void listsBusinessLedgersWithTheirStatuses() {
        // Five rows, of which three are to be listed: the personal ledger and the one of type
        // "all" drop out, while " BUSINESS " counts in spite of its spaces and capitals, and the
        // id "12" is accepted as text.
        service().on("GET", kListPath, FakeReply::envelope(1000, acctHomePagesParsed(R"([
            {"id":1,"name":"私人","ledger_type":"personal","is_system":true},
            {"id":2,"name":"个体户","ledger_type":"business","is_system":true,"is_default":true},
            {"id":7,"name":"店铺","ledger_type":" BUSINESS "},
            {"id":"12","name":"合伙店","ledger_type":"business","is_shared":true,"owner_phone_masked":"139****1234",
             "owner_remark":"王老板","share_permission":"read"},
            {"id":13,"name":"全部","ledger_type":"all"}])")));
        // The reply is held so that the querying text can be seen before the answer. Its rows
        // cover a null ledger_id, where id 7 is used instead, an enabled value of "1", which
        // counts, and one of "yes", which does not. Ledger 12 has no row and must end as unknown.
        service().on("GET", kStatusPath,
                     FakeReply::envelope(1000, acctHomePagesParsed(R"({"list":[
            {"ledger_id":null,"id":7,"enabled":"1"},
            {"ledger_id":2,"enabled":"yes"}]})"))
                         .held(u"status"_s));
        openPage();
        QCOMPARE(page()->ledgers().size(), 3);
        QCOMPARE(labelTexts(page(), u"acct_picker_title"_s), (QStringList{u"个体户"_s, u"店铺"_s, u"合伙店"_s}));
        QCOMPARE(labelTexts(page(), u"acct_picker_source"_s),
                 (QStringList{u"账本来源：系统预置 · 默认账本"_s, u"账本来源：自定义"_s, u"账本来源：他人共享"_s}));
        // A single entry is expected because one ledger is shared; its "read" permission becomes
        // the read-only note.
        QCOMPARE(labelTexts(page(), u"acct_picker_shared"_s), QStringList{u"共享自 王老板（139****1234） · 只读"_s});
        QCOMPARE(statusTexts(), QStringList(3, u"合规账本：查询中…"_s));

        // The request must have reached the service before the release, which reports how many
        // held replies it let go.
        QTRY_COMPARE(service().countOf("GET", kStatusPath), 1);
        QCOMPARE(service().release(u"status"_s), 1);
        QTRY_COMPARE(statusTexts(), (QStringList{u"合规账本：未启用"_s, u"合规账本：已启用"_s,
                                                 u"合规账本：状态未知（点进账本可查看）"_s}));
        // Index 1 is ledger 7, the one whose status came back as enabled.
        QCOMPARE(page()->statusLine(1).accent, true);
        QCOMPARE(labelTexts(page(), u"acct_picker_status"_s), statusTexts());
        // One query by phone covers the statuses of the whole list; no ledger ids are sent.
        QCOMPARE(service().requestsTo(kStatusPath).at(0).query, u"phone=13800138000"_s);
    }

    void onlyPersonalLedgersShowTheEmptyText() {
        service().on("GET", kListPath,
                     FakeReply::envelope(
                         1000, acctHomePagesParsed(R"([{"id":1,"name":"私人","ledger_type":"personal"}])")));
        openPage();
        QVERIFY(page()->ledgers().isEmpty());
        // The road names the personal centre's own entries.
        QCOMPARE(
            bed_->find<QLabel>(u"acct_picker_empty"_s)->text(),
            u"暂无可启用合规记账的经营账本。\n合规记账只对经营账本开放，请先到「个人中心 → 服务 → 账本」添加一个经营账本（并填写个体户名称与经营地址）。"_s);
        QVERIFY(bed_->find<QLabel>(u"acct_picker_empty"_s)->isVisible());
        // The button exists but stays hidden, since an empty list is a valid answer and not a
        // failure to retry.
        QVERIFY(!bed_->find<QPushButton>(u"acct_picker_reload"_s)->isVisible());
        // With no business ledger to ask about, the status request is not sent at all.
        QCOMPARE(service().countOf("GET", kStatusPath), 0);
    }

    void failedListOffersAReload() {
        // The replies are used in order: an HTML page with status 502 for the first read, then a
        // proper list for the reload.
        service().onSequence(
            "GET", kListPath,
            {FakeReply::raw("<html>busy</html>", "text/html", 502),
             FakeReply::envelope(
                 1000, acctHomePagesParsed(R"([{"id":2,"name":"个体户","ledger_type":"business"}])"))});
        service().on(
            "GET", kStatusPath,
            FakeReply::envelope(1000, acctHomePagesParsed(R"({"list":[{"ledger_id":2,"enabled":true}]})")));
        openPage();
        QCOMPARE(bed_->find<QLabel>(u"acct_picker_error"_s)->text(), u"账本加载失败，请检查网络后重试"_s);
        QVERIFY(bed_->find<QLabel>(u"acct_picker_error"_s)->isVisible());
        // The failure must also reach the log, apart from the text shown to the user.
        QVERIFY(!bed_->log().linesContaining(u"账本列表加载失败"_s).isEmpty());
        QPushButton* reload = bed_->find<QPushButton>(u"acct_picker_reload"_s);
        QVERIFY(reload->isVisible());
        reload->click();
        QTRY_COMPARE(page()->ledgers().size(), 1);
        QTRY_COMPARE(statusTexts(), QStringList{u"合规账本：已启用"_s});
    }

    // A failed status read leaves the list usable: every ledger unknown, and a tap still opens the
    // home; coming back reads the list and the statuses again.
    void failedStatusesStillOpenTheHome() {
        service().on(
            "GET", kListPath,
            FakeReply::envelope(
                1000, acctHomePagesParsed(R"([{"id":2,"name":"个体户","ledger_type":"business"}])")));
        // Here the transport works and the service itself refuses with a code, unlike the 502 in
        // the test above.
        service().on("GET", kStatusPath, FakeReply::envelope(5001, nullptr, u"服务暂时不可用"_s));
        openPage();
        QTRY_COMPARE(statusTexts(), QStringList{u"合规账本：状态未知（点进账本可查看）"_s});
        QTest::mouseClick(bed_->find<AcctTapRow>(u"acct_picker_ledger_0"_s), Qt::LeftButton);
        QTRY_COMPARE(opened_, QStringList{u"13800138000/2/个体户"_s});
        // The placeholder has to be on top before the pop, so that the pop removes it and uncovers
        // the picker.
        QTRY_VERIFY(bed_->top<AcctPlaceholderPage>());
        bed_->navigator()->pop();
        QTRY_COMPARE(service().countOf("GET", kListPath), 2);
        QTRY_COMPARE(service().countOf("GET", kStatusPath), 2);
    }
};

// The accounting home against a scripted service: the status card and entries by book type, the
// strict reading of "enabled", the two tip switches, the set-up's business-information check and
// the integrity check over a whole year.
class TestAcctHomePage : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    QStringList opened_;

    FakeService& service() { return bed_->service(); }
    AcctHomePage* page() const { return bed_->top<AcctHomePage>(); }
    // Takes the profile as JSON text and scripts it before opening, because the page asks for it
    // while loading. The ledger is 2, named 个体户, which later checks on queries and on opened_
    // depend on.
    void openHome(const char* profile) {
        service().on("GET", kAcctHomePagesProfilePath,
                     FakeReply::envelope(1000, acctHomePagesParsed(profile)));
        QVERIFY(bed_->open(new AcctHomePage(kAcctHomePagesPhone, 2, u"个体户"_s)));
        AcctPages::acctSetup = [this](const QString&, qint64 id, const QString& name) -> QWidget* {
            opened_.append(u"setup/%1/%2"_s.arg(id).arg(name));
            return new AcctPlaceholderPage(u"建账向导"_s);
        };
        // The top page is tested first, so isLoading is not called through a null pointer.
        QTRY_VERIFY(page() && !page()->isLoading());
    }
    // A missing label gives an empty string, so a comparison fails with a readable text and does
    // not crash.
    QString label(const QString& name) const {
        QLabel* found = bed_->find<QLabel>(name);
        return found ? found->text() : QString();
    }
    // Counts up until an index has no row, so it relies on the entries being numbered from 0
    // without gaps; anything after a gap would go unseen.
    QStringList entryTitles() const {
        QStringList out;
        for (int i = 0;; ++i) {
            auto* entry = bed_->find<AcctTapRow>(u"acct_home_entry_%1"_s.arg(i));
            if (!entry) break;
            out.append(entry->property("entryTitle").toString());
        }
        return out;
    }

private slots:
    void init() {
        bed_.emplace();
        bed_->signIn(kAcctHomePagesPhone);
        opened_.clear();
    }
    void cleanup() { bed_.reset(); }

    void entriesByBookType_data() {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("label");
        QTest::newRow("FULL") << QByteArray("FULL") << 16 << u"复式账"_s;
        // The type is in lower case on purpose: the page has to read "simple" as it reads
        // "SIMPLE".
        QTest::newRow("SIMPLE") << QByteArray("simple") << 17 << u"简易账"_s;
        QTest::newRow("BASIC") << QByteArray("BASIC") << 10 << u"第三档账册"_s;
    }
    void entriesByBookType() {
        QFETCH(QByteArray, type);
        QFETCH(int, count);
        QFETCH(QString, label);
        // The joined byte array is a temporary that lives until the call ends, which is long
        // enough because openHome parses the text inside the call.
        openHome(QByteArray(R"({"registered":true,"enabled":true,"book_type":")" + type +
                            R"(","start_year":2025})")
                     .constData());
        // The fetched column named label hides the member function, so the function needs this->
        // here.
        QCOMPARE(this->label(u"acct_home_headline"_s), u"合规记账已启用"_s);
        QCOMPARE(this->label(u"acct_home_status_body"_s), u"账本：个体户　建账类型：%1　启用年度：2025"_s.arg(label));
        QCOMPARE(entryTitles().size(), count);
        QCOMPARE(entryTitles().contains(u"账目完整性检查"_s), type != "BASIC");
        // Third-tier books have no voucher or trial-balance page for the debit/credit explanation.
        QCOMPARE(bed_->find<QCheckBox>(u"acct_home_debit_credit_switch"_s)->isVisible(), type != "BASIC");
        // The audit log is opened for the books' type, which its search hint follows.
        QString audited;
        // Taken from the page's state and not from the test row, so the lower-case row is compared
        // with the type as the page holds it.
        const QString expected = page()->state().bookType;
        AcctPages::acctAuditLog = [&audited](const QString&, qint64, const QString& bookType) -> QWidget* {
            audited = bookType;
            return new AcctPlaceholderPage(u"合规操作日志"_s);
        };
        QTest::mouseClick(bed_->find<AcctTapRow>(u"acct_home_entry_%1"_s.arg(entryTitles().indexOf(u"操作日志"_s))),
                          Qt::LeftButton);
        QTRY_COMPARE(audited, expected);
        // The lambda refers to the local audited, so the hook is cleared before that variable goes
        // away.
        AcctPages::acctAuditLog = nullptr;
        QVERIFY(!bed_->find<QPushButton>(u"acct_home_start_setup"_s));
        QCOMPARE(service().requestsTo(kAcctHomePagesProfilePath).at(0).query,
                 u"phone=13800138000&ledger_id=2"_s);
    }

    // The home accepts a JSON true and not the text "true". The books then count as registered but
    // not enabled: no entries are offered and the set-up button remains.
    void enabledAsTextIsNotEnabled() {
        openHome(R"({"registered":true,"enabled":"true","book_type":"FULL"})");
        QCOMPARE(label(u"acct_home_headline"_s), u"合规记账未启用"_s);
        // Only the ending is compared, which leaves the front of the status text open.
        QVERIFY(label(u"acct_home_status_body"_s).endsWith(u"（已登记，尚未启用）：录入期初余额后点击「保存并启用合规记账」即可启用。"_s));
        QVERIFY(entryTitles().isEmpty());
        QVERIFY(bed_->find<QPushButton>(u"acct_home_start_setup"_s));
    }

    // Scripts its own refusal, as openHome would register a successful profile. The page falls
    // back to the headline for a ledger without books and adds the service's message, leaving the
    // set-up button in place.
    void failedProfileShowsItsMessage() {
        service().on("GET", kAcctHomePagesProfilePath,
                     FakeReply::envelope(3507, nullptr, u"账本不存在或无权访问"_s));
        QVERIFY(bed_->open(new AcctHomePage(kAcctHomePagesPhone, 40, u"家庭"_s)));
        QTRY_VERIFY(page() && !page()->isLoading());
        QCOMPARE(label(u"acct_home_headline"_s), u"该账本尚未建账"_s);
        QCOMPARE(label(u"acct_home_error"_s), u"账本不存在或无权访问"_s);
        QVERIFY(bed_->find<QPushButton>(u"acct_home_start_setup"_s));
    }

    // Tips off disables the debit/credit switch but keeps its stored position; on again frees it.
    void theTwoSwitches() {
        openHome(R"({"registered":false})");
        // The guide settings arrive on their own time, apart from the profile, so the switches are
        // not judged before they are loaded.
        QTRY_VERIFY(AcctGuide::isLoaded());
        auto* guide = bed_->find<QCheckBox>(u"acct_home_guide_switch"_s);
        QVERIFY(guide->isChecked());
        guide->click();
        QTRY_VERIFY(!AcctGuide::enabled());
        QTRY_VERIFY(!bed_->find<QCheckBox>(u"acct_home_debit_credit_switch"_s)->isEnabled());
        QVERIFY(bed_->find<QCheckBox>(u"acct_home_debit_credit_switch"_s)->isChecked());
        // Looked up again and not through the earlier pointer, so the step does not depend on the
        // same widget still being there.
        bed_->find<QCheckBox>(u"acct_home_guide_switch"_s)->click();
        QTRY_VERIFY(bed_->find<QCheckBox>(u"acct_home_debit_credit_switch"_s)->isEnabled());
        bed_->find<QCheckBox>(u"acct_home_debit_credit_switch"_s)->click();
        QTRY_VERIFY(!AcctGuide::debitCreditHint());
        // The debit/credit switch works one way: turning it off leaves the tips as a whole on.
        QVERIFY(AcctGuide::enabled());
    }

    void setupNeedsTheBusinessInformation() {
        // Each press of the set-up button reads the list afresh. The first reply lacks the name,
        // address and opening year, so the wizard is blocked; the second has them, so it opens.
        service().onSequence(
            "GET", kListPath,
            {FakeReply::envelope(
                 1000, acctHomePagesParsed(R"([{"id":2,"name":"个体户","ledger_type":"business"}])")),
             FakeReply::envelope(1000,
                                 acctHomePagesParsed(R"([{"id":2,"name":"个体户","ledger_type":"business",
                                  "entity_name":"某某百货","address":"某某路 1 号","open_year":2015}])"))});
        openHome(R"({"registered":false})");
        bed_->find<QPushButton>(u"acct_home_start_setup"_s)->click();
        QTRY_VERIFY(bed_->find<QPushButton>(u"acct_setup_blocked_ok"_s));
        QVERIFY(opened_.isEmpty());
        bed_->find<QPushButton>(u"acct_setup_blocked_ok"_s)->click();
        // The notice must be closed before the button behind it is pressed again.
        QTRY_VERIFY(!bed_->find<QPushButton>(u"acct_setup_blocked_ok"_s));

        bed_->find<QPushButton>(u"acct_home_start_setup"_s)->click();
        QTRY_COMPARE(opened_, QStringList{u"setup/2/个体户"_s});
        // Back from the wizard: the profile is read again.
        QTRY_VERIFY(bed_->top<AcctPlaceholderPage>());
        bed_->navigator()->pop();
        QTRY_COMPARE(service().countOf("GET", kAcctHomePagesProfilePath), 2);
    }

    // The check reads the year 200 vouchers a page until "total", so counts and gaps cover it all.
    void integrityCheckReadsTheWholeYear() {
        Json first = Json::array();
        for (int n = 1; n <= 200; ++n) {
            // Pads the number to four digits, so 7 becomes 记-202612-0007. All 200 are posted with
            // one attachment, which leaves the first page without findings.
            first.push_back(Json{{"voucher_no", u"记-202612-%1"_s.arg(n, 4, 10, QLatin1Char('0')).toStdString()},
                                 {"status", "POSTED"}, {"attachments_count", 1}});
        }
        // The one voucher on page two carries both findings: number 0202 skips 0201, and it has no
        // attachment. A check that stopped after page one would report neither.
        const Json second = acctHomePagesParsed(
            R"([{"voucher_no":"记-202612-0202","status":"POSTED","attachments_count":0}])");
        // The total of 201 is above the 200 received, so a second page must be requested; after it
        // 200 + 1 reaches the total and no third request follows.
        service().onSequence("GET", kAcctHomePagesVouchersPath,
                             {FakeReply::envelope(1000, Json{{"list", first}, {"total", 201}}),
                              FakeReply::envelope(1000, Json{{"list", second}, {"total", 201}})});
        openHome(R"({"registered":true,"enabled":true,"book_type":"FULL"})");
        const int index = int(entryTitles().indexOf(u"账目完整性检查"_s));
        bed_->find<AcctTapRow>(u"acct_home_entry_%1"_s.arg(index))->click();
        QTRY_VERIFY(bed_->find<QWidget>(u"acct_integrity_dialog"_s));
        const QList<FakeRequest> requests = service().requestsTo(kAcctHomePagesVouchersPath);
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[0].query, u"phone=13800138000&ledger_id=2&year=2026&page=1&limit=200"_s);
        QCOMPARE(requests[1].queryValue(u"page"_s), u"2"_s);
        QStringList lines;
        for (QLabel* line : bed_->find<QWidget>(u"acct_integrity_dialog"_s)->findChildren<QLabel*>()) {
            // The dialog holds other labels too; the property marks those that are lines of the
            // result.
            if (line->property("integrityLine").toBool()) lines.append(line->text());
        }
        QCOMPARE(lines[0], u"检查范围：2026 年度，共 201 张凭证"_s);
        QCOMPARE(lines[1], u"· 已记账但缺原始凭证附件：1 张（建议补附件，依据 B4.1）"_s);
        // After 0200 the next number should be 201, but 202 is found. The line may stand anywhere
        // in the list.
        QVERIFY(lines.contains(u"· 凭证号连续性：202612 期缺号（期望 201，实际 202）"_s));
    }

    // When the voucher read is refused, the service's message is shown as it came and no dialog
    // with partial results opens.
    void integrityFailureIsAToast() {
        service().on("GET", kAcctHomePagesVouchersPath,
                     FakeReply::envelope(3816, nullptr, u"该账本尚未启用合规记账，请先完成建账"_s));
        openHome(R"({"registered":true,"enabled":true,"book_type":"SIMPLE"})");
        const int index = int(entryTitles().indexOf(u"账目完整性检查"_s));
        bed_->find<AcctTapRow>(u"acct_home_entry_%1"_s.arg(index))->click();
        QTRY_COMPARE(bed_->toastText(), u"该账本尚未启用合规记账，请先完成建账"_s);
        QVERIFY(!bed_->find<QWidget>(u"acct_integrity_dialog"_s));
    }
};

// Both classes have their meta-objects in the one moc file included at the end.
MOSS_GUI_TEST(TestAcctLedgerPickerPage, ui)
MOSS_GUI_TEST(TestAcctHomePage, ui)
#include "test_acct_home_pages.moc"
