/*
 * Checks how the login manager keeps the current ledger in step with the service. Tests sign in on
 * a known ledger, script the service's replies, run the manager's operations, and compare the
 * requests received, the session in memory, the encrypted cache file and the log. Most of it turns
 * on the pending mark: a local choice sets it, an answer to the push clears it even when it is a
 * refusal, and a lost connection or a newer choice keeps it. While it is set, a fetch pushes
 * instead of reading. The last tests cover how a shared ledger's id and permission are found and
 * followed.
 */
#include "base/seam.h"
#include "core/foundation/net/http_service.h"
#include "core/foundation/security/crypto_helper.h"
#include "core/foundation/session/ledger_scopes.h"
#include "core/foundation/session/login_manager.h"
#include "core/ledger/ledger_type_store.h"
#include "core/ledger/ledger_type_store_wire.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/fakes.h"
#include "support/metatypes.h"
#include "support/sign_in.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTest>

namespace {

const QString kLoginManagerLedgerPhone = QStringLiteral("13800138000");
const QString kLoginManagerLedgerOtherPhone = QStringLiteral("13900139000");
const QString kLoginManagerLedgerSavePath = QStringLiteral("/mosstally/ledger/current/save");
// This path and the next end in the phone number, so they have to change together with
// kLoginManagerLedgerPhone.
const QString kCurrentPath = QStringLiteral("/mosstally/ledger/current/13800138000");
const QString kListPath = QStringLiteral("/mosstally/ledger/list/13800138000");

void loginManagerLedgerRun(QCoro::Task<> task) {
    awaitTask(std::move(task));
}

// The `data` part of a reply envelope that names a ledger; tests add "ledger_id" to it where the
// id matters.
Json ledgerData(const QString& ledger) {
    Json data = Json::object();
    data["ledger"] = json::str(ledger);
    return data;
}

// Reads the session from disk without going through the manager: the file is JSON whose "data_b64"
// decrypts to the session's own JSON. It shows what the next start would load. A file that cannot
// be opened gives a default LoginSession, not a failure.
LoginSession cachedSession() {
    QFile file(LoginManager::cacheFilePath());
    if (!file.open(QIODevice::ReadOnly)) return {};
    const Json sealed = json::parse(file.readAll()).value_or(Json());
    const QString plain = awaitTask(decryptLoginData(json::text(sealed, "data_b64")));
    return LoginSession::fromJson(json::parse(plain).value_or(Json()));
}

// Scopes the test sets by hand; reads nothing.
class FakeLedgerScopes final : public LedgerScopes {
public:
    QHash<qint64, LedgerScopeInfo> byId;
    // Counts ensureLoaded() calls, so a test can tell that the manager asked this object.
    int loads = 0;

    // The co_return makes this a coroutine that finishes at once, so awaiting it never waits for a
    // service.
    QCoro::Task<> ensureLoaded(QString, bool) override {
        ++loads;
        co_return;
    }
    // A lookup by name finds nothing, so a scope that turns up in a test must have been found by
    // its id.
    std::optional<LedgerScopeInfo> scopeOf(const QString&, const QString&) override { return std::nullopt; }
    std::optional<LedgerScopeInfo> scopeOfId(const QString&, qint64 id) override {
        return byId.contains(id) ? std::optional(byId.value(id)) : std::nullopt;
    }
};

}  // namespace

// The current-ledger operations against a scripted service.
class TestLoginManagerLedger : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> environment;
    // init() builds these anew for each test function and each data row, so no session, reply or
    // request count carries over.
    std::unique_ptr<FakeService> service;
    std::unique_ptr<FakeServiceSettings> settings;
    std::unique_ptr<LoginManager> manager;
    std::unique_ptr<LogCapture> capture;

    // Signed in under `phone` with `ledger` as the current ledger, pending or not; the log starts
    // after it.
    void signInOn(const QString& ledger, bool dirty, const QString& phone = kLoginManagerLedgerPhone) {
        // The mark is set as asked while signing in, and no request goes out for it: tests that
        // follow count requests from zero.
        signIn(*manager, phone, {.ledger = ledger, .markDirty = dirty});
        capture->clear();
    }

    // Matches a fragment of a line, so a shorter text counts every line that holds it, whatever
    // ledger name comes after.
    int logged(const QString& text) const { return int(capture->linesContaining(text).size()); }

