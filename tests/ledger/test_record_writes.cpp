/*
 * Drives RecordWrites against a fake service and checks what reaches its caller. Reads are made to
 * overlap: the fake holds named replies back and the test releases them in a chosen order. Writes
 * are checked by the outcome they return and by the requests the service saw, including writes
 * turned down before anything is sent. The category rows come from the free function
 * fetchCategoryChoiceRows and not from the controller. The controller is given the page bed's
 * login manager, so the bed is built first and taken down last.
 */
#include "core/foundation/session/login_manager.h"
#include "core/home/record_writes.h"
#include "core/ledger/ledger_type_store.h"
#include "core/record/record_choices.h"
#include "core/ui/failure_text.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/fakes.h"
#include "support/metatypes.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTest>

// Lets Kind be a column type in addColumn and QFETCH. The macro has to stand outside any namespace
// and ahead of that use.
Q_DECLARE_METATYPE(RecordWriteOutcome::Kind)

namespace {

// The list paths below spell this number out, so changing it here alone would leave the fake
// replies on paths nobody asks for.
const QString kRecordWritesPhone = QStringLiteral("13800138000");
const QString kRecordWritesRecordPath = QStringLiteral("/mosstally/record/list/13800138000");
const QString kRecordWritesLedgerPath = QStringLiteral("/mosstally/ledger/list/13800138000");
const QString kRecordWritesUpdatePath = QStringLiteral("/mosstally/record/update");
const QString kRecordWritesDeletePath = QStringLiteral("/mosstally/record/delete");
const QString kRecordWritesSavePath = QStringLiteral("/mosstally/record/save");
const QString kRecordWritesCategoryPath = QStringLiteral("/mosstally/category/list/13800138000");
const QDate kRecordWritesDay(2026, 12, 14);

Json recordRow(qint64 id, const QString& category) {
    Json row = Json::object();
    row["id"] = id;
    row["category"] = json::str(category);
    row["amount"] = 12.5;
    row["is_expense"] = true;
    row["ledger"] = "私人";
    row["record_date"] = "2026-12-14";
    row["record_time"] = "12:05";
    return row;
}

// The first two ledgers carry no share fields. The third, named by the caller, is shared with
// permission "read" and is the one expected among the read-only names.
Json recordWritesLedgerList(const char* extra) {
    Json list = Json::parse(R"([{"id": 1, "name": "私人"}, {"id": 2, "name": "个体户"}])");
    Json row = Json::object();
    row["id"] = 9;
    row["name"] = extra;
    row["is_shared"] = true;
    row["share_permission"] = "read";
    list.push_back(row);
    return list;
}

RecordEntry recordWritesEntry(std::optional<qint64> id, const QString& ledger = QStringLiteral("私人")) {
    RecordEntry e;
    e.id = id;
    e.category = QStringLiteral("餐饮");
    e.amount = Money::fromYuan(12);
    e.date = QDateTime(kRecordWritesDay, QTime(12, 5));
    e.isExpense = true;
    e.ledger = ledger;
    return e;
}

}  // namespace

// The records tab's controller against the fake service: which of two overlapping loads applies,
// and how a write's failure comes back as a value in the record write wording.
class TestRecordWrites : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    std::unique_ptr<RecordWrites> writes_;

    FakeService& service() { return bed_->service(); }

