#include "base/error_code.h"
#include "base/json_util.h"
#include "base/spawn.h"
#include "core/ai/chat/ai_chat_input.h"
#include "core/ai/chat/ai_conversation.h"
#include "core/app/app_context.h"
#include "core/foundation/session/ledger_access.h"
#include "core/foundation/session/login_manager.h"
#include "core/ledger/ledger_type_store.h"
#include "platform/file_picker.h"
#include "support/await_task.h"
#include "support/device_fakes.h"
#include "support/fake_service.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"
#include "support/text_pictures.h"
#include "ui/ai/ai_chat_page.h"
#include "ui/kit/app_toast.h"
#include "ui/shell/main_window.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kAiChatPicturesPhone = u"13800000001"_s;
const QString kAiChatPicturesRecognize = u"/mosstally/ai/recognize"_s;
const QString kSave = u"/mosstally/record/save"_s;
const QString kUpload = u"/mosstally/attachment/upload"_s;
const QString kReference = u"/mosstally/attachment/reference"_s;

Json item(const char* category, double amount, const char* description = "",
          const char* date = "2026-02-03") {
    return {{"category", category},
            {"amount", amount},
            {"description", description},
            {"is_expense", true},
            {"record_date", date},
            {"record_time", "09:05"},
            {"attachment_name", "便利店小票"},
            {"category_private", category},
            {"category_business", category}};
}

FakeReply recognized(const QList<Json>& items) {
    Json list = Json::array();
    for (const Json& i : items) list.push_back(i);
    return FakeReply::envelope(1000, {{"items", list}, {"is_ai", false}});
}

Json aiChatPicturesLedgers() {
    return *json::parse(QByteArray(R"([
        {"id":1,"name":"私人","ledger_type":"personal","is_system":true},
        {"id":2,"name":"个体户","ledger_type":"business","is_system":true}])"));
}

RecognizedInfo row(const QString& category, double amount, const QString& path = QString(),
                   const QString& date = u"2026-02-03"_s) {
    RecognizedInfo r;
    r.category = category;
    r.amount = amount;
    r.date = date;
    r.time = u"09:05"_s;
    if (!path.isEmpty()) r.sourceAttachmentPath = path;
    r.attachmentName = u"便利店小票"_s;
    r.sourceKind = AiPendingKind::image;
    return r;
}

}  // namespace

// Pictures in the assistant tab against a scripted service, with a fake confirm table: the send
// modes and the queue, parallel recognitions, the retry mark, and saving confirmed rows with
// their uploads, references, duplicate check and drafts.
class TestAiChatPictures : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    QPointer<AiChatPage> page_;
    QTemporaryDir pictures_;
    // The fake confirm table: every request it was opened with, and how it answers.
    QList<AiConfirmRequest> tables_;
    std::function<std::optional<RecognizeConfirmOutcome>(const AiConfirmRequest&)> answer_;
    QList<QString> duplicateQuestions_;
    std::optional<bool> duplicateAnswer_;
    int nextRecordId_ = 7;

    AiChatInput& input() { return page_->chatInput(); }
    AiConversation& chat() { return page_->conversation(); }
    FakeService& service() { return bed_->service(); }

    QString picture(const QString& name, QColor color = QColor(0x2E, 0x7D, 0x32)) {
        QImage image(120, 80, QImage::Format_RGB32);
        image.fill(color);
        const QString path = pictures_.filePath(name);
        image.save(path, "PNG");
        return path;
    }
    void openPage() {
        page_ = new AiChatPage(kAiChatPicturesPhone, 0, bed_->loginManager(), {});
        QVERIFY(bed_->open(page_));
        QTRY_VERIFY(!chat().isLoadingCache() && !chat().messages().isEmpty());
        QTRY_VERIFY(input().isModeLoaded());
        installTable();
    }
    void installTable() {
        input().setConfirmTable(
            [this](AiConfirmRequest request) -> QCoro::Task<std::optional<RecognizeConfirmOutcome>> {
                tables_.append(request);
                co_return answer_ ? answer_(request) : std::nullopt;
            });
        input().setDuplicateQuestion([this](QString text) -> QCoro::Task<std::optional<bool>> {
            duplicateQuestions_.append(text);
            co_return duplicateAnswer_;
        });
    }
    void setAuto() {
        if (input().sendMode() == AiSendMode::automatic) return;
        page_->longPressSend();
        QCOMPARE(input().sendMode(), AiSendMode::automatic);
    }
    static RecognizeConfirmOutcome confirmAll(const AiConfirmRequest& request, bool upload,
                                              const QString& ledger = QString()) {
        RecognizeConfirmOutcome outcome;
        outcome.confirmed = true;
        outcome.uploadScreenshot = upload;
        outcome.ledger = ledger;
        outcome.items = request.rows;
        return outcome;
    }
    QStringList messageTexts() {
        QStringList out;
        for (const AiChatMessage& m : chat().messages())
            out << m.role + u':' + (m.imagePath ? u"[图]"_s : m.content);
        return out;
    }
    QList<Json> bodiesTo(const QString& path) {
        QList<Json> out;
        for (const FakeRequest& r : service().requestsTo(path)) out << r.json();
        return out;
    }

