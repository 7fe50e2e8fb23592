/*
 * Checks how ledger entries handed over as a JSON list become accounting draft work.
 * acctEntryDraftTargetsOf filters and normalises the list into targets, acctEntryLedgerOf resolves
 * a ledger name, and acctApplyEntryDraftTargets walks the targets and tallies the outcomes. The
 * ledger list comes from a fake HTTP service and draft calls go to FakeDrafts, so a test can
 * compare both the counts and the exact calls. serveLedgers has to run before anything that looks
 * up a ledger's kind.
 */
#include "base/seam.h"
#include "core/acct/acct_entry_ledger.h"
#include "core/ledger/ledger_type_store.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kPhone = u"13800138000"_s;

// Records every call and answers from its tables.
class FakeDrafts : public AcctEntryDrafts {
public:
    // One line of text per call, in order of arrival. Tests compare the whole list, so a call too
    // many, too few or out of turn fails.
    QStringList calls;
    // Keyed by record id; a record without an entry gets nullopt instead of a status.
    QHash<qint64, AcctRecordDraftStatus> statuses;
    // Keyed by record id; a record without an entry is answered with noDraft.
    QHash<qint64, AcctDraftRemoval> removals;

    QCoro::Task<std::optional<AcctRecordDraftStatus>> generateForLedgerName(
        AcctRecordDraftRequest r) override {
        // The text reads id, ledger name, ledger id or "-", category, amount, direction, date. An
        // empty date leaves a trailing space, which the expected strings must keep.
        calls << u"make %1 %2 %3 %4 %5 %6 %7"_s.arg(r.recordId)
                     .arg(r.ledgerName, r.ledgerId ? QString::number(*r.ledgerId) : u"-"_s, r.category)
                     .arg(r.amount)
                     .arg(r.isExpense ? u"支出"_s : u"收入"_s, r.recordDate);
        if (!statuses.contains(r.recordId)) co_return std::nullopt;
        co_return statuses.value(r.recordId);
    }
    QCoro::Task<AcctDraftRemoval> removeDraftForRecord(std::optional<qint64> ledgerId, QString ledgerName,
                                                       QString, qint64 recordId) override {
        calls << u"remove %1 %2 %3"_s.arg(recordId).arg(ledgerName,
                                                        ledgerId ? QString::number(*ledgerId) : u"-"_s);
        co_return removals.value(recordId, AcctDraftRemoval::noDraft);
    }
};

// Flattens a target into one comparable line. The last three fields stand in brackets so that
// empty or space-padded values stay visible; an empty category shows as two spaces in a row, as in
// "delete 42  0".
QString shown(const AcctEntryDraftTarget& t) {
    return u"%1 %2 %3 %4 %5 [%6] [%7] [%8]"_s.arg(t.action)
        .arg(t.recordId)
        .arg(t.category)
        .arg(t.amount)
        .arg(t.isExpense ? u"支出"_s : u"收入"_s, t.description, t.recordDate, t.ledger);
}

}  // namespace

