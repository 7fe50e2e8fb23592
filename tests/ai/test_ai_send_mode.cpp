/*
 * Covers how the send mode is read from a JSON value, loaded and saved as a file, and what it
 * makes the input's gestures do, along with the texts that describe queued items. Every test
 * function gets its own environment and log capture from init(), so the file tests can write at
 * the mode file's path and count log lines from zero. Loading and saving are asynchronous and go
 * through awaitTask. The label, summary and gesture tests are pure comparisons of input and
 * result.
 */
#include "base/json_util.h"
#include "core/ai/chat/ai_send_mode.h"
#include "core/ai/chat/ai_send_mode_wire.h"
#include "support/await_task.h"
#include "support/fakes.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

// Lets whole queue items be stored as a test data column in labels_data().
Q_DECLARE_METATYPE(AiPendingItem)

// The send mode, its file and the texts of the input queue.
class TestAiSendMode : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> environment_;
    // Declared after environment_, so it is destroyed first even where cleanup() has not run:
    // members go in reverse order.
    std::optional<LogCapture> log_;

    // Opening a file for writing does not create its folder, hence mkpath on the parent first. The
    // QFile closes at the end of the function, which flushes the bytes before a test loads them.
    void writeFile(const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(aiSendModeFilePath()).absolutePath());
        QFile file(aiSendModeFilePath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

private slots:
    // QtTest calls this before every data row, not just once per function, so a file or log line
    // from one row does not count in the next.
    void init() {
        environment_.emplace();
        log_.emplace(LogLevel::info);
    }
    void cleanup() {
        // Taken down in the reverse order of init(), so the capture never outlives the environment
        // it was started in.
        log_.reset();
        environment_.reset();
    }

    // Only the text "auto" switches to automatic, with case and outer blanks ignored. Everything
    // else means manual, including the boolean true and the word "automatic", which is the name of
    // the enum value but not the stored word.
    void modeOfAValue_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("automatic");
        QTest::newRow("auto") << QByteArray(R"("auto")") << true;
        QTest::newRow("Auto with blanks") << QByteArray(R"("  Auto ")") << true;
        QTest::newRow("manual") << QByteArray(R"("manual")") << false;
        QTest::newRow("true") << QByteArray("true") << false;
        QTest::newRow("null") << QByteArray("null") << false;
        QTest::newRow("other text") << QByteArray(R"("automatic")") << false;
    }
    void modeOfAValue() {
        QFETCH(QByteArray, value);
        QFETCH(bool, automatic);
        QCOMPARE(aiSendModeOf(*json::parse(value)) == AiSendMode::automatic, automatic);
    }

    // Whatever goes wrong, the mode falls back to manual. A warning is logged only when the
    // content is not a JSON object; a missing file, a missing mode or a mode of the wrong type
    // counts as an ordinary manual setting.
    void theModeFile_data() {
        QTest::addColumn<QByteArray>("content");  // "-" for no file
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<bool>("warned");
        QTest::newRow("missing") << QByteArray("-") << false << false;
        QTest::newRow("Auto with blanks") << QByteArray(R"({"mode":" Auto "})") << true << false;
        QTest::newRow("boolean") << QByteArray(R"({"mode":true})") << false << false;
        QTest::newRow("empty object") << QByteArray("{}") << false << false;
        QTest::newRow("manual") << QByteArray(R"({"mode":"manual"})") << false << false;
        QTest::newRow("a list") << QByteArray(R"(["auto"])") << false << true;
        QTest::newRow("not JSON") << QByteArray("{mode") << false << true;
    }
    void theModeFile() {
        QFETCH(QByteArray, content);
        QFETCH(bool, automatic);
        QFETCH(bool, warned);
        if (content != "-") writeFile(content);
        QCOMPARE(awaitTask(loadAiSendMode()) == AiSendMode::automatic, automatic);
        // Counting the lines checks both sides: exactly one warning where it is due, and silence
        // for the ordinary cases.
        QCOMPARE(log_->linesContaining(u"AI 发送模式读取失败，按手动发送处理"_s).size(), warned ? 1 : 0);
    }

    void savingWritesTheWholeFile() {
        QVERIFY(awaitTask(saveAiSendMode(AiSendMode::automatic)));
        QFile file(aiSendModeFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Compared byte for byte, so the format is fixed: compact JSON without blanks or a final
        // newline, and the lower-case word that the reader accepts.
        QCOMPARE(file.readAll(), QByteArray(R"({"mode":"auto"})"));
        file.close();
        QVERIFY(awaitTask(saveAiSendMode(AiSendMode::manual)));
        QCOMPARE(awaitTask(loadAiSendMode()), AiSendMode::manual);
    }

    void aFailedSaveIsOnlyLogged() {
        // A folder where the file should be: the write fails.
        QVERIFY(QDir().mkpath(aiSendModeFilePath()));
        // The failure comes back as false and leaves one log line, so a caller can carry on with
        // the mode it has.
        QVERIFY(!awaitTask(saveAiSendMode(AiSendMode::automatic)));
        QCOMPARE(log_->linesContaining(u"AI 发送模式保存失败"_s).size(), 1);
    }

    void labels_data() {
        QTest::addColumn<AiPendingItem>("item");
        QTest::addColumn<QString>("label");
        QTest::newRow("picture") << AiPendingItem{AiPendingKind::image, u"/p.png"_s, 0, {}} << u"图片"_s;
        // A voice item of 0 seconds shows no length, as "0s" would tell the user nothing.
        QTest::newRow("0 s") << AiPendingItem{AiPendingKind::voice, u"/v.wav"_s, 0, {}} << u"语音"_s;
        QTest::newRow("5 s") << AiPendingItem{AiPendingKind::voice, u"/v.wav"_s, 5, {}} << u"语音 5s"_s;
        QTest::newRow("12 chars") << AiPendingItem{AiPendingKind::text, {}, 0, u"一二三四五六七八九十一二"_s}
                                  << u"文字：一二三四五六七八九十一二"_s;
        // Blanks are trimmed before counting: 15 characters come in, 13 remain, and the label
        // keeps 12 and adds an ellipsis. Exactly 12, in the row above, stay uncut.
        QTest::newRow("13 chars") << AiPendingItem{AiPendingKind::text,
                                                   {},
                                                   0,
                                                   u" 一二三四五六七八九十一二三 "_s}
                                  << u"文字：一二三四五六七八九十一二…"_s;
        // Nothing is left after trimming, so the colon goes as well and only the kind is shown.
        QTest::newRow("blank") << AiPendingItem{AiPendingKind::text, {}, 0, u"  "_s} << u"文字"_s;
    }
    void labels() {
        QFETCH(AiPendingItem, item);
        QFETCH(QString, label);
        QCOMPARE(item.label(), label);
    }

    void summaries() {
        const AiPendingItem picture{AiPendingKind::image, u"/p.png"_s, 0, {}};
        const AiPendingItem voice{AiPendingKind::voice, u"/v.wav"_s, 3, {}};
        const AiPendingItem text{AiPendingKind::text, {}, 0, u"午饭"_s};
        QCOMPARE(aiPendingQueueSummary({}),
                 u"手动发送模式：还没有选择图片或录制语音（长按发送键可切回自动）"_s);
        // The text was queued first but is named last: the summary counts by kind in the fixed
        // order pictures, voice, text. Kinds with no items are left out, as the next check shows.
        QCOMPARE(aiPendingQueueSummary({text, picture, picture, voice}),
                 u"手动发送模式：已选 2 张图片、1 段语音、1 条文字（长按发送键可切回自动）"_s);
        QCOMPARE(aiPendingQueueSummary({text}), u"手动发送模式：已选 1 条文字（长按发送键可切回自动）"_s);
    }

    // What Send, Enter and the long press do in each mode, with and without a queue and text.
    void gestures_data() {
        // The gesture travels as an int, since AiSendGesture is not declared as a meta-type here;
        // gestures() casts it back.
        QTest::addColumn<int>("gesture");
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<bool>("queueEmpty");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QString>("actions");  // q = enqueue text, b = batch, s = send, t = toggle
        const int tap = int(AiSendGesture::sendTap);
        const int enter = int(AiSendGesture::enter);
        const int press = int(AiSendGesture::sendLongPress);
        QTest::newRow("manual, empty queue, text: Send sends at once")
            << tap << false << true << u" 午饭 35 "_s << false << u"s"_s;
        QTest::newRow("manual, empty queue, text: Enter queues")
            << enter << false << true << u"午饭 35"_s << false << u"q"_s;
        // The typed text has to join the queue before the batch runs, otherwise it would be left
        // behind in the input.
        QTest::newRow("manual, queue, text: Send queues then runs the batch")
            << tap << false << false << u"午饭"_s << false << u"qb"_s;
        QTest::newRow("manual, queue, no text: Send runs the batch only")
            << tap << false << false << u"  "_s << false << u"b"_s;
        QTest::newRow("manual, queue, text: Enter only queues")
            << enter << false << false << u"午饭"_s << false << u"q"_s;
        QTest::newRow("manual, empty queue, no text: nothing")
            << tap << false << true << u""_s << false << u""_s;
        QTest::newRow("manual, Enter without text: nothing")
            << enter << false << true << u" "_s << false << u""_s;
        // In automatic mode a queue left over from manual mode is neither sent nor cleared; only
        // the typed text goes out.
        QTest::newRow("auto with a queue left: Send sends the text only")
            << tap << true << false << u"午饭"_s << false << u"s"_s;
        QTest::newRow("auto: Enter sends") << enter << true << false << u"午饭"_s << false << u"s"_s;
        QTest::newRow("auto, no text: nothing, the queue untouched")
            << tap << true << false << u""_s << false << u""_s;
        QTest::newRow("long press switches") << press << false << true << u"午饭"_s << false << u"t"_s;
        // Being busy blocks every gesture, the mode switch included.
        QTest::newRow("long press while busy: nothing") << press << true << true << u""_s << true << u""_s;
        QTest::newRow("Send while busy: nothing") << tap << false << false << u"午饭"_s << true << u""_s;
        QTest::newRow("Enter while busy: nothing") << enter << true << true << u"午饭"_s << true << u""_s;
    }
    void gestures() {
        QFETCH(int, gesture);
        QFETCH(bool, automatic);
        QFETCH(bool, queueEmpty);
        QFETCH(QString, typed);
        QFETCH(bool, busy);
        QFETCH(QString, actions);
        const AiSendActions got =
            aiSendActions(AiSendGesture(gesture), automatic ? AiSendMode::automatic : AiSendMode::manual,
                          queueEmpty, typed, busy);
        // The letters are appended in a fixed order, so "qb" says that both flags are set, not
        // which action was taken first. One string also catches any flag that is set beyond the
        // expected ones.
        QString shown;
        if (got.enqueueText) shown += u'q';
        if (got.runBatch) shown += u'b';
        if (got.sendText) shown += u's';
        if (got.toggleMode) shown += u't';
        QCOMPARE(shown, actions);
    }
};

// No widget is created here, so the plain macro is enough. The moc include that follows is needed
// because a class with Q_OBJECT is defined in a source file and not in a header.
MOSS_TEST(TestAiSendMode, unit)
#include "test_ai_send_mode.moc"
