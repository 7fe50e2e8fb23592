/*
 * Posts batches of queued inputs to the service and checks the entries returned for each item,
 * then counts table rows to show what was and wasn't stored. Each test starts with a new service
 * and a new user; item() and body() build the request, batch() sends it, and entries() flattens an
 * answer list into strings. A batch leaves the records table alone, but a half-read record is kept
 * as an open question, which a later item or a chat message can complete. The expected dates rest
 * on the standing clock.
 */
#include "service_harness.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The assistant's batch on the service: every queued input read by the chat's rules, nothing
// booked, one answer list per item in the order sent. The service's clock stands on Monday
// 2026-12-14.
class TestAiBatchRoutes : public QObject {
    Q_OBJECT

    std::optional<ServiceHarness> service_;
    // Belongs to the service of the running test: init() replaces both, so a phone, token or id
    // must not be carried from one test to the next.
    ServiceHarness::User user_;

    static Json item(const QString& id, const char* type, const QString& text) {
        Json i = Json::object();
        i["id"] = json::str(id);
        i["type"] = type;
        i["text"] = json::str(text);
        return i;
    }
    // The ledger type follows from the name: 个体户 is business and any other name personal. Tests
    // that need a different or faulty field overwrite it in the returned object.
    Json body(Json items, const QString& ledger = u"私人"_s) {
        Json b = Json::object();
        b["phone"] = json::str(user_.phone);
        b["ledger"] = json::str(ledger);
        b["ledger_type"] = ledger == u"个体户" ? "business" : "personal";
        b["items"] = std::move(items);
        return b;
    }
    ServiceReply batch(Json items, const QString& ledger = u"私人"_s) {
        return service_->post(u"/mosstally/ai/batch"_s, body(std::move(items), ledger), user_.token);
    }
    // One item's entries as "kind|category|amount|expense|date time|private/business", or
    // "reply|text" and "error|message".
    static QStringList entries(const Json& list) {
        // A record's amount is dereferenced without a check, so every record entry must carry one
        // that Money can read. The last branch writes the kind as received, so an unexpected kind
        // shows up in the comparison.
        QStringList out;
        for (const Json& e : list) {
            const QString kind = json::text(e, "kind");
            if (kind == u"record")
                out << u"record|%1|%2|%3|%4 %5|%6/%7"_s.arg(
                    json::text(e, "category"), Money::fromJson(e.at("amount"))->toFixed(2),
                    e.at("is_expense").get<bool>() ? u"支出"_s : u"收入"_s, json::text(e, "record_date"),
                    json::text(e, "record_time"), json::text(e, "category_private"),
                    json::text(e, "category_business"));
            else if (kind == u"reply")
                out << u"reply|"_s + json::text(e, "reply");
            else
                out << kind + u'|' + json::text(e, "message");
        }
        return out;
    }
    // The table name is joined into the statement as text, so pass fixed names only.
    int count(const QString& table) {
        return service_->db().value(u"SELECT COUNT(*) FROM "_s + table).toInt();
    }

private slots:
    void init() {
        // With the clock standing, 昨天 and 这个月 give the same dates on every run.
        service_.emplace(ServiceHarnessOptions{.standingClock = true});
        QVERIFY2(service_->isOpen(), qPrintable(service_->error()));
        user_ = service_->addUser(u"13800000001"_s);
    }
    void cleanup() { service_.reset(); }

