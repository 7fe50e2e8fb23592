#include "base/money.h"
#include "base/seam.h"
#include "base/spawn.h"
#include "core/app/app_context.h"
#include "core/foundation/session/login_manager.h"
#include "core/ledger/ledger_settings.h"
#include "core/ledger/ledger_type_store.h"
#include "core/record/record_entry.h"
#include "core/record/record_entry_wire.h"
#include "core/record/record_save.h"
#include "core/stats/home_stats.h"
#include "support/await_task.h"
#include "support/fakes.h"
#include "support/page_test_bed.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"
#include "ui/home/home_page.h"
#include "ui/kit/navigator.h"
#include "ui/ports/park_pages.h"

#include <QDateTime>
#include <QPushButton>
#include <QTest>
#include <optional>

namespace {

const QString kOwner = QStringLiteral("13600000081");
const QString kFriend = QStringLiteral("13600000082");
constexpr int kWait = 10000;

// The moment the client and the service stand at: the records of "today" stay in the period shown
// whenever the test runs, across midnight too.
const QDateTime kNow(QDate(2026, 6, 17), QTime(12, 0));

QString today() {
    return kNow.date().toString(QStringLiteral("yyyy-MM-dd"));
}

}  // namespace

// Two accounts on the local service: a ledger the owner shares, or changes the share of, after the
// other user signed in reaches that user without a restart, and so does its deletion; a shared
// ledger chosen as current is kept by the service and comes back on the next start.
class TestSharedLedgerE2e : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    FakeClock clock_{kNow};
    std::optional<ScopedOverride<Clock>> useClock_;
    Json ownerLogin_;
    Json friendLogin_;
    std::optional<PageTestBed> bed_;
    int sequence_ = 0;

    QString ownerToken() const { return json::text(ownerLogin_, "access_token"); }
    LoginManager& manager() { return bed_->loginManager(); }

    qint64 addLedger(const QString& phone, const QString& token, const QString& name) {
        const ServiceReply added = awaitTask(service_.post(
            QStringLiteral("/mosstally/ledger/add"),
            jsonObject({{"phone", json::str(phone)}, {"name", json::str(name)}, {"ledger_type", "personal"}}),
            token));
        return json::integerOr(added.data(), "id", 0);
    }
    Json recordBody(const QString& phone, const QString& ledger, double amount) {
        return jsonObject({{"phone", json::str(phone)},
                           {"category", "餐饮"},
                           {"amount", amount},
                           {"description", ""},
                           {"is_expense", true},
                           {"is_posted", true},
                           {"record_date", json::str(today())},
                           {"record_time", "12:30"},
                           {"client_request_id", json::str(QStringLiteral("shared-e2e-%1").arg(++sequence_))},
                           {"ledger", json::str(ledger)}});
    }
    void ownerSaves(const QString& ledger, double amount) {
        QCOMPARE(awaitTask(service_.post(QStringLiteral("/mosstally/record/save"),
                                         recordBody(kOwner, ledger, amount), ownerToken()))
                     .code(),
                 1000);
    }
    // Shares the owner's ledger with the friend, read-only; the share's id.
    qint64 share(qint64 ledgerId) {
        const Json target = jsonObject(
            {{"phone", json::str(kOwner)}, {"ledger_id", ledgerId}, {"target_phone", json::str(kFriend)}});
        if (awaitTask(
                service_.post(QStringLiteral("/mosstally/api/send_code/ledger_share"), target, ownerToken()))
                .code() != 1000)
            return 0;
        Json body = target;
        body["code"] = json::str(service_.lastCode(kOwner, QStringLiteral("ledger_share")));
        const ServiceReply shared =
            awaitTask(service_.post(QStringLiteral("/mosstally/api/ledger/share"), body, ownerToken()));
        return json::integerOr(shared.data(), "share_id", 0);
    }
    // The friend signed in on this bed, the ledger list read once, as a start does.
    void friendSignsIn() {
        signIn(manager(), kFriend, TestSession::ofLoginReply(friendLogin_));
        awaitTask(LedgerTypeStore::ensureLoaded(kFriend));
    }
    // What the ledger settings screen does with a tapped row.
    void friendChooses(const QString& name, qint64 id, SharePermission permission) {
        awaitTask(manager().updateCurrentLedger(
            name, {.ledgerId = id, .isShared = true, .permission = permission}));
        awaitTask(manager().syncCurrentLedgerToServer(kFriend));
    }
    RecordSaveOutcome friendSaves(const QString& ledger, qint64 amount) {
        RecordEntry entry;
        entry.category = QStringLiteral("餐饮");
        entry.amount = Money::fromYuan(amount);
        entry.date = QDateTime(kNow.date(), QTime(12, 30));
        entry.isExpense = true;
        entry.isPosted = true;
        entry.ledger = ledger;
        entry.clientRequestId = QStringLiteral("shared-e2e-friend-%1").arg(++sequence_);
        return awaitTask(postRecordSave(recordSaveBody(kFriend, entry, manager().sharedLedgerIdOf(ledger))));
    }
    HomePage* openHome() {
        if (!bed_->open()) return nullptr;
        ParkPages::gameSettlementDialog = [](QWidget*, GameSettlement) -> QCoro::Task<> { co_return; };
        auto* page = new HomePage(kFriend, manager());
        bed_->navigator()->replaceAll(page);
        return page;
    }

