/*
 * Checks how a ledger name, together with a user's phone, resolves to a normalised name and a
 * personal or business kind. A fake service supplies one ledger list, which LedgerTypeStore reads
 * into its cache part-way through the class. The order of the slots therefore matters: QTest runs
 * them as declared, and the test of the unread cache has to come before the one that loads it. The
 * remaining checks use names alone or the loaded cache.
 */
#include "core/acct/mapping/acct_entry_ledger.h"
#include "core/acct/mapping/acct_record_draft.h"
#include "core/foundation/net/http_service.h"
#include "core/ledger/ledger_type_store.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/fakes.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

const QString kAcctEntryLedgerPhone = QStringLiteral("13800138000");

}  // namespace

// Lets QTest carry LedgerKind in a data column and fetch it back. It must stand outside any
// namespace.
Q_DECLARE_METATYPE(LedgerKind)

// Which ledger a record lands in and whether it keeps compliant books, from the ledger-kind cache.
class TestAcctEntryLedger : public QObject {
    Q_OBJECT

    // The ledger-kind cache is loaded once for the whole class.
    std::optional<TestEnvironment> environment_;
    std::optional<LogCapture> log_;
    std::unique_ptr<FakeService> service_;
    std::unique_ptr<FakeServiceSettings> settings_;

private slots:
    void initTestCase() {
        environment_.emplace();
        log_.emplace(LogLevel::info);
        service_ = std::make_unique<FakeService>();
        settings_ = std::make_unique<FakeServiceSettings>(*service_);
        // The kinds in this list are not always the ones expected below. Ledger 5 is business but
        // shared, and ledger 6 is a business ledger named 全部, a name that is turned into 私人 before
        // the lookup and so never reaches this entry.
        service_->on("GET", QStringLiteral("/mosstally/ledger/list/13800138000"),
                     FakeReply::envelope(1000, Json::parse(R"([
            {"id": 1, "name": "私人", "ledger_type": "personal"},
            {"id": 2, "name": "个体户", "ledger_type": "business"},
            {"id": 3, "name": "店铺", "ledger_type": "business"},
            {"id": 4, "name": "家庭", "ledger_type": "personal"},
            {"id": 5, "name": "合伙店", "ledger_type": "business", "is_shared": true, "share_permission": "write"},
            {"id": 6, "name": "全部", "ledger_type": "business"}
        ])")));
    }

    // Torn down in the reverse order of creation, since the settings refer to the service.
    void cleanupTestCase() {
        settings_.reset();
        service_.reset();
        log_.reset();
        environment_.reset();
    }

    void normalisedNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("normalised");
        QTest::newRow("empty") << ""
                               << "私人";
        QTest::newRow("blanks") << "   "
                                << "私人";
        QTest::newRow("全部") << "全部"
                              << "私人";
        QTest::newRow("padded 全部") << " 全部 "
                                     << "私人";
        QTest::newRow("padded name") << " 店铺 "
                                     << "店铺";
        // Only the whole name 全部 is replaced; a longer name that contains it stays as it is.
        QTest::newRow("全部 inside a name") << "全部账"
                                            << "全部账";
    }
    void normalisedNames() {
        QFETCH(QString, name);
        QFETCH(QString, normalised);
        QCOMPARE(acctNormalizeLedgerName(name), normalised);
        // The constructor normalises as well, so an entry built directly cannot hold a blank or
        // padded name. The kind passed here plays no part in the check.
        QCOMPARE(AcctEntryLedger(name, LedgerKind::business).ledgerName(), normalised);
    }

    // Before the kinds are read only "个体户" counts as business; afterwards the list decides.
    void beforeTheKindsAreRead() {
        QCOMPARE(acctEntryLedgerOf(QStringLiteral("个体户"), kAcctEntryLedgerPhone),
                 AcctEntryLedger(QStringLiteral("个体户"), LedgerKind::business));
        // 店铺 is business in the served list, so this would fail if anything had loaded the cache
        // earlier.
        QCOMPARE(acctEntryLedgerOf(QStringLiteral("店铺"), kAcctEntryLedgerPhone).scope(),
                 LedgerKind::personal);
    }

    void kinds_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("ledger");
        QTest::addColumn<LedgerKind>("scope");
        QTest::newRow("personal") << "私人"
                                  << "私人" << LedgerKind::personal;
        QTest::newRow("own personal ledger") << "家庭"
                                             << "家庭" << LedgerKind::personal;
        QTest::newRow("the business ledger") << "个体户"
                                             << "个体户" << LedgerKind::business;
        QTest::newRow("own business ledger, padded") << " 店铺 "
                                                     << "店铺" << LedgerKind::business;
        // A shared ledger has no kind of its own: business only by the name "个体户".
        QTest::newRow("shared business ledger") << "合伙店"
                                                << "合伙店" << LedgerKind::personal;
        QTest::newRow("全部 is the personal ledger") << "全部"
                                                     << "私人" << LedgerKind::personal;
        QTest::newRow("empty is the personal ledger") << ""
                                                      << "私人" << LedgerKind::personal;
        // A name the loaded list does not contain falls back to personal, so a ledger not yet
        // known is given no compliant books.
        QTest::newRow("unknown ledger") << "新账本"
                                        << "新账本" << LedgerKind::personal;
    }
    void kinds() {
        QFETCH(QString, name);
        QFETCH(QString, ledger);
        QFETCH(LedgerKind, scope);
        // Awaited for each data row, so a row run on its own also finds the cache filled.
        awaitTask(LedgerTypeStore::ensureLoaded(kAcctEntryLedgerPhone));
        const AcctEntryLedger entry = acctEntryLedgerOf(name, kAcctEntryLedgerPhone);
        QCOMPARE(entry.ledgerName(), ledger);
        QCOMPARE(entry.scope(), scope);
        QCOMPARE(entry.isBusiness(), scope == LedgerKind::business);
        // Another user's cache says nothing of these names.
        QCOMPARE(acctEntryLedgerOf(name, QStringLiteral("13900139000")).isBusiness(), ledger == u"个体户");
    }
};

MOSS_TEST(TestAcctEntryLedger, unit)
#include "test_acct_entry_ledger.moc"
