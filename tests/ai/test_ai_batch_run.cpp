/*
 * Runs whole batches through runAiBatch with a fake service and with hooks that stand in for the
 * page. A test scripts the service's answer, passes a queue, and then compares the request body,
 * the conversation's messages and what the hooks noted down. Recordings are transcribed before
 * anything is sent, pictures with no recognised text leave the batch, and the remaining items go
 * as one request whose answer becomes messages, rows and at most one notice. The hook records are
 * members shared by the tests, so init must empty them.
 */
#include "base/json_util.h"
#include "core/ai/chat/ai_batch_run.h"
#include "core/ai/chat/ai_conversation.h"
#include "core/app/app_context.h"
#include "core/foundation/session/login_manager.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/fakes.h"
#include "support/sign_in.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {
const QString kAiBatchRunPhone = u"13800000001"_s;
const QString kAiBatchRunBatch = u"/mosstally/ai/batch"_s;
}  // namespace

// The batch of queued inputs against a scripted service: what it sends, the messages, rows and
// notices it makes of the answer, and where it stops.
class TestAiBatchRun : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> environment_;
    std::unique_ptr<FakeService> service_;
    std::unique_ptr<FakeServiceSettings> settings_;
    std::unique_ptr<AiConversation> chat_;
    // What the hooks were asked.
    QStringList transcribed_;
    // The scripted text for each recording's path. A path without an entry yields nullopt too, as
    // if nothing had been recognised.
    QMap<QString, std::optional<QString>> transcripts_;
    QStringList errors_;
    QList<RecognizedInfo> rows_;
    QStringList pictures_;
    int cleared_ = 0;
    int confirms_ = 0;
    // Read through the hook at the time of the call, so a test can have the page left in the
    // middle of a request.
    bool shown_ = true;

    LoginManager& login() { return AppContext::instance().loginManager(); }
    AiBatchHooks hooks() {
        AiBatchHooks h;
        // The path is taken by value, so the coroutine has its own copy. The captured this is
        // reached through the lambda object, which must therefore outlive the task.
        h.transcribe = [this](QString path) -> QCoro::Task<std::optional<QString>> {
            transcribed_ << path;
            co_return transcripts_.value(path);
        };
        // Notes the path and adds no row or message, so pictures leave no further trace in these
        // tests.
        h.recognizePicture = [this](QString path, quint64) -> QCoro::Task<> {
            pictures_ << path;
            co_return;
        };
        h.clearQueue = [this] { ++cleared_; };
        h.addRows = [this](QList<RecognizedInfo> rows) { rows_ << rows; };
        h.confirm = [this]() -> QCoro::Task<> {
            ++confirms_;
            co_return;
        };
        h.showError = [this](QString text) { errors_ << text; };
        h.shown = [this] { return shown_; };
        // recognizeText is left unset here, which sends pictures down their own road; a test that
        // wants text from a picture sets it.
        return h;
    }
    // Positional again: kind, path, seconds and text.
    static AiPendingItem text(const QString& t) { return {AiPendingKind::text, QString(), 0, t}; }
    static AiPendingItem voice(const QString& path, int seconds) {
        return {AiPendingKind::voice, path, seconds, {}};
    }
    static AiPendingItem picture(const QString& path) { return {AiPendingKind::image, path, 0, {}}; }
    // Wraps the lists as data.results of a successful envelope. The literal must be valid JSON, as
    // the parse result is dereferenced unchecked.
    void answer(const char* results) {
        Json data = Json::object();
        data["results"] = *json::parse(QByteArray(results));
        service_->on("POST", kAiBatchRunBatch, FakeReply::envelope(1000, data));
    }
    void run(QList<AiPendingItem> queue) {
        awaitTask(runAiBatch(*chat_, login(), std::move(queue), hooks()));
    }
    // "role:content", with "[voice 3s: text]" and "[picture]" marks.
    QStringList shown() const {
        QStringList out;
        for (const AiChatMessage& m : chat_->messages()) {
            QString line = m.role + u':' + m.content;
            // A voice message without a transcript shows a dash, which keeps it apart from one
            // whose transcript is empty.
            if (m.audioPath)
                line += u"[voice %1s: %2]"_s.arg(m.audioDuration).arg(m.transcript.value_or(u"-"_s));
            if (m.imagePath) line += u"[picture]"_s;
            if (m.isAi) line += u"(AI)"_s;
            out << line;
        }
        return out;
    }

