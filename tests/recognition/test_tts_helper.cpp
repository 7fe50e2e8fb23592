/*
 * Drives the shared TtsHelper against a fake speech host and tickers that fire by hand, so neither
 * a speech engine nor a real 300 ms wait is involved. A case sets the answers the fake host gives,
 * calls speak or stop through awaitTask, fires the poll, and then checks what the host was asked,
 * how often onComplete ran and what was logged. The helper is reached through instance(), so init
 * sets up the surroundings and points onComplete at this object's counter before each case. Cases
 * that hold back poll answers release them oldest first to show which reading an answer counts
 * for.
 */
#include "core/recognition/tts_helper.h"
#include "support/await_task.h"
#include "support/fake_tts_host.h"
#include "support/manual_ticker.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTest>
#include <optional>

using namespace Qt::StringLiterals;

// Reading aloud against a fake host: what reaches the host, the completion poll on hand-fired
// ticks, stopping, the settings and the voice list.
class TestTtsHelper : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> env_;
    std::optional<ManualTickerFactory> tickers_;
    std::optional<FakeTtsHost> host_;
    std::optional<LogCapture> log_;
    int completions_ = 0;

    TtsHelper& tts() { return TtsHelper::instance(); }
    // Runs the task to its end, so the host has already accepted or refused the text when this
    // returns; true means the reading began, not that it finished.
    bool speak(const QString& text) { return awaitTask(tts().speak(text)); }
    // One tick of the poll, and time for the host's answer to arrive.
    void tick() {
        tickers_->fireAll();
        // The host's answer comes back through the event loop. The second pass gives a turn to
        // work that the first pass only queued, so checks after a tick see its full effect.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

private slots:
    void init() {
        env_.emplace();
        tickers_.emplace();
        host_.emplace();
        log_.emplace();
        completions_ = 0;
        tts().onComplete = [this] { ++completions_; };
    }
    // This is not the exact reverse of init: the environment goes before the tickers, so the
    // manual ticker factory is still in place while the environment is torn down.
    void cleanup() {
        log_.reset();
        host_.reset();
        env_.reset();
        tickers_.reset();
    }

    void cleansMarkdown_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("spoken");
        // A hyphen with spaces around it becomes a full-width comma, a pause in speech. At the
        // start of a line it is a list mark and is dropped, as the next row shows, and between
        // digits it stays.
        QTest::newRow("bold and spaced hyphen") << u"**合计** - ¥12.50"_s << u"合计，¥12.50"_s;
        QTest::newRow("list lines") << u"- 早餐 12\n- 午饭 28"_s << u"早餐 12\n午饭 28"_s;
        QTest::newRow("bullets") << u"  • 一\n· 二"_s << u"一\n二"_s;
        QTest::newRow("heading") << u"## 本月支出\n共 3 笔"_s << u"本月支出\n共 3 笔"_s;
        QTest::newRow("back quotes") << u"用 `记账` 命令"_s << u"用 记账 命令"_s;
        QTest::newRow("underscores and tildes") << u"__重要__ ~~删除~~"_s << u"重要 删除"_s;
        QTest::newRow("space runs") << u"一  二\t\t三"_s << u"一 二 三"_s;
        QTest::newRow("hyphen in a word stays") << u"2024-03-05"_s << u"2024-03-05"_s;
        QTest::newRow("trimmed") << u"  \n你好 \n"_s << u"你好"_s;
    }
    void cleansMarkdown() {
        QFETCH(QString, text);
        QFETCH(QString, spoken);
        // The cleaning is checked twice: directly, and as the text argument the host receives, so
        // a speak that passed on the raw text would fail even with a correct _cleanForTts.
        QCOMPARE(TtsHelper::_cleanForTts(text), spoken);
        QVERIFY(speak(text));
        QCOMPARE(host_->lastArguments(u"speak"_s).value(u"text"_s).toString(), spoken);
    }

    // Both texts are empty once marks and spaces are gone. The count of 0 shows that speak gives
    // up before calling the host, so no poll is left behind for a reading that never began.
    void marksOnlyAnswerFalseWithoutAskingTheHost() {
        QVERIFY(!speak(u"## **\n#"_s));
        QVERIFY(!speak(u"   "_s));
        QCOMPARE(host_->count(u"speak"_s), 0);
        QVERIFY(!tts().isSpeaking());
    }

    void effectivePitch_data() {
        QTest::addColumn<QString>("voice");
        QTest::addColumn<double>("pitch");
        QTest::addColumn<double>("sent");
        QTest::addColumn<QString>("voiceSent");
        // The voice word shifts the configured pitch, and the result is held within 0.5 to 2.0. A
        // male voice at 1.0 is sent as 0.8; at 0.5 the lowered value would fall under the limit,
        // so 0.5 is sent.
        QTest::newRow("female clamps high") << u"female"_s << 1.8 << 2.0 << QString();
        QTest::newRow("male clamps low") << u"male"_s << 0.5 << 0.5 << QString();
        QTest::newRow("male") << u"male"_s << 1.0 << 0.8 << QString();
        QTest::newRow("child") << u"child"_s << 1.0 << 1.5 << QString();
        QTest::newRow("default") << u"default"_s << 1.2 << 1.2 << QString();
        // The four words above act on the pitch alone and send an empty voice. Another name is
        // passed to the host as the voice, with the pitch unchanged.
        QTest::newRow("system voice by name") << u"Mandarin"_s << 1.2 << 1.2 << u"Mandarin"_s;
    }
    void effectivePitch() {
        QFETCH(QString, voice);
        QFETCH(double, pitch);
        QFETCH(double, sent);
        QFETCH(QString, voiceSent);
        tts().setConfig(u"en-US"_s, voice, pitch, 0.3, 0.7);
        QVERIFY(speak(u"hello"_s));
        const QVariantMap args = host_->lastArguments(u"speak"_s);
        // QCOMPARE compares doubles with a relative tolerance, so rounding in the pitch
        // calculation does not fail a row.
        QCOMPARE(args.value(u"pitch"_s).toDouble(), sent);
        QCOMPARE(args.value(u"voice"_s).toString(), voiceSent);
        QCOMPARE(args.value(u"language"_s).toString(), u"en-US"_s);
        QCOMPARE(args.value(u"rate"_s).toDouble(), 0.3);
        QCOMPARE(args.value(u"volume"_s).toDouble(), 0.7);
        // QVariantMap returns its keys sorted, so the expected list is alphabetical. Comparing the
        // whole list also catches an argument that was added or dropped.
        QCOMPARE(args.keys(),
                 (QStringList{u"language"_s, u"pitch"_s, u"rate"_s, u"text"_s, u"voice"_s, u"volume"_s}));
    }

    void setConfigClampsAndKeepsEmptyTexts() {
        tts().setConfig(u"en-US"_s, u"female"_s, 1.0, 0.5, 1.0);
        // Empty language and voice leave the earlier values, while numbers are clamped instead of
        // ignored: pitch 3.0 becomes 2.0, rate 1.5 becomes 1.0 and volume -0.2 becomes 0.0. The
        // later call tries the opposite limits.
        tts().setConfig(QString(), QString(), 3.0, 1.5, -0.2);
        QCOMPARE(tts().language(), u"en-US"_s);
        QCOMPARE(tts().voice(), u"female"_s);
        QCOMPARE(tts().pitch(), 2.0);
        QCOMPARE(tts().rate(), 1.0);
        QCOMPARE(tts().volume(), 0.0);
        tts().setConfig(u"zh-CN"_s, u"default"_s, 0.1, -1, 2);
        QCOMPARE(tts().pitch(), 0.5);
        QCOMPARE(tts().rate(), 0.0);
        QCOMPARE(tts().volume(), 1.0);
    }

    // The poll ends on every answer other than true and runs onComplete once.
    void pollEndsOnAnythingButTrue_data() {
        QTest::addColumn<int>("kind");  // 0 false, 1 no value, 2 platform error, 3 text "true"
        QTest::newRow("false") << 0;
        QTest::newRow("no value") << 1;
        QTest::newRow("error") << 2;
        // QVariant would convert the text "true" to a true bool, so this row holds only if the
        // helper checks the type of the answer before its value.
        QTest::newRow("not a bool") << 3;
    }
    void pollEndsOnAnythingButTrue() {
        QFETCH(int, kind);
        QVERIFY(speak(u"你好"_s));
        QVERIFY(tts().isSpeaking());
        QCOMPARE(tickers_->active().size(), 1);
        QCOMPARE(tickers_->active().first()->period(), std::chrono::milliseconds(300));
        tick();
        tick();
        QCOMPARE(completions_, 0);
        QCOMPARE(host_->count(u"isSpeaking"_s), 2);
        // The order must match the numbers in the kind column, because kind is used as the index.
        const QList<FakeTtsHost::Answer> answers = {
            FakeTtsHost::Answer::of(false), FakeTtsHost::Answer::of(QVariant()),
            FakeTtsHost::Answer::failing(PlatformErrorKind::platform), FakeTtsHost::Answer::of(u"true"_s)};
        host_->isSpeaking = answers[kind];
        tick();
        QCOMPARE(completions_, 1);
        QVERIFY(!tts().isSpeaking());
        QVERIFY(tickers_->active().isEmpty());
        // A further tick must neither ask the host again nor complete again, so the count stays at
        // 3: two questions while reading and the one that ended it.
        tick();
        QCOMPARE(completions_, 1);
        QCOMPARE(host_->count(u"isSpeaking"_s), 3);
    }

    // Ticks do not wait for each other: of several answers in flight, only the first "finished"
    // counts, and answers after the end change nothing.
    void answersInFlightRunOnCompleteOnce() {
        host_->holdIsSpeaking = true;
        QVERIFY(speak(u"你好"_s));
        tick();
        tick();
        tick();
        QCOMPARE(host_->heldCount(), 3);
        // The first answer says the reading goes on, the second ends it, and the third arrives
        // after the end. Counting both "false" answers would give 2 completions.
        host_->releaseOldest(FakeTtsHost::Answer::of(true));
        host_->releaseOldest(FakeTtsHost::Answer::of(false));
        QTRY_COMPARE(completions_, 1);
        host_->releaseOldest(FakeTtsHost::Answer::of(false));
        QTRY_COMPARE(host_->heldCount(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(completions_, 1);
    }

    void stopRunsNoCompletion() {
        QSignalSpy interrupted(&tts(), &TtsHelper::interrupted);
        host_->holdIsSpeaking = true;
        QVERIFY(speak(u"你好"_s));
        tick();
        awaitTask(tts().stop());
        QVERIFY(!tts().isSpeaking());
        QCOMPARE(host_->count(u"stop"_s), 1);
        QVERIFY(tickers_->active().isEmpty());
        QCOMPARE(interrupted.size(), 1);
        // The question was asked before stop and is answered "finished" after it. The helper must
        // drop this answer, since a stopped reading reports interrupted and not completion.
        host_->releaseOldest(FakeTtsHost::Answer::of(false));
        QTRY_COMPARE(host_->heldCount(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(completions_, 0);
    }

    void stopErrorsAreLoggedAndIgnored() {
        // The host refuses to stop, yet the helper still counts the reading as over; the failure
        // shows up only in the log.
        host_->stop = FakeTtsHost::Answer::failing(PlatformErrorKind::platform);
        QVERIFY(speak(u"你好"_s));
        awaitTask(tts().stop());
        QVERIFY(!tts().isSpeaking());
        QCOMPARE(log_->linesContaining(u"桌面端停止朗读失败（已忽略）：语音引擎故障"_s).size(), 1);
    }

    // A second speak replaces the poll; the first reading's answer no longer counts.
    void secondSpeakReplacesThePoll() {
        QSignalSpy interrupted(&tts(), &TtsHelper::interrupted);
        host_->holdIsSpeaking = true;
        QVERIFY(speak(u"第一段"_s));
        tick();
        QVERIFY(speak(u"第二段"_s));
        QCOMPARE(interrupted.size(), 1);
        QCOMPARE(tickers_->active().size(), 1);
        // The oldest held answer belongs to the first text. Taking it for the second would end a
        // reading that is still running, so completion must wait for the answer to the tick fired
        // below.
        host_->releaseOldest(FakeTtsHost::Answer::of(false));
        QTRY_COMPARE(host_->heldCount(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(completions_, 0);
        QVERIFY(tts().isSpeaking());
        tick();
        host_->releaseOldest(FakeTtsHost::Answer::of(false));
        QTRY_COMPARE(completions_, 1);
    }

    void refusedSpeakLogsAndAnswersFalse_data() {
        QTest::addColumn<int>("kind");  // 0 false, 1 no value, 2..4 failures
        QTest::addColumn<QString>("logged");
        QTest::newRow("false") << 0 << QString();
        QTest::newRow("no value") << 1 << QString();
        QTest::newRow("no handler") << 2 << u"❌ 桌面端朗读通道未注册"_s;
        // This message has a full-width colon and the next row's an ASCII colon with a space, so
        // the rows tell the two failure branches apart although the engine's error text is the
        // same.
        QTest::newRow("platform") << 3 << u"❌ 桌面端朗读失败：语音引擎故障"_s;
        QTest::newRow("other") << 4 << u"❌ 桌面端朗读失败: 语音引擎故障"_s;
    }
    void refusedSpeakLogsAndAnswersFalse() {
        QFETCH(int, kind);
        QFETCH(QString, logged);
        const QList<FakeTtsHost::Answer> answers = {
            FakeTtsHost::Answer::of(false), FakeTtsHost::Answer::of(QVariant()),
            FakeTtsHost::Answer::failing(PlatformErrorKind::notImplemented),
            FakeTtsHost::Answer::failing(PlatformErrorKind::platform),
            FakeTtsHost::Answer::failing(PlatformErrorKind::other)};
        host_->speak = answers[kind];
        QVERIFY(!speak(u"你好"_s));
        QVERIFY(!tts().isSpeaking());
        QVERIFY(tickers_->active().isEmpty());
        // An empty text means the row expects no particular line; a plain refusal is judged by the
        // false result and the absent poll alone.
        if (!logged.isEmpty()) QCOMPARE(log_->linesContaining(logged).size(), 1);
    }

    void withoutAnyHostSpeakAnswersFalse() {
        // With the fake host gone nothing handles the channel, and speak reports it with the same
        // line as a notImplemented answer.
        host_.reset();
        QVERIFY(!speak(u"你好"_s));
        QCOMPARE(log_->linesContaining(u"❌ 桌面端朗读通道未注册"_s).size(), 1);
    }

    void voicesKeepOnlyMaps() {
        QVariantMap full{{u"name"_s, u"Mandarin"_s},
                         {u"locale"_s, u"zh-CN"_s},
                         {u"gender"_s, u"female"_s},
                         {u"age"_s, u""_s}};
        // A hash is accepted as well as a map, and keys it lacks become empty strings. Of the five
        // entries, the text, the number and the empty value are skipped, which leaves two voices
        // in their original order.
        QVariantHash partial{{u"name"_s, u"Alan"_s}};
        host_->voices = FakeTtsHost::Answer::of(QVariantList{full, u"text"_s, 3, QVariant(), partial});
        const QList<TtsVoice> voices = awaitTask(tts().getAvailableVoices());
        QCOMPARE(voices.size(), 2);
        QCOMPARE(voices[0], (TtsVoice{u"Mandarin"_s, u"zh-CN"_s, u"female"_s, QString()}));
        QCOMPARE(voices[1], (TtsVoice{u"Alan"_s, QString(), QString(), QString()}));

        host_->voices = FakeTtsHost::Answer::of(QVariant());
        QVERIFY(awaitTask(tts().getAvailableVoices()).isEmpty());
        host_->voices = FakeTtsHost::Answer::failing(PlatformErrorKind::platform);
        QVERIFY(awaitTask(tts().getAvailableVoices()).isEmpty());
        QCOMPARE(log_->linesContaining(u"❌ 读取系统语音清单失败: 语音引擎故障"_s).size(), 1);
    }

    // One line after two calls means the first call logs and the second does not, so the case
    // needs a helper that is not yet initialized when it begins.
    void initLogsOnce() {
        awaitTask(tts().init());
        awaitTask(tts().init());
        QVERIFY(tts().initialized());
        QCOMPARE(log_->linesContaining(u"🔊 桌面端朗读走系统语音通道（SAPI）"_s).size(), 1);
    }
};

MOSS_TEST(TestTtsHelper, unit)
#include "test_tts_helper.moc"
