#include "base/app_error.h"
#include "core/record/record_entry.h"
#include "core/record/record_entry_wire.h"
#include "support/test_registry.h"

#include <QTest>
#include <algorithm>
#include <memory>
#include <optional>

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

// How readRecordRows reads a list's text after json::parse: its rows, or why it has none.
struct RecordEntryDocumentRead {
    bool json = false;
    std::optional<QList<RecordEntry>> rows;  // none when readRecordRows refused the list
};

RecordEntryDocumentRead recordEntryDocumentRead(const QByteArray& text, const RecordDaySource& source) {
    RecordEntryDocumentRead read;
    const std::optional<Json> parsed = json::parse(text);
    if (!parsed) return read;
    read.json = true;
    try {
        read.rows = readRecordRows(*parsed, source);
    } catch (const FormatError&) {
    }
    return read;
}

// Equal as values, and alike where == does not look: the calendar and the clock of the date, its
// zone, and null texts.
void recordEntryCompareWhole(const QList<RecordEntry>& got, const QList<RecordEntry>& want) {
    QCOMPARE(got, want);
    for (qsizetype i = 0; i < got.size(); ++i) {
        QCOMPARE(got[i].date.date(), want[i].date.date());
        QCOMPARE(got[i].date.time(), want[i].date.time());
        QCOMPARE(got[i].date.timeSpec(), want[i].date.timeSpec());
        QCOMPARE(got[i].date.offsetFromUtc(), want[i].date.offsetFromUtc());
        QCOMPARE(got[i].category.isNull(), want[i].category.isNull());
        QCOMPARE(got[i].description.isNull(), want[i].description.isNull());
    }
}

const QDate kRecordEntryScanDay(2024, 3, 9);

const RecordDaySource kRecordEntryScanSources[] = {RecordDaySource::rowRequired(),
                                                   RecordDaySource::rowOrStart(kRecordEntryScanDay),
                                                   RecordDaySource::requestedDay(kRecordEntryScanDay)};

