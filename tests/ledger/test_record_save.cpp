/*
 * Checks the saving of one new record, from the typed amount to the list after it. The network
 * tests register a fake reply on the save path, send a body through postRecordSave, compare the
 * outcome and then read the offline cache to see whether the body landed there. The amount rows
 * and the list rules need no request. The environment, the fake service and its settings are built
 * before a test and taken down in the opposite order.
 */
#include "core/foundation/net/http_service.h"
#include "core/foundation/offline/offline_cache.h"
#include "core/park/game_settlement_wire.h"
#include "core/record/record_save.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/fakes.h"
#include "support/metatypes.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QDir>
#include <QTest>

namespace {

const QString kRecordSaveSavePath = QStringLiteral("/mosstally/record/save");

// The request id goes into the JSON text without escaping, so it must hold no quote or backslash.
// The three decimals of the amount let the whole-body comparisons notice rounding on the way.
Json saveBody(const QString& requestId) {
    return json::parse(QStringLiteral(R"({"phone": "13800138000", "category": "餐饮", "amount": 12.345,
        "description": "午饭", "is_expense": true, "is_posted": true, "record_date": "2026-12-10",
        "record_time": "09:30", "client_request_id": "%1", "ledger": "私人"})")
                           .arg(requestId)
                           .toUtf8())
        .value();
}

// Date and amount are fixed, so two calls with the same category and id give equal entries and a
// test can build its expected entry afresh. The request id follows the category: 午饭 gives
// "rec-午饭".
RecordEntry recordSaveEntry(const QString& category, std::optional<qint64> id = std::nullopt) {
    RecordEntry e;
    e.id = id;
    e.category = category;
    e.amount = Money::fromYuan(8);
    e.date = QDateTime(QDate(2026, 12, 10), QTime(9, 30));
    e.clientRequestId = QStringLiteral("rec-") + category;
    return e;
}

}  // namespace

// One save of a new record: the amount check, the reading of the reply, the offline queue when no
// readable reply comes (and what happens when the queue cannot store it), and the list after it.
class TestRecordSave : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> environment_;
    std::unique_ptr<FakeService> service_;
    std::unique_ptr<FakeServiceSettings> settings_;

    QList<Json> queued() {
        QList<Json> payloads;
        for (const Json& entry : awaitTask(OfflineCache::getAll()))
            payloads.append(OfflineCache::payloadOf(entry));
        return payloads;
    }

