/*
 * Drives syncOfflineRecords with a scripted service in place of the real one. A test seeds the
 * offline queue, scripts a reply for each request id it wants accepted, and runs the upload; the
 * hooks then write into the list, counter and settlements held by the test object. The checks
 * compare that state with the requests the service received, in order, and with what is left in
 * the queue. Each test function gets a fresh environment, service and login manager, built in that
 * order and released in reverse.
 */
#include "core/foundation/offline/offline_cache.h"
#include "core/foundation/session/login_manager.h"
#include "core/home/offline_records_sync.h"
#include "core/park/game_settlement_wire.h"
#include "core/threshold/threshold_sync.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/fakes.h"
#include "support/metatypes.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The account the runs are made for. Entries queued under the other phone share the same queue and
// have to stay in it untouched.
const QString kOfflineRecordsSyncPhone = u"13800138000"_s;
const QString kOtherPhone = u"13900139000"_s;
// The address a run asks first; nothing is uploaded until it has answered with HTTP 200.
const QString kRoot = u"/mosstally"_s;
const QString kRecordSave = u"/mosstally/record/save"_s;
const QString kThresholdSave = u"/mosstally/threshold/save"_s;
const QString kVoucherSave = u"/mosstally/api/acct/voucher/save"_s;
// Logged once when a run empties the queue, and not at all when a refused entry stays behind.
const QString kAllUploaded = u"📦 离线缓存同步完成：所有记录已上传至服务器"_s;

// A record save as the records tab queues it.
Json offlineRecordsSyncQueued(const QString& requestId, const QString& category, double amount,
                              const QString& ledger = u"私人"_s, bool posted = false,
                              const QString& phone = kOfflineRecordsSyncPhone) {
    // The defaults, a personal ledger and not posted, keep voucher drafts out of the tests that
    // are not about them. Date and time match those of listed(), so both helpers describe the same
    // record.
    Json body = Json::object();
    body["phone"] = json::str(phone);
    body["category"] = json::str(category);
    body["amount"] = amount;
    body["description"] = "离线记账";
    body["is_expense"] = true;
    body["is_posted"] = posted;
    body["record_date"] = "2026-12-14";
    body["record_time"] = "09:30";
    body["client_request_id"] = json::str(requestId);
    body["ledger"] = json::str(ledger);
    return body;
}

// A record of the home screen's list, without an id until its queued save goes up.
RecordEntry listed(const QString& requestId, const QString& category, const char* amount,
                   std::optional<qint64> id = std::nullopt) {
    // The amount is dereferenced without a check, so it has to be text that Money::parse accepts.
    // hasAttachment starts as true so that a test can see it cleared when the saved id is
    // assigned.
    RecordEntry entry;
    entry.id = id;
    entry.category = category;
    entry.amount = *Money::parse(QString::fromLatin1(amount));
    entry.date = QDateTime(QDate(2026, 12, 14), QTime(9, 30));
    entry.isPosted = false;
    entry.hasAttachment = true;
    entry.clientRequestId = requestId;
    return entry;
}

}  // namespace

