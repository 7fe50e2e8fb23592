#include "service_harness.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The assistant's chat on the service: booking, asking back, corrections, questions, repeats and
// the ledger rules, through its route in process. The service's clock stands on Monday 2026-12-14.
class TestAiChatRoutes : public QObject {
    Q_OBJECT

    std::optional<ServiceHarness> service_;
    ServiceHarness::User user_;

    // A conversation of user lines (and assistant lines prefixed "A:"), as the client sends it.
    static Json conversation(const QStringList& lines) {
        Json messages = Json::array();
        for (const QString& line : lines) {
            Json m = Json::object();
            const bool assistant = line.startsWith(u"A:"_s);
            m["role"] = assistant ? "assistant" : "user";
            m["content"] = json::str(assistant ? line.mid(2) : line);
            messages.push_back(std::move(m));
        }
        return messages;
    }
    Json body(const Json& messages, const QString& ledger = u"私人"_s, const QString& phone = QString()) {
        Json b = Json::object();
        b["phone"] = json::str(phone.isEmpty() ? user_.phone : phone);
        b["messages"] = messages;
        b["source"] = "ai";
        b["ledger"] = json::str(ledger);
        b["ledger_type"] = ledger == u"个体户" ? "business" : "personal";
        return b;
    }
    ServiceReply chat(const QStringList& lines, const QString& ledger = u"私人"_s) {
        return service_->post(u"/mosstally/ai/chat"_s, body(conversation(lines), ledger), user_.token);
    }
    ServiceReply say(const QString& text, const QString& ledger = u"私人"_s) { return chat({text}, ledger); }
    // Every record of the user's own ledgers: "date time|category|amount|expense|description".
    QStringList records() {
        QSqlQuery q = service_->db().run(
            u"SELECT record_date, record_time, category, amount_micros, is_expense, description FROM records "
            "ORDER BY id"_s);
        QStringList out;
        while (q.next())
            out.append(q.value(0).toString() + u' ' + q.value(1).toString() + u'|' + q.value(2).toString() +
                       u'|' + Money::fromMicros(q.value(3).toLongLong()).toFixed(2) + u'|' +
                       (q.value(4).toBool() ? u"支出"_s : u"收入"_s) + u'|' + q.value(5).toString());
        return out;
    }
    qint64 addRecord(const QString& date, const QString& category, const char* amount, bool isExpense = true,
                     const QString& ledger = u"私人"_s) {
        Json b = Json::object();
        b["phone"] = json::str(user_.phone);
        b["category"] = json::str(category);
        b["amount"] = Json::parse(amount);
        b["description"] = "";
        b["is_expense"] = isExpense;
        b["is_posted"] = true;
        b["record_date"] = json::str(date);
        b["record_time"] = "12:00";
        b["client_request_id"] = json::str(u"t-"_s + QString::number(++requests_));
        b["ledger"] = json::str(ledger);
        const ServiceReply r = service_->post(u"/mosstally/record/save"_s, b, user_.token);
        return json::integerOr(r.data(), "id", 0);
    }
    int requests_ = 0;

private slots:
    void init() {
        service_.emplace(ServiceHarnessOptions{.standingClock = true});
        QVERIFY2(service_->isOpen(), qPrintable(service_->error()));
        user_ = service_->addUser(u"13800000001"_s);
    }
    void cleanup() { service_.reset(); }

