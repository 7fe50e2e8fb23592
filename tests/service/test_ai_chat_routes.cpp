/*
 * Runs the assistant's routes against a fresh in-process service for each test row and compares
 * reply text, returned data and stored records. Test lines carry the amounts they name after a ‖
 * mark; said splits that list off, and chat sends the words alone, then checks the answer and the
 * waiting items against the list. Faults found there are gathered and fail the row in cleanup. The
 * larger tables go through converse, which plays the turns and feeds each reply back into the
 * conversation, and checkConversation, which compares the last reply and the records. Code that
 * moves the clock also renews the user's token.
 */
#include "ai_amount_property.h"
#include "ai_reply_pattern.h"
#include "base/clock.h"
#include "service_harness.h"
#include "support/test_registry.h"

#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

// The assistant's chat on the service: booking, asking back, corrections, questions, repeats and
// the ledger rules, through its route in process. The service's clock stands on Monday 2026-12-14.
class TestAiChatRoutes : public QObject {
    Q_OBJECT

    std::optional<ServiceHarness> service_;
    // Set in init for each row. The token in it is replaced after the clock moves, so a request
    // has to read user_.token at the moment it is sent rather than keep an earlier copy.
    ServiceHarness::User user_;

    // A user line as a test writes it: the words said, then "‖" and the amounts they name, the
    // truth the amount property is checked against, each "35", "800=八百" (a sum and the words that
    // name it) or "~十几块" (a sum given roughly: its words only), joined by ";". A sum past what
    // money holds is held at its largest. Every line with a figure or a Chinese numeral says what it
    // names ("‖" alone for nothing), so no reading of the service's stands for the truth.
    struct Said {
        QString text;
        // Without the mark this is nullopt, so the line makes no statement about amounts; with a
        // bare mark it is an empty list, which states that there are none. chat treats the two
        // differently when the text holds a numeral.
        std::optional<QList<AiNamedAmount>> names;
    };
    // "35", "-5", "1000000000000.004": whole yuan and up to six decimals.
    static Money sumOf(const QString& text) {
        // The sign is taken off before the text is split and put back at the end, so that -5.5
        // does not turn into -5 plus 0.5.
        const bool negative = text.startsWith(u'-');
        const QStringList parts = text.mid(negative ? 1 : 0).split(u'.');
        bool ok = false;
        const qint64 yuan = parts.first().toLongLong(&ok);
        // Two failures end in the same cap: a figure that does not fit a 64-bit integer, and one
        // that Money::tryFromYuan refuses.
        const std::optional<Money> whole = ok ? Money::tryFromYuan(yuan) : std::nullopt;
        if (!whole) return Money::fromMicros(Money::kMaxMicros);
        // The fraction is padded with zeros and cut to six places, which makes it a count of
        // micros: 004 becomes 004000, that is 4000 micros or 0.004 yuan. Without the padding the 5
        // of 36.5 would be 5 micros. Digits past the sixth are dropped.
        const qint64 micros = parts.size() > 1 ? (parts.at(1) + u"000000"_s).left(6).toLongLong() : 0;
        const Money sum =
            whole->tryAdd(Money::fromMicros(micros)).value_or(Money::fromMicros(Money::kMaxMicros));
        return negative ? -sum : sum;
    }
    // Splits a line at its first ‖. For example 衣服300，鞋子 四百五十九‖300;459=四百五十九 gives the words
    // before the mark and two amounts, the first with the words 300, the second with 四百五十九.
    static Said said(const QString& line) {
        const qsizetype mark = line.indexOf(u'‖');
        if (mark < 0) return {line, std::nullopt};
        QList<AiNamedAmount> names;
        // Skipping empty parts is what makes a bare ‖ an empty list; otherwise it would yield one
        // entry with an empty text.
        for (const QString& entry : line.mid(mark + 1).split(u';', Qt::SkipEmptyParts)) {
            // A rough sum has no value, only its words, so code that reads the list must not count
            // on a sum being there.
            if (entry.startsWith(u'~')) {
                names.append({std::nullopt, entry.mid(1)});
                continue;
            }
            // Without = the figure serves as both the sum and its words. The form with = is needed
            // where the message writes the sum in another way, such as 3000=3千.
            const qsizetype equals = entry.indexOf(u'=');
            names.append(
                {sumOf(equals < 0 ? entry : entry.left(equals)), equals < 0 ? entry : entry.mid(equals + 1)});
        }
        return {line.left(mark), names};
    }
    // A conversation of user lines (and assistant lines prefixed "A:"), as the client sends it.
    static Json conversation(const QStringList& lines) {
        // An A: in front makes a line the assistant's, so a user line in a test must not begin
        // with it. User lines go through said, which keeps the amounts after ‖ out of the request;
        // sending them would hand the service the expected answer.
        Json messages = Json::array();
        for (const QString& line : lines) {
            Json m = Json::object();
            const bool assistant = line.startsWith(u"A:"_s);
            m["role"] = assistant ? "assistant" : "user";
            m["content"] = json::str(assistant ? line.mid(2) : said(line).text);
            messages.push_back(std::move(m));
        }
        return messages;
    }
    // Uses the caller's own phone unless another is given. Only the ledger named 个体户 is sent as
    // business; another name, such as the shared 家店, goes out as personal.
    Json body(const Json& messages, const QString& ledger = u"私人"_s, const QString& phone = QString()) {
        Json b = Json::object();
        b["phone"] = json::str(phone.isEmpty() ? user_.phone : phone);
        b["messages"] = messages;
        b["source"] = "ai";
        b["ledger"] = json::str(ledger);
        b["ledger_type"] = ledger == u"个体户" ? "business" : "personal";
        return b;
    }
    // Every message goes through here, and the reply keeps every amount it names (checked at the
    // end of each test).
    ServiceReply chat(const QStringList& lines, const QString& ledger = u"私人"_s) {
        // The waiting items must be read before the request, since answering it may book, drop or
        // add some. The property check below is given the state on both sides.
        const QList<AiWaitingItem> before = aiWaitingItems(service_->db());
        ServiceReply r =
            service_->post(u"/mosstally/ai/chat"_s, body(conversation(lines), ledger), user_.token);
        // After the loop this is the last user line, the message being answered. Earlier lines go
        // along as history, so their amounts are not checked a second time.
        Said message;
        for (const QString& line : lines)
            if (!line.startsWith(u"A:"_s)) message = said(line);
        // The class also holds numerals that occur in everyday words, such as 一 and 几. A line like
        // 这个月一共花了多少 therefore needs a bare ‖ at its end although it names no sum.
        static const QRegularExpression numerals(u"[0-9０-９零〇一二两三四五六七八九十百千万亿几]"_s);
        // Recorded rather than checked on the spot: chat returns a value, while the Qt Test macros
        // leave a function with a plain return, which fits only a void function.
        if (!message.names && numerals.match(message.text).hasMatch())
            propertyFaults_.append(u"the amounts of 「%1」 are not written"_s.arg(message.text.left(60)));
        // Only an answer of code 1000 is held to the property; a refused request is judged by its
        // code in the test that sent it.
        if (r.code() == 1000) {
            const QString fault = aiAmountPropertyFault(message.names.value_or(QList<AiNamedAmount>{}),
                                                        r.data(), before, aiWaitingItems(service_->db()));
            if (!fault.isEmpty())
                propertyFaults_.append(
                    u"「%1」→「%2」: %3"_s.arg(message.text.left(60), json::text(r.data(), "reply"), fault));
        }
        return r;
    }
    // Filled by chat during a row and emptied in cleanup, where a single entry is enough to fail
    // the row.
    QStringList propertyFaults_;
    // Sends a conversation of one line, so the request holds no earlier lines. The service still
    // keeps its records and waiting items from one call to the next within a row.
    ServiceReply say(const QString& text, const QString& ledger = u"私人"_s) { return chat({text}, ledger); }
    // Every record of the user's own ledgers: "date time|category|amount|expense|description".
    QStringList records() {
        // Reads the whole table without a filter on owner or ledger. Ordering by id gives the
        // order of booking, which the expected lists rely on when a conversation writes several
        // records.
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
    // Saves through the record route, as a booking by hand, so that a test has data the assistant
    // did not write. It returns the new id, or 0 when the answer has none. The callers here ignore
    // it, so a refused record shows only in later comparisons.
    qint64 addRecord(const QString& date, const QString& category, const char* amount, bool isExpense = true,
                     const QString& ledger = u"私人"_s) {
        Json b = Json::object();
        b["phone"] = json::str(user_.phone);
        b["category"] = json::str(category);
        // The amount comes as text and is parsed as JSON, so 0.005 and 5000 go out as the literal
        // numbers written in the test.
        b["amount"] = Json::parse(amount);
        b["description"] = "";
        b["is_expense"] = isExpense;
        b["is_posted"] = true;
        b["record_date"] = json::str(date);
        b["record_time"] = "12:00";
        // The counter makes the id new for each call, so records that look alike are not sent
        // under one request id.
        b["client_request_id"] = json::str(u"t-"_s + QString::number(++requests_));
        b["ledger"] = json::str(ledger);
        const ServiceReply r = service_->post(u"/mosstally/record/save"_s, b, user_.token);
        return json::integerOr(r.data(), "id", 0);
    }
    int requests_ = 0;

    // One conversation as the client holds it, turn by turn, each reply added before the next
    // turn; the last reply. A turn "+25h" moves the service's clock instead; "个体户:" before a
    // turn sends it in that ledger.
    QString converse(const QStringList& turns) {
        // Each turn adds a user line and the reply to it, and the whole list is sent every time,
        // so the service receives the conversation the way a client resends it.
        QStringList lines;
        QString reply;
        for (const QString& turn : turns) {
            // +25h loses its first and last character, leaving 25, which becomes milliseconds.
            // Such a turn sends nothing and adds no line to the conversation.
            if (turn.startsWith(u'+') && turn.endsWith(u'h')) {
                service_->clock().advance(turn.mid(1, turn.size() - 2).toLongLong() * 3600 * 1000);
                // A new token is issued at the moved time, so that the following requests do not
                // depend on how long the old one stays valid.
                user_.token = service_->context().tokens.issue(user_.id).accessToken;
                continue;
            }
            // An ASCII colon past the first character marks a ledger prefix, so a turn cannot have
            // one in its words; the full-width ： is not affected. The ledger holds for this turn
            // alone, and a next turn without a prefix is back in 私人.
            const qsizetype colon = turn.indexOf(u':');
            const QString ledger = colon > 0 ? turn.left(colon) : u"私人"_s;
            lines.append(colon > 0 ? turn.mid(colon + 1) : turn);
            const ServiceReply r = chat(lines, ledger);
            // A refused turn ends the conversation, and its code becomes the result, so it turns
            // up in the comparison with the expected reply.
            if (r.code() != 1000) return u"code %1"_s.arg(r.code());
            reply = json::text(r.data(), "reply");
            lines.append(u"A:"_s + reply);
        }
        return reply;
    }
    // A table of conversations: the turns, the last reply ("…" for any text) and the records kept.
    void conversationColumns() {
        QTest::addColumn<QStringList>("turns");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("records");
    }
    // Runs one row of the three-column form. A … in the expected reply stands for any text, which
    // keeps long lists of suggestions out of the rows. The records are compared in full even where
    // the reply is shortened.
    void checkConversation() {
        QFETCH(QStringList, turns);
        QFETCH(QString, reply);
        QFETCH(QStringList, records);
        const QString last = converse(turns);
        QVERIFY2(aiReplyMatches(last, reply), qPrintable(last));
        // this-> is needed because the fetched column records hides the method of the same name.
        QCOMPARE(this->records(), records);
    }

private slots:
    // Qt Test calls this before each test function and before each row of a data table, so no row
    // sees the records, waiting items or clock that another row left.
    void init() {
        // The clock stands still unless a test advances it, which is why the rows can expect fixed
        // dates in replies and records.
        service_.emplace(ServiceHarnessOptions{.standingClock = true});
        QVERIFY2(service_->isOpen(), qPrintable(service_->error()));
        user_ = service_->addUser(u"13800000001"_s);
    }
    void cleanup() {
        // The list is taken and emptied first. QVERIFY2 returns on failure, so this and the reset
        // of the service have to come before it, or the next row would inherit the faults.
        const QStringList faults = std::exchange(propertyFaults_, {});
        service_.reset();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    void booksASentenceAndNamesTheRecord() {
        // 昨天 counted from 2026-12-14 is 2026-12-13. The record gets 00:00 since no time was said,
        // and the description keeps 午饭 without the day word and the sum.
        const ServiceReply r = say(u"昨天午饭 35‖35"_s);
        QCOMPARE(r.code(), 1000);
        QCOMPARE(records(), QStringList{u"2026-12-13 00:00|餐饮|35.00|支出|午饭"_s});
        QCOMPARE(json::text(r.data(), "reply"), u"已记一笔支出：餐饮 ¥35.00（午饭，2026-12-13）"_s);
        QCOMPARE(r.data().at("is_ai"), Json(false));
        // The id of the stored reply also goes into the record: client_request_id is ai-, this id
        // and the number of the record within the message, as in ai-7-1. That ties a record to the
        // reply that booked it.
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
        // Three sums in one message give three records, three written_records entries, one table
        // with three rows and three 已记一笔 in the reply. The counts have to agree, as each reports
        // the same bookings in its own way.
        const ServiceReply r = say(u"今天早餐12，午饭28，打车15‖12;28;15"_s);
        QCOMPARE(r.code(), 1000);
        QCOMPARE(records().size(), 3);
        QCOMPARE(r.data().at("written_records").size(), size_t(3));
        QCOMPARE(r.data().at("blocks").size(), size_t(1));
        QCOMPARE(json::text(r.data().at("blocks")[0], "type"), u"table"_s);
        QCOMPARE(r.data().at("blocks")[0].at("rows").size(), size_t(3));
        QCOMPARE(json::text(r.data(), "reply").count(u"已记一笔"_s), 3);
    }

    void aRepeatWhileUnacknowledgedBooksOnce() {
        const ServiceReply first = chat({u"午饭 35‖35"_s});
        // The same conversation sent again while the first reply is unacknowledged is taken for a
        // resend, so it must come back with the first reply's id and written records and add no
        // row.
        const ServiceReply second = chat({u"午饭 35‖35"_s});
        QCOMPARE(second.code(), 1000);
        QCOMPARE(records().size(), 1);
        QCOMPARE(second.data().at("pending_message_id"), first.data().at("pending_message_id"));
        QCOMPARE(second.data().at("written_records"), first.data().at("written_records"));
        // Acknowledged, the same words book anew (a cleared conversation starting with them).
        service_->db().run(u"UPDATE ai_pending_messages SET acked_at = created_at"_s);
        QCOMPARE(chat({u"午饭 35‖35"_s}).code(), 1000);
        QCOMPARE(records().size(), 2);
        // Older than a day, an unacknowledged reply no longer stands for the request.
        service_->db().run(u"UPDATE ai_pending_messages SET acked_at = NULL"_s);
        // 25 hours put the stored replies past the one-day limit, so the third booking is a new
        // one although acked_at is empty again. The token is renewed after the move, as in
        // converse.
        service_->clock().advance(25LL * 3600 * 1000);
        user_.token = service_->context().tokens.issue(user_.id).accessToken;
        QCOMPARE(chat({u"午饭 35‖35"_s}).code(), 1000);
        QCOMPARE(records().size(), 3);
    }

    void asksBackAndCompletes_data() {
        QTest::addColumn<QStringList>("turns");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("booked");
        // 35 comes without words, so the answer 餐饮 becomes both category and description. In the
        // next row 午饭 already supplies both, and only the sum is missing.
        QTest::newRow("category") << QStringList{u"35‖35"_s, u"餐饮"_s}
                                  << u"这笔 ¥35.00 记到哪个分类？比如："_s
                                  << u"2026-12-14 00:00|餐饮|35.00|支出|餐饮"_s;
        QTest::newRow("amount") << QStringList{u"午饭"_s, u"28‖28"_s} << u"花了多少钱？"_s
                                << u"2026-12-14 00:00|餐饮|28.00|支出|午饭"_s;
        QTest::newRow("direction") << QStringList{u"红包 200‖200"_s, u"收入"_s}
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
        // The first message may only ask. Neither the reply's data nor the table may hold a record
        // until the answer arrives.
        QVERIFY(asked.data().at("written_records").empty());
        QVERIFY(records().isEmpty());
        // The assistant's question is placed between the two user lines, in the order in which a
        // client holds the conversation.
        const ServiceReply done =
            chat({turns.at(0), u"A:"_s + json::text(asked.data(), "reply"), turns.at(1)});
        QCOMPARE(records(), QStringList{booked});
        QCOMPARE(done.data().at("written_records").size(), size_t(1));
        // The question is answered: the same answer again is no longer a completion.
        QCOMPARE(service_->db().value(u"SELECT COUNT(*) FROM ai_open_questions"_s).toInt(), 0);
    }

    void theCategoryQuestionSuggestsTheMostUsedCategories() {
        // Two records in 交通 and one in 购物 fix the first two suggestions by use. The comparison
        // stops after 购物、 because these records do not decide what follows.
        addRecord(u"2026-12-01"_s, u"交通"_s, "5");
        addRecord(u"2026-12-02"_s, u"交通"_s, "5");
        addRecord(u"2026-12-03"_s, u"购物"_s, "5");
        const ServiceReply asked = say(u"35‖35"_s);
        QVERIFY2(
            json::text(asked.data(), "reply").startsWith(u"这笔 ¥35.00 记到哪个分类？比如：交通、购物、"_s),
            qPrintable(json::text(asked.data(), "reply")));
    }

    void cancelNamesWhatItDropsAndASentenceBooksBeside() {
        say(u"35‖35"_s);
        // The lists in this test leave out the assistant's lines, and the waiting item is still
        // found: it comes from what the service has stored, not from the text of the conversation.
        QCOMPARE(json::text(chat({u"35‖35"_s, u"算了"_s}).data(), "reply"), u"好的，这笔 ¥35.00 不记了。"_s);
        // Nothing waits any more: a category alone is a new half-read record.
        QCOMPARE(json::text(chat({u"35‖35"_s, u"算了"_s, u"餐饮"_s}).data(), "reply"), u"花了多少钱？"_s);
        // The cancelled 35 must not come back when 餐饮 follows. That word alone starts a new item
        // that lacks its sum, so the table stays empty.
        QVERIFY(records().isEmpty());
        // A full sentence is booked on its own; the record that waited stays, and is named.
        const ServiceReply r = chat({u"35‖35"_s, u"算了"_s, u"餐饮"_s, u"打车 20‖20"_s});
        QCOMPARE(json::text(r.data(), "reply"),
                 u"已记一笔支出：交通 ¥20.00（打车，2026-12-14）\n还有「餐饮」待确认，花了多少钱？"_s);
        QCOMPARE(records(), QStringList{u"2026-12-14 00:00|交通|20.00|支出|打车"_s});
        QCOMPARE(service_->db().value(u"SELECT COUNT(*) FROM ai_open_questions"_s).toInt(), 1);
    }

    void undoAndChangeTheLastRecord() {
        say(u"午饭 35‖35"_s);
        // Both changes act on the same record: first the sum goes from 35 to 40, then the category
        // from 餐饮 to 交通, while the description 午饭 stays. 改成交通 names no record, so it goes to the
        // last one.
        const ServiceReply changed = chat({u"午饭 35‖35"_s, u"刚才那笔改成40‖40"_s});
        QCOMPARE(records(), QStringList{u"2026-12-14 00:00|餐饮|40.00|支出|午饭"_s});
        QCOMPARE(json::text(changed.data().at("written_records")[0], "action"), u"update"_s);
        chat({u"午饭 35‖35"_s, u"刚才那笔改成40‖40"_s, u"改成交通"_s});
        QCOMPARE(records(), QStringList{u"2026-12-14 00:00|交通|40.00|支出|午饭"_s});
        // The undo removes the record as it stands after both changes; it does not step back
        // through them one at a time.
        const ServiceReply undone = chat({u"午饭 35‖35"_s, u"刚才那笔改成40‖40"_s, u"改成交通"_s, u"撤销"_s});
        QVERIFY(records().isEmpty());
        // The entry must still carry the id of the deleted record, since the row is gone from the
        // table and can no longer be looked up there.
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
        // The six records keep the cases apart: three December expenses, one income, one expense
        // on the last day of November and one in the business ledger. A question on 私人 about this
        // month must leave out the last two.
        addRecord(u"2026-12-01"_s, u"餐饮"_s, "0.1");
        addRecord(u"2026-12-02"_s, u"餐饮"_s, "0.2");
        addRecord(u"2026-12-03"_s, u"交通"_s, "10");
        addRecord(u"2026-12-03"_s, u"工资"_s, "5000", false);
        addRecord(u"2026-11-30"_s, u"餐饮"_s, "99");
        addRecord(u"2026-12-03"_s, u"餐饮"_s, "7", true, u"个体户"_s);
        // 0.10, 0.20 and 10.00 make 10.30 in three records. The balance after it adds the income,
        // so 5000.00 less 10.30 is 4989.70 from four records.
        QCOMPARE(json::text(say(u"这个月花了多少"_s).data(), "reply"), u"这个月总支出 ¥10.30，共 3 笔。"_s);
        QCOMPARE(json::text(say(u"这个月结余多少"_s).data(), "reply"),
                 u"这个月收入 ¥5000.00，支出 ¥10.30，结余 ¥4989.70（共 4 笔）。"_s);
        QCOMPARE(json::text(say(u"这个月餐饮花了多少"_s).data(), "reply"),
                 u"这个月餐饮支出 ¥0.30，共 2 笔。"_s);
        QVERIFY(records().size() == 6);  // questions write nothing
        const ServiceReply byDay = say(u"这个月每天花了多少"_s);
        QCOMPARE(byDay.data().at("blocks").size(), size_t(1));
        const Json chart = byDay.data().at("blocks")[0];
        QCOMPARE(json::text(chart, "chart_type"), u"line"_s);
        // The chart runs from 1 to 14 December and stops at today. Index 2 is the 3rd with its 10,
        // and index 13 is today, which has a 0 rather than a gap.
        QCOMPARE(chart.at("categories").size(), size_t(14));
        QCOMPARE(chart.at("series")[0].at("values")[2], Json(10));
        QCOMPARE(chart.at("series")[0].at("values")[13], Json(0));
        // This week (from Monday, today) has no expense yet.
        QCOMPARE(json::text(say(u"这周花了多少"_s).data(), "reply"), u"这周没有支出记录。"_s);
        // The largest records, and a list.
        const ServiceReply largest = say(u"这个月最大的几笔支出‖"_s);
        // The three expenses of the month qualify and the income of 5000 does not. The largest
        // comes first, with its formatted sum in the third cell.
        QCOMPARE(largest.data().at("blocks")[0].at("rows").size(), size_t(3));
        QCOMPARE(largest.data().at("blocks")[0].at("rows")[0][2], Json("¥10.00"));
    }

    // The words of a question name its category as a booking's words do; words of no category
    // get the total, which says so. 每个月 asks for the months.
    void questionsNameTheirCategory_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reply");
        QTest::newRow("吃饭 is 餐饮") << u"这个月吃饭花了多少"_s << u"这个月餐饮支出 ¥0.30，共 2 笔。"_s;
        QTest::newRow("打车 is 交通") << u"这个月打车花了多少？"_s << u"这个月交通支出 ¥10.00，共 1 笔。"_s;
        QTest::newRow("no category word") << u"这个月一共花了多少‖"_s << u"这个月总支出 ¥10.30，共 3 笔。"_s;
        // 买书 leads to no category here, so the reply gives the total and says 总支出. Without that
        // word the figure could be taken for the money spent on books.
        QTest::newRow("words of no category")
            << u"这个月买书花了多少"_s << u"这个月总支出 ¥10.30，共 3 笔。"_s;
        // 话费 belongs to 通讯, which has no records, so the reply names that category instead of
        // falling back to the total.
        QTest::newRow("a category without records") << u"这个月话费多少"_s << u"这个月通讯没有支出记录。"_s;
    }
    void questionsNameTheirCategory() {
        QFETCH(QString, text);
        QFETCH(QString, reply);
        addRecord(u"2026-12-01"_s, u"餐饮"_s, "0.1");
        addRecord(u"2026-12-02"_s, u"餐饮"_s, "0.2");
        addRecord(u"2026-12-03"_s, u"交通"_s, "10");
        addRecord(u"2026-11-30"_s, u"餐饮"_s, "99");
        QCOMPARE(json::text(say(text).data(), "reply"), reply);
    }

    void monthByMonth() {
        addRecord(u"2026-01-05"_s, u"餐饮"_s, "30");
        addRecord(u"2026-12-03"_s, u"交通"_s, "10");
        const ServiceReply byMonth = say(u"今年每个月花了多少"_s);
        // The year chart has twelve bars, index 0 for the 30 of January and 11 for the 10 of
        // December. The same period asked without 每个月 gives 总支出 and no chart.
        QCOMPARE(json::text(byMonth.data(), "reply"), u"今年支出 ¥40.00，共 2 笔。"_s);
        QCOMPARE(byMonth.data().at("blocks").size(), size_t(1));
        const Json& chart = byMonth.data().at("blocks")[0];
        QCOMPARE(json::text(chart, "chart_type"), u"bar"_s);
        QCOMPARE(chart.at("categories").size(), size_t(12));
        QCOMPARE(chart.at("series")[0].at("values")[0], Json(30));
        QCOMPARE(chart.at("series")[0].at("values")[11], Json(10));
        const ServiceReply total = say(u"今年花了多少"_s);
        QCOMPARE(json::text(total.data(), "reply"), u"今年总支出 ¥40.00，共 2 笔。"_s);
        QVERIFY(total.data().at("blocks").empty());
    }

    void categorySharesEqualTheCategoryStatistics() {
        // Sixteen categories are one more than the pie has slices. Even ones hold 3, odd ones
        // 1.005, and 分类1 gets another 0.005, so its total is 1.01. The half cents make rounding
        // first and adding first give different results.
        for (int i = 0; i < 16; ++i)
            addRecord(u"2026-11-%1"_s.arg(i + 1, 2, 10, QChar(u'0')), u"分类%1"_s.arg(i),
                      i % 2 ? "1.005" : "3");
        addRecord(u"2026-11-20"_s, u"分类1"_s, "0.005");
        const ServiceReply r = say(u"上个月各类支出占比"_s);
        QCOMPARE(r.code(), 1000);
        const Json& pie = r.data().at("blocks")[1];
        QCOMPARE(json::text(pie, "chart_type"), u"pie"_s);
        // The statistics route serves as the reference for the same month, direction and ledger.
        // Comparing name by name and in order keeps the two views of the same records from
        // drifting apart.
        const ServiceReply stats = service_->get(
            u"/mosstally/record/stats/category/%1?type=expense&start=2026-11-01&end=2026-11-30&ledger=私人"_s
                .arg(user_.phone),
            user_.token);
        QCOMPARE(stats.data().size(), size_t(16));
        const Json& slices = pie.at("slices");
        QCOMPARE(slices.size(), size_t(15));
        // What lies past the fourteenth category is added up unrounded and rounded once. Two
        // totals of 1.005 make 2.01 this way, while rounding each first would give 1.01 twice, so
        // 2.02.
        Money rest;
        for (size_t i = 0; i < stats.data().size(); ++i) {
            const Money total = *Money::fromJson(stats.data()[i].at("total"));
            // The first fourteen categories have a slice each, and the last two share the
            // fifteenth, 其他.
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
        // The owner's 个体户 is renamed because the caller has a ledger of that name too; under 家店
        // the name can lead only to the shared one.
        const ServiceHarness::User owner = service_->addUser(u"13800000002"_s);
        const qint64 shared = *ledgers::ownIdByName(service_->db(), owner.id, u"个体户"_s);
        service_->db().run(u"UPDATE ledgers SET name = '家店' WHERE id = ?"_s, {shared});
        // The share is written straight into the table, so the test rests on what the chat route
        // reads and not on a route that creates shares. It begins with read permission.
        service_->db().run(
            u"INSERT INTO ledger_shares (ledger_id, target_user_id, permission, created_at) "
            "VALUES (?, ?, 'read', '2026-12-01 00:00:00')"_s,
            {shared, user_.id});
        // 12000000 micros are ¥12.00, the sum the question about this ledger must find while the
        // share still allows reading only.
        service_->db().run(
            u"INSERT INTO records (user_id, ledger_id, category, amount_micros, description, "
            "is_expense, is_posted, record_date, record_time, created_at) VALUES (?, ?, '餐饮', "
            "12000000, '', 1, 1, '2026-12-14', '12:00', '2026-12-14 12:00:00')"_s,
            {owner.id, shared});
        const ServiceReply booked = say(u"午饭 35‖35"_s, u"家店"_s);
        // A booking without write permission is answered with code 1000 and a sentence containing
        // 只读, not with an error code. The count after it stays at 1, the owner's own record.
        QCOMPARE(booked.code(), 1000);
        QVERIFY(json::text(booked.data(), "reply").contains(u"只读"_s));
        QVERIFY(booked.data().at("written_records").empty());
        QCOMPARE(service_->db().value(u"SELECT COUNT(*) FROM records"_s).toInt(), 1);
        QCOMPARE(json::text(say(u"今天花了多少"_s, u"家店"_s).data(), "reply"),
                 u"今天总支出 ¥12.00，共 1 笔。"_s);
        // Written once the share grants it; the entry names no ledger, so the client takes its
        // current (shared) ledger by id.
        service_->db().run(u"UPDATE ledger_shares SET permission = 'write'"_s);
        // With write permission the booking succeeds. The record is stored under the owner's user
        // id and not the caller's, which the last query counts: the owner's first record and this
        // one make 2.
        const ServiceReply written = say(u"商品采购 20‖20"_s, u"家店"_s);
        QCOMPARE(written.data().at("written_records").size(), size_t(1));
        QCOMPARE(json::text(written.data().at("written_records")[0], "ledger"), QString());
        QCOMPARE(service_->db()
                     .value(u"SELECT COUNT(*) FROM records WHERE ledger_id = ? AND user_id = ?"_s,
                            {shared, owner.id})
                     .toInt(),
                 2);
    }

    void refusesWhatItCannotTake_data() {
        // change names an edit to a valid request, which refusesWhatItCannotTake carries out, so a
        // new row needs a matching line there. The code -2 is a marker of this table: it stands
        // for a refusal by HTTP status 403.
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
        // Starts from a request that would book, so that the refusal can come only from the one
        // thing changed below.
        Json b = body(conversation({u"午饭 35‖35"_s}));
        if (change == "assistant-only") b["messages"] = conversation({u"A:你好"_s});
        if (change == "empty") b["messages"] = Json::array();
        if (change == "102") {
            QStringList many;
            for (int i = 0; i < 102; ++i) many.append(u"午饭 35‖35"_s);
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
        // A malformed request must be refused rather than fail inside the service, and it must
        // leave neither a record nor a stored reply behind.
        QVERIFY(r.status != 500);
        QVERIFY(records().isEmpty());
        QCOMPARE(service_->db().value(u"SELECT COUNT(*) FROM ai_pending_messages"_s).toInt(), 0);
    }

    // What the record routes refuse the assistant refuses too, in words, and writes nothing; an
    // amount becomes whole cents first.
    void refusedValuesWriteNothing_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("records");
        QTest::newRow("zero") << u"午饭花了0元‖0=0元"_s << u"这笔 ¥0.00（午饭）没有记：金额需大于 0。"_s
                              << QStringList{};
        // 0.001 and 0.004 become 0.00 in whole cents and are then refused as not above 0, while
        // 0.005 in a later row becomes 0.01 and is booked. The rounding comes before the check
        // against zero.
        QTest::newRow("a thousandth")
            << u"今天打车0.001‖0.001"_s << u"这笔 ¥0.00（打车）没有记：金额需大于 0。"_s << QStringList{};
        QTest::newRow("below half a cent")
            << u"打车 0.004‖0.004"_s << u"这笔 ¥0.00（打车）没有记：金额需大于 0。"_s << QStringList{};
        QTest::newRow("past the largest amount")
            << u"买房 2000000000000‖2000000000000"_s
            << u"这笔金额（买房）没有记：金额不能超过 1000000000000 元。"_s << QStringList{};
        // 999999999999万 is 9999999999990000 yuan, far past the limit named in the reply. It must
        // not keep 午饭 30 in the same message from being booked.
        QTest::newRow("past what money holds, beside a booked one")
            << u"午饭 30，买房 999999999999万‖30;9999999999990000=999999999999万"_s
            << u"已记一笔支出：餐饮 ¥30.00（午饭，2026-12-14）\n这笔金额（买房）没有记：金额不能超过 1000000000000 元。"_s
            << QStringList{u"2026-12-14 00:00|餐饮|30.00|支出|午饭"_s};
        QTest::newRow("half a cent rounds up")
            << u"打车 0.005‖0.005"_s << u"已记一笔支出：交通 ¥0.01（打车，2026-12-14）"_s
            << QStringList{u"2026-12-14 00:00|交通|0.01|支出|打车"_s};
        QTest::newRow("a refused one beside a booked one")
            << u"午饭0，打车20‖0;20"_s
            << u"已记一笔支出：交通 ¥20.00（打车，2026-12-14）\n这笔 ¥0.00（午饭）没有记：金额需大于 0。"_s
            << QStringList{u"2026-12-14 00:00|交通|20.00|支出|打车"_s};
        // The bar separates two turns: 午饭 makes the service ask for the sum, and 0 answers. The
        // refusal names 午饭, so the answer was joined to the waiting item before the sum was
        // judged.
        QTest::newRow("an answer of zero")
            << u"午饭|0‖0"_s << u"这笔 ¥0.00（午饭）没有记：金额需大于 0。"_s << QStringList{};
        QTest::newRow("two characters") << u"12‖12"_s << u"这笔 ¥12.00 记到哪个分类？"_s << QStringList{};
    }
    void refusedValuesWriteNothing() {
        QFETCH(QString, text);
        QFETCH(QString, reply);
        QFETCH(QStringList, records);
        const QStringList turns = text.split(u'|');
        QStringList lines;
        ServiceReply r;
        for (const QString& turn : turns) {
            lines.append(turn);
            r = chat(lines);
            lines.append(u"A:"_s + json::text(r.data(), "reply"));
        }
        QCOMPARE(r.code(), 1000);
        // A prefix is enough, as a question may go on with suggestions. Further down the number of
        // written_records must equal the number of stored rows, so a refused part is not reported
        // as written.
        QVERIFY2(json::text(r.data(), "reply").startsWith(reply), qPrintable(json::text(r.data(), "reply")));
        QCOMPARE(this->records(), records);
        QCOMPARE(r.data().at("written_records").size(), size_t(records.size()));
    }

    void aChangeTheRecordRoutesRefuseChangesNothing_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("reply");
        QTest::newRow("zero") << u"刚才那笔改成0‖0"_s << u"没有改：金额需大于 0。"_s;
        QTest::newRow("a thousandth") << u"刚才那笔改成0.001‖0.001"_s << u"没有改：金额需大于 0。"_s;
        // 12.345 lies on half a cent and rounds up to 12.35. The two rows above are refused and
        // leave the 35.00 as it was.
        QTest::newRow("cents") << u"刚才那笔改成12.345‖12.345"_s
                               << u"已把刚才那笔改成：支出 餐饮 ¥12.35（午饭，2026-12-14）"_s;
    }
    void aChangeTheRecordRoutesRefuseChangesNothing() {
        QFETCH(QString, change);
        QFETCH(QString, reply);
        say(u"午饭 35‖35"_s);
        const ServiceReply r = chat({u"午饭 35‖35"_s, change});
        QCOMPARE(json::text(r.data(), "reply"), reply);
        // Whether the record should differ is taken from the expected reply: a start of 没有改 means
        // the old sum and no written entry, anything else means 12.35 and one entry. A row with
        // another new sum would need the lines below to change as well.
        const bool changed = !reply.startsWith(u"没有改"_s);
        QCOMPARE(records(),
                 QStringList{u"2026-12-14 00:00|餐饮|%1|支出|午饭"_s.arg(changed ? u"12.35"_s : u"35.00"_s)});
        QCOMPARE(r.data().at("written_records").size(), size_t(changed ? 1 : 0));
    }

    // Several amounts in one message: the clear ones are booked at once, the unclear ones asked
    // about one after another, and every reply names the amounts still waiting.
    void noAmountIsLost_data() {
        // replies holds one text more than answers, since the first reply comes before an answer
        // is given. The amounts after ‖ need a value here: the first check dereferences each sum,
        // so a rough one with ~ does not fit this table.
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QStringList>("replies");
        QTest::addColumn<QStringList>("records");
        QTest::newRow("one unclear")
            << u"买了件衣服299，午饭30‖299;30"_s << QStringList{u"服饰"_s}
            << QStringList{u"已记一笔支出：餐饮 ¥30.00（午饭，2026-12-14）\n这笔 ¥299.00 记到哪个分类？"_s,
                           u"已记一笔支出：服饰 ¥299.00（买了件衣服，2026-12-14）"_s}
            << QStringList{u"餐饮|30.00|午饭"_s, u"服饰|299.00|买了件衣服"_s};
        // The first item is asked about first while the second waits. Each answer books one item
        // and brings the next question in the same reply.
        QTest::newRow("two unclear")
            << u"买了件衣服299，还有双鞋子459‖299;459"_s << QStringList{u"服饰"_s, u"服饰"_s}
            << QStringList{u"这笔 ¥299.00 记到哪个分类？"_s,
                           u"已记一笔支出：服饰 ¥299.00（买了件衣服，2026-12-14）\n这笔 ¥459.00 记到哪个分类？"_s,
                           u"已记一笔支出：服饰 ¥459.00（双鞋子，2026-12-14）"_s}
            << QStringList{u"服饰|299.00|买了件衣服"_s, u"服饰|459.00|双鞋子"_s};
        // 打车 stands third in the message but is booked at once, and the other three are asked
        // about in the order they were said. The stored order is therefore 20, 299, 459, 59.
        QTest::newRow("three unclear beside a clear one")
            << u"衣服299，鞋子 四百五十九，打车20、帽子59块‖299;459=四百五十九;20;59=59块"_s
            << QStringList{u"服饰"_s, u"购物"_s, u"服饰"_s}
            << QStringList{u"已记一笔支出：交通 ¥20.00（打车，2026-12-14）\n这笔 ¥299.00 记到哪个分类？"_s,
                           u"已记一笔支出：服饰 ¥299.00（衣服，2026-12-14）\n这笔 ¥459.00 记到哪个分类？"_s,
                           u"已记一笔支出：购物 ¥459.00（鞋子，2026-12-14）\n这笔 ¥59.00 记到哪个分类？"_s,
                           u"已记一笔支出：服饰 ¥59.00（帽子，2026-12-14）"_s}
            << QStringList{u"交通|20.00|打车"_s, u"服饰|299.00|衣服"_s, u"购物|459.00|鞋子"_s,
                           u"服饰|59.00|帽子"_s};
        // The two questions differ in kind: 收入 settles the direction of the red packet, whose
        // category follows from its words, and 帽子 still lacks a category after that.
        QTest::newRow("a direction, then a category")
            << u"红包200，帽子 59‖200;59"_s << QStringList{u"收入"_s, u"服饰"_s}
            << QStringList{u"这笔 ¥200.00 是收入还是支出？"_s,
                           u"已记一笔收入：红包 ¥200.00（红包，2026-12-14）\n这笔 ¥59.00 记到哪个分类？"_s,
                           u"已记一笔支出：服饰 ¥59.00（帽子，2026-12-14）"_s}
            << QStringList{u"红包|200.00|红包"_s, u"服饰|59.00|帽子"_s};
    }
    void noAmountIsLost() {
        QFETCH(QString, message);
        QFETCH(QStringList, answers);
        QFETCH(QStringList, replies);
        QFETCH(QStringList, records);
        QStringList lines{message};
        ServiceReply r = chat(lines);
        // The first reply names every amount the message names.
        for (const AiNamedAmount& amount : said(message).names.value_or(QList<AiNamedAmount>{}))
            QVERIFY2(json::text(r.data(), "reply").contains(formatYuan(amount.sum->roundedToCents())),
                     qPrintable(json::text(r.data(), "reply")));
        // One round more than there are answers, because each round checks a reply. The break
        // leaves after the last reply, before an answer that does not exist would be read.
        for (qsizetype i = 0; i <= answers.size(); ++i) {
            // While two or more answers are still to come, something waits besides the item being
            // asked about, so the reply must contain 待确认. With one answer left, the question
            // itself is about the last item.
            const QString reply = json::text(r.data(), "reply");
            QVERIFY2(reply.startsWith(replies.at(i)), qPrintable(reply));
            // Every amount still waiting is named.
            if (i + 1 < answers.size()) QVERIFY2(reply.contains(u"待确认"_s), qPrintable(reply));
            if (i == answers.size()) break;
            lines.append(u"A:"_s + reply);
            lines.append(answers.at(i));
            r = chat(lines);
        }
        // The cells are moment, category, sum, direction and description. The first and fourth are
        // left out, since the rows of this table do not state them.
        QStringList stored;
        for (const QString& row : this->records()) {
            const QStringList cells = row.split(u'|');
            stored.append(cells.at(1) + u'|' + cells.at(2) + u'|' + cells.at(4));
        }
        QCOMPARE(stored, records);
        QCOMPARE(service_->db().value(u"SELECT COUNT(*) FROM ai_open_questions"_s).toInt(), 0);
    }

    // A message that would book more than a reply's table holds books nothing.
    void aMessageOfTooManyRecordsBooksNothing_data() {
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("booked");
        // 200 is the last number that is booked and 201 the first that is refused. The message is
        // then refused whole, not cut down to 200.
        QTest::newRow("200") << 200 << 200;
        QTest::newRow("201") << 201 << 0;
        // The piece 午饭1， has four characters, so 1250 pieces make 5000 and 2100 make 8400. The
        // latter is past the 8000 that the long-message reply names, yet the answer expected is
        // still the one about too many records.
        QTest::newRow("a pasted page of 5,000 characters") << 1250 << 0;
        QTest::newRow("past the reading bound") << 2100 << 0;
    }
    void aMessageOfTooManyRecordsBooksNothing() {
        QFETCH(int, items);
        QFETCH(int, booked);
        QString text;
        QStringList ones;
        // The list of amounts grows with the text, one 1 per piece, so the property check is told
        // every sum the message names.
        for (int i = 0; i < items; ++i) {
            text += u"午饭1，"_s;
            ones.append(u"1"_s);
        }
        const ServiceReply r = say(text + u"‖"_s + ones.join(u';'));
        QCOMPARE(r.code(), 1000);
        QCOMPARE(records().size(), booked);
        if (booked == 0) {
            QCOMPARE(
                json::text(r.data(), "reply"),
                u"这条消息太长了，一次记不了这么多笔（最多 200 笔），请拆成几条分开发送。这次什么都没有记。"_s);
            QVERIFY(r.data().at("written_records").empty());
        } else {
            QCOMPARE(r.data().at("blocks")[0].at("rows").size(), size_t(booked));
        }
    }

    // Days ahead book nothing, with their own answer; today is today.
    void daysAheadBookNothing_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("records");
        const QStringList none;
        QTest::newRow("明天") << u"明天交房租3000‖3000"_s << none;
        QTest::newRow("后天") << u"后天 打车 20‖20"_s << none;
        // The service's day is itself a Monday, and 下周一 must be the one a week later, 2026-12-21,
        // not today.
        QTest::newRow("下周一") << u"下周一聚餐 三百‖300=三百"_s << none;
        QTest::newRow("a date ahead") << u"2026-12-20 午饭 30‖30"_s << none;
        QTest::newRow("a later day of this month") << u"12月20号 午饭 30‖30"_s << none;
        // One part ahead holds back the whole message, so 午饭30 is not booked either, and sending
        // the message again later does not book the lunch twice.
        QTest::newRow("one part ahead") << u"午饭30，明天打车20‖30;20"_s << none;
        QTest::newRow("today") << u"今天交房租3000‖3000"_s
                               << QStringList{u"2026-12-14 00:00|房租|3000.00|支出|交房租"_s};
    }
    void daysAheadBookNothing() {
        QFETCH(QString, text);
        QFETCH(QStringList, records);
        const ServiceReply r = say(text);
        // The refusal names what it leaves (the property checks every amount).
        if (records.isEmpty())
            QVERIFY2(json::text(r.data(), "reply")
                         .startsWith(u"暂不支持记录未来日期的账单，请在发生当天或之后再记。这次没有记："_s),
                     qPrintable(json::text(r.data(), "reply")));
        QCOMPARE(this->records(), records);
    }

