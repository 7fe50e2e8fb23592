/*
 * Runs the client's readers against a real service process and checks what comes back over HTTP.
 * The set-up signs in three users, stops the service to put rows straight into its database,
 * starts it again and saves six records through the client. The tests after that send nothing but
 * reads, so they share one database and can compare rows with saved_, which holds the same records
 * with the ids the service gave them. The access token comes from a provider that two tests swap
 * for another user's token, and both put it back before they check anything.
 */
#include "base/app_error.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/http_service.h"
#include "core/foundation/net/service_result.h"
#include "core/foundation/offline/record_request_id.h"
#include "core/foundation/security/password_hasher.h"
#include "core/ledger/ledger_record_query.h"
#include "core/ledger/ledger_record_query_wire.h"
#include "core/ledger/ledger_type_store.h"
#include "core/record/record_entry.h"
#include "core/record/record_entry_wire.h"
#include "support/await_task.h"
#include "support/fakes.h"
#include "support/service_process.h"
#include "support/service_test_bed.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

// The first phone owns nearly all the data. The second owns the ledger 店铺, which the first must
// never see, and has no records. The third signs in and gets no rows from the set-up, so its
// category list has to be empty.
const QString kLedgerReadsE2ePhone = QStringLiteral("13600000011");
const QString kLedgerReadsE2eOtherPhone = QStringLiteral("13600000012");
const QString kNewPhone = QStringLiteral("13600000013");

// Keys come out in the order Json iterates them. The lists compared with this result are not
// alphabetical, so those checks pin the order in which the service sends its keys and rely on Json
// keeping that order.
QStringList ledgerReadsE2eKeysOf(const Json& object) {
    QStringList keys;
    for (const auto& [key, value] : object.items()) keys.append(QString::fromStdString(key));
    return keys;
}

// Builds a record as the client would hold it before saving: no id yet, income marked as posted
// and an expense as not posted. The tests compare whole records, so a value set here has to
// survive the trip to the service and back.
RecordEntry ledgerReadsE2eEntry(const QString& ledger, QDate day, QTime time, const char* category,
                                const char* amount, bool isExpense = true) {
    RecordEntry e;
    e.category = QString::fromUtf8(category);
    // The parsed amount is dereferenced at once, so the text passed in has to be one that
    // Money::parse accepts, such as "1.005".
    e.amount = *Money::parse(QString::fromLatin1(amount));
    e.description = QStringLiteral("备注 ") + QString::fromUtf8(category);
    e.date = QDateTime(day, time);
    e.isExpense = isExpense;
    e.isPosted = !isExpense;
    e.ledger = ledger;
    // A new id per record, taken before the save, so the record read back can be matched on it as
    // well.
    e.clientRequestId = newRecordRequestId();
    return e;
}

// The middle one of the three days that the saved records cover. One record lies on the day before
// and one on the day after, which lets the range queries show where their ends fall.
const QDate kLedgerReadsE2eDay(2026, 3, 9);

}  // namespace

// Failure messages show the record (found by QTest through the record's namespace).
static char* toString(const RecordEntry& e) {
    // The request id is set on top of the update body, with "(none)" for a record that has no id,
    // so two records that differ just there do not print alike. QTest frees the returned text with
    // delete[], which is why it has to come from QTest::toString.
    Json row = recordUpdateBody(e);
    row["client_request_id"] = json::str(e.clientRequestId.value_or(QStringLiteral("(none)")));
    return QTest::toString(json::dump(row));
}

// The three reads the records tab and the statistics build on — ledger list, record list,
// category list — between the client's readers and the real local service: the shapes the
// service sends are the ones the client reads, and nothing of another user is ever read.
class TestLedgerReadsE2e : public QObject {
    Q_OBJECT

private:
    // Declared before the settings that are built from it. initTestCase fills this whole group
    // once for the class, and the tests do not rebuild it.
    ServiceTestBed service_;
    std::optional<TestEnvironment> environment_;
    std::optional<LogCapture> log_;
    std::unique_ptr<ServiceProcessSettings> settings_;
    // Taken at sign-in before the service restarts and used after it, so the tokens have to
    // outlive a restart of the process.
    QString token_;
    QString otherToken_;
    QString newToken_;
    // What the client saved, in the order the service lists them.
    QList<RecordEntry> saved_;

