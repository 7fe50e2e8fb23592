#pragma once

#include "support/fake_service.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <memory>
#include <utility>
#include <vector>

class HomePage;
class MainWindow;
class Navigator;
class ProfileSectionPage;
class QWidget;

// The running client of a client area's test (tests/support/client_test_main.cpp) as a user meets
// it: the main window its own main() made, the login page of its first start, the home screen
// after signing in. The client talks to a fake service that answers the sign-in and what the home
// screen reads at its start; a test adds the routes of the screens it opens.
//
//     std::optional<ClientSession> client_;
//     void initTestCase() { client_.emplace(); QVERIFY(client_->signIn()); }
// The client's main window once its start has shown it (waits for it); null when it did not come
// within the start's time.
MainWindow* startedClientWindow();
// Signs in on the login page of the client's first start with `phone` and `password`, typed and
// clicked as a user does; the home screen it lands on, or null.
HomePage* signInOnLoginPage(const QString& phone, const QString& password);

class ClientSession {
public:
    static inline const QString kPhone = QStringLiteral("13800138000");
    static inline const QString kPassword = QStringLiteral("Abcdefg1!");

    ClientSession();
    ~ClientSession();
    ClientSession(const ClientSession&) = delete;
    ClientSession& operator=(const ClientSession&) = delete;

    FakeService& service() { return service_; }

    // The client's main window once its start has shown it (waits for it); null when it did not
    // come within the start's time.
    MainWindow* window() const;
    Navigator* navigator() const;
    // The top page as a `Page`; null when it is another kind.
    template <class Page>
    Page* top() const {
        return qobject_cast<Page*>(topPage());
    }

    // Signs in on the login page of the first start with phone and password, as a user does;
    // the home screen it lands on, or null.
    HomePage* signIn();

    // Pushes `page` on the client's navigator, as the entry that opens it does, and waits until
    // it is shown. Its result is kept until the session ends.
    template <class Page>
    Page* push(Page* page) {
        pushPage(page);
        return page;
    }
    // Back to the home screen.
    bool backHome();
    // The section of the personal centre titled `title` ("服务", "语音设置"), opened from the home
    // screen's profile tab by a click on its entry; null when there is none.
    ProfileSectionPage* openProfileSection(const QString& title);

private:
    QWidget* topPage() const;
    void pushPage(QWidget* page);

    FakeService service_;
    FakeServiceSettings settings_;
    std::vector<QCoro::Task<QVariant>> results_;
};
