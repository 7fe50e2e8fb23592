#include "base/app_error.h"
#include "core/record/record_entry.h"
#include "core/record/record_entry_wire.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

QDateTime at(int year, int month, int day, int hour = 0, int minute = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

RecordEntry lunch() {
    RecordEntry entry;
    entry.id = 42;
    entry.category = QStringLiteral("餐饮");
    entry.amount = *Money::parse(QStringLiteral("12.5"));
    entry.description = QStringLiteral("午饭");
    entry.date = at(2024, 3, 5, 9, 5);
    entry.isExpense = true;
    entry.isPosted = false;
    entry.ledger = QStringLiteral("个体户");
    entry.hasAttachment = true;
    entry.clientRequestId = QStringLiteral("rec-1700000000000000-00ff00ff00ff00ff");
    return entry;
}

// The row the record list would give for the entry: the update body's members (id, write fields,
// ledger) plus the members only replies carry.
Json recordEntryRowOf(const RecordEntry& entry) {
    Json row = recordUpdateBody(entry);
    row["has_attachment"] = entry.hasAttachment;
    if (entry.clientRequestId) row["client_request_id"] = json::str(*entry.clientRequestId);
    return row;
}

Json recordEntryParsed(const char* text) {
    return json::parse(QByteArray(text)).value();
}

QStringList recordEntryKeysOf(const Json& object) {
    QStringList keys;
    for (const auto& [key, value] : object.items()) keys.append(QString::fromStdString(key));
    return keys;
}

}  // namespace

// Failure messages show the record as a list row with its date.
static char* toString(const RecordEntry& entry) {
    return QTest::toString(json::dump(recordEntryRowOf(entry)) + QStringLiteral(" @ ") +
                           entry.date.toString(Qt::ISODate));
}

class TestRecordEntry : public QObject {
    Q_OBJECT

private slots:
    void dayAndTimeTextsArePadded_data() {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("time");
        QTest::newRow("fifth of March, 9:05") << at(2024, 3, 5, 9, 5) << "2024-03-05"
                                              << "09:05";
        QTest::newRow("midnight") << at(2024, 12, 31, 0, 0) << "2024-12-31"
                                  << "00:00";
        QTest::newRow("last minute") << at(2026, 1, 1, 23, 59) << "2026-01-01"
                                     << "23:59";
        // Four year digits: the service reads "yyyy-MM-dd" and refuses "987-07-09".
        QTest::newRow("early year") << at(987, 7, 9, 12, 0) << "0987-07-09"
                                    << "12:00";
    }
    void dayAndTimeTextsArePadded() {
        QFETCH(QDateTime, date);
        QFETCH(QString, day);
        QFETCH(QString, time);
        QCOMPARE(recordDateText(date.date()), day);
        QCOMPARE(recordTimeText(date.time()), time);
    }

    void saveBodyKeysAndValues() {
        RecordEntry entry = lunch();
        entry.amount = Money::fromYuan(12);
        const Json body = recordSaveBody(QStringLiteral("13800138000"), entry);
        QCOMPARE(recordEntryKeysOf(body),
                 QStringList({"phone", "category", "amount", "description", "is_expense", "is_posted",
                              "record_date", "record_time", "client_request_id", "ledger"}));
        // Always a real number, even for whole yuan.
        QCOMPARE(
            json::dump(body),
            QStringLiteral(
                R"({"phone":"13800138000","category":"餐饮","amount":12.0,"description":"午饭","is_expense":true,)"
                R"("is_posted":false,"record_date":"2024-03-05","record_time":"09:05",)"
                R"("client_request_id":"rec-1700000000000000-00ff00ff00ff00ff","ledger":"个体户"})"));
        QVERIFY(body["amount"].is_number_float());
    }

    void updateBodyHasIdFirstAndNoPhone() {
        const Json body = recordUpdateBody(lunch(), 7);
        QCOMPARE(recordEntryKeysOf(body),
                 QStringList({"id", "category", "amount", "description", "is_expense", "is_posted",
                              "record_date", "record_time", "ledger", "ledger_id"}));
        QCOMPARE(body["id"], Json(42));
        QCOMPARE(body["ledger_id"], Json(7));
        RecordEntry unsaved = lunch();
        unsaved.id.reset();
        QVERIFY(!recordUpdateBody(unsaved).contains("id"));
    }