private slots:
    void init() {
        bed_.emplace();
        bed_->signIn(kRecordWritesPhone);
        writes_ = std::make_unique<RecordWrites>(kRecordWritesPhone, bed_->loginManager());
    }
    void cleanup() {
        writes_.reset();
        bed_.reset();
    }

    // Of two reads of one day, only the one started last hands back rows, whichever reply comes
    // first.
    void anOvertakenDayReadIsDropped_data() {
        QTest::addColumn<bool>("laterFirst");
        QTest::newRow("the later reply first") << true;
        QTest::newRow("the earlier reply first") << false;
    }
    // With the later reply first, the old rows arrive last and must not replace the new ones. With
    // the earlier reply first, it is out of date on arrival although the newer one is still
    // pending. So the order of the calls counts, not that of the replies.
    void anOvertakenDayReadIsDropped() {
        QFETCH(bool, laterFirst);
        Json first = Json::array({recordRow(1, QStringLiteral("旧的"))});
        Json second = Json::array({recordRow(2, QStringLiteral("新的"))});
        // Replies are handed out by order of request, so the first fetchDay gets "first" and the
        // second gets "second".
        service().onSequence("GET", kRecordWritesRecordPath,
                             {FakeReply::envelope(1000, first).held("first"),
                              FakeReply::envelope(1000, second).held("second")});
        QCoro::Task<std::optional<QList<RecordEntry>>> earlier = writes_->fetchDay(kRecordWritesDay);
        QCoro::Task<std::optional<QList<RecordEntry>>> later = writes_->fetchDay(kRecordWritesDay);
        // Both requests must be waiting before either is released. A QCoro task runs from the call
        // up to its first suspension, so the two reads above have started in order without being
        // awaited.
        QTRY_COMPARE(service().heldCount(), 2);
        // Each reply is taken in before the other is let go.
        std::optional<QList<RecordEntry>> latest;
        std::optional<QList<RecordEntry>> overtaken;
        if (laterFirst) {
            service().release("second");
            latest = awaitTask(std::move(later));
            service().release("first");
            overtaken = awaitTask(std::move(earlier));
        } else {
            service().release("first");
            overtaken = awaitTask(std::move(earlier));
            service().release("second");
            latest = awaitTask(std::move(later));
        }
        // No value differs from an empty list, which would read as a day without records.
        QVERIFY(!overtaken);
        QVERIFY(latest);
        QCOMPARE(latest->size(), 1);
        QCOMPARE(latest->first().category, QStringLiteral("新的"));
    }

    // A name load overtaken by one started after a ledger changed: the later list stays, even when
    // the earlier one answers after it.
    void theLedgerNamesOfTheLastLoadStay() {
        service().onSequence("GET", kRecordWritesLedgerPath,
                             {FakeReply::envelope(1000, recordWritesLedgerList("旧账")).held("old"),
                              FakeReply::envelope(1000, recordWritesLedgerList("新账")).held("new")});
        QSignalSpy changed(writes_.get(), &RecordWrites::changed);
        QCoro::Task<> earlier = writes_->loadLedgerNames();
        // The first request has to be out before the ledgers change, or it would not be a load
        // from before the change.
        QTRY_COMPARE(service().heldCount(), 1);
        // "旧账" was renamed meanwhile.
        LedgerTypeStore::invalidate(kRecordWritesPhone);
        QCoro::Task<> later = writes_->loadLedgerNames();
        // A second held request shows that the later load asks again and does not settle for the
        // answer still due to the earlier one.
        QTRY_COMPARE(service().heldCount(), 2);
        service().release("new");
        awaitTask(std::move(later));
        service().release("old");
        awaitTask(std::move(earlier));
        QCOMPARE(writes_->ledgerNames(), (QStringList{"私人", "个体户", "新账"}));
        QCOMPARE(writes_->readOnlySharedNames(), QSet<QString>{QStringLiteral("新账")});
        // One signal for two loads: the overtaken load leaves the names alone and must not
        // announce a change.
        QCOMPARE(changed.size(), 1);
        QVERIFY(writes_->isReadOnlySharedWriteTarget(QStringLiteral("新账")));
        QVERIFY(!writes_->isReadOnlySharedWriteTarget(QStringLiteral("旧账")));
    }

    // What an update and a delete come back with for each reply; the text is the record write
    // wording of the failure presenter.
    void aWriteComesBackAsAValue_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<RecordWriteOutcome::Kind>("kind");
        QTest::addColumn<QString>("text");
        using Kind = RecordWriteOutcome::Kind;
        QTest::newRow("taken") << FakeReply::envelope(1000) << Kind::done << QString();
        QTest::newRow("refused with a message")
            << FakeReply::envelope(2003, nullptr, QStringLiteral(" 金额不合法 ")) << Kind::failed
            << QStringLiteral("金额不合法");
        // Code 2310 is worded by the app's own text and not by the server's 只读. The kind is still
        // failed, because the request went out; Kind::readOnly belongs to a write held back before
        // sending.
        QTest::newRow("read-only") << FakeReply::envelope(2310, nullptr, QStringLiteral("只读"))
                                   << Kind::failed << kReadOnlySharedLedgerText;
        QTest::newRow("not an envelope") << FakeReply::raw("<html>", "text/html") << Kind::failed
                                         << QStringLiteral("操作失败，请稍后重试");
        QTest::newRow("dropped") << FakeReply::dropped() << Kind::failed
                                 << QStringLiteral("网络连接失败，请检查网络后重试");
    }
    void aWriteComesBackAsAValue() {
        QFETCH(FakeReply, reply);
        QFETCH(RecordWriteOutcome::Kind, kind);
        QFETCH(QString, text);
        service().on("POST", kRecordWritesUpdatePath, reply);
        service().on("POST", kRecordWritesDeletePath, reply);
        const RecordWriteOutcome updated = awaitTask(writes_->update(recordWritesEntry(7)));
        QCOMPARE(updated.kind, kind);
        QCOMPARE(updated.failure, text);
        const RecordWriteOutcome removed = awaitTask(writes_->remove(recordWritesEntry(7)));
        QCOMPARE(removed.kind, kind);
        QCOMPARE(removed.failure, text);
        // A delete sends the id alone and none of the entry's other fields.
        QCOMPARE(service().requestsTo(kRecordWritesDeletePath).first().json(), Json::parse(R"({"id": 7})"));
    }

    // The category rows the edit dialog offers: rows up to the first that cannot be read stand,
    // with why; a failed read says what to log; a refusal says nothing.
    void theCategoryChoicesAsRead_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("unreadable");
        QTest::addColumn<bool>("failed");
        // 宠物 is taken, the empty name is passed over without ending the list, 兼职 is taken, and 坏的
        // ends it with a number as its type. 后面 is well formed but comes after the bad row, so it
        // is not offered.
        const Json rows = Json::parse(R"([{"name": "宠物", "type": "expense"}, {"name": ""},
            {"name": "兼职", "type": "income"}, {"name": "坏的", "type": 3}, {"name": "后面", "type": "expense"}])");
        QTest::newRow("a bad row ends the list")
            << FakeReply::envelope(1000, rows) << QStringList{"宠物", "兼职"} << true << false;
        // Here no row is handed out, not even 宠物 ahead of the number, unlike the case above, which
        // keeps the rows before the bad one.
        QTest::newRow("a row that is no object")
            << FakeReply::envelope(1000, Json::parse(R"([{"name": "宠物"}, 1])")) << QStringList() << true
            << false;
        // The refusal carries rows too, and they must be ignored. Both texts stay empty, so the
        // result looks the same as an empty list.
        QTest::newRow("refused") << FakeReply::envelope(2001, rows) << QStringList() << false << false;
        QTest::newRow("dropped") << FakeReply::dropped() << QStringList() << false << true;
    }
    void theCategoryChoicesAsRead() {
        QFETCH(FakeReply, reply);
        QFETCH(QStringList, names);
        QFETCH(bool, unreadable);
        QFETCH(bool, failed);
        service().on("GET", kRecordWritesCategoryPath, reply);
        const RecordChoiceRows read = awaitTask(fetchCategoryChoiceRows(kRecordWritesPhone, {}));
        QStringList got;
        for (const auto& row : read.rows) got.append(row.first);
        QCOMPARE(got, names);
        QCOMPARE(!read.unreadable.isEmpty(), unreadable);
        QCOMPARE(!read.failed.isEmpty(), failed);
    }

    // A record without an id, or of a ledger shared read-only, is never sent.
    void aWriteThatMustNotGoIsNotSent() {
        service().on("GET", kRecordWritesLedgerPath,
                     FakeReply::envelope(1000, recordWritesLedgerList("家庭")));
        // The read-only names come from this load; without it the controller could not know that
        // 家庭 must not be written to.
        awaitTask(writes_->loadLedgerNames());
        using Kind = RecordWriteOutcome::Kind;
        QCOMPARE(awaitTask(writes_->update(recordWritesEntry(std::nullopt))).kind, Kind::skipped);
        QCOMPARE(awaitTask(writes_->remove(recordWritesEntry(std::nullopt))).kind, Kind::skipped);
        QCOMPARE(awaitTask(writes_->update(recordWritesEntry(7, QStringLiteral("家庭")))).kind,
                 Kind::readOnly);
        // Spaces around the ledger name are ignored in the match, so this entry is held back just
        // like the one above.
        QCOMPARE(awaitTask(writes_->remove(recordWritesEntry(7, QStringLiteral(" 家庭 ")))).kind,
                 Kind::readOnly);
        // A new record has no id yet, so the ledger alone is the ground for refusing. The flag is
        // the one postRecordSave sets for a 2310 reply, so a caller can treat both alike.
        const RecordSaveResult saved =
            awaitTask(writes_->save(recordWritesEntry(std::nullopt, QStringLiteral("家庭")), {}));
        QVERIFY(saved.outcome.readOnlyRejected);
        QVERIFY(!saved.outcome.joinsList());
        // The outcomes alone would not prove that nothing was sent; the counts show that all five
        // calls stopped before a request.
        QCOMPARE(service().countOf("POST", kRecordWritesUpdatePath), 0);
        QCOMPARE(service().countOf("POST", kRecordWritesDeletePath), 0);
        QCOMPARE(service().countOf("POST", kRecordWritesSavePath), 0);
    }
};

MOSS_GUI_TEST(TestRecordWrites, unit)
#include "test_record_writes.moc"
