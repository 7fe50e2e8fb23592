/*
 * Drives the personal centre in three steps of growing scope: the masking and address rules of
 * ProfileCentre, then the tab with its section pages, then a phone change that rebuilds the home
 * screen. Replies come from the fake service inside PageTestBed, keyed by method and path, and its
 * request counts show which loads ran. Pages reach other pages through static factory ports, which
 * the tests replace with recorders after the window is open. Much of the work runs from the event
 * loop, so results are awaited with the QTRY macros before counts or pointers are read.
 */
#include "core/app/app_context.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/service_result.h"
#include "core/foundation/offline/offline_cache.h"
#include "core/foundation/session/login_manager.h"
#include "core/home/ranking_authorization.h"
#include "core/park/game_overview.h"
#include "core/profile/profile_centre.h"
#include "core/record/earliest_record_date.h"
#include "core/threshold/threshold_sync.h"
#include "support/await_task.h"
#include "support/device_fakes.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/account/login_page.h"
#include "ui/account/sign_in_widgets.h"
#include "ui/home/home_page.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/navigator.h"
#include "ui/ports/page_ports.h"
#include "ui/profile/profile_page.h"
#include "ui/profile/profile_section_page.h"
#include "ui/shell/standard_pages.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The paths below spell this number out, so it and they have to change together; otherwise the
// registered replies and the counts no longer match what the tab asks.
const QString kProfilePagePhone = u"13800138000"_s;
// The number the account moves to in the phone change test; it is shown masked as 139****9000.
const QString kNewPhone = u"13900139000"_s;
const QString kInfo = u"/mosstally/user/info/13800138000"_s;
const QString kOverview = u"/mosstally/game/overview/13800138000"_s;
const QString kConsent = u"/mosstally/ranking/authorization/13800138000"_s;
const QString kProfilePageEarliest = u"/mosstally/record/earliest/13800138000"_s;

// A page a recording factory makes: which factory, with what.
QWidget* madePage(const QString& name, const QStringList& arguments) {
    auto* page = new QWidget();
    // topName() reads this object name back, so a test recognises a page of the personalInfo
    // factory as "made_personalInfo".
    page->setObjectName(u"made_"_s + name);
    page->setProperty("arguments", arguments);
    return page;
}

}  // namespace

// The pure parts of the personal centre: the masked number and the avatar's display address.
class TestProfileCentreRules : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;

private slots:
    void init() { bed_.emplace(PageTestBedOptions{.show = false}); }
    void cleanup() { bed_.reset(); }

    // Qt Test runs maskedPhone once for each row here. The mask replaces characters 4 to 7 and
    // keeps what follows: 138001380001 splits into 138, 0013 and 80001, so five characters stay
    // visible at the end. With 10 characters nothing is hidden.
    void maskedPhone_data() {
        QTest::addColumn<QString>("tabPhone");
        QTest::addColumn<QString>("sessionPhone");
        QTest::addColumn<QString>("shown");
        QTest::newRow("11 digits") << kProfilePagePhone << QString() << u"138****8000"_s;
        QTest::newRow("10 characters unchanged") << u"1380013800"_s << QString() << u"1380013800"_s;
        QTest::newRow("12 characters keep the last 5") << u"138001380001"_s << QString() << u"138****80001"_s;
        QTest::newRow("empty, no session phone") << QString() << QString() << u"未设置"_s;
        QTest::newRow("empty, the session's phone") << QString() << u"13700137000"_s << u"137****7000"_s;
    }
    void maskedPhone() {
        QFETCH(QString, tabPhone);
        QFETCH(QString, sessionPhone);
        QFETCH(QString, shown);
        // Signed in before the centre asks for a number, so that an empty tab phone can fall back
        // to the session's one.
        if (!sessionPhone.isEmpty()) bed_->signIn(sessionPhone);
        // The empty string and 0 are the avatar address and the refresh tick, which play no part
        // in masking.
        ProfileCentre centre(tabPhone, bed_->loginManager(), QString(), 0);
        QCOMPARE(centre.maskedPhone(), shown);
        // Without a nickname the header's name is the masked number itself.
        if (sessionPhone.isEmpty()) QCOMPARE(centre.nickname(), shown);
    }

    // "{base}" stands for the service base address.
    void resolvedAvatarUrl_data() {
        // The service base address is known only at run time, so the rows carry a placeholder that
        // resolvedAvatarUrl fills in on both sides.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("the base twice")
            << u"{base}{base}/mosstally/user/avatar/a.png"_s << u"{base}/mosstally/user/avatar/a.png"_s;
        QTest::newRow("a path alone")
            << u"/mosstally/user/avatar/a.png"_s << u"{base}/mosstally/user/avatar/a.png"_s;
        // The query is dropped: "/a.png?x=1" is shown as "/a.png".
        QTest::newRow("the base once") << u"{base}/a.png?x=1"_s << u"{base}/a.png"_s;
        QTest::newRow("empty") << QString() << QString();
    }
    void resolvedAvatarUrl() {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        const QString base = ApiConfig::baseUrl();
        QCOMPARE(ProfileCentre::resolveDisplayAvatarUrl(stored.replace(u"{base}"_s, base)),
                 shown.replace(u"{base}"_s, base));
    }
};