    void ledgerFieldsOfWrites_data() {
        QTest::addColumn<QString>("ledger");
        QTest::addColumn<std::optional<qint64>>("ledgerId");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("own ledger") << "个体户" << std::optional<qint64>()
                                    << QByteArray(R"({"ledger":"个体户"})");
        QTest::newRow("padded name") << "  旅行 " << std::optional<qint64>()
                                     << QByteArray(R"({"ledger":"旅行"})");
        QTest::newRow("shared with id")
            << "家庭" << std::optional<qint64>(9) << QByteArray(R"({"ledger":"家庭","ledger_id":9})");
        QTest::newRow("id 0 is no id")
            << "私人" << std::optional<qint64>(0) << QByteArray(R"({"ledger":"私人"})");
        QTest::newRow("all ledgers") << "全部" << std::optional<qint64>(9) << QByteArray("{}");
        QTest::newRow("empty") << "" << std::optional<qint64>(9) << QByteArray("{}");
    }
    void ledgerFieldsOfWrites() {
        QFETCH(QString, ledger);
        QFETCH(std::optional<qint64>, ledgerId);
        QFETCH(QByteArray, expected);
        RecordEntry entry = lunch();
        entry.ledger = ledger;
        for (Json body : {recordSaveBody(QStringLiteral("13800138000"), entry, ledgerId),
                          recordUpdateBody(entry, ledgerId)}) {
            Json ledgerFields = Json::object();
            for (const char* key : {"ledger", "ledger_id"})
                if (body.contains(key)) ledgerFields[key] = body[key];
            QCOMPARE(json::dumpBytes(ledgerFields), expected);
            // The scope fields come last.
            const QStringList keys = recordEntryKeysOf(body);
            QCOMPARE(keys.mid(keys.size() - ledgerFields.size()), recordEntryKeysOf(ledgerFields));
        }
    }

    // What a write sends and a list row gives back is the same record, key by key.
    void wireRoundTrip_data() {
        QTest::addColumn<RecordEntry>("entry");
        QTest::newRow("every field set") << lunch();
        RecordEntry income = lunch();
        income.isExpense = false;
        income.isPosted = true;
        income.hasAttachment = false;
        income.amount = *Money::parse(QStringLiteral("1.005"));
        income.description = QString();
        income.date = at(2026, 12, 31, 23, 59);
        income.ledger = QStringLiteral("私人");
        income.clientRequestId.reset();
        QTest::newRow("income, no request id") << income;
        RecordEntry whole = lunch();
        whole.amount = Money::fromYuan(100000);
        whole.date = at(2024, 1, 1);
        whole.category = QStringLiteral("返现/报销");
        QTest::newRow("whole yuan at midnight") << whole;
    }
    void wireRoundTrip() {
        QFETCH(RecordEntry, entry);
        const Json row = recordEntryRowOf(entry);
        QCOMPARE(readRecordRow(row, RecordDaySource::rowRequired()), entry);
        // Through the text form, as it travels.
        QCOMPARE(readRecordRow(json::parse(json::dumpBytes(row)).value(), RecordDaySource::rowRequired()),
                 entry);
    }

