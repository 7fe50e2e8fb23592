#pragma once

#include "base/logger.h"
#include "base/seam.h"
#include "core/foundation/session/login_manager.h"
#include "support/device_fakes.h"
#include "support/fake_service.h"
#include "support/fakes.h"
#include "support/manual_ticker.h"
#include "support/service_process.h"
#include "support/sign_in.h"
#include "support/test_environment.h"

#include <QCoro/QCoroTask>
#include <QSize>
#include <QVariant>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class AppToast;
class LoginManager;
class MainApp;
class MainWindow;
class Navigator;

struct PageTestBedOptions {
    // Show the window and wait until it is exposed; otherwise it is built and never shown.
    bool show = true;
    // The window's size; its own default when empty.
    QSize windowSize;
    // The lowest level the log capture keeps.
    LogLevel logLevel = LogLevel::debug;
};

// Everything a screen test stands on, fresh for each test function: the state of a fresh process
// with a home of its own, the fake service with the client pointed at it, hand-fired tickers, the
// captured log, the device fakes, and the application's main window.
//
//     std::optional<PageTestBed> bed_;
//     void init() { bed_.emplace(); QVERIFY(bed_->open(new LoginPage(bed_->loginManager()))); }
//     void cleanup() { bed_.reset(); }
//
// The log is captured, not printed; when the test function failed, the bed prints its last lines
// as it ends.
//
// The window is made by open(), so that a test can first set up what its first page reads when it
// is made (a stored session, scripted replies). Tests against the real local service point the
// client at it with pointAt(); the fake service then goes unused.
class PageTestBed {
public:
    explicit PageTestBed(PageTestBedOptions options = {});
    ~PageTestBed();
    PageTestBed(const PageTestBed&) = delete;
    PageTestBed& operator=(const PageTestBed&) = delete;

    // Opens the application's main window with `firstPage` as its only page (a placeholder page when
    // null), closing a window opened before. False when the window was to be shown and did not
    // become exposed.
    [[nodiscard]] bool open(QWidget* firstPage = nullptr);
    // Closes the window (the pages it held resolve from the event loop, as they do in the
    // application).
    void close();

    // Points the client at a running local service instead of the fake one, for the rest of the
    // bed's life or until pointed again (after the service was restarted).
    void pointAt(const ServiceProcess& service);

    FakeService& service() { return service_; }
    ManualTickerFactory& tickers() { return tickers_; }
    LogCapture& log() { return log_; }
    FakeRegistryQuery& registry() { return registry_; }
    FakeDeviceInfoSource& device() { return device_; }
    const TestHome& home() const { return environment_.home(); }
    // The application's one LoginManager.
    LoginManager& loginManager() const;

    // Stores a signed-in session of `phone` in the application's LoginManager, as a sign-in does
    // (support/sign_in.h): tokens that stay valid unless `session` gives its own, and its ledger as
    // the current one.
    void signIn(const QString& phone, const TestSession& session = {});
    // The same with `ledger` as the current one (none when it is empty).
    void signIn(const QString& phone, const QString& ledger) {
        signIn(phone, TestSession{.ledger = ledger.isEmpty() ? std::nullopt : std::optional(ledger)});
    }

    // Null until open().
    MainWindow* window() const;
    Navigator* navigator() const;
    // The top page as a `Page`; null when it is another kind or there is no window.
    template <class Page>
    Page* top() const {
        return qobject_cast<Page*>(topPage());
    }

    // Pushes `page` and keeps the task of its result until resultOf() takes it or the bed ends.
    template <class Page>
    Page* push(Page* page) {
        pushPage(page);
        return page;
    }
    // The result task of a page pushed with push(); it is handed out once.
    QCoro::Task<QVariant> resultOf(const QWidget* page);

    // How many requests whose address holds `path` the client has sent; all of them when empty.
    // The client logs each one as it goes out, before any reply, so work that returned without a
    // request is seen to have sent none without waiting for the wire. Needs the log at info.
    int sentCount(const QString& path = QString()) const;

    // The toast the window shows now, and its text ("" when none).
    AppToast* toast() const;
    QString toastText() const;

    // The widget of the window of type W with that object name (any name when empty); null when
    // there is none.
    template <class W>
    W* find(const QString& objectName = QString()) const {
        const QWidget* root = windowWidget();
        return root ? root->findChild<W*>(objectName) : nullptr;
    }

private:
    const QWidget* windowWidget() const;
    QWidget* topPage() const;
    void pushPage(QWidget* page);

    // First, so that its resets run after everything else here has gone.
    TestEnvironment environment_;
    PageTestBedOptions options_;
    LogCapture log_;
    FakeService service_;
    FakeServiceSettings settings_;
    std::optional<ServiceProcessSettings> localService_;
    ManualTickerFactory tickers_;
    FakeRegistryQuery registry_;
    FakeDeviceInfoSource device_;
    ScopedOverride<RegistryQuery> useRegistry_;
    ScopedOverride<DeviceInfoSource> useDevice_;
    std::unique_ptr<MainApp> app_;
    // Last, so that the tasks go before the window.
    std::vector<std::pair<const QWidget*, QCoro::Task<QVariant>>> results_;
};
