/*
 * Feeds screenshot files to the recognition queue and checks the entries, notices and log lines
 * that come out, with the service's replies and the host's answers scripted. A file goes from
 * capture() through report() to the manager, which posts it, turns the reply's items into entries
 * and passes them as a batch to the handler that start() installs. A state file written by
 * seedPending() has to be there before start(), since the manager reads it when it initialises.
 * Foreground, handler and session together decide whether entries are shown, wait or are dropped.
 */
#include "core/app/app_context.h"
#include "core/foundation/session/login_manager.h"
#include "core/recognition/auto_bookkeeping_manager.h"
#include "core/recognition/ocr_service.h"
#include "platform/native_host.h"
#include "support/await_task.h"
#include "support/fake_native_host.h"
#include "support/fake_service.h"
#include "support/sign_in.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kRecognitionQueuePhone = u"13800000001"_s;
const QString kRecognize = u"/mosstally/ai/recognize"_s;

// A null category leaves the key out altogether, which makes an item the queue skips.
Json item(const QString& category, double amount, const QString& description = u"便利店"_s) {
    Json i = Json::object();
    if (!category.isNull()) i["category"] = json::str(category);
    i["amount"] = amount;
    i["is_expense"] = true;
    i["description"] = json::str(description);
    i["record_date"] = "2026-02-03";
    // The hour of one digit and the blanks around the attachment name are there on purpose: the
    // first batch test expects 09:05 and the trimmed name.
    i["record_time"] = "9:05";
    i["attachment_name"] = " 便利店小票 ";
    i["category_private"] = "购物";
    i["category_business"] = "商品采购";
    return i;
}

FakeReply itemsReply(const Json& items) {
    Json data = Json::object();
    data["items"] = items;
    return FakeReply::envelope(1000, data);
}

// An entry in the form the state file keeps. The deferred mark lives in the extras and is written
// only when set, so its absence means not deferred.
Json pendingEntry(const QString& id, bool deferred = false) {
    Json e = Json::object();
    e["id"] = json::str(id);
    e["amount"] = 1.5;
    e["occurred_at"] = "2026-02-03T09:05:00.000";
    e["extras"] = Json::object();
    if (deferred) e["extras"]["deferred"] = true;
    return e;
}

}  // namespace

// The recognition queue against a scripted service and native host: what is accepted, what is
// recognised and how, what reaches the batch handler, and every notice on the way.
class TestRecognitionQueue : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> environment_;
    std::unique_ptr<FakeService> service_;
    std::unique_ptr<FakeServiceSettings> settings_;
    std::optional<FakeNativeHost> host_;
    std::optional<LogCapture> log_;
    QStringList notices_;
    // One list per call of the handler, so the outer size tells how often something was shown and
    // the inner one how much.
    QList<QList<AutoBookkeepingTrigger>> batches_;

    AutoBookkeepingManager& manager() { return AutoBookkeepingManager::instance(); }
    LoginManager& login() { return AppContext::instance().loginManager(); }

    QString capture(const QString& name) {
        const QString folder = NativeHost::captureFolderPath();
        QDir().mkpath(folder);
        const QString path = folder + u'/' + name;
        QFile file(path);
        // Three bytes that are no real picture suffice, because the scripted service answers
        // whatever was sent.
        if (file.open(QIODevice::WriteOnly)) file.write("png");
        return path;
    }
    // Writes only the pending list. A QVERIFY failing in here leaves this helper and not the test
    // that called it.
    void seedPending(const Json& entries) {
        const QString path = AutoBookkeepingManager::stateFilePath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        Json state = Json::object();
        state["pending"] = entries;
        file.write(json::dumpBytes(state));
    }
    // Starts as the application does: the manager, the host's handler, then the signed-in session.
    void start(bool withHandler = true, bool foreground = true) {
        // Binding the session comes last because it sets the queue going; by then the foreground
        // state and the handler must be in place, or pending entries would be treated as if there
        // were none.
        awaitTask(manager().init());
        manager().setAppForeground(foreground);
        if (withHandler) installHandler();
        signIn(login(), kRecognitionQueuePhone);
        manager().bindSession(&login());
    }
    void installHandler() {
        manager().setBatchShowHandler([this](QList<AutoBookkeepingTrigger> batch) -> QCoro::Task<> {
            batches_ << batch;
            // Makes the lambda a coroutine, as the manager awaits what the handler returns.
            co_return;
        });
    }
    void report(const QString& path) { awaitTask(manager().processScreenshotFile(path)); }