// Entry ledgers, the draft targets of touched records, and applying them.
class TestAcctEntryLedger : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> environment_;
    std::optional<FakeService> service_;
    std::optional<FakeServiceSettings> settings_;

    // Two ledgers are business and two personal, while 合伙 carries no ledger_type at all, which is
    // what the shared row depends on.
    void serveLedgers() {
        service_->on("GET", u"/mosstally/ledger/list/"_s + kPhone, FakeReply::envelope(1000, Json::parse(R"([
                         {"id": 1, "name": "私人", "ledger_type": "personal"},
                         {"id": 2, "name": "个体户", "ledger_type": "business"},
                         {"id": 3, "name": "店铺", "ledger_type": "business"},
                         {"id": 4, "name": "家用", "ledger_type": "personal"},
                         {"id": 9, "name": "合伙", "is_shared": true, "share_permission": "write"}
                     ])")));
    }

private slots:
    // settings_ is built from service_, so the service has to exist first; cleanup takes the three
    // down in reverse.
    void init() {
        environment_.emplace();
        service_.emplace();
        settings_.emplace(*service_);
    }
    void cleanup() {
        settings_.reset();
        service_.reset();
        environment_.reset();
    }

    void targetsOfEntries_data() {
        QTest::addColumn<QByteArray>("entries");
        QTest::addColumn<QStringList>("targets");
        // A delete needs nothing but an id. The action matches whatever its case, the text "42" is
        // read as a number, and the absent is_expense shows as 支出.
        QTest::newRow("delete by text id") << QByteArray(R"([{"action": "DELETE", "id": "42"}])")
                                           << QStringList({u"delete 42  0 支出 [] [] []"_s});
        // An id of 0 counts the same as no id.
        QTest::newRow("delete without an id")
            << QByteArray(R"([{"action": "delete", "id": 0}, {"action": "delete"}])") << QStringList();
        // The unknown word "modify" turns into create, and category and ledger are trimmed.
        QTest::newRow("any other action creates")
            << QByteArray(
                   R"([{"action": "modify", "id": 7, "amount": 12.5, "category": " 餐饮 ", "ledger": " 店铺 "}])")
            << QStringList({u"create 7 餐饮 12.5 支出 [] [] [店铺]"_s});
        // The action is trimmed and lowercased and the amount "3" is read from text, while the
        // description keeps its outer spaces.
        QTest::newRow("update keeps its fields")
            << QByteArray(
                   R"([{"action": " Update ", "id": 8, "amount": "3", "category": "工资", "is_expense": false,)"
                   R"( "description": " 三月 ", "record_date": "2024-03-05"}])")
            << QStringList({u"update 8 工资 3 收入 [ 三月 ] [2024-03-05] []"_s});
        // Six elements, each dropped for its own reason: zero amount, blank category, no id, a
        // text, a bare number, and an amount that doesn't parse.
        QTest::newRow("skipped: no amount, blank category, no id, not an object")
            << QByteArray(
                   R"([{"id": 1, "amount": 0, "category": "餐饮"}, {"id": 2, "amount": 5, "category": "  "},)"
                   R"( {"amount": 5, "category": "餐饮"}, "junk", 3, {"id": 4, "amount": "x", "category": "餐饮"}])")
            << QStringList();
        // JSON null works like an absent field: is_expense falls back to expense and record_date
        // to an empty string.
        QTest::newRow("expense unless said otherwise")
            << QByteArray(
                   R"([{"id": 5, "amount": 1, "category": "a", "is_expense": null, "record_date": null}])")
            << QStringList({u"create 5 a 1 支出 [] [] []"_s});
        // A lone entry object isn't wrapped into a list; it yields no targets.
        QTest::newRow("not a list") << QByteArray(R"({"id": 5})") << QStringList();
    }
    void targetsOfEntries() {
        QFETCH(QByteArray, entries);
        QFETCH(QStringList, targets);
        QStringList got;
        for (const AcctEntryDraftTarget& t : acctEntryDraftTargetsOf(*json::parse(entries))) got << shown(t);
        QCOMPARE(got, targets);
    }

    void entryLedgers_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("ledger");
        QTest::addColumn<QString>("scope");
        QTest::newRow("personal") << "私人"
                                  << "私人"
                                  << "personal";
        // Outer spaces are trimmed before the lookup, and the scope follows from the served
        // ledger_type.
        QTest::newRow("business by kind") << " 店铺 "
                                          << "店铺"
                                          << "business";
        // 全部 names no single ledger, so it falls back to 私人, just as the empty name does.
        QTest::newRow("all ledgers") << "全部"
                                     << "私人"
                                     << "personal";
        QTest::newRow("empty") << ""
                               << "私人"
                               << "personal";
        // A shared ledger has no cached kind: business only when named so.
        QTest::newRow("shared") << "合伙"
                                << "合伙"
                                << "personal";
    }
    void entryLedgers() {
        QFETCH(QString, name);
        QFETCH(QString, ledger);
        QFETCH(QString, scope);
        serveLedgers();
        // acctEntryLedgerOf answers without being awaited, so the ledger kinds have to be in the
        // store beforehand for 店铺 to come out as business.
        awaitTask(LedgerTypeStore::ensureLoaded(kPhone));
        const AcctEntryLedger entry = acctEntryLedgerOf(name, kPhone);
        QCOMPARE(entry.ledgerName, ledger);
        QCOMPARE(entry.scope, scope);
    }

    // Only business ledgers get drafts; a target's own ledger is looked up by name; each outcome
    // lands in its count.
    void applyingTargets() {
        serveLedgers();
        FakeDrafts drafts;
        ScopedOverride<AcctEntryDrafts> useDrafts(drafts);
        // created and refreshed both count as saved, giving 2 from records 1 and 3, while
        // noMapping for record 6 adds to no count. Records 7 and 8 have no entry because no call
        // is expected for them.
        drafts.statuses = {{1, AcctRecordDraftStatus::created},
                           {2, AcctRecordDraftStatus::periodClosed},
                           {3, AcctRecordDraftStatus::refreshed},
                           {6, AcctRecordDraftStatus::noMapping}};
        drafts.removals = {{4, AcctDraftRemoval::notAllowed}, {5, AcctDraftRemoval::removed}};
        const QList<AcctEntryDraftTarget> targets = acctEntryDraftTargetsOf(*json::parse(QByteArray(R"([
            {"id": 1, "action": "create", "amount": 10, "category": "房租", "record_date": "2024-03-01"},
            {"id": 2, "amount": 20, "category": "房租", "record_date": "2024-02-01"},
            {"id": 3, "action": "update", "amount": 30, "category": "货款", "is_expense": false, "ledger": "店铺"},
            {"id": 4, "action": "delete"},
            {"id": 5, "action": "delete", "ledger": "店铺"},
            {"id": 6, "amount": 60, "category": "杂项"},
            {"id": 7, "amount": 70, "category": "餐饮", "ledger": "家用"},
            {"id": 8, "amount": 80, "category": "餐饮", "ledger": "全部"}
        ])")));
        // 个体户 with id 2 is the default for targets that name no ledger. Records 3 and 5 name 店铺
        // and go out without an id, shown as "-". Record 7 names a personal ledger and record 8
        // names 全部, so neither reaches the drafts.
        const AcctEntryDraftCounts counts =
            awaitTask(acctApplyEntryDraftTargets(u"个体户"_s, 2, kPhone, targets));
        QCOMPARE(counts,
                 (AcctEntryDraftCounts{.notAllowed = 1, .periodClosed = 1, .removed = 1, .saved = 2}));
        QCOMPARE(drafts.calls, QStringList({u"make 1 个体户 2 房租 10 支出 2024-03-01"_s,
                                            u"make 2 个体户 2 房租 20 支出 2024-02-01"_s,
                                            u"make 3 店铺 - 货款 30 收入 "_s, u"remove 4 个体户 2"_s,
                                            u"remove 5 店铺 -"_s, u"make 6 个体户 2 杂项 60 支出 "_s}));
        // The test doesn't load the store itself, so this one request comes from the apply call,
        // which must not fetch the list again for each target.
        QCOMPARE(service_->countOf("GET", u"/mosstally/ledger/list/"_s + kPhone), 1);
    }

    // A personal caller's ledger gets nothing, and without an accounting client no draft is made.
    void personalLedgersAndNoDraftService() {
        serveLedgers();
        const QList<AcctEntryDraftTarget> targets =
            acctEntryDraftTargetsOf(*json::parse(QByteArray(R"([{"id": 1, "amount": 10, "category": "房租"}])")));
        FakeDrafts drafts;
        {
            // The override lasts for this block only, so the call after it runs with no drafts
            // object in place.
            ScopedOverride<AcctEntryDrafts> useDrafts(drafts);
            QCOMPARE(awaitTask(acctApplyEntryDraftTargets(u"私人"_s, 1, kPhone, targets)),
                     AcctEntryDraftCounts{});
            QVERIFY(drafts.calls.isEmpty());
        }
        // 个体户 is a business ledger and the target is complete, so the zero counts come from the
        // absent draft service.
        QCOMPARE(awaitTask(acctApplyEntryDraftTargets(u"个体户"_s, 2, kPhone, targets)),
                 AcctEntryDraftCounts{});
    }
};

// Q_OBJECT is used inside a .cpp, so the moc output has to be included below the class for its
// slots to be known to QtTest.
MOSS_TEST(TestAcctEntryLedger, unit)
#include "test_acct_entry_ledger.moc"