private slots:
    void init() {
        environment_.emplace();
        service_ = std::make_unique<FakeService>();
        settings_ = std::make_unique<FakeServiceSettings>(*service_);
        AppContext::instance().bind();
        signIn(login(), kAiBatchRunPhone);
        // The name and type of this ledger come back as ledger and ledger_type in the batch body.
        service_->on(
            "GET", u"/mosstally/ledger/list/"_s + kAiBatchRunPhone,
            FakeReply::envelope(
                1000, *json::parse(QByteArray(R"([{"id":1,"name":"私人","ledger_type":"personal"}])"))));
        chat_ = std::make_unique<AiConversation>(login());
        // QtTest uses one object for all test functions and data rows, so notes left by an earlier
        // run would be counted again.
        transcribed_.clear();
        transcripts_.clear();
        errors_.clear();
        rows_.clear();
        pictures_.clear();
        cleared_ = confirms_ = 0;
        shown_ = true;
    }
    void cleanup() {
        // The conversation goes first, while the service and the environment it was made in still
        // exist.
        chat_.reset();
        settings_.reset();
        service_.reset();
        environment_.reset();
    }

    void aTextAndAVoiceItemGoAsOneBatch() {
        transcripts_[u"/v/1.wav"_s] = u"打车 28"_s;
        answer(R"([[{"kind":"record","category":"餐饮","amount":12,"is_expense":true,"description":"早餐",
                      "record_date":"2026-12-14","record_time":"00:00","attachment_name":"",
                      "category_private":"餐饮","category_business":"业务招待"}],
                    [{"kind":"record","category":"交通","amount":28,"description":"打车"},
                     {"kind":"reply","reply":"顺便提醒","blocks":[{"type":"text","text":"x"}]}]])");
        // The blanks around the typed text are gone both from the request and from the user's
        // message.
        run({text(u" 早餐 12 "_s), voice(u"/v/1.wav"_s, 3)});
        QCOMPARE(service_->countOf("POST", kAiBatchRunBatch), 1);
        const Json body = service_->requestsTo(kAiBatchRunBatch).at(0).json();
        QCOMPARE(
            json::dump(body),
            uR"({"phone":"13800000001","ledger":"私人","ledger_type":"personal","items":[)"
            uR"({"id":"m1","type":"text","text":"早餐 12"},{"id":"m2","type":"voice_text","text":"打车 28"}]})"_s);
        // Both user messages come first, then the answers in item order. The second item gives
        // two: its record text, and its reply, which alone carries the AI mark.
        QCOMPARE(shown(),
                 (QStringList{
                     u"user:早餐 12"_s,
                     u"user:[voice 3s: 打车 28]"_s,
                     u"assistant:识别到 1 笔：\n1. 支出 餐饮 ¥12.00（早餐）\n\n请在弹窗中确认记账。"_s,
                     u"assistant:识别到 1 笔：\n1. 支出 交通 ¥28.00（打车）\n\n请在弹窗中确认记账。"_s,
                     u"assistant:顺便提醒(AI)"_s,
                 }));
        QCOMPARE(chat_->messages().last().blocks.size(), 1);
        QCOMPARE(rows_.size(), 2);
        // The row remembers the recording it came from, so the rows of one batch keep separate
        // sources.
        QCOMPARE(rows_[1].sourceAttachmentPath, std::optional<QString>(u"/v/1.wav"_s));
        QCOMPARE(rows_[1].sourceKind, std::optional(AiPendingKind::voice));
        QCOMPARE(cleared_, 1);
        QCOMPARE(confirms_, 1);
        QVERIFY(errors_.isEmpty());
    }

    void resultsShorterOrLongerThanTheItems_data() {
        QTest::addColumn<QByteArray>("results");
        QTest::addColumn<int>("assistantMessages");
        // The second item gets no answer; this adds no message and is not reported as a failure.
        QTest::newRow("shorter") << QByteArray(R"([[{"kind":"reply","reply":"一"}]])") << 1;
        // The third list matches no sent item, so two answers appear and not three.
        QTest::newRow("longer") << QByteArray(R"([[{"reply":"一"}],[{"reply":"二"}],[{"reply":"三"}]])") << 2;
    }
    void resultsShorterOrLongerThanTheItems() {
        QFETCH(QByteArray, results);
        QFETCH(int, assistantMessages);
        answer(results.constData());
        run({text(u"a"_s), text(u"b"_s)});
        // The 2 are the user's own messages, which are there whatever the service answers.
        QCOMPARE(chat_->messages().size(), 2 + assistantMessages);
        QVERIFY(errors_.isEmpty());
    }

    void failures_data() {
        QTest::addColumn<QByteArray>("results");
        QTest::addColumn<QString>("toast");
        // The empty list of the second item is no failure, so a single one is left and its own
        // text is shown.
        QTest::newRow("one, told") << QByteArray(
                                          R"([[{"kind":"error","message":"没看懂「a」，请换个说法"}],[]])")
                                   << u"没看懂「a」，请换个说法"_s;
        // With no message at all, the parser's default text is the notice.
        QTest::newRow("one, silent") << QByteArray(R"([[],[{"kind":"error"}]])")
                                     << u"这条消息处理失败，请单独重发"_s;
        // A blank message is not replaced by the parser, so the notice names the item by its
        // place, here the second.
        QTest::newRow("one, blank") << QByteArray(R"([[],[{"kind":"error","message":"  "}]])")
                                    << u"第 2 条消息处理失败"_s;
        // The first entry has no kind and counts as an error through its message alone; together
        // with the second that makes two.
        QTest::newRow("two") << QByteArray(R"([[{"message":"x"}],[{"kind":"error"}]])")
                             << u"有 2 条消息没有处理成功，可单独重发"_s;
    }
    void failures() {
        QFETCH(QByteArray, results);
        QFETCH(QString, toast);
        answer(results.constData());
        run({text(u"a"_s), text(u"b"_s)});
        QCOMPARE(errors_, QStringList{toast});
    }

    void aRefusalBecomesTheAssistantsAnswer() {
        service_->on("POST", kAiBatchRunBatch, FakeReply::envelope(3507, Json(), "  账本不存在  "));
        run({text(u"a"_s)});
        // The service's message is trimmed and placed in the chat, so no error notice is raised
        // beside it.
        QCOMPARE(shown(), (QStringList{u"user:a"_s, u"assistant:账本不存在"_s}));
        QVERIFY(errors_.isEmpty());
        QCOMPARE(cleared_, 1);
    }

    void malformedAnswersFailTheBatch_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("data no object") << QByteArray(R"({"code":1000,"message":"","data":[1]})");
        // The envelope is sound and the answer parses; the failure arises when the text amount is
        // read.
        QTest::newRow("amount text") << QByteArray(
            R"({"code":1000,"data":{"results":[[{"kind":"record","category":"餐饮","amount":"12"}]]}})");
        QTest::newRow("blocks text") << QByteArray(
            R"({"code":1000,"data":{"results":[[{"reply":"r","blocks":"x"}]]}})");
        // Valid JSON, but not an envelope object, and it must end in the same notice as the
        // others.
        QTest::newRow("no object") << QByteArray(R"([1,2])");
    }
    void malformedAnswersFailTheBatch() {
        QFETCH(QByteArray, body);
        service_->on("POST", kAiBatchRunBatch, FakeReply::raw(body, "application/json"));
        run({text(u"a"_s)});
        QCOMPARE(errors_, QStringList{u"这批消息处理失败，请稍后重试"_s});
        // The queue was sent: it stays emptied and the user's message stays.
        QCOMPARE(cleared_, 1);
        // No assistant message for the part that could be read: a batch fails as a whole.
        QCOMPARE(shown(), QStringList{u"user:a"_s});
        QVERIFY(rows_.isEmpty());
    }

    void aRecordingWithoutTextStopsBeforeAnything() {
        transcripts_[u"/v/2.wav"_s] = std::nullopt;
        run({text(u"a"_s), voice(u"/v/2.wav"_s, 2), text(u"b"_s)});
        // One silent recording holds back the typed items before and after it as well.
        QCOMPARE(errors_, QStringList{u"有语音没有识别到内容，请删除该语音或重新录制后再发送"_s});
        // The queue is kept, so the user can delete the recording or make it again and send the
        // rest.
        QCOMPARE(cleared_, 0);
        QVERIFY(chat_->messages().isEmpty());
        QCOMPARE(service_->countOf("POST", kAiBatchRunBatch), 0);
    }

    void aPictureWithoutTextTakesItsOwnRoad() {
        // One result list for two queued items: the picture is not part of the request and takes
        // no position in it.
        answer(R"([[{"kind":"reply","reply":"好"}]])");
        run({picture(u"/p/a.png"_s), text(u"a"_s)});
        // The picture is a picture message recognised on its own; the text goes as the batch.
        QCOMPARE(shown(), (QStringList{u"user:[picture]"_s, u"user:a"_s, u"assistant:好(AI)"_s}));
        QCOMPARE(pictures_, QStringList{u"/p/a.png"_s});
        const Json body = service_->requestsTo(kAiBatchRunBatch).at(0).json();
        QCOMPARE(body.at("items").size(), size_t(1));
        // Ids number the items sent, not the places in the queue; the text stood second there but
        // goes as m1.
        QCOMPARE(json::text(body.at("items")[0], "id"), u"m1"_s);
        QCOMPARE(confirms_, 1);
        // Only pictures: no batch request at all.
        run({picture(u"/p/b.png"_s)});
        // Still 1 from the first run, as the service counts across both.
        QCOMPARE(service_->countOf("POST", kAiBatchRunBatch), 1);
        QCOMPARE(pictures_.size(), 2);
    }

    void aPictureWithTextGoesWithItsLines() {
        // An empty list for the one item, as this test looks at the request alone.
        answer(R"([[]])");
        AiBatchHooks h = hooks();
        h.recognizeText = [](QString) -> QCoro::Task<OcrResult> {
            co_return OcrResult{u"瑞幸\n¥18.50"_s,
                                {OcrLine{u"瑞幸"_s, 0, 0, 1, 1}, OcrLine{u"¥18.50"_s, 0, 1, 1, 1}}};
        };
        awaitTask(runAiBatch(*chat_, login(), {picture(u"/p/a.png"_s)}, h));
        const Json item = service_->requestsTo(kAiBatchRunBatch).at(0).json().at("items")[0];
        // The text keeps its line break, and lines takes the words of each recognised line without
        // its position numbers.
        QCOMPARE(json::dump(item),
                 uR"({"id":"m1","type":"image_text","text":"瑞幸\n¥18.50","lines":["瑞幸","¥18.50"]})"_s);
        // A picture whose text was read must not be recognised a second time on its own.
        QVERIFY(pictures_.isEmpty());
    }

    void thePageLeftDuringTheRequest() {
        service_->on("POST", kAiBatchRunBatch,
                     FakeReply::envelope(1000, *json::parse(QByteArray(R"({"results":[[{"message":"x"}]]})")))
                         .held(u"b"_s));
        // Started without awaiting, since the reply is held back; run() would block before the
        // test could release it.
        QCoro::Task<> batch = runAiBatch(*chat_, login(), {text(u"a"_s)}, hooks());
        // The request must have reached the service before the page is left, or another stage
        // would be tested.
        QTRY_COMPARE(service_->heldCount(u"b"_s), 1);
        shown_ = false;
        service_->release(u"b"_s);
        awaitTask(std::move(batch));
        // The user's message stays. The answer held an error that would raise a notice on a shown
        // page, but now neither a notice nor the table may appear.
        QCOMPARE(chat_->messages().size(), 1);
        QVERIFY(errors_.isEmpty());
        QCOMPARE(confirms_, 0);
    }
};

MOSS_TEST(TestAiBatchRun, unit)
#include "test_ai_batch_run.moc"