// A row as the service writes it, each of `changes` ("key":value) in the place of the member of its
// key, or after the others.
QByteArray recordEntryServiceRow(const QByteArrayList& changes = {}) {
    QByteArrayList members{R"("id":7)",
                           R"("category":"餐饮")",
                           R"("amount":1234.56)",
                           R"("description":"公司楼下盖浇饭")",
                           R"("is_expense":true)",
                           R"("is_posted":true)",
                           R"("has_attachment":false)",
                           R"("ledger":"私人")",
                           R"("record_date":"2025-06-30")",
                           R"("record_time":"12:05")",
                           R"("client_request_id":null)"};
    const auto keyOf = [](const QByteArray& member) { return member.left(member.indexOf(':')); };
    for (const QByteArray& change : changes) {
        const auto same = std::find_if(members.begin(), members.end(), [&](const QByteArray& member) {
            return keyOf(member) == keyOf(change);
        });
        if (same != members.end())
            *same = change;
        else
            members.append(change);
    }
    return '{' + members.join(',') + '}';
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

    // The rows read straight from the list's text are the rows readRecordRows reads from the parsed
    // list, for every day source; where the scanner leaves a list to the document, it must have
    // been unusual or refused. `taken`: the scanner reads it itself where the document's reading
    // does not refuse it.
    void scannedRowsAreTheDocumentsRows_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("taken");
        const auto row = [](const char* name, const QByteArray& text, bool taken) {
            QTest::newRow(name) << text << taken;
        };
        const auto one = [](const QByteArray& member) { return '[' + recordEntryServiceRow({member}) + ']'; };
        row("empty", "[]", true);
        row("empty with blanks", " [ \n\t\r ] ", true);
        row("service rows", '[' + recordEntryServiceRow() + ',' + recordEntryServiceRow({R"("id":8)"}) + ']',
            true);
        row("a service row", '[' + recordEntryServiceRow() + ']', true);
        row("blanks between tokens",
            "[ {\n \"id\" : 7 ,\t\"amount\" : 12.5 , \"record_date\" : \"2024-03-05\" } "
            ",{\"record_date\":\"2024-03-06\"} ]",
            true);
        row("only the date", R"([{"record_date":"2024-03-05"}])", true);
        row("no members", "[{}]", true);
        row("every member null",
            R"([{"id":null,"category":null,"amount":null,"description":null,"is_expense":null,"is_posted":null,)"
            R"("has_attachment":null,"ledger":null,"record_date":null,"record_time":null,"client_request_id":null}])",
            true);
        row("another ledger, attachment, request id",
            R"([{"record_date":"2024-03-05","ledger":"家庭","has_attachment":true,"is_expense":false,)"
            R"("is_posted":false,"client_request_id":"rec-1"}])",
            true);
        row("empty request id", R"([{"record_date":"2024-03-05","client_request_id":""}])", true);
        row("empty texts", R"([{"record_date":"2024-03-05","category":"","description":""}])", true);
        row("members unknown", R"([{"record_date":"2024-03-05","x":1,"y":"z","w":true,"v":null}])", true);
        row("a member unknown holding a list", R"([{"record_date":"2024-03-05","x":[1,{"a":2}]}])", false);
        row("a member named twice", R"([{"record_date":"2024-03-05","amount":"x","amount":5}])", false);
        row("a key escaped", R"([{"record_date":"2024-03-05","\u0061mount":5}])", false);
        // amounts
        const QByteArray amounts =
            "0 5 -5 -0 123456789012345 9223372036854 9999999999999 12.5 0.01 -3.25 -0.0 "
            "0.000001 0.00001 999999999999.999 123456789012.5 1234567890123.5 0.1234567 "
            "12.3456785 1e2 1.5E-3 12.50 100.000000 18446744073709551616";
        for (const QByteArray& amount : amounts.split(' '))
            QTest::newRow(("amount " + amount).constData()) << one(R"("amount":)" + amount) << false;
        row("amount as text", one(R"("amount":"12.5")"), false);
        row("amount true", one(R"("amount":true)"), false);
        row("amount a list", one(R"("amount":[1])"), false);
        // ids
        row("id 0", one(R"("id":0)"), false);
        row("id negative", one(R"("id":-3)"), false);
        row("id as text", one(R"("id":"5")"), false);
        row("id 5.0", one(R"("id":5.0)"), false);
        row("id beyond 15 digits", one(R"("id":1234567890123456)"), false);
        row("id beyond 64 bits", one(R"("id":18446744073709551616)"), false);
        // flags and texts of other types
        row("is_posted as text", one(R"("is_posted":"true")"), false);
        row("is_expense 1", one(R"("is_expense":1)"), false);
        row("category a number", one(R"("category":5)"), false);
        row("ledger an object", one(R"("ledger":{})"), false);
        row("request id a number", one(R"("client_request_id":5)"), false);
        // texts
        row("escapes",
            one("\"description\":\"\\\"引号\\\"\\n\\t\\\\ \\/ \\b\\f\\r \\u4e2d\\u6587 \\ud83d\\ude00 "
                "\\u00e9 \\u0000 end\""),
            false);
        row("raw non-ASCII", one(R"("description":"é ü 中文 😀 ﻿ \u007f")"), false);
        row("a lone high surrogate", one(R"("description":"\ud800")"), false);
        row("a lone low surrogate", one(R"("description":"\udc00x")"), false);
        row("a high surrogate before a letter", one(R"("description":"\ud83dA")"), false);
        row("an unknown escape", one(R"("description":"\x41")"), false);
        row("a control character", one("\"description\":\"a\tb\""), false);
        row("a bad UTF-8 byte",
            one("\"description\":\"a\xff"
                "b\""),
            false);
        row("an overlong UTF-8 form", one("\"description\":\"\xc0\xaf\""), false);
        row("an encoded surrogate", one("\"description\":\"\xed\xa0\x80\""), false);
        row("a cut UTF-8 form", one("\"description\":\"\xe4\xb8\""), false);
        // times
        const QByteArray times =
            "09:05|9:5| 9 : 05 |23:59|24:00|12:60|ab||09:05:33|+9:05|-0:05|0x1:2|١٢:٣٠|09-05";
        for (const QByteArray& time : times.split('|'))
            QTest::newRow(("time " + time).constData()) << one("\"record_time\":\"" + time + '"') << false;
        row("time escaped", one(R"("record_time":"09\u003a05")"), false);
        row("time a number", one(R"("record_time":905)"), false);
        // days
        const QByteArray days =
            "2024-03-05|2024-3-5|02024-03-05|2024-02-29|2023-02-29|2024-02-30|2024/03/05|"
            "2024-03-05 |0000-01-01||2024-13-01|+2024-03-05";
        for (const QByteArray& day : days.split('|'))
            QTest::newRow(("day " + day).constData()) << one("\"record_date\":\"" + day + '"') << false;
        row("day escaped", one(R"("record_date":"2024\u002d03-05")"), false);
        row("day a number", one(R"("record_date":20240305)"), false);
        row("day an object", one(R"("record_date":{"y":2024})"), false);
        // list shapes
        row("a row not an object", '[' + recordEntryServiceRow() + ",1]", false);
        row("a row a list", "[[]]", false);
        row("not a list", recordEntryServiceRow(), false);
        row("null", "null", false);
        row("a trailing comma", '[' + recordEntryServiceRow() + ",]", false);
        row("a cut list", '[' + recordEntryServiceRow(), false);
        row("a cut row", "[{\"id\":7", false);
        row("text after the list", one("") + "x", false);
        row("a number with a leading zero", one(R"("amount":012)"), false);
        row("true misspelt", one(R"("is_posted":tru)"), false);
    }
    void scannedRowsAreTheDocumentsRows() {
        QFETCH(QByteArray, text);
        QFETCH(bool, taken);
        for (const RecordDaySource& source : kRecordEntryScanSources) {
            const RecordEntryDocumentRead want = recordEntryDocumentRead(text, source);
            const std::optional<QList<RecordEntry>> got = scanRecordRows(text, source);
            if (got) {
                QVERIFY2(want.json && want.rows, "the scanner read a list the document's reading refuses");
                recordEntryCompareWhole(*got, *want.rows);
            }
            // The usual rows are read by the scanner itself, wherever the document's reading takes them.
            if (taken && want.rows) QVERIFY(got);
        }
    }

    // The service's own rows, as it writes them, are all taken by the scanner.
    void scannerTakesTheServicesRows_data() {
        QTest::addColumn<QByteArray>("text");
        QByteArray text = "[";
        for (int i = 0; i < 200; ++i) {
            if (i > 0) text += ',';
            const QByteArray amount = i % 3 == 0 ? QByteArray::number(i)
                                                 : QByteArray::number(i) + '.' + QByteArray::number(i % 100);
            text += recordEntryServiceRow({R"("amount":)" + amount,
                                           "\"record_time\":\"" +
                                               QByteArray::number(i % 24).rightJustified(2, '0') + ':' +
                                               QByteArray::number(i % 60).rightJustified(2, '0') + '"',
                                           "\"client_request_id\":\"rec-" + QByteArray::number(i) + '"'});
        }
        text += ']';
        QTest::newRow("200 rows") << text;
    }
    void scannerTakesTheServicesRows() {
        QFETCH(QByteArray, text);
        const Json parsed = json::parse(text).value();
        for (const RecordDaySource& source : kRecordEntryScanSources) {
            const std::optional<QList<RecordEntry>> got = scanRecordRows(text, source);
            QVERIFY(got);
            QCOMPARE(got->size(), 200);
            recordEntryCompareWhole(*got, readRecordRows(parsed, source));
        }
    }

    // A whole reply read with the scanner gives what its reading through the document gives: the
    // same kind, code, message and error, and the same rows.
    void scannedRepliesAreTheDocumentsReplies_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("refusalsRead");
        const QByteArray rows = '[' + json::dumpBytes(json::parse(recordEntryServiceRow()).value()) + ']';
        const auto reply = [](const char* name, int status, const QByteArray& body,
                              bool refusalsRead = false) {
            QTest::newRow(name) << status << body << refusalsRead;
        };
        reply("ok", 200, R"({"code":1000,"success":true,"message":"成功","data":)" + rows + '}');
        reply("ok, data first", 200, R"({"data":)" + rows + R"(,"message":"成功","code":1000})");
        reply("ok, blanks", 200, " {\n \"code\" : 1000 ,\"data\" : " + rows + " }\r\n");
        reply("ok, data null", 200, R"({"code":1000,"data":null})");
        reply("ok, no data", 200, R"({"code":1000})");
        reply("ok, empty list", 200, R"({"code":1000,"data":[]})");
        reply("ok, data an object", 200, R"({"code":1000,"data":{"list":[]}})");
        reply("ok, data a text", 200, R"({"code":1000,"data":"x"})");
        reply("ok, a row refused", 200, R"({"code":1000,"data":[{"amount":"1"}]})");
        reply("ok, a row without its day", 200, R"({"code":1000,"data":[{"amount":1}]})");
        reply("ok, extra members", 200,
              R"({"code":1000,"total":3,"page":{"n":[1,2,{"x":null}]},"message":"\u6210\u529f","data":)" +
                  rows + '}');
        reply("ok, code a text", 200, R"({"code":"1000","data":)" + rows + '}');
        reply("ok, code 1000.0", 200, R"({"code":1000.0,"data":)" + rows + '}');
        reply("success without code", 200, R"({"success":true,"data":)" + rows + '}');
        reply("refused", 200, R"({"code":2001,"success":false,"message":"无权查看","data":)" + rows + '}');
        reply("refused, its rows read", 200, R"({"code":2001,"data":)" + rows + '}', true);
        reply("refused, its rows refused", 200, R"({"code":2001,"data":[{"id":"x"}]})", true);
        reply("data twice", 200, R"({"code":1000,"data":)" + rows + R"(,"data":null})");
        reply("code twice", 200, R"({"code":2001,"data":)" + rows + R"(,"code":1000})");
        reply("a key escaped", 200, R"({"code":1000,"d\u0061ta":)" + rows + '}');
        reply("text after the envelope", 200, R"({"code":1000,"data":)" + rows + "}x");
        reply("cut", 200, R"({"code":1000,"data":)" + rows.left(rows.size() - 3));
        reply("not an object", 200, rows);
        reply("a byte order mark", 200,
              "\xef\xbb\xbf"
              R"({"code":1000,"data":)" +
                  rows + '}');
        reply("nested too deep", 200,
              R"({"code":1000,"x":)" + QByteArray(130, '[') + QByteArray(130, ']') + R"(,"data":)" + rows +
                  '}');
        reply("nested deep but not too deep", 200,
              R"({"code":1000,"x":)" + QByteArray(100, '[') + QByteArray(100, ']') + R"(,"data":)" + rows +
                  '}');
        reply("a bad message", 200, R"({"code":1000,"message":"\ud800","data":)" + rows + '}');
        reply("no room", 507, R"({"code":5001,"message":"临时文件夹空间不足","data":)" + rows + '}');
        reply("server error", 500, R"({"code":1000,"message":"服务暂时不可用","data":)" + rows + '}');
        reply("not found", 404, R"({"code":1000,"data":)" + rows + '}');
        reply("empty", 200, "");
    }
    void scannedRepliesAreTheDocumentsReplies() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, refusalsRead);
        for (const bool unavailable : {false, true}) {
            for (const CodeForm form : {CodeForm::integerOnly, CodeForm::numberOrText}) {
                const ServiceReadOptions options{.missingCode = -7,
                                                 .codeForm = form,
                                                 .strictCode = form == CodeForm::integerOnly,
                                                 .successFlagCounts = form == CodeForm::numberOrText,
                                                 .serverErrorIsUnavailable = unavailable,
                                                 .readDataOfRefusals = refusalsRead};
                auto scanned = std::make_shared<QList<RecordEntry>>();
                auto parsed = std::make_shared<QList<RecordEntry>>();
                const ServiceResult got = readServiceReplyData(
                    status, body, options, recordRowsReading(scanned, RecordDaySource::rowRequired()));
                const ServiceResult want =
                    readServiceReplyData(status, body, options,
                                         {[parsed](const Json& data) {
                                              *parsed = readRecordRows(data, RecordDaySource::rowRequired());
                                          },
                                          {}});
                QCOMPARE(got.kind, want.kind);
                QCOMPARE(got.httpStatus, want.httpStatus);
                QCOMPARE(got.code, want.code);
                QCOMPARE(got.hasCode, want.hasCode);
                QCOMPARE(got.success, want.success);
                QCOMPARE(got.message, want.message);
                QCOMPARE(got.error, want.error);
                QVERIFY(got.data.is_null() && got.body.is_null());
                recordEntryCompareWhole(*scanned, *parsed);
            }
        }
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