    void booksASentenceAndNamesTheRecord() {
        const ServiceReply r = say(u"昨天午饭 35"_s);
        QCOMPARE(r.code(), 1000);
        QCOMPARE(records(), QStringList{u"2026-12-13 00:00|餐饮|35.00|支出|午饭"_s});
        QCOMPARE(json::text(r.data(), "reply"), u"已记一笔支出：餐饮 ¥35.00（午饭，2026-12-13）"_s);
        QCOMPARE(r.data().at("is_ai"), Json(false));
        const qint64 replyId = json::integerOr(r.data(), "pending_message_id", 0);
        QVERIFY(replyId > 0);
        const Json& written = r.data().at("written_records");
        QCOMPARE(written.size(), size_t(1));
        QCOMPARE(json::text(written[0], "action"), u"create"_s);
        QCOMPARE(json::text(written[0], "ledger"), u"私人"_s);
        QCOMPARE(written[0].at("amount"), Json(35));
        QCOMPARE(json::text(written[0], "record_date"), u"2026-12-13"_s);
        QCOMPARE(
            service_->db().value(u"SELECT client_request_id || '/' || is_posted FROM records"_s).toString(),
            u"ai-%1-1/1"_s.arg(replyId));
        // The reply was stored before it was sent, unacknowledged.
        QCOMPARE(service_->db()
                     .value(u"SELECT content FROM ai_pending_messages WHERE id = ? AND acked_at IS NULL"_s,
                            {replyId})
                     .toString(),
                 json::text(r.data(), "reply"));
    }

    void severalRecordsInOneMessageGetATable() {
        const ServiceReply r = say(u"今天早餐12，午饭28，打车15"_s);
        QCOMPARE(r.code(), 1000);
        QCOMPARE(records().size(), 3);
        QCOMPARE(r.data().at("written_records").size(), size_t(3));
        QCOMPARE(r.data().at("blocks").size(), size_t(1));
        QCOMPARE(json::text(r.data().at("blocks")[0], "type"), u"table"_s);
        QCOMPARE(r.data().at("blocks")[0].at("rows").size(), size_t(3));
        QCOMPARE(json::text(r.data(), "reply").count(u"已记一笔"_s), 3);
    }

    void aRepeatWhileUnacknowledgedBooksOnce() {
        const ServiceReply first = chat({u"午饭 35"_s});
        const ServiceReply second = chat({u"午饭 35"_s});
        QCOMPARE(second.code(), 1000);
        QCOMPARE(records().size(), 1);
        QCOMPARE(second.data().at("pending_message_id"), first.data().at("pending_message_id"));
        QCOMPARE(second.data().at("written_records"), first.data().at("written_records"));
        // Acknowledged, the same words book anew (a cleared conversation starting with them).
        service_->db().run(u"UPDATE ai_pending_messages SET acked_at = created_at"_s);
        QCOMPARE(chat({u"午饭 35"_s}).code(), 1000);
        QCOMPARE(records().size(), 2);
        // Older than a day, an unacknowledged reply no longer stands for the request.
        service_->db().run(u"UPDATE ai_pending_messages SET acked_at = NULL"_s);
        service_->clock().advance(25LL * 3600 * 1000);
        user_.token = service_->context().tokens.issue(user_.id).accessToken;
        QCOMPARE(chat({u"午饭 35"_s}).code(), 1000);
        QCOMPARE(records().size(), 3);
    }

    void asksBackAndCompletes_data() {
        QTest::addColumn<QStringList>("turns");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("booked");
        QTest::newRow("category") << QStringList{u"35"_s, u"餐饮"_s} << u"这笔 ¥35.00 记到哪个分类？比如："_s
                                  << u"2026-12-14 00:00|餐饮|35.00|支出|"_s;
        QTest::newRow("amount") << QStringList{u"午饭"_s, u"28"_s} << u"花了多少钱？"_s
                                << u"2026-12-14 00:00|餐饮|28.00|支出|午饭"_s;
        QTest::newRow("direction") << QStringList{u"红包 200"_s, u"收入"_s}
                                   << u"这笔 ¥200.00 是收入还是支出？"_s
                                   << u"2026-12-14 00:00|红包|200.00|收入|红包"_s;
    }
    void asksBackAndCompletes() {
        QFETCH(QStringList, turns);
        QFETCH(QString, question);
        QFETCH(QString, booked);
        const ServiceReply asked = say(turns.at(0));
        QVERIFY2(json::text(asked.data(), "reply").startsWith(question),
                 qPrintable(json::text(asked.data(), "reply")));
        QVERIFY(asked.data().at("written_records").empty());
        QVERIFY(records().isEmpty());
        const ServiceReply done =
            chat({turns.at(0), u"A:"_s + json::text(asked.data(), "reply"), turns.at(1)});
        QCOMPARE(records(), QStringList{booked});
        QCOMPARE(done.data().at("written_records").size(), size_t(1));
        // The question is answered: the same answer again is no longer a completion.
        QCOMPARE(service_->db().value(u"SELECT COUNT(*) FROM ai_open_questions"_s).toInt(), 0);
    }

