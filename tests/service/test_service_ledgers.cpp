#include "core/foundation/security/password_hasher.h"
#include "support/await_task.h"
#include "support/service_process.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"

#include <QDate>
#include <QTest>

namespace {

const QString kPhone = QStringLiteral("13600000041");
const QString kFriend = QStringLiteral("13600000042");
const QString kStranger = QStringLiteral("13600000043");

Json object(std::initializer_list<std::pair<const char*, Json>> members) {
    Json json = Json::object();
    for (const auto& [key, value] : members) json[key] = value;
    return json;
}

QStringList keysOf(const Json& row) {
    QStringList keys;
    for (const auto& [key, value] : row.items()) keys << QString::fromStdString(key);
    return keys;
}

const QStringList kRowKeys{"id",          "name",        "ledger_type",      "is_system",
                           "is_default",  "entity_name", "address",          "open_year",
                           "share_count", "is_shared",   "share_permission", "owner_phone_masked",
                           "owner_remark"};

}  // namespace

// The ledger routes of the local service: the list with shared ledgers and business information,
// adding, renaming and deleting own ledgers (a delete takes the ledger's records, categories,
// shares and share log with it, in one go), the business information and the remark for the owner
// of a shared ledger; every refusal with its code.
class TestServiceLedgers : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    QString token_;
    QString friendToken_;
    QString strangerToken_;
    const QString thisYear_ = QString::number(QDate::currentDate().year());

    ServiceReply get(const QString& path, const QString& token) {
        return awaitTask(service_.get(path, token));
    }
    ServiceReply post(const QString& path, const Json& body, const QString& token = QString()) {
        return awaitTask(service_.post(path, body, token.isEmpty() ? token_ : token));
    }
    Json list(const QString& phone, const QString& token) {
        return get(QStringLiteral("/mosstally/ledger/list/") + phone, token).data();
    }
    Json rowOf(const Json& rows, const QString& name, bool shared = false) {
        for (const Json& row : rows) {
            if (json::text(row, "name") == name && json::isTrue(row, "is_shared") == shared) return row;
        }
        return nullptr;
    }
    int count(const QString& sql, const QVariantList& binds = {}) {
        return service_.queryValue(sql, binds).toInt();
    }
    ServiceReply add(const QString& name, const QString& type = QStringLiteral("personal"),
                     Json extra = Json::object()) {
        Json body = object(
            {{"phone", json::str(kPhone)}, {"name", json::str(name)}, {"ledger_type", json::str(type)}});
        for (const auto& [key, value] : extra.items()) body[key] = value;
        return post(QStringLiteral("/mosstally/ledger/add"), body);
    }
    Json businessFields(const QString& year) {
        return object(
            {{"entity_name", " 某某百货 "}, {"address", "某某路 100 号"}, {"open_year", json::str(year)}});
    }
    qint64 saveRecord(const QString& ledger) {
        static int sequence = 0;
        const ServiceReply reply =
            post(QStringLiteral("/mosstally/record/save"),
                 object({{"phone", json::str(kPhone)},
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
    void exec(const char* sql, const QVariantList& binds) {
        QVERIFY2(service_.execWhileStopped(QString::fromUtf8(sql), binds), sql);
    }

private slots:
    void initTestCase() {
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        token_ = service_.signIn(kPhone);
        friendToken_ = service_.signIn(kFriend);
        strangerToken_ = service_.signIn(kStranger);
        QVERIFY(!token_.isEmpty() && !friendToken_.isEmpty() && !strangerToken_.isEmpty());

        // kPhone's "家庭" is shared with kFriend, who writes in it; it has records, categories, an
        // attachment on one record and a share log. "账套" keeps books with a voucher.
        QCOMPARE(add(QStringLiteral("家庭")).code(), 1000);
        QCOMPARE(
            add(QStringLiteral("账套"), QStringLiteral("business"), businessFields(QStringLiteral("2020")))
                .code(),
            1000);
        const qint64 record = saveRecord(QStringLiteral("家庭"));
        QVERIFY(record > 0 && saveRecord(QStringLiteral("家庭")) > 0 &&
                saveRecord(QStringLiteral("私人")) > 0);
        QVERIFY(saveRecord(QStringLiteral("账套")) > 0);
        const qint64 family = service_.ledgerIdOf(kPhone, QStringLiteral("家庭"));
        const qint64 books = service_.ledgerIdOf(kPhone, QStringLiteral("账套"));

        awaitTask(service_.stop());
        exec(
            "INSERT INTO ledger_shares (ledger_id, target_user_id, permission, remark, owner_remark, "
            "created_at) "
            "SELECT ?, id, 'write', '小王', '', '2026-01-01 00:00:00' FROM users WHERE phone = ?",
            {family, kFriend});
        exec(
            "INSERT INTO ledger_share_logs (ledger_id, actor_user_id, action, module, content, at) "
            "SELECT ?, id, 'write', '记账', '记了一笔', '2026-01-02 00:00:00' FROM users WHERE phone = ?",
            {family, kFriend});
        exec(
            "INSERT INTO categories (user_id, ledger_id, name, type, created_at) "
            "SELECT id, ?, '宠物', 'expense', '2026-01-01 00:00:00' FROM users WHERE phone = ?",
            {family, kPhone});
        exec(
            "INSERT INTO attachments (user_id, name, name_key, storage_key, content_type, file_size, "
            "created_at) "
            "SELECT id, '发票.pdf', '发票.pdf', 'k-ledger-1', 'application/pdf', 10, '2026-01-01 00:00:00' "
            "FROM users WHERE phone = ?",
            {kPhone});
        exec(
            "INSERT INTO attachment_refs (attachment_id, record_id, created_at) "
            "SELECT id, ?, '2026-01-01 00:00:00' FROM attachments WHERE storage_key = 'k-ledger-1'",
            {record});
        exec("INSERT INTO acct_profiles (ledger_id, book_type, enabled) VALUES (?, 'FULL', 1)", {books});
        exec(
            "INSERT INTO acct_vouchers (ledger_id, voucher_no, voucher_date, year, month) "
            "VALUES (?, '记-0001', '2026-03-05', 2026, 3)",
            {books});
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
    }

    void cleanupTestCase() { awaitTask(service_.stop()); }

    void listsOwnAndSharedLedgersWithTheirKeys() {
        const Json rows = list(kPhone, token_);
        QVERIFY(rows.is_array());
        QCOMPARE(json::text(rows.at(0), "name"), QStringLiteral("私人"));
        QCOMPARE(json::text(rows.at(1), "name"), QStringLiteral("个体户"));
        for (const Json& row : rows) QCOMPARE(keysOf(row), kRowKeys);

        const Json family = rowOf(rows, QStringLiteral("家庭"));
        QVERIFY(family.at("id").is_number_integer());
        QCOMPARE(family.at("share_count"), Json(1));
        QCOMPARE(family.at("is_shared"), Json(false));
        QCOMPARE(family.at("is_system"), Json(false));
        const Json books = rowOf(rows, QStringLiteral("账套"));
        QCOMPARE(books.at("ledger_type"), Json("business"));
        QCOMPARE(books.at("entity_name"), Json("某某百货"));
        QCOMPARE(books.at("address"), Json("某某路 100 号"));
        QCOMPARE(books.at("open_year"), Json(2020));
        QCOMPARE(rowOf(rows, QStringLiteral("私人")).at("is_default"), Json(true));

        // The friend sees the shared ledger after their own, with the owner masked.
        const Json friendRows = list(kFriend, friendToken_);
        const Json shared = rowOf(friendRows, QStringLiteral("家庭"), true);
        QCOMPARE(keysOf(shared), kRowKeys);
        QCOMPARE(shared.at("id"), family.at("id"));
        QCOMPARE(shared.at("share_permission"), Json("write"));
        QCOMPARE(shared.at("owner_phone_masked"), Json("136****0041"));
        QCOMPARE(shared.at("owner_remark"), Json(""));
        QCOMPARE(shared.at("share_count"), Json(0));
        QCOMPARE(shared.at("is_default"), Json(false));
        QCOMPARE(json::text(friendRows.back(), "name"), QStringLiteral("家庭"));
        QVERIFY(rowOf(list(kStranger, strangerToken_), QStringLiteral("家庭"), true).is_null());
    }

    void addsLedgers() {
        QCOMPARE(add(QStringLiteral(" 旅行 ")).code(), 1000);
        QCOMPARE(add(QStringLiteral("小店"), QStringLiteral("business"), businessFields(thisYear_)).code(),
                 1000);
        const Json rows = list(kPhone, token_);
        QCOMPARE(rowOf(rows, QStringLiteral("旅行")).at("ledger_type"), Json("personal"));
        const Json shop = rowOf(rows, QStringLiteral("小店"));
        QCOMPARE(shop.at("open_year"), Json(thisYear_.toInt()));
        QCOMPARE(shop.at("entity_name"), Json("某某百货"));
    }

    void addRefusals_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("status");
        QTest::newRow("blank name") << "  "
                                    << "personal" << QByteArray("{}") << 3501 << 200;
        QTest::newRow("taken, with blanks") << " 家庭 "
                                            << "personal" << QByteArray("{}") << 3502 << 200;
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
        QTest::newRow("business year a number")
            << "新账"
            << "business" << QByteArray(R"({"entity_name":"a","address":"b","open_year":2020})") << 2003
            << 400;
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
        const int before = count(QStringLiteral("SELECT COUNT(*) FROM ledgers"));
        const ServiceReply reply = add(name, type, json::parse(extra).value());
        QCOMPARE(reply.code(), code);
        QCOMPARE(reply.status, status);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM ledgers")), before);
    }

    void nextYearIsRefused() {
        const ServiceReply reply = add(QStringLiteral("明年店"), QStringLiteral("business"),
                                       businessFields(QString::number(thisYear_.toInt() + 1)));
        QCOMPARE(reply.code(), 2003);
    }

    void anotherUsersPhoneIsRefused() {
        const ServiceReply reply =
            post(QStringLiteral("/mosstally/ledger/add"),
                 object({{"phone", json::str(kFriend)}, {"name", "偷偷"}, {"ledger_type", "personal"}}));
        QCOMPARE(reply.status, 403);
    }

    void renamesAndTheCurrentLedgerFollows() {
        QCOMPARE(add(QStringLiteral("出差")).code(), 1000);
        QCOMPARE(post(QStringLiteral("/mosstally/ledger/current/save"),
                      object({{"phone", json::str(kPhone)}, {"ledger", "出差"}}))
                     .code(),
                 1000);
        const qint64 id = service_.ledgerIdOf(kPhone, QStringLiteral("出差"));
        const ServiceReply reply =
            post(QStringLiteral("/mosstally/ledger/rename"),
                 object({{"phone", json::str(kPhone)}, {"old_name", "出差"}, {"new_name", " 差旅 "}}));
        QCOMPARE(reply.code(), 1000);
        QCOMPARE(service_.ledgerIdOf(kPhone, QStringLiteral("差旅")), id);
        QCOMPARE(get(QStringLiteral("/mosstally/ledger/current/") + kPhone, token_).data().at("ledger"),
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
        const ServiceReply reply =
            post(QStringLiteral("/mosstally/ledger/rename"), object({{"phone", json::str(kPhone)},
                                                                     {"old_name", json::str(oldName)},
                                                                     {"new_name", json::str(newName)}}));
        QCOMPARE(reply.code(), code);
        QVERIFY(service_.ledgerIdOf(kPhone, QStringLiteral("家庭")) > 0);
    }

    void deleteRefusals_data() {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("code");
        QTest::newRow("私人") << kPhone << "私人" << 3503;
        QTest::newRow("个体户") << kPhone << "个体户" << 3503;
        QTest::newRow("全部") << kPhone << "全部" << 3507;
        QTest::newRow("unknown") << kPhone << "没有这个" << 3507;
        QTest::newRow("books with a voucher") << kPhone << "账套" << 3832;
        QTest::newRow("a ledger shared with the caller") << kFriend << "家庭" << 3507;
    }
    void deleteRefusals() {
        QFETCH(QString, phone);
        QFETCH(QString, name);
        QFETCH(int, code);
        const int ledgers = count(QStringLiteral("SELECT COUNT(*) FROM ledgers"));
        const int records = count(QStringLiteral("SELECT COUNT(*) FROM records"));
        const ServiceReply reply = post(QStringLiteral("/mosstally/ledger/delete"),
                                        object({{"phone", json::str(phone)}, {"name", json::str(name)}}),
                                        phone == kPhone ? token_ : friendToken_);
        QCOMPARE(reply.code(), code);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM ledgers")), ledgers);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM records")), records);
    }

    void businessInfo() {
        const qint64 id = service_.ledgerIdOf(kPhone, QStringLiteral("个体户"));
        const auto save = [&](const QString& phone, const QString& token, qint64 ledgerId, Json year) {
            return post(QStringLiteral("/mosstally/ledger/business-info"),
                        object({{"phone", json::str(phone)},
                                {"ledger_id", ledgerId},
                                {"entity_name", " 早餐铺 "},
                                {"address", "某某路 1 号"},
                                {"open_year", year}}),
                        token);
        };
        QCOMPARE(save(kPhone, token_, id, 2018).code(), 1000);
        const Json row = rowOf(list(kPhone, token_), QStringLiteral("个体户"));
        QCOMPARE(row.at("entity_name"), Json("早餐铺"));
        QCOMPARE(row.at("open_year"), Json(2018));
        QCOMPARE(save(kPhone, token_, id, json::str(QStringLiteral("2018"))).status, 400);
        QCOMPARE(save(kPhone, token_, id, 1899).code(), 2003);
        QCOMPARE(save(kPhone, token_, id, thisYear_.toInt() + 1).code(), 2003);
        // Only the owner: not another user's ledger, not one shared with the caller.
        QCOMPARE(save(kFriend, friendToken_, id, 2018).code(), 3507);
        QCOMPARE(
            save(kFriend, friendToken_, service_.ledgerIdOf(kPhone, QStringLiteral("家庭")), 2018).code(),
            3507);
        QCOMPARE(rowOf(list(kPhone, token_), QStringLiteral("个体户")).at("open_year"), Json(2018));
    }

    void ownerRemarkOnlyOnASharedLedger() {
        const qint64 family = service_.ledgerIdOf(kPhone, QStringLiteral("家庭"));
        const auto remark = [&](const QString& phone, const QString& token, qint64 ledgerId,
                                const QString& text) {
            return post(
                QStringLiteral("/mosstally/api/ledger/shared/remark"),
                object({{"phone", json::str(phone)}, {"ledger_id", ledgerId}, {"remark", json::str(text)}}),
                token);
        };
        QCOMPARE(remark(kFriend, friendToken_, family, QStringLiteral(" 王老板 ")).code(), 1000);
        QCOMPARE(rowOf(list(kFriend, friendToken_), QStringLiteral("家庭"), true).at("owner_remark"),
                 Json("王老板"));
        QCOMPARE(remark(kFriend, friendToken_, family, QString(21, QChar(u'王'))).code(), 2003);
        QCOMPARE(remark(kPhone, token_, family, QStringLiteral("我")).code(), 3507);
        QCOMPARE(remark(kStranger, strangerToken_, family, QStringLiteral("他")).code(), 3507);
        QCOMPARE(remark(kFriend, friendToken_, family, QString()).code(), 1000);
        QCOMPARE(rowOf(list(kFriend, friendToken_), QStringLiteral("家庭"), true).at("owner_remark"),
                 Json(""));
    }

    // Last: the shared ledger goes with everything that hangs on it.
    void deleteTakesRecordsCategoriesSharesAndLogs() {
        const qint64 family = service_.ledgerIdOf(kPhone, QStringLiteral("家庭"));
        QCOMPARE(post(QStringLiteral("/mosstally/ledger/current/save"),
                      object({{"phone", json::str(kPhone)}, {"ledger", "家庭"}}))
                     .code(),
                 1000);
        const int otherRecords =
            count(QStringLiteral("SELECT COUNT(*) FROM records WHERE ledger_id <> ?"), {family});
        QCOMPARE(count(QStringLiteral("SELECT ref_count FROM attachments WHERE storage_key = 'k-ledger-1'")),
                 1);

        const ServiceReply reply = post(QStringLiteral("/mosstally/ledger/delete"),
                                        object({{"phone", json::str(kPhone)}, {"name", " 家庭 "}}));
        QCOMPARE(reply.code(), 1000);
        QCOMPARE(service_.ledgerIdOf(kPhone, QStringLiteral("家庭")), qint64(0));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM records WHERE ledger_id = ?"), {family}), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM records")), otherRecords);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM categories WHERE ledger_id = ?"), {family}), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM ledger_shares WHERE ledger_id = ?"), {family}),
                 0);
        QCOMPARE(
            count(QStringLiteral("SELECT COUNT(*) FROM ledger_share_logs WHERE ledger_id = ?"), {family}), 0);
        // The library keeps the file; it is referenced by nothing now.
        QCOMPARE(count(QStringLiteral("SELECT ref_count FROM attachments WHERE storage_key = 'k-ledger-1'")),
                 0);
        QCOMPARE(get(QStringLiteral("/mosstally/ledger/current/") + kPhone, token_).data().at("ledger"),
                 Json("私人"));
        QVERIFY(rowOf(list(kFriend, friendToken_), QStringLiteral("家庭"), true).is_null());
    }
};

MOSS_TEST(TestServiceLedgers, e2e)
#include "test_service_ledgers.moc"
