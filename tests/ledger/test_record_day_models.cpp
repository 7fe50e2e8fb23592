/*
 * Tests a chain of three item models that shows one day's records: RecordDayModel holds the day, a
 * RecordFilterProxy on it keeps one direction and posted state, and a RecordCategoryGroupModel on
 * the proxy groups those rows into category cards. The tests build as much of the chain as they
 * need, then change the day, the filter or the voucher statuses and check what comes out at the
 * far end. Signal spies tell a full reset from a mere data change. Cards and rows are flattened to
 * text, so one comparison covers grouping, order and subtotals.
 */
#include "support/metatypes.h"
#include "support/test_registry.h"
#include "ui/ledger/record_day_models.h"

#include <QSignalSpy>
#include <QTest>

namespace {

const QDate kRecordDayModelsDay(2026, 12, 14);

RecordEntry recordDayModelsRecord(qint64 id, const QString& category, const QString& amount,
                                  bool isExpense = true, bool isPosted = true) {
    RecordEntry entry;
    entry.id = id;
    entry.category = category;
    entry.amount = *Money::parse(amount);
    entry.date = QDateTime(kRecordDayModelsDay, QTime(9, 5));
    entry.isExpense = isExpense;
    entry.isPosted = isPosted;
    return entry;
}

QStringList recordDayModelsCategoriesOf(const QList<RecordEntry>& entries) {
    QStringList out;
    for (const RecordEntry& e : entries) out.append(e.category);
    return out;
}

// The day the tests look at: expenses and income, posted and not, categories interleaved.
QList<RecordEntry> recordDayModelsFixtureDay() {
    // Each direction has posted and unposted records, and 餐饮 comes back after 交通, so that grouping
    // has something to gather from separate places.
    return {recordDayModelsRecord(1, QStringLiteral("餐饮"), QStringLiteral("12.5")),
            recordDayModelsRecord(2, QStringLiteral("工资"), QStringLiteral("8600"), false),
            recordDayModelsRecord(3, QStringLiteral("交通"), QStringLiteral("36"), true, false),
            recordDayModelsRecord(4, QStringLiteral("餐饮"), QStringLiteral("7.5")),
            recordDayModelsRecord(5, QStringLiteral("红包"), QStringLiteral("66.6"), false, false),
            recordDayModelsRecord(6, QStringLiteral("购物"), QStringLiteral("199"))};
}

// The cards as text: "category subtotal: ids".
QStringList recordDayModelsCardsOf(const RecordCategoryGroupModel& model, const RecordFilterProxy& proxy) {
    QStringList out;
    for (const RecordCategoryGroupModel::Card& card : model.cards()) {
        QStringList ids;
        // sourceRows count rows of the proxy the cards sit on, not of the day model, so the proxy
        // passed in must be the one set as their source.
        for (int row : card.sourceRows)
            ids.append(QString::number(
                *proxy.index(row, 0).data(RecordDayModel::EntryRole).value<RecordEntry>().id));
        out.append(card.category + u' ' + formatFixed(card.subtotal, 2) + u':' + ids.join(u','));
    }
    return out;
}

// The rows a list view is given, as text: a heading as "# category subtotal", a record by its id,
// the last row of a card marked with "."
QStringList recordDayModelsRowsOf(const RecordCategoryGroupModel& model) {
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, 0);
        QString text;
        // The kind decides which roles are read: a heading gives its category and a subtotal the
        // model has already formatted, a record row gives its RecordEntry.
        if (index.data(RecordCategoryGroupModel::KindRole).toInt() ==
            int(RecordCategoryGroupModel::RowKind::heading))
            text = QStringLiteral("# ") + index.data(RecordCategoryGroupModel::CategoryRole).toString() +
                   u' ' + index.data(RecordCategoryGroupModel::SubtotalRole).toString();
        else
            text = QString::number(*index.data(RecordDayModel::EntryRole).value<RecordEntry>().id);
        if (index.data(RecordCategoryGroupModel::LastInCardRole).toBool()) text += u'.';
        out.append(text);
    }
    return out;
}

}  // namespace