    // 这个月 / 本月 before a day after today books nothing and says why; a day of this month before
    // today, or a bare day, books. The service's day is Wednesday 2026-12-16.
    void daysOfThisMonth_data() {
        conversationColumns();
        // Ends in … because the items named after it differ from row to row. The rows start with
        // +48h, which moves the clock from Monday the 14th to Wednesday the 16th.
        const QString ahead = u"暂不支持记录未来日期的账单，请在发生当天或之后再记。这次没有记：…"_s;
        const QStringList none;
        QTest::newRow("这个月28号") << QStringList{u"+48h"_s, u"这个月28号体检费八百‖800=八百"_s} << ahead
                                    << none;
        QTest::newRow("本月25号") << QStringList{u"+48h"_s, u"本月25号加油两百‖200=两百"_s} << ahead << none;
        QTest::newRow("这月, blanks")
            << QStringList{u"+48h"_s, u"这月 20号 停车 15块‖15=15块"_s} << ahead << none;
        QTest::newRow("本月31号") << QStringList{u"+48h"_s, u"本月31号 房租 3千‖3000=3千"_s} << ahead << none;
        QTest::newRow("当月, a numeral")
            << QStringList{u"+48h"_s, u"当月二十号 聚餐 三百五‖350=三百五"_s} << ahead << none;
        // The 17th is the nearest day ahead, so this row stands at the edge; 本月16号 further down is
        // the other side of it and is booked.
        QTest::newRow("full-width") << QStringList{u"+48h"_s, u"这个月 17号 电影票 ８０‖80"_s} << ahead
                                    << none;
        QTest::newRow("one part ahead")
            << QStringList{u"+48h"_s, u"午饭30，这个月28号体检费八百‖30;800=八百"_s} << ahead << none;
        QTest::newRow("this month before today")
            << QStringList{u"+48h"_s, u"这个月10号 午饭 ¥36.5‖36.5=¥36.5"_s}
            << u"已记一笔支出：餐饮 ¥36.50（午饭，2026-12-10）"_s
            << QStringList{u"2026-12-10 00:00|餐饮|36.50|支出|午饭"_s};
        QTest::newRow("this month, today") << QStringList{u"+48h"_s, u"本月16号 打车 二十八‖28=二十八"_s}
                                           << u"已记一笔支出：交通 ¥28.00（打车，2026-12-16）"_s
                                           << QStringList{u"2026-12-16 00:00|交通|28.00|支出|打车"_s};
        // Without 这个月 the 28th is looked for backwards and becomes 2026-11-28, so nearly the same
        // words that are refused in the first row are booked here.
        QTest::newRow("a bare later day is last month's")
            << QStringList{u"+48h"_s, u"28号体检费八百‖800=八百"_s}
            << u"已记一笔支出：医疗 ¥800.00（体检费，2026-11-28）"_s
            << QStringList{u"2026-11-28 00:00|医疗|800.00|支出|体检费"_s};
        QTest::newRow("本月1号") << QStringList{u"+48h"_s, u"本月1号 房租 3500‖3500"_s}
                                 << u"已记一笔支出：房租 ¥3500.00（房租，2026-12-01）"_s
                                 << QStringList{u"2026-12-01 00:00|房租|3500.00|支出|房租"_s};
    }
    void daysOfThisMonth() { checkConversation(); }

