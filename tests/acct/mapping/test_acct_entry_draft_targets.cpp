/*
 * Checks how reported records turn into draft targets, and what applying those targets does to
 * vouchers. The data-driven half parses JSON text into targets and compares them, each rendered as
 * one line of text. The other half runs targets through acctApplyEntryDraftTargets against a fake
 * service whose replies are picked by record id, then checks both the returned counts and the
 * requests the service received. Environment, service and settings are rebuilt around each test,
 * so handlers and recorded requests do not carry over.
 */
#include "base/acct_books_start_text.h"
#include "core/acct/mapping/acct_entry_ledger.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kAcctEntryDraftTargetsPhone = u"13800138000"_s;
// These paths serve both the fake handlers and the request checks. One shared spelling matters
// most where zero requests are expected, since a mistyped path there would match nothing and still
// pass.
const QString kAcctEntryDraftTargetsSave = u"/mosstally/api/acct/voucher/save"_s;
const QString kAcctEntryDraftTargetsBySource = u"/mosstally/api/acct/voucher/by-source"_s;
const QString kAcctEntryDraftTargetsDelete = u"/mosstally/api/acct/voucher/delete"_s;

// The first four values go in one at a time and the last four in a single call, so a percent
// marker inside a description is not filled in again. The brackets make empty or padded text
// visible when a comparison fails.
QString shown(const AcctEntryDraftTarget& t) {
    return u"%1 %2 %3 %4 %5 [%6] [%7] [%8]"_s.arg(t.action)
        .arg(t.recordId)
        .arg(t.category)
        .arg(t.amount)
        .arg(t.isExpense ? u"支出"_s : u"收入"_s, t.description, t.recordDate, t.ledger);
}

// Takes well-formed JSON only, as the parse result is dereferenced at once.
QList<AcctEntryDraftTarget> targetsOf(const char* json) {
    return acctEntryDraftTargetsOf(*json::parse(QByteArray(json)));
}

}  // namespace