    void readsEachItemInOrderAndBooksNothing() {
        Json items = Json::array();
        // One sentence gives two records, and the 昨天 at its start applies to both: 2026-12-13. No
        // time is said, so 00:00 is expected.
        items.push_back(item(u"m1"_s, "text", u"昨天早餐 12，打车 28"_s));
        items.push_back(item(u"m2"_s, "voice_text", u"这个月花了多少"_s));
        items.push_back(item(u"m3"_s, "text", u"今天天气真不错啊我们去公园"_s));
        const ServiceReply r = batch(std::move(items));
        QCOMPARE(r.code(), 1000);
        const Json& results = r.data().at("results");
        QCOMPARE(results.size(), size_t(3));
        QCOMPARE(entries(results[0]),
                 (QStringList{u"record|餐饮|12.00|支出|2026-12-13 00:00|餐饮/业务招待"_s,
                              u"record|交通|28.00|支出|2026-12-13 00:00|交通/商品采购"_s}));
        // Every record entry carries the client's keys, in its order.
        QStringList keys;
        // The comparison is on order as well as names, so it relies on Json keeping its keys in
        // the order they were inserted.
        for (const auto& [key, value] : results[0][0].items()) keys << QString::fromStdString(key);
        QCOMPARE(keys, (QStringList{u"kind"_s, u"category"_s, u"amount"_s, u"is_expense"_s, u"description"_s,
                                    u"record_date"_s, u"record_time"_s, u"attachment_name"_s,
                                    u"category_private"_s, u"category_business"_s}));
        QCOMPARE(json::text(results[0][0], "description"), u"早餐"_s);
        QCOMPARE(json::text(results[0][0], "attachment_name"), QString());
        // The first item was read as two expenses of this month, yet the question finds none,
        // because an entry in the answer is not a booked record.
        QCOMPARE(entries(results[1]), QStringList{u"reply|这个月没有支出记录。"_s});
        // The client can count on blocks being a list, even for an answer that has nothing to
        // draw.
        QVERIFY(results[1][0].at("blocks").is_array());
        // The message quotes only the first 12 characters of the input, so the final 园 is missing.
        QCOMPARE(entries(results[2]), QStringList{u"error|没看懂「今天天气真不错啊我们去公」，请换个说法"_s});
        QCOMPARE(count(u"records"_s), 0);
        QCOMPARE(count(u"ai_pending_messages"_s), 0);
        QCOMPARE(count(u"ai_open_questions"_s), 0);
    }

    void aQuestionAnswersWithItsBlocks() {
        // Writes the record straight into the database, since a batch can't book one. 12000000
        // micros are 12.00 yuan, and the date lies in the month of the standing clock. The ledger
        // id is looked up by the user and the name 私人; if no such ledger existed, nothing would be
        // inserted.
        service_->db().run(
            u"INSERT INTO records (user_id, ledger_id, category, amount_micros, description, is_expense, "
            "is_posted, record_date, record_time, created_at) SELECT ?, id, '餐饮', 12000000, '', 1, 1, "
            "'2026-12-03', '12:00', '2026-12-03 12:00:00' FROM ledgers WHERE user_id = ? AND name = '私人'"_s,
            {user_.id, user_.id});
        const ServiceReply r = batch(Json::array({item(u"m1"_s, "text", u"这个月每天花了多少"_s)}));
        const Json& reply = r.data().at("results")[0][0];
        QCOMPARE(json::text(reply, "kind"), u"reply"_s);
        QCOMPARE(reply.at("blocks").size(), size_t(1));
        // A daily chart holds up to 30 days and December has 31, so a line here means that the
        // period doesn't run over the whole month.
        QCOMPARE(json::text(reply.at("blocks")[0], "chart_type"), u"line"_s);
    }

    void aHalfReadRecordAsksAndTheNextChatMessageCompletesIt() {
        const ServiceReply r = batch(Json::array({item(u"m1"_s, "voice_text", u"午饭"_s)}));
        QCOMPARE(entries(r.data().at("results")[0]), QStringList{u"reply|花了多少钱？"_s});
        // The question has to be stored, since the chat message below arrives in a separate
        // request.
        QCOMPARE(count(u"ai_open_questions"_s), 1);
        QCOMPARE(count(u"records"_s), 0);
        Json chat = Json::object();
        chat["phone"] = json::str(user_.phone);
        Json m = Json::object();
        m["role"] = "user";
        // 28 says nothing on its own. The item, its category and the missing amount come from the
        // question the batch left open.
        m["content"] = "28";
        chat["messages"] = Json::array({m});
        chat["source"] = "ai";
        chat["ledger"] = "私人";
        chat["ledger_type"] = "personal";
        const ServiceReply done = service_->post(u"/mosstally/ai/chat"_s, chat, user_.token);
        // The chat books the record where the batch would only return it, so the count below goes
        // from 0 to 1.
        QCOMPARE(json::text(done.data(), "reply"), u"已记一笔支出：餐饮 ¥28.00（午饭，2026-12-14）"_s);
        QCOMPARE(count(u"records"_s), 1);
    }

    void aSentenceWithARecordAndAHalfOneGivesBoth() {
        // 红包 can be received or given, so its direction has to be asked, while the ride in the
        // same sentence is complete and comes back as a record.
        const ServiceReply r = batch(Json::array({item(u"m1"_s, "text", u"打车 20，红包 200"_s)}));
        QCOMPARE(entries(r.data().at("results")[0]),
                 (QStringList{u"record|交通|20.00|支出|2026-12-14 00:00|交通/商品采购"_s,
                              u"reply|这笔 ¥200.00 是收入还是支出？"_s}));
        QCOMPARE(count(u"ai_open_questions"_s), 1);
        QCOMPARE(count(u"records"_s), 0);
    }

