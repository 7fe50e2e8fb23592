/*
 * Exercises the conversation object without any page, against a service whose replies each test
 * sets in advance. A test sends or fetches, then compares the message list with its failed and
 * pending marks, the requests the service received, the log and the notices emitted as signals.
 * Replies can be held back and released by name, which lets a test close the conversation, pause
 * it or send again while a request is under way. init gives every test a signed-in account with
 * one personal and one business ledger, and a conversation without messages. Work that follows a
 * reply, such as acknowledgements and summaries, is waited for separately.
 */
#include "base/error_code.h"
#include "base/json_util.h"
#include "core/ai/chat/ai_conversation.h"
#include "core/ai/chat/ai_conversation_wire.h"
#include "core/app/app_context.h"
#include "core/foundation/session/login_manager.h"
#include "core/ledger/ledger_type_store.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/fakes.h"
#include "support/sign_in.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include "platform/app_lifecycle.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kAiConversationPhone = u"13800000001"_s;
const QString kAiConversationChat = u"/mosstally/ai/chat"_s;
const QString kSummarize = u"/mosstally/ai/summarize"_s;
const QString kPending = u"/mosstally/ai/pending_messages"_s;
const QString kAck = u"/mosstally/ai/pending_messages/ack"_s;

// The two ledgers of the signed-in account, one of each type. Tests rely on their names: 私人 is
// what gets sent when no single ledger is chosen, and 个体户 is the one that yields voucher drafts.
Json aiConversationLedgers() {
    return *json::parse(QByteArray(R"([
        {"id":1,"name":"私人","ledger_type":"personal","is_system":true},
        {"id":2,"name":"个体户","ledger_type":"business","is_system":true}])"));
}

// Builds the data part of a successful reply: defaults first, then the given members on top, so a
// test names just what differs. reply({{"reply", ""}}) keeps the empty blocks and is_ai false but
// replaces the text. With {} there is nothing to copy and the defaults stand.
Json reply(const Json& members) {
    Json data = Json::object();
    data["reply"] = "好的";
    data["blocks"] = Json::array();
    data["is_ai"] = false;
    for (auto it = members.begin(); it != members.end(); ++it) data[it.key()] = it.value();
    return data;
}

// Two columns and two rows. The row count appears again in the log line that
// sendsTheConversationAndTakesTheReply expects.
Json tableBlock() {
    return *json::parse(
        QByteArray(R"({"type":"table","title":"已记 2 笔","columns":[{"title":"分类"},{"title":"金额"}],
        "rows":[["餐饮","¥12.00"],["交通","¥15.00"]]})"));
}

}  // namespace

// The conversation core of the assistant tab against a scripted service: what it sends, which
// replies it takes, and the notices of its failures.
class TestAiConversation : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> environment_;
    // The members below build on one another: the settings refer to the service, and the spy
    // listens to the conversation. cleanup takes them down in reverse.
    std::unique_ptr<FakeService> service_;
    std::unique_ptr<FakeServiceSettings> settings_;
    std::optional<LogCapture> log_;
    std::unique_ptr<AiConversation> chat_;
    std::unique_ptr<QSignalSpy> errors_;

    LoginManager& login() { return AppContext::instance().loginManager(); }
    // A later answer for the same path takes the place of the earlier one; the tests that fail
    // first and succeed afterwards depend on this.
    void answer(const FakeReply& reply) { service_->on("POST", kAiConversationChat, reply); }
    // 1000 is the code these tests use for an accepted request. Other codes are treated as
    // refusals.
    void answerData(const Json& members) { answer(FakeReply::envelope(1000, reply(members))); }
    // Needs at least one chat request to have been made, as it reads the last of the list.
    Json lastBody() { return service_->requestsTo(kAiConversationChat).last().json(); }
    // The notices in the order they were emitted, each taken from the first argument of the
    // signal.
    QStringList errors() const {
        QStringList out;
        for (const QList<QVariant>& args : *errors_) out.append(args.at(0).toString());
        return out;
    }
    // "role:content" of every message, with "!" for failed and "…" for pending ones.
    QStringList shown() const {
        QStringList out;
        for (const AiChatMessage& m : chat_->messages())
            out.append(m.role + u':' + m.content + (m.failed ? u"!"_s : QString()) +
                       (m.pending ? u"…"_s : QString()));
        return out;
    }
    // Messages m0, m1 and so on, with even numbers from the user and odd ones from the assistant.
    // The tests of context and summary count on this pattern.
    void fill(int count) {
        for (int i = 0; i < count; ++i)
            chat_->append(AiChatMessage(u"m%1"_s.arg(i), i % 2 ? u"assistant"_s : u"user"_s));
    }