// The personal centre tab against the fake service: its loads, its rows, their returns, logout.
class TestProfilePage : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    FakeClipboard clipboard_;
    FakeSystemShell shell_;
    // Both overrides are declared after the fakes they are built from. Members are destroyed in
    // reverse order, so an override never outlives its fake.
    std::optional<ScopedOverride<Clipboard>> useClipboard_;
    std::optional<ScopedOverride<SystemShell>> useShell_;
    // What each recording factory was called with, in order.
    QList<QPair<QString, QStringList>> made_;

    FakeService& service() { return bed_->service(); }
    Navigator* navigator() const { return bed_->navigator(); }

    // Answers nullptr when the bed cannot open the page, so callers check the result before using
    // it. The tick passed here is the one that later setRefreshTick calls are measured against.
    ProfilePage* openTab(const QString& avatarUrl = QString(), int tick = 0) {
        auto* page = new ProfilePage(kProfilePagePhone, bed_->loginManager(), avatarUrl, tick);
        if (!bed_->open(page)) return nullptr;
        return page;
    }

    // Every row factory records its call and makes a page of its own.
    void recordFactories() {
        // Records the call first and makes the page second. The lambdas below each hold a copy of
        // note, which in turn points at this fixture, so a factory that is called while the
        // fixture lives writes into made_.
        const auto note = [this](const QString& name, QStringList arguments) {
            made_.append({name, arguments});
            return madePage(name, arguments);
        };
        ProfilePages::personalInfo = [note](const QString& phone) {
            return note(u"personalInfo"_s, {phone});
        };
        ProfilePages::changePassword = [note](const QString& phone) {
            return note(u"changePassword"_s, {phone});
        };
        ProfilePages::changePhone = [note](const QString& phone) { return note(u"changePhone"_s, {phone}); };
        ProfilePages::accountDeletion = [note](const QString& phone, LoginManager&) {
            return note(u"accountDeletion"_s, {phone});
        };
        AccountPages::serviceAgreement = [note] { return note(u"serviceAgreement"_s, {}); };
        AccountPages::privacyPolicy = [note] { return note(u"privacyPolicy"_s, {}); };
        ProfilePages::personalInfoCollectionList = [note] {
            return note(u"personalInfoCollectionList"_s, {});
        };
        ProfilePages::thirdPartySharingList = [note] { return note(u"thirdPartySharingList"_s, {}); };
        ProfilePages::thirdPartyLicenses = [note] { return note(u"thirdPartyLicenses"_s, {}); };
        // The optional record and the flag are turned into words, so that the whole call fits a
        // string list: no record and multi true give {phone, "none", label, "multi"}.
        AttachmentPages::existingAttachments = [note](const QString& phone, std::optional<qint64> record,
                                                      const QString& label, bool multi) {
            return note(u"existingAttachments"_s, {phone, record ? QString::number(*record) : u"none"_s,
                                                   label, multi ? u"multi"_s : u"single"_s});
        };
        LedgerPages::billImport = [note](const QString& phone, LoginManager&) {
            return note(u"billImport"_s, {phone});
        };
        // The ledger name is read from the manager when the row is tapped, which shows that the
        // page gets a manager holding the current ledger.
        LedgerPages::expenseThreshold = [note](const QString& phone, LoginManager& manager) {
            return note(u"expenseThreshold"_s, {phone, manager.currentLedgerAddress().name});
        };
        LedgerPages::ledgerSettings = [note](const QString& phone, LoginManager&) {
            return note(u"ledgerSettings"_s, {phone});
        };
        AcctPages::acctLedgerPicker = [note](const QString& phone) {
            return note(u"acctLedgerPicker"_s, {phone});
        };
        ParkPages::rankingAuthorization = [note](const QString& phone) {
            return note(u"rankingAuthorization"_s, {phone});
        };
        RecognitionPages::ttsConfig = [note](const QString& phone) { return note(u"ttsConfig"_s, {phone}); };
        RecognitionPages::autoBookkeepingSetup = [note] { return note(u"autoBookkeepingSetup"_s, {}); };
    }

    // Clicks the entry with this title on the tab and waits up to five seconds for a section page.
    // The wait accepts whichever section page is on top, so a test pops an open section before it
    // calls this for another one. The result is nullptr when the title is unknown or no page
    // appears.
    ProfileSectionPage* openSection(ProfilePage* tab, const QString& title) {
        SettingsTile* entry = nullptr;
        for (SettingsTile* tile : tab->entryCard()->tiles())
            if (tile->row().title == title) entry = tile;
        if (!entry) return nullptr;
        QTest::mouseClick(entry, Qt::LeftButton);
        if (!QTest::qWaitFor([this] { return bed_->top<ProfileSectionPage>() != nullptr; }, 5000))
            return nullptr;
        return bed_->top<ProfileSectionPage>();
    }

    // Returns void because QVERIFY2 leaves through a plain return. A missing row is reported with
    // its title. The click may open its page later, so callers wait for topName() to change.
    void tapRow(ProfileSectionPage* section, const QString& title) {
        SettingsTile* tile = section->tile(title);
        QVERIFY2(tile, qPrintable(title));
        QTest::mouseClick(tile, Qt::LeftButton);
    }

    // An empty name means there is no navigator or no page on it, which keeps the polling
    // comparisons free of null checks.
    QString topName() const {
        QWidget* top = navigator() ? navigator()->top() : nullptr;
        return top ? top->objectName() : QString();
    }