    // An answer to the assistant's question is read as a new message first: a day ahead refuses, a
    // message with its own amount and category is its own record, and the day an answer names is
    // the record's. The service's day is Wednesday 2026-12-16.
    void answersToItsOwnQuestions_data() {
        conversationColumns();
        const QStringList none;
        // 25 alone would answer the question about 午饭, but 明天 makes it a matter of a day ahead.
        // The sum is refused by name, and 午饭 keeps waiting.
        QTest::newRow("明天25 after 花了多少钱")
            << QStringList{u"+48h"_s, u"午饭"_s, u"明天25‖25"_s}
            << u"暂不支持记录未来日期的账单，请在发生当天或之后再记。这次没有记：¥25.00。\n还有「午饭」待确认，花了多少钱？"_s
            << none;
        QTest::newRow("后天 30, blanks") << QStringList{u"+48h"_s, u"午饭"_s, u"后天 30 块‖30=30 块"_s}
                                         << u"暂不支持…还有「午饭」待确认，花了多少钱？"_s << none;
        QTest::newRow("下周一 after a category question")
            << QStringList{u"+48h"_s, u"衣服300‖300"_s, u"下周一交学费五千‖5000=五千"_s}
            << u"暂不支持记录未来日期的账单，请在发生当天或之后再记。这次没有记：¥5000.00（交学费）。\n还有 ¥300.00（衣服）待确认，记到哪个分类？"_s
            << none;
        QTest::newRow("an amount") << QStringList{u"+48h"_s, u"午饭"_s, u"25‖25"_s}
                                   << u"已记一笔支出：餐饮 ¥25.00（午饭，2026-12-16）"_s
                                   << QStringList{u"2026-12-16 00:00|餐饮|25.00|支出|午饭"_s};
        // The answer brings two things, the sum and the day. The record moves to 2026-12-15; the
        // row above, whose answer names no day, gets the 16th.
        QTest::newRow("an amount with its day")
            << QStringList{u"+48h"_s, u"午饭"_s, u"昨天的，25块‖25=25块"_s}
            << u"已记一笔支出：餐饮 ¥25.00（午饭，2026-12-15）"_s
            << QStringList{u"2026-12-15 00:00|餐饮|25.00|支出|午饭"_s};
        QTest::newRow("a full-width amount") << QStringList{u"+48h"_s, u"打车"_s, u"２８．５‖28.5"_s}
                                             << u"已记一笔支出：交通 ¥28.50（打车，2026-12-16）"_s
                                             << QStringList{u"2026-12-16 00:00|交通|28.50|支出|打车"_s};
        // 上周五 counted from Wednesday the 16th is 2026-12-11. The bare ‖ is needed because the 五 of
        // the weekday is a numeral but no sum.
        QTest::newRow("a category with its day") << QStringList{u"+48h"_s, u"35‖35"_s, u"上周五的，餐饮‖"_s}
                                                 << u"已记一笔支出：餐饮 ¥35.00（餐饮，2026-12-11）"_s
                                                 << QStringList{u"2026-12-11 00:00|餐饮|35.00|支出|餐饮"_s};
        QTest::newRow("a category") << QStringList{u"+48h"_s, u"衣服300‖300"_s, u"服饰"_s}
                                    << u"已记一笔支出：服饰 ¥300.00（衣服，2026-12-16）"_s
                                    << QStringList{u"2026-12-16 00:00|服饰|300.00|支出|衣服"_s};
        // 打车20 is complete in itself. Taking 打车 for the category asked for would put the 300 under
        // 交通 and lose the 20.
        QTest::newRow("a booking of its own")
            << QStringList{u"+48h"_s, u"衣服300‖300"_s, u"打车20‖20"_s}
            << u"已记一笔支出：交通 ¥20.00（打车，2026-12-16）\n还有 ¥300.00（衣服）待确认，记到哪个分类？"_s
            << QStringList{u"2026-12-16 00:00|交通|20.00|支出|打车"_s};
        QTest::newRow("a booking of its own, full-width")
            << QStringList{u"+48h"_s, u"35‖35"_s, u"餐饮 ３０‖30"_s}
            << u"已记一笔支出：餐饮 ¥30.00（餐饮，2026-12-16）\n还有 ¥35.00 待确认，记到哪个分类？"_s
            << QStringList{u"2026-12-16 00:00|餐饮|30.00|支出|餐饮"_s};
        // 20多 replies to the question but is no exact sum, so the question comes again with the
        // words given, and nothing is stored.
        QTest::newRow("a rough amount asks again")
            << QStringList{u"+48h"_s, u"打车"_s, u"20多‖~20多"_s} << u"「20多」具体是多少钱？"_s << none;
        QTest::newRow("a direction") << QStringList{u"+48h"_s, u"红包 200‖200"_s, u"收入"_s}
                                     << u"已记一笔收入：红包 ¥200.00（红包，2026-12-16）"_s
                                     << QStringList{u"2026-12-16 00:00|红包|200.00|收入|红包"_s};
        // The service asks for the sum in yuan instead of converting the dollars itself, and 2100
        // is taken as that sum. The description is 机票 alone, without the foreign amount.
        QTest::newRow("yuan for a foreign amount")
            << QStringList{u"+48h"_s, u"机票 300美元‖~300美元"_s, u"2100‖2100"_s}
            << u"已记一笔支出：交通 ¥2100.00（机票，2026-12-16）"_s
            << QStringList{u"2026-12-16 00:00|交通|2100.00|支出|机票"_s};
    }
    void answersToItsOwnQuestions() { checkConversation(); }