private slots:
    void init() {
        QVERIFY(pictures_.isValid());
        tables_.clear();
        answer_ = nullptr;
        duplicateQuestions_.clear();
        duplicateAnswer_.reset();
        nextRecordId_ = 7;
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 760)});
        bed_->signIn(kAiChatPicturesPhone);
        AppContext::instance().bind();
        service().on("GET", u"/mosstally/ledger/list/"_s + kAiChatPicturesPhone,
                     FakeReply::envelope(1000, aiChatPicturesLedgers()));
        service().on("POST", kSave, [this](const FakeRequest&) {
            return FakeReply::envelope(1000, {{"id", nextRecordId_++}});
        });
        service().on("GET", u"/mosstally/attachment/all"_s, FakeReply::envelope(1000, Json::array()));
        service().on("POST", kUpload, [](const FakeRequest& r) {
            // The attachment's id follows the record it was uploaded to.
            const qsizetype at = r.body.indexOf("name=\"record_id\"");
            const qint64 record =
                at < 0 ? 0 : r.body.mid(at + 20, 8).trimmed().split('\r').first().toLongLong();
            return FakeReply::envelope(1000, {{"id", 50 + record}, {"name", "便利店小票.png"}});
        });
        service().on("POST", kReference, FakeReply::envelope(1000));
        service().on("GET", u"/mosstally/attachment/list/*"_s, [](const FakeRequest& r) {
            const qint64 record = r.path.section(u'/', -1).toLongLong();
            // Records 7 to 9 share the attachment of record 7; others have their own.
            const qint64 id = record >= 7 && record <= 9 ? 57 : 50 + record;
            return FakeReply::envelope(1000, Json::array({{{"id", id}, {"name", "便利店小票.png"}}}));
        });
        service().on("POST", u"/mosstally/api/acct/*"_s, FakeReply::envelope(1000, {{"voucher_id", 1}}));
        service().on("GET", u"/mosstally/api/acct/*"_s, FakeReply::envelope(1000, Json::object()));
        openPage();
        chat().replaceMessages({});
    }
    void cleanup() { bed_.reset(); }

    // Auto mode: three picture messages at once, three uploads in flight together, each answer its
    // own message, and one table after the last answer holding every row.
    void threePicturesAreRecognisedInParallel() {
        setAuto();
        int n = 0;
        service().on("POST", kAiChatPicturesRecognize, [&n](const FakeRequest&) {
            ++n;
            return recognized({item(n == 2 ? "交通" : "餐饮", 10.0 * n)}).held(u"p%1"_s.arg(n));
        });
        const QStringList paths{picture(u"a.png"_s), picture(u"b.png"_s), picture(u"c.png"_s)};
        input().pickedPictures(paths);
        QCOMPARE(messageTexts(), (QStringList{u"user:[图]"_s, u"user:[图]"_s, u"user:[图]"_s}));
        QTRY_COMPARE(service().heldCount(), 3);
        QCOMPARE(input().recognizingCount(), 3);
        QVERIFY(input().isBusy());
        QVERIFY(!page_->sendButton()->isEnabled());
        // Every upload carries the fields and its own picture.
        for (const FakeRequest& r : service().requestsTo(kAiChatPicturesRecognize)) {
            QVERIFY(r.body.contains("name=\"ledger\"\r\n\r\n私人"));
            QVERIFY(r.body.contains("name=\"ledger_type\"\r\n\r\npersonal"));
            QVERIFY(r.body.contains("name=\"image\"; filename="));
        }
        // Answers in the order they come; the busy count falls with each.
        service().release(u"p2"_s);
        QTRY_COMPARE(chat().messages().size(), 4);
        QVERIFY(chat().messages().last().content.startsWith(u"识别到一笔支出：\n类别：交通"_s));
        QCOMPARE(input().busyCount(), 2);
        QVERIFY(tables_.isEmpty());
        service().release(u"p3"_s);
        QTRY_COMPARE(chat().messages().size(), 5);
        QVERIFY(input().isBusy());
        QVERIFY(tables_.isEmpty());
        service().release(u"p1"_s);
        QTRY_COMPARE(tables_.size(), 1);
        QVERIFY(!input().isBusy());
        QVERIFY(page_->sendButton()->isEnabled());
        QCOMPARE(tables_.first().rows->size(), 3);
        QCOMPARE(tables_.first().rows->at(0).amount, 20.0);  // arrival order
        QCOMPARE(tables_.first().filePath, std::optional(tables_.first().rows->at(0).sourceAttachmentPath));
        // The table was closed without an answer: the rows are dropped.
        QTRY_VERIFY(input().recognizedItems().isEmpty());
        QVERIFY(!input().isConfirmShowing());
    }

    // Manual mode: the sheet's "从相册选择" and the picker queue two pictures; nothing is sent. The
    // strip shows its chips, a chip's remove button takes its item away, the badge counts.
    void manualModeOnlyQueues() {
        FakeFilePicker picker;
        FilePicker::setInstance(&picker);
        const QStringList paths{picture(u"a.png"_s), picture(u"b.png"_s)};
        picker.pickedMany = paths;
        QCOMPARE(input().sendMode(), AiSendMode::manual);
        QVERIFY(page_->queueStrip()->isVisible());
        QCOMPARE(page_->findChild<QLabel*>(u"aiQueueSummary"_s)->text(),
                 u"手动发送模式：还没有选择图片或录制语音（长按发送键可切回自动）"_s);
        auto task = page_->pickImageForRecognition();
        QPushButton* gallery = nullptr;
        QTRY_VERIFY((gallery = bed_->window()->findChild<QPushButton*>(u"aiPickGallery"_s)));
        QTest::mouseClick(gallery, Qt::LeftButton);
        awaitTask(std::move(task));
        FilePicker::setInstance(nullptr);
        QCOMPARE(picker.types.extensions,
                 (QStringList{u"png"_s, u"jpg"_s, u"jpeg"_s, u"gif"_s, u"webp"_s, u"bmp"_s}));
        QCOMPARE(input().pendingQueue().size(), 2);
        QCOMPARE(input().pendingQueue().at(1).path, paths.at(1));
        QCOMPARE(service().countOf("POST", kAiChatPicturesRecognize), 0);
        QVERIFY(chat().messages().isEmpty());

        // Enter queues typed text with its tip; the badge counts all three.
        auto* field = page_->inputField();
        field->setPlainText(u"午饭 35"_s);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(field->toPlainText(), QString());
        QCOMPARE(bed_->toastText(), u"已加入 1 条文字，点发送后一起处理"_s);
        QCOMPARE(input().pendingQueue().size(), 3);
        QCOMPARE(page_->findChild<QLabel*>(u"aiSendBadge"_s)->text(), u"3"_s);
        QCOMPARE(page_->findChild<QLabel*>(u"aiQueueSummary"_s)->text(),
                 u"手动发送模式：已选 2 张图片、1 条文字（长按发送键可切回自动）"_s);
        // Chips of each kind: pictures (thumbnails decoded off the event loop), text, voice.
        input().enqueuePending({AiPendingKind::voice, u"/v.wav"_s, 5, {}});
        QTRY_VERIFY(page_->hasThumbnail(paths.at(0)) && page_->hasThumbnail(paths.at(1)));
        bed_->toast()->dismiss();
        grabAndSave(bed_->window(), u"ai_queue_strip.png"_s);

        // Removing the middle chip shifts the last one to index 1; past the end changes nothing.
        input().removePendingAt(9);
        QCOMPARE(input().pendingQueue().size(), 4);
        auto* remove = page_->findChild<QToolButton*>(u"ai_pending_remove_1"_s);
        QVERIFY(remove);
        QTest::mouseClick(remove, Qt::LeftButton);
        QCOMPARE(input().pendingQueue().size(), 3);
        QCOMPARE(input().pendingQueue().at(1).kind, AiPendingKind::text);
        QVERIFY(QFile::exists(paths.at(1)));  // the file stays
        // A file that cannot be shown gets the broken-picture icon once its decoding has ended.
        const QString broken = pictures_.filePath(u"broken.png"_s);
        QFile bad(broken);
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("not a picture");
        bad.close();
        input().enqueuePictures({broken});
        QTRY_VERIFY(page_->hasThumbnail(broken));

        // The auto mode hides the strip and keeps the items; Send sends only the typed text.
        page_->longPressSend();
        QVERIFY(!page_->queueStrip()->isVisible());
        QVERIFY(!page_->findChild<QLabel*>(u"aiSendBadge"_s)->isVisible());
        service().on(
            "POST", u"/mosstally/ai/chat"_s,
            FakeReply::envelope(1000, {{"reply", "好的"}, {"blocks", Json::array()}, {"is_ai", false}}));
        field->setPlainText(u"这个月花了多少"_s);
        QTest::mouseClick(page_->sendButton(), Qt::LeftButton);
        QTRY_COMPARE(chat().messages().size(), 2);
        QCOMPARE(chat().messages().first().content, u"这个月花了多少"_s);
        QCOMPARE(input().pendingQueue().size(), 4);
    }

    // Removing by index: inside the queue the item goes and the later ones move up; outside,
    // nothing changes.
    void removePendingAt_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("first") << 0 << QStringList{u"语音 5s"_s, u"文字：午饭"_s};
        QTest::newRow("middle") << 1 << QStringList{u"图片"_s, u"文字：午饭"_s};
        QTest::newRow("last") << 2 << QStringList{u"图片"_s, u"语音 5s"_s};
        QTest::newRow("past the end") << 3 << QStringList{u"图片"_s, u"语音 5s"_s, u"文字：午饭"_s};
        QTest::newRow("negative") << -1 << QStringList{u"图片"_s, u"语音 5s"_s, u"文字：午饭"_s};
    }
    void removePendingAt() {
        QFETCH(int, index);
        QFETCH(QStringList, left);
        input().enqueuePictures({u"/p/a.png"_s});
        input().enqueuePending({AiPendingKind::voice, u"/v.wav"_s, 5, {}});
        input().enqueuePendingText(u" 午饭 "_s);
        input().enqueuePendingText(u"  "_s);  // blank text joins nothing
        input().removePendingAt(index);
        QStringList labels;
        for (const AiPendingItem& item : input().pendingQueue()) labels << item.label();
        QCOMPARE(labels, left);
    }

    // A picker that fails says so; a sheet closed without a choice picks nothing.
    void pickerFailureAndDismissedSheet() {
        FakeFilePicker picker;
        FilePicker::setInstance(&picker);
        picker.failure = u"没有可显示对话框的窗口环境"_s;
        auto task = page_->pickImageForRecognition();
        QPushButton* gallery = nullptr;
        QTRY_VERIFY((gallery = bed_->window()->findChild<QPushButton*>(u"aiPickGallery"_s)));
        QTest::mouseClick(gallery, Qt::LeftButton);
        awaitTask(std::move(task));
        QCOMPARE(bed_->toastText(), u"选择图片失败，请检查相册权限"_s);
        picker.failure.reset();
        picker.pickedMany = {picture(u"a.png"_s)};
        auto dismissed = page_->pickImageForRecognition();
        QDialog* sheet = nullptr;
        QTRY_VERIFY((sheet = bed_->window()->findChild<QDialog*>(u"aiPictureSheet"_s)) && sheet->isVisible());
        QTest::keyClick(sheet, Qt::Key_Escape);
        awaitTask(std::move(dismissed));
        FilePicker::setInstance(nullptr);
        QCOMPARE(picker.calls, 1);
        QVERIFY(input().pendingQueue().isEmpty());
    }

    // A time-out marks the picture message for a retry; the mark is stored with the conversation,
    // and tapping it uploads the same file again.
    void timeOutSetsTheRetryMarkThatSurvivesARestart() {
        setAuto();
        input().setRecognizeTimeout(50ms);
        service().on("POST", kAiChatPicturesRecognize, recognized({item("餐饮", 12)}).held(u"never"_s));
        const QString path = picture(u"late.png"_s);
        input().pickedPictures({path});
        QTRY_VERIFY(chat().messages().size() == 1 && chat().messages().first().imageRetry);
        QCOMPARE(bed_->toastText(), u"网络异常，图片识别失败"_s);
        QVERIFY(!input().isBusy());
        QVERIFY(input().recognizedItems().isEmpty());
        grabAndSave(bed_->window(), u"ai_picture_retry.png"_s);

        // A new page reads the mark back from the local copy.
        openPage();
        QTRY_VERIFY(!chat().messages().isEmpty());
        QVERIFY(chat().messages().first().imagePath == path);
        QVERIFY(chat().messages().first().imageRetry);

        service().release(u"never"_s);
        service().on("POST", kAiChatPicturesRecognize, recognized({item("餐饮", 12)}));
        setAuto();
        QListView* view = page_->listView();
        view->doItemsLayout();
        const QModelIndex index = page_->model().index(0);
        const QRect rect = view->visualRect(index);
        auto* delegate = static_cast<AiMessageDelegate*>(view->itemDelegate());
        QPoint at;
        for (int y = rect.top(); y <= rect.bottom() && at.isNull(); y += 2)
            for (int x = rect.left(); x <= rect.right() && at.isNull(); x += 2)
                if (delegate->partAt(index, rect, QPoint(x, y)) == AiRowPart::imageRetry) at = QPoint(x, y);
        QVERIFY(!at.isNull());
        const int before = service().countOf("POST", kAiChatPicturesRecognize);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTRY_COMPARE(service().countOf("POST", kAiChatPicturesRecognize), before + 1);
        QVERIFY(service().requestsTo(kAiChatPicturesRecognize).last().body.contains("filename=\"late.png\""));
        QTRY_COMPARE(tables_.size(), 1);
        QVERIFY(!chat().messages().first().imageRetry);
    }

    // Another code with a message: the service's text is the assistant's answer, no toast. Without
    // a message: the error table's text. Code 1000 with no usable row: the toast.
    void refusalsAndEmptyAnswers_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("toast");
        QTest::newRow("message") << 3402 << u"图片识别失败，请重试"_s << u"图片识别失败，请重试"_s
                                 << QString();
        QTest::newRow("no message") << 3401 << QString() << QString() << u"识别服务暂不可用，请稍后再试"_s;
        QTest::newRow("no row") << 1000 << QString() << QString() << u"未从图片中识别到有效的消费信息"_s;
    }
    void refusalsAndEmptyAnswers() {
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(QString, answer);
        QFETCH(QString, toast);
        setAuto();
        service().on(
            "POST", kAiChatPicturesRecognize,
            code == 1000 ? recognized({item("餐饮", 0)}) : FakeReply::envelope(code, nullptr, message));
        input().pickedPictures({picture(u"a.png"_s)});
        QTRY_VERIFY(!input().isBusy());
        if (answer.isEmpty()) {
            if (code == 3401) toast = ErrorCode::getMessage(3401);
            // The switch to automatic sending shows its own toast first: the answer's replaces it.
            QTRY_COMPARE(bed_->toastText(), toast);
            QCOMPARE(chat().messages().size(), 1);
        } else {
            QCOMPARE(chat().messages().size(), 2);
            QCOMPARE(chat().messages().last().content, answer);
            QVERIFY(!chat().messages().last().isAi);
            // No toast replaced the switch's tip.
            QCOMPARE(bed_->toastText(), u"已切换为自动发送：选好图片或录完语音后立即处理"_s);
        }
        QVERIFY(!chat().messages().first().imageRetry);
        QVERIFY(tables_.isEmpty());
    }

    // Two pictures with one row each: one table, then two uploads, each bound to its own record.
    void twoPicturesGiveTwoUploads() {
        setAuto();
        service().on("POST", kAiChatPicturesRecognize, [](const FakeRequest& r) {
            const bool first = r.body.contains("filename=\"a.png\"");
            return recognized({item(first ? "餐饮" : "交通", first ? 10 : 20, first ? "午饭" : "")})
                .held(first ? u"a"_s : u"b"_s);
        });
        answer_ = [](const AiConfirmRequest& r) { return confirmAll(r, true); };
        const QString a = picture(u"a.png"_s);
        const QString b = picture(u"b.png"_s);
        input().pickedPictures({a, b});
        QTRY_COMPARE(service().heldCount(), 2);
        // The first picture's answer comes first, so its row leads the table.
        service().release(u"a"_s);
        QTRY_COMPARE(chat().messages().size(), 3);
        service().release(u"b"_s);
        QTRY_COMPARE(service().countOf("POST", kUpload), 2);
        QTRY_VERIFY(chat().messages().last().content.startsWith(u"✅ 记账成功！"_s));
        QCOMPARE(tables_.size(), 1);
        QCOMPARE(tables_.first().filePath, std::optional(a));
        QCOMPARE(service().countOf("POST", kReference), 0);
        const QList<Json> saves = bodiesTo(kSave);
        QCOMPARE(saves.size(), 2);
        QStringList keys;
        for (auto it = saves[0].begin(); it != saves[0].end(); ++it) keys << QString::fromStdString(it.key());
        QCOMPARE(keys, (QStringList{u"phone"_s, u"category"_s, u"amount"_s, u"description"_s, u"is_expense"_s,
                                    u"is_posted"_s, u"ledger"_s, u"ledger_type"_s, u"record_date"_s,
                                    u"record_time"_s, u"client_request_id"_s}));
        // A whole amount goes as a floating number.
        QVERIFY(service().requestsTo(kSave).first().body.contains("\"amount\":10.0"));
        QCOMPARE(chat().messages().last().content,
                 u"✅ 记账成功！已记录 2 笔\n✅ 支出 ¥10.00（餐饮）\n✅ 支出 ¥20.00（交通）\n"_s);
        QTRY_VERIFY(input().recognizedItems().isEmpty());
        grabAndSave(bed_->window(), u"ai_picture_saved.png"_s);
    }

    // One picture with three rows: one upload for the first record, references for the others;
    // a reference that never shows gives the toast with the count 1.
    void onePictureWithThreeRowsUploadsOnce() {
        service().on("GET", u"/mosstally/attachment/list/9"_s, FakeReply::envelope(1000, Json::array()));
        const QString path = picture(u"list.png"_s);
        const QList<RecognizedInfo> rows{row(u"餐饮"_s, 12, path), row(u"交通"_s, 8, path),
                                         row(u"购物"_s, 30, path)};
        QVERIFY(awaitTask(input().confirmRecognition(QString(), rows, u"私人"_s, true)));
        QCOMPARE(service().countOf("POST", kUpload), 1);
        QVERIFY(service().requestsTo(kUpload).first().body.contains("name=\"record_id\"\r\n\r\n7"));
        // The failed one is tried twice.
        QCOMPARE(service().countOf("POST", kReference), 3);
        QCOMPARE(bed_->toastText(), u"截图已上传，但 1 条流水未绑定成功，可在记录详情中手动补传附件"_s);
        QVERIFY(chat().messages().last().content.startsWith(u"✅ 记账成功！已记录 3 笔"_s));
        // Rows from typed text have no picture: nothing is uploaded.
        service().clearRequests();
        RecognizedInfo typed = row(u"餐饮"_s, 5);
        typed.sourceKind = AiPendingKind::text;
        QVERIFY(awaitTask(input().confirmRecognition(QString(), {typed}, u"私人"_s, true)));
        QCOMPARE(service().countOf("POST", kUpload), 0);
    }

    // The duplicate warning: cancelled (or closed) saves nothing and keeps the rows; accepted
    // saves all.
    void duplicateWarning() {
        const QString path = picture(u"a.png"_s);
        const QList<RecognizedInfo> rows{row(u"餐饮"_s, 12, path), row(u"餐饮"_s, 12.0, path)};
        input().addRecognizedItems(rows);
        for (const std::optional<bool> answer : {std::optional<bool>(false), std::optional<bool>()}) {
            duplicateAnswer_ = answer;
            QVERIFY(!awaitTask(input().confirmRecognition(QString(), rows, u"私人"_s, false)));
            QCOMPARE(bed_->toastText(), u"已取消保存，请删掉重复的条目后再确认"_s);
            QCOMPARE(service().countOf("POST", kSave), 0);
            QCOMPARE(input().recognizedItems().size(), 2);
        }
        QCOMPARE(duplicateQuestions_.size(), 2);
        QVERIFY(duplicateQuestions_.first().endsWith(u"是否仍要保存？"_s));
        duplicateAnswer_ = true;
        QVERIFY(awaitTask(input().confirmRecognition(QString(), rows, u"私人"_s, false)));
        QCOMPARE(service().countOf("POST", kSave), 2);
        QVERIFY(input().recognizedItems().isEmpty());
    }

    // A refused row is not counted and is listed with the service's text for it; a row whose save
    // fails is listed as failed; a save of code 1000 without a usable id still counts.
    void refusedAndFailedRows() {
        int n = 0;
        service().on("POST", kSave, [&n](const FakeRequest&) {
            ++n;
            if (n == 1) return FakeReply::envelope(1000, {{"id", "12"}});
            if (n == 2) return FakeReply::envelope(2003, nullptr, u"分类不存在"_s);
            if (n == 3) return FakeReply::dropped();
            return FakeReply::envelope(1000, {{"id", "x"}});
        });
        RecognizedInfo undated = row(u"日用"_s, 3);
        undated.date.clear();
        undated.time.clear();
        const QList<RecognizedInfo> rows{row(u"餐饮"_s, 12), row(u"不存在"_s, 8), row(u"交通"_s, 6), undated,
                                         row(u""_s, 9),      row(u"零"_s, 0)};
        QVERIFY(awaitTask(input().confirmRecognition(QString(), rows, QString(), false)));
        QCOMPARE(n, 4);
        QCOMPARE(
            chat().messages().last().content,
            u"✅ 记账成功！已记录 2 笔\n✅ 支出 ¥12.00（餐饮）\n❌ 不存在 记账失败：分类不存在\n❌ 交通 记账失败\n✅ 支出 ¥3.00（日用）\n"_s);
        // Today and now, zero-padded, for a row without them.
        const Json last = bodiesTo(kSave).last();
        QVERIFY(QRegularExpression(u"^\\d{4}-\\d{2}-\\d{2}$"_s)
                    .match(json::text(last, "record_date"))
                    .hasMatch());
        QVERIFY(QRegularExpression(u"^\\d{2}:\\d{2}$"_s).match(json::text(last, "record_time")).hasMatch());
        QCOMPARE(json::text(last, "ledger"), u"私人"_s);
    }

    // A business ledger: drafts for the saved records and the note with the period text.
    void businessLedgerDraftNote() {
        awaitTask(LedgerTypeStore::ensureLoaded(kAiChatPicturesPhone));
        service().on(
            "GET", u"/mosstally/api/acct/category-map"_s,
            FakeReply::envelope(1000, {{"list", Json::array({{{"category", "餐饮"},
                                                              {"is_expense", true},
                                                              {"subject_code", "560201"},
                                                              {"counter_subject_code", "1001"}}})}}));
        const QList<RecognizedInfo> rows{row(u"餐饮"_s, 12, {}, u"2024-05-03"_s),
                                         row(u"餐饮"_s, 30, {}, u"2024-05-20"_s)};
        QVERIFY(awaitTask(input().confirmRecognition(QString(), rows, u"个体户"_s, false)));
        QCOMPARE(json::text(bodiesTo(kSave).first(), "ledger_type"), u"business"_s);
        QCOMPARE(service().countOf("POST", u"/mosstally/api/acct/voucher/save"_s), 2);
        QVERIFY2(
            chat().messages().last().content.endsWith(
                u"\n\n📒 已生成 2 张凭证草稿（所属期 2024 年 5 月）：请在「记账凭证」页把期间切到该月查看（草稿按流水日期归月，默认打开的是当前月）。"_s),
            qPrintable(chat().messages().last().content));
        grabAndSave(bed_->window(), u"ai_draft_note.png"_s);
    }

    // The end of a save removes only its table's rows: rows recognised meanwhile get the next one.
    void rowsRecognisedDuringASaveWaitForTheNextTable() {
        service().on("POST", kSave, FakeReply::envelope(1000, {{"id", 7}}).held(u"save"_s));
        answer_ = [](const AiConfirmRequest& r) { return confirmAll(r, false); };
        input().addRecognizedItems({row(u"餐饮"_s, 12)});
        spawn(input().maybeShowRecognizeConfirm(), u"test"_s);
        QTRY_COMPARE(service().heldCount(u"save"_s), 1);
        input().addRecognizedItems({row(u"交通"_s, 5)});
        answer_ = nullptr;
        service().release(u"save"_s);
        QTRY_COMPARE(tables_.size(), 2);
        QCOMPARE(tables_.at(1).rows->size(), 1);
        QCOMPARE(tables_.at(1).rows->first().category, u"交通"_s);
    }

    // A shared current ledger goes by its id too: in the picture's upload, the table's inputs and
    // every record save (after the keys of the body).
    void aSharedLedgerGoesByItsId() {
        awaitTask(bed_->loginManager().updateCurrentLedger(
            u"家庭"_s,
            {.ledgerId = 42, .isShared = true, .permission = SharePermission::write, .markDirty = false}));
        setAuto();
        service().on("POST", kAiChatPicturesRecognize, recognized({item("餐饮", 12)}));
        answer_ = [](const AiConfirmRequest& r) { return confirmAll(r, false); };
        input().pickedPictures({picture(u"a.png"_s)});
        QTRY_VERIFY(chat().messages().last().content.startsWith(u"✅ 记账成功！"_s));
        const QByteArray upload = service().requestsTo(kAiChatPicturesRecognize).first().body;
        QVERIFY(upload.contains("name=\"ledger\"\r\n\r\n家庭"));
        QVERIFY(upload.contains("name=\"ledger_id\"\r\n\r\n42"));
        QCOMPARE(tables_.first().ledger, u"家庭"_s);
        QCOMPARE(tables_.first().currentLedgerId, std::optional<qint64>(42));
        QVERIFY(tables_.first().currentLedgerShared);
        const Json save = bodiesTo(kSave).first();
        QCOMPARE(json::text(save, "ledger"), u"家庭"_s);
        QCOMPARE(save["ledger_id"], Json(42));
        QCOMPARE(QString::fromStdString(std::prev(save.end()).key()), u"ledger_id"_s);
    }

    // A shared ledger chosen in the table while another is current goes by the table's id; an own
    // ledger chosen there goes by its name alone.
    void aSharedLedgerChosenInTheTableGoesByItsId() {
        QCOMPARE(bed_->loginManager().session()->currentLedger, u"私人"_s);
        answer_ = [](const AiConfirmRequest& r) {
            RecognizeConfirmOutcome outcome = confirmAll(r, false, u"共享账"_s);
            outcome.ledgerId = 57;
            return outcome;
        };
        input().addRecognizedItems({row(u"餐饮"_s, 41)});
        awaitTask(input().maybeShowRecognizeConfirm());
        QTRY_VERIFY(chat().messages().last().content.startsWith(u"✅ 记账成功！已记录 1 笔"_s));
        Json save = bodiesTo(kSave).first();
        QCOMPARE(json::text(save, "ledger"), u"共享账"_s);
        QCOMPARE(save["ledger_id"], Json(57));

        service().clearRequests();
        answer_ = [](const AiConfirmRequest& r) { return confirmAll(r, false, u"旅行"_s); };
        input().addRecognizedItems({row(u"交通"_s, 6)});
        awaitTask(input().maybeShowRecognizeConfirm());
        QTRY_VERIFY(chat().messages().last().content.startsWith(u"✅ 记账成功！已记录 1 笔\n✅ 支出 ¥6.00"_s));
        save = bodiesTo(kSave).first();
        QCOMPARE(json::text(save, "ledger"), u"旅行"_s);
        QVERIFY(!save.contains("ledger_id"));
    }

    // The page goes while a recognition waits: the late answer changes nothing.
    void thePageGoesWhileARecognitionRuns() {
        setAuto();
        service().on("POST", kAiChatPicturesRecognize, recognized({item("餐饮", 12)}).held(u"late"_s));
        input().pickedPictures({picture(u"a.png"_s)});
        QTRY_COMPARE(service().heldCount(u"late"_s), 1);
        bed_->close();
        QVERIFY(!page_);
        service().release(u"late"_s);
        QTRY_COMPARE(service().receivedCount(kAiChatPicturesRecognize), 1);
        QVERIFY(tables_.isEmpty());
    }

    // The mode file: " Auto " gives the auto mode (the send icon); a list the manual one with the
    // warning; a failed write keeps the switched mode with its warning.
    void modeFileCases() {
        LogCapture log(LogLevel::info);
        const auto reopen = [this](const QByteArray& bytes) {
            QDir().mkpath(QFileInfo(aiSendModeFilePath()).absolutePath());
            QFile file(aiSendModeFilePath());
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes);
            file.close();
            openPage();
        };
        // No file: the manual mode, nothing logged.
        QVERIFY(!QFile::exists(aiSendModeFilePath()));
        QCOMPARE(input().sendMode(), AiSendMode::manual);
        QVERIFY(page_->queueStrip()->isVisible());
        QVERIFY(log.linesContaining(u"AI 发送模式"_s).isEmpty());
        reopen(R"({"mode": " Auto "})");
        QCOMPARE(input().sendMode(), AiSendMode::automatic);
        QVERIFY(!page_->queueStrip()->isVisible());
        reopen(R"(["auto"])");
        QCOMPARE(input().sendMode(), AiSendMode::manual);
        QCOMPARE(log.linesContaining(u"AI 发送模式读取失败，按手动发送处理"_s).size(), 1);
        // A folder where the file should be: the write fails.
        QFile::remove(aiSendModeFilePath());
        QVERIFY(QDir().mkpath(aiSendModeFilePath()));
        page_->longPressSend();
        QCOMPARE(input().sendMode(), AiSendMode::automatic);
        QTRY_COMPARE(log.linesContaining(u"AI 发送模式保存失败"_s).size(), 1);
        QTRY_COMPARE(bed_->toastText(), u"已切换为自动发送：选好图片或录完语音后立即处理"_s);
    }
};