private slots:
    void init() {
        environment.emplace();
        // The settings are built on the service, so the service comes first, and cleanup() takes
        // everything down in the reverse order.
        service = std::make_unique<FakeService>();
        settings = std::make_unique<FakeServiceSettings>(*service);
        manager = std::make_unique<LoginManager>();
        capture = std::make_unique<LogCapture>();
        // Default answer to a push; a test replaces it by calling on() again for the same route.
        // The ledger "x" is none of the names in use, so a manager that copied the name out of
        // this reply would fail the name checks.
        service->on("POST", kLoginManagerLedgerSavePath,
                    FakeReply::envelope(1000, ledgerData(QStringLiteral("x"))));
    }

    void cleanup() {
        capture.reset();
        manager.reset();
        settings.reset();
        service.reset();
        environment.reset();
    }

    // Qt Test runs the function of the same name without "_data" once for each row here.
    void syncSendsTheLedgerName_data() {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("sent");
        QTest::newRow("a ledger") << "店铺"
                                  << "店铺";
        QTest::newRow("the all-ledgers view goes as 私人") << "全部"
                                                           << "私人";
        QTest::newRow("no name goes as 私人") << ""
                                              << "私人";
    }
    void syncSendsTheLedgerName() {
        QFETCH(QString, current);
        QFETCH(QString, sent);
        signInOn(current, true);
        loginManagerLedgerRun(manager->syncCurrentLedgerToServer(kLoginManagerLedgerPhone));

        const QList<FakeRequest> requests = service->requests();
        // Exactly one request also shows that signing in sent none of its own.
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].method, QByteArray("POST"));
        QCOMPARE(requests[0].path, kLoginManagerLedgerSavePath);
        // The whole body is compared as text, so an extra key such as "ledger_id" would fail it
        // too.
        QCOMPARE(json::dump(requests[0].json()),
                 QStringLiteral(R"({"phone":"13800138000","ledger":"%1"})").arg(sent));
        QCOMPARE(manager->session()->currentLedgerDirty, false);
        // The cleared mark has to reach the cache as well, or the next start would push the same
        // choice again.
        QCOMPARE(cachedSession().currentLedgerDirty, false);
        // The local name stays as it was; only the service is told "私人".
        QCOMPARE(manager->session()->currentLedger, current);
        QCOMPARE(logged(QStringLiteral("📦 当前账本已同步到服务器: ") + sent), 1);
    }

    // The rows vary the HTTP status and the envelope's code separately: 200 with 3507 is a refusal
    // inside a successful reply, 500 with 5001 fails on both levels.
    void anyReplyClearsThePendingMark_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("code");
        QTest::newRow("unknown ledger") << 200 << 3507;
        QTest::newRow("server error") << 500 << 5001;
    }
    void anyReplyClearsThePendingMark() {
        QFETCH(int, status);
        QFETCH(int, code);
        service->on("POST", kLoginManagerLedgerSavePath,
                    FakeReply::envelope(code, nullptr, QString(), status));
        signInOn(QStringLiteral("店铺"), true);
        loginManagerLedgerRun(manager->syncCurrentLedgerToServer(kLoginManagerLedgerPhone));
        // A refusal is still an answer. With the mark gone, the periodic resync has nothing left
        // to send.
        QCOMPARE(manager->session()->currentLedgerDirty, false);
    }

    void transportFailureKeepsThePendingMark() {
        // The connection ends without a reply, so the manager cannot know whether the choice
        // arrived and has to keep it pending.
        service->on("POST", kLoginManagerLedgerSavePath, FakeReply::dropped());
        signInOn(QStringLiteral("店铺"), true);
        loginManagerLedgerRun(manager->syncCurrentLedgerToServer(kLoginManagerLedgerPhone));
        QCOMPARE(manager->session()->currentLedgerDirty, true);
        // The mark is kept on disk too, so a restart before the next resync does not lose the
        // choice.
        QCOMPARE(cachedSession().currentLedgerDirty, true);
        QCOMPARE(logged(QStringLiteral("⚠️ "
                                       "当前账本同步到服务器失败，标记为未同步，待联网后自动重试")),
                 1);
        QCOMPARE(logged(QStringLiteral("📦 当前账本已同步到服务器")), 0);

        // The periodic resync sends it again once the service answers.
        service->on("POST", kLoginManagerLedgerSavePath, FakeReply::envelope(1000));
        // The dropped attempt may already be counted, so the resync is measured as a difference:
        // with 1 before, 2 are expected after.
        const int sentBefore = service->countOf("POST", kLoginManagerLedgerSavePath);
        loginManagerLedgerRun(manager->resyncPendingLedger(kLoginManagerLedgerPhone));
        QCOMPARE(service->countOf("POST", kLoginManagerLedgerSavePath), sentBefore + 1);
        QCOMPARE(manager->session()->currentLedgerDirty, false);
    }

    // Without a phone both calls end before sending anything, and the mark stays so the choice can
    // go out later.
    void syncWithoutPhoneSendsNothing() {
        signInOn(QStringLiteral("店铺"), true);
        loginManagerLedgerRun(manager->syncCurrentLedgerToServer(QString()));
        loginManagerLedgerRun(manager->resyncPendingLedger(QString()));
        QCOMPARE(service->requests().size(), 0);
        QCOMPARE(manager->session()->currentLedgerDirty, true);
    }

    void resyncSendsNothingWhenNothingIsPending() {
        signInOn(QStringLiteral("店铺"), false);
        loginManagerLedgerRun(manager->resyncPendingLedger(kLoginManagerLedgerPhone));
        QCOMPARE(service->requests().size(), 0);
    }

    void switchWhilePushInFlightStaysPending() {
        signInOn(QStringLiteral("店铺"), true);
        // Declared out here because the switch starts inside the reply handler but is awaited
        // after the push has finished.
        std::optional<QCoro::Task<>> switching;
        // The user picks another ledger after the push left and before its reply came.
        service->on("POST", kLoginManagerLedgerSavePath, [&](const FakeRequest&) {
            // A QCoro task starts running when it is called, so the switch to 家庭 is under way
            // before this reply to the push of 店铺 goes back.
            switching.emplace(manager->updateCurrentLedger(QStringLiteral("家庭")));
            return FakeReply::envelope(1000);
        });
        loginManagerLedgerRun(manager->syncCurrentLedgerToServer(kLoginManagerLedgerPhone));
        QVERIFY(switching.has_value());
        loginManagerLedgerRun(std::move(*switching));

        QCOMPARE(manager->session()->currentLedger, QStringLiteral("家庭"));
        // The reply with code 1000 was for 店铺. Clearing the mark on it would leave 家庭 unsent, so
        // the manager must notice that the choice has changed since the push left.
        QCOMPARE(manager->session()->currentLedgerDirty, true);
        QCOMPARE(cachedSession().currentLedgerDirty, true);
        QCOMPARE(cachedSession().currentLedger, QStringLiteral("家庭"));

        // Replaces the handler above, which would otherwise start another switch on the resync.
        service->on("POST", kLoginManagerLedgerSavePath, FakeReply::envelope(1000));
        loginManagerLedgerRun(manager->resyncPendingLedger(kLoginManagerLedgerPhone));
        QCOMPARE(json::text(service->requests().constLast().json(), "ledger"), QStringLiteral("家庭"));
        QCOMPARE(manager->session()->currentLedgerDirty, false);
    }

    void fetchWhilePendingPushesInstead() {
        // The service holds a different name, so a fetch that read it, or read it after pushing,
        // would show up in the requests and in the ledger below.
        service->on("GET", kCurrentPath, FakeReply::envelope(1000, ledgerData(QStringLiteral("个体户"))));
        signInOn(QStringLiteral("店铺"), true);
        loginManagerLedgerRun(manager->fetchCurrentLedgerFromServer(kLoginManagerLedgerPhone));

        const QList<FakeRequest> requests = service->requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].method, QByteArray("POST"));
        QCOMPARE(requests[0].path, kLoginManagerLedgerSavePath);
        QCOMPARE(json::text(requests[0].json(), "ledger"), QStringLiteral("店铺"));
        QCOMPARE(manager->session()->currentLedger, QStringLiteral("店铺"));
        QCOMPARE(manager->session()->currentLedgerDirty, false);
    }

    // Code 1000 with a name makes the fetch take that name, then look it up in the ledger list. 店铺
    // matches the entry with id 9, which supplies the id, the shared flag and the permission;
    // "WRITE" in capitals is read as write.
    void fetchTakesTheServiceLedgerWithItsScope() {
        service->on("GET", kCurrentPath, FakeReply::envelope(1000, ledgerData(QStringLiteral("店铺"))));
        service->on("GET", kListPath, FakeReply::envelope(1000, Json::parse(R"([
            {"id": 1, "name": "私人", "ledger_type": "personal"},
            {"id": 9, "name": "店铺", "is_shared": true, "share_permission": "WRITE"}])")));
        signInOn(QStringLiteral("私人"), false);
        loginManagerLedgerRun(manager->fetchCurrentLedgerFromServer(kLoginManagerLedgerPhone));

        const LoginSession& session = *manager->session();
        QCOMPARE(session.currentLedger, QStringLiteral("店铺"));
        QCOMPARE(session.currentLedgerId, std::optional<qint64>(9));
        QCOMPARE(session.currentLedgerShared, true);
        QCOMPARE(session.currentLedgerPermission, SharePermission::write);
        QCOMPARE(session.currentLedgerDirty, false);
        QCOMPARE(cachedSession(), session);
        // A ledger taken from the service is not a local choice, so it is neither marked pending
        // nor pushed back.
        QCOMPARE(service->countOf("POST", kLoginManagerLedgerSavePath), 0);
        QCOMPARE(logged(QStringLiteral("📦 从服务器获取当前账本: 店铺")), 1);
        // The quote after the name is the one that closes the message in the JSON log line, so
        // nothing may follow the name.
        QCOMPARE(logged(QStringLiteral("📦 当前账本已更新: 店铺\"")), 1);
    }

    void fetchOfAnUnknownLedgerTakesItWithoutScope() {
        service->on("GET", kCurrentPath, FakeReply::envelope(1000, ledgerData(QStringLiteral("旧账"))));
        service->on("GET", kListPath, FakeReply::envelope(1000, Json::array()));
        signInOn(QStringLiteral("私人"), false);
        // Gives the old ledger a full scope first. Otherwise the empty scope checked below would
        // look the same whether it was cleared or had never been set.
        loginManagerLedgerRun(manager->updateCurrentLedger(
            QStringLiteral("私人"),
            {.ledgerId = 3, .isShared = true, .permission = SharePermission::read, .markDirty = false}));
        loginManagerLedgerRun(manager->fetchCurrentLedgerFromServer(kLoginManagerLedgerPhone));
        QCOMPARE(manager->session()->currentLedger, QStringLiteral("旧账"));
        QVERIFY(!manager->session()->currentLedgerId);
        QCOMPARE(manager->session()->currentLedgerShared, false);
        QCOMPARE(manager->session()->currentLedgerPermission, SharePermission::none);
    }

    // When the service names the ledger already in use, the scope held locally stands and the
    // ledger list is not requested at all.
    void fetchOfTheSameNameKeepsTheScope() {
        service->on("GET", kCurrentPath, FakeReply::envelope(1000, ledgerData(QStringLiteral("店铺"))));
        signInOn(QStringLiteral("私人"), false);
        loginManagerLedgerRun(manager->updateCurrentLedger(
            QStringLiteral("店铺"),
            {.ledgerId = 7, .isShared = true, .permission = SharePermission::read, .markDirty = false}));
        loginManagerLedgerRun(manager->fetchCurrentLedgerFromServer(kLoginManagerLedgerPhone));
        QCOMPARE(manager->session()->currentLedgerId, std::optional<qint64>(7));
        QCOMPARE(manager->session()->currentLedgerShared, true);
        QCOMPARE(manager->session()->currentLedgerPermission, SharePermission::read);
        QCOMPARE(service->countOf("GET", kListPath), 0);
    }

    // Only the row whose connection drops expects the failure warning; in the others a reply did
    // arrive, it just names no usable ledger.
    void fetchKeepsTheLocalLedgerWhenTheServiceDoesNotSayOne_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<bool>("failed");
        // This reply does carry 店铺, so it shows that the code decides before the ledger is looked
        // at.
        QTest::newRow("error code") << FakeReply::envelope(5001, ledgerData(QStringLiteral("店铺"))) << false;
        // "success": true does not stand in for code 1000.
        QTest::newRow("success without code")
            << FakeReply::json({{"success", true}, {"data", {{"ledger", "店铺"}}}}) << false;
        QTest::newRow("no ledger") << FakeReply::envelope(1000, Json::object()) << false;
        QTest::newRow("empty ledger") << FakeReply::envelope(1000, ledgerData(QString())) << false;
        QTest::newRow("ledger not text") << FakeReply::envelope(1000, {{"ledger", 5}}) << false;
        QTest::newRow("not JSON") << FakeReply::raw("<html>", "text/html") << false;
        QTest::newRow("connection dropped") << FakeReply::dropped() << true;
    }
    void fetchKeepsTheLocalLedgerWhenTheServiceDoesNotSayOne() {
        QFETCH(FakeReply, reply);
        QFETCH(bool, failed);
        service->on("GET", kCurrentPath, reply);
        signInOn(QStringLiteral("家庭"), false);
        loginManagerLedgerRun(manager->fetchCurrentLedgerFromServer(kLoginManagerLedgerPhone));
        QCOMPARE(manager->session()->currentLedger, QStringLiteral("家庭"));
        // The network layer may repeat a GET whose connection dropped.
        QVERIFY(service->countOf("GET", kCurrentPath) >= 1);
        QCOMPARE(service->countOf("POST", kLoginManagerLedgerSavePath), 0);
        // The line about the local cache appears in every row; the warning below comes on top of
        // it when the connection failed.
        QCOMPARE(logged(QStringLiteral("📦 使用本地缓存账本: 家庭")), 1);
        QCOMPARE(logged(QStringLiteral(
                     "⚠️ 从服务器获取当前账本失败，使用本地缓存: 家庭")),
                 failed ? 1 : 0);
    }

    // Takes the two conditions one at a time: first 全部 with a phone, then an ordinary ledger with
    // an empty phone. The switch between them is unmarked, so a pending push cannot blur the
    // second case.
    void fetchDoesNothingForTheAllLedgersViewOrWithoutPhone() {
        signInOn(QStringLiteral("全部"), false);
        loginManagerLedgerRun(manager->fetchCurrentLedgerFromServer(kLoginManagerLedgerPhone));
        loginManagerLedgerRun(manager->updateCurrentLedger(QStringLiteral("店铺"), {.markDirty = false}));
        loginManagerLedgerRun(manager->fetchCurrentLedgerFromServer(QString()));
        QCOMPARE(service->requests().size(), 0);
    }

    // The counterpart of the switch during a push: here the user picks 家庭 while the GET is out,
    // and the 店铺 it brings back must not overwrite the newer choice.
    void switchWhileFetchInFlightWins() {
        signInOn(QStringLiteral("私人"), false);
        std::optional<QCoro::Task<>> switching;
        service->on("GET", kCurrentPath, [&](const FakeRequest&) {
            switching.emplace(manager->updateCurrentLedger(QStringLiteral("家庭")));
            return FakeReply::envelope(1000, ledgerData(QStringLiteral("店铺")));
        });
        loginManagerLedgerRun(manager->fetchCurrentLedgerFromServer(kLoginManagerLedgerPhone));
        QVERIFY(switching.has_value());
        loginManagerLedgerRun(std::move(*switching));
        QCOMPARE(manager->session()->currentLedger, QStringLiteral("家庭"));
        // The choice made during the fetch has not been sent yet, so it stays pending for the next
        // push.
        QCOMPARE(manager->session()->currentLedgerDirty, true);
        QCOMPARE(cachedSession().currentLedger, QStringLiteral("家庭"));
    }

    // The first account leaves 店铺 pending and the second signs in without a ledger. If the mark
    // carried over, the fetch would push 店铺 into the second account; instead it reads that
    // account's own ledger, and the resync finds nothing to send.
    void signInUnderAnotherPhoneDoesNotPushThePreviousChoice() {
        signInOn(QStringLiteral("店铺"), true);
        const QString otherCurrent =
            QStringLiteral("/mosstally/ledger/current/") + kLoginManagerLedgerOtherPhone;
        service->on("GET", otherCurrent, FakeReply::envelope(1000, ledgerData(QStringLiteral("私人"))));
        loginManagerLedgerRun(manager->saveLoginState(
            kLoginManagerLedgerOtherPhone,
            {.accessToken = QStringLiteral("acc-2"), .refreshToken = QStringLiteral("ref-2")}));
        loginManagerLedgerRun(manager->fetchCurrentLedgerFromServer(kLoginManagerLedgerOtherPhone));
        loginManagerLedgerRun(manager->resyncPendingLedger(kLoginManagerLedgerOtherPhone));

        QCOMPARE(service->countOf("POST", kLoginManagerLedgerSavePath), 0);
        QCOMPARE(service->countOf("GET", otherCurrent), 1);
        QCOMPARE(manager->session()->currentLedger, QStringLiteral("私人"));
        QCOMPARE(manager->session()->currentLedgerDirty, false);
    }

    // Only a reply of code 1000 is logged as synced; a refusal is a warning with its message.
    void syncLogsSuccessOnlyOnCode1000_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("warning");
        // An empty warning stands for the accepted case, in which the success line is expected
        // instead.
        QTest::newRow("accepted") << FakeReply::envelope(1000) << QString();
        QTest::newRow("refused with a message")
            << FakeReply::envelope(3507, nullptr, QStringLiteral("账本不存在"))
            << QStringLiteral("⚠️ 当前账本未能同步到服务器: 店铺，账本不存在");
        // With no message in the reply, the log line ends in a general text about the service
        // being unavailable.
        QTest::newRow("refused without a message") << FakeReply::envelope(5001, nullptr, QString(), 500)
                                                   << QStringLiteral(
                                                          "⚠️ 当前账本未能同步到服务器: "
                                                          "店铺，服务暂时不可用，请稍后重试");
    }
    void syncLogsSuccessOnlyOnCode1000() {
        QFETCH(FakeReply, reply);
        QFETCH(QString, warning);
        service->on("POST", kLoginManagerLedgerSavePath, reply);
        signInOn(QStringLiteral("店铺"), true);
        loginManagerLedgerRun(manager->syncCurrentLedgerToServer(kLoginManagerLedgerPhone));
        // Searched without a ledger name, so the 0 expected for a refusal rules out the success
        // line for any ledger.
        QCOMPARE(logged(QStringLiteral("📦 当前账本已同步到服务器")), warning.isEmpty() ? 1 : 0);
        if (!warning.isEmpty()) {
            const QStringList lines = capture->linesContaining(warning);
            QCOMPARE(lines.size(), 1);
            QVERIFY(lines[0].contains(QStringLiteral("\"level\":\"WARN\"")));
        }
    }

    // A shared ledger is sent with its id: its name may be one of the user's own.
    void syncSendsTheIdOfASharedLedger() {
        signInOn(QStringLiteral("私人"), false);
        loginManagerLedgerRun(manager->updateCurrentLedger(
            QStringLiteral("家庭"), {.ledgerId = 9, .isShared = true, .permission = SharePermission::read}));
        loginManagerLedgerRun(manager->syncCurrentLedgerToServer(kLoginManagerLedgerPhone));
        QCOMPARE(json::dump(service->requests().constLast().json()),
                 QStringLiteral(R"({"phone":"13800138000","ledger":"家庭","ledger_id":9})"));

        // An own ledger goes by its name alone.
        loginManagerLedgerRun(manager->updateCurrentLedger(QStringLiteral("家庭"), {.ledgerId = 4}));
        loginManagerLedgerRun(manager->syncCurrentLedgerToServer(kLoginManagerLedgerPhone));
        QCOMPARE(json::dump(service->requests().constLast().json()),
                 QStringLiteral(R"({"phone":"13800138000","ledger":"家庭"})"));
    }

    // The service's id tells the shared "家庭" from the user's own, also when the share came after
    // the ledger list was read.
    void fetchTakesTheLedgerByItsId_data() {
        // The second row makes the ledger store hold a list that is already out of date when the
        // fetch needs it.
        QTest::addColumn<bool>("listReadBefore");
        QTest::newRow("list not read yet") << false;
        QTest::newRow("shared after the list was read") << true;
    }
    void fetchTakesTheLedgerByItsId() {
        QFETCH(bool, listReadBefore);
        Json current = ledgerData(QStringLiteral("家庭"));
        current["ledger_id"] = 9;
        service->on("GET", kCurrentPath, FakeReply::envelope(1000, current));
        // Two entries are called 家庭: 4 is the user's own and 9 is shared. A match by name could
        // settle on 4, so only the id gives the right scope.
        const Json withShare = Json::parse(R"([
            {"id": 1, "name": "私人", "ledger_type": "personal"},
            {"id": 4, "name": "家庭", "ledger_type": "personal"},
            {"id": 9, "name": "家庭", "is_shared": true, "share_permission": "write"}])");
        if (listReadBefore) {
            Json before = withShare;
            // Removes the entry at index 2, the shared ledger with id 9, and leaves ids 1 and 4.
            before.erase(2);
            service->on("GET", kListPath, FakeReply::envelope(1000, before));
            loginManagerLedgerRun(LedgerTypeStore::ensureLoaded(kLoginManagerLedgerPhone));
        }
        // From here the service lists the share. In the second row the store still holds the
        // shorter list, so id 9 is found only if the list is read again.
        service->on("GET", kListPath, FakeReply::envelope(1000, withShare));
        signInOn(QStringLiteral("私人"), false);
        loginManagerLedgerRun(manager->fetchCurrentLedgerFromServer(kLoginManagerLedgerPhone));

        const LoginSession& session = *manager->session();
        QCOMPARE(session.currentLedger, QStringLiteral("家庭"));
        QCOMPARE(session.currentLedgerId, std::optional<qint64>(9));
        QCOMPARE(session.currentLedgerShared, true);
        QCOMPARE(session.currentLedgerPermission, SharePermission::write);
    }

    // The session knows ledger scopes only through its seam: scopes put in its place are the ones
    // it asks and follows, and the ledger store's list is not read.
    void sessionFollowsTheScopesInItsSeam() {
        FakeLedgerScopes scopes;
        // Declared after `scopes`, so it is destroyed first and the override ends while the fake
        // still exists.
        ScopedOverride<LedgerScopes> useScopes(scopes);
        scopes.byId.insert(9, {.id = 9, .isShared = true, .sharePermission = SharePermission::read});
        Json current = ledgerData(QStringLiteral("家庭"));
        current["ledger_id"] = 9;
        service->on("GET", kCurrentPath, FakeReply::envelope(1000, current));
        // Called once the fake is in place, so that the manager follows the fake's loaded signal,
        // which is emitted further down.
        manager->followLedgerScopes();
        signInOn(QStringLiteral("私人"), false);

        loginManagerLedgerRun(manager->fetchCurrentLedgerFromServer(kLoginManagerLedgerPhone));
        // One load served the fetch. As the fake finds nothing by name, the scope below was found
        // through the id 9 in the reply.
        QCOMPARE(scopes.loads, 1);
        QCOMPARE(manager->session()->currentLedger, QStringLiteral("家庭"));
        QCOMPARE(manager->session()->currentLedgerId, std::optional<qint64>(9));
        QCOMPARE(manager->session()->currentLedgerShared, true);
        QCOMPARE(manager->session()->currentLedgerPermission, SharePermission::read);

        // Changing the table tells the manager nothing; it looks again when loaded is emitted for
        // its phone.
        scopes.byId[9].sharePermission = SharePermission::write;
        emit scopes.loaded(kLoginManagerLedgerPhone);
        QTRY_VERIFY(manager->userCurrentLedgerCanWrite());
        QCOMPARE(service->countOf("GET", kListPath), 0);
    }

    // Each ledger list read for the phone carries over to the shared current ledger: a permission
    // granted takes effect at once; a ledger no longer listed is left for "私人".
    void sharedCurrentLedgerFollowsTheLedgerList() {
        manager->followLedgerScopes();
        const auto listWith = [](const char* permission) {
            Json list =
                Json::parse(R"([{"id": 1, "name": "私人"}, {"id": 9, "name": "家庭", "is_shared": true}])");
            // Index 1 is the shared 家庭; the permission is filled in here so that two lists can
            // differ in nothing else.
            list[1]["share_permission"] = permission;
            return list;
        };
        // The list starts out at "read", matching the session, so the later "write" is a real
        // change.
        noteLedgerList(kLoginManagerLedgerPhone, listWith("read"));
        signInOn(QStringLiteral("私人"), false);
        loginManagerLedgerRun(manager->updateCurrentLedger(
            QStringLiteral("家庭"),
            {.ledgerId = 9, .isShared = true, .permission = SharePermission::read, .markDirty = false}));
        QSignalSpy lost(manager.get(), &LoginManager::currentLedgerLost);

        noteLedgerList(kLoginManagerLedgerPhone, listWith("write"));
        // The list is followed through the event loop, so the result is polled for. The cache is
        // polled separately below, as it may be written after the session in memory has changed.
        QTRY_VERIFY(manager->userCurrentLedgerCanWrite());
        QCOMPARE(manager->session()->currentLedgerId, std::optional<qint64>(9));
        QTRY_COMPARE(cachedSession().currentLedgerPermission, SharePermission::write);
        // A new permission does not change which ledger is chosen, so nothing is pushed.
        QCOMPARE(service->countOf("POST", kLoginManagerLedgerSavePath), 0);

        // Another account's list changes nothing.
        noteLedgerList(kLoginManagerLedgerOtherPhone, Json::array());
        // Neither list for the other phone contains 家庭, so acting on either would wrongly give up
        // the current ledger.
        noteLedgerList(kLoginManagerLedgerOtherPhone, Json::parse(R"([{"id": 2, "name": "私人"}])"));
        QCOMPARE(manager->session()->currentLedger, QStringLiteral("家庭"));

        // Id 9 is missing from this account's own list: the share is over, and the manager falls
        // back to 私人.
        noteLedgerList(kLoginManagerLedgerPhone, Json::parse(R"([{"id": 1, "name": "私人"}])"));
        QTRY_COMPARE(lost.size(), 1);
        // The signal carries the name of the ledger that was lost, as the session already holds 私人
        // by then.
        QCOMPARE(lost[0][0].toString(), QStringLiteral("家庭"));
        QCOMPARE(manager->session()->currentLedger, QStringLiteral("私人"));
        QCOMPARE(manager->session()->currentLedgerShared, false);
        // No sync is called here: the manager pushes the fallback by itself, so the service does
        // not keep naming the lost ledger.
        QTRY_COMPARE(service->countOf("POST", kLoginManagerLedgerSavePath), 1);
        QCOMPARE(json::dump(service->requests().constLast().json()),
                 QStringLiteral(R"({"phone":"13800138000","ledger":"私人"})"));
        // The mark clears when the reply has been handled, which can be after the service counted
        // the request.
        QTRY_COMPARE(manager->session()->currentLedgerDirty, false);
    }

    // With nobody signed in, the push still goes out for the given phone with the default 私人, and
    // handling the reply must not create a session.
    void withoutSessionPushesTheDefaultLedger() {
        loginManagerLedgerRun(manager->syncCurrentLedgerToServer(kLoginManagerLedgerPhone));
        QCOMPARE(service->requests().size(), 1);
        QCOMPARE(json::text(service->requests()[0].json(), "ledger"), QStringLiteral("私人"));
        QVERIFY(!manager->session().has_value());
    }
};

// As this Q_OBJECT class is defined in a .cpp file, the moc output is included below it, where the
// class is complete.
MOSS_TEST(TestLoginManagerLedger, unit)
#include "test_login_manager_ledger.moc"
