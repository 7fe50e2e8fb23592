/*
 * Talks to a real local service through the chat client and checks its replies against the record
 * list, the statistics route and the database itself. The service runs with --test-ai-hold, so a
 * chat reply needs a release before it is delivered; say() grants one and then sends. Accounts,
 * ledgers and the share are prepared once in initTestCase, with SQL run while the service is
 * stopped. The tests share that database, so they look for amounts of their own or compare counts
 * before and after, while each test gets a new client.
 */
#include "ai_chat_e2e_client.h"
#include "base/json_util.h"
#include "base/money.h"
#include "core/ledger/ledger_type_store.h"
#include "support/await_task.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {
const QString kAiChatE2ePhone = u"13600000097"_s;
// Owns the ledger that is shared read-only with the first account.
const QString kOwner = u"13600000098"_s;
}  // namespace

// The assistant's conversation against the local service: what it books shows in the record list,
// its answers equal the statistics routes, a question round books once, a repeat books once, the
// business ledger's records get their drafts and a read-only share books nothing. Every reply is
// held by the service until the test frees it.
class TestAiChatE2e : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    std::optional<AiChatE2eClient> client_;
    // Issued before the restart in initTestCase and used after it, so the session has to outlive
    // the service process.
    QString token_;
    // Ledger of kOwner that aReadOnlyShareBooksNothing switches to.
    qint64 shared_ = 0;

    LoginManager& login() { return AppContext::instance().loginManager(); }
    static QString day(QDate d) { return d.toString(Qt::ISODate); }
    // Lets `count` held replies go. A release may come before its reply exists, as in say(), and
    // is then used by the next one.
    void releaseNext(int count = 1) {
        QCOMPARE(
            awaitTask(service_.post(u"/mosstally/test/ai/release"_s, jsonObject({{"count", count}}))).code(),
            1000);
    }
    // Sends one message and returns the assistant's answer. When the last message is not the
    // assistant's, the result is empty, so a failed send cannot be mistaken for a reply by
    // comparing the user's own words.
    QString say(const QString& text) {
        releaseNext();
        awaitTask(client_->chat->sendUserMessage(text));
        const AiChatMessage& last = client_->chat->messages().last();
        return last.role == u"assistant" ? last.content : QString();
    }
    int count(const QString& sql, const QVariantList& binds = {}) const {
        return service_.queryValue(sql, binds).toInt();
    }
    // Reads records through the service's own route, as a client would, rather than from the
    // tables. `query` is the part after the question mark, such as date=2026-03-09&ledger=私人.
    Json list(const QString& query) {
        return awaitTask(service_.get(u"/mosstally/record/list/%1?%2"_s.arg(kAiChatE2ePhone, query), token_))
            .data();
    }

