/*
 * Checks the local files, uploads and log lines of ThresholdSync against a scripted service. Each
 * test gets a fresh environment, log capture, service and settings, and may replace the scripted
 * reply before it starts an upload. The calls are coroutines: many tests run each one to its end
 * with awaitTask, while the ordering tests start several and await them afterwards. Results are
 * read from outside, through the files on disk, the recorded requests and the captured log. A map
 * goes from writeLocal into the file, and syncToServer sends it from there only while the flag
 * file exists.
 */
#include "core/foundation/security/encrypted_local_store.h"
#include "core/threshold/threshold_sync.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/fakes.h"
#include "support/metatypes.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kThresholdSyncPhone = u"13800138000"_s;
const QString kThresholdSyncOtherPhone = u"13900139000"_s;
const QString kThresholdSyncSave = u"/mosstally/threshold/save"_s;
// Both texts are looked up in the captured log, so they have to match the logged wording exactly,
// the emoji included.
const QString kSyncFailed = u"📦 阈值同步失败：网络不可用，稍后重试"_s;
const QString kSyncDone = u"📦 阈值同步成功：已上传至服务器"_s;

ExpenseThresholds thresholdSyncMapOf(std::initializer_list<std::pair<QString, qint64>> values) {
    ExpenseThresholds thresholds;
    for (const auto& [category, yuan] : values) thresholds.set(category, Money::fromYuan(yuan));
    return thresholds;
}

// The flag is the mere existence of the file; its content plays no part. Asking the disk shows
// what a later run would find.
bool pending(const QString& phone) {
    return QFile::exists(ThresholdSync::pendingFlagPath(phone));
}

// Puts raw bytes in place of the file, past writeLocal and its sealing, so a test can plant
// damaged content. A failed write ends the run by qFatal, because a QVERIFY in a helper would only
// return from the helper and let the test go on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

}  // namespace

// Needed before the outcome can be a column of a data table. The macro has to stand at global
// scope, so it comes after the unnamed namespace is closed.
Q_DECLARE_METATYPE(ThresholdUploadOutcome)

// The two local files of each account and the upload line of thresholds, against a scripted
// service: one upload in flight with the latest values winning, the flag cleared only by a
// confirmed save, and the pending upload of the periodic run.
class TestThresholdSync : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> environment_;
    std::optional<LogCapture> log_;
    std::optional<FakeService> service_;
    // Built from *service_, so it is created after the service and destroyed before it.
    std::optional<FakeServiceSettings> settings_;

    // The maps are in the order the requests are listed, which lets a test compare both what was
    // sent and in which sequence.
    QList<Json> savedMaps() const {
        QList<Json> maps;
        for (const FakeRequest& request : service_->requestsTo(kThresholdSyncSave))
            maps << request.json()["thresholds"];
        return maps;
    }

