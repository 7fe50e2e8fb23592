#include "ai_chat_e2e_client.h"
#include "base/json_util.h"
#include "support/await_task.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {
const QString kAiWaitingPhone = u"13600000095"_s;
}  // namespace

// The assistant's questions against the local service, through the client's conversation: an
// answer is read as a new message first (a day ahead refuses, the day it names is the record's),
// and an item that waits is named by every reply until an answer books it, a cancel names it or
// it waits too long. The service's day stands on Wednesday 2026-12-16.
class TestAiWaitingE2e : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    std::optional<AiChatE2eClient> client_;
    QString token_;

    QString say(const QString& text) {
        awaitTask(client_->chat->sendUserMessage(text));
        const AiChatMessage& last = client_->chat->messages().last();
        return last.role == u"assistant" ? last.content : QString();
    }
    // The records of the caller's 私人 ledger on one day: "category amount description".
    QStringList recordsOf(const QString& day) {
        QStringList out;
        const ServiceReply list = awaitTask(service_.get(
            u"/mosstally/record/list/%1?date=%2&ledger=私人"_s.arg(kAiWaitingPhone, day), token_));
        for (const Json& row : list.data())
            out.append(json::text(row, "category") + u' ' + Money::fromJson(row.at("amount"))->toFixed(2) +
                       u' ' + json::text(row, "description"));
        out.sort();
        return out;
    }

private slots:
    void initTestCase() {
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        // The service's clock is the one seam of its day: it stands at noon on the 16th.
        service_.advanceClock(
            QDateTime::currentDateTime().msecsTo(QDateTime(QDate(2026, 12, 16), QTime(12, 0))));
        token_ = service_.signIn(kAiWaitingPhone);
        QVERIFY(!token_.isEmpty());
    }
    void init() { client_.emplace(service_, kAiWaitingPhone, token_); }
    void cleanup() { client_.reset(); }
    void cleanupTestCase() { awaitTask(service_.stop()); }

    void anAnswerIsReadAsANewMessage() {
        QCOMPARE(say(u"午饭"_s), u"花了多少钱？"_s);
        QCOMPARE(say(u"明天25"_s),
                 u"暂不支持记录未来日期的账单，请在发生当天或之后再记。这次没有记：¥25.00。\n还有「午饭」待确认，花了多少钱？"_s);
        QCOMPARE(recordsOf(u"2026-12-16"_s), QStringList());
        QCOMPARE(recordsOf(u"2026-12-17"_s), QStringList());
        QCOMPARE(say(u"昨天的，２５块"_s), u"已记一笔支出：餐饮 ¥25.00（午饭，2026-12-15）"_s);
        QCOMPARE(recordsOf(u"2026-12-15"_s), QStringList{u"餐饮 25.00 午饭"_s});
        // A complete sentence after a question is its own record.
        QVERIFY(say(u"买了件衣服300"_s).startsWith(u"这笔 ¥300.00 记到哪个分类？"_s));
        QCOMPARE(
            say(u"下周一交学费五千"_s),
            u"暂不支持记录未来日期的账单，请在发生当天或之后再记。这次没有记：¥5000.00（交学费）。\n还有 ¥300.00（买了件衣服）待确认，记到哪个分类？"_s);
        QCOMPARE(
            say(u"打车20"_s),
            u"已记一笔支出：交通 ¥20.00（打车，2026-12-16）\n还有 ¥300.00（买了件衣服）待确认，记到哪个分类？"_s);
        QCOMPARE(say(u"服饰"_s), u"已记一笔支出：服饰 ¥300.00（买了件衣服，2026-12-16）"_s);
        QCOMPARE(recordsOf(u"2026-12-16"_s),
                 (QStringList{u"交通 20.00 打车"_s, u"服饰 300.00 买了件衣服"_s}));
    }

    void anItemThatWaitsIsNamedUntilItIsSettled() {
        QVERIFY(say(u"鞋子 四百五十九"_s).startsWith(u"这笔 ¥459.00 记到哪个分类？"_s));
        const QString named = u"还有 ¥459.00（鞋子）待确认，记到哪个分类？"_s;
        QVERIFY(say(u"今天花了多少"_s).endsWith(u"\n"_s + named));
        QVERIFY(say(u"今天天气不错"_s).endsWith(u"\n"_s + named));
        QCOMPARE(say(u"算了"_s), u"好的，这笔 ¥459.00（鞋子）不记了。"_s);
        QCOMPARE(say(u"今天花了多少"_s), u"今天总支出 ¥320.00，共 2 笔。"_s);

        // A day later what waited is dropped with a line that names it.
        QVERIFY(say(u"帽子 59"_s).startsWith(u"这笔 ¥59.00 记到哪个分类？"_s));
        service_.advanceClock(25LL * 3600 * 1000);
        token_ = service_.signInAgain(kAiWaitingPhone);
        QVERIFY(!token_.isEmpty());
        QCOMPARE(
            say(u"奶茶 16"_s),
            u"已记一笔支出：餐饮 ¥16.00（奶茶，2026-12-17）\n之前待确认的 ¥59.00（帽子）等待太久，已不记了。"_s);
        QCOMPARE(say(u"服饰"_s), u"花了多少钱？"_s);
        QCOMPARE(recordsOf(u"2026-12-17"_s), QStringList{u"餐饮 16.00 奶茶"_s});
    }
};

MOSS_TEST(TestAiWaitingE2e, e2e)
#include "test_ai_waiting_e2e.moc"