// A payment page drawn at test time, recognised by the local service in the auto mode, confirmed
// with the upload on: the record is stored with the picture attached, in the ledger's own
// category that the merchant names.
class TestAiChatPicturesE2e : public QObject {
    Q_OBJECT

    const QString phone_ = u"13600000097"_s;
    ServiceTestBed service_;
    Json login_;
    QString token_;
    std::optional<PageTestBed> bed_;
    QPointer<AiChatPage> page_;
    QTemporaryDir dir_;

private slots:
    void initTestCase() {
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        login_ = service_.signInReply(phone_).body;
        token_ = json::text(login_, "access_token");
        QVERIFY(!token_.isEmpty());
    }
    void cleanupTestCase() { awaitTask(service_.stop()); }
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(430, 780)});
        bed_->pointAt(service_);
        AppContext::instance().bind();
        bed_->signIn(phone_, TestSession::ofLoginReply(login_));
        page_ = new AiChatPage(phone_, 0, bed_->loginManager(), {});
        QVERIFY(bed_->open(page_));
    }
    void cleanup() { bed_.reset(); }

    void aPaymentPageBecomesARecordWithItsPicture() {
        const ServiceReply added = awaitTask(service_.post(
            u"/mosstally/category/add"_s,
            {{"phone", json::str(phone_)}, {"name", "全家"}, {"type", "expense"}, {"ledger", "私人"}},
            token_));
        QCOMPARE(added.code(), 1000);
        const QString path = dir_.filePath(u"pay.png"_s);
        QVERIFY(writePrintedTextPng(
            path, {u"支付成功"_s, u"全家便利店"_s, u"实付款 ¥36.50"_s, u"2026-02-03 09:05"_s}));

        AiChatInput& input = page_->chatInput();
        QTRY_VERIFY(input.isModeLoaded());
        page_->longPressSend();
        QCOMPARE(input.sendMode(), AiSendMode::automatic);
        QList<RecognizedInfo> shown;
        input.setConfirmTable(
            [&shown](AiConfirmRequest request) -> QCoro::Task<std::optional<RecognizeConfirmOutcome>> {
                shown = *request.rows;
                RecognizeConfirmOutcome outcome;
                outcome.confirmed = true;
                outcome.uploadScreenshot = true;
                outcome.items = request.rows;
                co_return outcome;
            });
        input.pickedPictures({path});
        // Recognition takes its time on a busy machine.
        QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), 120000);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().category, u"全家"_s);
        QCOMPARE(shown.first().amount, 36.5);
        QCOMPARE(shown.first().date, u"2026-02-03"_s);
        QCOMPARE(shown.first().time, u"09:05"_s);
        QTRY_VERIFY_WITH_TIMEOUT(
            page_->conversation().messages().last().content.startsWith(u"✅ 记账成功！已记录 1 笔"_s), 30000);
        // The greeting, the picture, the recognised row, the result.
        QVERIFY(page_->conversation().messages().at(2).content.startsWith(u"识别到一笔支出：\n类别：全家"_s));

        const ServiceReply list = awaitTask(service_.get(
            u"/mosstally/record/list/%1?start=2026-02-01&end=2026-02-28&ledger=私人"_s.arg(phone_), token_));
        QCOMPARE(list.code(), 1000);
        QCOMPARE(list.data().size(), size_t(1));
        const Json& record = list.data()[0];
        QCOMPARE(json::text(record, "category"), u"全家"_s);
        QCOMPARE(record["has_attachment"], Json(true));
        const ServiceReply attachments = awaitTask(
            service_.get(u"/mosstally/attachment/list/%1"_s.arg(json::integerOr(record, "id", 0)), token_));
        QCOMPARE(attachments.code(), 1000);
        QCOMPARE(attachments.data().size(), size_t(1));
        grabAndSave(bed_->window(), u"ai_picture_e2e.png"_s);
    }
};

MOSS_GUI_TEST(TestAiChatPictures, ui)
MOSS_GUI_TEST(TestAiChatPicturesE2e, e2e)
#include "test_ai_chat_pictures.moc"
