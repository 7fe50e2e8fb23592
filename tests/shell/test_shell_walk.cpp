#include "core/app/app_context.h"
#include "core/foundation/session/login_manager.h"
#include "ui/acct/acct_tap_row.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/account/login_page.h"
#include "ui/account/sign_in_widgets.h"
#include "ui/home/home_page.h"
#include "ui/kit/navigator.h"
#include "ui/ports/page_ports.h"
#include "ui/ledger/ledger_settings_list.h"
#include "ui/profile/profile_page.h"
#include "ui/profile/profile_section_page.h"
#include "ui/ledger/ledger_settings_page.h"
#include "ui/shell/standard_pages.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kShellWalkPhone = u"13800138000"_s;

// Filled page factories that no screen of the running application opens yet: each is a built
// screen without an entry, a fault while it stands here. Nothing is added here.
const QStringList kWithoutEntry = {};

// Page factories that a page calls inside a flow of its own, with the page factory of the page
// that holds the flow: a record's attachments and its voucher, and the books set-up offered for a
// custom category of a business ledger, all from the records tab; the ledger picker from the
// account deletion's archive button. The walk reaches the holder;
// the holder's own tests play the flow.
const QList<std::pair<QString, QString>> kOpenedInsideAFlow = {
    {u"attachmentPage"_s, u"recordTab"_s},
    {u"acctVoucherEdit"_s, u"recordTab"_s},
    {u"acctSetup"_s, u"recordTab"_s},
    // The screens of the accounting home, each behind an entry of the home's book type.
    {u"acctBooks"_s, u"acctHome"_s},
    {u"acctCategoryBookMap"_s, u"acctHome"_s},
    {u"acctSubject"_s, u"acctHome"_s},
    {u"acctVoucherList"_s, u"acctHome"_s},
    {u"acctCategoryMap"_s, u"acctHome"_s},
    {u"acctBookQuery"_s, u"acctHome"_s},
    {u"acctReport"_s, u"acctHome"_s},
    {u"acctTaxExport"_s, u"acctHome"_s},
    {u"acctAuditLog"_s, u"acctHome"_s},
    {u"acctTaxAdjust"_s, u"acctHome"_s},
    {u"acctFixedAssets"_s, u"acctHome"_s},
    {u"acctBankReconciliation"_s, u"acctHome"_s},
    {u"acctYearEnd"_s, u"acctHome"_s},
    {u"acctInvoiceTax"_s, u"acctHome"_s},
    {u"acctReminders"_s, u"acctHome"_s},
    {u"acctBackup"_s, u"acctHome"_s},
    {u"acctLedgerPicker"_s, u"accountDeletion"_s},
};

// The sections of the personal centre, in the order of its entries.
const QStringList kSections = {u"账户设置"_s, u"服务"_s, u"语音设置"_s, u"关于"_s};
// Rows that open no page: the export dialog, the copy of the address, the browser.
const QStringList kRowsWithoutPage = {u"导出数据"_s, u"联系我们"_s, u"官方官网"_s};

// Replaces `factory` by one that notes `name` in `called` on every call, then makes the page.
template <class R, class... A>
void noteCalls(std::function<R(A...)>& factory, const QString& name, QStringList& called) {
    factory = [inner = factory, name, &called](A... args) -> R {
        called.append(name);
        return inner(std::forward<A>(args)...);
    };
}

}  // namespace

