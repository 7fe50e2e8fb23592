/*
 * Tests the functions that turn the home screen's record list into one day's view: a text
 * signature of the list, the day's lists and totals, and the merge of a day fetched from the
 * service. Builders make records with fixed fields, a slot passes them to one function, and the
 * lists that come back are compared by category name. The merge is table driven, its data slot
 * filling the columns that the test slot fetches by name. The slots share nothing but the fixed
 * day.
 */
#include "core/record/record_day.h"
#include "support/metatypes.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

const QDate kRecordDayDay(2026, 12, 14);

// The defaults describe a posted expense in "私人", so a case names only the fields it turns on. The
// amount comes as text because values such as 2.675 have no exact double; it must be text that
// Money::parse accepts, as the result is dereferenced unchecked.
RecordEntry recordDayRecord(std::optional<qint64> id, const QString& category, const QString& amount,
                            QDate day, const QString& ledger = QStringLiteral("私人"), bool isExpense = true,
                            bool isPosted = true) {
    RecordEntry entry;
    entry.id = id;
    entry.category = category;
    entry.amount = *Money::parse(amount);
    entry.date = QDateTime(day, QTime(9, 5));
    entry.isExpense = isExpense;
    entry.isPosted = isPosted;
    entry.ledger = ledger;
    return entry;
}

// A save made without a connection: no id yet, only its request id.
RecordEntry recordDayQueued(const QString& requestId, const QString& category, QDate day) {
    RecordEntry entry = recordDayRecord(std::nullopt, category, QStringLiteral("8"), day);
    entry.clientRequestId = requestId;
    return entry;
}

// Keeps the list's order, so a comparison fails on misplaced records as well as on wrong ones.
QStringList recordDayCategories(const QList<RecordEntry>& entries) {
    QStringList out;
    for (const RecordEntry& e : entries) out.append(e.category);
    return out;
}

}  // namespace

// The records of one day out of the home screen's list: the signature that tells the voucher states
// when the list changed, the day's lists and totals, and the merge of a day read from the service.
class TestRecordDay : public QObject {
    Q_OBJECT

private slots:
    void signatureNamesIdCategoryAmountAndAttachment() {
        RecordEntry withFile =
            recordDayRecord(5, QStringLiteral("工资"), QStringLiteral("1000"), kRecordDayDay);
        withFile.hasAttachment = true;
        // The last two amounts are ties at the third decimal: 0.005 becomes 0.01 and 2.675 becomes
        // 2.68. They round up from the exact decimal, whereas the double nearest 2.675 lies just
        // below it and would give 2.67. The first record shows that a missing id is written as
        // null, not left out.
        const QList<RecordEntry> entries{
            recordDayRecord(std::nullopt, QStringLiteral("餐饮"), QStringLiteral("12.5"), kRecordDayDay),
            withFile, recordDayRecord(7, QStringLiteral("交通"), QStringLiteral("0.005"), kRecordDayDay),
            recordDayRecord(8, QStringLiteral("交通"), QStringLiteral("2.675"), kRecordDayDay)};
        QCOMPARE(
            recordEntriesSignature(entries),
            QStringLiteral("null:餐饮:12.50:false|5:工资:1000.00:true|7:交通:0.01:false|8:交通:2.68:false"));
        QCOMPARE(recordEntriesSignature({}), QString());
    }

    void signatureChangesWithWhatVoucherStatesDependOn() {
        const RecordEntry base =
            recordDayRecord(5, QStringLiteral("餐饮"), QStringLiteral("12.5"), kRecordDayDay);
        const QString signature = recordEntriesSignature({base});
        RecordEntry amount = base;
        amount.amount = *Money::parse(QStringLiteral("12.51"));
        RecordEntry attachment = base;
        attachment.hasAttachment = true;
        RecordEntry id = base;
        id.id = 6;
        // Each copy differs from base in one field, so a signature that dropped that field would
        // compare equal and fail.
        for (const RecordEntry& changed : {amount, attachment, id})
            QVERIFY(recordEntriesSignature({changed}) != signature);
        // A change that voucher states do not depend on keeps it.
        RecordEntry note = base;
        note.description = QStringLiteral("午饭");
        QCOMPARE(recordEntriesSignature({note}), signature);
    }

