/*
 * Runs the reading, the missing-items message and the saving of a ledger's business details
 * against a fake service, with the clock held at 1 May 2026. Each test registers the reply it
 * needs before it starts the task and waits for the result through awaitTask. A fetch or save
 * reports failure in the returned info, with ok false and a message, and the missing-items message
 * is built on top of such a read. The init and cleanup slots give each test a fresh service, log
 * and clock override.
 */
#include "base/seam.h"
#include "core/ledger/ledger_business_info.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/fakes.h"
#include "support/metatypes.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

const QString kLedgerBusinessInfoPhone = QStringLiteral("13800138000");
const QString kLedgerBusinessInfoListPath = QStringLiteral("/mosstally/ledger/list/13800138000");
const QString kLedgerBusinessInfoSavePath = QStringLiteral("/mosstally/ledger/business-info");
// Expected both when no reply arrives and when a reply to the read cannot be used as a ledger
// list.
const QString kNetwork = QStringLiteral("网络连接失败，请检查网络后重试");
// Follows the cause in the missing-items message when the entry could not be read or found. The
// plain fetch returns the cause without it.
const QString kCheckAgain = QStringLiteral(
    "；请稍后重试，或先到「个人中心 → 服务 → 账本」核对本账本的个体户名称、经营地址与开业年份");

// The full sentence around the joined names of the missing items.
QString missingText(const QString& items) {
    return QStringLiteral("本账本还没有填写") + items +
           QStringLiteral("。请先到「个人中心 → 服务 → 账本」完善本账本信息，再回来建账。");
}

}  // namespace

// A business ledger's name, address and opening year: read from the ledger list, the message
// about what is missing, and the checked save.
class TestLedgerBusinessInfo : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> environment_;
    std::optional<LogCapture> log_;
    std::unique_ptr<FakeService> service_;
    std::unique_ptr<FakeServiceSettings> settings_;
    // Makes 2026 the latest opening year that can be saved, so the year rows below do not depend
    // on the day the tests run.
    FakeClock clock_{QDateTime(QDate(2026, 5, 1), QTime(10, 0))};
    std::optional<ScopedOverride<Clock>> useClock_;

    void listReplies(const char* data) {
        // Calls value() on the parse result, so data has to be valid JSON.
        service_->on("GET", kLedgerBusinessInfoListPath,
                     FakeReply::envelope(1000, json::parse(QByteArray(data)).value()));
    }