// The draft targets of records the service reports as touched, and applying them to the
// accounting service's voucher drafts.
class TestAcctEntryDraftTargets : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> environment_;
    std::optional<FakeService> service_;
    std::optional<FakeServiceSettings> settings_;

    // Ledgers 私人 1 and 家用 4 personal, 个体户 2 and 店铺 3 business; full books; a mapping for
    // 房租 and 货款 only. Record 2's month is closed; record 3 has a draft already; record 4's
    // voucher is posted, record 5's a draft.
    void serveAccounting() {
        service_->on("GET", u"/mosstally/ledger/list/"_s + kAcctEntryDraftTargetsPhone,
                     FakeReply::envelope(1000, Json::parse(R"([
            {"id": 1, "name": "私人", "ledger_type": "personal"},
            {"id": 2, "name": "个体户", "ledger_type": "business"},
            {"id": 3, "name": "店铺", "ledger_type": "business"},
            {"id": 4, "name": "家用", "ledger_type": "personal"}
        ])")));
        service_->on("GET", u"/mosstally/api/acct/profile"_s,
                     FakeReply::envelope(1000, {{"book_type", "FULL"}}));
        service_->on("GET", u"/mosstally/api/acct/category-map"_s,
                     FakeReply::envelope(1000, {{"list", Json::parse(R"([
            {"category": "房租", "is_expense": 1, "subject_code": "502", "counter_subject_code": "101"},
            {"category": "货款", "is_expense": 0, "subject_code": "102", "counter_subject_code": "401"}
        ])")}}));
        // Voucher ids follow the record, so record 1 gets 71. Record 3 is answered with created
        // false, because its draft exists already, and must still count as saved.
        service_->on("POST", kAcctEntryDraftTargetsSave, [](const FakeRequest& r) {
            const qint64 record = json::integerOr(r.json(), "source_record_id", 0);
            if (record == 2) return FakeReply::envelope(3812, nullptr, u"该月已结账"_s);
            return FakeReply::envelope(1000, {{"voucher_id", 70 + record}, {"created", record != 3}});
        });
        // The voucher id is the same for each lookup and only the status differs, so the status
        // alone decides whether a delete request may follow.
        service_->on("GET", kAcctEntryDraftTargetsBySource, [](const FakeRequest& r) {
            const QString record = r.queryValue(u"record_id"_s);
            return FakeReply::envelope(
                1000, {{"voucher_id", 80}, {"status", record == u"4"_s ? "POSTED" : "DRAFT"}});
        });
        service_->on("POST", kAcctEntryDraftTargetsDelete, FakeReply::envelope(1000));
        service_->on("GET", u"/mosstally/attachment/list/*"_s, FakeReply::envelope(1000, Json::array()));
    }

private slots:
    void init() {
        environment_.emplace();
        service_.emplace();
        settings_.emplace(*service_);
    }
    // Runs in the reverse order of init(): the settings were built on the service, so they have to
    // go before it.
    void cleanup() {
        settings_.reset();
        service_.reset();
        environment_.reset();
    }

    void targetsOfEntries_data() {
        QTest::addColumn<QByteArray>("entries");
        QTest::addColumn<QStringList>("targets");
        // A delete needs only an id, here given as text. The action is lower-cased, and the absent
        // fields show their defaults: an empty category (hence the double space), amount 0 and
        // expense.
        QTest::newRow("delete by text id") << QByteArray(R"([{"action": "DELETE", "id": "42"}])")
                                           << QStringList({u"delete 42  0 支出 [] [] []"_s});
        // An id of 0 is treated like a missing one, so neither entry yields a target.
        QTest::newRow("delete without an id")
            << QByteArray(R"([{"action": "delete", "id": 0}, {"action": "delete"}])") << QStringList();
        // Category and ledger lose their outer blanks, and the unknown action "modify" falls back
        // to create.
        QTest::newRow("any other action creates")
            << QByteArray(
                   R"([{"action": "modify", "id": 7, "amount": 12.5, "category": " 餐饮 ", "ledger": " 店铺 "}])")
            << QStringList({u"create 7 餐饮 12.5 支出 [] [] [店铺]"_s});
        // The action is trimmed as well as lower-cased, and the text amount "3" is read as a
        // number. The description keeps its blanks, unlike category and ledger.
        QTest::newRow("update keeps its fields")
            << QByteArray(
                   R"([{"action": " Update ", "id": 8, "amount": "3", "category": "工资", "is_expense": false,)"
                   R"( "description": " 三月 ", "record_date": "2024-03-05"}])")
            << QStringList({u"update 8 工资 3 收入 [ 三月 ] [2024-03-05] []"_s});
        // Each element breaks one condition for a create, and a bad element is passed over without
        // ending the list. The unreadable amount "x" is dropped just as amount 0 is.
        QTest::newRow("skipped: no amount, blank category, no id, not an object")
            << QByteArray(
                   R"([{"id": 1, "amount": 0, "category": "餐饮"}, {"id": 2, "amount": 5, "category": "  "},)"
                   R"( {"amount": 5, "category": "餐饮"}, "junk", 3, {"id": 4, "amount": "x", "category": "餐饮"}])")
            << QStringList();
        // A null is_expense counts as absent, so the entry stays an expense, and a null date
        // becomes empty text. With no action given the target is a create.
        QTest::newRow("expense unless said otherwise")
            << QByteArray(
                   R"([{"id": 5, "amount": 1, "category": "a", "is_expense": null, "record_date": null}])")
            << QStringList({u"create 5 a 1 支出 [] [] []"_s});
        QTest::newRow("not a list") << QByteArray(R"({"id": 5})") << QStringList();
    }
    void targetsOfEntries() {
        QFETCH(QByteArray, entries);
        QFETCH(QStringList, targets);
        QStringList got;
        // The rendered lines are gathered first and compared as a whole list, so a wrongly kept
        // entry, a missing one or a changed order all fail.
        for (const AcctEntryDraftTarget& t : acctEntryDraftTargetsOf(*json::parse(entries))) got << shown(t);
        QCOMPARE(got, targets);
    }

    // Only business ledgers get drafts; a target naming its own ledger is looked up by that name,
    // never given the caller's id; each outcome lands in its count.
    void applyingTargets() {
        serveAccounting();
        const QList<AcctEntryDraftTarget> targets = targetsOf(R"([
            {"id": 1, "action": "create", "amount": 10, "category": "房租", "record_date": "2024-03-01"},
            {"id": 2, "amount": 20, "category": "房租", "record_date": "2024-02-01"},
            {"id": 3, "action": "update", "amount": 30, "category": "货款", "is_expense": false, "ledger": "店铺",
             "record_date": "2024-03-03"},
            {"id": 4, "action": "delete"},
            {"id": 5, "action": "delete", "ledger": "店铺"},
            {"id": 6, "amount": 60, "category": "杂项", "record_date": "2024-03-06"},
            {"id": 7, "amount": 70, "category": "房租", "ledger": "家用"},
            {"id": 8, "amount": 80, "category": "房租", "ledger": "全部"}
        ])");
        const AcctEntryDraftCounts counts =
            awaitTask(acctApplyEntryDraftTargets(u"个体户"_s, 2, kAcctEntryDraftTargetsPhone, targets));
        // Records 1 and 3 are the two saved, record 2 meets the closed month and record 5 is the
        // draft removed. Counts not named here must be zero.
        QCOMPARE(counts,
                 (AcctEntryDraftCounts{.notAllowed = 1, .periodClosed = 1, .removed = 1, .saved = 2}));

        QStringList saves;
        for (const FakeRequest& r : service_->requestsTo(kAcctEntryDraftTargetsSave))
            saves << u"%1@%2"_s.arg(json::text(r.json(), "source_record_id"),
                                    json::text(r.json(), "ledger_id"));
        // Record 2 appears because its refusal comes from the service, after the request was sent.
        // Record 6 has no mapping for 杂项, and records 7 and 8 point at personal ledgers, 全部
        // standing for 私人, so none of these reaches the save path.
        QCOMPARE(saves, QStringList({u"1@2"_s, u"2@2"_s, u"3@3"_s}));
        QStringList lookups;
        for (const FakeRequest& r : service_->requestsTo(kAcctEntryDraftTargetsBySource))
            lookups << r.queryValue(u"record_id"_s) + u'@' + r.queryValue(u"ledger_id"_s);
        // Record 4 names no ledger and takes the caller's id 2, while record 5 is resolved from 店铺
        // to id 3.
        QCOMPARE(lookups, QStringList({u"4@2"_s, u"5@3"_s}));
        QCOMPARE(service_->requestsTo(kAcctEntryDraftTargetsDelete).size(), 1);
    }

    // A record dated before the books start is left out of the books and counted apart from one
    // refused for a closed month, though both come back as 3812.
    void recordsBeforeTheStartAreCountedApart() {
        serveAccounting();
        // Replaces the save handler that serveAccounting() has just set, so this call must come
        // second. With the earlier handler record 1 would be saved instead of refused.
        service_->on("POST", kAcctEntryDraftTargetsSave, [](const FakeRequest& r) {
            const qint64 record = json::integerOr(r.json(), "source_record_id", 0);
            if (record == 1) return FakeReply::envelope(3812, nullptr, acctBeforeBooksStartMessage(2024, 3));
            return FakeReply::envelope(3812, nullptr, u"2024-03 期间已结账，不能再新增或修改其中的凭证和登记"_s);
        });
        const AcctEntryDraftCounts counts = awaitTask(acctApplyEntryDraftTargets(
            u"个体户"_s, 2, kAcctEntryDraftTargetsPhone, targetsOf(R"([
            {"id": 1, "amount": 10, "category": "房租", "record_date": "2024-02-01"},
            {"id": 2, "amount": 20, "category": "房租", "record_date": "2024-03-01"}
        ])")));
        QCOMPARE(counts, (AcctEntryDraftCounts{.periodClosed = 1, .beforeStart = 1}));
        QVERIFY(acctIsBeforeBooksStartMessage(acctBeforeBooksStartMessage(2027, 12)));
        // A text that merely names a start month is not enough to be taken for the refusal
        // message.
        QVERIFY(!acctIsBeforeBooksStartMessage(u"账套自 2027 年 6 月启用"_s));
        QVERIFY(!acctIsBeforeBooksStartMessage(u"该月已结账"_s));
        QCOMPARE(acctBeforeBooksStartLeftOutText(3), u"有 3 条流水的日期早于账套启用月份，未记入账册（流水已保存）"_s);
    }

    // A caller in a personal ledger changes no voucher.
    void personalLedgersGetNoDrafts() {
        serveAccounting();
        const AcctEntryDraftCounts counts = awaitTask(acctApplyEntryDraftTargets(
            u"私人"_s, 1, kAcctEntryDraftTargetsPhone,
            targetsOf(R"([{"id": 1, "amount": 10, "category": "房租"}, {"id": 2, "action": "delete"}])")));
        // Both targets are ignored without adding to any count. The category 房租 is mapped, so it
        // is the ledger's kind that stops the create, and the delete does not even look for a
        // voucher.
        QCOMPARE(counts, AcctEntryDraftCounts{});
        QCOMPARE(service_->requestsTo(kAcctEntryDraftTargetsSave).size(), 0);
        QCOMPARE(service_->requestsTo(kAcctEntryDraftTargetsBySource).size(), 0);
    }
};

// The moc output is included here because the Q_OBJECT class is defined in a .cpp file, and it has
// to follow the class definition.
MOSS_TEST(TestAcctEntryDraftTargets, unit)
#include "test_acct_entry_draft_targets.moc"
