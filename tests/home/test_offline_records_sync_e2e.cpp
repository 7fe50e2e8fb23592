/*
 * Runs the upload against a service process that is stopped and started again within the test,
 * then reads the result back from its database and its API. The process, the environment and the
 * signed-in account are set up once and shared by both tests, so what the first leaves on the
 * service is still there when the second begins. Requests take their access token from a provider
 * that reads the test object.
 */
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/http_service.h"
#include "core/foundation/net/service_result.h"
#include "core/foundation/offline/offline_cache.h"
#include "core/foundation/offline/record_request_id.h"
#include "core/foundation/session/login_manager.h"
#include "core/home/offline_records_sync.h"
#include "core/record/record_entry_wire.h"
#include "core/threshold/threshold_sync.h"
#include "support/await_task.h"
#include "support/fakes.h"
#include "support/service_process.h"
#include "support/service_test_bed.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kOfflineRecordsSyncE2ePhone = u"13600000021"_s;
const QString kSave = u"/mosstally/record/save"_s;

}  // namespace

// The upload of queued records and of pending thresholds against the real local service: a record
// saved while the service was down arrives once, with its id in the list, after the service is
// back on the same address.
class TestOfflineRecordsSyncE2e : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    std::optional<TestEnvironment> environment_;
    std::optional<LogCapture> log_;
    // Built from the running service, and released before it is stopped.
    std::unique_ptr<ServiceProcessSettings> settings_;
    std::optional<LoginManager> loginManager_;
    QString access_;

    // A column name cannot be bound as a parameter, so it is joined into the SQL text and callers
    // pass literals; the request id is bound.
    QVariant recordColumn(const QString& column, const QString& requestId) {
        return service_.queryValue(u"SELECT "_s + column + u" FROM records WHERE client_request_id = ?"_s,
                                   {requestId});
    }

    // Asks the service itself, so the checks see what was stored there and not the local copy.
    Json thresholdsOnTheService() {
        const ServiceReply list =
            awaitTask(service_.get(ApiConfig::thresholdListPath(kOfflineRecordsSyncE2ePhone), access_));
        return list.data();
    }