private slots:
    void initTestCase() {
        useClock_.emplace(clock_);
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        service_.advanceClock(QDateTime::currentDateTime().msecsTo(kNow));
        ownerLogin_ = service_.signInReply(kOwner).body;
        friendLogin_ = service_.signInReply(kFriend).body;
        QVERIFY(!ownerToken().isEmpty() && !json::text(friendLogin_, "access_token").isEmpty());
    }
    void init() {
        bed_.emplace(PageTestBedOptions{.logLevel = LogLevel::info});
        bed_->pointAt(service_);
        AppContext::instance().bind();
    }
    void cleanup() {
        ParkPages::gameSettlementDialog = {};
        bed_.reset();
    }
    void cleanupTestCase() {
        awaitTask(service_.stop());
        useClock_.reset();
    }

    // Write granted while the friend is signed in: the next read of the ledger list lifts the
    // read-only refusal, and the save reaches the owner's ledger.
    void writeGrantedAfterSignInIsTakenWithoutRestart() {
        const qint64 family = addLedger(kOwner, ownerToken(), QStringLiteral("家庭"));
        const qint64 shareId = share(family);
        QVERIFY(family > 0 && shareId > 0);
        friendSignsIn();
        friendChooses(QStringLiteral("家庭"), family, SharePermission::read);
        QVERIFY(friendSaves(QStringLiteral("家庭"), 12).readOnlyRejected);

        QCOMPARE(awaitTask(service_.post(QStringLiteral("/mosstally/api/ledger/share/permission"),
                                         jsonObject({{"phone", json::str(kOwner)},
                                                     {"ledger_id", family},
                                                     {"share_id", shareId},
                                                     {"permission", "write"}}),
                                         ownerToken()))
                     .code(),
                 1000);
        // The ledger settings screen (or the records tab) reads the list.
        QVERIFY(awaitTask(fetchLedgerRows(kFriend)).has_value());
        QTRY_VERIFY_WITH_TIMEOUT(manager().userCurrentLedgerCanWrite(), kWait);
        QVERIFY(!LedgerTypeStore::isReadOnlySharedLedger(kFriend, QStringLiteral("家庭")));

        const RecordSaveOutcome saved = friendSaves(QStringLiteral("家庭"), 12);
        QVERIFY(saved.ok && saved.id);
        QCOMPARE(
            service_.queryValue(QStringLiteral("SELECT ledger_id FROM records WHERE id = ?"), {*saved.id})
                .toLongLong(),
            family);
    }

    // A ledger shared after sign-in, chosen in the quick switch, is read by its id: its records and
    // sums load.
    void ledgerSharedAfterSignInLoadsFromTheQuickSwitch() {
        const qint64 trip = addLedger(kOwner, ownerToken(), QStringLiteral("旅行"));
        QVERIFY(trip > 0);
        ownerSaves(QStringLiteral("旅行"), 88);
        friendSignsIn();
        QVERIFY(share(trip) > 0);

        HomePage* page = openHome();
        QVERIFY(page);
        spawn(page->showLedgerQuickSwitch(0), QStringLiteral("测试"));
        QPushButton* item = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((item = bed_->find<QPushButton>(QStringLiteral("home_ledger_switch_旅行"))),
                                 kWait);
        item->click();
        QTRY_COMPARE_WITH_TIMEOUT(manager().session()->currentLedger, QStringLiteral("旅行"), kWait);
        QCOMPARE(manager().session()->currentLedgerId, std::optional<qint64>(trip));
        QVERIFY(manager().session()->currentLedgerShared);
        QTRY_COMPARE_WITH_TIMEOUT(page->stats().periodExpense(), Money::fromYuan(88), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(page->stats().cumulativeExpense(), Money::fromYuan(88), kWait);
        QCOMPARE(manager().session()->currentLedger, QStringLiteral("旅行"));
        QCOMPARE(bed_->log().linesContaining(QStringLiteral("当前账本不存在或已取消共享")).size(), 0);
    }

    // The owner deletes the shared ledger: the friend is told, is back in "私人", and no longer
    // sees its records.
    void deletedSharedLedgerIsLeftForPersonal() {
        const qint64 outing = addLedger(kOwner, ownerToken(), QStringLiteral("出游"));
        QVERIFY(outing > 0 && share(outing) > 0);
        ownerSaves(QStringLiteral("出游"), 66);
        friendSignsIn();
        friendChooses(QStringLiteral("出游"), outing, SharePermission::read);
        HomePage* page = openHome();
        QVERIFY(page);
        QTRY_COMPARE_WITH_TIMEOUT(page->stats().periodExpense(), Money::fromYuan(66), kWait);

        QCOMPARE(awaitTask(service_.post(QStringLiteral("/mosstally/ledger/delete"),
                                         jsonObject({{"phone", json::str(kOwner)}, {"name", "出游"}}),
                                         ownerToken()))
                     .code(),
                 1000);
        page->refreshData();
        QTRY_COMPARE_WITH_TIMEOUT(bed_->toastText(), QStringLiteral("账本不存在或已取消共享"), kWait);
        QCOMPARE(manager().session()->currentLedger, QStringLiteral("私人"));
        QVERIFY(!manager().session()->currentLedgerShared);
        QTRY_COMPARE_WITH_TIMEOUT(page->stats().periodExpense(), Money(), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(page->stats().cumulativeExpense(), Money(), kWait);
        for (const RecordEntry& entry : page->stats().filteredEntries())
            QVERIFY(entry.ledger != QStringLiteral("出游"));
        QTRY_COMPARE_WITH_TIMEOUT(
            json::text(awaitTask(service_.get(QStringLiteral("/mosstally/ledger/current/") + kFriend,
                                              json::text(friendLogin_, "access_token")))
                           .data(),
                       "ledger"),
            QStringLiteral("私人"), kWait);
    }

    // The friend chooses the shared "家庭" (the friend owns a "家庭" too) and starts again: the
    // service kept the choice, with its id.
    void sharedCurrentLedgerSurvivesARestart() {
        const qint64 family =
            service_
                .queryValue(QStringLiteral("SELECT l.id FROM ledgers l JOIN users u ON u.id = l.user_id "
                                           "WHERE u.phone = ? AND l.name = ?"),
                            {kOwner, QStringLiteral("家庭")})
                .toLongLong();
        QVERIFY(family > 0);
        QVERIFY(addLedger(kFriend, json::text(friendLogin_, "access_token"), QStringLiteral("家庭")) > 0);
        friendSignsIn();
        friendChooses(QStringLiteral("家庭"), family, SharePermission::write);
        QCOMPARE(bed_->log().linesContaining(QStringLiteral("📦 当前账本已同步到服务器: 家庭")).size(), 1);
        QCOMPARE(bed_->log().linesContaining(QStringLiteral("当前账本未能同步到服务器")).size(), 0);

        // A new start: nothing cached in the process; the cached session keeps the choice, and
        // the service confirms it.
        LedgerTypeStore::resetForTesting();
        LoginManager restarted;
        QVERIFY(awaitTask(restarted.loadLoginState()));
        awaitTask(restarted.fetchCurrentLedgerFromServer(kFriend));
        QCOMPARE(restarted.session()->currentLedger, QStringLiteral("家庭"));
        QCOMPARE(restarted.session()->currentLedgerId, std::optional<qint64>(family));
        QVERIFY(restarted.session()->currentLedgerShared);

        // A sign-in on another device knows nothing but what the service says.
        LedgerTypeStore::resetForTesting();
        LoginManager fresh;
        awaitTask(fresh.saveLoginState(kFriend, {.accessToken = json::text(friendLogin_, "access_token"),
                                                 .refreshToken = json::text(friendLogin_, "refresh_token")}));
        awaitTask(fresh.updateCurrentLedger(QStringLiteral("私人"), {.markDirty = false}));
        awaitTask(fresh.fetchCurrentLedgerFromServer(kFriend));
        QCOMPARE(fresh.session()->currentLedger, QStringLiteral("家庭"));
        QCOMPARE(fresh.session()->currentLedgerId, std::optional<qint64>(family));
        QVERIFY(fresh.session()->currentLedgerShared);
        QCOMPARE(fresh.session()->currentLedgerPermission, SharePermission::write);
    }
};

MOSS_GUI_TEST(TestSharedLedgerE2e, e2e)
#include "test_shared_ledger_e2e.moc"