    void dayListsTheCurrentLedgerAndTotalsEveryLedger() {
        // Records 2 to 5 each have one thing that keeps them out of the posted expenses of "私人":
        // ledger, posted state, direction and date, in that order.
        const QList<RecordEntry> entries{
            recordDayRecord(1, QStringLiteral("餐饮"), QStringLiteral("12.5"), kRecordDayDay),
            recordDayRecord(2, QStringLiteral("交通"), QStringLiteral("7.5"), kRecordDayDay,
                            QStringLiteral("旅行")),
            recordDayRecord(3, QStringLiteral("购物"), QStringLiteral("99"), kRecordDayDay,
                            QStringLiteral("私人"), true, false),
            recordDayRecord(4, QStringLiteral("工资"), QStringLiteral("100"), kRecordDayDay,
                            QStringLiteral(""), false),
            recordDayRecord(5, QStringLiteral("餐饮"), QStringLiteral("30"), kRecordDayDay.addDays(-1)),
        };
        const RecordDay day = recordDayOf(entries, kRecordDayDay, QStringLiteral("私人"), StatsFilter::posted,
                                          StatsFilter::all);
        // A record without a ledger is in "私人".
        QCOMPARE(recordDayCategories(day.dayEntries), (QStringList{"餐饮", "购物", "工资"}));
        // dayEntries ignores the posted filters, which is why the unposted 购物 is in it but not
        // here.
        QCOMPARE(recordDayCategories(day.expenseEntries), QStringList{"餐饮"});
        QCOMPARE(recordDayCategories(day.incomeEntries), QStringList{"工资"});
        // The totals take every ledger of the day; the unposted expense is filtered out.
        QCOMPARE(day.totalExpense, *Money::parse(QStringLiteral("20")));
        QCOMPARE(day.totalIncome, Money::fromYuan(100));

        // With "全部" the lists take in every ledger too, and without a posted filter the total
        // becomes 12.5 + 7.5 + 99 = 119.
        const RecordDay all =
            recordDayOf(entries, kRecordDayDay, QStringLiteral("全部"), StatsFilter::all, StatsFilter::all);
        QCOMPARE(recordDayCategories(all.expenseEntries), (QStringList{"餐饮", "交通", "购物"}));
        QCOMPARE(all.totalExpense, *Money::parse(QStringLiteral("119")));
        // The first filter is for expenses, the second for income; swapped, this would list 餐饮
        // instead of 购物.
        const RecordDay unposted = recordDayOf(entries, kRecordDayDay, QStringLiteral("私人"),
                                               StatsFilter::unposted, StatsFilter::posted);
        QCOMPARE(recordDayCategories(unposted.expenseEntries), QStringList{"购物"});
    }

    void totalsAreExactAndHeldAtTheEndOfTheRange() {
        QList<RecordEntry> tenths;
        for (int i = 0; i < 10; ++i)
            tenths.append(recordDayRecord(i, QStringLiteral("餐饮"), QStringLiteral("0.1"), kRecordDayDay));
        QCOMPARE(
            recordDayOf(tenths, kRecordDayDay, QString(), StatsFilter::all, StatsFilter::all).totalExpense,
            Money::fromYuan(1));

        // Two amounts of kMaxMicros - 5 add up to almost twice the largest value. The total must
        // stop at kMaxMicros rather than wrap round or leave the range.
        RecordEntry huge = recordDayRecord(1, QStringLiteral("进货"), QStringLiteral("1"), kRecordDayDay);
        huge.amount = Money::fromMicros(Money::kMaxMicros - 5);
        const RecordDay day =
            recordDayOf({huge, huge}, kRecordDayDay, QString(), StatsFilter::all, StatsFilter::all);
        QCOMPARE(day.totalExpense, Money::fromMicros(Money::kMaxMicros));
    }

