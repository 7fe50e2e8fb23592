/*
 * Signs a user in to the running client against scripted replies and moves between its pages. The
 * constructor registers the routes that signIn and the home screen need, so a session must exist
 * before signing in. Waits mostly drop their own result and the state is read again afterwards, so
 * a timeout reaches the caller as null. Tasks returned by pushes collect in results_ until the
 * session ends.
 */
#include "support/client_session.h"

#include "support/qtry_wait.h"
#include "ui/account/sign_in_widgets.h"
#include "ui/home/home_page.h"
#include "ui/kit/navigator.h"
#include "ui/profile/profile_page.h"
#include "ui/profile/profile_section_page.h"
#include "ui/shell/main_window.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

// settings_ takes its addresses from service_, so service_ has to stay declared before it.
ClientSession::ClientSession() : settings_(service_) {
    const QString phone = kPhone;
    service_.on("POST", u"/mosstally/api/login"_s, FakeReply::json(signInReplyBody(phone)));
    service_.on("GET", u"/mosstally/user/info/"_s + phone, FakeReply::envelope(1000, {{"nickname", "小禾"}}));
    service_.on("GET", u"/mosstally/ledger/current/"_s + phone,
                FakeReply::envelope(1000, {{"ledger", "私人"}}));
    service_.on("POST", u"/mosstally/api/device/report"_s, FakeReply::envelope(1000));
    service_.on("GET", u"/mosstally/ranking/authorization/"_s + phone,
                FakeReply::envelope(1000, {{"authorized", true}}));
    service_.on("GET", u"/mosstally/record/stats/"_s + phone, FakeReply::envelope(1000, Json::array()));
    service_.on("GET", u"/mosstally/record/list/"_s + phone, FakeReply::envelope(1000, Json::array()));
    service_.on("GET", u"/mosstally/ledger/list/"_s + phone,
                FakeReply::envelope(1000, json::parse(QByteArray(R"([
                    {"id":1,"name":"私人","ledger_type":"personal","is_system":true,"share_count":0},
                    {"id":2,"name":"个体户","ledger_type":"business","is_system":true}])"))
                                              .value()));
}

ClientSession::~ClientSession() {
    // Pages are popped before the tasks of their pushes are dropped, while service_ and settings_
    // still exist.
    backHome();
    results_.clear();
}

MainWindow* ClientSession::window() const {
    return startedClientWindow();
}

MainWindow* startedClientWindow() {
    MainWindow* found = nullptr;
    (void)QTest::qWaitFor([&found] {
        // The loop does not stop at a match: with two visible main windows, the later one in the
        // list is returned.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<MainWindow*>(widget); window && window->isVisible())
                found = window;
        return found != nullptr;
    });
    return found;
}

Navigator* ClientSession::navigator() const {
    MainWindow* main = window();
    return main ? main->navigator() : nullptr;
}

QWidget* ClientSession::topPage() const {
    Navigator* pages = navigator();
    return pages ? pages->top() : nullptr;
}

HomePage* ClientSession::signIn() {
    return signInOnLoginPage(kPhone, kPassword);
}

HomePage* signInOnLoginPage(const QString& phoneNumber, const QString& passwordText) {
    MainWindow* main = startedClientWindow();
    if (!main) return nullptr;
    // The first start goes through the gate to the login page.
    SignInField* phone = nullptr;
    (void)QTest::qWaitFor(
        [&] { return (phone = main->findChild<SignInField*>(u"loginPhone"_s)) && phone->isVisible(); });
    // Only the phone field is waited for; these two are looked up once, so they must exist by the
    // time it is visible.
    auto* password = main->findChild<SignInField*>(u"loginPassword"_s);
    auto* login = main->findChild<QPushButton*>(u"loginButton"_s);
    if (!phone || !password || !login) return nullptr;
    QTest::mouseClick(phone->edit(), Qt::LeftButton);
    QTest::keyClicks(phone->edit(), phoneNumber);
    QTest::mouseClick(password->edit(), Qt::LeftButton);
    QTest::keyClicks(password->edit(), passwordText);
    QTest::mouseClick(login, Qt::LeftButton);
    // Asks for the top page anew at each poll, because signing in replaces it.
    const auto home = [main] { return qobject_cast<HomePage*>(main->navigator()->top()); };
    (void)QTest::qWaitFor([&home] { return home() != nullptr; });
    return home();
}

void ClientSession::pushPage(QWidget* page) {
    Navigator* pages = navigator();
    if (!pages) return;
    // The task is kept rather than awaited, so control goes straight on to waiting for the page to
    // show.
    results_.push_back(pages->push(page));
    (void)QTest::qWaitFor([page] { return page->isVisible(); });
}

bool ClientSession::backHome() {
    Navigator* pages = navigator();
    if (!pages) return false;
    while (pages->depth() > 1) pages->pop();
    // The bottom page is never popped, and before sign-in it need not be a HomePage; the wait then
    // runs out and gives false.
    return QTest::qWaitFor([this] { return top<HomePage>() != nullptr; });
}

ProfileSectionPage* ClientSession::openProfileSection(const QString& title) {
    auto* home = top<HomePage>();
    if (!home) return nullptr;
    // The tab is switched first so that the tiles are on screen when one is clicked.
    home->handleTabTap(HomePage::kProfileTab);
    auto* profile = qobject_cast<ProfilePage*>(home->tabPage(HomePage::kProfileTab));
    if (!profile) return nullptr;
    for (SettingsTile* tile : profile->entryCard()->tiles()) {
        if (tile->row().title != title) continue;
        QTest::mouseClick(tile, Qt::LeftButton);
        (void)QTest::qWaitFor([this] { return top<ProfileSectionPage>() != nullptr; });
        return top<ProfileSectionPage>();
    }
    return nullptr;
}