    // The items of one batch are read one after another: a later item answers an earlier one's
    // question, and what still waits is kept once, for the chat.
    void laterItemsAnswerEarlierOnes() {
        Json items = Json::array();
        // m1 leaves its direction open and m2 answers it, so the 红包 record comes back under m2. m3
        // and m5 each leave something to ask, and the complete m4 between them must not disturb
        // the one that waits.
        items.push_back(item(u"m1"_s, "text", u"红包 200"_s));
        items.push_back(item(u"m2"_s, "voice_text", u"收入"_s));
        items.push_back(item(u"m3"_s, "text", u"衣服300"_s));
        items.push_back(item(u"m4"_s, "text", u"午饭 30"_s));
        items.push_back(item(u"m5"_s, "text", u"鞋子 459"_s));
        const ServiceReply r = batch(std::move(items));
        const Json& results = r.data().at("results");
        QCOMPARE(entries(results[0]), QStringList{u"reply|这笔 ¥200.00 是收入还是支出？"_s});
        QCOMPARE(entries(results[1]),
                 QStringList{u"record|红包|200.00|收入|2026-12-14 00:00|红包/其他业务收入"_s});
        QCOMPARE(entries(results[3]),
                 QStringList{u"record|餐饮|30.00|支出|2026-12-14 00:00|餐饮/业务招待"_s});
        QCOMPARE(count(u"records"_s), 0);
        // The open drafts are kept as a JSON array in one column. Parsing can fail, so the
        // optional is checked before it is used.
        const std::optional<Json> waiting =
            json::parse(service_->db().value(u"SELECT draft FROM ai_open_questions"_s).toString());
        QVERIFY(waiting && waiting->is_array());
        // Two drafts remain, the newest first: 鞋子 from m5, then 衣服 from m3. The one from m1 is
        // gone because it was answered.
        QCOMPARE(waiting->size(), size_t(2));
        QCOMPARE(json::text((*waiting)[0], "description"), u"鞋子"_s);
        QCOMPARE(json::text((*waiting)[1], "description"), u"衣服"_s);
    }

    void correctionsChangeNothing() {
        const ServiceReply r = batch(
            Json::array({item(u"m1"_s, "text", u"刚才那笔改成40"_s), item(u"m2"_s, "text", u"撤销"_s)}));
        // Changing and undoing both get the same refusal, which sends the user to the chat.
        QCOMPARE(entries(r.data().at("results")[0]),
                 QStringList{u"reply|批量发送不会修改或删除已记的账，请在对话中直接说要改哪一笔。"_s});
        QCOMPARE(entries(r.data().at("results")[1]), entries(r.data().at("results")[0]));
    }

    void aPictureItemReadsItsLinesWithTheBillReader() {
        // The three items cover the sources of a picture's text: lines given, where the text
        // beside them goes unused; text alone, split at its line breaks; and lines in which no
        // payment can be found.
        Json picture = item(u"m1"_s, "image_text", u"ignored"_s);
        picture["lines"] = Json::array({"瑞幸咖啡", "实付金额", "¥18.50", "支付时间 2026-12-12 08:15"});
        Json textOnly = item(u"m2"_s, "image_text", u"滴滴出行\n实付 ¥32.00"_s);
        Json nothing = item(u"m3"_s, "image_text", u""_s);
        nothing["lines"] = Json::array({"你好", "世界"});
        const ServiceReply r = batch(Json::array({picture, textOnly, nothing}), u"个体户"_s);
        QCOMPARE(r.code(), 1000);
        const Json& results = r.data().at("results");
        QCOMPARE(results[0].size(), size_t(1));
        QCOMPARE(json::text(results[0][0], "kind"), u"record"_s);
        QCOMPARE(Money::fromJson(results[0][0].at("amount"))->toFixed(2), u"18.50"_s);
        // The date and time come from the payment line of the picture and not from the service's
        // clock.
        QCOMPARE(json::text(results[0][0], "record_date"), u"2026-12-12"_s);
        QCOMPARE(json::text(results[0][0], "record_time"), u"08:15"_s);
        // A business ledger takes the business category.
        QCOMPARE(json::text(results[0][0], "category"), json::text(results[0][0], "category_business"));
        QCOMPARE(results[1].size(), size_t(1));
        QCOMPARE(Money::fromJson(results[1][0].at("amount"))->toFixed(2), u"32.00"_s);
        // The lines are joined with a blank for the message, so the user sees what was read.
        QCOMPARE(entries(results[2]), QStringList{u"error|没看懂「你好 世界」，请换个说法"_s});
        QCOMPARE(count(u"records"_s), 0);
    }

