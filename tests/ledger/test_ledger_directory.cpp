#include "core/foundation/net/http_service.h"
#include "core/ledger/ledger_directory.h"
#include "core/ledger/ledger_type_store.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/fakes.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QTest>
#include <vector>

namespace {

const QString kLedgerDirectoryPhone = QStringLiteral("13800138000");
const QString kLedgerDirectoryListPath = QStringLiteral("/mosstally/ledger/list/13800138000");

Json withShop() {
    return Json::parse(
        R"([{"id": 1, "name": "私人"}, {"id": 3, "name": "店铺", "ledger_type": "business"}])");
}
Json withoutShop() {
    return Json::parse(R"([{"id": 1, "name": "私人"}])");
}

}  // namespace

// The ledger directory against the fake service: which reads share one request, and a list that
// left before a ledger was deleted never brings it back.
class TestLedgerDirectory : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> environment;
    std::unique_ptr<FakeService> service;
    std::unique_ptr<FakeServiceSettings> settings;

    int listReads() const { return service->countOf("GET", kLedgerDirectoryListPath); }

private slots:
    void init() {
        environment.emplace();
        service = std::make_unique<FakeService>();
        settings = std::make_unique<FakeServiceSettings>(*service);
    }
    void cleanup() {
        settings.reset();
        service.reset();
        environment.reset();
    }

    // Callers that want the list at once share one request whatever their readings, and each reads
    // the reply its own way; a fresh read, or a call after the reply came, reads again.
    void onlyTheListAtOnceIsShared() {
        // "success" without a code: a success where the flag counts, a refusal where only the code does.
        service->on("GET", kLedgerDirectoryListPath,
                    FakeReply::json({{"success", true}, {"data", withShop()}}).held("list"));
        const ServiceReadOptions codeOnly{.successFlagCounts = false};
        std::vector<QCoro::Task<LedgerListReply>> reads;
        reads.push_back(LedgerDirectory::read(kLedgerDirectoryPhone, {.reading = codeOnly}));
        reads.push_back(LedgerDirectory::read(kLedgerDirectoryPhone, {.reading = {}}));
        reads.push_back(LedgerDirectory::read(kLedgerDirectoryPhone, {.reading = {.missingCode = 2001}}));
        reads.push_back(LedgerDirectory::read(kLedgerDirectoryPhone,
                                              {.reading = codeOnly, .sharing = LedgerListSharing::fresh}));
        QTRY_COMPARE(service->heldCount(), 2);
        service->release("list");
        std::vector<LedgerListReply> replies;
        for (QCoro::Task<LedgerListReply>& read : reads) replies.push_back(awaitTask(std::move(read)));
        QCOMPARE(listReads(), 2);
        for (const LedgerListReply& reply : replies) QVERIFY(!reply.stale);
        QVERIFY(replies[0].result.isRefused());
        QCOMPARE(replies[0].result.code, codes::kUnknown);
        QCOMPARE(replies[0].rows(), Json());
        QVERIFY(replies[1].result.isOk());
        QCOMPARE(replies[1].rows(), withShop());
        QVERIFY(replies[2].result.isOk());
        QCOMPARE(replies[2].result.code, 2001);
        QVERIFY(replies[3].result.isRefused());
        // The list reached the store through the reading that took it.
        QVERIFY(LedgerTypeStore::isBusiness(kLedgerDirectoryPhone, QStringLiteral("店铺")));

        service->on("GET", kLedgerDirectoryListPath, FakeReply::envelope(1000, withShop()));
        awaitTask(LedgerDirectory::read(kLedgerDirectoryPhone, {.reading = codeOnly}));
        QCOMPARE(listReads(), 3);
    }

    // A shared read that got no reply fails for each caller with the caller's own missing code.
    void aFailedSharedReadTakesEachReadersCode() {
        service->on("GET", kLedgerDirectoryListPath, FakeReply::dropped());
        auto first = LedgerDirectory::read(kLedgerDirectoryPhone, {.reading = {.missingCode = 2001}});
        auto second = LedgerDirectory::read(kLedgerDirectoryPhone, {.reading = {.missingCode = 2002}});
        const LedgerListReply one = awaitTask(std::move(first));
        const LedgerListReply two = awaitTask(std::move(second));
        QVERIFY(one.result.isFailed());
        QVERIFY(two.result.isFailed());
        QCOMPARE(one.result.code, 2001);
        QCOMPARE(two.result.code, 2002);
        QCOMPARE(service->requests().size(), service->countOf("GET", kLedgerDirectoryListPath));
    }

    // The names of a list: trimmed, in order, rows that are not objects and empty names left out.
    void theNamesOfAList() {
        service->on("GET", kLedgerDirectoryListPath, FakeReply::envelope(1000, Json::parse(R"([
            {"id": 1, "name": " 私人 "}, "junk", {"id": 2}, {"id": 3, "name": "  "}, {"id": 4, "name": "店铺"},
            {"id": 5, "name": "店铺", "is_shared": true}])")));
        const LedgerListReply reply = awaitTask(LedgerDirectory::read(kLedgerDirectoryPhone));
        QCOMPARE(reply.names(), (QStringList{"私人", "店铺", "店铺"}));
        service->on("GET", kLedgerDirectoryListPath, FakeReply::envelope(2001, withShop()));
        QCOMPARE(awaitTask(LedgerDirectory::read(kLedgerDirectoryPhone)).names(), QStringList());
    }

    // A caller that keeps the list to itself leaves the store as it was.
    void aListNotNotedStaysOutOfTheStore() {
        service->on("GET", kLedgerDirectoryListPath, FakeReply::envelope(1000, withShop()));
        const LedgerListReply reply =
            awaitTask(LedgerDirectory::read(kLedgerDirectoryPhone, {.noteInStore = false}));
        QCOMPARE(reply.rows(), withShop());
        QVERIFY(!LedgerTypeStore::isLoaded(kLedgerDirectoryPhone));
        awaitTask(LedgerDirectory::read(kLedgerDirectoryPhone));
        QVERIFY(LedgerTypeStore::isLoaded(kLedgerDirectoryPhone));
    }

    // A ledger deleted while an older list is on its way: a read after the delete does not join the
    // older one, and the older list, stale when it comes, leaves the store as the newer one left it.
    void aDeletedLedgerNeverComesBack_data() {
        QTest::addColumn<bool>("olderFirst");
        QTest::newRow("the older list first") << true;
        QTest::newRow("the older list last") << false;
    }
    void aDeletedLedgerNeverComesBack() {
        QFETCH(bool, olderFirst);
        service->on("GET", kLedgerDirectoryListPath, FakeReply::envelope(1000, withShop()));
        awaitTask(LedgerTypeStore::ensureLoaded(kLedgerDirectoryPhone));
        QVERIFY(LedgerTypeStore::scopeOf(kLedgerDirectoryPhone, QStringLiteral("店铺")));

        service->onSequence("GET", kLedgerDirectoryListPath,
                            {FakeReply::envelope(1000, withShop()).held("with"),
                             FakeReply::envelope(1000, withoutShop()).held("without")});
        QCoro::Task<LedgerListReply> older = LedgerDirectory::read(kLedgerDirectoryPhone);
        QTRY_COMPARE(service->heldCount(), 1);
        // The delete went through: the store forgets the phone's ledgers and reads them again.
        LedgerTypeStore::invalidate(kLedgerDirectoryPhone);
        QCoro::Task<LedgerListReply> newer = LedgerDirectory::read(kLedgerDirectoryPhone);
        QTRY_COMPARE(service->heldCount(), 2);
        // Each reply is taken in before the other is let go.
        std::optional<LedgerListReply> oldReply;
        std::optional<LedgerListReply> newReply;
        if (olderFirst) {
            service->release("with");
            oldReply = awaitTask(std::move(older));
            service->release("without");
            newReply = awaitTask(std::move(newer));
        } else {
            service->release("without");
            newReply = awaitTask(std::move(newer));
            service->release("with");
            oldReply = awaitTask(std::move(older));
        }
        QVERIFY(oldReply->stale);
        QVERIFY(!newReply->stale);
        QCOMPARE(newReply->rows(), withoutShop());
        QVERIFY(!LedgerTypeStore::scopeOf(kLedgerDirectoryPhone, QStringLiteral("店铺")));
        QVERIFY(LedgerTypeStore::scopeOf(kLedgerDirectoryPhone, QStringLiteral("私人")));
    }
};

MOSS_TEST(TestLedgerDirectory, unit)
#include "test_ledger_directory.moc"