    // Blocks until the reply is in and hands it back whatever its outcome. Refusals are results
    // here too, so the caller has to check isOk, isRefused or the code itself.
    ServiceResult get(const QString& path, QueryParams query) {
        return awaitTask(callService(ServiceMethod::get, path, nullptr, {.query = query}));
    }

    // Puts the ledger parameters after the date. With the default empty list the query names no
    // ledger, which asks for the records of all the user's own ledgers.
    QueryParams dayQuery(QDate day, QueryParams ledger = {}) {
        return QueryParams{{QStringLiteral("date"), recordDateText(day)}} + ledger;
    }

    // Saves one record for the first phone and writes the id from the reply into the caller's
    // record. Without that id the record could not equal the row that is read back later.
    void save(RecordEntry& record) {
        const ServiceResult result =
            awaitTask(callService(ServiceMethod::post, QStringLiteral("/mosstally/record/save"),
                                  recordSaveBody(kLedgerReadsE2ePhone, record)));
        QVERIFY2(result.isOk(), qPrintable(result.message + result.error));
        record.id = json::integer(result.data, "id");
        QVERIFY(record.id);
    }

private slots:
    // The order of the steps matters. Users must exist before the SQL can look them up, the SQL
    // runs while the service is stopped, and the settings and the token provider must be in place
    // before the first save goes out.
    void initTestCase() {
        environment_.emplace();
        log_.emplace(LogLevel::info);
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        // Signing in comes before the inserts because they find the user by phone: an INSERT fed
        // by a SELECT that matches no user adds nothing and reports no error. The ledgers 私人 and
        // 个体户, which the category inserts join on, are not added below, so they too must be there
        // by then.
        token_ = service_.signIn(kLedgerReadsE2ePhone);
        otherToken_ = service_.signIn(kLedgerReadsE2eOtherPhone);
        newToken_ = service_.signIn(kNewPhone);
        QVERIFY(!token_.isEmpty() && !otherToken_.isEmpty() && !newToken_.isEmpty());

        // What no endpoint makes yet: ledgers of one's own, a stored "全部", custom categories and a
        // record saved without a request id.
        awaitTask(service_.stop());
        // The binds fill the question marks in order, and the statement itself serves as the
        // failure message.
        const auto exec = [this](const char* sql, const QVariantList& binds) {
            QVERIFY2(service_.execWhileStopped(QString::fromUtf8(sql), binds), sql);
        };
        // Binds are name, type and phone. The rows get is_system 0, which is how the ledger list
        // test tells 家庭 from the ledgers the user already had.
        const char* addLedger =
            "INSERT INTO ledgers (user_id, name, ledger_type, is_system, created_at) "
            "SELECT id, ?, ?, 0, '2026-01-01 00:00:00' FROM users WHERE phone = ?";
        exec(addLedger, {QStringLiteral("家庭"), QStringLiteral("personal"), kLedgerReadsE2ePhone});
        // A stored ledger that bears the name the client uses for all ledgers together. The
        // service has to leave it out of its list, which ledgerListHasItsKeysAndTypes checks.
        exec(addLedger, {QStringLiteral("全部"), QStringLiteral("business"), kLedgerReadsE2ePhone});
        // Belongs to the second user. The first user's reads that name it, or give its id, must be
        // refused.
        exec(addLedger, {QStringLiteral("店铺"), QStringLiteral("business"), kLedgerReadsE2eOtherPhone});
        // Binds are name, type, is_system, phone and ledger name. The join limits the ledger to
        // the given user's own, so the same ledger name under another user gets no category.
        const char* addCategory =
            "INSERT INTO categories (user_id, ledger_id, name, type, is_system, created_at) "
            "SELECT u.id, l.id, ?, ?, ?, '2026-01-01 00:00:00' FROM users u JOIN ledgers l ON l.user_id = "
            "u.id "
            "WHERE u.phone = ? AND l.name = ?";
        exec(addCategory, {QStringLiteral("猫粮"), QStringLiteral("expense"), 0, kLedgerReadsE2ePhone,
                           QStringLiteral("私人")});
        exec(addCategory, {QStringLiteral("打赏"), QStringLiteral("income"), 0, kLedgerReadsE2ePhone,
                           QStringLiteral("私人")});
        // The one category stored with is_system 1; categoryListEdges reads that value back.
        exec(addCategory, {QStringLiteral("进货"), QStringLiteral("expense"), 1, kLedgerReadsE2ePhone,
                           QStringLiteral("个体户")});
        exec(addCategory, {QStringLiteral("货款"), QStringLiteral("income"), 0, kLedgerReadsE2eOtherPhone,
                           QStringLiteral("店铺")});
        // 5000000 in amount_micros is read back as 5 yuan. The day is two before
        // kLedgerReadsE2eDay, earlier than any day asked for in recordListsReadBackWhatWasSaved,
        // so this row does not turn up among the saved records there.
        exec(
            "INSERT INTO records (user_id, ledger_id, category, amount_micros, description, is_expense, "
            "is_posted, "
            "record_date, record_time, client_request_id, created_at) "
            "SELECT u.id, l.id, '旧账', 5000000, '', 1, 1, '2026-03-07', '08:00', NULL, '2026-03-07 "
            "08:00:00' "
            "FROM users u JOIN ledgers l ON l.user_id = u.id WHERE u.phone = ? AND l.name = '私人'",
            {kLedgerReadsE2ePhone});
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));

        // Points the client at the service now running. The saves below go through callService and
        // need it.
        settings_ = std::make_unique<ServiceProcessSettings>(service_);
        // The lambda reads token_ at the time of a call rather than copying it here. Tests that
        // act as another user install their own provider and then put this one back.
        HttpService::accessTokenProvider = [this] { return token_; };

        // Saved through the client's own body; listed by date, time and id.
        saved_ = {
            ledgerReadsE2eEntry(QStringLiteral("私人"), kLedgerReadsE2eDay.addDays(-1), QTime(18, 0), "餐饮",
                                "30"),
            ledgerReadsE2eEntry(QStringLiteral("个体户"), kLedgerReadsE2eDay, QTime(9, 5), "销售货物",
                                "1.005", false),
            ledgerReadsE2eEntry(QStringLiteral("私人"), kLedgerReadsE2eDay, QTime(12, 30), "餐饮", "12.5"),
            ledgerReadsE2eEntry(QStringLiteral("私人"), kLedgerReadsE2eDay, QTime(12, 30), "交通", "3"),
            ledgerReadsE2eEntry(QStringLiteral("家庭"), kLedgerReadsE2eDay, QTime(23, 59), "居住", "2000"),
            ledgerReadsE2eEntry(QStringLiteral("私人"), kLedgerReadsE2eDay.addDays(1), QTime(0, 0), "水果",
                                "8.8")};
        // Taken by reference, since save writes the new id into the element. The order of saving
        // counts as well: entries 2 and 3 share the day and the time 12:30, so the id alone
        // decides that 餐饮 is listed before 交通.
        for (RecordEntry& record : saved_) save(record);
    }

    // The client's settings go first, while the service they were built from is still running, and
    // the process is stopped last.
    void cleanupTestCase() {
        settings_.reset();
        log_.reset();
        environment_.reset();
        awaitTask(service_.stop());
    }

    // Pins the row layout: the same keys in the same order for each ledger, with exact JSON types.
    // A flag sent as 0 or 1 instead of a boolean would fail here.
    void ledgerListHasItsKeysAndTypes() {
        const ServiceResult result = get(ApiConfig::ledgerListPath(kLedgerReadsE2ePhone), {});
        QVERIFY(result.isOk());
        QStringList names;
        for (const Json& row : result.data) {
            names.append(json::text(row, "name"));
            QCOMPARE(ledgerReadsE2eKeysOf(row),
                     QStringList({"id", "name", "ledger_type", "is_system", "is_default", "entity_name",
                                  "address", "open_year", "share_count", "is_shared", "share_permission",
                                  "owner_phone_masked", "owner_remark"}));
            QVERIFY(row["id"].is_number_integer());
            for (const char* key : {"name", "ledger_type", "entity_name", "address", "share_permission",
                                    "owner_phone_masked", "owner_remark"})
                QVERIFY2(row[key].is_string(), key);
            for (const char* key : {"is_system", "is_default", "is_shared"})
                QVERIFY2(row[key].is_boolean(), key);
            for (const char* key : {"open_year", "share_count"}) QVERIFY2(row[key].is_number_integer(), key);
            // 私人 is the one default ledger. In the next line 家庭 is the one that is not a system
            // ledger, because the set-up inserted it with is_system 0.
            QCOMPARE(row["is_default"], Json(json::text(row, "name") == u"私人"));
            QCOMPARE(row["is_system"], Json(json::text(row, "name") != u"家庭"));
        }
        // Never "全部", never another user's ledger.
        QCOMPARE(names, QStringList({"私人", "个体户", "家庭"}));
    }

    // Loads the store from the real list first; the lookups that follow are plain calls that
    // answer from what was loaded.
    void ledgerListFeedsTheKindCache() {
        awaitTask(LedgerTypeStore::ensureLoaded(kLedgerReadsE2ePhone));
        QVERIFY(LedgerTypeStore::isBusiness(kLedgerReadsE2ePhone, QStringLiteral("个体户")));
        QVERIFY(!LedgerTypeStore::isBusiness(kLedgerReadsE2ePhone, QStringLiteral("家庭")));
        // 店铺 is a business ledger, but of the other user. It is not in this user's list, so the
        // store must answer no.
        QVERIFY(!LedgerTypeStore::isBusiness(kLedgerReadsE2ePhone, QStringLiteral("店铺")));
        const auto scope = LedgerTypeStore::scopeOf(kLedgerReadsE2ePhone, QStringLiteral("家庭"));
        QVERIFY(scope);
        // Compares the id that came through the list with the one the service's own database holds
        // for that ledger.
        QCOMPARE(scope->id, std::optional(service_.ledgerIdOf(kLedgerReadsE2ePhone, QStringLiteral("家庭"))));
        QVERIFY(!scope->isShared);
        QVERIFY(!LedgerTypeStore::isReadOnlySharedLedger(kLedgerReadsE2ePhone, QStringLiteral("家庭")));

        const Json list = get(ApiConfig::ledgerListPath(kLedgerReadsE2ePhone), {}).data;
        QVERIFY(readOnlySharedLedgerNamesFromList(list).isEmpty());
        const QList<LedgerScopeOption> options = ledgerScopeOptionsFromList(list);
        // Three listed ledgers and the choice for all of them, which comes first. That puts 家庭,
        // the third in the list, at index 3.
        QCOMPARE(options.size(), 4);
        QCOMPARE(options[3].key, QStringLiteral("local:%1")
                                     .arg(service_.ledgerIdOf(kLedgerReadsE2ePhone, QStringLiteral("家庭"))));
    }

    // What the client wrote comes back as the same records, whichever list reads them.
    void recordListsReadBackWhatWasSaved_data() {
        // Rows that send a date are read with requestedDay and rows that send start and end with
        // rowOrStart. The kind travels as an int and is cast back in the test. The expected
        // indexes are in list order, because the comparison covers order as well as content.
        QTest::addColumn<QueryParams>("query");
        QTest::addColumn<int>("source");
        QTest::addColumn<QList<int>>("expected");  // indexes into saved_
        using P = QPair<QString, QString>;
        const QString day = recordDateText(kLedgerReadsE2eDay);
        const int requested = int(RecordDaySource::Kind::requestedDay);
        const int range = int(RecordDaySource::Kind::rowOrStart);
        QTest::newRow("one day, all own ledgers")
            << QueryParams{P("date", day)} << requested << QList<int>{1, 2, 3, 4};
        // For 全部 ledgerRecordQueryParams adds no parameter, so this request is the same as the one
        // above and has to give the same four records.
        QTest::newRow("one day, 全部")
            << (QueryParams{P("date", day)} + ledgerRecordQueryParams(false, {}, "全部")) << requested
            << QList<int>{1, 2, 3, 4};
        // The padded name is trimmed before it is sent. Of the day's four records, 1 is in 个体户 and
        // 4 in 家庭, which leaves 2 and 3.
        QTest::newRow("one day, 私人")
            << (QueryParams{P("date", day)} + ledgerRecordQueryParams(false, {}, " 私人 ")) << requested
            << QList<int>{2, 3};
        QTest::newRow("one day, own ledger 家庭")
            << QueryParams{P("date", day), P("ledger", "家庭")} << requested << QList<int>{4};
        // Record 0 lies on the start day and record 5 at 00:00 on the end day, so losing either
        // end would show. Records 1 and 4 fall in the range but belong to other ledgers.
        QTest::newRow("range, both ends included")
            << QueryParams{P("start", recordDateText(kLedgerReadsE2eDay.addDays(-1))),
                           P("end", recordDateText(kLedgerReadsE2eDay.addDays(1))), P("ledger", "私人")}
            << range << QList<int>{0, 2, 3, 5};
        QTest::newRow("range of one day")
            << QueryParams{P("start", day), P("end", day)} << range << QList<int>{1, 2, 3, 4};
        // A reversed range is answered with success and an empty list, not with a refusal.
        QTest::newRow("start after end")
            << QueryParams{P("start", day), P("end", recordDateText(kLedgerReadsE2eDay.addDays(-1)))} << range
            << QList<int>{};
        QTest::newRow("nothing that day")
            << QueryParams{P("date", "2026-01-01")} << requested << QList<int>{};
    }
    void recordListsReadBackWhatWasSaved() {
        QFETCH(QueryParams, query);
        QFETCH(int, source);
        QFETCH(QList<int>, expected);
        const ServiceResult result = get(ApiConfig::recordListPath(kLedgerReadsE2ePhone), query);
        QVERIFY2(result.isOk(), qPrintable(result.message));
        const QList<RecordEntry> read =
            readRecordRows(result.data, RecordDaySource{RecordDaySource::Kind(source), kLedgerReadsE2eDay});
        // Picks the expected records out of saved_, which by now carry the ids from the service.
        QList<RecordEntry> want;
        for (const int index : expected) want.append(saved_[index]);
        QCOMPARE(read, want);
    }

    // A shared ledger is told apart by its id, which wins over the name sent with it.
    void ledgerIdWinsOverTheName() {
        // The user's own 个体户 is passed as if it were shared, which makes ledgerRecordQueryParams
        // send its id along with the name 私人. By id the answer is record 1; by name it would be
        // records 2 and 3.
        const qint64 business = service_.ledgerIdOf(kLedgerReadsE2ePhone, QStringLiteral("个体户"));
        const ServiceResult result = get(
            ApiConfig::recordListPath(kLedgerReadsE2ePhone),
            dayQuery(kLedgerReadsE2eDay, ledgerRecordQueryParams(true, business, QStringLiteral("私人"))));
        QVERIFY(result.isOk());
        QCOMPARE(readRecordRows(result.data, RecordDaySource::requestedDay(kLedgerReadsE2eDay)),
                 QList<RecordEntry>{saved_[1]});
        // Id 0 names nothing: the name decides.
        const ServiceResult byName =
            get(ApiConfig::recordListPath(kLedgerReadsE2ePhone),
                dayQuery(kLedgerReadsE2eDay, {{"ledger", "私人"}, {"ledger_id", "0"}}));
        QCOMPARE(readRecordRows(byName.data, RecordDaySource::requestedDay(kLedgerReadsE2eDay)),
                 (QList<RecordEntry>{saved_[2], saved_[3]}));
    }

    void recordRowsHaveTheirKeysAndTypes() {
        const ServiceResult result = get(ApiConfig::recordListPath(kLedgerReadsE2ePhone),
                                         {{"start", "2026-03-07"}, {"end", "2026-03-09"}});
        QVERIFY(result.isOk());
        // One row put in by SQL for 7 March, one saved for the 8th and four for the 9th make six.
        // The record of the 10th is outside the range.
        QCOMPARE(result.data.size(), size_t(6));
        for (const Json& row : result.data) {
            QCOMPARE(
                ledgerReadsE2eKeysOf(row),
                QStringList({"id", "category", "amount", "description", "is_expense", "is_posted",
                             "has_attachment", "ledger", "record_date", "record_time", "client_request_id"}));
            QVERIFY(row["id"].is_number_integer());
            QVERIFY(row["amount"].is_number());
            for (const char* key : {"is_expense", "is_posted", "has_attachment"})
                QVERIFY2(row[key].is_boolean(), key);
            for (const char* key : {"category", "description", "ledger", "record_date", "record_time"})
                QVERIFY2(row[key].is_string(), key);
            // The one column that may be null, and only the row inserted by SQL has it so.
            QVERIFY(row["client_request_id"].is_string() || row["client_request_id"].is_null());
        }
        // The record stored without a request id lists it as null, and reads as none.
        const Json& old = result.data[0];
        // Rows come by date, so the first is the one of 7 March.
        QCOMPARE(json::text(old, "record_date"), QStringLiteral("2026-03-07"));
        QVERIFY(old["client_request_id"].is_null());
        const RecordEntry read = readRecordRow(old, RecordDaySource::rowRequired());
        QVERIFY(!read.clientRequestId);
        QCOMPARE(read.amount, Money::fromYuan(5));
        QCOMPARE(read.date, QDateTime(QDate(2026, 3, 7), QTime(8, 0)));
    }

    // Well-formed queries for a ledger the user does not have expect 3507 with HTTP status 200;
    // queries that are malformed or incomplete expect 2003 with status 400. Another user's ledger
    // gets the same answer as one nobody has, so the reply does not give away that it exists.
    void recordListRefusals_data() {
        QTest::addColumn<QueryParams>("query");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("status");
        using P = QPair<QString, QString>;
        const P day("date", recordDateText(kLedgerReadsE2eDay));
        QTest::newRow("another user's ledger name") << QueryParams{day, P("ledger", "店铺")} << 3507 << 200;
        QTest::newRow("a ledger nobody has") << QueryParams{day, P("ledger", "没有这个")} << 3507 << 200;
        // "other" is a marker: the test puts the id of the second user's 店铺 in its place.
        QTest::newRow("another user's ledger id") << QueryParams{day, P("ledger_id", "other")} << 3507 << 200;
        QTest::newRow("an id of nothing") << QueryParams{day, P("ledger_id", "999999")} << 3507 << 200;
        QTest::newRow("an id that is no number") << QueryParams{day, P("ledger_id", "abc")} << 2003 << 400;
        QTest::newRow("no day") << QueryParams{P("ledger", "私人")} << 2003 << 400;
        QTest::newRow("start without end") << QueryParams{P("start", "2026-03-01")} << 2003 << 400;
        // Has the right form, but February has no 30th day. The next row is a real day written
        // without the dashes.
        QTest::newRow("no such day") << QueryParams{P("date", "2026-02-30")} << 2003 << 400;
        QTest::newRow("not a day") << QueryParams{P("date", "20260309")} << 2003 << 400;
    }
    void recordListRefusals() {
        QFETCH(QueryParams, query);
        QFETCH(int, code);
        QFETCH(int, status);
        // Bound by reference so that the marker is replaced inside the query itself. No other row
        // uses that value, so the rest go out unchanged.
        for (auto& [key, value] : query)
            if (value == u"other")
                value =
                    QString::number(service_.ledgerIdOf(kLedgerReadsE2eOtherPhone, QStringLiteral("店铺")));
        const ServiceResult result = get(ApiConfig::recordListPath(kLedgerReadsE2ePhone), query);
        QVERIFY(result.isRefused());
        QCOMPARE(result.code, code);
        QCOMPARE(result.httpStatus, status);
    }

    // Acts as the second user in three ways: reading its own records, which are none, reading
    // under the first user's phone, and reading under its own phone with the id of the first
    // user's ledger. The second is stopped by the phone in the path, the third by the ledger id.
    void nobodyReadsAnotherUsersRecords() {
        HttpService::accessTokenProvider = [this] { return otherToken_; };
        const ServiceResult own =
            get(ApiConfig::recordListPath(kLedgerReadsE2eOtherPhone), dayQuery(kLedgerReadsE2eDay));
        const ServiceResult theirs =
            get(ApiConfig::recordListPath(kLedgerReadsE2ePhone), dayQuery(kLedgerReadsE2eDay));
        const ServiceResult theirLedger =
            get(ApiConfig::recordListPath(kLedgerReadsE2eOtherPhone),
                dayQuery(kLedgerReadsE2eDay,
                         {{"ledger_id", QString::number(service_.ledgerIdOf(kLedgerReadsE2ePhone,
                                                                            QStringLiteral("个体户")))}}));
        // Put back before the first check, because a failing QVERIFY or QCOMPARE leaves the
        // function at once and later tests would then run with the wrong token.
        HttpService::accessTokenProvider = [this] { return token_; };
        QVERIFY(own.isOk());
        QCOMPARE(own.data, Json::array());
        QVERIFY(theirs.isRefused());
        QCOMPARE(theirs.httpStatus, 403);
        QCOMPARE(theirLedger.code, 3507);
    }

    // The names are expected in the order the set-up inserted them. 货款 belongs to the other user
    // and must not appear in any row. A ledger without categories gives an empty list, not a
    // refusal.
    void categoryLists_data() {
        QTest::addColumn<QueryParams>("query");
        QTest::addColumn<QStringList>("names");
        using P = QPair<QString, QString>;
        QTest::newRow("all own ledgers") << QueryParams{} << QStringList{"猫粮", "打赏", "进货"};
        QTest::newRow("expense") << QueryParams{P("type", "expense")} << QStringList{"猫粮", "进货"};
        QTest::newRow("income of 私人")
            << (QueryParams{P("type", "income")} + ledgerRecordQueryParams(false, {}, "私人"))
            << QStringList{"打赏"};
        QTest::newRow("个体户") << ledgerRecordQueryParams(false, {}, "个体户") << QStringList{"进货"};
        QTest::newRow("全部") << ledgerRecordQueryParams(false, {}, "全部")
                              << QStringList{"猫粮", "打赏", "进货"};
        QTest::newRow("家庭 has none") << QueryParams{P("ledger", "家庭")} << QStringList{};
    }
    void categoryLists() {
        QFETCH(QueryParams, query);
        QFETCH(QStringList, names);
        const ServiceResult result = get(ApiConfig::categoryListPath(kLedgerReadsE2ePhone), query);
        QVERIFY2(result.isOk(), qPrintable(result.message));
        QStringList listed;
        for (const Json& row : result.data) {
            QCOMPARE(ledgerReadsE2eKeysOf(row), QStringList({"id", "name", "type", "is_system"}));
            QVERIFY(row["id"].is_number_integer());
            QVERIFY(row["name"].is_string());
            QVERIFY(row["type"] == "expense" || row["type"] == "income");
            // A number here, while the ledger list sends is_system as a boolean.
            QVERIFY(row["is_system"] == Json(0) || row["is_system"] == Json(1));
            listed.append(json::text(row, "name"));
        }
        QCOMPARE(listed, names);
    }

    void categoryListEdges() {
        // Presets are the client's: a new user has no rows.
        HttpService::accessTokenProvider = [this] { return newToken_; };
        const ServiceResult fresh = get(ApiConfig::categoryListPath(kNewPhone), {});
        // Put back ahead of the checks, as a failed one would return with the new user's token
        // still in use.
        HttpService::accessTokenProvider = [this] { return token_; };
        QVERIFY(fresh.isOk());
        QCOMPARE(fresh.data, Json::array());

        const ServiceResult system =
            get(ApiConfig::categoryListPath(kLedgerReadsE2ePhone), {{"ledger", "个体户"}});
        // 进货 is the only category in 个体户, so the first row is the one stored with is_system 1.
        QCOMPARE(system.data[0]["is_system"], Json(1));
        const ServiceResult other =
            get(ApiConfig::categoryListPath(kLedgerReadsE2ePhone), {{"ledger", "店铺"}});
        QCOMPARE(other.code, 3507);
        // A type other than expense or income is refused; it is not ignored and does not give an
        // empty list.
        const ServiceResult badType =
            get(ApiConfig::categoryListPath(kLedgerReadsE2ePhone), {{"type", "transfer"}});
        QCOMPARE(badType.code, 2003);
        QCOMPARE(badType.httpStatus, 400);
    }

    // SQLite keeps the text of the CREATE INDEX statement, and it is compared as a whole, so even
    // a change of spacing in the schema fails here. The index covers user and date, the two things
    // the record lists select by. The expected version has to move along with the category
    // module's schema version.
    void schemaHasTheIndexAndTheCategoryModule() {
        QCOMPARE(
            service_
                .queryValue(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'records_user_date'"))
                .toString(),
            QStringLiteral("CREATE INDEX records_user_date ON records(user_id, record_date)"));
        QCOMPARE(
            service_.queryValue(QStringLiteral("SELECT version FROM module_schema WHERE module = 'category'"))
                .toInt(),
            1);
    }
};

MOSS_TEST(TestLedgerReadsE2e, e2e)
#include "test_ledger_reads_e2e.moc"
