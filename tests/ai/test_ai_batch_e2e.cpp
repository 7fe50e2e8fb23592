/*
 * Drives the chat page through its real widgets: typed lines and a held microphone button fill the
 * queue, the send button turns it into one batch request, and the results are read from the
 * messages, the toast, the confirm table's rows and the database. The service is started once and
 * serves both tests, while the page, its test bed and the fakes are made anew for each. Records
 * therefore stay from one test to the next, and counts are compared with a value taken beforehand.
 */
#include "base/json_util.h"
#include "core/ai/chat/ai_chat_input.h"
#include "core/ai/chat/ai_conversation.h"
#include "core/app/app_context.h"
#include "support/await_task.h"
#include "support/fake_pcm_recorder.h"
#include "support/fake_speech_to_text.h"
#include "support/key_typing.h"
#include "support/mic_notice.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"
#include "ui/ai/ai_chat_page.h"
#include "ui/ai/ai_chat_voice.h"
#include "ui/shell/main_window.h"

#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {
// The login reply, the session, the page and the record saved by hand all use this phone, so they
// belong to one account.
const QString kAiBatchE2ePhone = u"13600000095"_s;
}  // namespace

// The manual mode's batch against the local service, with the microphone faked, the recogniser
// scripted and a confirm table that confirms what it is shown: Send runs the queue as one
// request, the table opens once, and the confirmed rows are stored.
class TestAiBatchE2e : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    // The login reply's body, fetched once; each init signs in from it, and the direct save takes
    // its access token.
    Json login_;
    std::optional<PageTestBed> bed_;
    std::optional<FakePcmRecorderFactory> recorders_;
    std::optional<FakeSpeechToText> speech_;
    // A QPointer turns null when the page is deleted, so it cannot dangle after the bed is torn
    // down.
    QPointer<AiChatPage> page_;
    // One list of rows for each opening of the table, so its size is also the number of openings.
    QList<QList<RecognizedInfo>> tables_;

    AiChatInput& input() { return page_->chatInput(); }
    QToolButton* button(const QString& name) { return page_->findChild<QToolButton*>(name); }
    // Types `words` and presses Enter: in the manual mode the text joins the queue.
    void queueTyped(const QString& words) {
        auto* field = page_->findChild<QPlainTextEdit*>(u"aiInput"_s);
        field->setFocus();
        typeText(field, words);
        QTest::keyClick(field, Qt::Key_Return);
    }
    // Counts the whole table, whichever test stored the rows.
    int records() const { return service_.queryValue(u"SELECT COUNT(*) FROM records"_s).toInt(); }