private slots:
    // The same fixture object serves all test functions of the class, so the fakes and made_ are
    // reset here by hand. The bed comes first because the sign-in and the replies need its login
    // manager and service. The replies are defaults: a test that calls on() again for the same
    // path gets its own reply from then on.
    void init() {
        bed_.emplace(PageTestBedOptions{.logLevel = LogLevel::info});
        AppContext::instance().bind();
        clipboard_ = FakeClipboard();
        shell_ = FakeSystemShell();
        useClipboard_.emplace(clipboard_);
        useShell_.emplace(shell_);
        made_.clear();
        bed_->signIn(kProfilePagePhone);
        service().on("GET", kConsent, FakeReply::envelope(1000, {{"authorized", false}}));
        // These values make the header line "记账乐园 Lv.2 记账新手 · 金币 30" that several tests wait for.
        service().on("GET", kOverview,
                     FakeReply::envelope(1000, {{"level", 2}, {"level_name", "记账新手"}, {"coins", 30}}));
        service().on("GET", kProfilePageEarliest,
                     FakeReply::envelope(1000, {{"earliest_record_date", "2024-03-05"}}));
        // An empty address leaves the avatar as it is, so a refresh tick does not disturb tests
        // that are not about the avatar.
        service().on("GET", kInfo, FakeReply::envelope(1000, {{"avatar_url", ""}}));
    }
    void cleanup() {
        // The bed goes first, while the clipboard and shell overrides are still in place, and then
        // they are undone in the reverse order of init.
        bed_.reset();
        useShell_.reset();
        useClipboard_.reset();
    }

    // The start asks the consent, the park summary and the earliest date; a new tick asks the
    // user information, the park summary and the earliest date again, not the consent.
    void startAndTickLoads() {
        ProfilePage* tab = openTab();
        QVERIFY(tab);
        // Waiting for the park line and the date means both replies have arrived before the counts
        // are read.
        QTRY_COMPARE(tab->parkLabel()->text(), u"记账乐园 Lv.2 记账新手 · 金币 30"_s);
        QTRY_VERIFY(tab->centre().earliestRecordDate().has_value());
        QCOMPARE(service().countOf("GET", kConsent), 1);
        QCOMPARE(service().countOf("GET", kOverview), 1);
        QCOMPARE(service().countOf("GET", kProfilePageEarliest), 1);
        QCOMPARE(service().countOf("GET", kInfo), 0);

        // Tick 0 is the value the tab was opened with, so this is no change. The step to 1 is what
        // starts the second round of reads.
        tab->setRefreshTick(0);
        tab->setRefreshTick(1);
        QTRY_COMPARE(service().countOf("GET", kInfo), 1);
        QTRY_COMPARE(service().countOf("GET", kOverview), 2);
        QTRY_COMPARE(service().countOf("GET", kProfilePageEarliest), 2);
        // Compared last, after the other reads of the tick have been seen, so a consent request
        // sent along with them would show up as a 2.
        QCOMPARE(service().countOf("GET", kConsent), 1);
    }

    // The tab is made with the home screen and starts from the event loop, and by then the home's
    // start reads may have been answered already (a restored start paints the home first): the
    // park tab's overview, in flight as the tab was made, and the home's consent, sent after it,
    // serve the tab's start; an earliest date answered before the tab was made does not.
    void startTakesReadsAnsweredSinceTheTabWasMade() {
        // The default reply is false, which is also how the centre looks before any answer. With
        // true the test can tell that the consent really arrived.
        service().on("GET", kConsent, FakeReply::envelope(1000, {{"authorized", true}}));
        // Sent and answered before the centre exists, so it counts as the first of the two
        // earliest-date requests expected below.
        awaitTask(fetchEarliestRecordDate(kProfilePagePhone));
        // Held in a variable and not awaited yet: the request is on its way while the centre is
        // constructed in the next line.
        QCoro::Task<ServiceResult> parkRead = fetchGameOverview(kProfilePagePhone);
        ProfileCentre centre(kProfilePagePhone, bed_->loginManager(), QString(), 0);
        QCoro::Task<std::optional<bool>> homeRead = fetchRankingAuthorization(kProfilePagePhone);
        // Both reads have finished before start() runs, so the centre has to take answers that
        // already exist and cannot simply join a request in flight.
        QVERIFY(awaitTask(std::move(parkRead)).isOk());
        QCOMPARE(awaitTask(std::move(homeRead)), std::optional<bool>(true));

        centre.start();
        QTRY_COMPARE(centre.parkLine(), u"记账乐园 Lv.2 记账新手 · 金币 30"_s);
        QTRY_VERIFY(centre.rankingAuthorized());
        QTRY_COMPARE(centre.earliestRecordDate(), std::optional<QDate>(QDate(2024, 3, 5)));
        QCOMPARE(service().countOf("GET", kOverview), 1);
        QCOMPARE(service().countOf("GET", kConsent), 1);
        // One request from the fetch before the centre was made and one from start(). The two
        // counts above stay at 1 because start() reused those answers.
        QCOMPARE(service().countOf("GET", kProfilePageEarliest), 2);
    }

    // Each failed load leaves its log line and the header as it was.
    void failedLoadsLeaveTheHeader() {
        // The three loads fail in different ways: a plain text body, an HTML body and a connection
        // dropped without a reply.
        service().on("GET", kOverview, FakeReply::raw("oops", "text/plain"));
        service().on("GET", kInfo, FakeReply::raw("<html>", "text/html"));
        service().on("GET", kConsent, FakeReply::dropped());
        ProfilePage* tab = openTab(u"/old.png"_s);
        QVERIFY(tab);
        // The user information is asked on a new tick and not at the start, so its failure needs
        // this call.
        tab->setRefreshTick(1);
        QTRY_COMPARE(bed_->log().linesContaining(u"加载记账乐园摘要失败: "_s).size(), 1);
        QTRY_COMPARE(bed_->log().linesContaining(u"个人中心可选操作失败（已忽略）："_s).size(), 1);
        QTRY_VERIFY(service().countOf("GET", kConsent) >= 1);
        // Level 1, this name and 0 coins are what the header shows before any summary has been
        // taken over.
        QCOMPARE(tab->parkLabel()->text(), u"记账乐园 Lv.1 记账小白 · 金币 0"_s);
        QCOMPARE(tab->centre().avatarUrl(), u"/old.png"_s);
        QVERIFY(!tab->centre().rankingAuthorized());
        // Narrows the log lines that mention ranking to those with WARN; a consent read that fails
        // is expected to leave none.
        QVERIFY(bed_->log().linesContaining(u"ranking"_s).filter(u"WARN"_s).isEmpty());
    }

    // A reply holding only "level" sets the level and keeps name and coins; 2.9 is level 2.
    void levelOnly_data() {
        // A double column lets the fraction reach the reply unchanged. 2.9 must give Lv.2, so the
        // level is cut off and not rounded, which would give Lv.3.
        QTest::addColumn<double>("level");
        QTest::addColumn<QString>("line");
        QTest::newRow("3") << 3.0 << u"记账乐园 Lv.3 记账小白 · 金币 0"_s;
        QTest::newRow("2.9") << 2.9 << u"记账乐园 Lv.2 记账小白 · 金币 0"_s;
    }
    void levelOnly() {
        QFETCH(double, level);
        QFETCH(QString, line);
        service().on("GET", kOverview, FakeReply::envelope(1000, {{"level", level}}));
        ProfilePage* tab = openTab();
        QVERIFY(tab);
        QTRY_COMPARE(tab->parkLabel()->text(), line);
    }

    // The session's avatar address is taken over when it changes; the user information replaces
    // the address only with another, non-empty one.
    void avatarFollowsSessionAndUserInfo() {
        ProfilePage* tab = openTab(u"/first.png"_s);
        QVERIFY(tab);
        QCOMPARE(tab->centre().avatarUrl(), u"/first.png"_s);
        // The centre keeps the address as it was given, while the avatar widget holds the resolved
        // display address.
        QCOMPARE(tab->avatar()->address(), ProfileCentre::resolveDisplayAvatarUrl(u"/first.png"_s));
        awaitTask(bed_->loginManager().updateAvatarUrl(u"/mosstally/user/avatar/b.png"_s));
        // Read right after the update without a tick or a wait, so the tab has to follow the
        // session as part of the change itself.
        QCOMPARE(tab->centre().avatarUrl(), u"/mosstally/user/avatar/b.png"_s);
        QCOMPARE(bed_->log().linesContaining(u"ProfilePage didUpdateWidget avatarUrl"_s).size(), 1);

        service().on("GET", kInfo,
                     FakeReply::envelope(1000, {{"avatar_url", "/mosstally/user/avatar/c.png"}}));
        tab->setRefreshTick(1);
        // An address from the user information is kept in resolved form, unlike the one from the
        // session above, which stays a bare path.
        const QString resolved = ApiConfig::resolveAvatarUrl(u"/mosstally/user/avatar/c.png"_s);
        QTRY_COMPARE(tab->centre().avatarUrl(), resolved);
    }

    // Every row opens its factory's page with its arguments; rows of empty ports open nothing.
    void rowsOpenTheirPages() {
        // Makes 旅行 the current ledger before the tab opens; the expense threshold case below
        // expects that name among its arguments.
        awaitTask(bed_->loginManager().updateCurrentLedger(
            u"旅行"_s,
            {.ledgerId = 9, .isShared = true, .permission = SharePermission::write, .markDirty = false}));
        ProfilePage* tab = openTab();
        QVERIFY(tab);
        // Comes after openTab because opening the window fills the ports with the real pages,
        // which would replace recorders set earlier.
        recordFactories();
        struct Case {
            QString section;
            QString row;
            QString factory;
            QStringList arguments;
        };
        // Each case names the section, the row in it, the factory expected to be called and the
        // exact arguments recorded by recordFactories. Rows whose factory takes no phone expect an
        // empty list. A new row with a page needs a recorder there and a line here.
        const QList<Case> cases = {
            {u"账户设置"_s, u"手机号码"_s, u"changePhone"_s, {kProfilePagePhone}},
            {u"账户设置"_s, u"个人信息"_s, u"personalInfo"_s, {kProfilePagePhone}},
            {u"账户设置"_s, u"修改密码"_s, u"changePassword"_s, {kProfilePagePhone}},
            {u"账户设置"_s, u"参与排行榜"_s, u"rankingAuthorization"_s, {kProfilePagePhone}},
            {u"账户设置"_s, u"注销账号"_s, u"accountDeletion"_s, {kProfilePagePhone}},
            {u"服务"_s,
             u"现有附件"_s,
             u"existingAttachments"_s,
             {kProfilePagePhone, u"none"_s, QString(), u"multi"_s}},
            {u"服务"_s, u"导入数据"_s, u"billImport"_s, {kProfilePagePhone}},
            {u"服务"_s, u"支出阈值"_s, u"expenseThreshold"_s, {kProfilePagePhone, u"旅行"_s}},
            {u"服务"_s, u"账本"_s, u"ledgerSettings"_s, {kProfilePagePhone}},
            {u"服务"_s, u"合规账簿"_s, u"acctLedgerPicker"_s, {kProfilePagePhone}},
            {u"服务"_s, u"快捷键记账"_s, u"autoBookkeepingSetup"_s, {}},
            {u"语音设置"_s, u"语音播报"_s, u"ttsConfig"_s, {kProfilePagePhone}},
            {u"关于"_s, u"服务协议"_s, u"serviceAgreement"_s, {}},
            {u"关于"_s, u"隐私政策"_s, u"privacyPolicy"_s, {}},
            {u"关于"_s, u"个人信息收集清单"_s, u"personalInfoCollectionList"_s, {}},
            {u"关于"_s, u"第三方共享清单"_s, u"thirdPartySharingList"_s, {}},
            {u"关于"_s, u"开源许可"_s, u"thirdPartyLicenses"_s, {}},
        };
        for (const Case& c : cases) {
            ProfileSectionPage* section = openSection(tab, c.section);
            QVERIFY2(section, qPrintable(c.section));
            // Cleared for each case, so the size check below proves that one tap made exactly one
            // page.
            made_.clear();
            tapRow(section, c.row);
            QTRY_COMPARE(topName(), u"made_"_s + c.factory);
            QCOMPARE(made_.size(), 1);
            QCOMPARE(made_.first().second, c.arguments);
            // Pushed above the section page.
            QCOMPARE(navigator()->depth(), 3);
            while (navigator()->depth() > 1) navigator()->pop();
            // Both pages above the tab have been popped. The next case opens its section from the
            // tab, so it must be on top again first.
            QTRY_COMPARE(navigator()->top(), tab);
        }

        // "应用版本" reacts to nothing and shows no chevron; the About rows show none at all.
        ProfileSectionPage* about = openSection(tab, u"关于"_s);
        QVERIFY(about);
        QCOMPARE(about->tile(u"应用版本"_s)->row().subtitle, u"v1.13.10"_s);
        for (SettingsTile* tile : about->card()->tiles())
            QVERIFY2(!tile->showsChevron(), qPrintable(tile->row().title));
        made_.clear();
        tapRow(about, u"应用版本"_s);
        // Gives an opening that was only queued the chance to run, so the two checks below do not
        // pass merely because they came too early.
        QCoreApplication::processEvents();
        // The depth is still the tab and its section page.
        QCOMPARE(navigator()->depth(), 2);
        QVERIFY(made_.isEmpty());
        // The service rows show their chevron.
        navigator()->pop();
        ProfileSectionPage* services = openSection(tab, u"服务"_s);
        QVERIFY(services->tile(u"导出数据"_s)->showsChevron());
    }

    // Dividers stand only between rows: none for one row, four for five.
    void dividers() {
        // A card with n rows has n - 1 dividers, so the 3 expected on the entry card at the end
        // stand for its four sections.
        ProfilePage* tab = openTab();
        QVERIFY(tab);
        ProfileSectionPage* voice = openSection(tab, u"语音设置"_s);
        QCOMPARE(voice->card()->tiles().size(), 1);
        QCOMPARE(voice->card()->dividerCount(), 0);
        // Back to the tab, since openSection would otherwise find the voice section still on top.
        navigator()->pop();
        ProfileSectionPage* account = openSection(tab, u"账户设置"_s);
        QCOMPARE(account->card()->tiles().size(), 5);
        QCOMPARE(account->card()->dividerCount(), 4);
        QCOMPARE(tab->entryCard()->dividerCount(), 3);
    }

    // "修改密码" toasts only for a true result; "参与排行榜" reads the consent again on its return.
    void passwordAndConsentReturns() {
        ProfilePage* tab = openTab();
        QVERIFY(tab);
        recordFactories();
        // Waits for the start's own consent read, so that the later count of 2 can be put down to
        // the return from the consent page.
        QTRY_COMPARE(service().countOf("GET", kConsent), 1);
        ProfileSectionPage* section = openSection(tab, u"账户设置"_s);

        tapRow(section, u"修改密码"_s);
        QTRY_COMPARE(topName(), u"made_changePassword"_s);
        // An empty result stands for a page left without changing the password.
        navigator()->pop(QVariant());
        QTRY_COMPARE(navigator()->top(), section);
        // Lets the code that waits for the page's result run before the absence of a toast is
        // checked.
        QCoreApplication::processEvents();
        QCOMPARE(bed_->toastText(), QString());
        tapRow(section, u"修改密码"_s);
        QTRY_COMPARE(topName(), u"made_changePassword"_s);
        navigator()->pop(true);
        QTRY_COMPARE(bed_->toastText(), u"密码修改成功"_s);

        // Set before the page opens, so the read on its return gets the new answer.
        service().on("GET", kConsent, FakeReply::envelope(1000, {{"authorized", true}}));
        tapRow(section, u"参与排行榜"_s);
        QTRY_COMPARE(topName(), u"made_rankingAuthorization"_s);
        // Opening the page reads nothing; the second request comes with the pop that follows.
        QCOMPARE(service().countOf("GET", kConsent), 1);
        navigator()->pop();
        QTRY_COMPARE(service().countOf("GET", kConsent), 2);
        // The open section page shows the new subtitle.
        QTRY_COMPARE(section->tile(u"参与排行榜"_s)->row().subtitle, u"已授权，管理参与排行项"_s);
    }

    // Once the tab has gone, a returning page changes nothing.
    void returnsAfterTheTabWent() {
        ProfilePage* tab = openTab();
        QVERIFY(tab);
        recordFactories();
        // The start's read has to be counted before the pages go, or it could be mistaken for one
        // caused by a return.
        QTRY_COMPARE(service().countOf("GET", kConsent), 1);
        ProfileSectionPage* section = openSection(tab, u"账户设置"_s);
        tapRow(section, u"参与排行榜"_s);
        QTRY_COMPARE(topName(), u"made_rankingAuthorization"_s);
        QWidget* consentPage = navigator()->top();
        // The tap goes to the section page although the consent page covers it. That leaves two
        // pages open at once, each with a return still pending when the stack is replaced.
        tapRow(section, u"手机号码"_s);
        QTRY_COMPARE(topName(), u"made_changePhone"_s);
        QWidget* phonePage = navigator()->top();
        // The whole stack is replaced (as another logout would).
        auto* other = new QWidget();
        navigator()->replaceAll(other);
        Q_UNUSED(consentPage);
        Q_UNUSED(phonePage);
        QTRY_VERIFY(!Navigator::isShown(tab) || tab == nullptr);
        // Runs whatever the closed pages left in the event loop. After that the consent count, the
        // session's phone and the toast must all be unchanged.
        QCoreApplication::processEvents();
        QCOMPARE(service().countOf("GET", kConsent), 1);
        QCOMPARE(bed_->loginManager().session()->phone, kProfilePagePhone);
        QCOMPARE(bed_->toastText(), QString());
    }

    // "联系我们" tapped three times copies once and shows one toast; after it closes, once more.
    void contactCopiedOncePerToast() {
        ProfilePage* tab = openTab();
        QVERIFY(tab);
        ProfileSectionPage* about = openSection(tab, u"关于"_s);
        // The toast of the first tap is still showing during the second and third, and
        // emailCopyShowing() is what tells the tab so.
        for (int i = 0; i < 3; ++i) tapRow(about, u"联系我们"_s);
        QCOMPARE(clipboard_.texts, QStringList{AppSettings::contactEmail()});
        QCOMPARE(bed_->toastText(), u"邮箱已复制到剪贴板"_s);
        QVERIFY(tab->emailCopyShowing());
        bed_->toast()->dismiss();
        // Waits for the tab to notice that the toast has closed; a tap before that would still be
        // ignored.
        QTRY_VERIFY(!tab->emailCopyShowing());
        tapRow(about, u"联系我们"_s);
        QCOMPARE(clipboard_.texts.size(), 2);
    }

    // The web site opens as one parsed address; a browser that does not open it says so.
    void webSite() {
        ProfilePage* tab = openTab();
        QVERIFY(tab);
        ProfileSectionPage* about = openSection(tab, u"关于"_s);
        tapRow(about, u"官方官网"_s);
        QCOMPARE(shell_.webAddresses, QList<QUrl>{QUrl(AppSettings::website())});
        // A site that opens is its own feedback, so no toast is expected until the fake browser is
        // told to fail below.
        QCOMPARE(bed_->toastText(), QString());
        shell_.webAddressOpens = false;
        tapRow(about, u"官方官网"_s);
        QCOMPARE(bed_->toastText(), u"无法打开浏览器，请稍后重试"_s);
    }

    // Logout asks, signs out locally and leaves the sign-in page alone, its phone filled in.
    void logoutLeavesTheLoginPage() {
        ProfilePage* tab = openTab();
        QVERIFY(tab);
        // The button only asks; nothing is signed out until the confirm button has appeared and
        // been clicked.
        tab->findChild<QPushButton*>(u"profileLogout"_s)->click();
        QTRY_VERIFY(bed_->find<QPushButton>(u"profileLogoutConfirm"_s));
        bed_->find<QPushButton>(u"profileLogoutConfirm"_s)->click();
        QTRY_VERIFY(bed_->top<LoginPage>() != nullptr);
        // The sign-in page replaces the whole stack, so there is no way back to the tab of the
        // signed-out account.
        QCOMPARE(navigator()->depth(), 1);
        QCOMPARE(bed_->find<SignInField>(u"loginPhone"_s)->edit()->text(), kProfilePagePhone);
        // The session object stays and keeps its phone, which is also what the sign-in field
        // shows; the token is what logout clears.
        QVERIFY(bed_->loginManager().session()->accessToken.isEmpty());
        QCOMPARE(bed_->loginManager().session()->phone, kProfilePagePhone);
        // Signing out is purely local here, so the service must not see a logout request.
        QCOMPARE(service().requestsTo(u"/mosstally/api/logout"_s).size(), 0);
    }
};