    // Items that wait are never dropped without a word: every reply names them, the next matching
    // answer books them, a cancel names what it drops, and past a day or ten later messages they
    // are dropped with a line that names them.
    void itemsThatWait_data() {
        conversationColumns();
        const QStringList none;
        // The tail a reply carries while 衣服300 waits. Rows below append it to the expected reply,
        // which also fixes that it comes last.
        const QString named = u"\n还有 ¥300.00（衣服）待确认，记到哪个分类？"_s;
        // After the taxi is booked, the bare 服饰 goes to the clothes that still wait. It must not
        // be taken as a new category for the taxi, the record booked last.
        QTest::newRow("booked beside, then answered")
            << QStringList{u"衣服300‖300"_s, u"打车20‖20"_s, u"服饰"_s}
            << u"已记一笔支出：服饰 ¥300.00（衣服，2026-12-14）"_s
            << QStringList{u"2026-12-14 00:00|交通|20.00|支出|打车"_s,
                           u"2026-12-14 00:00|服饰|300.00|支出|衣服"_s};
        QTest::newRow("a question in between names it")
            << QStringList{u"衣服300‖300"_s, u"这个月花了多少？"_s} << u"这个月没有支出记录。"_s + named
            << none;
        QTest::newRow("answered after a question")
            << QStringList{u"衣服300‖300"_s, u"这个月花了多少？"_s, u"服饰"_s}
            << u"已记一笔支出：服饰 ¥300.00（衣服，2026-12-14）"_s
            << QStringList{u"2026-12-14 00:00|服饰|300.00|支出|衣服"_s};
        QTest::newRow("what it cannot read names it")
            << QStringList{u"衣服300‖300"_s, u"今天天气不错"_s} << u"没看懂这句话。…"_s + named << none;
        QTest::newRow("a cancel names what it drops")
            << QStringList{u"买了件衣服 300‖300"_s, u"算了"_s}
            << u"好的，这笔 ¥300.00（买了件衣服）不记了。"_s << none;
        // One cancel covers both items, and the reply gives their number and each sum with its
        // words, so the user can see what was dropped.
        QTest::newRow("a cancel of two")
            << QStringList{u"衣服300，鞋子 四百五十九‖300;459=四百五十九"_s, u"都不记了"_s}
            << u"好的，这 2 笔都不记了：¥300.00（衣服）、¥459.00（鞋子）。"_s << none;
        // The item just sent is asked about first and the older one is only named. The next row
        // shows what that means for the answers: 购物 goes to the shoes, and 服饰 after it to the
        // clothes.
        QTest::newRow("a new question first, the older one named")
            << QStringList{u"衣服300‖300"_s, u"鞋子459‖459"_s}
            << u"这笔 ¥459.00 记到哪个分类？…\n还有 ¥300.00（衣服）待确认，答完这笔再问。"_s << none;
        QTest::newRow("two answered one after the other")
            << QStringList{u"衣服300‖300"_s, u"鞋子459‖459"_s, u"购物"_s, u"服饰"_s}
            << u"已记一笔支出：服饰 ¥300.00（衣服，2026-12-14）"_s
            << QStringList{u"2026-12-14 00:00|购物|459.00|支出|鞋子"_s,
                           u"2026-12-14 00:00|服饰|300.00|支出|衣服"_s};
        // 撤销 goes to the booked lunch and not to the clothes, which were never stored as a record.
        // They go on waiting and are named.
        QTest::newRow("an undo names it")
            << QStringList{u"午饭 35‖35"_s, u"衣服300‖300"_s, u"撤销"_s}
            << u"已删除刚才那笔：支出 餐饮 ¥35.00（午饭，2026-12-14）"_s + named << none;
        // With two items waiting the reply lists both but asks about the first alone, so that a
        // bare answer has one clear target.
        QTest::newRow("several named after a booking")
            << QStringList{u"衣服300，鞋子459‖300;459"_s, u"午饭 35‖35"_s}
            << u"已记一笔支出：餐饮 ¥35.00（午饭，2026-12-14）\n还有 ¥300.00（衣服）、¥459.00（鞋子）待确认，第一笔记到哪个分类？"_s
            << QStringList{u"2026-12-14 00:00|餐饮|35.00|支出|午饭"_s};
        QTest::newRow("an amount asked for, named")
            << QStringList{u"午饭"_s, u"今天 打车 20‖20"_s}
            << u"已记一笔支出：交通 ¥20.00（打车，2026-12-14）\n还有「午饭」待确认，花了多少钱？"_s
            << QStringList{u"2026-12-14 00:00|交通|20.00|支出|打车"_s};
        // The clock moves 25 hours, so the new record is dated 2026-12-15 and the waiting item is
        // past its day. It is dropped with its sum and words named, which lets the user send it
        // again.
        QTest::newRow("a day later it is dropped with a line")
            << QStringList{u"衣服300‖300"_s, u"+25h"_s, u"打车20‖20"_s}
            << u"已记一笔支出：交通 ¥20.00（打车，2026-12-15）\n之前待确认的 ¥300.00（衣服）等待太久，已不记了。"_s
            << QStringList{u"2026-12-15 00:00|交通|20.00|支出|打车"_s};
        // By now nothing waits, so 服饰 is read as a new item that lacks its sum. Booking the 300
        // here would use an answer that came too late.
        QTest::newRow("a day later an answer is a new record")
            << QStringList{u"衣服300‖300"_s, u"+25h"_s, u"服饰"_s}
            << u"花了多少钱？\n之前待确认的 ¥300.00（衣服）等待太久，已不记了。"_s << none;
        // At 23 hours the item is still within its day and takes the answer. The record is dated
        // 2026-12-14, the day the clothes were mentioned.
        QTest::newRow("within a day it waits") << QStringList{u"衣服300‖300"_s, u"+23h"_s, u"服饰"_s}
                                               << u"已记一笔支出：服饰 ¥300.00（衣服，2026-12-14）"_s
                                               << QStringList{u"2026-12-14 00:00|服饰|300.00|支出|衣服"_s};
        // One item followed by ten questions. Each question needs its bare ‖ because the running
        // number in its text is a figure that is no sum.
        QStringList ten{u"衣服300‖300"_s};
        for (int i = 0; i < 10; ++i) ten.append(u"今天花了多少（第%1次问）‖"_s.arg(i + 1));
        QTest::newRow("ten later messages: still named") << ten << u"今天没有支出记录。"_s + named << none;
        // The eleventh message after the item is one too many: 服饰 finds nothing waiting and starts
        // an item of its own, just as it does after a day.
        QTest::newRow("the eleventh drops it")
            << (ten + QStringList{u"服饰"_s})
            << u"花了多少钱？\n之前待确认的 ¥300.00（衣服）等待太久，已不记了。"_s << none;
        // The prefix sends the middle turn to 个体户, and the booking there must not touch the item
        // waiting in 私人, which takes the answer given there afterwards.
        QTest::newRow("another ledger leaves it be")
            << QStringList{u"衣服300‖300"_s, u"个体户:商品采购 20‖20"_s, u"服饰"_s}
            << u"已记一笔支出：服饰 ¥300.00（衣服，2026-12-14）"_s
            << QStringList{u"2026-12-14 00:00|商品采购|20.00|支出|商品采购"_s,
                           u"2026-12-14 00:00|服饰|300.00|支出|衣服"_s};
    }
    void itemsThatWait() { checkConversation(); }

    // Smaller things: a long message, the largest amount, a change below zero, another currency.
    void smallerThings_data() {
        conversationColumns();
        const QStringList none;
        // The filler pushes the text past 8000 characters, and it is refused whole although 午饭 35
        // stands at its front. The next row has no sum and 8001 characters, one more than the
        // limit.
        QTest::newRow("a long message with one amount")
            << QStringList{u"午饭 35 "_s + QString(8100, u'啊') + u"‖35"_s}
            << u"这条消息太长了（超过 8000 字），请只发要记的账或要问的事。这次什么都没有记。"_s << none;
        QTest::newRow("a long message with no amount")
            << QStringList{QString(8001, u'哈')}
            << u"这条消息太长了（超过 8000 字），请只发要记的账或要问的事。这次什么都没有记。"_s << none;
        // The limit itself is allowed. The next row exceeds it by 0.004, which rounding to cents
        // would remove, so the limit has to be held against the sum as it was said.
        QTest::newRow("the largest amount record/save takes")
            << QStringList{u"房租 1000000000000‖1000000000000"_s}
            << u"已记一笔支出：房租 ¥1000000000000.00（房租，2026-12-14）"_s
            << QStringList{u"2026-12-14 00:00|房租|1000000000000.00|支出|房租"_s};
        QTest::newRow("past it by less than a cent")
            << QStringList{u"房租 1000000000000.004‖1000000000000.004"_s}
            << u"这笔金额（房租）没有记：金额不能超过 1000000000000 元。"_s << none;
        // The minus belongs to the sum. Taking it for a dash would set the record to 5 instead of
        // refusing the change. 负5 in the next row is the same sum in words.
        QTest::newRow("改成-5") << QStringList{u"午饭 35‖35"_s, u"刚才那笔改成-5‖-5"_s}
                                << u"没有改：金额需大于 0。"_s
                                << QStringList{u"2026-12-14 00:00|餐饮|35.00|支出|午饭"_s};
        QTest::newRow("改成 负5") << QStringList{u"午饭 35‖35"_s, u"改成 负5‖-5=负5"_s}
                                  << u"没有改：金额需大于 0。"_s
                                  << QStringList{u"2026-12-14 00:00|餐饮|35.00|支出|午饭"_s};
        QTest::newRow("改成 a rough amount") << QStringList{u"午饭 35‖35"_s, u"改成20多‖~20多"_s}
                                             << u"没有改：「20多」不是确切的人民币金额。"_s
                                             << QStringList{u"2026-12-14 00:00|餐饮|35.00|支出|午饭"_s};
        QTest::newRow("30 dollars asks") << QStringList{u"午饭 30 dollars‖~30 dollars"_s}
                                         << u"「30 dollars」是外币，折合人民币是多少钱？"_s << none;
        // Two questions follow each other: 360 gives the yuan and 娱乐 the category. The 50 and its
        // currency leave the description, which is 门票.
        QTest::newRow("50美元 asks, then books yuan")
            << QStringList{u"门票50美元‖~50美元"_s, u"360‖360"_s, u"娱乐"_s}
            << u"已记一笔支出：娱乐 ¥360.00（门票，2026-12-14）"_s
            << QStringList{u"2026-12-14 00:00|娱乐|360.00|支出|门票"_s};
        // 还 and 另外 only join the items and must not end up in the descriptions 打车 and 奶茶.
        QTest::newRow("joining words leave the description")
            << QStringList{u"午饭30，还打车20，另外 奶茶 15‖30;20;15"_s}
            << u"已记一笔支出：餐饮 ¥30.00（午饭，2026-12-14）…"_s
            << QStringList{u"2026-12-14 00:00|餐饮|30.00|支出|午饭"_s,
                           u"2026-12-14 00:00|交通|20.00|支出|打车"_s,
                           u"2026-12-14 00:00|餐饮|15.00|支出|奶茶"_s};
    }
    void smallerThings() { checkConversation(); }

    // The last week, this week and last week, for the total, the categories and the day chart. The
    // service's day is Wednesday 2026-12-16.
    void theLastWeek() {
        // The dates surround the periods asked about once the day is the 16th: 12-09 is one day
        // outside the last seven, 12-10 the first inside, 12-13 last week's Sunday, 12-14 this
        // week's Monday, and 11-20 lies in none of them.
        addRecord(u"2026-12-09"_s, u"餐饮"_s, "100");  // eight days ago
        addRecord(u"2026-12-10"_s, u"餐饮"_s, "10");
        addRecord(u"2026-12-13"_s, u"交通"_s, "20");
        addRecord(u"2026-12-14"_s, u"餐饮"_s, "3");
        addRecord(u"2026-11-20"_s, u"餐饮"_s, "1000");
        // The questions below are counted from Wednesday the 16th, so the move has to come before
        // them, with a new token for the requests that follow.
        service_->clock().advance(48LL * 3600 * 1000);
        user_.token = service_->context().tokens.issue(user_.id).accessToken;
        // 最近一周 is 12-10 to 12-16, where 10, 20 and 3 make 33. 本周 starts on Monday the 14th and has
        // the 3 alone. 上周 is 12-07 to 12-13, where 100, 10 and 20 make 130.
        QCOMPARE(json::text(say(u"最近一周花了多少‖"_s).data(), "reply"),
                 u"最近一周总支出 ¥33.00，共 3 笔。"_s);
        QCOMPARE(json::text(say(u"本周花了多少？"_s).data(), "reply"), u"本周总支出 ¥3.00，共 1 笔。"_s);
        QCOMPARE(json::text(say(u"上周 花了多少"_s).data(), "reply"), u"上周总支出 ¥130.00，共 3 笔。"_s);
        QCOMPARE(json::text(say(u"近７天打车花了多少‖"_s).data(), "reply"),
                 u"近7天交通支出 ¥20.00，共 1 笔。"_s);
        const ServiceReply byDay = say(u"最近一周每天各花了多少‖"_s);
        QCOMPARE(json::text(byDay.data(), "reply"), u"最近一周支出 ¥33.00，共 3 笔。"_s);
        const Json& chart = byDay.data().at("blocks")[0];
        QCOMPARE(json::text(chart, "chart_type"), u"line"_s);
        // Days without records are listed too, with 0 among the values, so both lists have seven
        // entries at matching positions.
        QCOMPARE(chart.at("categories"),
                 Json::parse(R"(["12-10","12-11","12-12","12-13","12-14","12-15","12-16"])"));
        QCOMPARE(chart.at("series")[0].at("values"), Json::parse("[10,0,0,20,3,0,0]"));
        const ServiceReply shares = say(u"近一周各类支出占比‖"_s);
        // The shares are of 33.00: 20 is 60.6 percent, and 10 plus 3 is 39.4 percent. The larger
        // category comes first, and the third cell counts its records.
        QCOMPARE(shares.data().at("blocks")[0].at("rows"),
                 Json::parse(R"([["交通","¥20.00","1","60.6%"],["餐饮","¥13.00","2","39.4%"]])"));
        // The weekend is 12-12 and 12-13, and the 20 was spent on the Sunday. A question about 上周末
        // thus takes in the Sunday, while a booking with the same word is dated the Saturday.
        QCOMPARE(json::text(say(u"上周末花了多少"_s).data(), "reply"), u"上周末总支出 ¥20.00，共 1 笔。"_s);
    }