// The data view's models over one day: the halves by direction and posted state, their totals in
// exact money, the category cards and what follows a change of the day, the filter or a voucher.
class TestRecordDayModels : public QObject {
    Q_OBJECT

private slots:
    void halvesTakeTheirDirectionAndFilter_data() {
        QTest::addColumn<bool>("isExpense");
        QTest::addColumn<StatsFilter>("filter");
        QTest::addColumn<QStringList>("categories");
        QTest::addColumn<QString>("total");
        // The total covers just the rows the filter lets through: 12.5 + 7.5 + 199 = 219 posted,
        // 36 unposted, and 255 for both together.
        QTest::newRow("expense, posted")
            << true << StatsFilter::posted << QStringList{"餐饮", "餐饮", "购物"} << "219.00";
        QTest::newRow("expense, unposted") << true << StatsFilter::unposted << QStringList{"交通"} << "36.00";
        QTest::newRow("expense, all")
            << true << StatsFilter::all << QStringList{"餐饮", "交通", "餐饮", "购物"} << "255.00";
        QTest::newRow("income, posted") << false << StatsFilter::posted << QStringList{"工资"} << "8600.00";
        QTest::newRow("income, unposted") << false << StatsFilter::unposted << QStringList{"红包"} << "66.60";
        QTest::newRow("income, all") << false << StatsFilter::all << QStringList{"工资", "红包"} << "8666.60";
    }
    void halvesTakeTheirDirectionAndFilter() {
        QFETCH(bool, isExpense);
        QFETCH(StatsFilter, filter);
        QFETCH(QStringList, categories);
        QFETCH(QString, total);
        RecordDayModel day;
        day.setEntries(recordDayModelsFixtureDay());
        RecordFilterProxy half(isExpense);
        half.setSourceModel(&day);
        half.setFilter(filter);
        QCOMPARE(recordDayModelsCategoriesOf(half.entries()), categories);
        QCOMPARE(formatFixed(half.total(), 2), total);
    }

    // Ten records of 0.1 make exactly 1, where adding doubles would not.
    void totalsAreExactMoney() {
        QList<RecordEntry> tenths;
        for (int i = 0; i < 10; ++i)
            tenths.append(recordDayModelsRecord(i + 1, QStringLiteral("餐饮"), QStringLiteral("0.1")));
        RecordDayModel day;
        day.setEntries(tenths);
        RecordFilterProxy half(true);
        half.setSourceModel(&day);
        QCOMPARE(half.total(), Money::fromYuan(1));
        RecordCategoryGroupModel cards;
        cards.setSourceModel(&half);
        // Checked first because a failed QCOMPARE leaves the test, so the [0] below is not reached
        // with an empty list.
        QCOMPARE(cards.cards().size(), 1);
        QCOMPARE(cards.cards()[0].subtotal, Money::fromYuan(1));
    }

    void cardsGroupByFirstAppearanceAndKeepOrder() {
        RecordDayModel day;
        day.setEntries(recordDayModelsFixtureDay());
        RecordFilterProxy half(true);
        half.setSourceModel(&day);
        // Without this the proxy shows posted records only, and 交通 would not stand between the two
        // 餐饮 records.
        half.setFilter(StatsFilter::all);
        RecordCategoryGroupModel cards;
        cards.setSourceModel(&half);
        // The proxy's rows are records 1, 3, 4 and 6. Record 4 joins the card that record 1
        // opened, so 餐饮 makes 12.5 + 7.5 = 20 and stays ahead of 交通.
        QCOMPARE(recordDayModelsCardsOf(cards, half),
                 (QStringList{"餐饮 20.00:1,4", "交通 36.00:3", "购物 199.00:6"}));
        QCOMPARE(recordDayModelsRowsOf(cards),
                 (QStringList{"# 餐饮 ¥20.00", "1", "4.", "# 交通 ¥36.00", "3.", "# 购物 ¥199.00", "6."}));
        // A heading stands for no record; a record row maps to its record.
        QVERIFY(!cards.mapToSource(cards.index(0, 0)).isValid());
        // Row 0 is the 餐饮 heading and row 1 is record 1, so row 2 is record 4.
        QCOMPARE(cards.mapToSource(cards.index(2, 0)).data(RecordDayModel::EntryRole).value<RecordEntry>().id,
                 std::optional<qint64>(4));
    }

    // A category that comes later in the list makes a card below the others; a record of a category
    // already shown joins its card. Category texts are compared exactly.
    void cardsFollowTheDay() {
        RecordDayModel day;
        day.setEntries({recordDayModelsRecord(1, QStringLiteral("餐饮"), QStringLiteral("12.5")),
                        recordDayModelsRecord(2, QStringLiteral("餐饮"), QStringLiteral("7.5"))});
        RecordFilterProxy half(true);
        half.setSourceModel(&day);
        RecordCategoryGroupModel cards;
        cards.setSourceModel(&half);
        QCOMPARE(recordDayModelsCardsOf(cards, half), QStringList{"餐饮 20.00:1,2"});

        // Record 4 has a trailing space in its category and gets a card of its own; the two spaces
        // in the expected "餐饮  1.00:4" are that one and the separator. Record 5 joins the first
        // card although two other cards have opened since, which makes 20.01.
        day.setEntries({recordDayModelsRecord(1, QStringLiteral("餐饮"), QStringLiteral("12.5")),
                        recordDayModelsRecord(2, QStringLiteral("餐饮"), QStringLiteral("7.5")),
                        recordDayModelsRecord(3, QStringLiteral("交通"), QStringLiteral("3")),
                        recordDayModelsRecord(4, QStringLiteral("餐饮 "), QStringLiteral("1")),
                        recordDayModelsRecord(5, QStringLiteral("餐饮"), QStringLiteral("0.01"))});
        QCOMPARE(recordDayModelsCardsOf(cards, half),
                 (QStringList{"餐饮 20.01:1,2,5", "交通 3.00:3", "餐饮  1.00:4"}));

        // An emptied day has to take its headings with it, not leave cards without records.
        day.setEntries({});
        QCOMPARE(cards.rowCount(), 0);
        QVERIFY(cards.cards().isEmpty());
    }