private slots:
    void init() {
        environment_.emplace();
        service_ = std::make_unique<FakeService>();
        settings_ = std::make_unique<FakeServiceSettings>(*service_);
        AppContext::instance().bind();
        host_.emplace();
        // The host reports no captures of its own, so the files a test reports are the only ones
        // in the queue.
        host_->answer(u"takeCaptureFiles"_s, QVariantList());
        host_->answer(u"showMainWindow"_s, true);
        log_.emplace(LogLevel::info);
        notices_.clear();
        batches_.clear();
        manager().messageHandler = [this](const QString& text) { notices_ << text; };
    }
    void cleanup() {
        // The session is let go first, while the service, the host and the environment it may
        // still use exist.
        manager().unbindSession(false);
        log_.reset();
        host_.reset();
        settings_.reset();
        service_.reset();
        environment_.reset();
    }

    void itemsBecomeOneBatch() {
        service_->on(
            "POST", kRecognize,
            itemsReply(Json::array({item(u"餐饮"_s, 36.5), item(QString(), 9), item(u"交通"_s, 12)})));
        start();
        const QString path = capture(u"a.png"_s);
        report(path);
        QCOMPARE(batches_.size(), 1);
        const QList<AutoBookkeepingTrigger>& batch = batches_[0];
        QCOMPARE(batch.size(), 2);
        // The number at the end of an id is the item's place in the reply, not in the batch. The
        // second item has no category and is dropped, so the ids end in _0 and _2.
        QVERIFY(batch[0].id.startsWith(u"screenshot_"_s) && batch[0].id.endsWith(u"_0"_s));
        QVERIFY(batch[1].id.endsWith(u"_2"_s));
        QCOMPARE(batch[0].amount, 36.5);
        QCOMPARE(batch[0].merchant, u"便利店"_s);
        QCOMPARE(batch[0].suggestedCategory, std::optional<QString>(u"餐饮"_s));
        QCOMPARE(batch[0].occurredAt, QDateTime(QDate(2026, 2, 3), QTime(9, 5)));
        QCOMPARE(batch[0].extraText("file_path"), path);
        QCOMPARE(batch[0].extraText("attachment_name"), u"便利店小票"_s);
        QVERIFY(batch[0].extraText("client_request_id").startsWith(u"rec-"_s));
        // Every entry has a request id of its own, even when both come from one screenshot.
        QVERIFY(batch[0].extraText("client_request_id") != batch[1].extraText("client_request_id"));
        // Once the handler has taken the batch, neither the entries nor the file may stay behind,
        // or they would be shown again.
        QVERIFY(manager().state().pending.isEmpty());
        QVERIFY(manager().state().screenshotFiles.isEmpty());
        const FakeRequest sent = service_->requestsTo(kRecognize).first();
        // The phone number travels as a field of a multipart form: its header, an empty line, then
        // the value.
        QVERIFY(sent.body.contains("name=\"phone\"\r\n\r\n13800000001"));
        QVERIFY(sent.body.contains("name=\"image\""));
        QVERIFY(notices_.isEmpty());
    }

    void samePathTwiceIsRecognisedOnce() {
        service_->on("POST", kRecognize, itemsReply(Json::array({item(u"餐饮"_s, 1)})));
        start();
        const QString path = capture(u"a.png"_s);
        report(path);
        // The first run has already finished and left the queue empty, so the manager must
        // remember the paths it has dealt with.
        report(path);
        QCOMPARE(service_->countOf("POST", kRecognize), 1);
        QCOMPARE(log_->linesContaining(u"该截图已处理过，跳过重复补捞："_s + path).size(), 1);
    }

    void signedOutQueuesTheLastFive() {
        // Only the manager is started here, with no session, so reported files are kept and not
        // sent.
        awaitTask(manager().init());
        QStringList paths;
        for (int i = 0; i < 6; ++i) {
            paths << capture(u"s%1.png"_s.arg(i));
            report(paths.last());
        }
        // Six files for five places: the oldest, s0.png, gives way, and s1.png to s5.png remain in
        // order.
        QCOMPARE(manager().state().screenshotFiles, paths.mid(1));
        QCOMPARE(service_->countOf("POST", kRecognize), 0);
        // Signing in recognises them, oldest first.
        service_->on("POST", kRecognize, itemsReply(Json::array({item(u"餐饮"_s, 1)})));
        // Initialises the manager a second time, and the files queued before must survive that.
        start();
        // The five make one batch once the last is read; the queue is done only when it is shown, and a
        // run still going would carry into the next test.
        QTRY_COMPARE(batches_.size(), 1);
        QCOMPARE(batches_[0].size(), 5);
        QCOMPARE(service_->countOf("POST", kRecognize), 5);
        QVERIFY(manager().state().screenshotFiles.isEmpty());
    }

    void elevenPendingKeepOneOfThree() {
        Json entries = Json::array();
        // Twelve entries may be pending, so eleven leave a single place for the three items to
        // come.
        for (int i = 0; i < 11; ++i) entries.push_back(pendingEntry(u"old_%1"_s.arg(i), true));
        seedPending(entries);
        service_->on("POST", kRecognize,
                     itemsReply(Json::array({item(u"餐饮"_s, 1), item(u"餐饮"_s, 2), item(u"餐饮"_s, 3)})));
        // In the background the deferred ones wait.
        start(true, false);
        report(capture(u"a.png"_s));
        QCOMPARE(log_->linesContaining(
                         u"截图识别完成，准备展示：识别 3 条，可展示 1 条，前台=false，批量处理器=true"_s)
                     .size(),
                 1);
        QCOMPARE(batches_.size(), 1);
        QCOMPARE(batches_[0].size(), 1);
        // The first item of the reply gets the place, and the other two are lost with one notice
        // between them.
        QCOMPARE(batches_[0][0].amount, 1.0);
        QCOMPARE(notices_, QStringList{u"待确认的账单已有 12 笔，本次识别的账单未加入，请先处理后再截图"_s});
        // In the background the window is brought forward first.
        QCOMPARE(host_->callsOf(u"showMainWindow"_s).size(), 1);
    }

    void twelvePendingCutTheNewEntry() {
        Json entries = Json::array();
        for (int i = 0; i < 12; ++i) entries.push_back(pendingEntry(u"old_%1"_s.arg(i), true));
        seedPending(entries);
        service_->on("POST", kRecognize, itemsReply(Json::array({item(u"餐饮"_s, 1)})));
        // Started in the background so that the seeded entries stay pending and keep all places
        // taken.
        start(true, false);
        report(capture(u"a.png"_s));
        QVERIFY(batches_.isEmpty());
        // The older entries are left untouched; the new one is turned away before it reaches the
        // handler.
        QCOMPARE(manager().state().pending.size(), 12);
        QCOMPARE(notices_, QStringList{u"待确认的账单已有 12 笔，本次识别的账单未加入，请先处理后再截图"_s});
    }

    void replyNotices_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("notice");
        // True where the reply could not be read as expected, which also goes to the log. A
        // readable answer that merely reports a failure gives a notice only.
        QTest::addColumn<bool>("warned");
        QTest::newRow("no items") << QByteArray(R"({"code":1000,"data":{"items":[]}})")
                                  << "截图中未识别到金额/消费信息，可能当前页面禁止截屏，请手动记账或稍后重试"
                                  << false;
        QTest::newRow("no data") << QByteArray(R"({"code":1000})")
                                 << "截图中未识别到金额/消费信息，可能当前页面禁止截屏，请手动记账或稍后重试"
                                 << false;
        // A message sent by the service comes before the built-in text for the code. The next row
        // has a known code without a message and falls back to that text, and an unknown code gets
        // the general one.
        QTest::newRow("own message") << QByteArray(R"({"code":3402,"message":"图片识别失败，请重试"})")
                                     << "图片识别失败，请重试" << false;
        QTest::newRow("table message") << QByteArray(R"({"code":3401})") << "AI 服务暂时不可用" << false;
        QTest::newRow("unknown code") << QByteArray(R"({"code":9876})") << "截图识别失败" << false;
        QTest::newRow("no code") << QByteArray(R"({"data":{}})") << "截图识别失败" << false;
        QTest::newRow("not json") << QByteArray("<html>") << "截图识别失败，请稍后重试或手动记账" << true;
        // A number given as text is not converted, and the whole reply is refused.
        QTest::newRow("amount as text")
            << QByteArray(R"({"code":1000,"data":{"items":[{"category":"餐饮","amount":"12"}]}})")
            << "截图识别失败，请稍后重试或手动记账" << true;
        QTest::newRow("items as object") << QByteArray(R"({"code":1000,"data":{"items":{}}})")
                                         << "截图识别失败，请稍后重试或手动记账" << true;
    }
    void replyNotices() {
        QFETCH(QByteArray, body);
        QFETCH(QString, notice);
        QFETCH(bool, warned);
        service_->on("POST", kRecognize, FakeReply::raw(body, "application/json"));
        start();
        report(capture(u"a.png"_s));
        QCOMPARE(notices_, QStringList{notice});
        QCOMPARE(log_->linesContaining(u"自动记账截图识别失败："_s).size(), warned ? 1 : 0);
        QVERIFY(batches_.isEmpty());
        QVERIFY(manager().state().pending.isEmpty());
        // The file is not kept for another try: after any of these replies the user has to take a
        // new screenshot.
        QVERIFY(manager().state().screenshotFiles.isEmpty());
    }

    void withoutHandlerEntriesWaitDeferred() {
        service_->on("POST", kRecognize, itemsReply(Json::array({item(u"餐饮"_s, 1)})));
        start(false, false);
        report(capture(u"a.png"_s));
        QCOMPARE(manager().state().pending.size(), 1);
        // With no handler and the application in the background, the entry is marked deferred, so
        // that coming to the foreground can bring it up later.
        QVERIFY(manager().state().pending[0].isDeferred());
        // The handler comes, then the foreground: the deferred batch is shown.
        installHandler();
        // Installing the handler alone shows nothing; it takes the change to the foreground.
        QVERIFY(batches_.isEmpty());
        manager().setAppForeground(true);
        // Nothing hands back a task to await here, so the batch is polled for.
        QTRY_COMPARE(batches_.size(), 1);
        QVERIFY(manager().state().pending.isEmpty());
    }

    void withoutHandlerInTheForegroundTheEntriesAreGone() {
        service_->on("POST", kRecognize, itemsReply(Json::array({item(u"餐饮"_s, 1)})));
        // The foreground is the default, and there an entry without a handler is not deferred but
        // dropped. The window is in front already, so the host is not asked to show it.
        start(false);
        report(capture(u"a.png"_s));
        QVERIFY(manager().state().pending.isEmpty());
        QVERIFY(host_->callsOf(u"showMainWindow"_s).isEmpty());
    }

    void undeferredHeadIsDroppedInTheForeground() {
        // Both entries come from the state file. The one without the mark is discarded in the
        // foreground, and the deferred one behind it must still be shown.
        seedPending(Json::array({pendingEntry(u"left"_s), pendingEntry(u"waiting"_s, true)}));
        start();
        QTRY_COMPARE(batches_.size(), 1);
        QCOMPARE(batches_[0].size(), 1);
        QCOMPARE(batches_[0][0].id, u"waiting"_s);
        QVERIFY(manager().state().pending.isEmpty());
    }

    void throwingHandlerIsLogged() {
        service_->on("POST", kRecognize, itemsReply(Json::array({item(u"餐饮"_s, 1)})));
        start(false);
        manager().setBatchShowHandler([](QList<AutoBookkeepingTrigger>) -> QCoro::Task<> {
            throw AppError(u"表格打不开"_s);
            // Never reached, but without it the lambda would be no coroutine, and the exception
            // would leave the call itself instead of the awaited task.
            co_return;
        });
        report(capture(u"a.png"_s));
        QCOMPARE(log_->linesContaining(u"悬浮记账球前台补捞确认表格异常：表格打不开"_s).size(), 1);
        // The queue ran to its end and runs again.
        report(capture(u"b.png"_s));
        QCOMPARE(service_->countOf("POST", kRecognize), 2);
    }

    void unchangedForegroundStartsNothing() {
        start();
        report(capture(u"a.png"_s));
        service_->clearRequests();
        // Signed out: a file waits in the queue.
        manager().unbindSession(false);
        service_->on("POST", kRecognize, itemsReply(Json::array({item(u"餐饮"_s, 1)})));
        report(capture(u"b.png"_s));
        manager().bindSession(nullptr);
        // The application was in the foreground all along, so this is no change and must not start
        // the queue, although b.png is waiting in it.
        manager().setAppForeground(true);
        QCOMPARE(service_->countOf("POST", kRecognize), 0);
    }

    void resolveItemTime_data() {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QDateTime>("expected");
        const QDateTime base(QDate(2026, 5, 6), QTime(14, 37, 12));
        QTest::newRow("date and time") << "2026-02-03"
                                       << "9:05" << QDateTime(QDate(2026, 2, 3), QTime(9, 5));
        // Hours and minutes past their range are carried over: 25:00 becomes 01:00 of the next
        // day, and 10:60 in the next row becomes 11:00.
        QTest::newRow("hour 25") << "2026-02-03"
                                 << "25:00" << QDateTime(QDate(2026, 2, 4), QTime(1, 0));
        QTest::newRow("minute 60") << "2026-02-03"
                                   << "10:60" << QDateTime(QDate(2026, 2, 3), QTime(11, 0));
        QTest::newRow("empty date") << ""
                                    << "08:30" << QDateTime(QDate(2026, 5, 6), QTime(8, 30));
        // A time without a colon is not read at all. Hour and minute come from the base, and its
        // 12 seconds are dropped.
        QTest::newRow("no colon") << "2026-02-03"
                                  << "0830" << QDateTime(QDate(2026, 2, 3), QTime(14, 37));
        // Each half falls back by itself: the unreadable hour becomes the base's 14, while the
        // minute 15 is kept.
        QTest::newRow("bad hour") << "2026-02-03"
                                  << "x:15" << QDateTime(QDate(2026, 2, 3), QTime(14, 15));
        // Only the day is taken from a full date-time. Its 22:10 is ignored, and the empty time
        // field leads to the base's 14:37.
        QTest::newRow("date-time text") << "2026-02-03T22:10:00"
                                        << "" << QDateTime(QDate(2026, 2, 3), QTime(14, 37));
        // Without a usable date the base is returned as it is, seconds included, and the valid
        // time of 10:00 is ignored.
        QTest::newRow("bad date") << "2026-13-45"
                                  << "10:00" << base;
        QTest::newRow("not a date") << "昨天"
                                    << "10:00" << base;
    }
    void resolveItemTime() {
        QFETCH(QString, date);
        QFETCH(QString, time);
        QFETCH(QDateTime, expected);
        // Must equal the base in the data function, since the expected values there are worked out
        // from it.
        const QDateTime base(QDate(2026, 5, 6), QTime(14, 37, 12));
        QCOMPARE(AutoBookkeepingManager::resolveItemTime(date, time, base), expected);
    }

    void looksUnreadable_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("unreadable");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blank") << "   " << false;
        QTest::newRow("short") << "ab cd" << false;
        // The text has a Greek letter and many one-letter words, but an amount in it overrides
        // both signs.
        QTest::newRow("amount wins") << "Ω ¥5 x y z a b c d e f g h i j" << false;
        QTest::newRow("greek") << "支付成功 商户 α 完成" << true;
        QTest::newRow("box drawing") << "支付成功 ─ 商户完成" << true;
        // Ten words, seven of them with two letters, count as unreadable. The next row has six
        // such words among ten and does not, so the limit lies between the two shares.
        QTest::newRow("seven short of ten") << "ab cd ef gh ij kl mn opqrs tuvwx yzabc" << true;
        QTest::newRow("six short of ten") << "ab cd ef gh ij kl mnopq rstuv wxyza bcdef" << false;
        // All ten words are short, but ten characters in all are too little to judge by.
        QTest::newRow("too few characters") << "a b c d e f g h i j" << false;
    }
    void looksUnreadable() {
        QFETCH(QString, text);
        QFETCH(bool, unreadable);
        OcrResult result;
        result.text = text;
        QCOMPARE(result.looksUnreadable(), unreadable);
        // Having text is a separate question: unreadable text still counts as text, and only
        // blanks count as none.
        QCOMPARE(result.hasText(), !text.trimmed().isEmpty());
    }

    void recognizeAnswersEmpty() {
        // A file that does not exist gives an empty result and no exception, and an empty result
        // does not count as unreadable.
        const OcrResult result = awaitTask(OcrService::recognize(u"/no/such/file.png"_s));
        QVERIFY(!result.hasText() && result.lines.isEmpty() && !result.looksUnreadable());
        // Whole numbers are written as 1.0 and so on, because the coordinates are floating point.
        // The comparison also fixes the order of the keys.
        const Json line = OcrLine{u"合计"_s, 1, 2, 3, 4}.toJson();
        QCOMPARE(QString::fromUtf8(json::dumpBytes(line)),
                 uR"({"text":"合计","x":1.0,"y":2.0,"w":3.0,"h":4.0})"_s);
    }
};

MOSS_TEST(TestRecognitionQueue, unit)
#include "test_recognition_queue.moc"