    // Each amount a message names is booked, asked about, or named in the reply; the kinds of
    // message that once lost one. The service's day is Monday 2026-12-14.
    void noAmountDisappears_data() {
        conversationColumns();
        const QStringList none;
        // The moment that opens an expected record of the service's own day. It already ends in
        // the bar, so a row goes on with the category.
        const QString today = u"2026-12-14 00:00|"_s;
        // 奶茶退款到了 has a sum of its own, so it is no answer about 修车. 退款 makes it income under
        // 返现/报销, although 奶茶 alone is an expense in the rows below.
        QTest::newRow("1. its own amount while an item waits is its own item")
            << QStringList{u"修车花了300‖300"_s, u"奶茶退款到了 16‖16"_s}
            << u"已记一笔收入：返现/报销 ¥16.00（…）\n还有 ¥300.00（修车）待确认，记到哪个分类？"_s
            << QStringList{today + u"返现/报销|16.00|收入|奶茶退款到了"_s};
        QTest::newRow("1. an item of its own while an amount is asked for")
            << QStringList{u"加油"_s, u"奶茶 16‖16"_s}
            << u"已记一笔支出：餐饮 ¥16.00（奶茶，2026-12-14）\n还有「加油」待确认，花了多少钱？"_s
            << QStringList{today + u"餐饮|16.00|支出|奶茶"_s};
        // 修车 waits for a category, which 45 cannot be, so 45 becomes a second item. It is asked
        // about first, and the 300 is named behind it.
        QTest::newRow("1. an amount without a category waits beside")
            << QStringList{u"修车花了300‖300"_s, u"45‖45"_s}
            << u"这笔 ¥45.00 记到哪个分类？…\n还有 ¥300.00（修车）待确认，答完这笔再问。"_s << none;
        // The 块 after 12 means yuan here, since 快递 follows with its own 8. Reading 12块快递 as twelve
        // pieces would lose the 12.
        QTest::newRow("2. N块 before another item is yuan")
            << QStringList{u"水果12块快递8‖12=12块;8"_s}
            << u"已记一笔支出：水果 ¥12.00（水果，2026-12-14）\n…"_s
            << QStringList{today + u"水果|12.00|支出|水果"_s, today + u"快递/物流|8.00|支出|快递"_s};
        QTest::newRow("2. N块 before another item, numerals")
            << QStringList{u"午饭二十五块打车十八‖25=二十五块;18=十八"_s}
            << u"已记一笔支出：餐饮 ¥25.00（午饭，2026-12-14）\n…"_s
            << QStringList{today + u"餐饮|25.00|支出|午饭"_s, today + u"交通|18.00|支出|打车"_s};
        // The opposite case: 3块 counts pieces of cake because the price 36 comes after it, so the
        // 3 stays in the description and is not booked.
        QTest::newRow("2. pieces before the price")
            << QStringList{u"买了3块蛋糕 36‖36"_s}
            << u"已记一笔支出：餐饮 ¥36.00（买了3块蛋糕，2026-12-14）"_s
            << QStringList{today + u"餐饮|36.00|支出|买了3块蛋糕"_s};
        // 上月 is November with its 30 days, so the 31st does not exist. The date is quoted back
        // instead of being moved to a neighbouring day.
        QTest::newRow("3. 上月31号 after a month of 30 days")
            << QStringList{u"上月31号 午饭 30‖30"_s}
            << u"「上月31号」这个日期不存在，这次没有记：¥30.00（午饭）。"_s << none;
        QTest::newRow("3. 2月30号") << QStringList{u"2月30号打车20‖20"_s}
                                    << u"「2月30号」这个日期不存在，这次没有记：¥20.00（打车）。"_s << none;
        // One impossible date holds back the whole message: 午饭 30 is named among what was not
        // booked rather than stored on its own.
        QTest::newRow("3. 4月31号, beside another item")
            << QStringList{u"午饭 30，4月31号 买菜 50‖30;50"_s}
            << u"「4月31号」这个日期不存在，这次没有记：¥30.00（午饭）、¥50.00（买菜）。"_s << none;
        // 书那笔 picks one of two waiting items by its words. The other goes on waiting and is asked
        // about again, and the next row answers it.
        QTest::newRow("4. a cancel that names one item drops that one")
            << QStringList{u"外套 260，书 80‖260;80"_s, u"书那笔不要了"_s}
            << u"好的，这笔 ¥80.00（书）不记了。\n还有 ¥260.00（外套）待确认，记到哪个分类？"_s << none;
        QTest::newRow("4. then the other is answered")
            << QStringList{u"外套 260，书 80‖260;80"_s, u"书那笔不要了"_s, u"服饰"_s}
            << u"已记一笔支出：服饰 ¥260.00（外套，2026-12-14）"_s
            << QStringList{today + u"服饰|260.00|支出|外套"_s};
        QTest::newRow("4. by its amount")
            << QStringList{u"外套 260，书 80‖260;80"_s, u"260那笔不记了‖260"_s}
            << u"好的，这笔 ¥260.00（外套）不记了。\n还有 ¥80.00（书）待确认，记到哪个分类？"_s << none;
        QTest::newRow("4. 都不要了 drops all")
            << QStringList{u"外套 260，书 80‖260;80"_s, u"都不要了"_s}
            << u"好的，这 2 笔都不记了：¥260.00（外套）、¥80.00（书）。"_s << none;
        // 帽子 matches neither item. Dropping the nearest one or both would lose sums that nobody
        // cancelled, so both remain and are named.
        QTest::newRow("4. a name that does not wait drops nothing")
            << QStringList{u"外套 260，书 80‖260;80"_s, u"帽子那笔不要了"_s}
            << u"待确认的账里没有「帽子」，什么都没有取消。\n还有 ¥260.00（外套）、¥80.00（书）待确认，第一笔记到哪个分类？"_s
            << none;
        QTest::newRow("5. 理财收益到账") << QStringList{u"理财收益到账 800‖800"_s}
                                         << u"已记一笔收入：理财 ¥800.00（理财收益到账，2026-12-14）"_s
                                         << QStringList{today + u"理财|800.00|收入|理财收益到账"_s};
        // 房租 is an expense category in other rows. 转来 turns the direction, and with it the
        // category becomes 租金.
        QTest::newRow("5. 租客转来房租") << QStringList{u"租客转来房租 2500‖2500"_s}
                                         << u"已记一笔收入：租金 ¥2500.00（租客转来房租，2026-12-14）"_s
                                         << QStringList{today + u"租金|2500.00|收入|租客转来房租"_s};
        QTest::newRow("5. 保险理赔到账") << QStringList{u"保险理赔到账 900‖900"_s}
                                         << u"已记一笔收入：保险理赔 ¥900.00（保险理赔到账，2026-12-14）"_s
                                         << QStringList{today + u"保险理赔|900.00|收入|保险理赔到账"_s};
        // 800 alone says nothing of its direction. 理财 is an income category, so the answer settles
        // direction and category together.
        QTest::newRow("5. an income category answers the question")
            << QStringList{u"800‖800"_s, u"理财"_s} << u"已记一笔收入：理财 ¥800.00（理财，2026-12-14）"_s
            << QStringList{today + u"理财|800.00|收入|理财"_s};
        QTest::newRow("5. 退税 answers it too") << QStringList{u"到账 320‖320"_s, u"退税"_s}
                                                << u"已记一笔收入：退税 ¥320.00（到账，2026-12-14）"_s
                                                << QStringList{today + u"退税|320.00|收入|到账"_s};
        // The answer has two parts: 12 has no words and fills 寄快递, while 打印3块 has its own and
        // becomes a second record. In the next row 个东西 names no category, so the 3 is asked about,
        // but the 12 is booked all the same.
        QTest::newRow("6. an answer with a booking of its own")
            << QStringList{u"寄快递"_s, u"12，还有打印3块‖12;3=3块"_s}
            << u"已记一笔支出：快递/物流 ¥12.00（寄快递，2026-12-14）\n已记一笔支出：办公/文具 ¥3.00（打印，2026-12-14）"_s
            << QStringList{today + u"快递/物流|12.00|支出|寄快递"_s, today + u"办公/文具|3.00|支出|打印"_s};
        QTest::newRow("6. the part without words answers")
            << QStringList{u"寄快递"_s, u"12，还有个东西3块‖12;3=3块"_s}
            << u"已记一笔支出：快递/物流 ¥12.00（寄快递，2026-12-14）\n这笔 ¥3.00 记到哪个分类？…"_s
            << QStringList{today + u"快递/物流|12.00|支出|寄快递"_s};
        QTest::newRow("8. 昨儿 names yesterday")
            << QStringList{u"昨儿一共花了多少‖"_s} << u"昨儿没有支出记录。"_s << none;
        // 打车 could pass for the category the 560 waits for, but the message has a rough sum of its
        // own. It is therefore a separate item, and both stay open.
        QTest::newRow("8. a vague amount asks, never books the waiting one")
            << QStringList{u"560‖560"_s, u"打车大概十几块‖~大概十几块"_s}
            << u"「大概十几块」具体是多少钱？\n还有 ¥560.00 待确认，答完这笔再问。"_s << none;
        QTest::newRow("8. a refused day ahead names its amount")
            << QStringList{u"下周三交学费 1800‖1800"_s}
            << u"暂不支持记录未来日期的账单，请在发生当天或之后再记。这次没有记：¥1800.00（交学费）。"_s
            << none;
        // The message is answered as a question, and the 3 in it is named as not booked, since a
        // sum that vanished without a word would go unnoticed.
        QTest::newRow("8. a question that names an amount names it back")
            << QStringList{u"今天花了多少 3‖3"_s}
            << u"今天没有支出记录。\n这次没有记：¥3.00。要记账请说明是什么钱。"_s << none;
    }
    void noAmountDisappears() { checkConversation(); }