private slots:
    // Qt Test runs this before each test function and again before each data row, so no flag, file
    // or request of one row reaches the next.
    void init() {
        environment_.emplace();
        log_.emplace(LogLevel::info);
        service_.emplace();
        settings_.emplace(*service_);
        // The default reply is a confirmed save. A test that needs another outcome calls on()
        // again for the same path.
        service_->on("POST", kThresholdSyncSave, FakeReply::envelope(1000));
    }
    // Takes things down in the reverse order of init, so nothing outlives what it was built on.
    void cleanup() {
        settings_.reset();
        service_.reset();
        log_.reset();
        environment_.reset();
    }

    void filesAreNamedByThePhonesDigitsOnly() {
        // The directory is taken from the path of an ordinary phone, so the last check asks that
        // an odd phone lands in the same place. There "../../13800/138000" loses its dots and
        // slashes and leaves 13800138000.
        const QString documents =
            QFileInfo(ThresholdSync::thresholdsFilePath(kThresholdSyncPhone)).absolutePath();
        QCOMPARE(QFileInfo(ThresholdSync::thresholdsFilePath(kThresholdSyncPhone)).fileName(),
                 u"expense_thresholds_13800138000.json"_s);
        QCOMPARE(QFileInfo(ThresholdSync::pendingFlagPath(kThresholdSyncPhone)).fileName(),
                 u"thresholds_pending_13800138000.flag"_s);
        // Whatever a phone holds, its files stay in the documents directory.
        QCOMPARE(ThresholdSync::thresholdsFilePath(u"../../13800/138000"_s),
                 documents + u"/expense_thresholds_13800138000.json"_s);
    }

    // Reads the second account before anything is written for it: the answer must be nullopt, not
    // the first account's map. After both writes each account must still read its own value, 10
    // and 20.
    void accountsNeverShareThresholds() {
        awaitTask(ThresholdSync::writeLocal(kThresholdSyncPhone, thresholdSyncMapOf({{u"餐饮"_s, 10}})));
        QCOMPARE(awaitTask(ThresholdSync::readLocal(kThresholdSyncOtherPhone)), std::nullopt);
        awaitTask(ThresholdSync::writeLocal(kThresholdSyncOtherPhone, thresholdSyncMapOf({{u"餐饮"_s, 20}})));
        QCOMPARE(awaitTask(ThresholdSync::readLocal(kThresholdSyncPhone)),
                 std::optional(thresholdSyncMapOf({{u"餐饮"_s, 10}})));
        QCOMPARE(awaitTask(ThresholdSync::readLocal(kThresholdSyncOtherPhone)),
                 std::optional(thresholdSyncMapOf({{u"餐饮"_s, 20}})));

        // A lost reply leaves the first account's flag standing, which gives something to tell
        // apart: the second account must have no flag.
        service_->on("POST", kThresholdSyncSave, FakeReply::dropped());
        awaitTask(ThresholdSync::upload(kThresholdSyncPhone, thresholdSyncMapOf({{u"餐饮"_s, 10}})));
        QVERIFY(pending(kThresholdSyncPhone));
        QVERIFY(!pending(kThresholdSyncOtherPhone));
        // Nothing is kept for an empty phone.
        awaitTask(ThresholdSync::writeLocal(QString(), thresholdSyncMapOf({{u"餐饮"_s, 30}})));
        QVERIFY(!QFile::exists(ThresholdSync::thresholdsFilePath(QString())));
    }

    void localFileIsTheSealedEnvelopeWrittenInCallOrder() {
        // Both writes are started before either is awaited. If they could overtake each other, the
        // file might end with the first map.
        QCoro::Task<> first =
            ThresholdSync::writeLocal(kThresholdSyncPhone, thresholdSyncMapOf({{u"餐饮"_s, 1}}));
        QCoro::Task<> second = ThresholdSync::writeLocal(
            kThresholdSyncPhone, thresholdSyncMapOf({{u"餐饮"_s, 2}, {u"交通"_s, 3}}));
        awaitTask(std::move(first));
        awaitTask(std::move(second));
        QFile file(ThresholdSync::thresholdsFilePath(kThresholdSyncPhone));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        // The key belongs to the envelope, so finding it shows that the map was not written as
        // plain JSON.
        QVERIFY(text.contains(u"\"data_b64\""_s));
        const std::optional<Json> inner = awaitTask(EncryptedLocalStore::decode(text));
        // Compared as text, so the order counts too: the categories stand in the order they were
        // set. Only the second map is left, with nothing merged from the first.
        QCOMPARE(json::dump(*inner), u"{\"餐饮\":2.0,\"交通\":3.0}"_s);
    }

    void latestValuesWinAndOnlyOneSaveIsInFlight() {
        // The first reply is held; were the next save sent at once, its reply could come first and
        // the older map would be the one left on the service.
        service_->on("POST", kThresholdSyncSave, [this](const FakeRequest&) {
            // The request being answered is already in the list, so the first one sees a size of 1
            // and is held; later ones are answered at once.
            return service_->requestsTo(kThresholdSyncSave).size() == 1
                       ? FakeReply::envelope(1000).held(u"first"_s)
                       : FakeReply::envelope(1000);
        });
        QCoro::Task<ThresholdUploadOutcome> first =
            ThresholdSync::upload(kThresholdSyncPhone, thresholdSyncMapOf({{u"餐饮"_s, 1}}));
        // Waits until the service really holds the first reply. Only then is it certain that the
        // next two calls meet an upload in flight.
        QTRY_COMPARE(service_->heldCount(u"first"_s), 1);
        QVERIFY(pending(kThresholdSyncPhone));
        QCoro::Task<ThresholdUploadOutcome> second =
            ThresholdSync::upload(kThresholdSyncPhone, thresholdSyncMapOf({{u"餐饮"_s, 2}}));
        QCoro::Task<ThresholdUploadOutcome> third =
            ThresholdSync::upload(kThresholdSyncPhone, thresholdSyncMapOf({{u"餐饮"_s, 3}}));
        // That nothing was sent cannot be waited for, so the event loop gets twenty turns in which
        // a second save, if sent too early, would show up.
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        QCOMPARE(service_->requestsTo(kThresholdSyncSave).size(), 1);
        QCOMPARE(service_->release(u"first"_s), 1);
        QCOMPARE(awaitTask(std::move(first)), ThresholdUploadOutcome::confirmed);
        // The second call's own map never goes out, yet it reports confirmed: it shares the
        // outcome of the save that carried the newer values.
        QCOMPARE(awaitTask(std::move(second)), ThresholdUploadOutcome::confirmed);
        QCOMPARE(awaitTask(std::move(third)), ThresholdUploadOutcome::confirmed);

        // The second map was replaced before it went; the third went after the first's reply.
        QCOMPARE(savedMaps(),
                 QList<Json>({Json::parse(R"({"餐饮": 1.0})"), Json::parse(R"({"餐饮": 3.0})")}));
        QCOMPARE(service_->requestsTo(kThresholdSyncSave).size(), 2);
        QCOMPARE(service_->requestsTo(kThresholdSyncSave).last().json()["phone"], Json("13800138000"));
        QVERIFY(!pending(kThresholdSyncPhone));
    }

    // Only HTTP 200 together with code 1000 confirms. Each half is also tried alone: 1000 under
    // HTTP 500, and a 200 whose body has no code. An answer of any other kind is refused; noReply
    // is kept for a dropped connection.
    void flagIsClearedOnlyByAConfirmedSave_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<ThresholdUploadOutcome>("outcome");
        QTest::newRow("200 with 1000") << FakeReply::envelope(1000) << ThresholdUploadOutcome::confirmed;
        QTest::newRow("200 with a refusal") << FakeReply::envelope(2003) << ThresholdUploadOutcome::refused;
        QTest::newRow("500") << FakeReply::envelope(5001, nullptr, QString(), 500)
                             << ThresholdUploadOutcome::refused;
        QTest::newRow("1000 with HTTP 500")
            << FakeReply::envelope(1000, nullptr, QString(), 500) << ThresholdUploadOutcome::refused;
        QTest::newRow("success without code")
            << FakeReply::json({{"success", true}}) << ThresholdUploadOutcome::refused;
        QTest::newRow("not JSON") << FakeReply::raw("<html>", "text/html") << ThresholdUploadOutcome::refused;
        QTest::newRow("dropped") << FakeReply::dropped() << ThresholdUploadOutcome::noReply;
    }
    void flagIsClearedOnlyByAConfirmedSave() {
        QFETCH(FakeReply, reply);
        QFETCH(ThresholdUploadOutcome, outcome);
        service_->on("POST", kThresholdSyncSave, reply);
        QCOMPARE(awaitTask(ThresholdSync::upload(kThresholdSyncPhone, thresholdSyncMapOf({{u"餐饮"_s, 1}}))),
                 outcome);
        QCOMPARE(pending(kThresholdSyncPhone), outcome != ThresholdUploadOutcome::confirmed);
    }

    void syncUploadsThePendingFile() {
        awaitTask(ThresholdSync::writeLocal(kThresholdSyncPhone,
                                            thresholdSyncMapOf({{u"交通"_s, 300}, {u"餐饮"_s, 1200}})));
        // The flag is set by hand because writeLocal does not raise it, as the next test shows.
        awaitTask(ThresholdSync::markPending(kThresholdSyncPhone));
        awaitTask(ThresholdSync::syncToServer(kThresholdSyncPhone));
        QCOMPARE(savedMaps(), QList<Json>({Json::parse(R"({"交通": 300.0, "餐饮": 1200.0})")}));
        QVERIFY(!pending(kThresholdSyncPhone));
        QCOMPARE(log_->linesContaining(kSyncDone).size(), 1);
    }

    void syncSendsNothingWithoutTheFlag() {
        awaitTask(ThresholdSync::writeLocal(kThresholdSyncPhone, thresholdSyncMapOf({{u"餐饮"_s, 1}})));
        awaitTask(ThresholdSync::syncToServer(kThresholdSyncPhone));
        awaitTask(ThresholdSync::syncToServer(QString()));
        QCOMPARE(service_->countOf("POST", kThresholdSyncSave), 0);
    }

    // With no map to send, a flag left standing would call for the same fruitless upload on each
    // run. An empty optional means that no file is written at all.
    void syncWithoutAUsableFileOnlyClearsTheFlag_data() {
        QTest::addColumn<std::optional<QByteArray>>("file");
        QTest::newRow("missing") << std::optional<QByteArray>();
        QTest::newRow("blank") << std::optional<QByteArray>("  \n");
        QTest::newRow("a list") << std::optional<QByteArray>("[1, 2]");
    }
    void syncWithoutAUsableFileOnlyClearsTheFlag() {
        QFETCH(std::optional<QByteArray>, file);
        if (file) writeFile(ThresholdSync::thresholdsFilePath(kThresholdSyncPhone), *file);
        awaitTask(ThresholdSync::markPending(kThresholdSyncPhone));
        awaitTask(ThresholdSync::syncToServer(kThresholdSyncPhone));
        QVERIFY(!pending(kThresholdSyncPhone));
        QCOMPARE(service_->countOf("POST", kThresholdSyncSave), 0);
    }

    // Here the flag must survive. The first two rows fail while the file is being read, the last
    // two after a request went out.
    void syncKeepsTheFlagWhenItCannotUpload_data() {
        QTest::addColumn<QString>("failure");
        QTest::newRow("tampered file") << u"tampered"_s;
        QTest::newRow("text value") << u"text"_s;
        QTest::newRow("no reply") << u"dropped"_s;
        QTest::newRow("refused") << u"refused"_s;
    }
    void syncKeepsTheFlagWhenItCannotUpload() {
        QFETCH(QString, failure);
        awaitTask(ThresholdSync::writeLocal(kThresholdSyncPhone, thresholdSyncMapOf({{u"餐饮"_s, 1}})));
        if (failure == u"tampered") {
            QFile file(ThresholdSync::thresholdsFilePath(kThresholdSyncPhone));
            QVERIFY(file.open(QIODevice::ReadOnly));
            Json envelope = *json::parse(file.readAll());
            // Closed before writeFile opens the same path again for writing.
            file.close();
            // Only the cmac field is changed; the envelope stays well-formed JSON, so the failure
            // comes from the check and not from parsing.
            envelope["cmac"] = std::string(32, '0');
            writeFile(ThresholdSync::thresholdsFilePath(kThresholdSyncPhone), json::dumpBytes(envelope));
        } else if (failure == u"text") {
            // The amount is a JSON string instead of a number. Unlike the list in the test above,
            // this is a map, and it must not be given up.
            writeFile(ThresholdSync::thresholdsFilePath(kThresholdSyncPhone), R"({"餐饮": "1500"})");
        } else if (failure == u"dropped") {
            service_->on("POST", kThresholdSyncSave, FakeReply::dropped());
        } else {
            service_->on("POST", kThresholdSyncSave, FakeReply::envelope(2003, nullptr, QString(), 400));
        }
        awaitTask(ThresholdSync::markPending(kThresholdSyncPhone));
        awaitTask(ThresholdSync::syncToServer(kThresholdSyncPhone));
        QVERIFY(pending(kThresholdSyncPhone));
        // An unreadable file must stop the sync before any request. In the other two cases exactly
        // one request is expected, so a single run does not try again.
        const bool sent = failure == u"dropped" || failure == u"refused";
        QCOMPARE(service_->countOf("POST", kThresholdSyncSave), sent ? 1 : 0);
        // A refusal is no failure of the network: nothing is logged for it.
        QCOMPARE(log_->linesContaining(kSyncFailed).size(), failure == u"refused" ? 0 : 1);
        QCOMPARE(log_->linesContaining(kSyncDone).size(), 0);
    }
};

// Q_OBJECT stands in a source file here, so the moc file has to be included below it.
MOSS_TEST(TestThresholdSync, unit)
#include "test_threshold_sync.moc"