    void mergeReplacesTheDayAndKeepsUnsavedRecords_data() {
        QTest::addColumn<QList<RecordEntry>>("entries");
        QTest::addColumn<QList<RecordEntry>>("fetched");
        QTest::addColumn<QStringList>("merged");

        const RecordEntry yesterday =
            recordDayRecord(1, QStringLiteral("昨天"), QStringLiteral("1"), kRecordDayDay.addDays(-1));
        const RecordEntry old =
            recordDayRecord(2, QStringLiteral("旧的"), QStringLiteral("1"), kRecordDayDay);
        const RecordEntry otherLedger =
            recordDayRecord(3, QStringLiteral("别的账本"), QStringLiteral("1"), kRecordDayDay, "旅行");
        const RecordEntry fresh =
            recordDayRecord(2, QStringLiteral("新的"), QStringLiteral("1"), kRecordDayDay);
        RecordEntry stored = recordDayRecord(9, QStringLiteral("已入库"), QStringLiteral("8"), kRecordDayDay);
        stored.clientRequestId = QStringLiteral("r1");
        RecordEntry noRequestId =
            recordDayRecord(std::nullopt, QStringLiteral("无编号"), QStringLiteral("1"), kRecordDayDay);

        // Kept records come first in their old order, then the fetched rows, wherever the replaced
        // ones stood. The record of "旅行" goes too, so the fetched list has to hold the day's
        // records of every ledger, not just the current one.
        QTest::newRow("the day is replaced, other days and ledgers' days alike")
            << QList<RecordEntry>{yesterday, old, otherLedger} << QList<RecordEntry>{fresh}
            << QStringList{"昨天", "新的"};
        // Nothing fetched carries the request id "r1", so dropping the queued record here would
        // lose a save the service has not listed.
        QTest::newRow("a queued save the service does not list yet stays in place")
            << QList<RecordEntry>{old, recordDayQueued("r1", "排队中", kRecordDayDay), yesterday}
            << QList<RecordEntry>{fresh} << QStringList{"排队中", "昨天", "新的"};
        QTest::newRow("a queued save the service lists is replaced by its row")
            << QList<RecordEntry>{recordDayQueued("r1", "排队中", kRecordDayDay),
                                  recordDayQueued("r2", "还在排队", kRecordDayDay)}
            << QList<RecordEntry>{stored} << QStringList{"还在排队", "已入库"};
        QTest::newRow("a record without id or request id is replaced like any other")
            << QList<RecordEntry>{noRequestId} << QList<RecordEntry>{fresh} << QStringList{"新的"};
        QTest::newRow("an empty day empties the day")
            << QList<RecordEntry>{old, yesterday} << QList<RecordEntry>{} << QStringList{"昨天"};
        // The fetched row has the same request id "r1", yet the record from two days before stays:
        // matching by request id applies only to records of the fetched day.
        QTest::newRow("a queued save of another day is not the fetched day's")
            << QList<RecordEntry>{recordDayQueued("r1", "前天排队", kRecordDayDay.addDays(-2))}
            << QList<RecordEntry>{stored} << QStringList{"前天排队", "已入库"};
    }
    void mergeReplacesTheDayAndKeepsUnsavedRecords() {
        QFETCH(QList<RecordEntry>, entries);
        QFETCH(QList<RecordEntry>, fetched);
        QFETCH(QStringList, merged);
        QCOMPARE(recordDayCategories(mergeFetchedDay(entries, kRecordDayDay, fetched)), merged);
    }
};

// The class is declared in a .cpp file, so the .moc file included below has to bring in its
// meta-object code; without it the Q_OBJECT class would not link.
MOSS_TEST(TestRecordDay, unit)
#include "test_record_day.moc"