// The upload run of queued records against a scripted service: newest first after the service
// answered, ids to the records their saves made, one combined park result for the start run,
// voucher drafts, and the pending thresholds pushed only after a reachable run with entries.
class TestOfflineRecordsSync : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> environment_;
    std::optional<LogCapture> log_;
    std::optional<FakeService> service_;
    std::optional<FakeServiceSettings> settings_;
    std::optional<LoginManager> loginManager_;

    // What the hooks write to. The list stands in for the home screen's, and the counter shows how
    // often a run reports a change.
    QList<RecordEntry> entries_;
    int changedCalls_ = 0;
    QList<GameSettlement> settlements_;
    // Stays -1 until showSettlement is called, so a 0 proves both that the hook ran and that no
    // threshold save had arrived by then.
    int thresholdSavesAtSettlement_ = -1;

    // Ids and park results by request id; unknown ids are refused.
    QHash<QString, Json> replies_;

    // Bodies are queued in the order given, so the last one is the newest and goes up first. A
    // failing QVERIFY returns from this helper only; the calling test is marked as failed but
    // carries on.
    void seed(const QList<Json>& bodies) {
        for (const Json& body : bodies) QVERIFY(awaitTask(OfflineCache::addRecord(body)));
    }

    // The hooks hold this object's pointer, not copies of its state. The result is returned by
    // value, so a test can replace one hook and leave the others working.
    OfflineRecordsSyncHooks hooks() {
        OfflineRecordsSyncHooks hooks;
        hooks.recordSaved = [this](const QString& requestId, qint64 id) {
            return assignSavedRecordId(entries_, requestId, id);
        };
        // Called once for a run, not once for a record: three saved records still give a count of
        // 1.
        hooks.entriesChanged = [this] { ++changedCalls_; };
        // A QCoro task starts running when it is called, and nothing is awaited in here, so the
        // threshold saves are counted at the moment the dialog would open.
        hooks.showSettlement = [this](GameSettlement combined) -> QCoro::Task<> {
            settlements_ << combined;
            thresholdSavesAtSettlement_ = service_->countOf("POST", kThresholdSave);
            co_return;
        };
        return hooks;
    }

    // Returns only when the whole run has finished, including the settlement hook and the
    // threshold upload.
    void run(bool notifySettlement) {
        awaitTask(syncOfflineRecords(kOfflineRecordsSyncPhone, *loginManager_, hooks(), notifySettlement));
    }

    // Ids in the order the saves arrived, which is the order the run walked the queue.
    QStringList sentRequestIds() const {
        QStringList ids;
        for (const FakeRequest& request : service_->requestsTo(kRecordSave))
            ids << json::text(request.json(), "client_request_id");
        return ids;
    }

    // Thresholds waiting for the service, as a failed save leaves them.
    void leaveThresholdsPending() {
        // The values written first are what a run has to send; the flag set after them is the file
        // thresholdsPending() looks for.
        ExpenseThresholds thresholds;
        thresholds.set(u"餐饮"_s, Money::fromYuan(900));
        awaitTask(ThresholdSync::writeLocal(kOfflineRecordsSyncPhone, thresholds));
        awaitTask(ThresholdSync::markPending(kOfflineRecordsSyncPhone));
    }
    bool thresholdsPending() const {
        return QFile::exists(ThresholdSync::pendingFlagPath(kOfflineRecordsSyncPhone));
    }