    void missingAndNullTakeDefaults() {
        const QDate day(2026, 3, 9);
        RecordEntry expected;
        expected.date = QDateTime(day, QTime(0, 0));
        QCOMPARE(readRecordRow(Json::object(), RecordDaySource::requestedDay(day)), expected);
        const Json nulls = recordEntryParsed(
            R"({"id":null,"category":null,"amount":null,"description":null,"is_expense":null,
            "is_posted":null,"has_attachment":null,"ledger":null,"record_date":null,"record_time":null,
            "client_request_id":null})");
        QCOMPARE(readRecordRow(nulls, RecordDaySource::rowOrStart(day)), expected);
        QCOMPARE(expected.ledger, QStringLiteral("私人"));
        QVERIFY(expected.isExpense && expected.isPosted && !expected.hasAttachment && !expected.id);
    }

    void amountReadsExactly_data() {
        QTest::addColumn<Json>("amount");
        QTest::addColumn<QString>("expected");
        QTest::newRow("integer 12") << Json(12) << "12";
        QTest::newRow("real 12.0") << Json(12.0) << "12";
        QTest::newRow("1.005 stays 1.005") << Json(1.005) << "1.005";
        QTest::newRow("0.1 + 0.2 as sent") << Json(0.30000000000000004) << "0.3";
    }
    void amountReadsExactly() {
        QFETCH(Json, amount);
        QFETCH(QString, expected);
        Json row = Json::object();
        row["amount"] = amount;
        QCOMPARE(readRecordRow(row, RecordDaySource::requestedDay(QDate(2026, 1, 1))).amount.toDecimalText(),
                 expected);
    }

    void recordTimeIsLenient_data() {
        QTest::addColumn<Json>("time");
        QTest::addColumn<QTime>("expected");
        QTest::newRow("9:5") << Json("9:5") << QTime(9, 5);
        QTest::newRow("padded") << Json("08:05") << QTime(8, 5);
        QTest::newRow("missing") << Json() << QTime(0, 0);
        QTest::newRow("empty") << Json("") << QTime(0, 0);
        QTest::newRow("hour not a number") << Json("ab:30") << QTime(0, 30);
        QTest::newRow("minute missing") << Json("14") << QTime(14, 0);
        QTest::newRow("seconds ignored") << Json("08:05:59") << QTime(8, 5);
        QTest::newRow("out of range") << Json("25:70") << QTime(0, 0);
        QTest::newRow("blanks around parts") << Json(" 7 : 3 ") << QTime(7, 3);
    }
    void recordTimeIsLenient() {
        QFETCH(Json, time);
        QFETCH(QTime, expected);
        Json row = Json::object();
        row["record_time"] = time;
        const RecordEntry entry = readRecordRow(row, RecordDaySource::requestedDay(QDate(2026, 3, 9)));
        QCOMPARE(entry.date, QDateTime(QDate(2026, 3, 9), expected));
    }

    // Where the day comes from differs by list.
    void daySources_data() {
        QTest::addColumn<Json>("recordDate");
        QTest::addColumn<int>("source");
        QTest::addColumn<QDate>("expected");  // invalid: the row is unreadable
        const int day = int(RecordDaySource::Kind::requestedDay);
        const int range = int(RecordDaySource::Kind::rowOrStart);
        const int required = int(RecordDaySource::Kind::rowRequired);
        QTest::newRow("day list ignores the row's day") << Json("2020-01-02") << day << QDate(2026, 3, 9);
        QTest::newRow("day list ignores a broken day") << Json("not a day") << day << QDate(2026, 3, 9);
        QTest::newRow("range takes the row's day") << Json("2020-01-02") << range << QDate(2020, 1, 2);
        QTest::newRow("range falls back to its start") << Json() << range << QDate(2026, 3, 9);
        QTest::newRow("detail takes the row's day") << Json("2020-01-02") << required << QDate(2020, 1, 2);
        QTest::newRow("detail without a day") << Json() << required << QDate();
        QTest::newRow("unpadded day") << Json("2024-3-5") << required << QDate(2024, 3, 5);
        QTest::newRow("no such day") << Json("2024-02-30") << required << QDate();
        QTest::newRow("month 13") << Json("2024-13-01") << range << QDate();
        QTest::newRow("slashes") << Json("2024/03/05") << required << QDate();
        QTest::newRow("with a time") << Json("2024-03-05 10:00:00") << required << QDate();
        QTest::newRow("four parts") << Json("2024-03-05-01") << required << QDate();
        QTest::newRow("blank inside") << Json("2024- 3-05") << required << QDate();
        QTest::newRow("a number") << Json(20240305) << range << QDate();
    }
    void daySources() {
        QFETCH(Json, recordDate);
        QFETCH(int, source);
        QFETCH(QDate, expected);
        Json row = Json::object();
        row["record_date"] = recordDate;
        row["record_time"] = "10:30";
        const RecordDaySource from{RecordDaySource::Kind(source), QDate(2026, 3, 9)};
        if (!expected.isValid()) {
            QVERIFY_THROWS_EXCEPTION(FormatError, readRecordRow(row, from));
            return;
        }
        QCOMPARE(readRecordRow(row, from).date, QDateTime(expected, QTime(10, 30)));
    }

    void wrongTypesAreUnreadable_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<Json>("value");
        QTest::newRow("id as text") << "id" << Json("12");
        QTest::newRow("id as real") << "id" << Json(12.5);
        QTest::newRow("category as number") << "category" << Json(3);
        QTest::newRow("amount as text") << "amount" << Json("12.5");
        QTest::newRow("amount as bool") << "amount" << Json(true);
        QTest::newRow("amount past Money's range") << "amount" << Json(1e300);
        QTest::newRow("description as object") << "description" << Json::object();
        QTest::newRow("is_expense as text") << "is_expense" << Json("true");
        QTest::newRow("is_posted as number") << "is_posted" << Json(1);
        QTest::newRow("has_attachment as text") << "has_attachment" << Json("false");
        QTest::newRow("ledger as number") << "ledger" << Json(5);
        QTest::newRow("record_time as number") << "record_time" << Json(930);
        QTest::newRow("client_request_id as number") << "client_request_id" << Json(7);
    }
    void wrongTypesAreUnreadable() {
        QFETCH(QString, key);
        QFETCH(Json, value);
        Json row = recordEntryRowOf(lunch());
        row[key.toStdString()] = value;
        QVERIFY_THROWS_EXCEPTION(FormatError, readRecordRow(row, RecordDaySource::rowRequired()));
        // One such row makes the whole list unreadable, never a shorter list.
        Json rows = Json::array({recordEntryRowOf(lunch()), row, recordEntryRowOf(lunch())});
        try {
            readRecordRows(rows, RecordDaySource::rowRequired());
            QFAIL("a list with an unreadable row was read");
        } catch (const FormatError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("第 2 行")), qPrintable(e.message()));
            QVERIFY2(e.message().contains(key), qPrintable(e.message()));
        }
    }

    void listShapes() {
        const RecordDaySource source = RecordDaySource::rowRequired();
        QCOMPARE(readRecordRows(Json(), source), QList<RecordEntry>());
        QCOMPARE(readRecordRows(Json::array(), source), QList<RecordEntry>());
        QVERIFY_THROWS_EXCEPTION(FormatError, readRecordRows(Json::object(), source));
        QVERIFY_THROWS_EXCEPTION(FormatError,
                                 readRecordRows(Json::array({recordEntryRowOf(lunch()), "junk"}), source));

        RecordEntry second = lunch();
        second.id = 43;
        second.date = at(2024, 3, 4, 23, 0);
        const QList<RecordEntry> read =
            readRecordRows(Json::array({recordEntryRowOf(lunch()), recordEntryRowOf(second)}), source);
        // The reply's order, not the dates' order.
        QCOMPARE(read, QList<RecordEntry>({lunch(), second}));
    }

    void emptyRequestIdIsNone() {
        Json row = recordEntryRowOf(lunch());
        row["client_request_id"] = "";
        QVERIFY(!readRecordRow(row, RecordDaySource::rowRequired()).clientRequestId);
    }

    void statsFilters() {
        QCOMPARE(kStatsFilters.size(), size_t(3));
        QStringList labels;
        for (StatsFilter filter : kStatsFilters) labels.append(statsFilterLabel(filter));
        QCOMPARE(labels, QStringList({"入账", "未入账", "全部"}));

        RecordEntry posted = lunch();
        posted.isPosted = true;
        RecordEntry unposted = lunch();
        unposted.isPosted = false;
        QVERIFY(statsFilterPasses(StatsFilter::posted, posted));
        QVERIFY(!statsFilterPasses(StatsFilter::posted, unposted));
        QVERIFY(statsFilterPasses(StatsFilter::unposted, unposted));
        QVERIFY(!statsFilterPasses(StatsFilter::unposted, posted));
        QVERIFY(statsFilterPasses(StatsFilter::all, posted) && statsFilterPasses(StatsFilter::all, unposted));

        using Param = QPair<QString, QString>;
        QCOMPARE(statsFilterQuery(StatsFilter::posted), std::optional(Param("is_posted", "true")));
        QCOMPARE(statsFilterQuery(StatsFilter::unposted), std::optional(Param("is_posted", "false")));
        QCOMPARE(statsFilterQuery(StatsFilter::all), std::optional<Param>());
    }
};

MOSS_TEST(TestRecordEntry, unit)
#include "test_record_entry.moc"
