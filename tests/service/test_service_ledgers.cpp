/*
 * Drives a running service process through its ledger routes and checks both the replies and the
 * rows left in the database. Qt Test calls the slots in the order they are declared, and they
 * share one database, so the order matters. initTestCase builds the fixture partly through the
 * routes and partly with SQL while the service is stopped; the tests in between leave "家庭", its
 * share and its records in place, and the final one deletes that ledger. Small helpers wrap each
 * request, and three signed-in users (owner, friend, stranger) show who may do what.
 */
#include "core/foundation/security/password_hasher.h"
#include "support/await_task.h"
#include "support/service_process.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"

#include <QDate>
#include <QTest>

namespace {

// The list test expects this number masked as 136****0041, first three and last four digits kept,
// so changing it means changing that literal too.
const QString kServiceLedgersPhone = QStringLiteral("13600000041");
const QString kServiceLedgersFriend = QStringLiteral("13600000042");
const QString kServiceLedgersStranger = QStringLiteral("13600000043");

// Keeps the order in which the object yields its keys, so a comparison with kRowKeys checks the
// order of the members as well as their names.
QStringList serviceLedgersKeysOf(const Json& row) {
    QStringList keys;
    for (const auto& [key, value] : row.items()) keys << QString::fromStdString(key);
    return keys;
}

// The members of a row in the ledger list, in reply order, the same for own and shared ledgers. A
// member added to the reply has to be added here at the same position.
const QStringList kRowKeys{"id",          "name",        "ledger_type",      "is_system",
                           "is_default",  "entity_name", "address",          "open_year",
                           "share_count", "is_shared",   "share_permission", "owner_phone_masked",
                           "owner_remark"};

}  // namespace

// The ledger routes of the local service: the list with shared ledgers and business information,
// adding, renaming and deleting own ledgers (a delete takes the ledger's categories, shares and
// share log with it, in one go, and leaves its records), the business information and the remark
// for the owner of a shared ledger; every refusal with its code.
class TestServiceLedgers : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    // The sign-ins happen once, before the first restart of the service, and the tokens are used
    // after it, so a sign-in has to outlive a restart.
    QString token_;
    QString friendToken_;
    QString strangerToken_;
    // Read once, so that "this year" (accepted) and "next year" (refused) come from the same value
    // in all tests.
    const QString thisYear_ = QString::number(QDate::currentDate().year());

    ServiceReply get(const QString& path, const QString& token) {
        return awaitTask(service_.get(path, token));
    }
    // An empty token stands for the owner's token_, so a request without a token can't be sent
    // through this helper. Calls on behalf of the friend or the stranger must pass theirs.
    ServiceReply post(const QString& path, const Json& body, const QString& token = QString()) {
        return awaitTask(service_.post(path, body, token.isEmpty() ? token_ : token));
    }
    // Gives the data alone and drops the reply code; a refusal shows up only in what the caller
    // then finds missing.
    Json list(const QString& phone, const QString& token) {
        return get(QStringLiteral("/mosstally/ledger/list/") + phone, token).data();
    }
    // The name alone isn't enough: the friend later has an own "家庭" beside the shared one, and
    // is_shared tells them apart. The first match wins, and no match gives a null Json, which
    // callers test with is_null().
    Json rowOf(const Json& rows, const QString& name, bool shared = false) {
        for (const Json& row : rows) {
            if (json::text(row, "name") == name && json::isTrue(row, "is_shared") == shared) return row;
        }
        return nullptr;
    }
    // Asks the database and not a route, so a test can see rows that no reply shows. Unlike exec,
    // it is used while the service runs.
    int count(const QString& sql, const QVariantList& binds = {}) {
        return service_.queryValue(sql, binds).toInt();
    }
    // Acts for the owner only; a ledger of the friend has to be added with post. The name is sent
    // as given, blanks included, because several tests check what the service makes of them.
    ServiceReply add(const QString& name, const QString& type = QStringLiteral("personal"),
                     Json extra = Json::object()) {
        Json body = jsonObject({{"phone", json::str(kServiceLedgersPhone)},
                                {"name", json::str(name)},
                                {"ledger_type", json::str(type)}});
        // Merged last, so a member in extra replaces one of the same name set above.
        for (const auto& [key, value] : extra.items()) body[key] = value;
        return post(QStringLiteral("/mosstally/ledger/add"), body);
    }
    // The blanks around the name are deliberate: the list must return it without them. The year is
    // text here, "2020", although the list returns the integer 2020 and the business-info route
    // takes a number.
    Json businessFields(const QString& year) {
        return jsonObject(
            {{"entity_name", " 某某百货 "}, {"address", "某某路 100 号"}, {"open_year", json::str(year)}});
    }
    // Saves one owner's record with fixed values and returns its id, or 0 when the reply has none,
    // which is why callers check for > 0. The fixed day lies in the month that the delete test
    // lists.
    qint64 saveRecord(const QString& ledger) {
        // Lives across calls, so the request ids run ledger-svc-1, ledger-svc-2 and so on; two
        // records in the same ledger differ in nothing else that is sent.
        static int sequence = 0;
        const ServiceReply reply = post(
            QStringLiteral("/mosstally/record/save"),
            jsonObject({{"phone", json::str(kServiceLedgersPhone)},
                        {"category", "餐饮"},
                        {"amount", 12.5},
                        {"description", ""},
                        {"is_expense", true},
                        {"is_posted", true},
                        {"record_date", "2026-03-05"},
                        {"record_time", "12:30"},
                        {"client_request_id", json::str(QStringLiteral("ledger-svc-%1").arg(++sequence))},
                        {"ledger", json::str(ledger)}}));
        return json::integerOr(reply.data(), "id", 0);
    }
    // A record body of record/save (with "client_request_id" when one is given) or record/update
    // (with its "id" among the extra members).
    Json recordBody(const QString& phone, const QString& requestId, double amount, const QString& day,
                    std::initializer_list<std::pair<const char*, Json>> extra) {
        Json body = jsonObject({{"phone", json::str(phone)},
                            {"category", "餐饮"},
                            {"amount", amount},
                            {"description", ""},
                            {"is_expense", true},
                            {"is_posted", true},
                            {"record_date", json::str(day)},
                            {"record_time", "12:30"}});
        // An empty requestId leaves the member out altogether instead of sending an empty text;
        // the update calls rely on that.
        if (!requestId.isEmpty()) body["client_request_id"] = json::str(requestId);
        // Written after the fixed members, so extra can add "ledger", "ledger_id" or "id" and
        // would also override a default.
        for (const auto& [key, value] : extra) body[key] = value;
        return body;
    }
    // The caller must have stopped the service before and must start it again afterwards. QVERIFY2
    // leaves the function with a plain return, so this helper has to be void; the statement itself
    // is the failure message.
    void exec(const char* sql, const QVariantList& binds) {
        QVERIFY2(service_.execWhileStopped(QString::fromUtf8(sql), binds), sql);
    }
    // The ledger shared with kServiceLedgersFriend for writing, straight into the stopped service's database.
    void shareWithFriend(qint64 ledgerId) {
        // The first placeholder is the ledger, the second the phone that finds the target user. If
        // no user has that phone the SELECT yields nothing and no share is written, so the friend
        // must have signed in before. The empty owner_remark is what the list test expects to
        // read.
        exec(
            "INSERT INTO ledger_shares (ledger_id, target_user_id, permission, remark, owner_remark, "
            "created_at) "
            "SELECT ?, id, 'write', '小王', '', '2026-01-01 00:00:00' FROM users WHERE phone = ?",
            {ledgerId, kServiceLedgersFriend});
    }