    // What the readers could not place is asked about, never booked as read; days, corrections,
    // answers by amount, amount forms, counts, money coming in and categories by grammar. The
    // service's day is Monday 2026-12-14.
    void readByGrammar_data() {
        conversationColumns();
        const QStringList none;
        const QString today = u"2026-12-14 00:00|"_s;
        // 1. A sum given roughly asks for the sum, whatever its words.
        QTest::newRow("1. 五十左右 asks, the answer books")
            << QStringList{u"打车 五十左右‖~五十左右"_s, u"50‖50"_s}
            << u"已记一笔支出：交通 ¥50.00（打车，2026-12-14）"_s
            << QStringList{today + u"交通|50.00|支出|打车"_s};
        QTest::newRow("1. 五十上下") << QStringList{u"打车 五十上下‖~五十上下"_s}
                                     << u"「五十上下」具体是多少钱？"_s << none;
        // The question quotes the rough word with the sum, whether it stands before it, as in
        // 大概两百, or after it, as in 两百出头, so the user sees what was read.
        QTest::newRow("1. 大概两百") << QStringList{u"晚饭 大概两百‖~大概两百"_s}
                                     << u"「大概两百」具体是多少钱？"_s << none;
        QTest::newRow("1. 约35") << QStringList{u"午饭约35‖~约35"_s} << u"「约35」具体是多少钱？"_s << none;
        QTest::newRow("1. 差不多80") << QStringList{u"加油差不多80‖~差不多80"_s}
                                     << u"「差不多80」具体是多少钱？"_s << none;
        QTest::newRow("1. 估计40块") << QStringList{u"停车估计40块‖~估计40块"_s}
                                     << u"「估计40块」具体是多少钱？"_s << none;
        QTest::newRow("1. 两百块左右")
            << QStringList{u"衣服两百块左右‖~两百块左右"_s} << u"「两百块左右」具体是多少钱？"_s << none;
        QTest::newRow("1. 几十块") << QStringList{u"午饭 几十块‖~几十块"_s} << u"「几十块」具体是多少钱？"_s
                                   << none;
        QTest::newRow("1. 两百出头") << QStringList{u"两百出头‖~两百出头"_s}
                                     << u"「两百出头」具体是多少钱？"_s << none;
        // Two answers are needed, 1050 for the sum and 服饰 for the category. The first message had
        // no words besides the sum, so 服饰 becomes the description as well.
        QTest::newRow("1. 一千出头, answered")
            << QStringList{u"一千出头‖~一千出头"_s, u"1050‖1050"_s, u"服饰"_s}
            << u"已记一笔支出：服饰 ¥1050.00（服饰，2026-12-14）"_s
            << QStringList{today + u"服饰|1050.00|支出|服饰"_s};
        QTest::newRow("1. 小一百") << QStringList{u"小一百‖~小一百"_s} << u"「小一百」具体是多少钱？"_s
                                   << none;
        // 大概 stands apart from the 40, so it is open whether the sum is meant roughly. The service
        // asks and quotes the whole stretch instead of booking 40.
        QTest::newRow("1. a rough word away from the sum")
            << QStringList{u"大概午饭花了40‖40"_s} << u"「大概午饭花了40」具体是多少钱？"_s << none;
        // 2. Days by grammar; a stretch of days asks which day, and the day answers it.
        QTest::newRow("2. 大大前天") << QStringList{u"大大前天 买了副羽毛球拍 120‖120"_s}
                                     << u"这笔 ¥120.00 记到哪个分类？…"_s << none;
        // 前天 is two days back and 大前天 three, so 大大前天 is four: 2026-12-10. The day is kept while
        // the category is asked for.
        QTest::newRow("2. 大大前天, answered")
            << QStringList{u"大大前天 买了副羽毛球拍 120‖120"_s, u"健身"_s}
            << u"已记一笔支出：健身 ¥120.00（买了副羽毛球拍，2026-12-10）"_s
            << QStringList{u"2026-12-10 00:00|健身|120.00|支出|买了副羽毛球拍"_s};
        // Last week's Friday is 2026-12-11, so 上上周五 is a week earlier, 2026-12-04.
        QTest::newRow("2. 上上周五") << QStringList{u"上上周五 聚餐 300‖300"_s}
                                     << u"已记一笔支出：餐饮 ¥300.00（聚餐，2026-12-04）"_s
                                     << QStringList{u"2026-12-04 00:00|餐饮|300.00|支出|聚餐"_s};
        // 月底 is read as the last day of its month, here 30 November, and 月初 in the next row as the
        // first, 1 December. 月中 and 年底 further down name no single day and lead to a question.
        QTest::newRow("2. 上个月底") << QStringList{u"上个月底 交房租 3000‖3000"_s}
                                     << u"已记一笔支出：房租 ¥3000.00（交房租，2026-11-30）"_s
                                     << QStringList{u"2026-11-30 00:00|房租|3000.00|支出|交房租"_s};
        QTest::newRow("2. 月初") << QStringList{u"月初 交物业费 400‖400"_s}
                                 << u"已记一笔支出：居住 ¥400.00（交物业费，2026-12-01）"_s
                                 << QStringList{u"2026-12-01 00:00|居住|400.00|支出|交物业费"_s};
        // Two weeks are 14 days, which leads from 2026-12-14 to 2026-11-30.
        QTest::newRow("2. 两周前") << QStringList{u"两周前 打车 30‖30"_s}
                                   << u"已记一笔支出：交通 ¥30.00（打车，2026-11-30）"_s
                                   << QStringList{u"2026-11-30 00:00|交通|30.00|支出|打车"_s};
        QTest::newRow("2. 三天前") << QStringList{u"三天前 加油 300‖300"_s}
                                   << u"已记一笔支出：交通 ¥300.00（加油，2026-12-11）"_s
                                   << QStringList{u"2026-12-11 00:00|交通|300.00|支出|加油"_s};
        QTest::newRow("2. 月中 asks its day") << QStringList{u"月中 买了件衣服 200‖200"_s}
                                              << u"这笔 ¥200.00（买了件衣服）是「月中」哪一天？"_s << none;
        // 12号 answers the question about the day and is read as a date, not as a sum of 12, hence
        // the bare ‖. The category is given only after that.
        QTest::newRow("2. 月中, answered by a day")
            << QStringList{u"月中 买了件衣服 200‖200"_s, u"12号‖"_s, u"服饰"_s}
            << u"已记一笔支出：服饰 ¥200.00（买了件衣服，2026-12-12）"_s
            << QStringList{u"2026-12-12 00:00|服饰|200.00|支出|买了件衣服"_s};
        QTest::newRow("2. 年底 asks") << QStringList{u"去年年底 体检 500‖500"_s}
                                      << u"这笔 ¥500.00（体检）是「去年年底」哪一天？"_s << none;
        QTest::newRow("2. 上周 alone asks")
            << QStringList{u"上周 打车 30‖30"_s} << u"这笔 ¥30.00（打车）是「上周」哪一天？"_s << none;
        QTest::newRow("2. 前几天 asks")
            << QStringList{u"前几天 打车 30‖30"_s} << u"这笔 ¥30.00（打车）是「前几天」哪一天？"_s << none;
        QTest::newRow("2. 下个月初 is ahead")
            << QStringList{u"下个月初 交学费 3000‖3000"_s}
            << u"暂不支持记录未来日期的账单，请在发生当天或之后再记。这次没有记：¥3000.00（交学费）。"_s
            << none;
        // 三十多 gives no exact number of days, so the words are quoted in a question instead of the
        // shoes being booked for today or for a guessed day.
        QTest::newRow("2. a time no reader reads asks")
            << QStringList{u"三十多天前 买的鞋 300‖300"_s} << u"这笔 ¥300.00（…）是「三十多天前」哪一天？"_s
            << none;
        // 3. A correction changes the record it names, or the last one, and says which.
        QTest::newRow("3. 不对，是54") << QStringList{u"午饭 45‖45"_s, u"不对，是54‖54"_s}
                                       << u"已把刚才那笔改成：支出 餐饮 ¥54.00（午饭，2026-12-14）"_s
                                       << QStringList{today + u"餐饮|54.00|支出|午饭"_s};
        QTest::newRow("3. 记错了，应该是62") << QStringList{u"打车 26‖26"_s, u"记错了，应该是62‖62"_s}
                                             << u"已把刚才那笔改成：支出 交通 ¥62.00（打车，2026-12-14）"_s
                                             << QStringList{today + u"交通|62.00|支出|打车"_s};
        // The message gives both sums: 45 finds the record and 54 is its new sum. Without the 45
        // the change would go to 打车, the last one booked. The next row has the two halves the
        // other way round.
        QTest::newRow("3. 是54不是45 names its record by the sum")
            << QStringList{u"午饭 45，打车 20‖45;20"_s, u"是54不是45‖54;45"_s}
            << u"已把 ¥45.00 那笔改成：支出 餐饮 ¥54.00（午饭，2026-12-14）"_s
            << QStringList{today + u"餐饮|54.00|支出|午饭"_s, today + u"交通|20.00|支出|打车"_s};
        QTest::newRow("3. 不是45，是54")
            << QStringList{u"午饭 45，打车 20‖45;20"_s, u"不是45，是54‖45;54"_s}
            << u"已把 ¥45.00 那笔改成：支出 餐饮 ¥54.00（午饭，2026-12-14）"_s
            << QStringList{today + u"餐饮|54.00|支出|午饭"_s, today + u"交通|20.00|支出|打车"_s};
        QTest::newRow("3. a record named by its words")
            << QStringList{u"午饭 45，打车 20‖45;20"_s, u"午饭那笔改成50‖50"_s}
            << u"已把「午饭」那笔改成：支出 餐饮 ¥50.00（午饭，2026-12-14）"_s
            << QStringList{today + u"餐饮|50.00|支出|午饭"_s, today + u"交通|20.00|支出|打车"_s};
        QTest::newRow("3. a category by correction")
            << QStringList{u"打车 26‖26"_s, u"不对，应该是汽车"_s}
            << u"已把刚才那笔改成：支出 汽车 ¥26.00（打车，2026-12-14）"_s
            << QStringList{today + u"汽车|26.00|支出|打车"_s};
        // The clothes are not booked yet, only asked about. The correction changes the waiting sum
        // from 45 to 54, and the category then books the item once.
        QTest::newRow("3. the item just asked about")
            << QStringList{u"买了件衣服 45‖45"_s, u"不对，是54‖54"_s, u"服饰"_s}
            << u"已记一笔支出：服饰 ¥54.00（买了件衣服，2026-12-14）"_s
            << QStringList{today + u"服饰|54.00|支出|买了件衣服"_s};
        QTest::newRow("3. a waiting item is not set below zero")
            << QStringList{u"买了件衣服 45‖45"_s, u"不对，是-5‖-5"_s}
            << u"没有改：金额需大于 0。\n还有 ¥45.00（买了件衣服）待确认，记到哪个分类？"_s << none;
        // No record has the sum 46. Falling back to the last record would turn a correct 45 into
        // 54, so nothing is changed and the reply names both sums.
        QTest::newRow("3. a record it cannot find changes nothing")
            << QStringList{u"午饭 45‖45"_s, u"是54不是46‖54;46"_s}
            << u"没有找到 ¥46.00 那笔，没有改成 ¥54.00。"_s << QStringList{today + u"餐饮|45.00|支出|午饭"_s};
        // 应该是 is a correction only where there is something to correct. This conversation has no
        // record, so the words are an ordinary booking; in the next row a 打车 of 40 exists and is
        // changed to 35.
        QTest::newRow("3. 应该是 with nothing to change books its words")
            << QStringList{u"打车应该是35‖35"_s} << u"已记一笔支出：交通 ¥35.00（打车，2026-12-14）"_s
            << QStringList{today + u"交通|35.00|支出|打车"_s};
        QTest::newRow("3. 应该是 after a record of its words changes it")
            << QStringList{u"打车40‖40"_s, u"打车应该是35‖35"_s}
            << u"已把「打车」那笔改成：支出 交通 ¥35.00（打车，2026-12-14）"_s
            << QStringList{today + u"交通|35.00|支出|打车"_s};
        // 不对 speaks of the taste here. It stands behind a complete booking and no earlier record
        // exists, so it corrects nothing and stays in the description.
        QTest::newRow("3. a word of a mistake after a booking is none")
            << QStringList{u"午饭30，味道不对‖30"_s} << u"已记一笔支出：餐饮 ¥30.00（…）"_s
            << QStringList{today + u"餐饮|30.00|支出|午饭 ，味道不对"_s};
        // 4. A waiting item is answered by its amount as by its name: booked once.
        QTest::newRow("4. 那500是停车费") << QStringList{u"500‖500"_s, u"那500是停车费‖500"_s}
                                          << u"已记一笔支出：交通 ¥500.00（停车费，2026-12-14）"_s
                                          << QStringList{today + u"交通|500.00|支出|停车费"_s};
        // 那30 points at the waiting item by its sum, and 上周五 supplies the day it lacks,
        // 2026-12-11. Reading 30 as a new sum would leave two items for one ride.
        QTest::newRow("4. by its amount, with the day it asks")
            << QStringList{u"上周 打车 30‖30"_s, u"那30是上周五的‖30"_s}
            << u"已记一笔支出：交通 ¥30.00（打车，2026-12-11）"_s
            << QStringList{u"2026-12-11 00:00|交通|30.00|支出|打车"_s};
        // The two items wait for different things, 299 for its category and 30 for its day. 上周五
        // fits the second, which is booked, and the question then returns to the 299.
        QTest::newRow("2. a day alone answers the item that waits for its day")
            << QStringList{u"衣服 299‖299"_s, u"上周 打车 30‖30"_s, u"上周五‖"_s}
            << u"已记一笔支出：交通 ¥30.00（打车，2026-12-11）\n这笔 ¥299.00 记到哪个分类？…"_s
            << QStringList{u"2026-12-11 00:00|交通|30.00|支出|打车"_s};
        // Once the 500 is booked, 交通 has nothing to answer and starts a new item without a sum. An
        // item left over would have been booked a second time here.
        QTest::newRow("4. and nothing waits after")
            << QStringList{u"500‖500"_s, u"那500是停车费‖500"_s, u"交通"_s} << u"花了多少钱？"_s
            << QStringList{today + u"交通|500.00|支出|停车费"_s};
        // 尾款 names the older of the two items, so the answer goes past the one asked about last.
        // The description becomes 尾款, and the 500 is asked about again.
        QTest::newRow("4. by its name among two")
            << QStringList{u"付了尾款 1800‖1800"_s, u"转了一笔定金 500‖500"_s, u"那笔尾款记居住"_s}
            << u"已记一笔支出：居住 ¥1800.00（尾款，2026-12-14）\n这笔 ¥500.00 记到哪个分类？…"_s
            << QStringList{today + u"居住|1800.00|支出|尾款"_s};
        // 5. Counts and yuan.
        QTest::newRow("5. 两块豆腐 counts pieces")
            << QStringList{u"菜市场买了两块豆腐3块‖3=3块"_s} << u"这笔 ¥3.00 记到哪个分类？…"_s << none;
        // 五毛 after 十块 is five tenths, so 10.50. 一块零五 in the next row has no 毛, and the 零 moves the
        // five to the hundredths, 1.05.
        QTest::newRow("5. 十块零五毛") << QStringList{u"十块零五毛买水果‖10.5=十块零五毛"_s}
                                       << u"已记一笔支出：水果 ¥10.50（买水果，2026-12-14）"_s
                                       << QStringList{today + u"水果|10.50|支出|买水果"_s};
        QTest::newRow("5. 一块零五") << QStringList{u"塑料袋一块零五‖1.05=一块零五"_s}
                                     << u"这笔 ¥1.05 记到哪个分类？…"_s << none;
        // 6. k and w before a verb at a sentence's start.
        QTest::newRow("6. 3k买了个显示器") << QStringList{u"3k买了个显示器‖3000=3k"_s}
                                           << u"已记一笔支出：数码 ¥3000.00（买了个显示器，2026-12-14）"_s
                                           << QStringList{today + u"数码|3000.00|支出|买了个显示器"_s};
        // 2w is 20000. 买了台车 leads to no category, so here the sum shows in the question instead of
        // in a record.
        QTest::newRow("6. 2w买了台车")
            << QStringList{u"2w买了台车‖20000=2w"_s} << u"这笔 ¥20000.00 记到哪个分类？…"_s << none;
        // 7. Money coming in.
        QTest::newRow("7. 外卖退了我25") << QStringList{u"外卖退了我25‖25"_s}
                                         << u"已记一笔收入：返现/报销 ¥25.00（外卖退了我，2026-12-14）"_s
                                         << QStringList{today + u"返现/报销|25.00|收入|外卖退了我"_s};
        // 返了 turns the direction: 话费 by itself is an expense under 通讯, but here the money comes
        // back and goes to 返现/报销.
        QTest::newRow("7. 话费返了10")
            << QStringList{u"话费返了10‖10"_s} << u"已记一笔收入：返现/报销 ¥10.00（话费返了，2026-12-14）"_s
            << QStringList{today + u"返现/报销|10.00|收入|话费返了"_s};
        // 8. The longest word of both tables decides.
        QTest::newRow("8. 面膜") << QStringList{u"面膜 80‖80"_s}
                                 << u"已记一笔支出：美妆/护理 ¥80.00（面膜，2026-12-14）"_s
                                 << QStringList{today + u"美妆/护理|80.00|支出|面膜"_s};
        QTest::newRow("8. 奶粉") << QStringList{u"奶粉 300‖300"_s}
                                 << u"已记一笔支出：母婴 ¥300.00（奶粉，2026-12-14）"_s
                                 << QStringList{today + u"母婴|300.00|支出|奶粉"_s};
        QTest::newRow("8. 蛋糕") << QStringList{u"蛋糕 30‖30"_s}
                                 << u"已记一笔支出：餐饮 ¥30.00（蛋糕，2026-12-14）"_s
                                 << QStringList{today + u"餐饮|30.00|支出|蛋糕"_s};
        // The guard: a numeral no reader placed asks, naming it.
        QTest::newRow("the guard: 二两 asks")
            << QStringList{u"买了二两茶叶 60‖60"_s} << u"「二两茶叶 60」具体是多少钱？"_s << none;
        // The sum is given again plainly, then 烟酒 as the category. 二两 stays in the description as
        // the weight it is.
        QTest::newRow("the guard, answered") << QStringList{u"买了二两茶叶 60‖60"_s, u"60‖60"_s, u"烟酒"_s}
                                             << u"已记一笔支出：烟酒 ¥60.00（买了二两茶叶，2026-12-14）"_s
                                             << QStringList{today + u"烟酒|60.00|支出|买了二两茶叶"_s};
    }
    void readByGrammar() { checkConversation(); }