    void theCategoryQuestionSuggestsTheMostUsedCategories() {
        addRecord(u"2026-12-01"_s, u"交通"_s, "5");
        addRecord(u"2026-12-02"_s, u"交通"_s, "5");
        addRecord(u"2026-12-03"_s, u"购物"_s, "5");
        const ServiceReply asked = say(u"35"_s);
        QVERIFY2(
            json::text(asked.data(), "reply").startsWith(u"这笔 ¥35.00 记到哪个分类？比如：交通、购物、"_s),
            qPrintable(json::text(asked.data(), "reply")));
    }

    void cancelDropsAndANewSentenceReplaces() {
        say(u"35"_s);
        QCOMPARE(json::text(chat({u"35"_s, u"算了"_s}).data(), "reply"), u"好的，这笔不记了。"_s);
        // Nothing waits any more: a category alone is a new half-read record.
        QCOMPARE(json::text(chat({u"35"_s, u"算了"_s, u"餐饮"_s}).data(), "reply"), u"花了多少钱？"_s);
        QVERIFY(records().isEmpty());
        // A full sentence replaces the record that waited.
        chat({u"35"_s, u"算了"_s, u"餐饮"_s, u"打车 20"_s});
        QCOMPARE(records(), QStringList{u"2026-12-14 00:00|交通|20.00|支出|打车"_s});
        QCOMPARE(service_->db().value(u"SELECT COUNT(*) FROM ai_open_questions"_s).toInt(), 0);
        // A question waits half an hour at most.
        say(u"50"_s);
        service_->clock().advance(31LL * 60 * 1000);
        chat({u"50"_s, u"A:?"_s, u"餐饮"_s});
        QCOMPARE(records().size(), 1);
    }

    void undoAndChangeTheLastRecord() {
        say(u"午饭 35"_s);
        const ServiceReply changed = chat({u"午饭 35"_s, u"刚才那笔改成40"_s});
        QCOMPARE(records(), QStringList{u"2026-12-14 00:00|餐饮|40.00|支出|午饭"_s});
        QCOMPARE(json::text(changed.data().at("written_records")[0], "action"), u"update"_s);
        chat({u"午饭 35"_s, u"刚才那笔改成40"_s, u"改成交通"_s});
        QCOMPARE(records(), QStringList{u"2026-12-14 00:00|交通|40.00|支出|午饭"_s});
        const ServiceReply undone = chat({u"午饭 35"_s, u"刚才那笔改成40"_s, u"改成交通"_s, u"撤销"_s});
        QVERIFY(records().isEmpty());
        const Json& entry = undone.data().at("written_records")[0];
        QCOMPARE(json::text(entry, "action"), u"delete"_s);
        QVERIFY(json::integerOr(entry, "id", 0) > 0);
        QCOMPARE(json::text(chat({u"x"_s, u"撤销"_s}).data(), "reply"), u"最近没有可以撤销的记账。"_s);
        // Records the caller made elsewhere are never the assistant's to undo.
        addRecord(u"2026-12-14"_s, u"餐饮"_s, "9");
        chat({u"y"_s, u"删掉刚才那笔"_s});
        QCOMPARE(records().size(), 1);
    }