private slots:
    // Qt Test calls this before each data row too, so a row starts with a new service that knows
    // no replies or requests of the row before.
    void init() {
        environment_.emplace();
        HttpService::accessTokenProvider = [] { return QStringLiteral("token-1"); };
        service_ = std::make_unique<FakeService>();
        settings_ = std::make_unique<FakeServiceSettings>(*service_);
    }
    // settings_ was built on *service_ and so has to go before it; the environment was there
    // before both and goes last.
    void cleanup() {
        settings_.reset();
        service_.reset();
        environment_.reset();
    }

    // A row expects either an error or an amount and leaves the other empty. Blank text is asked
    // for an amount, while text that is there but unusable is asked for a valid one.
    void amountCheck_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("amount");
        QTest::newRow("empty") << ""
                               << "请输入金额"
                               << "";
        QTest::newRow("blank") << "   "
                               << "请输入金额"
                               << "";
        QTest::newRow("zero") << "0"
                              << "请输入有效金额"
                              << "";
        QTest::newRow("negative") << "-3"
                                  << "请输入有效金额"
                                  << "";
        QTest::newRow("letters") << "abc"
                                 << "请输入有效金额"
                                 << "";
        QTest::newRow("exponent") << "1e3"
                                  << "请输入有效金额"
                                  << "";
        QTest::newRow("plus sign") << "+3"
                                   << "请输入有效金额"
                                   << "";
        QTest::newRow("grouping") << "1,000"
                                  << "请输入有效金额"
                                  << "";
        QTest::newRow("two points") << "1.2.3"
                                    << "请输入有效金额"
                                    << "";
        QTest::newRow("below a millionth") << "0.0000001"
                                           << "请输入有效金额"
                                           << "";
        QTest::newRow("thirteen digits") << "1234567890123"
                                         << "请输入有效金额"
                                         << "";
        // From here on the text is accepted and the last column is its normal form: 12.345 keeps
        // its third decimal, the spaces around 8 go, .5 gains a zero and 3. loses its point.
        QTest::newRow("three decimals") << "12.345"
                                        << ""
                                        << "12.345";
        QTest::newRow("padded") << " 8 "
                                << ""
                                << "8";
        QTest::newRow("leading point") << ".5"
                                       << ""
                                       << "0.5";
        QTest::newRow("trailing point") << "3."
                                        << ""
                                        << "3";
    }
    void amountCheck() {
        QFETCH(QString, text);
        QFETCH(QString, error);
        QFETCH(QString, amount);
        const RecordAmountCheck check = checkRecordAmount(text);
        QCOMPARE(check.error, error);
        // A missing amount becomes an empty string, so one text column serves accepted and refused
        // rows alike.
        QCOMPARE(check.amount ? check.amount->toDecimalText() : QString(), amount);
    }

    // Replies that came as an envelope are read, never queued.
    void answeredReplies_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<std::optional<qint64>>("id");
        // The code is -1 for a saved record, although its reply said 1000, and also for a refusal
        // that came without a code. It does not tell the two apart, so ok has to be read first.
        QTest::addColumn<qint64>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("gamification");
        const std::optional<qint64> none;
        QTest::newRow("saved with a park result")
            << FakeReply::envelope(1000, Json::parse(R"({"id": 41, "gamification": {"xp_gained": 10}})"))
            << true << std::optional<qint64>(41) << qint64(-1) << "" << false << R"({"xp_gained":10})";
        QTest::newRow("park result at the top level")
            << FakeReply::json(
                   Json::parse(R"({"code": 1000, "data": {"id": 42}, "gamification": {"level_up": true}})"))
            << true << std::optional<qint64>(42) << qint64(-1) << "" << false << R"({"level_up":true})";
        // An empty object inside data counts as present, so the 5 points at the top level must not
        // be used as a fallback.
        QTest::newRow("data's empty result wins over the top level")
            << FakeReply::json(Json::parse(
                   R"({"code": 1000, "data": {"id": 43, "gamification": {}}, "gamification": {"xp_gained": 5}})"))
            << true << std::optional<qint64>(43) << qint64(-1) << "" << false << "{}";
        // A park result of the wrong type is treated as none and does not spoil the save: id 44
        // still comes back. An id of the wrong type is handled differently and sends the body to
        // the queue.
        QTest::newRow("park result that is no object")
            << FakeReply::envelope(1000, Json::parse(R"({"id": 44, "gamification": [1]})")) << true
            << std::optional<qint64>(44) << qint64(-1) << "" << false << "{}";
        QTest::newRow("saved without an id")
            << FakeReply::envelope(1000, nullptr) << true << none << qint64(-1) << "" << false << "{}";
        // The code decides and not the flag: with code 0 this is a refusal, even though success is
        // true.
        QTest::newRow("success flag without code 1000")
            << FakeReply::json(Json::parse(R"({"code": 0, "success": true, "message": "x"})")) << false
            << none << qint64(0) << "x" << false << "{}";
        QTest::newRow("refused") << FakeReply::envelope(3301, nullptr, QStringLiteral("  记账失败  "))
                                 << false << none << qint64(3301) << "记账失败" << false << "{}";
        // Status 500 does not make a reply unreadable. Its body is an envelope, so the save is
        // refused and not queued, whereas the 502 page in the next test has no envelope and is
        // queued.
        QTest::newRow("refused without a message") << FakeReply::envelope(5001, nullptr, QString(), 500)
                                                   << false << none << qint64(5001) << "" << false << "{}";
        QTest::newRow("refused without a code")
            << FakeReply::json(Json::parse(R"({"success": false, "message": "忙"})")) << false << none
            << qint64(-1) << "忙" << false << "{}";
        QTest::newRow("read-only ledger") << FakeReply::envelope(2310, nullptr, QStringLiteral("只读"), 403)
                                          << false << none << qint64(2310) << "只读" << true << "{}";
    }
    void answeredReplies() {
        QFETCH(FakeReply, reply);
        QFETCH(bool, ok);
        QFETCH(std::optional<qint64>, id);
        QFETCH(qint64, code);
        QFETCH(QString, message);
        QFETCH(bool, readOnly);
        QFETCH(QString, gamification);
        service_->on("POST", kRecordSaveSavePath, reply);
        const Json body = saveBody(QStringLiteral("rec-a"));
        const RecordSaveOutcome outcome = awaitTask(postRecordSave(body));
        QCOMPARE(outcome.ok, ok);
        QCOMPARE(outcome.id, id);
        QCOMPARE(outcome.code, code);
        QCOMPARE(outcome.message, message);
        QCOMPARE(outcome.readOnlyRejected, readOnly);
        // The expected side passes through nonEmptyGameSettlement as well, so a "{}" row expects
        // whatever that helper makes of an empty result.
        QCOMPARE(outcome.gamification, nonEmptyGameSettlement(Json::parse(gamification.toStdString())));
        QVERIFY(!outcome.queuedOffline && !outcome.queueFailed);
        // Sent once, as given.
        QCOMPARE(service_->requestsTo(kRecordSaveSavePath).size(), 1);
        QCOMPARE(service_->requestsTo(kRecordSaveSavePath).first().json(), body);
        QVERIFY(queued().isEmpty());
    }

    // No readable reply: the body goes to the queue unchanged, with its request id.
    void unreadableRepliesAreQueued_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::newRow("dropped connection") << FakeReply::dropped();
        QTest::newRow("a gateway's page") << FakeReply::raw("<html>502 Bad Gateway</html>", "text/html", 502);
        QTest::newRow("a list") << FakeReply::json(Json::array());
        // This row and those after it are valid JSON with one value of the wrong type. The reply
        // then fails as a whole: "41" is not converted, 41.5 is not cut to 41, and the body is
        // queued as if no reply had come.
        QTest::newRow("code as text")
            << FakeReply::json(Json::parse(R"({"code": "1000", "data": {"id": 1}})"));
        QTest::newRow("data as a list") << FakeReply::envelope(1000, Json::array({1}));
        QTest::newRow("id as text") << FakeReply::envelope(1000, Json::parse(R"({"id": "41"})"));
        QTest::newRow("fractional id") << FakeReply::envelope(1000, Json::parse(R"({"id": 41.5})"));
    }
    void unreadableRepliesAreQueued() {
        QFETCH(FakeReply, reply);
        service_->on("POST", kRecordSaveSavePath, reply);
        const Json body = saveBody(QStringLiteral("rec-b"));
        const RecordSaveOutcome outcome = awaitTask(postRecordSave(body));
        QVERIFY(outcome.queuedOffline);
        QVERIFY(!outcome.ok && !outcome.queueFailed && !outcome.readOnlyRejected);
        // Nothing of a half-readable reply may reach the outcome. The code stays -1 even in the
        // rows whose envelope said 1000.
        QCOMPARE(outcome.id, std::nullopt);
        QCOMPARE(outcome.code, qint64(-1));
        QCOMPARE(outcome.message, QString());
        QCOMPARE(queued(), QList<Json>{body});
    }

    // Two failures follow each other: the dropped reply sends the body to the queue, and the queue
    // cannot write it. queueFailed then takes the place of queuedOffline, and joinsList() is false
    // because the record is kept nowhere.
    void aSaveTheQueueCannotStoreIsReportedAsSuch() {
        service_->on("POST", kRecordSaveSavePath, FakeReply::dropped());
        // A folder where the queue file should be: nothing can be written there.
        QVERIFY(QDir().mkpath(OfflineCache::filePath()));
        // Has to exist before the save starts, since the line looked for below is logged while the
        // save runs.
        LogCapture log;
        const RecordSaveOutcome outcome = awaitTask(postRecordSave(saveBody(QStringLiteral("rec-c"))));
        QVERIFY(outcome.queueFailed);
        QVERIFY(!outcome.queuedOffline && !outcome.joinsList());
        QVERIFY(!log.linesContaining(QStringLiteral("离线缓存写入失败")).isEmpty());
    }

    // Calls entriesAfterSave with outcomes filled in by hand, so no request is made. A record that
    // joins the list goes to its end, after the entry with id 1.
    void theListAfterASave() {
        const QList<RecordEntry> before{recordSaveEntry(QStringLiteral("早饭"), 1)};
        RecordSaveOutcome saved;
        saved.ok = true;
        saved.id = 9;
        RecordEntry withId = recordSaveEntry(QStringLiteral("午饭"));
        withId.id = 9;
        QCOMPARE(entriesAfterSave(before, recordSaveEntry(QStringLiteral("午饭")), saved),
                 (QList<RecordEntry>{before[0], withId}));

        // Saved without an id, or queued: the record as built, its request id kept.
        RecordSaveOutcome savedWithoutId;
        savedWithoutId.ok = true;
        RecordSaveOutcome queuedOffline;
        queuedOffline.queuedOffline = true;
        for (const RecordSaveOutcome& outcome : {savedWithoutId, queuedOffline}) {
            const QList<RecordEntry> after =
                entriesAfterSave(before, recordSaveEntry(QStringLiteral("午饭")), outcome);
            QCOMPARE(after, (QList<RecordEntry>{before[0], recordSaveEntry(QStringLiteral("午饭"))}));
            // Compared by itself, so the test does not depend on whether == on two entries looks
            // at the request id.
            QCOMPARE(after.last().clientRequestId, QStringLiteral("rec-午饭"));
        }

        // These three outcomes each set a single field and leave ok and queuedOffline at their
        // defaults. None of them may add the record, so the list must come back with its one old
        // entry.
        RecordSaveOutcome refused;
        refused.code = 3301;
        RecordSaveOutcome lost;
        lost.queueFailed = true;
        RecordSaveOutcome readOnly;
        readOnly.readOnlyRejected = true;
        for (const RecordSaveOutcome& outcome : {refused, lost, readOnly})
            QCOMPARE(entriesAfterSave(before, recordSaveEntry(QStringLiteral("午饭")), outcome), before);
    }
};

MOSS_TEST(TestRecordSave, unit)
#include "test_record_save.moc"