    // The whole message is read as one form, or asked about with nothing changed: a correction or a
    // delete only in its own grammar, a figure money only where the message marks it so, an answer
    // that books only a figure the caller confirmed, money sent to the caller as income, and no word
    // read as something else left in a description.
    void readsTheWholeMessage_data() {
        conversationColumns();
        const QStringList none;
        const QString today = u"2026-12-14 00:00|"_s;
        // A pattern for the one record several rows below share; arg puts in the sum expected
        // after the correction.
        const QString electricity = today + u"水电燃气|%1|支出|交了电费"_s;
        // A correction that says 金额.
        QTest::newRow("把金额改成68") << QStringList{u"交了电费 86‖86"_s, u"把金额改成68‖68"_s}
                                      << u"已把刚才那笔改成：支出 水电燃气 ¥68.00（交了电费，2026-12-14）"_s
                                      << QStringList{electricity.arg(u"68.00"_s)};
        QTest::newRow("刚才那笔金额改成四十五")
            << QStringList{u"交了电费 86‖86"_s, u"刚才那笔金额改成四十五‖45=四十五"_s}
            << u"已把刚才那笔改成：…¥45.00…"_s << QStringList{electricity.arg(u"45.00"_s)};
        QTest::newRow("金额打错了 改成66吧")
            << QStringList{u"交了电费 86‖86"_s, u"金额打错了 改成66吧‖66"_s}
            << u"已把刚才那笔改成：…¥66.00…"_s << QStringList{electricity.arg(u"66.00"_s)};
        QTest::newRow("刚那笔写错了 是302")
            << QStringList{u"交了电费 86‖86"_s, u"刚那笔写错了 是302‖302"_s}
            << u"已把刚才那笔改成：…¥302.00…"_s << QStringList{electricity.arg(u"302.00"_s)};
        // The reply to the last turn is left open. What counts is that the sum became 68 and that
        // 水电燃气 added no second record.
        QTest::newRow("金额改一下 68, then a category")
            << QStringList{u"交了电费 86‖86"_s, u"金额改一下 68‖68"_s, u"水电燃气"_s} << u"…"_s
            << QStringList{electricity.arg(u"68.00"_s)};
        QTest::newRow("午饭那笔的金额改为 50")
            << QStringList{u"午饭 45，打车 20‖45;20"_s, u"午饭那笔的金额改为 50‖50"_s}
            << u"已把「午饭」那笔改成：支出 餐饮 ¥50.00（午饭，2026-12-14）"_s
            << QStringList{today + u"餐饮|50.00|支出|午饭"_s, today + u"交通|20.00|支出|打车"_s};
        // A report of another change with a new spend changes nothing and asks.
        QTest::newRow("午饭改成外卖了，又花了20")
            << QStringList{u"午饭 35‖35"_s, u"午饭改成外卖了，又花了20‖20"_s}
            << u"这次什么都没有改。…\n这笔 ¥20.00（外卖）要另记一笔吗？"_s
            << QStringList{today + u"餐饮|35.00|支出|午饭"_s};
        // 午饭改成外卖了 tells of a change of meal, not of the record, so the 35 stays. 是 then books the
        // 20 as 外卖, whose category follows from its word.
        QTest::newRow("…and 是 books it as its own")
            << QStringList{u"午饭 35‖35"_s, u"午饭改成外卖了，又花了20‖20"_s, u"是"_s}
            << u"已记一笔支出：餐饮 ¥20.00（外卖，2026-12-14）"_s
            << QStringList{today + u"餐饮|35.00|支出|午饭"_s, today + u"餐饮|20.00|支出|外卖"_s};
        QTest::newRow("…and 不用 drops it")
            << QStringList{u"午饭 35‖35"_s, u"午饭改成外卖了，又花了20‖20"_s, u"不用"_s}
            << u"好的，这笔 ¥20.00（外卖）不记了。"_s << QStringList{today + u"餐饮|35.00|支出|午饭"_s};
        // The 6块 stands in the same clause as 改成. The taxi keeps its sum and words, and the 6 is
        // offered as a record of its own under 地铁.
        QTest::newRow("打车改成地铁了花了6块")
            << QStringList{u"打车 40‖40"_s, u"打车改成地铁了花了6块‖6=6块"_s}
            << u"这次什么都没有改。…这笔 ¥6.00（地铁）要另记一笔吗？"_s
            << QStringList{today + u"交通|40.00|支出|打车"_s};
        // No record exists here, only the waiting 200, and 改成 must not touch that either. The 50
        // is asked about first, and the 200 is named as still waiting.
        QTest::newRow("把衣服改成修身款又花了50 while 200 waits")
            << QStringList{u"买了件衣服 200‖200"_s, u"把衣服改成修身款又花了50‖50"_s}
            << u"这次什么都没有改。…¥50.00…要另记一笔吗？\n还有 ¥200.00（买了件衣服）待确认，答完这笔再问。"_s
            << none;
        // A stray 删 deletes nothing.
        QTest::newRow("刚才删了视频会员的自动续费，退回来20")
            << QStringList{u"午饭 35‖35"_s, u"刚才删了视频会员的自动续费，退回来20‖20"_s}
            << u"这次什么都没有删。…¥20.00…要另记一笔吗？"_s
            << QStringList{today + u"餐饮|35.00|支出|午饭"_s};
        // 记吧 agrees to a record of its own and 返现/报销 gives the category, while 退回来 makes it
        // income. The words about deleting, 刚才删了, leave the description.
        QTest::newRow("…its 20 is money coming in")
            << QStringList{u"午饭 35‖35"_s, u"刚才删了视频会员的自动续费，退回来20‖20"_s, u"记吧"_s,
                           u"返现/报销"_s}
            << u"已记一笔收入：返现/报销 ¥20.00（…）"_s
            << QStringList{today + u"餐饮|35.00|支出|午饭"_s,
                           today + u"返现/报销|20.00|收入|视频会员的自动续费，退回来"_s};
        QTest::newRow("那笔快递删了地址重新下单，运费12")
            << QStringList{u"午饭 35‖35"_s, u"那笔快递删了地址重新下单，运费12‖12"_s}
            << u"这次什么都没有删。…¥12.00…要另记一笔吗？"_s
            << QStringList{today + u"餐饮|35.00|支出|午饭"_s};
        // The record is found by its words, so the lunch goes although the taxi stands after it.
        // The next row finds the same record by its sum.
        QTest::newRow("删掉午饭那笔") << QStringList{u"午饭 45，打车 20‖45;20"_s, u"删掉午饭那笔"_s}
                                      << u"已删除「午饭」那笔：支出 餐饮 ¥45.00（午饭，2026-12-14）"_s
                                      << QStringList{today + u"交通|20.00|支出|打车"_s};
        QTest::newRow("45那笔删了") << QStringList{u"午饭 45，打车 20‖45;20"_s, u"45那笔删了‖45"_s}
                                    << u"已删除 ¥45.00 那笔：…"_s
                                    << QStringList{today + u"交通|20.00|支出|打车"_s};
        QTest::newRow("刚才那笔不要了") << QStringList{u"午饭 45‖45"_s, u"刚才那笔不要了"_s}
                                        << u"已删除刚才那笔：支出 餐饮 ¥45.00（午饭，2026-12-14）"_s << none;
        // 删了好友 has the form of a delete, but no record is called 好友. The last record must not be
        // taken in its place.
        QTest::newRow("删了好友 names no record")
            << QStringList{u"午饭 45‖45"_s, u"删了好友"_s} << u"没有找到「好友」那笔，什么都没有删。…"_s
            << QStringList{today + u"餐饮|45.00|支出|午饭"_s};
        // Figures inside names and dates.
        QTest::newRow("12306买了张火车票 553 asks which")
            << QStringList{u"12306买了张火车票 553‖553"_s} << u"553 和 12306，哪个是金额？"_s << none;
        // 交通 does not say which of the two figures is the sum, so nothing is booked and the same
        // question comes again. The next row names the figure, and that settles it.
        QTest::newRow("…a category books neither") << QStringList{u"12306买了张火车票 553‖553"_s, u"交通"_s}
                                                   << u"553 和 12306，哪个是金额？"_s << none;
        QTest::newRow("…the figure named books it")
            << QStringList{u"12306买了张火车票 553‖553"_s, u"交通"_s, u"553‖553"_s}
            << u"已记一笔支出：交通 ¥553.00（12306买了张火车票，2026-12-14）"_s
            << QStringList{today + u"交通|553.00|支出|12306买了张火车票"_s};
        QTest::newRow("12306买了张火车票，553")
            << QStringList{u"12306买了张火车票，553‖553"_s} << u"553 和 12306，哪个是金额？"_s << none;
        // 元 marks 553 as money, so there is nothing to ask, and 12306 stays in the description.
        QTest::newRow("12306买了张火车票 553元: the marked one")
            << QStringList{u"12306买了张火车票 553元‖553=553元"_s}
            << u"已记一笔支出：交通 ¥553.00（12306买了张火车票，2026-12-14）"_s
            << QStringList{today + u"交通|553.00|支出|12306买了张火车票"_s};
        QTest::newRow("买了瓶84消毒液 12, then a category")
            << QStringList{u"买了瓶84消毒液 12‖12"_s, u"日用"_s}
            << u"已记一笔支出：日用 ¥12.00（买了瓶84消毒液，2026-12-14）"_s
            << QStringList{today + u"日用|12.00|支出|买了瓶84消毒液"_s};
        // 84 is the only figure and may be the sum or part of a name, so the service asks. In the
        // next row a category is given instead of a yes or no, and the question stays open.
        QTest::newRow("买了瓶84消毒液 alone asks whether 84 is money")
            << QStringList{u"买了瓶84消毒液‖"_s} << u"84 是金额吗？"_s << none;
        QTest::newRow("…a category books nothing")
            << QStringList{u"买了瓶84消毒液‖"_s, u"日用"_s} << u"84 是金额吗？"_s << none;
        // Once confirmed as the sum, 84 leaves the description, which becomes 买了瓶消毒液. In the row
        // where 12 is the sum it stays as part of the name.
        QTest::newRow("…a yes books it") << QStringList{u"买了瓶84消毒液‖"_s, u"日用"_s, u"是的"_s}
                                         << u"已记一笔支出：日用 ¥84.00（买了瓶消毒液，2026-12-14）"_s
                                         << QStringList{today + u"日用|84.00|支出|买了瓶消毒液"_s};
        // 不是 rules out 84 as the sum but keeps the item, so the question turns to what was spent.
        QTest::newRow("…a no asks the sum")
            << QStringList{u"买了瓶84消毒液‖"_s, u"不是"_s} << u"花了多少钱？"_s << none;
        // Two bare figures follow each other without a question about which is meant: the last one
        // is the sum, and 15 stays with the name in front of it.
        QTest::newRow("买了个iPhone 15 5999")
            << QStringList{u"买了个iPhone 15 5999‖5999"_s, u"数码"_s}
            << u"已记一笔支出：数码 ¥5999.00（买了个iPhone 15，2026-12-14）"_s
            << QStringList{today + u"数码|5999.00|支出|买了个iPhone 15"_s};
        QTest::newRow("买了个iPhone 15 花了5999")
            << QStringList{u"买了个iPhone 15 花了5999‖5999"_s} << u"这笔 ¥5999.00 记到哪个分类？…"_s << none;
        QTest::newRow("买了个iPhone 15 alone asks, a category books nothing")
            << QStringList{u"买了个iPhone 15‖"_s, u"数码"_s} << u"15 是金额吗？"_s << none;
        QTest::newRow("8848手机 alone asks") << QStringList{u"8848手机‖"_s} << u"8848 是金额吗？"_s << none;
        QTest::newRow("8848手机 3999") << QStringList{u"8848手机 3999‖3999"_s, u"数码"_s}
                                       << u"已记一笔支出：数码 ¥3999.00（8848手机，2026-12-14）"_s
                                       << QStringList{today + u"数码|3999.00|支出|8848手机"_s};
        // 腊月 is the last month of the lunar calendar, so the day falls on 2026-02-10, the latest
        // one before the service's day. 初五 without its month, two rows on, does not fix a day and
        // is asked about.
        QTest::newRow("腊月二十三 is the day it fell on")
            << QStringList{u"腊月二十三 买了糖瓜 30‖30"_s, u"餐饮"_s}
            << u"已记一笔支出：餐饮 ¥30.00（买了糖瓜，2026-02-10）"_s
            << QStringList{u"2026-02-10 00:00|餐饮|30.00|支出|买了糖瓜"_s};
        QTest::newRow("正月初五 is the day it fell on")
            << QStringList{u"正月初五 给孩子压岁钱 500‖500"_s} << u"这笔 ¥500.00 记到哪个分类？…"_s << none;
        QTest::newRow("初五 without its month asks the day")
            << QStringList{u"初五 给孩子压岁钱 500‖500"_s} << u"…是「初五」哪一天？"_s << none;
        // 本月 makes 初三 the third of the calendar month, 2026-12-03. In the next row 上个月初十 must not
        // be split at 月初, or the record would land on the first instead of 2026-11-10.
        QTest::newRow("本月初三 is the 3rd")
            << QStringList{u"本月初三 交了燃气费 150‖150"_s}
            << u"已记一笔支出：水电燃气 ¥150.00（交了燃气费，2026-12-03）"_s
            << QStringList{u"2026-12-03 00:00|水电燃气|150.00|支出|交了燃气费"_s};
        QTest::newRow("上个月初十") << QStringList{u"上个月初十 交了燃气费 150‖150"_s}
                                    << u"已记一笔支出：水电燃气 ¥150.00（交了燃气费，2026-11-10）"_s
                                    << QStringList{u"2026-11-10 00:00|水电燃气|150.00|支出|交了燃气费"_s};
        // Even without 号 the 5 belongs to the date, so 150 is the one sum left and nothing needs
        // asking.
        QTest::newRow("3月5 is a day") << QStringList{u"3月5 交了燃气费 150‖150"_s}
                                       << u"已记一笔支出：水电燃气 ¥150.00（交了燃气费，2026-03-05）"_s
                                       << QStringList{u"2026-03-05 00:00|水电燃气|150.00|支出|交了燃气费"_s};
        // 八角 is a spice but also reads as eight tenths of a yuan. Both readings carry a unit, so
        // the service asks; in the next row 5块 decides, and 八角 stays in the description.
        QTest::newRow("买了点八角 5块 asks which")
            << QStringList{u"买了点八角 5块‖5=5块"_s} << u"5块 和 八角，哪个是金额？"_s << none;
        QTest::newRow("…5 books it, 八角 stays a word")
            << QStringList{u"买了点八角 5块‖5=5块"_s, u"5块‖5=5块"_s, u"餐饮"_s}
            << u"已记一笔支出：餐饮 ¥5.00（买了点八角，2026-12-14）"_s
            << QStringList{today + u"餐饮|5.00|支出|买了点八角"_s};
        // An answer by its amount books once, and keeps no pointing word.
        QTest::newRow("那46是买手机壳 while 46 waits")
            << QStringList{u"买了个东西 46‖46"_s, u"那46是买手机壳‖46"_s, u"数码"_s}
            << u"已记一笔支出：数码 ¥46.00（买手机壳，2026-12-14）"_s
            << QStringList{today + u"数码|46.00|支出|买手机壳"_s};
        // Money sent to the caller.
        QTest::newRow("小李转账给我 150") << QStringList{u"小李转账给我 150‖150"_s}
                                          << u"已记一笔收入：红包 ¥150.00（小李转账给我，2026-12-14）"_s
                                          << QStringList{today + u"红包|150.00|收入|小李转账给我"_s};
        QTest::newRow("老板给我转了 500") << QStringList{u"老板给我转了 500‖500"_s, u"兼职"_s}
                                          << u"已记一笔收入：兼职 ¥500.00（老板给我转了，2026-12-14）"_s
                                          << QStringList{today + u"兼职|500.00|收入|老板给我转了"_s};
        // The receiver is 我妈, so the money goes out. The 我 in it must not be taken for the caller,
        // as it is in 转账给我.
        QTest::newRow("转给我妈 1000 is spent") << QStringList{u"转给我妈 1000‖1000"_s, u"家庭"_s}
                                                << u"已记一笔支出：家庭 ¥1000.00（转给我妈，2026-12-14）"_s
                                                << QStringList{today + u"家庭|1000.00|支出|转给我妈"_s};
        QTest::newRow("押金退回来了 300")
            << QStringList{u"押金退回来了 300‖300"_s} << u"已记一笔收入：押金退回 ¥300.00（…）"_s
            << QStringList{today + u"押金退回|300.00|收入|押金退回来了"_s};
        // Words read as something else stay out of descriptions.
        QTest::newRow("修鞋 百来块 asks, the sum books 修鞋")
            << QStringList{u"修鞋 百来块‖~百来块"_s, u"120‖120"_s, u"维修"_s}
            << u"已记一笔支出：维修 ¥120.00（修鞋，2026-12-14）"_s
            << QStringList{today + u"维修|120.00|支出|修鞋"_s};
        // Corrections by what was booked too much or too little, and in other orders.
        QTest::newRow("刚才那笔多记了10块")
            << QStringList{u"早餐 22‖22"_s, u"刚才那笔多记了10块‖10=10块"_s}
            << u"已把刚才那笔减去 ¥10.00，改成：支出 餐饮 ¥12.00（早餐，2026-12-14）"_s
            << QStringList{today + u"餐饮|12.00|支出|早餐"_s};
        // 少记了 adds to the record, so 22 and 3 make 25, while 多记了 in the row before subtracts, 22
        // less 10 being 12. The reply names the difference and the result, as the message gives
        // only the difference.
        QTest::newRow("早餐少记了3块")
            << QStringList{u"早餐 22‖22"_s, u"早餐少记了3块‖3=3块"_s}
            << u"已把「早餐」那笔加上 ¥3.00，改成：支出 餐饮 ¥25.00（早餐，2026-12-14）"_s
            << QStringList{today + u"餐饮|25.00|支出|早餐"_s};
        // 多记了 comes with 应该是10 here, so 10 is the new sum and not a difference. Subtracting it
        // would leave 2.
        QTest::newRow("早餐那笔多记了，应该是10")
            << QStringList{u"早餐 12‖12"_s, u"早餐那笔多记了，应该是10‖10"_s}
            << u"已把「早餐」那笔改成：支出 餐饮 ¥10.00（早餐，2026-12-14）"_s
            << QStringList{today + u"餐饮|10.00|支出|早餐"_s};
        QTest::newRow("改一下，刚才那个应该是45")
            << QStringList{u"打车 25‖25"_s, u"改一下，刚才那个应该是45‖45"_s}
            << u"已把刚才那笔改成：…¥45.00…"_s << QStringList{today + u"交通|45.00|支出|打车"_s};
        QTest::newRow("不对不对 是38")
            << QStringList{u"午饭 28‖28"_s, u"不对不对 是38‖38"_s} << u"已把刚才那笔改成：…¥38.00…"_s
            << QStringList{today + u"餐饮|38.00|支出|午饭"_s};
        // 买菜 45 was asked about last and is not stored, so 刚才那笔 means that item. The lunch, the
        // last record actually booked, stays.
        QTest::newRow("刚才那笔删了吧 drops the item just asked about")
            << QStringList{u"午饭 35‖35"_s, u"买菜 45‖45"_s, u"刚才那笔删了吧"_s}
            << u"好的，这笔 ¥45.00（买菜）不记了。"_s << QStringList{today + u"餐饮|35.00|支出|午饭"_s};
        // 取消了 is part of what happened and no order to drop the waiting clothes. The 30 is booked
        // with the whole phrase as its description.
        QTest::newRow("a cancel inside other words is none")
            << QStringList{u"衣服 200‖200"_s, u"取消了视频会员自动续费，又扣了30‖30"_s}
            << u"已记一笔支出：娱乐 ¥30.00（…）\n还有 ¥200.00（衣服）待确认，记到哪个分类？"_s
            << QStringList{today + u"娱乐|30.00|支出|取消了视频会员自动续费，又扣了"_s};
        // 打车 gives the waiting 46 its category, and the description of the first message stays. In
        // 那46是买手机壳 above, the answer brings words of its own that replace 买了个东西.
        QTest::newRow("46那个是打车 while 46 waits")
            << QStringList{u"买了个东西 46‖46"_s, u"46那个是打车‖46"_s}
            << u"已记一笔支出：交通 ¥46.00（买了个东西，2026-12-14）"_s
            << QStringList{today + u"交通|46.00|支出|买了个东西"_s};
        QTest::newRow("小米14 3999") << QStringList{u"买了台小米14 3999‖3999"_s}
                                     << u"这笔 ¥3999.00 记到哪个分类？…"_s << none;
        // The figure after 工号 is a label, so 300 is the sum. 挂号 in the next row ends in the same
        // character, but there the 35 is the fee and is booked.
        QTest::newRow("工号1234 labels")
            << QStringList{u"工号1234 报销了 300‖300"_s}
            << u"已记一笔收入：返现/报销 ¥300.00（工号1234 报销了，2026-12-14）"_s
            << QStringList{today + u"返现/报销|300.00|收入|工号1234 报销了"_s};
        QTest::newRow("挂号35 is a fee")
            << QStringList{u"医院挂号35‖35"_s} << u"已记一笔支出：医疗 ¥35.00（医院挂号，2026-12-14）"_s
            << QStringList{today + u"医疗|35.00|支出|医院挂号"_s};
        QTest::newRow("把35改成53") << QStringList{u"午饭 35‖35"_s, u"把35改成53‖35;53"_s}
                                    << u"已把 ¥35.00 那笔改成：支出 餐饮 ¥53.00（午饭，2026-12-14）"_s
                                    << QStringList{today + u"餐饮|53.00|支出|午饭"_s};
        QTest::newRow("删除上一条") << QStringList{u"午饭 35‖35"_s, u"删除上一条‖"_s}
                                    << u"已删除刚才那笔：支出 餐饮 ¥35.00（午饭，2026-12-14）"_s << none;
        // Of the three figures, 200 and 30 state the discount and 实付 marks what was paid. Those
        // two stay in the description, and the list after ‖ names the 170 alone.
        QTest::newRow("满200减30 实付170: the sum paid")
            << QStringList{u"满200减30 实付170 买了双鞋‖170"_s, u"服饰"_s}
            << u"已记一笔支出：服饰 ¥170.00（…）"_s
            << QStringList{today + u"服饰|170.00|支出|满200减30 实付 买了双鞋"_s};
        QTest::newRow("衣服退了 199 comes in")
            << QStringList{u"那件衣服退了 199‖199"_s, u"返现/报销"_s}
            << u"已记一笔收入：返现/报销 ¥199.00（那件衣服退了，2026-12-14）"_s
            << QStringList{today + u"返现/报销|199.00|收入|那件衣服退了"_s};
        // The new sum stands before the words about the mistake. 68 alone would be an item of its
        // own, so the second half decides how the message is read.
        QTest::newRow("68，刚才打错了: the sum before the mistake")
            << QStringList{u"交了电费 86‖86"_s, u"68，刚才打错了‖68"_s} << u"已把刚才那笔改成：…¥68.00…"_s
            << QStringList{electricity.arg(u"68.00"_s)};
        QTest::newRow("价格是68不是86")
            << QStringList{u"交了电费 86‖86"_s, u"价格是68不是86‖68;86"_s}
            << u"已把 ¥86.00 那笔改成：…¥68.00…"_s << QStringList{electricity.arg(u"68.00"_s)};
        QTest::newRow("9.9包邮") << QStringList{u"买了个手机壳 9.9包邮‖9.9"_s, u"数码"_s}
                                 << u"已记一笔支出：数码 ¥9.90（买了个手机壳 包邮，2026-12-14）"_s
                                 << QStringList{today + u"数码|9.90|支出|买了个手机壳 包邮"_s};
        // 斤 and 两 are weights, so neither the 2 nor the 5 is a sum and the 45 is taken. 二两茶叶 in
        // the table above leads to a question instead.
        QTest::newRow("2斤5两 weighs") << QStringList{u"买了2斤5两猪肉 45‖45"_s, u"餐饮"_s}
                                       << u"已记一笔支出：餐饮 ¥45.00（买了2斤5两猪肉，2026-12-14）"_s
                                       << QStringList{today + u"餐饮|45.00|支出|买了2斤5两猪肉"_s};
        QTest::newRow("腊八 asks its day")
            << QStringList{u"腊八 喝了粥 15‖15"_s} << u"这笔 ¥15.00（喝了粥）是「腊八」哪一天？"_s << none;
        // 给的 is read by who gives: from 女儿 the money comes in, while 我给的 in the next row is money
        // spent.
        QTest::newRow("女儿给的 comes in")
            << QStringList{u"女儿给的生活费 1000‖1000"_s, u"继承/赠与"_s}
            << u"已记一笔收入：继承/赠与 ¥1000.00（女儿给的生活费，2026-12-14）"_s
            << QStringList{today + u"继承/赠与|1000.00|收入|女儿给的生活费"_s};
        QTest::newRow("我给的 is spent") << QStringList{u"我给的小费 20‖20"_s, u"餐饮"_s}
                                         << u"已记一笔支出：餐饮 ¥20.00（我给的小费，2026-12-14）"_s
                                         << QStringList{today + u"餐饮|20.00|支出|我给的小费"_s};
        QTest::newRow("刚打车 30") << QStringList{u"刚打车 30‖30"_s}
                                   << u"已记一笔支出：交通 ¥30.00（打车，2026-12-14）"_s
                                   << QStringList{today + u"交通|30.00|支出|打车"_s};
    }
    void readsTheWholeMessage() { checkConversation(); }