    void aSharedLedgerById() {
        // The ledger belongs to another user, and the share row with write permission lets user_
        // work in it. Without such a row an id of someone else's ledger is refused, as the last
        // test shows.
        const ServiceHarness::User owner = service_->addUser(u"13800000002"_s);
        const qint64 shared = *ledgers::ownIdByName(service_->db(), owner.id, u"个体户"_s);
        service_->db().run(
            u"INSERT INTO ledger_shares (ledger_id, target_user_id, permission, created_at) "
            "VALUES (?, ?, 'write', '2026-12-01 00:00:00')"_s,
            {shared, user_.id});
        Json b = body(Json::array({item(u"m1"_s, "text", u"商品采购 20"_s)}), u"个体户"_s);
        // Body names the ledger 个体户, and the id added here points to the owner's one.
        b["ledger_id"] = shared;
        const ServiceReply r = service_->post(u"/mosstally/ai/batch"_s, b, user_.token);
        QCOMPARE(r.code(), 1000);
        // In a business ledger the entry's category is the business one, 商品采购, with 购物 given as
        // its private counterpart.
        QCOMPARE(entries(r.data().at("results")[0]),
                 QStringList{u"record|商品采购|20.00|支出|2026-12-14 00:00|购物/商品采购"_s});
        QCOMPARE(count(u"records"_s), 0);
    }

    void refusesWhatItCannotTake_data() {
        // Each word names the one part of an otherwise valid request that the test spoils, so the
        // code that comes back can be put down to that part.
        QTest::addColumn<QByteArray>("change");
        QTest::addColumn<int>("code");
        QTest::newRow("no items") << QByteArray("empty") << 2003;
        QTest::newRow("51 items") << QByteArray("51") << 2003;
        QTest::newRow("unknown type") << QByteArray("type") << 2003;
        QTest::newRow("id not text") << QByteArray("id") << 2003;
        QTest::newRow("text missing") << QByteArray("text") << 2003;
        QTest::newRow("lines not texts") << QByteArray("lines") << 2003;
        QTest::newRow("items not a list") << QByteArray("items") << 2003;
        QTest::newRow("ledger type") << QByteArray("ledger_type") << 2003;
        QTest::newRow("unknown ledger") << QByteArray("ledger") << 3507;
        QTest::newRow("another's ledger id") << QByteArray("ledger_id") << 3507;
        // -2 is a marker within this test and not a service code: it stands for a refusal by HTTP
        // status 403.
        QTest::newRow("another phone") << QByteArray("phone") << -2;
    }
    void refusesWhatItCannotTake() {
        QFETCH(QByteArray, change);
        QFETCH(int, code);
        Json items = Json::array({item(u"m1"_s, "text", u"午饭 35"_s)});
        if (change == "empty") items = Json::array();
        // The request already has one item, so fifty more, m2 to m51, make 51.
        if (change == "51")
            for (int i = 0; i < 50; ++i) items.push_back(item(u"m%1"_s.arg(i + 2), "text", u"午饭 35"_s));
        if (change == "type") items[0]["type"] = "image";
        if (change == "id") items[0]["id"] = 1;
        if (change == "text") items[0].erase("text");
        if (change == "lines") items[0]["lines"] = Json::array({1, 2});
        // The items are moved into the body here. Changes to an item have to come before this
        // line, and changes to the request's own fields after it.
        Json b = body(std::move(items));
        if (change == "items") b["items"] = "m1";
        if (change == "ledger_type") b["ledger_type"] = "family";
        if (change == "ledger") b["ledger"] = "没有的账本";
        if (change == "ledger_id") {
            // The new user's ledger is not shared with user_, so the service must answer as it
            // does for an unknown ledger.
            const ServiceHarness::User other = service_->addUser(u"13800000003"_s);
            b["ledger_id"] = *ledgers::ownIdByName(service_->db(), other.id, u"私人"_s);
        }
        if (change == "phone") b["phone"] = "13800000009";
        const ServiceReply r = service_->post(u"/mosstally/ai/batch"_s, b, user_.token);
        if (code == -2)
            QCOMPARE(r.status, 403);
        else
            QCOMPARE(r.code(), code);
        // Malformed input has to end in a deliberate refusal and not in an internal error.
        QVERIFY(r.status != 500);
        // A refused request leaves no trace: neither a record nor an open question, even where its
        // item is a complete sentence such as 午饭 35.
        QCOMPARE(count(u"records"_s), 0);
        QCOMPARE(count(u"ai_open_questions"_s), 0);
    }
};

MOSS_TEST(TestAiBatchRoutes, unit)
#include "test_ai_batch_routes.moc"