// A phone change reaches the whole application: session, local files, and a rebuilt home screen.
class TestProfilePhoneChange : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;

    FakeService& service() { return bed_->service(); }

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.logLevel = LogLevel::info});
        AppContext::instance().bind();
        // The real factories are needed because the phone change builds a new home screen, which
        // the test then inspects.
        installStandardPageFactories();
        bed_->signIn(kProfilePagePhone);
        // Home reads under the old number before the change and under the new one after it, so
        // both get the same set of replies.
        for (const QString& phone : {kProfilePagePhone, kNewPhone}) {
            service().on("GET", u"/mosstally/ranking/authorization/"_s + phone,
                         FakeReply::envelope(1000, {{"authorized", false}}));
            service().on("GET", u"/mosstally/ledger/current/"_s + phone,
                         FakeReply::envelope(1000, {{"ledger", "私人"}}));
            service().on("GET", u"/mosstally/record/stats/"_s + phone,
                         FakeReply::envelope(1000, Json::array()));
            service().on("GET", u"/mosstally/record/list/"_s + phone,
                         FakeReply::envelope(1000, Json::array()));
        }
        service().on("POST", u"/mosstally/record/save"_s, FakeReply::envelope(1000, {{"id", 5}}));
    }
    void cleanup() { bed_.reset(); }

    void theApplicationFollowsTheNewNumber() {
        // A queued record and thresholds of the old number.
        Json entry = Json::object();
        // The queue entry carries its owner in this field, and the move has to rewrite it for the
        // record to follow the account.
        entry["phone"] = json::str(kProfilePagePhone);
        entry["category"] = "餐饮";
        entry["amount"] = 9;
        entry["client_request_id"] = "r-1";
        QVERIFY(awaitTask(OfflineCache::addRecord(entry)));
        ExpenseThresholds thresholds;
        thresholds.set(u"餐饮"_s, Money::fromYuan(300));
        awaitTask(ThresholdSync::writeLocal(kProfilePagePhone, thresholds));
        // Marks the thresholds as waiting for upload. The mark is a file of its own, checked
        // separately from the thresholds below.
        awaitTask(ThresholdSync::markPending(kProfilePagePhone));
        // Gives the session a nickname of its own, so that the checks below can show it survives
        // the change.
        awaitTask(bed_->loginManager().updateNickname(u"小禾"_s));

        QVERIFY(bed_->open(HomePages::homeAtProfile(kProfilePagePhone, bed_->loginManager())));
        // After the window, which fills the ports with the real pages.
        ProfilePages::changePhone = [](const QString& phone) { return madePage(u"changePhone"_s, {phone}); };
        auto* tab = bed_->find<ProfilePage>();
        QVERIFY(tab);
        // Opens the section through the tab's own method and rows builder, without a click on the
        // entry card.
        ProfileSectionPage* section =
            tab->openProfileSection(u"账户设置"_s, tab->rowsBuilderOf(u"账户设置"_s));
        QTRY_COMPARE(bed_->navigator()->top(), section);
        QTest::mouseClick(section->tile(u"手机号码"_s), Qt::LeftButton);
        QTRY_COMPARE(bed_->navigator()->top()->objectName(), u"made_changePhone"_s);
        // The result of the page is the new number, and this value alone sets off the change. The
        // page from madePage does nothing else.
        bed_->navigator()->pop(kNewPhone);

        // [a new home on 个人中心, its account section with the new masked number].
        QTRY_VERIFY(qobject_cast<HomePage*>(bed_->navigator()->widget(0)) != nullptr &&
                    qobject_cast<HomePage*>(bed_->navigator()->widget(0))->phone() == kNewPhone);
        // The tab and section pointers above belong to the old screen. From here on the pages are
        // fetched again from the navigator: home at the bottom and the account section above it.
        QTRY_COMPARE(bed_->navigator()->depth(), 2);
        QTRY_VERIFY(bed_->top<ProfileSectionPage>() != nullptr);
        ProfileSectionPage* next = bed_->top<ProfileSectionPage>();
        QCOMPARE(next->title(), u"账户设置"_s);
        QCOMPARE(next->tile(u"手机号码"_s)->row().subtitle, u"139****9000"_s);
        auto* home = qobject_cast<HomePage*>(bed_->navigator()->widget(0));
        QVERIFY(home);
        QCOMPARE(home->phone(), kNewPhone);
        QCOMPARE(home->currentTab(), int(HomePage::kProfileTab));

        // Still signed in under the new number; nothing else of the session changed.
        const LoginSession& session = *bed_->loginManager().session();
        // The phone is the one field that differs; the token is still the one from the sign-in in
        // init().
        QCOMPARE(session.phone, kNewPhone);
        QVERIFY(session.isLoggedIn);
        QCOMPARE(session.accessToken, u"acc"_s);
        QCOMPARE(session.nickname, u"小禾"_s);

        // The queued record and the thresholds moved with the account.
        const QList<Json> queue = awaitTask(OfflineCache::getAll());
        // Still one entry: the record was moved, neither copied nor lost.
        QCOMPARE(queue.size(), 1);
        QCOMPARE(json::text(queue.first(), "phone"), kNewPhone);
        // The files are named by phone, so the old paths must be gone as well as the new ones
        // readable. A file left behind would still hold thresholds under a number the account no
        // longer has.
        QVERIFY(!QFile::exists(ThresholdSync::thresholdsFilePath(kProfilePagePhone)));
        QVERIFY(!QFile::exists(ThresholdSync::pendingFlagPath(kProfilePagePhone)));
        QVERIFY(awaitTask(ThresholdSync::readLocal(kNewPhone)) ==
                std::optional<ExpenseThresholds>(thresholds));
        // The pending mark has to move too, or the thresholds would no longer count as waiting for
        // upload.
        QVERIFY(awaitTask(ThresholdSync::hasPending(kNewPhone)));

        // The new screen reads under the new number.
        QTRY_VERIFY(service().countOf("GET", u"/mosstally/ranking/authorization/"_s + kNewPhone) >= 1);
    }
};

// The rules class is registered as unit and the two that open pages as ui. The moc include at the
// end is needed because these Q_OBJECT classes are declared in a source file.
MOSS_GUI_TEST(TestProfileCentreRules, unit)
MOSS_GUI_TEST(TestProfilePage, ui)
MOSS_GUI_TEST(TestProfilePhoneChange, ui)
#include "test_profile_page.moc"