    // What is unknown is asked, never written: a message that points back at a record booked in this
    // conversation never adds one beside it, an answer fills only what was asked, and a figure said
    // to be no money is never booked. The service's day is Monday 2026-12-14.
    void theUnknownIsAsked_data() {
        conversationColumns();
        const QStringList none;
        const QString today = u"2026-12-14 00:00|"_s;
        // The same word with another sum may be a correction or a second purchase. The service
        // changes nothing and asks, and the next two rows take one way each.
        QTest::newRow("its words with a new sum ask") << QStringList{u"奶茶 18‖18"_s, u"奶茶 16‖16"_s}
                                                      << u"是把「奶茶」那笔改成 ¥16.00，还是另记一笔？"_s
                                                      << QStringList{today + u"餐饮|18.00|支出|奶茶"_s};
        QTest::newRow("…改 changes that record")
            << QStringList{u"奶茶 18‖18"_s, u"奶茶 16‖16"_s, u"改"_s}
            << u"已把「奶茶」那笔改成：支出 餐饮 ¥16.00（奶茶，2026-12-14）"_s
            << QStringList{today + u"餐饮|16.00|支出|奶茶"_s};
        // The new item is booked beside the first, which keeps its 18. The bare ‖ is there for the
        // 一 in the answer.
        QTest::newRow("…另记一笔 books it beside")
            << QStringList{u"奶茶 18‖18"_s, u"奶茶 16‖16"_s, u"另记一笔‖"_s}
            << u"已记一笔支出：餐饮 ¥16.00（奶茶，2026-12-14）"_s
            << QStringList{today + u"餐饮|18.00|支出|奶茶"_s, today + u"餐饮|16.00|支出|奶茶"_s};
        // 其实是 settles the doubt of the rows above, so the record is changed without a question.
        QTest::newRow("奶茶其实是16 changes it")
            << QStringList{u"奶茶 18‖18"_s, u"奶茶其实是16‖16"_s} << u"已把「奶茶」那笔改成：…¥16.00…"_s
            << QStringList{today + u"餐饮|16.00|支出|奶茶"_s};
        // The 46 is already booked, so pointing at it changes the description of that record. Its
        // sum and category stay, and no second 46 appears.
        QTest::newRow("那46是买手机壳 after the 46 was booked")
            << QStringList{u"买了个东西 46‖46"_s, u"数码"_s, u"那46是买手机壳‖46"_s}
            << u"已把 ¥46.00 那笔改成：支出 数码 ¥46.00（买手机壳，2026-12-14）"_s
            << QStringList{today + u"数码|46.00|支出|买手机壳"_s};
        // The first 23 replaces the rough 二十多 and books the taxi. That closes the item, so the
        // second 23 is a new sum without words and is asked about.
        QTest::newRow("打车那个是23 answers the rough 打车 once")
            << QStringList{u"打车 二十多‖~二十多"_s, u"打车那个是23‖23"_s, u"23‖23"_s}
            << u"这笔 ¥23.00 记到哪个分类？…"_s << QStringList{today + u"交通|23.00|支出|打车"_s};
        // Saying what 12306 is rules it out as the sum. 553 is the one figure left and is booked
        // without another question.
        QTest::newRow("12306是网站 books 553, never 12306")
            << QStringList{u"12306买了张火车票 553‖553"_s, u"12306是网站‖"_s}
            << u"已记一笔支出：交通 ¥553.00（12306买了张火车票，2026-12-14）"_s
            << QStringList{today + u"交通|553.00|支出|12306买了张火车票"_s};
        // With 84 ruled out no sum is left, so the category alone cannot complete the item, and
        // the service asks what was spent.
        QTest::newRow("84是牌子, then a category, books nothing")
            << QStringList{u"买了瓶84消毒液‖"_s, u"84是牌子‖"_s, u"日用"_s} << u"花了多少钱？"_s << none;
        // The correction comes within one message, before anything is stored, so a single record
        // of 45 is written. The list after ‖ leaves out the 35 that was taken back.
        QTest::newRow("打车35，不对，是45 books 45")
            << QStringList{u"打车35，不对，是45‖45"_s} << u"已记一笔支出：交通 ¥45.00（打车，2026-12-14）"_s
            << QStringList{today + u"交通|45.00|支出|打车"_s};
        // One character is enough to name an item: the 200 is dropped, and 医疗 goes to the 药 of
        // 300. In the next row the items have no words, so 烟 matches nothing and both stay.
        QTest::newRow("a one-character name drops its own item")
            << QStringList{u"烟 200，药 300‖200;300"_s, u"烟不要了"_s, u"医疗"_s}
            << u"已记一笔支出：医疗 ¥300.00（药，2026-12-14）"_s
            << QStringList{today + u"医疗|300.00|支出|药"_s};
        QTest::newRow("a one-character name of no item drops nothing")
            << QStringList{u"200，300‖200;300"_s, u"烟不要了"_s}
            << u"待确认的账里没有「烟」，什么都没有取消。…"_s << none;
        // 1502 belongs to the address A座1502, so it is not offered as a second candidate for the
        // sum, and the only question is the category.
        QTest::newRow("an address is no sum")
            << QStringList{u"住了A座1502 房费 380‖380"_s} << u"这笔 ¥380.00 记到哪个分类？…"_s << none;
        // 交了房租 alone would be an expense of the caller, but the one who pays is 房客, so it is
        // income under 租金.
        QTest::newRow("money a tenant pays comes in")
            << QStringList{u"房客交了房租 2500‖2500"_s}
            << u"已记一笔收入：租金 ¥2500.00（房客交了房租，2026-12-14）"_s
            << QStringList{today + u"租金|2500.00|收入|房客交了房租"_s};
    }
    void theUnknownIsAsked() { checkConversation(); }

    // The records a conversation booked are those of the replies it holds: the same words with a new
    // sum in a conversation without them are a record of their own.
    void aRestatementIsOfThisConversation() {
        // The second request does not contain the first reply. It therefore has no 奶茶 to point
        // back to and books a second record, where the conversation with the reply in it leads to
        // the question in the table above.
        QCOMPARE(say(u"奶茶 18‖18"_s).code(), 1000);
        const ServiceReply other = chat({u"奶茶 16‖16"_s});
        QCOMPARE(json::text(other.data(), "reply"), u"已记一笔支出：餐饮 ¥16.00（奶茶，2026-12-14）"_s);
        QCOMPARE(records().size(), 2);
    }

    // By category in other words: the table and the pie.
    void byCategoryInOtherWords_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("每类各花了多少") << u"上个月每类各花了多少"_s;
        QTest::newRow("钱主要花哪了") << u"上个月钱主要花哪了"_s;
        QTest::newRow("花在哪些地方") << u"上个月的钱都花在哪了？"_s;
    }
    void byCategoryInOtherWords() {
        QFETCH(QString, text);
        // The December record must stay out of 上个月. What remains is 30 and 10, which gives 40.00
        // from two records in two categories.
        addRecord(u"2026-11-03"_s, u"餐饮"_s, "30");
        addRecord(u"2026-11-04"_s, u"交通"_s, "10");
        addRecord(u"2026-12-01"_s, u"餐饮"_s, "99");
        const ServiceReply r = say(text);
        QCOMPARE(json::text(r.data(), "reply"), u"上个月支出 ¥40.00，共 2 笔，分 2 类。"_s);
        QCOMPARE(r.data().at("blocks").size(), size_t(2));
        QCOMPARE(json::text(r.data().at("blocks")[1], "chart_type"), u"pie"_s);
    }

    // Messages as people type them: typos, emoji, everyday words.
    void asPeopleType_data() {
        conversationColumns();
        const QString today = u"2026-12-14 00:00|"_s;
        QTest::newRow("emoji and 块")
            << QStringList{u"早饭🍞 十二块‖12=十二块"_s} << u"已记一笔支出：餐饮 ¥12.00（早饭，2026-12-14）"_s
            << QStringList{today + u"餐饮|12.00|支出|早饭"_s};
        QTest::newRow("昨儿个") << QStringList{u"昨儿个打车28‖28"_s}
                                << u"已记一笔支出：交通 ¥28.00（打车，2026-12-13）"_s
                                << QStringList{u"2026-12-13 00:00|交通|28.00|支出|打车"_s};
        QTest::newRow("前儿, 五十几 asks")
            << QStringList{u"前儿买菜花了五十几‖~五十几"_s} << u"「五十几」具体是多少钱？"_s << QStringList{};
        QTest::newRow("大前天 and a decimal")
            << QStringList{u"大前天 滴滴 23.5‖23.5"_s} << u"已记一笔支出：交通 ¥23.50（滴滴，2026-12-11）"_s
            << QStringList{u"2026-12-11 00:00|交通|23.50|支出|滴滴"_s};
        // 午反 is one character away from 午饭, but the service does not guess; words without a known
        // category lead to the question.
        QTest::newRow("a typo asks its category")
            << QStringList{u"午反 35‖35"_s} << u"这笔 ¥35.00 记到哪个分类？…"_s << QStringList{};
        QTest::newRow("full width, blanks and an emoji") << QStringList{u"今天午饭 ３５ 块 😋‖35=35 块"_s}
                                                         << u"已记一笔支出：餐饮 ¥35.00（午饭，2026-12-14）"_s
                                                         << QStringList{today + u"餐饮|35.00|支出|午饭"_s};
        QTest::newRow("a count and a price")
            << QStringList{u"咖啡2杯 38‖38"_s} << u"已记一笔支出：餐饮 ¥38.00（咖啡2杯，2026-12-14）"_s
            << QStringList{today + u"餐饮|38.00|支出|咖啡2杯"_s};
        // The day word, 花了 and the sum are taken out, and what is left, hhh and 又 included, stays
        // in the description.
        QTest::newRow("talk around it")
            << QStringList{u"hhh 今天奶茶又花了18‖18"_s} << u"已记一笔支出：餐饮 ¥18.00（…）"_s
            << QStringList{today + u"餐饮|18.00|支出|hhh 奶茶又"_s};
        // 和 separates two items here because each has its own sum, and it appears in neither
        // description.
        QTest::newRow("和 between numerals")
            << QStringList{u"外卖三十五和奶茶十五‖35=三十五;15=十五"_s}
            << u"已记一笔支出：餐饮 ¥35.00（外卖，2026-12-14）\n…"_s
            << QStringList{today + u"餐饮|35.00|支出|外卖"_s, today + u"餐饮|15.00|支出|奶茶"_s};
        QTest::newRow("1.5w 工资到账")
            << QStringList{u"工资到账了 1.5w！！‖15000=1.5w"_s} << u"已记一笔收入：工资 ¥15000.00（…）"_s
            << QStringList{today + u"工资|15000.00|收入|工资到账了"_s};
        QTest::newRow("房租3k") << QStringList{u"房租3k‖3000=3k"_s}
                                << u"已记一笔支出：房租 ¥3000.00（房租，2026-12-14）"_s
                                << QStringList{today + u"房租|3000.00|支出|房租"_s};
        QTest::newRow("七八块 asks") << QStringList{u"公交七八块吧‖~七八块"_s}
                                     << u"「七八块」具体是多少钱？"_s << QStringList{};
        QTest::newRow("退押金 is income") << QStringList{u"退押金 1000‖1000"_s}
                                          << u"已记一笔收入：押金退回 ¥1000.00（退押金，2026-12-14）"_s
                                          << QStringList{today + u"押金退回|1000.00|收入|退押金"_s};
        QTest::newRow("红包收了") << QStringList{u"红包收了200‖200"_s}
                                  << u"已记一笔收入：红包 ¥200.00（红包收了，2026-12-14）"_s
                                  << QStringList{today + u"红包|200.00|收入|红包收了"_s};
        // 收入 settles the direction but is no category, so the question comes again, now with
        // income categories starting at 工资.
        QTest::newRow("收入 alone to a category question asks an income category")
            << QStringList{u"300‖300"_s, u"收入"_s} << u"这笔 ¥300.00 记到哪个分类？比如：工资、…"_s
            << QStringList{};
        QTest::newRow("明天的 to an amount question")
            << QStringList{u"打车"_s, u"明天的 15‖15"_s}
            << u"暂不支持记录未来日期的账单，请在发生当天或之后再记。这次没有记：¥15.00。\n还有「打车」待确认，花了多少钱？"_s
            << QStringList{};
        QTest::newRow("看病 and 买药")
            << QStringList{u"看病 三百五 还有 买药 八十‖350=三百五;80=八十"_s}
            << u"已记一笔支出：医疗 ¥350.00（看病，2026-12-14）\n…"_s
            << QStringList{today + u"医疗|350.00|支出|看病"_s, today + u"医疗|80.00|支出|买药"_s};
        // 去年 fixes the year, so the date is 2025-03-05 and not the 5 March of the service's own
        // year.
        QTest::newRow("去年 with a month and day")
            << QStringList{u"去年3月5号 体检 680‖680"_s}
            << u"已记一笔支出：医疗 ¥680.00（体检，2025-03-05）"_s
            << QStringList{u"2025-03-05 00:00|医疗|680.00|支出|体检"_s};
    }
    void asPeopleType() { checkConversation(); }

    void textItCannotReadWritesNothing() {
        // The reply is compared in full here, since the table of waiting items shortens it to its
        // first sentence. The four samples in it show both booking and asking.
        const ServiceReply r = say(u"今天天气不错"_s);
        QCOMPARE(
            json::text(r.data(), "reply"),
            u"没看懂这句话。可以这样说：「昨天午饭 35」「上周五打车 28.5 元」「这个月花了多少」「上个月各类支出占比」"_s);
        QVERIFY(r.data().at("written_records").empty());
        QVERIFY(records().isEmpty());
    }

    void keepsAtMost200UnacknowledgedReplies() {
        // arg fills both places of %1, so each message has its own number, is no repeat of another
        // and names that number as its amount after ‖.
        for (int i = 0; i < 202; ++i) QCOMPARE(chat({u"你好 %1‖%1"_s.arg(i)}).code(), 1000);
        QCOMPARE(service_->db()
                     .value(u"SELECT COUNT(*) FROM ai_pending_messages WHERE acked_at IS NULL"_s)
                     .toInt(),
                 200);
        // Ids start at 1 in the fresh database, so a smallest id of 3 shows that the two oldest of
        // the 202 replies were removed, not the newest.
        QCOMPARE(service_->db().value(u"SELECT MIN(id) FROM ai_pending_messages"_s).toInt(), 3);
    }

    void pendingRepliesAndTheirAcknowledgement() {
        const ServiceReply booked = say(u"午饭 35‖35"_s);
        const ServiceReply question = say(u"这个月各类支出占比"_s);
        // This helper and the next send the first user's phone whatever token is passed, which
        // lets a call below pair that phone with another user's token.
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
        // A reference into listed that is still read after the acknowledgements below, so listed
        // must not be reassigned to a later answer in between.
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
        // Here phone and token belong together, and only the id is of another user's reply. The
        // answer is 4001, the same as for an id that does not exist, so it does not tell the two
        // cases apart.
        Json b = Json::object();
        b["phone"] = json::str(other.phone);
        b["id"] = messages[1].at("id");
        QCOMPARE(service_->post(u"/mosstally/ai/pending_messages/ack"_s, b, other.token).code(), 4001);
        QCOMPARE(ack(Json(999999), user_.token).code(), 4001);
        // An id sent as text is a malformed request with status 400, and the next call has the
        // wrong token for its phone and gets 403. The last count shows that none of the refused
        // calls acknowledged the remaining reply.
        QCOMPARE(ack(Json("1"), user_.token).status, 400);
        QCOMPARE(ack(first, other.token).status, 403);
        QCOMPARE(pending(user_.token).data().at("messages").size(), size_t(1));
    }

    void summarizes() {
        Json b = Json::object();
        b["phone"] = json::str(user_.phone);
        // Sent to the route directly and not through chat, so the lines carry no ‖ list although
        // they name sums.
        b["messages"] =
            conversation({u"昨天午饭 35，晚上和朋友吃火锅花了二百块钱"_s,
                          u"A:已记一笔支出：餐饮 ¥35.00（午饭，2026-12-13）"_s, u"这个月花了多少"_s});
        const ServiceReply r = service_->post(u"/mosstally/ai/summarize"_s, b, user_.token);
        QCOMPARE(r.code(), 1000);
        // The first message is cut after 20 characters and closed with …, while the second has 7
        // and is quoted whole. One booking is counted although two sums were said, as the
        // assistant's line reports only the lunch as booked.
        QCOMPARE(
            json::text(r.data(), "summary"),
            u"此前共有 2 条用户消息、1 条助手回复，记账 1 笔。用户先说了：「昨天午饭 35，晚上和朋友吃火锅花了二百…」「这个月花了多少」。"_s);
        // An empty conversation is refused with 2003, the same code the chat route gives for it.
        b["messages"] = Json::array();
        QCOMPARE(service_->post(u"/mosstally/ai/summarize"_s, b, user_.token).code(), 2003);
    }
};

MOSS_TEST(TestAiChatRoutes, unit)
#include "test_ai_chat_routes.moc"
