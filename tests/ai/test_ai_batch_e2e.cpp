#include "core/ai_chat/ai_batch_run.h"
#include "core/ai_chat/ai_conversation.h"
#include "core/app/app_context.h"
#include "support/await_task.h"
#include "support/fake_speech_to_text.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"
#include "ui/ai/ai_chat_page.h"
#include "ui/ai/ai_chat_voice.h"
#include "ui/shell/main_window.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
const QString kPhone = u"13600000095"_s;
}  // namespace

// The batch of the assistant tab against the local service, with the recogniser scripted: what
// the service reads of the queued items comes back as messages and confirm rows.
class TestAiBatchE2e : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    Json login_;
    std::optional<PageTestBed> bed_;
    std::optional<FakeSpeechToText> speech_;
    QPointer<AiChatPage> page_;
    QList<RecognizedInfo> rows_;
    QStringList errors_;

    AiBatchHooks hooks() {
        AiBatchHooks h;
        h.transcribe = [this](QString path) { return page_->voice().transcribeToText(path); };
        h.addRows = [this](QList<RecognizedInfo> rows) { rows_ << rows; };
        h.showError = [this](QString text) { errors_ << text; };
        return h;
    }
    QString recording() {
        const QString path = QDir(bed_->home().path()).filePath(u"voice_1.wav"_s);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.write("RIFF");
        return path;
    }

private slots:
    void initTestCase() {
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        login_ = service_.signInReply(kPhone).body;
    }
    void cleanupTestCase() { awaitTask(service_.stop()); }
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(430, 780)});
        bed_->pointAt(service_);
        speech_.emplace();
        AppContext::instance().bind();
        awaitTask(bed_->loginManager().saveLoginState(
            kPhone, {.accessToken = json::text(login_, "access_token"),
                     .accessTokenExpire = json::text(login_, "access_token_expire"),
                     .refreshToken = json::text(login_, "refresh_token"),
                     .refreshTokenExpire = json::text(login_, "refresh_token_expire")}));
        page_ = new AiChatPage(kPhone, 0, bed_->loginManager(), {});
        QVERIFY(bed_->open(page_));
        QTRY_COMPARE(page_->conversation().messages().size(), 1);
        page_->conversation().replaceMessages({});
        rows_.clear();
        errors_.clear();
    }
    void cleanup() {
        speech_.reset();
        bed_.reset();
    }

    void aTypedTextAndARecordingGiveTwoRows() {
        speech_->script = {FakeSpeechToText::text(u"打车 28"_s)};
        const QString voice = recording();
        const int before = service_.queryValue(u"SELECT COUNT(*) FROM records"_s).toInt();
        awaitTask(runAiBatch(
            page_->conversation(), bed_->loginManager(),
            {{AiPendingKind::text, QString(), 0, u"早餐 12"_s}, {AiPendingKind::voice, voice, 3, QString()}},
            hooks()));
        QCOMPARE(bed_->sentCount(u"/mosstally/ai/batch"_s), 1);
        QCOMPARE(rows_.size(), 2);
        QCOMPARE(rows_[0].category, u"餐饮"_s);
        QCOMPARE(rows_[0].amount, 12.0);
        QCOMPARE(rows_[1].category, u"交通"_s);
        QCOMPARE(rows_[1].amount, 28.0);
        QCOMPARE(rows_[1].sourceAttachmentPath, std::optional(voice));
        QVERIFY(errors_.isEmpty());
        // Nothing is booked before the table is confirmed.
        QCOMPARE(service_.queryValue(u"SELECT COUNT(*) FROM records"_s).toInt(), before);
    }

    void aQuestionAnswersWithItsBlocksAndAnUnreadableItemIsTold() {
        Json record = Json::object();
        record["phone"] = json::str(kPhone);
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
        awaitTask(runAiBatch(page_->conversation(), bed_->loginManager(),
                             {{AiPendingKind::text, QString(), 0, u"早餐 12，打车 28"_s},
                              {AiPendingKind::text, QString(), 0, u"这个月每天花了多少"_s},
                              {AiPendingKind::text, QString(), 0, u"今天天气真好"_s}},
                             hooks()));
        const QList<AiChatMessage>& messages = page_->conversation().messages();
        QCOMPARE(messages.size(), 5);
        QVERIFY(messages.at(3).content.startsWith(u"识别到 2 笔：\n1. 支出 餐饮 ¥12.00（早餐）"_s));
        QVERIFY(messages.at(4).isAi);
        QCOMPARE(messages.at(4).blocks.size(), 1);
        QCOMPARE(rows_.size(), 2);
        QCOMPARE(errors_, QStringList{u"没看懂「今天天气真好」，请换个说法"_s});
        // The answers to the queued items, from the top.
        grabAndSave(bed_->window(), u"ai_batch_result_messages.png"_s);
    }
};

MOSS_GUI_TEST(TestAiBatchE2e, e2e)
#include "test_ai_batch_e2e.moc"