private slots:
    // The order matters: the first start and the sign-ins give both accounts their ledgers, the
    // SQL needs the service stopped, and the second start serves the prepared data.
    void initTestCase() {
        QVERIFY2(awaitTask(service_.start({.arguments = {u"--test-ai-hold"_s}})),
                 qPrintable(service_.output()));
        token_ = service_.signIn(kAiChatE2ePhone);
        QVERIFY(!service_.signIn(kOwner).isEmpty());
        QVERIFY(!token_.isEmpty());
        awaitTask(service_.stop());
        const qint64 business = service_.ledgerIdOf(kAiChatE2ePhone, u"个体户"_s);
        // Bookkeeping has to be enabled for the business ledger before a record there can get a
        // draft voucher.
        QVERIFY(service_.execWhileStopped(
            u"INSERT INTO acct_profiles (ledger_id, book_type, enabled) VALUES (?, 'FULL', 1)"_s,
            {business}));
        // Maps the one category that aBusinessRecordGetsItsDraft books to its pair of subjects.
        QVERIFY(service_.execWhileStopped(
            u"INSERT INTO acct_category_maps (ledger_id, position, category, is_expense, subject_code, "
            "counter_subject_code) VALUES (?, 0, '商品采购', 1, '504', '101')"_s,
            {business}));
        shared_ = service_.ledgerIdOf(kOwner, u"个体户"_s);
        // Both accounts have a ledger called 个体户; the new name tells the shared one from the
        // account's own.
        QVERIFY(service_.execWhileStopped(u"UPDATE ledgers SET name = '家店' WHERE id = ?"_s, {shared_}));
        // The share refers to users by id, so the SELECT finds the id by phone. An unknown phone
        // would insert no row.
        QVERIFY(
            service_.execWhileStopped(u"INSERT INTO ledger_shares (ledger_id, target_user_id, permission, "
                                      u"created_at) SELECT ?, id, 'read', "
                                      "'2026-01-01 00:00:00' FROM users WHERE phone = ?"_s,
                                      {shared_, kAiChatE2ePhone}));
        QVERIFY2(awaitTask(service_.start({.arguments = {u"--test-ai-hold"_s}})),
                 qPrintable(service_.output()));
    }
    void init() { client_.emplace(service_, kAiChatE2ePhone, token_); }
    void cleanup() { client_.reset(); }
    void cleanupTestCase() { awaitTask(service_.stop()); }

    // A day word in the message sets the record's date. The single row expected holds because no
    // earlier test books on that day in this ledger.
    void bookedRecordsShowInTheRecordList() {
        const QDate yesterday = QDate::currentDate().addDays(-1);
        QCOMPARE(say(u"昨天午饭 35"_s), u"已记一笔支出：餐饮 ¥35.00（午饭，%1）"_s.arg(day(yesterday)));
        const Json rows = list(u"date=%1&ledger=私人"_s.arg(day(yesterday)));
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(json::text(rows[0], "category"), u"餐饮"_s);
        QCOMPARE(rows[0].at("amount"), Json(35));
        QCOMPARE(rows[0].at("is_posted"), Json(true));
    }

    // The expected figures are worked out from the routes, not written down, since the ledger
    // already holds records of other tests. On the first of a month, yesterday's 35.00 falls into
    // the previous month and the sums move with it.
    void answersEqualTheStatistics() {
        const QDate today = QDate::currentDate();
        const QDate first(today.year(), today.month(), 1);
        // Makes sure the month has at least one expense.
        say(u"今天咖啡 18.8"_s);
        Money sum;
        int n = 0;
        const ServiceReply month =
            awaitTask(service_.get(u"/mosstally/record/list/%1?start=%2&end=%3&ledger=私人"_s.arg(
                                       kAiChatE2ePhone, day(first), day(today)),
                                   token_));
        for (const Json& row : month.data()) {
            // Income rows are left out, as the question asks for spending. With 35 from yesterday
            // and 18.8 from today, both in this month, the answer must read ¥53.80 and 2 笔.
            if (row.at("is_expense") == Json(true)) {
                sum += *Money::fromJson(row.at("amount"));
                ++n;
            }
        }
        QCOMPARE(say(u"这个月花了多少"_s), u"这个月总支出 ¥%1，共 %2 笔。"_s.arg(formatFixed(sum, 2)).arg(n));

        // If today is 2026-03-14, `first` is 2026-03-01, this is 2026-02-01, and first.addDays(-1)
        // below gives 2026-02-28 as the end of the range.
        const QDate lastMonth = first.addMonths(-1);
        say(u"上个月15号 打车 20，午饭 30.5，超市 12.25"_s);
        // say() returns only the text; the blocks are needed here, so the release and the send are
        // done by hand.
        releaseNext();
        awaitTask(client_->chat->sendUserMessage(u"上个月各类支出占比"_s));
        const AiChatMessage& answer = client_->chat->messages().last();
        QCOMPARE(answer.blocks.size(), 2);
        const auto* pie = std::get_if<AiChartBlock>(&answer.blocks.at(1));
        QVERIFY(pie);
        const ServiceReply statsReply = awaitTask(service_.get(
            u"/mosstally/record/stats/category/%1?type=expense&start=%2&end=%3&ledger=私人"_s.arg(
                kAiChatE2ePhone, day(lastMonth), day(first.addDays(-1))),
            token_));
        const Json& stats = statsReply.data();
        // With the sizes equal, the loop can index both sides. It also demands the same order of
        // categories.
        QCOMPARE(qsizetype(stats.size()), pie->slices.size());
        for (qsizetype i = 0; i < pie->slices.size(); ++i) {
            QCOMPARE(pie->slices.at(i).name, json::text(stats[i], "category"));
            // A slice carries a double and the route an exact amount, so both are brought to
            // Money, the route's total rounded to cents, before they are compared.
            QCOMPARE(*Money::fromDouble(pie->slices.at(i).value),
                     Money::fromJson(stats[i].at("total"))->roundedToCents());
        }
    }

    // Each item of a split message keeps its own time and only its own words; a question's words
    // name its category; a day ahead books nothing.
    void eachItemItsTimeAndWords() {
        const QDate today = QDate::currentDate();
        QVERIFY(say(u"下午5点半打车回家28，晚上10点夜宵45"_s)
                    .startsWith(u"已记一笔支出：交通 ¥28.00（打车回家"_s));
        QStringList booked;
        // Today's list may hold other records, such as the coffee of 18.8, so only the two amounts
        // of this message are picked.
        for (const Json& row : list(u"date=%1&ledger=私人"_s.arg(day(today)))) {
            const Money amount = *Money::fromJson(row.at("amount"));
            if (amount == Money::fromYuan(28) || amount == Money::fromYuan(45))
                booked.append(json::text(row, "record_time") + u' ' + json::text(row, "category") + u' ' +
                              json::text(row, "description"));
        }
        // The order of the list is not under test; sorting puts 17:30 before 22:00.
        booked.sort();
        QCOMPARE(booked, (QStringList{u"17:30 交通 打车回家"_s, u"22:00 餐饮 夜宵"_s}));
        // The word 打车 selects 交通, and only today counts: the 20 booked for last month is not in
        // the sum.
        QCOMPARE(say(u"今天打车花了多少？"_s), u"今天交通支出 ¥28.00，共 1 笔。"_s);
        // The refusal must name what was left out and add no record of any kind, hence the count
        // over the whole table.
        const int before = count(u"SELECT COUNT(*) FROM records"_s);
        QCOMPARE(say(u"明天交房租3000"_s),
                 u"暂不支持记录未来日期的账单，请在发生当天或之后再记。这次没有记：¥3000.00（交房租）。"_s);
        QCOMPARE(count(u"SELECT COUNT(*) FROM records"_s), before);
    }

    // An amount alone makes the service ask for the category, and the next message completes the
    // record. Amounts are stored in millionths, so 48 yuan is 48000000.
    void aQuestionRoundBooksOnceAndUndoDeletes() {
        const int before = count(u"SELECT COUNT(*) FROM records WHERE amount_micros = 48000000"_s);
        QVERIFY(say(u"48"_s).startsWith(u"这笔 ¥48.00 记到哪个分类？"_s));
        QVERIFY(say(u"交通"_s).startsWith(u"已记一笔支出：交通 ¥48.00"_s));
        QCOMPARE(count(u"SELECT COUNT(*) FROM records WHERE amount_micros = 48000000"_s), before + 1);
        // Asked again, the category alone is a new record that lacks its amount.
        QCOMPARE(say(u"交通"_s), u"花了多少钱？"_s);
        // Dropping the unfinished record leaves the booked one alone.
        QCOMPARE(say(u"算了"_s), u"好的，这笔「交通」不记了。"_s);
        QCOMPARE(count(u"SELECT COUNT(*) FROM records WHERE amount_micros = 48000000"_s), before + 1);
        // Undo reaches back to the last record really booked, past the one that was dropped in
        // between.
        QVERIFY(say(u"撤销"_s).startsWith(u"已删除刚才那笔：支出 交通 ¥48.00"_s));
        QCOMPARE(count(u"SELECT COUNT(*) FROM records WHERE amount_micros = 48000000"_s), before);
    }

    // Posts one body twice, as a client does when it retries. Nothing in the body tells the sends
    // apart, so the service has to recognise the repeat and answer with the stored reply.
    void theSameRequestTwiceBooksOnce() {
        Json body = jsonObject({{"phone", json::str(kAiChatE2ePhone)},
                                {"messages", Json::array({{{"role", "user"}, {"content", "奶茶 16"}}})},
                                {"source", "ai"},
                                {"ledger", "私人"},
                                {"ledger_type", "personal"}});
        // The reply is stored, with its record, before it is sent: the first request waits on the
        // gate with its record written.
        auto first = service_.post(u"/mosstally/ai/chat"_s, body, token_);
        QTRY_COMPARE(count(u"SELECT COUNT(*) FROM records WHERE amount_micros = 16000000"_s), 1);
        // One release for the reply that is waiting and one for the repeat.
        releaseNext(2);
        const ServiceReply one = awaitTask(std::move(first));
        const ServiceReply two = awaitTask(service_.post(u"/mosstally/ai/chat"_s, body, token_));
        // The same id and the same written records show that the second answer is the first one
        // again, not a new booking.
        QCOMPARE(two.data().at("pending_message_id"), one.data().at("pending_message_id"));
        QCOMPARE(two.data().at("written_records"), one.data().at("written_records"));
        QCOMPARE(count(u"SELECT COUNT(*) FROM records WHERE amount_micros = 16000000"_s), 1);
    }

    void aReplyWhileAwayComesFromThePendingList() {
        const auto pending = [this] {
            return awaitTask(service_.post(u"/mosstally/ai/pending_messages"_s,
                                           jsonObject({{"phone", json::str(kAiChatE2ePhone)}}), token_))
                .data()
                .at("messages");
        };
        // Replies that earlier tests never acknowledged, such as those posted without a client,
        // would otherwise be fetched below as well.
        for (const Json& m : pending())
            awaitTask(service_.post(u"/mosstally/ai/pending_messages/ack"_s,
                                    jsonObject({{"phone", json::str(kAiChatE2ePhone)}, {"id", m.at("id")}}),
                                    token_));
        QVERIFY(pending().empty());
        // The reply is held by the service; the tab closes before it arrives.
        auto task = client_->chat->sendUserMessage(u"奶茶 9"_s);
        // The record proves that the service has taken the request; closing the tab sooner could
        // test a message that was never sent.
        QTRY_COMPARE(count(u"SELECT COUNT(*) FROM records WHERE amount_micros = 9000000"_s), 1);
        client_->chat.reset();
        releaseNext();
        // The task must still end although its conversation was destroyed while it waited.
        awaitTask(std::move(task));
        // A new tab shows it once from the pending list and acknowledges it.
        client_->chat = std::make_unique<AiConversation>(login());
        QVERIFY(awaitTask(client_->chat->fetchPendingAiMessages()));
        QCOMPARE(client_->chat->messages().size(), 1);
        QVERIFY(client_->chat->messages().at(0).content.startsWith(u"已记一笔支出："_s));
        QVERIFY(client_->chat->messages().at(0).content.contains(u"¥9.00（奶茶"_s));
        // The acknowledgement reaches the service a little later than the message reaches the
        // list, so this polls.
        QTRY_VERIFY(pending().empty());
        // False means there was nothing new to show.
        QVERIFY(!awaitTask(client_->chat->fetchPendingAiMessages()));
        QCOMPARE(count(u"SELECT COUNT(*) FROM records WHERE amount_micros = 9000000"_s), 1);
    }

    // Booking in the business ledger also creates one draft voucher that points back to the
    // record.
    void aBusinessRecordGetsItsDraft() {
        awaitTask(LedgerTypeStore::ensureLoaded(kAiChatE2ePhone, true));
        awaitTask(login().updateCurrentLedger(u"个体户"_s));
        QVERIFY(say(u"商品采购 66"_s).startsWith(u"已记一笔支出：商品采购 ¥66.00"_s));
        // No other test books 66, so the amount identifies the record.
        const qint64 id =
            service_.queryValue(u"SELECT id FROM records WHERE amount_micros = 66000000"_s).toLongLong();
        QVERIFY(id > 0);
        // Polled, since the draft may follow the reply.
        QTRY_COMPARE(count(u"SELECT COUNT(*) FROM acct_vouchers WHERE source_record_id = ?"_s, {id}), 1);
    }

    // A read-only share refuses to book but still answers questions. The answer finds no expenses
    // today, although the account's own ledger has some, so it speaks for the shared ledger alone.
    void aReadOnlyShareBooksNothing() {
        awaitTask(login().updateCurrentLedger(
            u"家店"_s, {.ledgerId = shared_, .isShared = true, .permission = SharePermission::read}));
        const int before = count(u"SELECT COUNT(*) FROM records"_s);
        QVERIFY(say(u"午饭 77"_s).contains(u"只读"_s));
        QCOMPARE(count(u"SELECT COUNT(*) FROM records"_s), before);
        QCOMPARE(say(u"今天花了多少"_s), u"今天没有支出记录。"_s);
    }
};

MOSS_TEST(TestAiChatE2e, e2e)
#include "test_ai_chat_e2e.moc"