private slots:
    void initTestCase() {
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        // The sign-ins come before the SQL below, whose inserts look the users up by phone.
        token_ = service_.signIn(kServiceLedgersPhone);
        friendToken_ = service_.signIn(kServiceLedgersFriend);
        strangerToken_ = service_.signIn(kServiceLedgersStranger);
        QVERIFY(!token_.isEmpty() && !friendToken_.isEmpty() && !strangerToken_.isEmpty());

        // kServiceLedgersPhone's "家庭" is shared with kServiceLedgersFriend, who writes in it; it has
        // records, categories, an attachment on one record and a share log. "账套" keeps books with a
        // voucher.
        QCOMPARE(add(QStringLiteral("家庭")).code(), 1000);
        QCOMPARE(
            add(QStringLiteral("账套"), QStringLiteral("business"), businessFields(QStringLiteral("2020")))
                .code(),
            1000);
        // This must stay the first record saved: it gets the attachment, and the delete test
        // expects to find it at position 0 of the owner's record list.
        const qint64 record = saveRecord(QStringLiteral("家庭"));
        // The second "家庭" record stays without an attachment, and the one in "私人" gives the owner
        // a record outside the ledger that is deleted later.
        QVERIFY(record > 0 && saveRecord(QStringLiteral("家庭")) > 0 &&
                saveRecord(QStringLiteral("私人")) > 0);
        QVERIFY(saveRecord(QStringLiteral("账套")) > 0);
        // The inserts below bind ledger ids, not names, so both are looked up here.
        const qint64 family = service_.ledgerIdOf(kServiceLedgersPhone, QStringLiteral("家庭"));
        const qint64 books = service_.ledgerIdOf(kServiceLedgersPhone, QStringLiteral("账套"));

        // exec and shareWithFriend write to the database directly, which needs the service
        // stopped; it starts again once all rows are in.
        awaitTask(service_.stop());
        shareWithFriend(family);
        // Gives the share log a row, so that the count of 0 after the delete proves a removal and
        // not a table that was empty all along.
        exec(
            "INSERT INTO ledger_share_logs (ledger_id, actor_user_id, action, module, content, at) "
            "SELECT ?, id, 'write', '记账', '记了一笔', '2026-01-02 00:00:00' FROM users WHERE phone = ?",
            {family, kServiceLedgersFriend});
        // A category tied to this ledger, there for the same reason: the delete has to take it
        // along.
        exec(
            "INSERT INTO categories (user_id, ledger_id, name, type, created_at) "
            "SELECT id, ?, '宠物', 'expense', '2026-01-01 00:00:00' FROM users WHERE phone = ?",
            {family, kServiceLedgersPhone});
        // The storage key is the handle by which the next insert finds this attachment, so the two
        // literals must match.
        exec(
            "INSERT INTO attachments (user_id, name, name_key, storage_key, content_type, file_size, "
            "created_at) "
            "SELECT id, '发票.pdf', '发票.pdf', 'k-ledger-1', 'application/pdf', 10, '2026-01-01 00:00:00' "
            "FROM users WHERE phone = ?",
            {kServiceLedgersPhone});
        // Links the attachment to the first record. This single link is the has_attachment mark
        // and the ref_count of 1 that the delete test looks for.
        exec(
            "INSERT INTO attachment_refs (attachment_id, record_id, created_at) "
            "SELECT id, ?, '2026-01-01 00:00:00' FROM attachments WHERE storage_key = 'k-ledger-1'",
            {record});
        // The profile and the voucher turn "账套" into the ledger whose deletion is refused with
        // 3832.
        exec("INSERT INTO acct_profiles (ledger_id, book_type, enabled) VALUES (?, 'FULL', 1)", {books});
        exec(
            "INSERT INTO acct_vouchers (ledger_id, voucher_no, voucher_date, year, month) "
            "VALUES (?, '记-0001', '2026-03-05', 2026, 3)",
            {books});
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
    }

    void cleanupTestCase() { awaitTask(service_.stop()); }

    void listsOwnAndSharedLedgersWithTheirKeys() {
        const Json rows = list(kServiceLedgersPhone, token_);
        QVERIFY(rows.is_array());
        // initTestCase adds neither of these two: they are there for a signed-in user from the
        // start and come before the added ledgers.
        QCOMPARE(json::text(rows.at(0), "name"), QStringLiteral("私人"));
        QCOMPARE(json::text(rows.at(1), "name"), QStringLiteral("个体户"));
        for (const Json& row : rows) QCOMPARE(serviceLedgersKeysOf(row), kRowKeys);

        const Json family = rowOf(rows, QStringLiteral("家庭"));
        QVERIFY(family.at("id").is_number_integer());
        // The one share is the row written by shareWithFriend.
        QCOMPARE(family.at("share_count"), Json(1));
        QCOMPARE(family.at("is_shared"), Json(false));
        QCOMPARE(family.at("is_system"), Json(false));
        const Json books = rowOf(rows, QStringLiteral("账套"));
        QCOMPARE(books.at("ledger_type"), Json("business"));
        // Sent as " 某某百货 " and returned without the blanks; the year sent as the text "2020"
        // returns as an integer two lines on.
        QCOMPARE(books.at("entity_name"), Json("某某百货"));
        QCOMPARE(books.at("address"), Json("某某路 100 号"));
        QCOMPARE(books.at("open_year"), Json(2020));
        QCOMPARE(rowOf(rows, QStringLiteral("私人")).at("is_default"), Json(true));

        // The friend sees the shared ledger after their own, with the owner masked.
        const Json friendRows = list(kServiceLedgersFriend, friendToken_);
        const Json shared = rowOf(friendRows, QStringLiteral("家庭"), true);
        QCOMPARE(serviceLedgersKeysOf(shared), kRowKeys);
        QCOMPARE(shared.at("id"), family.at("id"));
        QCOMPARE(shared.at("share_permission"), Json("write"));
        // 13600000041 keeps its first three and last four digits; the four in the middle become
        // asterisks.
        QCOMPARE(shared.at("owner_phone_masked"), Json("136****0041"));
        QCOMPARE(shared.at("owner_remark"), Json(""));
        // The owner's row of the same ledger says 1. The row of the person it is shared with says
        // 0, so they aren't told how many shares there are.
        QCOMPARE(shared.at("share_count"), Json(0));
        QCOMPARE(shared.at("is_default"), Json(false));
        // The shared ledger is the last row. The delete test builds on this when it drops the last
        // row to get the list it expects.
        QCOMPARE(json::text(friendRows.back(), "name"), QStringLiteral("家庭"));
        QVERIFY(rowOf(list(kServiceLedgersStranger, strangerToken_), QStringLiteral("家庭"), true).is_null());
    }

    void addsLedgers() {
        // Sent with blanks on both sides and found below under the bare name.
        QCOMPARE(add(QStringLiteral(" 旅行 ")).code(), 1000);
        // The current year is the latest opening year accepted; nextYearIsRefused covers the year
        // after it.
        QCOMPARE(add(QStringLiteral("小店"), QStringLiteral("business"), businessFields(thisYear_)).code(),
                 1000);
        const Json rows = list(kServiceLedgersPhone, token_);
        QCOMPARE(rowOf(rows, QStringLiteral("旅行")).at("ledger_type"), Json("personal"));
        const Json shop = rowOf(rows, QStringLiteral("小店"));
        QCOMPARE(shop.at("open_year"), Json(thisYear_.toInt()));
        QCOMPARE(shop.at("entity_name"), Json("某某百货"));
    }

    void addRefusals_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        // JSON text, parsed in addRefusals and merged into the body by add, so a row can give a
        // member the wrong type as well as a wrong value.
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<int>("code");
        // The code alone doesn't tell the cases apart: 2003 comes with status 400 when business
        // members are missing or of the wrong type, and with 200 when they are well formed but
        // their value isn't allowed.
        QTest::addColumn<int>("status");
        QTest::newRow("blank name") << "  "
                                    << "personal" << QByteArray("{}") << 3501 << 200;
        // The name is compared without its blanks, so " 家庭 " collides with the "家庭" from
        // initTestCase.
        QTest::newRow("taken, with blanks") << " 家庭 "
                                            << "personal" << QByteArray("{}") << 3502 << 200;
        // The business fields are valid here, so the name is the only thing left to refuse.
        QTest::newRow("a system name")
            << "个体户"
            << "business" << QByteArray(R"({"entity_name":"a","address":"b","open_year":"2020"})") << 3502
            << 200;
        QTest::newRow("全部") << "全部"
                              << "personal" << QByteArray("{}") << 2003 << 200;
        QTest::newRow("eleven characters") << "一二三四五六七八九十一"
                                           << "personal" << QByteArray("{}") << 2003 << 200;
        QTest::newRow("unknown kind") << "新账"
                                      << "shop" << QByteArray("{}") << 2003 << 200;
        QTest::newRow("business without its fields") << "新账"
                                                     << "business" << QByteArray("{}") << 2003 << 400;
        // The year is the number 2020 instead of the text "2020". The business-info route is the
        // other way round: there the number is accepted and the text gets status 400.
        QTest::newRow("business year a number")
            << "新账"
            << "business" << QByteArray(R"({"entity_name":"a","address":"b","open_year":2020})") << 2003
            << 400;
        // Of the right type, hence status 200, but too early a year.
        QTest::newRow("business year 1899")
            << "新账"
            << "business" << QByteArray(R"({"entity_name":"a","address":"b","open_year":"1899"})") << 2003
            << 200;
        QTest::newRow("business name blank")
            << "新账"
            << "business" << QByteArray(R"({"entity_name":" ","address":"b","open_year":"2020"})") << 2003
            << 200;
    }
    void addRefusals() {
        QFETCH(QString, name);
        QFETCH(QString, type);
        QFETCH(QByteArray, extra);
        QFETCH(int, code);
        QFETCH(int, status);
        // Counted over the whole table, for all users, before and after: a refused add must not
        // leave a row behind.
        const int before = count(QStringLiteral("SELECT COUNT(*) FROM ledgers"));
        const ServiceReply reply = add(name, type, json::parse(extra).value());
        QCOMPARE(reply.code(), code);
        QCOMPARE(reply.status, status);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM ledgers")), before);
    }

    void nextYearIsRefused() {
        // With thisYear_ "2026" this sends "2027"; everything else in the body is valid, so the
        // year decides.
        const ServiceReply reply = add(QStringLiteral("明年店"), QStringLiteral("business"),
                                       businessFields(QString::number(thisYear_.toInt() + 1)));
        QCOMPARE(reply.code(), 2003);
    }

    void anotherUsersPhoneIsRefused() {
        // The body names the friend while post sends the owner's token by default; the mismatch is
        // what gets the 403.
        const ServiceReply reply = post(QStringLiteral("/mosstally/ledger/add"),
                                        jsonObject({{"phone", json::str(kServiceLedgersFriend)},
                                                    {"name", "偷偷"},
                                                    {"ledger_type", "personal"}}));
        QCOMPARE(reply.status, 403);
    }

    // Adds a ledger of its own for this, so that the fixture ledgers keep their names. It is made
    // current first, to show that the choice follows the ledger and not its old name.
    void renamesAndTheCurrentLedgerFollows() {
        QCOMPARE(add(QStringLiteral("出差")).code(), 1000);
        QCOMPARE(post(QStringLiteral("/mosstally/ledger/current/save"),
                      jsonObject({{"phone", json::str(kServiceLedgersPhone)}, {"ledger", "出差"}}))
                     .code(),
                 1000);
        // Read before the rename, because the lookup goes by name. The same id under the new name
        // afterwards proves that the row was changed and not replaced.
        const qint64 id = service_.ledgerIdOf(kServiceLedgersPhone, QStringLiteral("出差"));
        const ServiceReply reply = post(
            QStringLiteral("/mosstally/ledger/rename"),
            jsonObject(
                {{"phone", json::str(kServiceLedgersPhone)}, {"old_name", "出差"}, {"new_name", " 差旅 "}}));
        QCOMPARE(reply.code(), 1000);
        QCOMPARE(service_.ledgerIdOf(kServiceLedgersPhone, QStringLiteral("差旅")), id);
        QCOMPARE(get(QStringLiteral("/mosstally/ledger/current/") + kServiceLedgersPhone, token_)
                     .data()
                     .at("ledger"),
                 Json("差旅"));
    }

    void renameRefusals_data() {
        QTest::addColumn<QString>("oldName");
        QTest::addColumn<QString>("newName");
        QTest::addColumn<int>("code");
        QTest::newRow("unknown") << "没有这个"
                                 << "新名" << 3507;
        QTest::newRow("a system ledger") << "私人"
                                         << "个人" << 3506;
        // From here on the old name is a valid own ledger, so the refusal comes from the new name.
        QTest::newRow("taken") << "家庭"
                               << "个体户" << 3502;
        QTest::newRow("to 全部") << "家庭"
                                 << "全部" << 2003;
        QTest::newRow("to blank") << "家庭"
                                  << " " << 3501;
    }
    void renameRefusals() {
        QFETCH(QString, oldName);
        QFETCH(QString, newName);
        QFETCH(int, code);
        const ServiceReply reply = post(QStringLiteral("/mosstally/ledger/rename"),
                                        jsonObject({{"phone", json::str(kServiceLedgersPhone)},
                                                    {"old_name", json::str(oldName)},
                                                    {"new_name", json::str(newName)}}));
        QCOMPARE(reply.code(), code);
        // No refused row may have renamed "家庭", which the later tests look up by this name.
        QVERIFY(service_.ledgerIdOf(kServiceLedgersPhone, QStringLiteral("家庭")) > 0);
    }

    void deleteRefusals_data() {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("code");
        QTest::newRow("私人") << kServiceLedgersPhone << "私人" << 3503;
        QTest::newRow("个体户") << kServiceLedgersPhone << "个体户" << 3503;
        // Adding or renaming to "全部" gives 2003, but as the target of a delete it is simply a name
        // that no ledger has, hence 3507.
        QTest::newRow("全部") << kServiceLedgersPhone << "全部" << 3507;
        QTest::newRow("unknown") << kServiceLedgersPhone << "没有这个" << 3507;
        QTest::newRow("books with a voucher") << kServiceLedgersPhone << "账套" << 3832;
        // Holds only as long as the friend has no own "家庭". currentLedgerMayBeASharedLedger adds
        // one, so this test has to run before it.
        QTest::newRow("a ledger shared with the caller") << kServiceLedgersFriend << "家庭" << 3507;
    }
    void deleteRefusals() {
        QFETCH(QString, phone);
        QFETCH(QString, name);
        QFETCH(int, code);
        // Records are counted too, so a refusal that had already removed something would be
        // noticed.
        const int ledgers = count(QStringLiteral("SELECT COUNT(*) FROM ledgers"));
        const int records = count(QStringLiteral("SELECT COUNT(*) FROM records"));
        // The token is picked by phone, the owner's or else the friend's; a row for a third user
        // would need another branch.
        const ServiceReply reply = post(QStringLiteral("/mosstally/ledger/delete"),
                                        jsonObject({{"phone", json::str(phone)}, {"name", json::str(name)}}),
                                        phone == kServiceLedgersPhone ? token_ : friendToken_);
        QCOMPARE(reply.code(), code);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM ledgers")), ledgers);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM records")), records);
    }

    void businessInfo() {
        const qint64 id = service_.ledgerIdOf(kServiceLedgersPhone, QStringLiteral("个体户"));
        // The year is a Json so that the same call can send the number 2018 or the text "2018".
        // The ledger is named by its id, which is how the friend can aim at a ledger of the owner.
        const auto save = [&](const QString& phone, const QString& token, qint64 ledgerId, Json year) {
            return post(QStringLiteral("/mosstally/ledger/business-info"),
                        jsonObject({{"phone", json::str(phone)},
                                {"ledger_id", ledgerId},
                                {"entity_name", " 早餐铺 "},
                                {"address", "某某路 1 号"},
                                {"open_year", year}}),
                        token);
        };
        QCOMPARE(save(kServiceLedgersPhone, token_, id, 2018).code(), 1000);
        const Json row = rowOf(list(kServiceLedgersPhone, token_), QStringLiteral("个体户"));
        QCOMPARE(row.at("entity_name"), Json("早餐铺"));
        QCOMPARE(row.at("open_year"), Json(2018));
        // A wrong type gets status 400, while the numbers out of range below get code 2003.
        QCOMPARE(save(kServiceLedgersPhone, token_, id, json::str(QStringLiteral("2018"))).status, 400);
        QCOMPARE(save(kServiceLedgersPhone, token_, id, 1899).code(), 2003);
        QCOMPARE(save(kServiceLedgersPhone, token_, id, thisYear_.toInt() + 1).code(), 2003);
        // Only the owner: not another user's ledger, not one shared with the caller.
        QCOMPARE(save(kServiceLedgersFriend, friendToken_, id, 2018).code(), 3507);
        // The friend may write records in "家庭", but that permission doesn't extend to its business
        // information.
        QCOMPARE(save(kServiceLedgersFriend, friendToken_,
                      service_.ledgerIdOf(kServiceLedgersPhone, QStringLiteral("家庭")), 2018)
                     .code(),
                 3507);
        // Still the 2018 of the first save: the refused 1899 and next year wrote nothing.
        QCOMPARE(rowOf(list(kServiceLedgersPhone, token_), QStringLiteral("个体户")).at("open_year"),
                 Json(2018));
    }

    void ownerRemarkOnlyOnASharedLedger() {
        const qint64 family = service_.ledgerIdOf(kServiceLedgersPhone, QStringLiteral("家庭"));
        const auto remark = [&](const QString& phone, const QString& token, qint64 ledgerId,
                                const QString& text) {
            return post(
                QStringLiteral("/mosstally/api/ledger/shared/remark"),
                jsonObject({{"phone", json::str(phone)}, {"ledger_id", ledgerId}, {"remark", json::str(text)}}),
                token);
        };
        // Stored without the blanks, as the list shows below.
        QCOMPARE(remark(kServiceLedgersFriend, friendToken_, family, QStringLiteral(" 王老板 ")).code(),
                 1000);
        QCOMPARE(
            rowOf(list(kServiceLedgersFriend, friendToken_), QStringLiteral("家庭"), true).at("owner_remark"),
            Json("王老板"));
        // Twenty-one characters are too long. The remark saved before isn't cleared until the
        // empty one further down.
        QCOMPARE(remark(kServiceLedgersFriend, friendToken_, family, QString(21, QChar(u'王'))).code(), 2003);
        // The owner has no share of their own ledger to put a remark on, so they get the same 3507
        // as the stranger.
        QCOMPARE(remark(kServiceLedgersPhone, token_, family, QStringLiteral("我")).code(), 3507);
        QCOMPARE(remark(kServiceLedgersStranger, strangerToken_, family, QStringLiteral("他")).code(), 3507);
        // An empty remark is allowed and clears the earlier one.
        QCOMPARE(remark(kServiceLedgersFriend, friendToken_, family, QString()).code(), 1000);
        QCOMPARE(
            rowOf(list(kServiceLedgersFriend, friendToken_), QStringLiteral("家庭"), true).at("owner_remark"),
            Json(""));
    }

    // A ledger shared with the caller can be the current one, told from an own ledger of the same
    // name by its id, and only while it is shared.
    void currentLedgerMayBeASharedLedger() {
        const qint64 family = service_.ledgerIdOf(kServiceLedgersPhone, QStringLiteral("家庭"));
        // Posted directly, since add always acts for the owner. From here on the friend has two
        // ledgers called "家庭", one own and one shared.
        QCOMPARE(post(QStringLiteral("/mosstally/ledger/add"),
                      jsonObject({{"phone", json::str(kServiceLedgersFriend)},
                                  {"name", "家庭"},
                                  {"ledger_type", "personal"}}),
                      friendToken_)
                     .code(),
                 1000);
        const qint64 own = service_.ledgerIdOf(kServiceLedgersFriend, QStringLiteral("家庭"));
        // Without a value the ledger_id member is left out, and only the name is sent. The name is
        // "家庭" in all calls, so when an id is sent, it alone makes the difference.
        const auto choose = [&](std::optional<qint64> ledgerId) {
            Json body = jsonObject({{"phone", json::str(kServiceLedgersFriend)}, {"ledger", "家庭"}});
            if (ledgerId) body["ledger_id"] = *ledgerId;
            return post(QStringLiteral("/mosstally/ledger/current/save"), body, friendToken_);
        };
        const auto current = [&] {
            return get(QStringLiteral("/mosstally/ledger/current/") + kServiceLedgersFriend, friendToken_)
                .data();
        };

        const ServiceReply shared = choose(family);
        QCOMPARE(shared.code(), 1000);
        QCOMPARE(shared.data().at("ledger_id"), Json(family));
        QCOMPARE(current().at("ledger"), Json("家庭"));
        QCOMPARE(current().at("ledger_id"), Json(family));

        // Neither the caller's nor shared with the caller: refused, and the choice stays.
        QCOMPARE(choose(service_.ledgerIdOf(kServiceLedgersStranger, QStringLiteral("私人"))).code(), 3507);
        QCOMPARE(choose(qint64(999999)).code(), 3507);
        QCOMPARE(current().at("ledger_id"), Json(family));
        // An id of the wrong type is refused with 2003 and not ignored in favour of the name,
        // which would have chosen the own ledger.
        Json wrongType =
            jsonObject({{"phone", json::str(kServiceLedgersFriend)}, {"ledger", "家庭"}, {"ledger_id", "x"}});
        QCOMPARE(post(QStringLiteral("/mosstally/ledger/current/save"), wrongType, friendToken_).code(),
                 2003);

        // The name alone is the caller's own ledger.
        QCOMPARE(choose(std::nullopt).code(), 1000);
        QCOMPARE(current().at("ledger_id"), Json(own));
        // Back to the shared ledger, so that withdrawing the share hits the current choice.
        QCOMPARE(choose(family).code(), 1000);

        // The share withdrawn, the caller is back in "私人".
        const qint64 shareId =
            service_
                .queryValue(QStringLiteral("SELECT s.id FROM ledger_shares s JOIN users u ON u.id = "
                                           "s.target_user_id WHERE s.ledger_id = ? AND u.phone = ?"),
                            {family, kServiceLedgersFriend})
                .toLongLong();
        // Sent with the owner's token by default. The share was written with SQL, so its id had to
        // be read from the table, by ledger and target user.
        QCOMPARE(post(QStringLiteral("/mosstally/api/ledger/share/delete"),
                      jsonObject({{"phone", json::str(kServiceLedgersPhone)},
                                  {"ledger_id", family},
                                  {"share_id", shareId}}))
                     .code(),
                 1000);
        QCOMPARE(current().at("ledger"), Json("私人"));
        QCOMPARE(current().at("ledger_id"),
                 Json(service_.ledgerIdOf(kServiceLedgersFriend, QStringLiteral("私人"))));
        QCOMPARE(choose(family).code(), 3507);

        // The share back, as the tests after this one expect it.
        awaitTask(service_.stop());
        // Written with SQL as in initTestCase, hence the stop before and the start after. The
        // friend's own "家庭" stays, and the next test has to allow for it.
        shareWithFriend(family);
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
    }

    // Last: the shared ledger goes with its categories, shares and share log; its records stay,
    // the one the friend wrote in it included, listed and summed with the owner's other records
    // under "全部", with their attachment. Nothing of the friend's own changes.
    void deleteKeepsTheRecordsAndTakesCategoriesSharesAndLogs() {
        const qint64 family = service_.ledgerIdOf(kServiceLedgersPhone, QStringLiteral("家庭"));
        // Names the ledger by id, because "家庭" alone would mean the friend's own ledger of that
        // name.
        const qint64 written =
            json::integerOr(post(QStringLiteral("/mosstally/record/save"),
                                 recordBody(kServiceLedgersFriend, QStringLiteral("friend-in-family"), 30.25,
                                            QStringLiteral("2026-03-06"), {{"ledger_id", family}}),
                                 friendToken_)
                                .data(),
                            "id", 0);
        QVERIFY(written > 0);
        // Gives the friend a record of their own, so that comparing their list before and after
        // has something to compare.
        QVERIFY(json::integerOr(post(QStringLiteral("/mosstally/record/save"),
                                     recordBody(kServiceLedgersFriend, QStringLiteral("friend-own"), 7,
                                                QStringLiteral("2026-03-06"), {{"ledger", "私人"}}),
                                     friendToken_)
                                    .data(),
                                "id", 0) > 0);
        // Makes the ledger that is about to go the current one, so that the delete has to give the
        // owner another.
        QCOMPARE(post(QStringLiteral("/mosstally/ledger/current/save"),
                      jsonObject({{"phone", json::str(kServiceLedgersPhone)}, {"ledger", "家庭"}}))
                     .code(),
                 1000);

        // Covers both days used here, 2026-03-05 and 2026-03-06, and so the records saved by these
        // tests.
        const QString month = QStringLiteral("start=2026-03-01&end=2026-03-31");
        // Fills the phone into %1 and appends the month, so a path must end in "?" or "&". For the
        // owner's list this gives
        // /mosstally/record/list/13600000041?start=2026-03-01&end=2026-03-31. A refusal returns
        // its code, which can't equal a list taken earlier.
        const auto all = [&](const QString& path, const QString& phone, const QString& token) {
            const ServiceReply reply = get(path.arg(phone) + month, token);
            return reply.code() == 1000 ? reply.data() : Json(reply.code());
        };
        const QString listPath = QStringLiteral("/mosstally/record/list/%1?");
        const QString statsPath = QStringLiteral("/mosstally/record/stats/%1?");
        const QString categoryPath = QStringLiteral("/mosstally/record/stats/category/%1?type=expense&");
        // Snapshots taken after the last record is saved and before the delete; the checks further
        // down compare them as a whole.
        const Json records = all(listPath, kServiceLedgersPhone, token_);
        const Json stats = all(statsPath, kServiceLedgersPhone, token_);
        const Json categories = all(categoryPath, kServiceLedgersPhone, token_);
        const Json friendRecords = all(listPath, kServiceLedgersFriend, friendToken_);
        Json friendLedgers = list(kServiceLedgersFriend, friendToken_);
        QCOMPARE(friendLedgers.back().at("name"), Json("家庭"));
        // What is left is the list the friend should see after the delete, their own "家庭"
        // included.
        friendLedgers.erase(friendLedgers.size() - 1);
        // The owner's two records of 家庭 and the friend's, one of them with the attachment.
        QStringList familyRows;
        for (const Json& row : records) {
            if (json::text(row, "ledger") != u"家庭") continue;
            familyRows << QStringLiteral("%1 %2 %3 %4")
                              .arg(json::text(row, "record_date"), json::text(row, "amount"),
                                   json::text(row, "record_time"),
                                   json::isTrue(row, "has_attachment") ? QStringLiteral("附件") : QString());
        }
        // A row without an attachment ends in a blank, because the empty fourth part still follows
        // its separator; the literals need that blank.
        QCOMPARE(familyRows, QStringList({"2026-03-05 12.5 12:30 附件", "2026-03-05 12.5 12:30 ",
                                          "2026-03-06 30.25 12:30 "}));
        // The first record saved is also the first one listed. The next line makes sure it is the
        // one with the attachment before its id is used.
        const qint64 withAttachment = json::integerOr(records.at(0), "id", 0);
        QVERIFY(json::isTrue(records.at(0), "has_attachment"));

        // The blanks show that a delete trims the name too.
        const ServiceReply reply =
            post(QStringLiteral("/mosstally/ledger/delete"),
                 jsonObject({{"phone", json::str(kServiceLedgersPhone)}, {"name", " 家庭 "}}));
        QCOMPARE(reply.code(), 1000);

        // Out of the owner's list with its categories, shares and log.
        QVERIFY(rowOf(list(kServiceLedgersPhone, token_), QStringLiteral("家庭")).is_null());
        // Counted by id and not by name, since the name is taken again below.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM categories WHERE ledger_id = ?"), {family}), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM ledger_shares WHERE ledger_id = ?"), {family}),
                 0);
        QCOMPARE(
            count(QStringLiteral("SELECT COUNT(*) FROM ledger_share_logs WHERE ledger_id = ?"), {family}), 0);
        QCOMPARE(get(QStringLiteral("/mosstally/ledger/current/") + kServiceLedgersPhone, token_)
                     .data()
                     .at("ledger"),
                 Json("私人"));

        // Its records stay in every view over all ledgers, as they were, with the attachment.
        QCOMPARE(all(listPath, kServiceLedgersPhone, token_), records);
        QCOMPARE(all(statsPath, kServiceLedgersPhone, token_), stats);
        QCOMPARE(all(categoryPath, kServiceLedgersPhone, token_), categories);
        const Json attached =
            get(QStringLiteral("/mosstally/attachment/list/%1").arg(withAttachment), token_).data();
        QCOMPARE(attached.size(), size_t(1));
        QCOMPARE(attached.at(0).at("name"), Json("发票.pdf"));
        QCOMPARE(attached.at(0).at("ref_count"), Json(1));

        // The friend loses the ledger and its records; nothing of their own changes.
        QCOMPARE(list(kServiceLedgersFriend, friendToken_), friendLedgers);
        QCOMPARE(all(listPath, kServiceLedgersFriend, friendToken_), friendRecords);
        QCOMPARE(
            get(listPath.arg(kServiceLedgersFriend) + month + QStringLiteral("&ledger_id=%1").arg(family),
                friendToken_)
                .code(),
            3507);
        // The friend wrote this record themselves, but with the share gone that no longer lets
        // them change it.
        QCOMPARE(post(QStringLiteral("/mosstally/record/update"),
                      recordBody(kServiceLedgersFriend, QString(), 1, QStringLiteral("2026-03-06"),
                                 {{"id", written}}),
                      friendToken_)
                     .code(),
                 4001);

        // A new ledger may take the name; it starts empty and the old records stay where they are.
        QCOMPARE(get(listPath.arg(kServiceLedgersPhone) + month + QStringLiteral("&ledger_id=%1").arg(family),
                     token_)
                     .code(),
                 3507);
        QCOMPARE(add(QStringLiteral("家庭")).code(), 1000);
        // The encoded value is "家庭" in percent-encoded UTF-8. It now means the new ledger, which
        // must be empty: the old records aren't attached to it by name.
        QCOMPARE(
            get(listPath.arg(kServiceLedgersPhone) + month + QStringLiteral("&ledger=%E5%AE%B6%E5%BA%AD"),
                token_)
                .data(),
            Json::array());
        QCOMPARE(all(listPath, kServiceLedgersPhone, token_), records);

        // The owner may still move one of them into another ledger; it keeps its attachment.
        QCOMPARE(post(QStringLiteral("/mosstally/record/update"),
                      recordBody(kServiceLedgersPhone, QString(), 12.5, QStringLiteral("2026-03-05"),
                                 {{"id", withAttachment}, {"ledger", "私人"}}))
                     .code(),
                 1000);
        const Json personal =
            get(listPath.arg(kServiceLedgersPhone) + month + QStringLiteral("&ledger=%E7%A7%81%E4%BA%BA"),
                token_)
                .data();
        bool moved = false;
        // The id and the attachment mark must be on the same row; either of them alone doesn't
        // count as moved.
        for (const Json& row : personal)
            moved = moved ||
                    (json::integerOr(row, "id", 0) == withAttachment && json::isTrue(row, "has_attachment"));
        QVERIFY(moved);
    }
};

// The class with Q_OBJECT is declared in this .cpp, so the moc output has to be included after it,
// as the last line does.
MOSS_TEST(TestServiceLedgers, e2e)
#include "test_service_ledgers.moc"