// The application walked as a user walks it, from the login page through the home screen, its
// tabs, the leaderboard entry and every row of the personal centre: each page factory the shell
// fills in is opened on the way, or from a page the walk reaches, or it is a screen without an
// entry.
class TestShellWalk : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    QStringList filled_;
    QStringList called_;

    FakeService& service() { return bed_->service(); }
    Navigator* navigator() const { return bed_->navigator(); }
    QString topClass() const {
        QWidget* top = navigator() ? navigator()->top() : nullptr;
        return top ? QString::fromLatin1(top->metaObject()->className()) : QString();
    }

    // Signs in on the login page with a password, as the first screen of the application.
    HomePage* signInOnLoginPage() {
        if (!bed_->open(new LoginPage(bed_->loginManager(), kShellWalkPhone))) return nullptr;
        // After the window: it fills the factories in as it is made.
        forEachPageFactory([this](const char* name, auto& factory) {
            if (!factory) return;
            filled_.append(QString::fromLatin1(name));
            noteCalls(factory, QString::fromLatin1(name), called_);
        });
        auto* password = bed_->find<SignInField>(u"loginPassword"_s);
        if (!password) return nullptr;
        QTest::keyClicks(password->edit(), u"Abcdefg1!"_s);
        QTest::mouseClick(bed_->find<QPushButton>(u"loginButton"_s), Qt::LeftButton);
        if (!QTest::qWaitFor([this] { return bed_->top<HomePage>() != nullptr; }, 5000)) return nullptr;
        return bed_->top<HomePage>();
    }

    // Opens a section of the personal centre from the home screen and waits for it.
    ProfileSectionPage* openSection(HomePage* home, const QString& title) {
        home->handleTabTap(HomePage::kProfileTab);
        auto* tab = qobject_cast<ProfilePage*>(home->tabPage(HomePage::kProfileTab));
        if (!tab) return nullptr;
        for (SettingsTile* tile : tab->entryCard()->tiles()) {
            if (tile->row().title != title) continue;
            QTest::mouseClick(tile, Qt::LeftButton);
            if (!QTest::qWaitFor([this] { return bed_->top<ProfileSectionPage>() != nullptr; }, 5000)) return nullptr;
            return bed_->top<ProfileSectionPage>();
        }
        return nullptr;
    }

    // Taps the row of an open section; true when a page was pushed over the section (a row
    // pushes its page at the tap, or nothing when its port is empty).
    bool openRow(ProfileSectionPage* section, const QString& title) {
        SettingsTile* tile = section->tile(title);
        if (!tile) return false;
        QTest::mouseClick(tile, Qt::LeftButton);
        QCoreApplication::processEvents();
        return navigator()->top() != section;
    }

    // Back to the home screen.
    bool backHome() {
        while (navigator()->depth() > 1) navigator()->pop();
        return QTest::qWaitFor([this] { return bed_->top<HomePage>() != nullptr; }, 5000);
    }

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.logLevel = LogLevel::info});
        AppContext::instance().bind();
        filled_.clear();
        called_.clear();
        service().on("POST", u"/mosstally/api/login"_s, FakeReply::json(signInReplyBody(kShellWalkPhone)));
        Json profile = Json::object();
        profile["nickname"] = "小禾";
        service().on("GET", u"/mosstally/user/info/13800138000"_s, FakeReply::envelope(1000, profile));
        service().on("GET", u"/mosstally/ledger/current/13800138000"_s,
                     FakeReply::envelope(1000, {{"ledger", "私人"}}));
        service().on("POST", u"/mosstally/api/device/report"_s, FakeReply::envelope(1000));
        service().on("GET", u"/mosstally/ranking/authorization/13800138000"_s,
                     FakeReply::envelope(1000, {{"authorized", true}}));
        service().on("GET", u"/mosstally/record/stats/13800138000"_s,
                     FakeReply::envelope(1000, Json::array()));
        service().on("GET", u"/mosstally/record/list/13800138000"_s,
                     FakeReply::envelope(1000, Json::array()));
        service().on("GET", u"/mosstally/ledger/list/13800138000"_s,
                     FakeReply::envelope(1000, json::parse(QByteArray(R"([
                         {"id":1,"name":"私人","ledger_type":"personal","is_system":true,"share_count":0},
                         {"id":2,"name":"个体户","ledger_type":"business","is_system":true},
                         {"id":13,"name":"旅行","ledger_type":"personal","is_system":false}])"))
                                                   .value()));
    }
    void cleanup() {
        bed_.reset();
        // The factories noted calls into this test's lists.
        installStandardPageFactories();
    }

    // The service rows open the pages that had no other way in, and go back to the section.
    void serviceRowsOpenTheirPages() {
        HomePage* home = signInOnLoginPage();
        QVERIFY(home);
        const QList<std::pair<QString, QString>> rows = {
            {u"现有附件"_s, u"ExistingAttachmentsPage"_s},
            {u"导入数据"_s, u"BillImportPage"_s},
            {u"支出阈值"_s, u"ExpenseThresholdPage"_s},
            {u"账本"_s, u"LedgerSettingsPage"_s},
        };
        for (const auto& [title, pageClass] : rows) {
            ProfileSectionPage* section = openSection(home, u"服务"_s);
            QVERIFY(section);
            QVERIFY2(openRow(section, title), qPrintable(title));
            QTRY_COMPARE(topClass(), pageClass);
            QCOMPARE(navigator()->depth(), 3);
            // The library opens to manage it: several chosen at once, for no record.
            if (title == u"现有附件")
                QVERIFY(bed_->find<QPushButton>(u"existing_attachments_select_all"_s));
            navigator()->pop();
            QTRY_COMPARE(navigator()->top(), section);
            QVERIFY(backHome());
            QCOMPARE(home->currentTab(), int(HomePage::kProfileTab));
        }
        QVERIFY(called_.contains(u"existingAttachments"_s));
        QVERIFY(called_.contains(u"billImport"_s));
        QVERIFY(called_.contains(u"expenseThreshold"_s));
        QVERIFY(called_.contains(u"ledgerSettings"_s));
    }

    // The walk: every filled page factory has a caller the user reaches.
    void everyFilledPageFactoryHasACaller() {
        HomePage* home = signInOnLoginPage();
        QVERIFY(home);

        // The tabs, every one visited.
        for (int tab : {HomePage::kRecordTab, HomePage::kMessageTab, HomePage::kAiTab, HomePage::kParkTab,
                        HomePage::kProfileTab, HomePage::kChartTab})
            home->handleTabTap(tab);

        // The leaderboards, from the statistics tab.
        auto* ranking = home->findChild<QAbstractButton*>(u"stats_ranking_entry"_s);
        QVERIFY(ranking);
        QTRY_VERIFY(ranking->isVisible());
        ranking->click();
        QTRY_COMPARE(navigator()->depth(), 2);
        QVERIFY(backHome());

        // Every row of every section of the personal centre; from the ledgers, the sharing of an
        // own ledger. A row whose port is empty opens nothing.
        for (const QString& title : kSections) {
            ProfileSectionPage* section = openSection(home, title);
            QVERIFY2(section, qPrintable(title));
            QStringList rows;
            for (SettingsTile* tile : section->card()->tiles())
                if (tile->row().onTap && !kRowsWithoutPage.contains(tile->row().title)) rows << tile->row().title;
            for (const QString& row : std::as_const(rows)) {
                section = openSection(home, title);
                QVERIFY2(section, qPrintable(title));
                if (!openRow(section, row)) {
                    QVERIFY(backHome());
                    continue;
                }
                if (row == u"账本") {
                    QTRY_COMPARE(topClass(), u"LedgerSettingsPage"_s);
                    auto* settings = bed_->top<LedgerSettingsPage>();
                    QTRY_VERIFY(!settings->isLoading());
                    const QModelIndex index = settings->model()->indexOfKey(u"ledger_more_旅行"_s);
                    QVERIFY(index.isValid());
                    const QRect more =
                        LedgerCardDelegate::moreButtonRect(settings->listView()->visualRect(index));
                    QTest::mouseClick(settings->listView()->viewport(), Qt::LeftButton, {}, more.center());
                    QTRY_VERIFY(bed_->find<QPushButton>(u"ledger_menu_share"_s));
                    bed_->find<QPushButton>(u"ledger_menu_share"_s)->click();
                    QTRY_COMPARE(topClass(), u"LedgerSharePage"_s);
                }
                if (row == u"合规账簿") {
                    // The business ledger of the list opens its accounting home.
                    QTRY_VERIFY(bed_->find<AcctTapRow>(u"acct_picker_ledger_0"_s));
                    bed_->find<AcctTapRow>(u"acct_picker_ledger_0"_s)->click();
                    QTRY_COMPARE(topClass(), u"AcctHomePage"_s);
                }
                QVERIFY(backHome());
            }
        }

        // The logout, to the sign-in page.
        home->handleTabTap(HomePage::kProfileTab);
        home->tabPage(HomePage::kProfileTab)->findChild<QPushButton*>(u"profileLogout"_s)->click();
        QTRY_VERIFY(bed_->find<QPushButton>(u"profileLogoutConfirm"_s));
        bed_->find<QPushButton>(u"profileLogoutConfirm"_s)->click();
        QTRY_VERIFY(bed_->top<LoginPage>() != nullptr);

        // The account pages, each from its row.
        QVERIFY(called_.contains(u"acctLedgerPicker"_s));
        QVERIFY(called_.contains(u"personalInfo"_s));
        QVERIFY(called_.contains(u"changePassword"_s));
        QVERIFY(called_.contains(u"changePhone"_s));
        QVERIFY(called_.contains(u"personalInfoCollectionList"_s));
        QVERIFY(called_.contains(u"thirdPartySharingList"_s));
        QVERIFY(called_.contains(u"thirdPartyLicenses"_s));
        QVERIFY(called_.contains(u"accountDeletion"_s));
        QVERIFY(called_.contains(u"rankingAuthorization"_s));

        QStringList withoutCaller;
        for (const QString& name : std::as_const(filled_)) {
            if (called_.contains(name) || kWithoutEntry.contains(name)) continue;
            const auto flow = std::find_if(kOpenedInsideAFlow.begin(), kOpenedInsideAFlow.end(),
                                           [&name](const auto& entry) { return entry.first == name; });
            if (flow != kOpenedInsideAFlow.end() && called_.contains(flow->second)) continue;
            withoutCaller << name;
        }
        QVERIFY2(withoutCaller.isEmpty(), qPrintable(u"没有入口的页面："_s + withoutCaller.join(u", ")));
        // The list stays true: a screen that got its entry leaves it.
        for (const QString& name : kWithoutEntry)
            QVERIFY2(!called_.contains(name), qPrintable(name + u" 已有入口"_s));
    }
};

MOSS_GUI_TEST(TestShellWalk, ui)
#include "test_shell_walk.moc"