    void answersQuestionsFromTheRecords() {
        addRecord(u"2026-12-01"_s, u"餐饮"_s, "0.1");
        addRecord(u"2026-12-02"_s, u"餐饮"_s, "0.2");
        addRecord(u"2026-12-03"_s, u"交通"_s, "10");
        addRecord(u"2026-12-03"_s, u"工资"_s, "5000", false);
        addRecord(u"2026-11-30"_s, u"餐饮"_s, "99");
        addRecord(u"2026-12-03"_s, u"餐饮"_s, "7", true, u"个体户"_s);
        QCOMPARE(json::text(say(u"这个月花了多少"_s).data(), "reply"), u"这个月支出 ¥10.30，共 3 笔。"_s);
        QCOMPARE(json::text(say(u"这个月结余多少"_s).data(), "reply"),
                 u"这个月收入 ¥5000.00，支出 ¥10.30，结余 ¥4989.70（共 4 笔）。"_s);
        QCOMPARE(json::text(say(u"这个月餐饮花了多少"_s).data(), "reply"),
                 u"这个月餐饮支出 ¥0.30，共 2 笔。"_s);
        QVERIFY(records().size() == 6);  // questions write nothing
        const ServiceReply byDay = say(u"这个月每天花了多少"_s);
        QCOMPARE(byDay.data().at("blocks").size(), size_t(1));
        const Json chart = byDay.data().at("blocks")[0];
        QCOMPARE(json::text(chart, "chart_type"), u"line"_s);
        QCOMPARE(chart.at("categories").size(), size_t(14));
        QCOMPARE(chart.at("series")[0].at("values")[2], Json(10));
        QCOMPARE(chart.at("series")[0].at("values")[13], Json(0));
        // This week (from Monday, today) has no expense yet.
        QCOMPARE(json::text(say(u"这周花了多少"_s).data(), "reply"), u"这周没有支出记录。"_s);
        // The largest records, and a list.
        const ServiceReply largest = say(u"这个月最大的几笔支出"_s);
        QCOMPARE(largest.data().at("blocks")[0].at("rows").size(), size_t(3));
        QCOMPARE(largest.data().at("blocks")[0].at("rows")[0][2], Json("¥10.00"));
    }

    void categorySharesEqualTheCategoryStatistics() {
        for (int i = 0; i < 16; ++i)
            addRecord(u"2026-11-%1"_s.arg(i + 1, 2, 10, QChar(u'0')), u"分类%1"_s.arg(i),
                      i % 2 ? "1.005" : "3");
        addRecord(u"2026-11-20"_s, u"分类1"_s, "0.005");
        const ServiceReply r = say(u"上个月各类支出占比"_s);
        QCOMPARE(r.code(), 1000);
        const Json& pie = r.data().at("blocks")[1];
        QCOMPARE(json::text(pie, "chart_type"), u"pie"_s);
        const ServiceReply stats = service_->get(
            u"/mosstally/record/stats/category/%1?type=expense&start=2026-11-01&end=2026-11-30&ledger=私人"_s
                .arg(user_.phone),
            user_.token);
        QCOMPARE(stats.data().size(), size_t(16));
        const Json& slices = pie.at("slices");
        QCOMPARE(slices.size(), size_t(15));
        Money rest;
        for (size_t i = 0; i < stats.data().size(); ++i) {
            const Money total = *Money::fromJson(stats.data()[i].at("total"));
            if (i < 14) {
                QCOMPARE(json::text(slices[i], "name"), json::text(stats.data()[i], "category"));
                QCOMPARE(*Money::fromJson(slices[i].at("value")), total.roundedToCents());
            } else {
                rest += total;
            }
        }
        QCOMPARE(json::text(slices[14], "name"), u"其他"_s);
        QCOMPARE(*Money::fromJson(slices[14].at("value")), rest.roundedToCents());
    }