private slots:
    // The order matters: the settings need the started service, and the sign-in has to succeed
    // before there is a token to hand out.
    void initTestCase() {
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        environment_.emplace();
        log_.emplace(LogLevel::info);
        settings_ = std::make_unique<ServiceProcessSettings>(service_);
        loginManager_.emplace();
        const ServiceReply login = service_.signInReply(kOfflineRecordsSyncE2ePhone);
        QCOMPARE(login.code(), 1000);
        access_ = json::text(login.body, "access_token");
        // Reads access_ at each call through this object's pointer.
        HttpService::accessTokenProvider = [this] { return access_; };
    }
    void cleanupTestCase() {
        loginManager_.reset();
        settings_.reset();
        log_.reset();
        environment_.reset();
        awaitTask(service_.stop());
    }

    void recordSavedWhileTheServiceWasDownArrivesOnce() {
        // The request id is made once, before the body is built. The queued body, the list entry
        // and the database row all share it, and it is how they are matched below.
        RecordEntry record;
        record.category = u"餐饮"_s;
        record.amount = *Money::parse(u"23.4"_s);
        record.description = u"停机时记的"_s;
        record.date = QDateTime(QDate(2026, 12, 14), QTime(12, 5));
        record.isPosted = false;
        record.clientRequestId = newRecordRequestId();
        const Json body = recordSaveBody(kOfflineRecordsSyncE2ePhone, record);

        // The save road: no reply, so the body is queued with its request id and the record joins
        // the list without an id.
        awaitTask(service_.stop());
        // With the process stopped the call has to fail; otherwise the record would already be on
        // the service before the run.
        const ServiceResult failed = awaitTask(callService(ServiceMethod::post, kSave, body));
        QVERIFY(failed.isFailed());
        QVERIFY(awaitTask(OfflineCache::addRecord(body)));
        QList<RecordEntry> list{record};

        // Pending thresholds of this account go up with the run.
        ExpenseThresholds thresholds;
        thresholds.set(u"交通"_s, Money::fromYuan(250));
        thresholds.set(u"餐饮"_s, *Money::parse(u"999.5"_s));
        awaitTask(ThresholdSync::writeLocal(kOfflineRecordsSyncE2ePhone, thresholds));
        awaitTask(ThresholdSync::markPending(kOfflineRecordsSyncE2ePhone));

        // Started again on the address the client already has.
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        // Only recordSaved is set, so the run also has to cope with empty hooks. It holds a
        // reference to the list, which therefore has to outlive the run.
        OfflineRecordsSyncHooks hooks;
        hooks.recordSaved = [&list](const QString& requestId, qint64 id) {
            return assignSavedRecordId(list, requestId, id);
        };
        awaitTask(syncOfflineRecords(kOfflineRecordsSyncE2ePhone, *loginManager_, hooks, true));

        const QString requestId = *record.clientRequestId;
        QCOMPARE(
            service_.queryValue(u"SELECT COUNT(*) FROM records WHERE client_request_id = ?"_s, {requestId})
                .toInt(),
            1);
        // Checked before the id is dereferenced, then compared with the row's own id.
        QVERIFY(list[0].id.has_value());
        QCOMPARE(*list[0].id, recordColumn(u"id"_s, requestId).toLongLong());
        // Amounts are stored in millionths: 23.4 becomes 23,400,000.
        QCOMPARE(recordColumn(u"amount_micros"_s, requestId).toLongLong(), 23'400'000);
        QVERIFY(awaitTask(OfflineCache::getAll()).isEmpty());
        QCOMPARE(json::dump(thresholdsOnTheService()), u"{\"交通\":250.0,\"餐饮\":999.5}"_s);
        QVERIFY(!QFile::exists(ThresholdSync::pendingFlagPath(kOfflineRecordsSyncE2ePhone)));

        // Queued again (a second save of the same record whose reply was lost): still one record.
        QVERIFY(awaitTask(OfflineCache::addRecord(body)));
        // Run without hooks. The body has the same request id, so the service adds no second row,
        // yet the save counts as done and the entry leaves the queue.
        awaitTask(syncOfflineRecords(kOfflineRecordsSyncE2ePhone, *loginManager_, {}, false));
        QCOMPARE(
            service_.queryValue(u"SELECT COUNT(*) FROM records WHERE client_request_id = ?"_s, {requestId})
                .toInt(),
            1);
        QVERIFY(awaitTask(OfflineCache::getAll()).isEmpty());
    }

    // Starts four uploads before awaiting one of them, so they overlap. Each must report
    // confirmed, and the service must end with the values of the last.
    void thresholdsEndWithTheLatestValues() {
        std::vector<QCoro::Task<ThresholdUploadOutcome>> uploads;
        for (int yuan : {100, 200, 300, 400}) {
            ExpenseThresholds thresholds;
            thresholds.set(u"餐饮"_s, Money::fromYuan(yuan));
            // One more than the other category, so a mix of two uploads would show: 400 belongs
            // with 401.
            thresholds.set(u"日用"_s, Money::fromYuan(yuan + 1));
            uploads.push_back(ThresholdSync::upload(kOfflineRecordsSyncE2ePhone, thresholds));
        }
        for (QCoro::Task<ThresholdUploadOutcome>& upload : uploads)
            QCOMPARE(awaitTask(std::move(upload)), ThresholdUploadOutcome::confirmed);
        // The category stored by the test before is gone, so an upload replaces the whole set
        // instead of merging into it.
        QCOMPARE(json::dump(thresholdsOnTheService()), u"{\"餐饮\":400.0,\"日用\":401.0}"_s);
        QVERIFY(!QFile::exists(ThresholdSync::pendingFlagPath(kOfflineRecordsSyncE2ePhone)));
    }
};

MOSS_TEST(TestOfflineRecordsSyncE2e, e2e)
#include "test_offline_records_sync_e2e.moc"
