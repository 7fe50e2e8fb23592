/*
 * Runs the offline record queue against a real service process and checks both sides after an
 * upload: rows in the service's database and entries left in the local cache. One sign-in at
 * start-up yields the token that HttpService fetches through its provider. The single test then
 * posts one save directly, queues that same body with three others, uploads the queue and compares
 * counts, ids and leftovers. The repeated body keeps its client_request_id, which ties it to the
 * record already stored.
 */
#include "base/app_settings.h"
#include "core/foundation/net/http_service.h"
#include "core/foundation/net/service_result.h"
#include "core/foundation/offline/offline_cache.h"
#include "core/foundation/offline/record_request_id.h"
#include "support/await_task.h"
#include "support/fakes.h"
#include "support/service_process.h"
#include "support/service_test_bed.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

const QString kOfflineCacheE2ePhone = QStringLiteral("13600000002");
const QString kOfflineCacheE2eOtherPhone = QStringLiteral("13600000003");
const QString kOfflineCacheE2eSavePath = QStringLiteral("/mosstally/record/save");

// Puts a new client_request_id into the body on each call, so two calls give two separate saves
// even with equal arguments. To repeat a save, reuse the returned Json, as the test does with
// `lost`.
Json offlineCacheE2eSaveBody(const QString& phone, const QString& ledger, const QString& description) {
    Json body = Json::object();
    body["phone"] = json::str(phone);
    body["category"] = "餐饮";
    body["amount"] = 23.4;
    body["description"] = json::str(description);
    body["is_expense"] = true;
    body["is_posted"] = false;
    body["record_date"] = "2026-12-14";
    body["record_time"] = "12:05";
    body["client_request_id"] = json::str(newRecordRequestId());
    body["ledger"] = json::str(ledger);
    return body;
}

}  // namespace

// The offline queue against the real local service: a save whose reply was lost and that was
// queued is stored once, a refused save stays queued, another phone's save is not sent.
class TestOfflineCacheE2e : public QObject {
    Q_OBJECT

private:
    ServiceTestBed service_;
    std::optional<TestEnvironment> environment_;
    std::optional<LogCapture> log_;
    std::unique_ptr<ServiceProcessSettings> settings_;
    QString access_;

    // Counts over all phones, straight from the database, so the expected 1 and 2 rely on a table
    // that starts empty and has no other writer.
    int recordCount() { return service_.queryValue(QStringLiteral("SELECT COUNT(*) FROM records")).toInt(); }

private slots:
    void initTestCase() {
        // The service has to run before the settings are built from it and the sign-in is sent.
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        environment_.emplace();
        log_.emplace(LogLevel::info);
        settings_ = std::make_unique<ServiceProcessSettings>(service_);

        const ServiceReply login = service_.signInReply(kOfflineCacheE2ePhone);
        QCOMPARE(login.code(), 1000);
        access_ = json::text(login.body, "access_token");
        QVERIFY(!access_.isEmpty());
        // Reads access_ when a request asks for it, not when the provider is installed.
        HttpService::accessTokenProvider = [this] { return access_; };
    }

    // Reverse of the set-up: the settings built from the service go first, the process itself
    // stops last.
    void cleanupTestCase() {
        settings_.reset();
        log_.reset();
        environment_.reset();
        awaitTask(service_.stop());
    }

    void queuedSavesAreStoredOnceAndRefusalsStay() {
        // The first save reached the service, but its reply never reached the client: queued.
        const Json lost = offlineCacheE2eSaveBody(kOfflineCacheE2ePhone, QStringLiteral("私人"),
                                                  QStringLiteral("回复丢失"));
        const HttpReply first = awaitTask(HttpService::post(kOfflineCacheE2eSavePath, lost));
        const ServiceResult firstResult = readServiceReply(first.statusCode, first.body);
        QCOMPARE(firstResult.code, 1000);
        const qint64 firstId = json::integerOr(firstResult.data, "id", 0);
        QVERIFY(firstId > 0);
        QCOMPARE(recordCount(), 1);

        const Json unknownLedger = offlineCacheE2eSaveBody(
            kOfflineCacheE2ePhone, QStringLiteral("不存在的账本"), QStringLiteral("被拒绝"));
        const Json other = offlineCacheE2eSaveBody(kOfflineCacheE2eOtherPhone, QStringLiteral("私人"),
                                                   QStringLiteral("别人的"));
        const Json fresh = offlineCacheE2eSaveBody(kOfflineCacheE2ePhone, QStringLiteral("私人"),
                                                   QStringLiteral("离线新增"));
        // The order fixes the indexes used below: `lost` is queued first and uploaded last, so its
        // id is savedIds[1], and unknownLedger stays ahead of `other` in getAll().
        for (const Json& entry : {lost, unknownLedger, other, fresh})
            QVERIFY(awaitTask(OfflineCache::addRecord(entry)));

        QList<qint64> savedIds;
        // A coroutine lambda keeps its captures in the closure, not in the coroutine frame, so the
        // closure is a named variable that outlives the awaited upload. A reply without an id
        // would add 0 and fail the comparison with firstId.
        auto onSaved = [&savedIds](Json, Json reply) -> QCoro::Task<> {
            savedIds.append(json::integerOr(json::member(reply, "data"), "id", 0));
            co_return;
        };
        const OfflineUploadSummary summary = awaitTask(uploadOfflineQueue(kOfflineCacheE2ePhone, onSaved));
        QCOMPARE(summary.saved, 2);
        QCOMPARE(summary.refused, 1);
        QCOMPARE(summary.otherPhones, 1);
        // Last first: the fresh save, then the repeated one, answered with the first record's id.
        QCOMPARE(savedIds.size(), 2);
        QCOMPARE(savedIds[1], firstId);
        // Two saves were confirmed but one row was added: 1 from the direct post plus 1 for
        // `fresh`.
        QCOMPARE(recordCount(), 2);

        const QList<Json> left = awaitTask(OfflineCache::getAll());
        QCOMPARE(left.size(), 2);
        QCOMPARE(json::text(left[0], "client_request_id"), json::text(unknownLedger, "client_request_id"));
        QCOMPARE(left[0]["attempts"], Json(1));
        QCOMPARE(left[0]["maybe_saved"], Json(false));
        QVERIFY(!json::text(left[0], "last_error").isEmpty());
        // Equal to the body as queued, without attempts or last_error: the entry was passed over,
        // not tried.
        QCOMPARE(left[1], other);
    }
};

MOSS_TEST(TestOfflineCacheE2e, e2e)
#include "test_offline_cache_e2e.moc"