    void cardsFollowTheFilter() {
        RecordDayModel day;
        day.setEntries(recordDayModelsFixtureDay());
        RecordFilterProxy half(true);
        half.setSourceModel(&day);
        RecordCategoryGroupModel cards;
        cards.setSourceModel(&half);
        // No filter is set yet, so this also pins down that a new proxy shows posted records. The
        // later filters go through the finished chain, which has to regroup without being wired
        // again. With all records let through, 交通 lands between the others in the day's order, not
        // at the end as a newcomer.
        QCOMPARE(recordDayModelsCardsOf(cards, half), (QStringList{"餐饮 20.00:1,4", "购物 199.00:6"}));
        half.setFilter(StatsFilter::unposted);
        QCOMPARE(recordDayModelsCardsOf(cards, half), QStringList{"交通 36.00:3"});
        half.setFilter(StatsFilter::all);
        QCOMPARE(recordDayModelsCardsOf(cards, half),
                 (QStringList{"餐饮 20.00:1,4", "交通 36.00:3", "购物 199.00:6"}));
    }

    // The same records again change nothing; the view keeps its place.
    void sameRecordsDoNotReset() {
        RecordDayModel day;
        day.setEntries(recordDayModelsFixtureDay());
        // Made after the first setEntries, so signals from filling the empty model are not
        // counted.
        QSignalSpy resets(&day, &QAbstractItemModel::modelReset);
        day.setEntries(recordDayModelsFixtureDay());
        QCOMPARE(resets.size(), 0);
        QList<RecordEntry> changed = recordDayModelsFixtureDay();
        // Posted state alone counts as a change: the proxy filters by it, so a comparison that
        // left it out would keep the record on the wrong side of the filter.
        changed[0].isPosted = false;
        day.setEntries(changed);
        QCOMPARE(resets.size(), 1);
    }

    // A voucher made from a record reaches that record's row, and only a change is reported.
    void voucherStatusesReachTheirRecords() {
        RecordDayModel day;
        QList<RecordEntry> entries = recordDayModelsFixtureDay();
        entries.append(recordDayModelsRecord(0, QStringLiteral("无号"), QStringLiteral("1")));
        // A record without an id can match no status. It sits at row 6, after the six of the
        // fixture, and its status is checked to be empty below.
        entries.last().id.reset();
        day.setEntries(entries);
        QSignalSpy changes(&day, &QAbstractItemModel::dataChanged);
        // Statuses are matched by record id: 4 is the fixture's fourth record, so row 3 changes,
        // while 99 belongs to no record of the day and reports nothing.
        day.setVoucherStatuses({{4, QStringLiteral("DRAFT")}, {99, QStringLiteral("POSTED")}});
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes[0][0].value<QModelIndex>().row(), 3);
        QCOMPARE(day.index(3).data(RecordDayModel::VoucherStatusRole).toString(), QStringLiteral("DRAFT"));
        QCOMPARE(day.index(0).data(RecordDayModel::VoucherStatusRole).toString(), QString());
        QCOMPARE(day.index(6).data(RecordDayModel::VoucherStatusRole).toString(), QString());
        day.setVoucherStatuses({{4, QStringLiteral("DRAFT")}, {99, QStringLiteral("POSTED")}});
        QCOMPARE(changes.size(), 1);

        // The cards of the half pass the status on.
        RecordFilterProxy half(true);
        half.setSourceModel(&day);
        RecordCategoryGroupModel cards;
        cards.setSourceModel(&half);
        QCOMPARE(recordDayModelsRowsOf(cards).mid(0, 3), (QStringList{"# 餐饮 ¥20.00", "1", "4."}));
        QCOMPARE(cards.index(2, 0).data(RecordDayModel::VoucherStatusRole).toString(),
                 QStringLiteral("DRAFT"));
        // The cards stay as they are (a list keeps its place); their rows report the change.
        QSignalSpy cardResets(&cards, &QAbstractItemModel::modelReset);
        // Both spies start after the cards are built, so they count only what the next call
        // causes. Clearing the statuses withdraws DRAFT from record 4, and that has to travel
        // through the proxy as dataChanged rather than as a rebuild of the cards.
        QSignalSpy cardChanges(&cards, &QAbstractItemModel::dataChanged);
        day.setVoucherStatuses({});
        QCOMPARE(cardResets.size(), 0);
        QVERIFY(!cardChanges.isEmpty());
        QCOMPARE(cards.index(2, 0).data(RecordDayModel::VoucherStatusRole).toString(), QString());
    }
};

MOSS_TEST(TestRecordDayModels, unit)
#include "test_record_day_models.moc"