    void aSharedLedgerByNameAndReadOnly() {
        const ServiceHarness::User owner = service_->addUser(u"13800000002"_s);
        const qint64 shared = *ledgers::ownIdByName(service_->db(), owner.id, u"个体户"_s);
        service_->db().run(u"UPDATE ledgers SET name = '家店' WHERE id = ?"_s, {shared});
        service_->db().run(
            u"INSERT INTO ledger_shares (ledger_id, target_user_id, permission, created_at) "
            "VALUES (?, ?, 'read', '2026-12-01 00:00:00')"_s,
            {shared, user_.id});
        service_->db().run(
            u"INSERT INTO records (user_id, ledger_id, category, amount_micros, description, "
            "is_expense, is_posted, record_date, record_time, created_at) VALUES (?, ?, '餐饮', "
            "12000000, '', 1, 1, '2026-12-14', '12:00', '2026-12-14 12:00:00')"_s,
            {owner.id, shared});
        const ServiceReply booked = say(u"午饭 35"_s, u"家店"_s);
        QCOMPARE(booked.code(), 1000);
        QVERIFY(json::text(booked.data(), "reply").contains(u"只读"_s));
        QVERIFY(booked.data().at("written_records").empty());
        QCOMPARE(service_->db().value(u"SELECT COUNT(*) FROM records"_s).toInt(), 1);
        QCOMPARE(json::text(say(u"今天花了多少"_s, u"家店"_s).data(), "reply"),
                 u"今天支出 ¥12.00，共 1 笔。"_s);
        // Written once the share grants it; the entry names no ledger, so the client takes its
        // current (shared) ledger by id.
        service_->db().run(u"UPDATE ledger_shares SET permission = 'write'"_s);
        const ServiceReply written = say(u"商品采购 20"_s, u"家店"_s);
        QCOMPARE(written.data().at("written_records").size(), size_t(1));
        QCOMPARE(json::text(written.data().at("written_records")[0], "ledger"), QString());
        QCOMPARE(service_->db()
                     .value(u"SELECT COUNT(*) FROM records WHERE ledger_id = ? AND user_id = ?"_s,
                            {shared, owner.id})
                     .toInt(),
                 2);
    }

    void refusesWhatItCannotTake_data() {
        QTest::addColumn<QByteArray>("change");
        QTest::addColumn<int>("code");
        QTest::newRow("no user message") << QByteArray("assistant-only") << 2003;
        QTest::newRow("no messages") << QByteArray("empty") << 2003;
        QTest::newRow("102 messages") << QByteArray("102") << 2003;
        QTest::newRow("content not text") << QByteArray("number-content") << 2003;
        QTest::newRow("source") << QByteArray("source") << 2003;
        QTest::newRow("ledger type") << QByteArray("type") << 2003;
        QTest::newRow("unknown ledger") << QByteArray("ledger") << 3507;
        QTest::newRow("another phone") << QByteArray("phone") << -2;
    }
    void refusesWhatItCannotTake() {
        QFETCH(QByteArray, change);
        QFETCH(int, code);
        Json b = body(conversation({u"午饭 35"_s}));
        if (change == "assistant-only") b["messages"] = conversation({u"A:你好"_s});
        if (change == "empty") b["messages"] = Json::array();
        if (change == "102") {
            QStringList many;
            for (int i = 0; i < 102; ++i) many.append(u"午饭 35"_s);
            b["messages"] = conversation(many);
        }
        if (change == "number-content") b["messages"][0]["content"] = 35;
        if (change == "source") b["source"] = "model";
        if (change == "type") b["ledger_type"] = "family";
        if (change == "ledger") b["ledger"] = "没有的账本";
        if (change == "phone") b["phone"] = "13800000009";
        const ServiceReply r = service_->post(u"/mosstally/ai/chat"_s, b, user_.token);
        if (code == -2)
            QCOMPARE(r.status, 403);
        else
            QCOMPARE(r.code(), code);
        QVERIFY(r.status != 500);
        QVERIFY(records().isEmpty());
        QCOMPARE(service_->db().value(u"SELECT COUNT(*) FROM ai_pending_messages"_s).toInt(), 0);
    }

    void textItCannotReadWritesNothing() {
        const ServiceReply r = say(u"今天天气不错"_s);
        QCOMPARE(
            json::text(r.data(), "reply"),
            u"没看懂这句话。可以这样说：「昨天午饭 35」「上周五打车 28.5 元」「这个月花了多少」「上个月各类支出占比」"_s);
        QVERIFY(r.data().at("written_records").empty());
        QVERIFY(records().isEmpty());
    }