private slots:
    // The settings are built from the service, so it has to exist first.
    void init() {
        environment_.emplace();
        log_.emplace(LogLevel::info);
        service_.emplace();
        settings_.emplace(*service_);
        loginManager_.emplace();
        // Qt Test uses one object for all test functions, so plain members keep their values from
        // one to the next and have to be reset by hand.
        entries_.clear();
        changedCalls_ = 0;
        settlements_.clear();
        thresholdSavesAtSettlement_ = -1;
        replies_.clear();
        // Default answers: reachable, and thresholds accepted. A test that registers the same
        // route again puts its own reply in place of these.
        service_->on("GET", kRoot, FakeReply::envelope(1000));
        service_->on("POST", kThresholdSave, FakeReply::envelope(1000));
        // Looks replies_ up when the request arrives, so tests can fill it after init(). Leaving
        // an id out is how a test gets that record refused.
        service_->on("POST", kRecordSave, [this](const FakeRequest& request) {
            const QString requestId = json::text(request.json(), "client_request_id");
            if (!replies_.contains(requestId)) return FakeReply::envelope(3507, nullptr, u"账本不存在"_s);
            return FakeReply::json(replies_.value(requestId));
        });
    }
    // Reverse of init(): whatever was built on the service or the environment goes before it.
    void cleanup() {
        loginManager_.reset();
        settings_.reset();
        service_.reset();
        log_.reset();
        environment_.reset();
    }

    void threeQueuedGoUpNewestFirstWithOneParkResult() {
        seed({offlineRecordsSyncQueued(u"rec-a"_s, u"餐饮"_s, 12.5),
              offlineRecordsSyncQueued(u"rec-b"_s, u"餐饮"_s, 12.5),
              offlineRecordsSyncQueued(u"rec-c"_s, u"交通"_s, 3)});
        replies_.insert(u"rec-c"_s, Json::parse(R"({"code": 1000, "data": {"id": 101, "gamification": {
            "xp_gained": 5, "coins_gained": 2, "level_up": false, "streak_days": 3,
            "unlocked_achievements": ["初次记账"], "pet_events": [{"type": "feed"}]}}})"));
        // Saved with an id but an empty park result, which must add nothing to the combined one.
        replies_.insert(u"rec-b"_s,
                        Json::parse(R"({"code": 1000, "data": {"id": 102, "gamification": {}}})"));
        // The result beside "data" counts when "data" has none.
        replies_.insert(u"rec-a"_s, Json::parse(R"({"code": 1000, "data": {"id": 103}, "gamification": {
            "xp_gained": 7.9, "coins_gained": 3, "level_up": true, "streak_days": 4,
            "unlocked_achievements": "首笔", "pet_events": [{"type": "play"}]}})"));
        // Two records of the same category and amount: each must get the id of its own save.
        entries_ = {listed(u"rec-a"_s, u"餐饮"_s, "12.5"), listed(u"rec-b"_s, u"餐饮"_s, "12.5"),
                    listed(u"rec-c"_s, u"交通"_s, "3"), listed(u"rec-old"_s, u"餐饮"_s, "12.5", 5)};
        leaveThresholdsPending();

        run(true);

        // The full list of paths also proves that nothing else was asked: one check, three saves,
        // then one threshold save for the whole run.
        QStringList paths;
        for (const FakeRequest& request : service_->requests()) paths << request.path;
        QCOMPARE(paths, QStringList({kRoot, kRecordSave, kRecordSave, kRecordSave, kThresholdSave}));
        QCOMPARE(sentRequestIds(), QStringList({u"rec-c"_s, u"rec-b"_s, u"rec-a"_s}));
        // rec-a and rec-b differ only in their request id, so matching by category and amount
        // could swap 103 and 102. The entry that already had id 5 keeps it.
        QCOMPARE(entries_[0].id, std::optional<qint64>(103));
        QCOMPARE(entries_[1].id, std::optional<qint64>(102));
        QCOMPARE(entries_[2].id, std::optional<qint64>(101));
        QCOMPARE(entries_[3].id, std::optional<qint64>(5));
        // The attachment mark is cleared on the record that got its id and left alone on the one
        // that was not part of the run.
        QVERIFY(!entries_[0].hasAttachment);
        QVERIFY(entries_[3].hasAttachment);
        QCOMPARE(changedCalls_, 1);

        // The three results add up to one: xp 5 + 7 = 12, since 7.9 counts as 7, and coins 2 + 3 =
        // 5. One level-up is enough for true, and pet events are joined in upload order. The
        // achievements of rec-a are plain text instead of a list and add nothing.
        QCOMPARE(settlements_.size(), 1);
        QCOMPARE(
            settlements_.first(),
            gameSettlementFromJson(Json::parse(
                R"({"xp_gained":12,"coins_gained":5,"level_up":true,"streak_days":4,)"
                R"("unlocked_achievements":["初次记账"],"pet_events":[{"type":"feed"},{"type":"play"}]})")));
        // Thresholds go up after the dialog has closed.
        QCOMPARE(thresholdSavesAtSettlement_, 0);
        QVERIFY(!thresholdsPending());

        QVERIFY(awaitTask(OfflineCache::getAll()).isEmpty());
        QCOMPARE(log_->linesContaining(kAllUploaded).size(), 1);
    }

    // With notifySettlement false the record still gets its id, but the park result in the reply
    // is dropped.
    void tickRunsShowNoParkResult() {
        seed({offlineRecordsSyncQueued(u"rec-a"_s, u"餐饮"_s, 12.5)});
        replies_.insert(
            u"rec-a"_s,
            Json::parse(R"({"code": 1000, "data": {"id": 7, "gamification": {"xp_gained": 5}}})"));
        entries_ = {listed(u"rec-a"_s, u"餐饮"_s, "12.5")};
        run(false);
        QCOMPARE(entries_[0].id, std::optional<qint64>(7));
        QVERIFY(settlements_.isEmpty());
    }

    // rec-b goes up first and succeeds, then rec-refused is turned down. The service was
    // reachable, so the refusal does not hold back the thresholds.
    void refusedEntryStaysAndThresholdsStillGoUp() {
        seed({offlineRecordsSyncQueued(u"rec-refused"_s, u"餐饮"_s, 1),
              offlineRecordsSyncQueued(u"rec-b"_s, u"餐饮"_s, 2)});
        replies_.insert(u"rec-b"_s, Json::parse(R"({"code": 1000, "data": {"id": 9}})"));
        leaveThresholdsPending();
        run(true);
        const QList<Json> left = awaitTask(OfflineCache::getAll());
        QCOMPARE(left.size(), 1);
        QCOMPARE(json::text(left[0], "client_request_id"), u"rec-refused"_s);
        // The refusal is counted as one attempt. Since the service did answer, the entry is not
        // marked as possibly saved.
        QCOMPARE(left[0]["attempts"], Json(1));
        QCOMPARE(left[0]["maybe_saved"], Json(false));
        QCOMPARE(service_->countOf("POST", kThresholdSave), 1);
        QVERIFY(settlements_.isEmpty());
        QCOMPARE(log_->linesContaining(kAllUploaded).size(), 0);
    }

    void serviceThatDoesNotAnswerChangesNothing_data() {
        QTest::addColumn<FakeReply>("check");
        QTest::newRow("503") << FakeReply::envelope(5001, nullptr, QString(), 503);
        QTest::newRow("no connection") << FakeReply::dropped();
    }
    void serviceThatDoesNotAnswerChangesNothing() {
        QFETCH(FakeReply, check);
        service_->on("GET", kRoot, check);
        seed({offlineRecordsSyncQueued(u"rec-a"_s, u"餐饮"_s, 12.5)});
        // Compared as whole bodies afterwards, so a changed attempt count would show as well as a
        // lost entry.
        const QList<Json> before = awaitTask(OfflineCache::getAll());
        leaveThresholdsPending();
        // Drops the lines written while seeding, so the check at the end sees only what the run
        // itself logged.
        log_->clear();
        run(true);
        // Qt's network layer sends a GET again once when a connection closes without a reply.
        QVERIFY(service_->countOf("GET", kRoot) >= 1);
        QCOMPARE(service_->countOf("POST", kRecordSave), 0);
        QCOMPARE(service_->countOf("POST", kThresholdSave), 0);
        QVERIFY(thresholdsPending());
        QCOMPARE(awaitTask(OfflineCache::getAll()), before);
        QCOMPARE(changedCalls_, 0);
        QVERIFY(log_->linesContaining(u"离线"_s).isEmpty());
    }

    // With nothing to upload for this phone not even the reachability check is sent, and pending
    // thresholds wait for a later run.
    void nothingOfThePhoneQueuedAsksNothing_data() {
        QTest::addColumn<QList<Json>>("queue");
        QTest::newRow("empty") << QList<Json>();
        QTest::newRow("another account's")
            << QList<Json>{offlineRecordsSyncQueued(u"rec-x"_s, u"餐饮"_s, 1, u"私人"_s, false, kOtherPhone)};
    }
    void nothingOfThePhoneQueuedAsksNothing() {
        QFETCH(QList<Json>, queue);
        seed(queue);
        leaveThresholdsPending();
        run(true);
        QCOMPARE(service_->requests().size(), 0);
        QVERIFY(thresholdsPending());
        QCOMPARE(awaitTask(OfflineCache::getAll()).size(), queue.size());
    }

    // A draft needs a record that is both posted and in a business ledger. rec-q is posted but
    // personal, rec-u is business but unposted, so only rec-p gets one.
    void postedBusinessRecordsGetVoucherDrafts() {
        service_->on("GET", u"/mosstally/ledger/list/13800138000"_s,
                     FakeReply::envelope(1000, Json::parse(R"([
            {"id": 1, "name": "私人", "ledger_type": "personal"},
            {"id": 2, "name": "个体户", "ledger_type": "business"}])")));
        service_->on("GET", u"/mosstally/api/acct/profile"_s,
                     FakeReply::envelope(1000, {{"book_type", "FULL"}}));
        service_->on("GET", u"/mosstally/api/acct/category-map"_s,
                     FakeReply::envelope(1000, {{"list", Json::parse(R"([{"category": "餐饮", "is_expense": 1,
                         "subject_code": "502", "counter_subject_code": "101"}])")}}));
        service_->on("POST", kVoucherSave,
                     FakeReply::envelope(1000, {{"voucher_id", 77}, {"created", true}}));
        service_->on("GET", u"/mosstally/attachment/list/*"_s, FakeReply::envelope(1000, Json::array()));
        // Walked newest first: a personal record and an unposted one before the one that drafts.
        seed({offlineRecordsSyncQueued(u"rec-p"_s, u"餐饮"_s, 32.5, u"个体户"_s, true),
              offlineRecordsSyncQueued(u"rec-u"_s, u"餐饮"_s, 8, u"个体户"_s, false),
              offlineRecordsSyncQueued(u"rec-q"_s, u"餐饮"_s, 5, u"私人"_s, true)});
        replies_.insert(u"rec-p"_s, Json::parse(R"({"code": 1000, "data": {"id": 201}})"));
        replies_.insert(u"rec-u"_s, Json::parse(R"({"code": 1000, "data": {"id": 202}})"));
        replies_.insert(u"rec-q"_s, Json::parse(R"({"code": 1000, "data": {"id": 203}})"));
        run(false);
        // Waits for the voucher instead of expecting it at once, because it may arrive after the
        // run itself has ended.
        QTRY_COMPARE(service_->countOf("POST", kVoucherSave), 1);
        const Json draft = service_->requestsTo(kVoucherSave).first().json();
        // The draft carries the id the service gave rec-p, 201, and the id of the ledger found by
        // its name, 2.
        QCOMPARE(draft["source_record_id"], Json(201));
        QCOMPARE(draft["ledger_id"], Json(2));
        QCOMPARE(draft["voucher_date"], Json("2026-12-14"));
    }

    // The second call must not send the queue again: one check, one save for each record, one
    // threshold save and one settlement with xp 2 + 1 = 3.
    void overlappingRunsWalkTheQueueOnce() {
        seed({offlineRecordsSyncQueued(u"rec-a"_s, u"餐饮"_s, 1),
              offlineRecordsSyncQueued(u"rec-b"_s, u"餐饮"_s, 2)});
        replies_.insert(
            u"rec-a"_s,
            Json::parse(R"({"code": 1000, "data": {"id": 1, "gamification": {"xp_gained": 1}}})"));
        replies_.insert(
            u"rec-b"_s,
            Json::parse(R"({"code": 1000, "data": {"id": 2, "gamification": {"xp_gained": 2}}})"));
        entries_ = {listed(u"rec-a"_s, u"餐饮"_s, "1"), listed(u"rec-b"_s, u"餐饮"_s, "2")};
        leaveThresholdsPending();
        // Both tasks are started before either is awaited, so the tick begins while the start run
        // is still waiting for the service.
        QCoro::Task<> start = syncOfflineRecords(kOfflineRecordsSyncPhone, *loginManager_, hooks(), true);
        QCoro::Task<> tick = syncOfflineRecords(kOfflineRecordsSyncPhone, *loginManager_, hooks(), false);
        awaitTask(std::move(start));
        awaitTask(std::move(tick));
        QCOMPARE(sentRequestIds(), QStringList({u"rec-b"_s, u"rec-a"_s}));
        QCOMPARE(service_->countOf("GET", kRoot), 1);
        QCOMPARE(service_->countOf("POST", kThresholdSave), 1);
        QCOMPARE(changedCalls_, 1);
        QCOMPARE(settlements_.size(), 1);
        QCOMPARE(settlements_.first().xpGained, 3);
    }

    // The record is already saved when the hook throws, so its entry still leaves the queue and
    // the park result is still shown; the error only reaches the log.
    void failingHookIsLoggedAndTheRunGoesOn() {
        seed({offlineRecordsSyncQueued(u"rec-a"_s, u"餐饮"_s, 1)});
        replies_.insert(
            u"rec-a"_s,
            Json::parse(R"({"code": 1000, "data": {"id": 1, "gamification": {"xp_gained": 1}}})"));
        OfflineRecordsSyncHooks failing = hooks();
        failing.recordSaved = [](const QString&, qint64) -> bool { throw AppError(u"列表已关闭"_s); };
        awaitTask(syncOfflineRecords(kOfflineRecordsSyncPhone, *loginManager_, failing, true));
        QCOMPARE(log_->linesContaining(u"首页可选数据操作失败（已忽略）：列表已关闭"_s).size(), 1);
        QVERIFY(awaitTask(OfflineCache::getAll()).isEmpty());
        QCOMPARE(settlements_.size(), 1);
    }

    // The first rec-a entry already has id 4 and is passed over, so 9 goes to the second. After
    // that no rec-a entry lacks an id, and assigning 10 returns false.
    void idsGoOnlyToTheRecordOfTheirRequest() {
        QList<RecordEntry> list{listed(u"rec-a"_s, u"餐饮"_s, "1", 4), listed(u"rec-a"_s, u"餐饮"_s, "1"),
                                listed(QString(), u"餐饮"_s, "1")};
        // listed() sets a request id even when it is empty; resetting it gives a record with none,
        // which an empty request id must not match.
        list[2].clientRequestId.reset();
        QVERIFY(!assignSavedRecordId(list, QString(), 9));
        QVERIFY(!assignSavedRecordId(list, u"rec-z"_s, 9));
        QVERIFY(assignSavedRecordId(list, u"rec-a"_s, 9));
        QCOMPARE(list[0].id, std::optional<qint64>(4));
        QCOMPARE(list[1].id, std::optional<qint64>(9));
        QCOMPARE(list[2].id, std::nullopt);
        QVERIFY(!assignSavedRecordId(list, u"rec-a"_s, 10));
    }

    // The HTTP status decides, not the code in the envelope: 4001 sent with 200 counts as an
    // answer, the same 4001 with 404 does not.
    void checkServerIsTrueExactlyOnHttp200_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<bool>("answers");
        QTest::newRow("envelope") << FakeReply::envelope(1000) << true;
        QTest::newRow("any 200") << FakeReply::raw("ok", "text/plain") << true;
        QTest::newRow("refusal with 200") << FakeReply::envelope(4001) << true;
        QTest::newRow("404") << FakeReply::envelope(4001, nullptr, QString(), 404) << false;
        QTest::newRow("dropped") << FakeReply::dropped() << false;
    }
    void checkServerIsTrueExactlyOnHttp200() {
        QFETCH(FakeReply, reply);
        QFETCH(bool, answers);
        service_->on("GET", kRoot, reply);
        QCOMPARE(awaitTask(checkServer()), answers);
        // The check goes out without a query string.
        QCOMPARE(service_->requestsTo(kRoot).first().query, QString());
    }
};

MOSS_TEST(TestOfflineRecordsSync, unit)
#include "test_offline_records_sync.moc"