private slots:
    void init() {
        environment_.emplace();
        service_ = std::make_unique<FakeService>();
        settings_ = std::make_unique<FakeServiceSettings>(*service_);
        // The context is bound after the fake settings are in place and before login() is used,
        // since login() reads from the context.
        AppContext::instance().bind();
        // Captures from the info level up, because the log lines some tests look for are not
        // errors.
        log_.emplace(LogLevel::info);
        // The ledger list must be answerable before the sign-in below, and the other routes are
        // general answers that a test may override with its own.
        service_->on("GET", u"/mosstally/ledger/list/"_s + kAiConversationPhone,
                     FakeReply::envelope(1000, aiConversationLedgers()));
        service_->on("POST", kSummarize, FakeReply::envelope(1000, {{"summary", "早先的对话"}}));
        service_->on("POST", u"/mosstally/api/acct/*"_s, FakeReply::envelope(1000, {{"voucher_id", 1}}));
        service_->on("GET", u"/mosstally/api/acct/*"_s, FakeReply::envelope(1000, Json::object()));
        signIn(login(), kAiConversationPhone);
        chat_ = std::make_unique<AiConversation>(login());
        // The spy is attached to a new conversation, so notices from an earlier test cannot be
        // counted.
        errors_ = std::make_unique<QSignalSpy>(chat_.get(), &AiConversation::errorShown);
    }
    // The spy goes before the conversation it watches, and the conversation before the service it
    // talks to.
    void cleanup() {
        errors_.reset();
        chat_.reset();
        log_.reset();
        settings_.reset();
        service_.reset();
        environment_.reset();
    }

    void sendsTheConversationAndTakesTheReply() {
        // The reply text is empty on purpose, so that the table has to supply the content. The
        // pending id makes the reply one that must be acknowledged.
        Json data = reply({{"reply", ""}, {"pending_message_id", 7}});
        data["blocks"] = Json::array({tableBlock()});
        answer(FakeReply::envelope(1000, data));
        awaitTask(chat_->sendUserMessage(u"早餐12，打车15"_s));
        const Json body = lastBody();
        QStringList keys;
        for (auto it = body.begin(); it != body.end(); ++it) keys << QString::fromStdString(it.key());
        // The comparison covers the order of the keys as well as their names, and it shows that an
        // ordinary ledger is sent without a ledger_id.
        QCOMPARE(keys, (QStringList{u"phone"_s, u"messages"_s, u"source"_s, u"ledger"_s, u"ledger_type"_s}));
        QCOMPARE(json::text(body, "phone"), kAiConversationPhone);
        QCOMPARE(body.at("messages"), Json::array({{{"role", "user"}, {"content", "早餐12，打车15"}}}));
        QCOMPARE(json::text(body, "source"), u"ai"_s);
        QCOMPARE(json::text(body, "ledger"), u"私人"_s);
        QCOMPARE(json::text(body, "ledger_type"), u"personal"_s);
        // A blank text with a table: the table's text stands for it, and the block is kept.
        QCOMPARE(chat_->messages().size(), 2);
        const AiChatMessage& answered = chat_->messages().at(1);
        QCOMPARE(answered.role, u"assistant"_s);
        QVERIFY(answered.content.contains(u"餐饮"_s));
        QCOMPARE(answered.blocks.size(), 1);
        QVERIFY(!chat_->messages().at(0).pending && !chat_->messages().at(0).failed);
        QVERIFY(!chat_->isLoading());
        // Ids are remembered as text although the service sends a number: 7 is kept as "7", while
        // the acknowledgement below returns the number 7.
        QVERIFY(chat_->seenPendingIds().contains(u"7"_s));
        // The acknowledgement is sent on its own and may arrive after the send has finished, so it
        // is waited for.
        QTRY_COMPARE(service_->countOf("POST", kAck), 1);
        QCOMPARE(service_->requestsTo(kAck).at(0).json(),
                 Json({{"phone", kAiConversationPhone.toStdString()}, {"id", 7}}));
        QCOMPARE(log_->linesContaining(u"[AI记账] 发送来源标记 source=ai"_s).size(), 1);
        // The counts in this line come from the reply: one block, no text block, one table with
        // two rows.
        QCOMPARE(
            log_->linesContaining(u"[AI富内容] 收到 blocks=1 text=0 table=1 rows=2 renderRich=true"_s).size(),
            1);
        QVERIFY(errors().isEmpty());
    }

    void aSecondSendWaitsForTheFirst() {
        answer(FakeReply::envelope(1000, reply({})).held(u"r"_s));
        auto first = chat_->sendUserMessage(u"一"_s);
        // Waits until the first request has reached the service. Before that, the second send
        // would not be certain to meet a running one.
        QTRY_COMPARE(service_->heldCount(u"r"_s), 1);
        // The second send ends at once, leaving neither a message nor a request: the text 二
        // appears nowhere, not even as failed.
        awaitTask(chat_->sendUserMessage(u"二"_s));
        QCOMPARE(service_->countOf("POST", kAiConversationChat), 1);
        QCOMPARE(shown(), QStringList{u"user:一…"_s});
        service_->release(u"r"_s);
        awaitTask(std::move(first));
        QCOMPARE(shown(), (QStringList{u"user:一"_s, u"assistant:好的"_s}));
    }

    void theLedgerSent_data() {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("ledger");
        QTest::addColumn<QString>("type");
        // 全部, the choice of all ledgers, and an empty name are no ledger a record could go to, so
        // the personal system ledger is sent in their place.
        QTest::newRow("all") << u"全部"_s << u"私人"_s << u"personal"_s;
        QTest::newRow("empty") << QString() << u"私人"_s << u"personal"_s;
        QTest::newRow("business") << u"个体户"_s << u"个体户"_s << u"business"_s;
    }
    void theLedgerSent() {
        QFETCH(QString, current);
        QFETCH(QString, ledger);
        QFETCH(QString, type);
        // The types are loaded first, so that the type of the chosen ledger can be looked up by
        // its name when the message is sent.
        awaitTask(LedgerTypeStore::ensureLoaded(kAiConversationPhone));
        awaitTask(login().updateCurrentLedger(current));
        answerData({});
        awaitTask(chat_->sendUserMessage(u"你好"_s));
        QCOMPARE(json::text(lastBody(), "ledger"), ledger);
        QCOMPARE(json::text(lastBody(), "ledger_type"), type);
    }

    // 家店 is not in the account's own list. The id given with the selection goes into the request,
    // which tells a shared ledger from one of the account's own by more than its name.
    void aSharedLedgerGoesWithItsId() {
        awaitTask(login().updateCurrentLedger(u"家店"_s, {.ledgerId = 42, .isShared = true}));
        answerData({});
        awaitTask(chat_->sendUserMessage(u"你好"_s));
        QCOMPARE(json::text(lastBody(), "ledger"), u"家店"_s);
        QCOMPARE(lastBody().at("ledger_id"), Json(42));
    }

    void theContextOfALongConversation() {
        // One message above the limit of 100. Without a summary nothing is cut, so that no part of
        // the conversation is lost before one exists.
        fill(101);
        QCOMPARE(aiContextPayload(*chat_).size(), size_t(101));
        QCOMPARE(json::text(aiContextPayload(*chat_)[0], "content"), u"m0"_s);
        chat_->setSummary(u"摘要"_s);
        const Json withSummary = aiContextPayload(*chat_);
        // Still 101 entries, but different ones: the summary as a system message and then the last
        // 100, m1 to m100. m0 is left to the summary.
        QCOMPARE(withSummary.size(), size_t(101));
        QCOMPARE(withSummary[0], Json({{"role", "system"}, {"content", "摘要"}}));
        QCOMPARE(json::text(withSummary[1], "content"), u"m1"_s);
        // 100 messages go whole, without the summary.
        chat_->replaceMessages(chat_->messages().mid(1));
        QCOMPARE(aiContextPayload(*chat_).size(), size_t(100));
        QCOMPARE(json::text(aiContextPayload(*chat_)[0], "role"), u"assistant"_s);
        // A retry of an earlier message is asked as the conversation stood then.
        const quint64 third = chat_->messages().at(2).id;
        QCOMPARE(aiContextPayload(*chat_, third).size(), size_t(3));
    }

    void theSummaryAfterAnAcceptedReply() {
        // 100 messages, the question and the reply make 102. All but the last 100 are summarised,
        // hence exactly two, m0 and m1.
        fill(100);
        answerData({});
        awaitTask(chat_->sendUserMessage(u"你好"_s));
        // 102 messages now: the first two are summarised, each by its content as it stands.
        QTRY_COMPARE(chat_->summary(), u"早先的对话"_s);
        const Json body = service_->requestsTo(kSummarize).at(0).json();
        QCOMPARE(body.at("messages").size(), size_t(2));
        QCOMPARE(body.at("messages")[1], Json({{"role", "assistant"}, {"content", "m1"}}));
        QVERIFY(!chat_->isSummarizing());
        // Once there is a summary, none is asked again.
        awaitTask(chat_->sendUserMessage(u"再来"_s));
        QCOMPARE(service_->countOf("POST", kSummarize), 1);
    }

    // 98 messages plus question and reply make exactly 100, which still go whole. Asking for a
    // summary directly must respect the same limit.
    void noSummaryUpTo100Messages() {
        fill(98);
        answerData({});
        awaitTask(chat_->sendUserMessage(u"你好"_s));
        awaitTask(chat_->requestSummary());
        QCOMPARE(service_->countOf("POST", kSummarize), 0);
    }

    // The same reply can reach the conversation by two ways, as the direct answer and through the
    // pending list. An id already seen is dropped without being an error, so the question stays
    // and gets no failed mark.
    void aReplyAlreadyTakenIsNotAddedAgain() {
        chat_->markPendingSeen(u"9"_s);
        answerData({{"pending_message_id", 9}});
        awaitTask(chat_->sendUserMessage(u"你好"_s));
        QCOMPARE(shown(), QStringList{u"user:你好"_s});
    }

    // Duplicates are looked for among the assistant messages after the last user message, with
    // surrounding blanks ignored. So 好的 matches " 好的 " with 别的 behind it, while 问 does not match
    // because it was said by the user.
    void duplicatesInTheTrailingAssistantRun() {
        chat_->append(AiChatMessage(u"好的"_s, u"assistant"_s));
        chat_->append(AiChatMessage(u"问"_s, u"user"_s));
        chat_->append(AiChatMessage(u" 好的 "_s, u"assistant"_s));
        chat_->append(AiChatMessage(u"别的"_s, u"assistant"_s));
        QVERIFY(chat_->isDuplicateAssistantMessage(u"好的"_s, {}));
        QVERIFY(!chat_->isDuplicateAssistantMessage(u"问"_s, {}));
        // A new question ends the run. The same short answer may be right again, and the send
        // below shows that it is then added.
        chat_->append(AiChatMessage(u"再问"_s, u"user"_s));
        QVERIFY(!chat_->isDuplicateAssistantMessage(u"好的"_s, {}));
        answerData({});
        awaitTask(chat_->sendUserMessage(u"你好"_s));
        QCOMPARE(chat_->messages().last().content, u"好的"_s);
    }

    // The mark must come from the JSON value true itself. Text and numbers that could pass for
    // true in a looser reading count as false.
    void isAiOnlyForJsonTrue_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("isAi");
        QTest::newRow("true") << QByteArray("true") << true;
        QTest::newRow("text") << QByteArray("\"true\"") << false;
        QTest::newRow("one") << QByteArray("1") << false;
        QTest::newRow("false") << QByteArray("false") << false;
    }
    void isAiOnlyForJsonTrue() {
        QFETCH(QByteArray, value);
        QFETCH(bool, isAi);
        answerData({{"is_ai", *json::parse(value)}});
        awaitTask(chat_->sendUserMessage(u"你好"_s));
        QCOMPARE(chat_->messages().last().isAi, isAi);
    }

    // Shows what stands for a message without text. A voice message is sent by its transcript, and
    // a picture keeps its place in the list with an empty content.
    void voiceAndPictureMessages() {
        chat_->append(AiChatMessage(QString(), u"user"_s, {.imagePath = u"/tmp/a.png"_s}));
        chat_->append(
            AiChatMessage(QString(), u"user"_s,
                          {.audioPath = u"/tmp/a.wav"_s, .audioDuration = 3, .transcript = u"午饭35"_s}));
        const quint64 voice = chat_->messages().last().id;
        answerData({});
        // requestAiReply is called here without sendUserMessage around it, so the loading state is
        // set by hand first.
        chat_->setLoading(true);
        awaitTask(chat_->requestAiReply(voice));
        const Json body = lastBody();
        // The source follows the message being answered, not the screen: the same conversation
        // sends "ai" for typed text.
        QCOMPARE(json::text(body, "source"), u"voice"_s);
        QCOMPARE(json::text(body.at("messages")[0], "content"), QString());
        QCOMPARE(json::text(body.at("messages")[1], "content"), u"午饭35"_s);
        QCOMPARE(log_->linesContaining(u"[AI记账] 发送来源标记 source=voice"_s).size(), 1);
    }

    // The expected outcome of each way a reply can go wrong. Unusable content in an accepted
    // reply, a refusal by code, and a reply that cannot be read or does not arrive get different
    // notices, but all of them mark the question as failed.
    void failures_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("failed");
        QTest::newRow("no data") << 0 << u"AI 未返回有效回复，请重试"_s << true;
        QTest::newRow("empty reply") << 1 << u"AI 未返回有效回复，请重试"_s << true;
        QTest::newRow("known code") << 2 << u"AI 回复失败"_s << true;
        QTest::newRow("unknown code") << 3 << u"AI 回复失败"_s << true;
        QTest::newRow("dropped") << 4 << u"网络异常，请稍后重试"_s << true;
        QTest::newRow("not json") << 5 << u"网络异常，请稍后重试"_s << true;
        // A reply of the wrong JSON type, here the number 35, is handled like unreadable data and
        // not like an empty answer.
        QTest::newRow("reply not text") << 6 << u"网络异常，请稍后重试"_s << true;
        // The odd one out: two blanks are not empty, so the reply is accepted, a message is added
        // and no notice appears.
        QTest::newRow("blank reply") << 7 << QString() << false;
    }
    void failures() {
        QFETCH(int, kind);
        QFETCH(QString, notice);
        QFETCH(bool, failed);
        switch (kind) {
            case 0:
                answer(FakeReply::envelope(1000));
                break;
            case 1:
                answerData({{"reply", ""}});
                break;
            case 2:
                answer(FakeReply::envelope(2003));
                break;
            case 3:
                answer(FakeReply::envelope(987654));
                break;
            case 4:
                answer(FakeReply::dropped());
                break;
            case 5:
                answer(FakeReply::raw("<html>", "text/html"));
                break;
            case 6:
                answerData({{"reply", 35}});
                break;
            case 7:
                answerData({{"reply", "  "}});
                break;
        }
        // The text for a known code belongs to ErrorCode, so it is looked up there, and the test
        // follows when that text changes.
        if (kind == 2) notice = ErrorCode::getMessage(2003);
        awaitTask(chat_->sendUserMessage(u"你好"_s));
        QCOMPARE(chat_->messages().at(0).failed, failed);
        QVERIFY(!chat_->messages().at(0).pending);
        QCOMPARE(errors(), notice.isEmpty() ? QStringList() : QStringList{notice});
        // A failure leaves the question alone in the list; an accepted reply adds the second
        // message.
        QCOMPARE(chat_->messages().size(), failed ? 1 : 2);
        QVERIFY(!chat_->isLoading());
    }

    // A request that fails while the app is paused is not the user's concern yet. The question
    // stays pending instead of failed, its id is parked for the return, and no notice is shown.
    void anInterruptedReplyIsParked() {
        answer(FakeReply::dropped());
        chat_->setReplyInterrupted(true);
        chat_->setPaused(true);
        awaitTask(chat_->sendUserMessage(u"你好"_s));
        QCOMPARE(shown(), QStringList{u"user:你好…"_s});
        QCOMPARE(chat_->parkedMessage(), std::optional<quint64>(chat_->messages().at(0).id));
        QVERIFY(errors().isEmpty());
    }

    // The conversation is destroyed while its coroutine still waits for the service. The reply
    // released afterwards must end the task without touching the object that is gone; the test
    // passes by reaching its end.
    void aReplyAfterTheTabClosedChangesNothing() {
        answer(FakeReply::envelope(1000, reply({})).held(u"r"_s));
        auto task = chat_->sendUserMessage(u"你好"_s);
        QTRY_COMPARE(service_->heldCount(u"r"_s), 1);
        // The spy refers to the conversation, so it is dropped first.
        errors_.reset();
        chat_.reset();
        service_->release(u"r"_s);
        awaitTask(std::move(task));
    }

    void draftsForRecordsWrittenInABusinessLedger() {
        // Whether a ledger is a business one is known from the loaded types, and without a
        // business ledger no draft is made.
        awaitTask(LedgerTypeStore::ensureLoaded(kAiConversationPhone));
        awaitTask(login().updateCurrentLedger(u"个体户"_s));
        // Maps the expense category 餐饮 to the two account codes of a voucher. This specific path
        // has to win over the general answer that init gives for the same prefix.
        service_->on(
            "GET", u"/mosstally/api/acct/category-map"_s,
            FakeReply::envelope(1000, {{"list", Json::array({{{"category", "餐饮"},
                                                              {"is_expense", true},
                                                              {"subject_code", "560201"},
                                                              {"counter_subject_code", "1001"}}})}}));
        Json written = Json::array();
        written.push_back({{"id", 31},
                           {"action", "create"},
                           {"ledger", "个体户"},
                           {"amount", 35},
                           {"category", "餐饮"},
                           {"is_expense", true},
                           {"description", "午饭"},
                           {"record_date", "2026-12-13"}});
        // An id of 0 counts as no id, so of the two entries one becomes a draft, and one voucher
        // is saved.
        written.push_back({{"id", 0}, {"action", "create"}, {"amount", 35}, {"category", "餐饮"}});
        const int count = awaitTask(chat_->generateDraftsForWrittenRecords(
            aiWrittenRecordTargets(reply({{"written_records", written}}))));
        QCOMPARE(count, 1);
        QCOMPARE(service_->countOf("POST", u"/mosstally/api/acct/voucher/save"_s), 1);
        // Personal ledgers and entries without an id make none.
        written[0]["ledger"] = "私人";
        QCOMPARE(awaitTask(chat_->generateDraftsForWrittenRecords(
                     aiWrittenRecordTargets(reply({{"written_records", written}})))),
                 0);
        // A value that is not a list is read as no records and ends in 0 drafts.
        QCOMPARE(awaitTask(chat_->generateDraftsForWrittenRecords(
                     aiWrittenRecordTargets(reply({{"written_records", "x"}})))),
                 0);
    }

    void pendingRepliesAppliedOnce() {
        service_->on("POST", kAck, FakeReply::envelope(1000));
        // The question carries a failed mark, which has to go once a reply arrives through the
        // list.
        chat_->append(AiChatMessage(u"之前"_s, u"user"_s, {.failed = true}));
        chat_->markPendingSeen(u"2"_s);
        // One entry for each case: new, already seen, text found in a block, no id, blank, text
        // equal to the last reply, and not an object at all. Three of the seven become messages.
        Json entries = *json::parse(QByteArray(R"([
            {"id": 1, "content": "第一条"},
            {"id": 2, "content": "已见过"},
            {"id": 3, "content": "", "blocks": [{"type":"text","text":"块里的字"}]},
            {"content": "没有编号"},
            {"id": 5, "content": "  "},
            {"id": 6, "content": "没有编号"},
            "不是对象"])"));
        service_->on("POST", kPending, FakeReply::envelope(1000, {{"messages", entries}, {"is_ai", true}}));
        QVERIFY(awaitTask(chat_->fetchPendingAiMessages()));
        // The seen one and the blank one are skipped; the one equal to the last reply is not
        // appended but is remembered and acknowledged; the one without an id is never acknowledged.
        QCOMPARE(shown(), (QStringList{u"user:之前"_s, u"assistant:第一条"_s, u"assistant:块里的字"_s,
                                       u"assistant:没有编号"_s}));
        QVERIFY(chat_->messages().at(1).isAi);  // the list's default mark
        QTRY_COMPARE(service_->countOf("POST", kAck), 3);
        QStringList acked;
        // Ids are read as text and sorted, because the acknowledgements go out separately and
        // their order is not part of the check.
        for (const FakeRequest& r : service_->requestsTo(kAck)) acked.append(json::text(r.json(), "id"));
        acked.sort();
        QCOMPARE(acked, (QStringList{u"1"_s, u"3"_s, u"6"_s}));
        QVERIFY(chat_->seenPendingIds().contains(u"6"_s));
        // The answered message lost its failed mark.
        QVERIFY(!chat_->messages().at(0).failed);
        // Listed again while the page lives: nothing new, nothing acknowledged twice.
        QVERIFY(awaitTask(chat_->fetchPendingAiMessages()));
        QCOMPARE(chat_->messages().size(), 4);
        QCOMPARE(service_->countOf("POST", kAck), 3);
    }

    // Four results that bring no reply. An empty list counts among them, and the return from a
    // pause uses that to decide whether the parked message has to be sent again.
    void fetchFailuresChangeNothing_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("refused") << 0;
        QTest::newRow("not a list") << 1;
        QTest::newRow("empty") << 2;
        QTest::newRow("dropped") << 3;
    }
    void fetchFailuresChangeNothing() {
        QFETCH(int, kind);
        if (kind == 0) service_->on("POST", kPending, FakeReply::envelope(2003));
        if (kind == 1) service_->on("POST", kPending, FakeReply::envelope(1000, {{"messages", "x"}}));
        if (kind == 2)
            service_->on("POST", kPending, FakeReply::envelope(1000, {{"messages", Json::array()}}));
        if (kind == 3) service_->on("POST", kPending, FakeReply::dropped());
        // The parked id matches no message here; what counts is that a fetch without replies
        // leaves it in place, so a later attempt can still use it.
        chat_->setParkedMessage(42);
        QVERIFY(!awaitTask(chat_->fetchPendingAiMessages()));
        QVERIFY(chat_->messages().isEmpty());
        QCOMPARE(chat_->parkedMessage(), std::optional<quint64>(42));
    }

    // A mark is cleared when an assistant message follows somewhere behind it. 一 has its answer
    // and loses the failed mark; 二 and 三 come after the last answer and keep theirs.
    void theFlagsOfAnsweredMessages() {
        chat_->append(AiChatMessage(u"一"_s, u"user"_s, {.failed = true}));
        chat_->append(AiChatMessage(u"答"_s, u"assistant"_s));
        chat_->append(AiChatMessage(u"二"_s, u"user"_s, {.pending = true}));
        chat_->append(AiChatMessage(u"三"_s, u"user"_s, {.failed = true}));
        chat_->clearResolvedUserFlags();
        QCOMPARE(shown(), (QStringList{u"user:一"_s, u"assistant:答"_s, u"user:二…"_s, u"user:三!"_s}));
    }

    void anInterruptedRequestIsSentAgainOnReturn() {
        // Paused while the request runs; it fails meanwhile: parked, no notice.
        answer(FakeReply::dropped().held(u"r"_s));
        auto task = chat_->sendUserMessage(u"你好"_s);
        QTRY_COMPARE(service_->heldCount(u"r"_s), 1);
        // Hiding the app sets both the paused and the interrupted state while the request is still
        // running, and the failure released next is judged by them.
        chat_->lifecycleChanged(AppLifecycleState::hidden);
        QVERIFY(chat_->isPaused() && chat_->replyInterrupted());
        service_->release(u"r"_s);
        awaitTask(std::move(task));
        QCOMPARE(shown(), QStringList{u"user:你好…"_s});
        QVERIFY(chat_->parkedMessage());
        QVERIFY(errors().isEmpty());
        // Back with nothing held by the service: the message goes again.
        service_->on("POST", kPending, FakeReply::envelope(1000, {{"messages", Json::array()}}));
        answerData({{"reply", "好的"}});
        // The return first asks the service for replies it kept. As there are none, the parked
        // message is sent again, which makes two chat requests in all.
        chat_->lifecycleChanged(AppLifecycleState::resumed);
        QTRY_COMPARE(chat_->messages().size(), 2);
        QCOMPARE(service_->countOf("POST", kAiConversationChat), 2);
        QVERIFY(!chat_->parkedMessage());
        // The question appears once: the second request belongs to the message already in the
        // list, whose pending mark is now gone.
        QCOMPARE(shown(), (QStringList{u"user:你好"_s, u"assistant:好的"_s}));
    }

    // The counterpart of the test above. The service did finish the answer, so the return takes it
    // from the list, and asking again could record the same expense twice.
    void aHeldReplyOnReturnIsNotAskedAgain() {
        answer(FakeReply::dropped());
        chat_->setReplyInterrupted(true);
        chat_->setPaused(true);
        awaitTask(chat_->sendUserMessage(u"你好"_s));
        QVERIFY(chat_->parkedMessage());
        service_->on("POST", kAck, FakeReply::envelope(1000));
        service_->on(
            "POST", kPending,
            FakeReply::envelope(1000, {{"messages", Json::array({{{"id", 8}, {"content", "回来了"}}})}}));
        chat_->lifecycleChanged(AppLifecycleState::resumed);
        QTRY_COMPARE(chat_->messages().size(), 2);
        // Still the one request that was dropped. Taking the kept reply also clears the parked
        // message.
        QCOMPARE(service_->countOf("POST", kAiConversationChat), 1);
        QVERIFY(!chat_->parkedMessage());
        QCOMPARE(shown(), (QStringList{u"user:你好"_s, u"assistant:回来了"_s}));
    }

    // The result arrives after the conversation is gone. It must not be acknowledged, since nobody
    // has seen it, and the fetch reports false.
    void closingDuringTheFetchChangesNothing() {
        service_->on(
            "POST", kPending,
            FakeReply::envelope(1000, {{"messages", Json::array({{{"id", 8}, {"content", "回来了"}}})}})
                .held(u"p"_s));
        auto task = chat_->fetchPendingAiMessages();
        QTRY_COMPARE(service_->heldCount(u"p"_s), 1);
        errors_.reset();
        chat_.reset();
        service_->release(u"p"_s);
        QVERIFY(!awaitTask(std::move(task)));
        QCOMPARE(service_->countOf("POST", kAck), 0);
    }

    // Clearing an empty conversation emits no signal, so of the two calls one is counted. The
    // summary outlives the messages it was made from.
    void clearingKeepsTheSummary() {
        QSignalSpy cleared(chat_.get(), &AiConversation::cleared);
        chat_->clearAll();
        QCOMPARE(cleared.size(), 0);
        fill(3);
        chat_->setSummary(u"摘要"_s);
        chat_->clearAll();
        QVERIFY(chat_->messages().isEmpty());
        QCOMPARE(chat_->summary(), u"摘要"_s);
        QCOMPARE(cleared.size(), 1);
    }
};

// Registered as a unit test, as it needs no window. The moc code is included below because the
// class is defined in this source file.
MOSS_TEST(TestAiConversation, unit)
#include "test_ai_conversation.moc"