    void keepsAtMost200UnacknowledgedReplies() {
        for (int i = 0; i < 202; ++i) QCOMPARE(chat({u"你好 %1"_s.arg(i)}).code(), 1000);
        QCOMPARE(service_->db()
                     .value(u"SELECT COUNT(*) FROM ai_pending_messages WHERE acked_at IS NULL"_s)
                     .toInt(),
                 200);
        QCOMPARE(service_->db().value(u"SELECT MIN(id) FROM ai_pending_messages"_s).toInt(), 3);
    }

    void pendingRepliesAndTheirAcknowledgement() {
        const ServiceReply booked = say(u"午饭 35"_s);
        const ServiceReply question = say(u"这个月各类支出占比"_s);
        const auto pending = [&](const QString& token) {
            Json b = Json::object();
            b["phone"] = json::str(user_.phone);
            return service_->post(u"/mosstally/ai/pending_messages"_s, b, token);
        };
        const auto ack = [&](const Json& id, const QString& token) {
            Json b = Json::object();
            b["phone"] = json::str(user_.phone);
            b["id"] = id;
            return service_->post(u"/mosstally/ai/pending_messages/ack"_s, b, token);
        };
        ServiceReply listed = pending(user_.token);
        QCOMPARE(listed.code(), 1000);
        QCOMPARE(listed.data().at("is_ai"), Json(false));
        const Json& messages = listed.data().at("messages");
        QCOMPARE(messages.size(), size_t(2));
        QCOMPARE(messages[0].at("id"), booked.data().at("pending_message_id"));
        QCOMPARE(messages[0].at("content"), booked.data().at("reply"));
        QCOMPARE(messages[1].at("blocks"), question.data().at("blocks"));
        QCOMPARE(messages[1].at("is_ai"), Json(false));

        const Json first = messages[0].at("id");
        QCOMPARE(ack(first, user_.token).data().at("id"), first);
        QCOMPARE(ack(first, user_.token).code(), 1000);  // twice is no error
        QCOMPARE(pending(user_.token).data().at("messages").size(), size_t(1));
        // Another user's reply, an unknown id and a mistyped one.
        const ServiceHarness::User other = service_->addUser(u"13800000003"_s);
        Json b = Json::object();
        b["phone"] = json::str(other.phone);
        b["id"] = messages[1].at("id");
        QCOMPARE(service_->post(u"/mosstally/ai/pending_messages/ack"_s, b, other.token).code(), 4001);
        QCOMPARE(ack(Json(999999), user_.token).code(), 4001);
        QCOMPARE(ack(Json("1"), user_.token).status, 400);
        QCOMPARE(ack(first, other.token).status, 403);
        QCOMPARE(pending(user_.token).data().at("messages").size(), size_t(1));
    }

    void summarizes() {
        Json b = Json::object();
        b["phone"] = json::str(user_.phone);
        b["messages"] =
            conversation({u"昨天午饭 35，晚上和朋友吃火锅花了二百块钱"_s,
                          u"A:已记一笔支出：餐饮 ¥35.00（午饭，2026-12-13）"_s, u"这个月花了多少"_s});
        const ServiceReply r = service_->post(u"/mosstally/ai/summarize"_s, b, user_.token);
        QCOMPARE(r.code(), 1000);
        QCOMPARE(
            json::text(r.data(), "summary"),
            u"此前共有 2 条用户消息、1 条助手回复，记账 1 笔。用户先说了：「昨天午饭 35，晚上和朋友吃火锅花了二百…」「这个月花了多少」。"_s);
        b["messages"] = Json::array();
        QCOMPARE(service_->post(u"/mosstally/ai/summarize"_s, b, user_.token).code(), 2003);
    }
};

MOSS_TEST(TestAiChatRoutes, unit)
#include "test_ai_chat_routes.moc"