private slots:
    void initTestCase() {
        // On a failed start the service's own output becomes the failure message.
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        login_ = service_.signInReply(kAiBatchE2ePhone).body;
    }
    void cleanupTestCase() { awaitTask(service_.stop()); }
    void init() {
        tables_.clear();
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(430, 780)});
        // The bed must point at the service before the page opens and starts sending requests.
        bed_->pointAt(service_);
        recorders_.emplace();
        speech_.emplace();
        AppContext::instance().bind();
        bed_->signIn(kAiBatchE2ePhone, TestSession::ofLoginReply(login_));
        page_ = new AiChatPage(kAiBatchE2ePhone, 0, bed_->loginManager(), {});
        QVERIFY(bed_->open(page_));
        QTRY_VERIFY(input().isModeLoaded());
        QCOMPARE(input().sendMode(), AiSendMode::manual);
        // Waits for the message the page starts with before emptying the list. Emptied too early,
        // the list could still receive it, and the positions the tests read would shift by one.
        QTRY_COMPARE(page_->conversation().messages().size(), 1);
        page_->conversation().replaceMessages({});
        input().setConfirmTable(
            [this](AiConfirmRequest request) -> QCoro::Task<std::optional<RecognizeConfirmOutcome>> {
                // Copies the rows as they were shown; the outcome then hands the same list back,
                // as if the user had confirmed without editing.
                tables_ << *request.rows;
                RecognizeConfirmOutcome outcome;
                outcome.confirmed = true;
                outcome.items = request.rows;
                co_return outcome;
            });
        QVERIFY(passMicPermissionNotice(*bed_));
    }
    void cleanup() {
        speech_.reset();
        recorders_.reset();
        bed_.reset();
    }

    void aTypedTextAndARecordingAreStoredAfterTheTable() {
        const int before = records();
        // The script is set before the recording, since recognition may ask for it once the button
        // is released.
        speech_->script = {FakeSpeechToText::text(u"打车 28"_s)};
        queueTyped(u"早餐 12"_s);
        {
            // The fake microphone keeps a recording of a second or more; its clock moves by hand.
            FakeClock clock(QDateTime::currentDateTime());
            // Declared after the clock it points to, so it is undone first. The block ends with
            // the release, and the waits that follow run on the real clock.
            ScopedOverride<Clock> useClock(clock);
            QTest::mousePress(button(u"aiMic"_s), Qt::LeftButton);
            // The clock may move only once recording has begun, or the 3000 ms would not count
            // towards its length.
            QTRY_VERIFY(page_->voice().isRecording());
            clock.advance(3000);
            QTest::mouseRelease(button(u"aiMic"_s), Qt::LeftButton);
        }
        // The recording joins the queue some time after the release, so sending must wait for both
        // items.
        QTRY_COMPARE(input().pendingQueue().size(), 2);
        QTest::mouseClick(button(u"aiSend"_s), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!input().isBusy(), 30000);
        QCOMPARE(bed_->sentCount(u"/mosstally/ai/batch"_s), 1);
        QCOMPARE(tables_.size(), 1);
        QCOMPARE(tables_[0].size(), 2);
        // The rows follow the queue: the typed breakfast first, then the recorded taxi ride, which
        // keeps its voice origin.
        QCOMPARE(tables_[0][0].category, u"餐饮"_s);
        QCOMPARE(tables_[0][0].amount, 12.0);
        QCOMPARE(tables_[0][1].category, u"交通"_s);
        QCOMPARE(tables_[0][1].amount, 28.0);
        QCOMPARE(tables_[0][1].sourceKind, std::optional(AiPendingKind::voice));
        QCOMPARE(records(), before + 2);
        QTRY_VERIFY(page_->conversation().messages().last().content.startsWith(u"✅ 记账成功！已记录 2 笔"_s));
    }

    void aQuestionAnswersWithItsBlocksAndAnUnreadableItemIsTold() {
        // A record of today, so the day chart has something to show.
        Json record = Json::object();
        record["phone"] = json::str(kAiBatchE2ePhone);
        record["category"] = "餐饮";
        record["amount"] = 18.5;
        record["description"] = "午饭";
        record["is_expense"] = true;
        record["is_posted"] = true;
        record["record_date"] = json::str(QDate::currentDate().toString(Qt::ISODate));
        record["record_time"] = "12:00";
        record["client_request_id"] = "e2e-batch-1";
        record["ledger"] = "私人";
        QCOMPARE(
            awaitTask(service_.post(u"/mosstally/record/save"_s, record, json::text(login_, "access_token")))
                .code(),
            1000);
        // Three items with three outcomes: two records from one line, an answer with blocks, and
        // one the service cannot read.
        queueTyped(u"早餐 12，打车 28"_s);
        queueTyped(u"这个月每天花了多少"_s);
        queueTyped(u"今天天气真好"_s);
        QTRY_COMPARE(input().pendingQueue().size(), 3);
        QTest::mouseClick(button(u"aiSend"_s), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!input().isBusy(), 30000);
        // With a single failed item the toast is that item's own message, not a count of failures.
        QCOMPARE(bed_->toastText(), u"没看懂「今天天气真好」，请换个说法"_s);
        const QList<AiChatMessage>& messages = page_->conversation().messages();
        // Positions 0 to 2 are the user's three messages, 3 is the text for the two records, and 4
        // is the answer to the question.
        QVERIFY(messages.at(3).content.startsWith(u"识别到 2 笔：\n1. 支出 餐饮 ¥12.00（早餐）"_s));
        QVERIFY(messages.at(4).isAi);
        QCOMPARE(messages.at(4).blocks.size(), 1);
        // Both records came from one item, yet the table opened once for them.
        QCOMPARE(tables_.size(), 1);
        // The answers to the queued items, from the top.
        page_->listView()->scrollToTop();
        grabAndSave(bed_->window(), u"ai_batch_result_messages.png"_s);
    }
};

MOSS_GUI_TEST(TestAiBatchE2e, e2e)
#include "test_ai_batch_e2e.moc"
