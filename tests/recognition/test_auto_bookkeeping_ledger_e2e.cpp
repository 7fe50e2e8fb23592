/*
 * Runs the ledger switch that the native side asks for against a locally started service, and
 * compares the ledger in the app's session with the one the service holds. The service, the
 * sign-in reply and the added ledger are made once and shared by the tests, while the window, the
 * native host and the manager's session are rebuilt around each test. The service therefore keeps
 * its current ledger from one test to the next, and a test that depends on it has to set it first.
 */
#include "core/app/app_context.h"
#include "core/foundation/session/login_manager.h"
#include "core/recognition/auto_bookkeeping_manager.h"
#include "support/await_task.h"
#include "support/fake_native_host.h"
#include "support/page_test_bed.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"

#include <QTest>

namespace {
const QString kAutoBookkeepingLedgerE2ePhone = QStringLiteral("13600000091");
}

// The native side's ledger switch against the local service: another own ledger becomes current in
// the session and on the service; naming the current one sends nothing.
class TestAutoBookkeepingLedgerE2e : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    // The sign-in reply, kept for the whole run: its token authorises the direct requests, and
    // init builds each test's session from it.
    Json login_;
    std::optional<PageTestBed> bed_;
    std::optional<FakeNativeHost> host_;

    QString token() const { return json::text(login_, "access_token"); }
    LoginManager& manager() { return bed_->loginManager(); }
    // Asks the service directly instead of reading the app's session, so the two sides can be
    // compared independently.
    QString serviceCurrentLedger() {
        return json::text(awaitTask(service_.get(QStringLiteral("/mosstally/ledger/current/") +
                                                     kAutoBookkeepingLedgerE2ePhone,
                                                 token()))
                              .data(),
                          "ledger");
    }
    // Plays the native side calling into the app and waits for the answer; true means the switch
    // was accepted.
    QVariant switchTo(const QString& ledger) {
        return awaitTask(host_->callApp(QStringLiteral("ledgerSwitched"),
                                        QVariantMap{{QStringLiteral("ledger"), ledger}}));
    }

private slots:
    void initTestCase() {
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        login_ = service_.signInReply(kAutoBookkeepingLedgerE2ePhone).body;
        QVERIFY(!token().isEmpty());
        // The switch needs a second ledger of the user's own to go to. Adding it once is enough
        // because the service lives through all the tests.
        const ServiceReply added =
            awaitTask(service_.post(QStringLiteral("/mosstally/ledger/add"),
                                    jsonObject({{"phone", json::str(kAutoBookkeepingLedgerE2ePhone)},
                                                {"name", "旅行"},
                                                {"ledger_type", "personal"}}),
                                    token()));
        QCOMPARE(added.code(), 1000);
    }
    void init() {
        bed_.emplace(PageTestBedOptions{.logLevel = LogLevel::info});
        // Points the bed at the running service before sign-in, so that the session's requests go
        // there.
        bed_->pointAt(service_);
        AppContext::instance().bind();
        host_.emplace();
        host_->answer(QStringLiteral("takeCaptureFiles"), QVariantList());
        awaitTask(AutoBookkeepingManager::instance().init());
        signIn(manager(), kAutoBookkeepingLedgerE2ePhone, TestSession::ofLoginReply(login_));
        AutoBookkeepingManager::instance().bindSession(&manager());
    }
    void cleanup() {
        // Unbound while the login manager inside bed_ still exists, as bindSession was given its
        // address.
        AutoBookkeepingManager::instance().unbindSession(false);
        host_.reset();
        bed_.reset();
    }
    void cleanupTestCase() { awaitTask(service_.stop()); }

    void switchMakesTheLedgerCurrentEverywhere() {
        // The blanks around the name are deliberate: the session and the service must both end up
        // with the trimmed "旅行".
        QCOMPARE(switchTo(QStringLiteral(" 旅行 ")), QVariant(true));
        QCOMPARE(manager().session()->currentLedger, QStringLiteral("旅行"));
        QVERIFY(!manager().session()->currentLedgerShared);
        QCOMPARE(serviceCurrentLedger(), QStringLiteral("旅行"));
    }

    void namingTheCurrentLedgerSendsNothing() {
        // Puts the two sides apart on purpose: the session is set to "旅行" here and the service to
        // "私人" below. If the switch sent a request, the service would read "旅行" afterwards.
        awaitTask(manager().updateCurrentLedger(QStringLiteral("旅行"), {.markDirty = false}));
        // The service holds another ledger: a request would overwrite it.
        QCOMPARE(awaitTask(service_.post(QStringLiteral("/mosstally/ledger/current/save"),
                                         jsonObject({{"phone", json::str(kAutoBookkeepingLedgerE2ePhone)},
                                                     {"ledger", "私人"}}),
                                         token()))
                     .code(),
                 1000);
        // The switch still answers true, since the wanted ledger is already the current one.
        QCOMPARE(switchTo(QStringLiteral("旅行")), QVariant(true));
        QCOMPARE(serviceCurrentLedger(), QStringLiteral("私人"));
        QCOMPARE(manager().session()->currentLedger, QStringLiteral("旅行"));
    }
};

MOSS_TEST(TestAutoBookkeepingLedgerE2e, e2e)
#include "test_auto_bookkeeping_ledger_e2e.moc"