private slots:
    void init() {
        environment_.emplace();
        log_.emplace(LogLevel::info);
        service_ = std::make_unique<FakeService>();
        // Built on the service, so it is created after it here and reset before it in cleanup.
        settings_ = std::make_unique<FakeServiceSettings>(*service_);
        useClock_.emplace(clock_);
    }
    void cleanup() {
        useClock_.reset();
        settings_.reset();
        service_.reset();
        log_.reset();
        environment_.reset();
    }

    void readsTheEntryOfTheId() {
        // The list mixes what the reader must cope with: an entry with another id, one that is no
        // object, and the wanted one with its id and year sent as text. The blanks around the name
        // are trimmed away.
        listReplies(R"([{"id":3,"name":"个体户"},"junk",{"id":"12","name":"店","entity_name":" 某某百货 ",)"
                    R"("address":"某某路 1 号","open_year":"2015"}])");
        const LedgerBusinessInfo info = awaitTask(fetchLedgerBusinessInfo(kLedgerBusinessInfoPhone, 12));
        QVERIFY(info.ok);
        QCOMPARE(info.entityName, QStringLiteral("某某百货"));
        QCOMPARE(info.address, QStringLiteral("某某路 1 号"));
        QCOMPARE(info.openYear, qint64(2015));
        QVERIFY(info.complete());
        // nullopt says that nothing is missing.
        QCOMPARE(awaitTask(ledgerBusinessInfoMissingMessage(kLedgerBusinessInfoPhone, 12)),
                 std::optional<QString>());
    }

    void missingMessage_data() {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QString>("message");
        // A null year counts as not filled in.
        QTest::newRow("year null") << QByteArray(
                                          R"({"id":12,"entity_name":"甲","address":"乙","open_year":null})")
                                   << missingText(QStringLiteral("开业年份"));
        // A name of one blank and an empty address are both missing; the valid year is not
        // mentioned.
        QTest::newRow("two missing") << QByteArray(
                                            R"({"id":12,"entity_name":" ","address":"","open_year":2020})")
                                     << missingText(QStringLiteral("个体户名称与经营地址"));
        // Absent keys count as missing too, and so does a year of 0.
        QTest::newRow("all missing") << QByteArray(R"({"id":12,"open_year":0})")
                                     << missingText(QStringLiteral("个体户名称、经营地址与开业年份"));
        // The entry is complete but belongs to ledger 13, so the answer is that ledger 12 was not
        // found and not a list of missing items.
        QTest::newRow("another id") << QByteArray(
                                           R"({"id":13,"entity_name":"甲","address":"乙","open_year":2020})")
                                    << QStringLiteral("账本不存在或已删除") + kCheckAgain;
    }
    void missingMessage() {
        QFETCH(QByteArray, entry);
        QFETCH(QString, message);
        service_->on("GET", kLedgerBusinessInfoListPath,
                     FakeReply::envelope(1000, Json::array({json::parse(entry).value()})));
        QCOMPARE(awaitTask(ledgerBusinessInfoMissingMessage(kLedgerBusinessInfoPhone, 12)),
                 std::optional<QString>(message));
    }

    void failedReads_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("message");
        // A proper reply with another code is an answer from the service and is not logged. A lost
        // reply or one of the wrong shape is logged, and both give the same network message.
        QTest::addColumn<bool>("logged");
        QTest::newRow("another code") << FakeReply::envelope(3507) << "账本信息读取失败，请稍后重试" << false;
        QTest::newRow("not JSON") << FakeReply::raw("<html>", "text/html") << kNetwork << true;
        QTest::newRow("data not a list") << FakeReply::envelope(1000, Json::object()) << kNetwork << true;
        QTest::newRow("dropped") << FakeReply::dropped() << kNetwork << true;
    }
    void failedReads() {
        QFETCH(FakeReply, reply);
        QFETCH(QString, message);
        QFETCH(bool, logged);
        service_->on("GET", kLedgerBusinessInfoListPath, reply);
        const LedgerBusinessInfo info = awaitTask(fetchLedgerBusinessInfo(kLedgerBusinessInfoPhone, 12));
        QVERIFY(!info.ok);
        QCOMPARE(info.message, message);
        QCOMPARE(info.openYear, qint64(0));
        // Counted before the next call, which may read the list and log a second time.
        QCOMPARE(log_->linesContaining(QStringLiteral("读取账本个体户名称与经营地址失败")).size(),
                 logged ? 1 : 0);
        // The same cause comes back here with the advice to check again added to it.
        QCOMPARE(awaitTask(ledgerBusinessInfoMissingMessage(kLedgerBusinessInfoPhone, 12)),
                 std::optional<QString>(message + kCheckAgain));
    }

    // The checks run in their order before anything is sent: the lengths come last.
    void refusedBeforeSending_data() {
        QTest::addColumn<QString>("entityName");
        QTest::addColumn<QString>("address");
        QTest::addColumn<qint64>("year");
        QTest::addColumn<QString>("message");
        // One character over the limit of 50.
        const QString longName = QString(51, QChar(u'店'));
        QTest::newRow("blank name") << "  "
                                    << "路" << qint64(2020) << "请填写个体户名称";
        // The name is too long as well, but the missing address is reported first, which shows
        // that lengths are checked later.
        QTest::newRow("long name, no address") << longName << " " << qint64(2020) << "请填写经营地址";
        QTest::newRow("long name, bad year") << longName << "路" << qint64(1899) << "开业年份不合法";
        // The fake clock stands in 2026, so 2027 is still in the future.
        QTest::newRow("next year") << "店"
                                   << "路" << qint64(2027) << "开业年份不合法";
        QTest::newRow("name of 51") << longName << "路" << qint64(2020) << "个体户名称不能超过 50 字";
        QTest::newRow("address of 101")
            << "店" << QString(101, QChar(u'路')) << qint64(2020) << "经营地址不能超过 100 字";
    }
    void refusedBeforeSending() {
        QFETCH(QString, entityName);
        QFETCH(QString, address);
        QFETCH(qint64, year);
        QFETCH(QString, message);
        const LedgerBusinessInfo info =
            awaitTask(saveLedgerBusinessInfo(kLedgerBusinessInfoPhone, 12, entityName, address, year));
        QVERIFY(!info.ok);
        QCOMPARE(info.message, message);
        // The refusal has to come before the request, so no POST may have reached the service.
        QCOMPARE(service_->countOf("POST", kLedgerBusinessInfoSavePath), 0);
    }

    void savesTrimmedTexts() {
        service_->on("POST", kLedgerBusinessInfoSavePath, FakeReply::envelope(1000));
        // The address has 101 characters with its trailing blank and 100 without it. It passes
        // only because the text is trimmed before its length is checked. The year 2026 is the
        // current one and still allowed.
        const LedgerBusinessInfo info =
            awaitTask(saveLedgerBusinessInfo(kLedgerBusinessInfoPhone, 12, QStringLiteral("  某某百货 "),
                                             QString(100, QChar(u'路')) + u' ', 2026));
        QVERIFY(info.ok);
        QCOMPARE(info.entityName, QStringLiteral("某某百货"));
        QCOMPARE(info.openYear, qint64(2026));
        const Json body = service_->requestsTo(kLedgerBusinessInfoSavePath).at(0).json();
        // Comparing the dumped text pins the key order and the number types as well as the values:
        // the id and the year go out as numbers, and both texts are trimmed.
        QCOMPARE(json::dump(body),
                 QStringLiteral(R"({"phone":"13800138000","ledger_id":12,"entity_name":"某某百货",)"
                                R"("address":"%1","open_year":2026})")
                     .arg(QString(100, QChar(u'路'))));
    }

    void saveRefusals_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("message");
        // The service's own message is shown, trimmed.
        QTest::newRow("with a message")
            << FakeReply::envelope(3507, nullptr, QStringLiteral(" 账本不存在 ")) << "账本不存在";
        // Without a message key the general save message takes its place.
        QTest::newRow("without a message") << FakeReply::json(Json{{"code", 2003}}) << "保存失败，请稍后重试";
        // A save counts as done by its code; a true success flag without one is still a failure,
        // and the empty message falls back to the general text.
        QTest::newRow("success flag alone is no success")
            << FakeReply::json(Json{{"success", true}, {"message", ""}}) << "保存失败，请稍后重试";
        QTest::newRow("no reply") << FakeReply::dropped() << kNetwork;
    }
    void saveRefusals() {
        QFETCH(FakeReply, reply);
        QFETCH(QString, message);
        service_->on("POST", kLedgerBusinessInfoSavePath, reply);
        const LedgerBusinessInfo info = awaitTask(saveLedgerBusinessInfo(
            kLedgerBusinessInfoPhone, 12, QStringLiteral("店"), QStringLiteral("路"), 2020));
        QVERIFY(!info.ok);
        QCOMPARE(info.message, message);
        // A refused save does not hand back the name that was typed, so a caller cannot take it
        // for the stored one.
        QVERIFY(info.entityName.isEmpty());
    }

    // The last two items are joined by 与 and the earlier ones by 、, so three items use each once.
    // A single item stands alone, and no items give an empty text.
    void joinsItems_data() {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << QStringList{} << "";
        QTest::newRow("one") << QStringList{"经营地址"} << "经营地址";
        QTest::newRow("two") << QStringList{"个体户名称", "经营地址"} << "个体户名称与经营地址";
        QTest::newRow("three") << QStringList{"个体户名称", "经营地址", "开业年份"}
                               << "个体户名称、经营地址与开业年份";
    }
    void joinsItems() {
        QFETCH(QStringList, items);
        QFETCH(QString, text);
        QCOMPARE(joinLedgerBusinessInfoItems(items), text);
    }
};

MOSS_TEST(TestLedgerBusinessInfo, unit)
#include "test_ledger_business_info.moc"
