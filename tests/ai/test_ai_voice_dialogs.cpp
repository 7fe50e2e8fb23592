/*
 * Opens the speech model dialogs in the test bed's window and answers them through their buttons.
 * start() runs a dialog as a task and keeps its answer in a slot that stays empty until the dialog
 * ends; button() waits for a visible button, which also shows that the dialog has reached the
 * expected state, and finished() waits for the answer. The speech fake plays scripted downloads
 * and can hold them open, so a state can be looked at before release() lets the download go on.
 */
#include "support/fake_speech_to_text.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/ai/ai_voice_dialogs.h"
#include "ui/shell/main_window.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

// The speech model dialogs of the chat's voice input over a scripted speech seam.
class TestAiVoiceDialogs : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    std::optional<FakeSpeechToText> speech_;

    // Runs `task` (a dialog) and keeps its answer.
    struct Running {
        // Shared with the coroutine, which fills it when the dialog ends, so the slot stays valid
        // when Running is moved. Empty means the dialog is still open.
        std::shared_ptr<std::optional<bool>> answer = std::make_shared<std::optional<bool>>();
        QCoro::Task<> task;
    };
    static Running start(QCoro::Task<bool> dialog) {
        Running r;
        // The lambda captures nothing on purpose: it is gone after this statement, while its
        // parameters live on in the coroutine's frame until the dialog has ended.
        r.task = [](QCoro::Task<bool> d, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
            *out = co_await std::move(d);
        }(std::move(dialog), r.answer);
        return r;
    }
    QPushButton* button(const QString& name) {
        // Looked up anew on each turn, as the button may not exist yet. After a timeout it can be
        // there but hidden, so visibility is asked once more.
        QPushButton* b = nullptr;
        (void)QTest::qWaitFor([&] { return (b = bed_->find<QPushButton>(name)) && b->isVisible(); });
        return b && b->isVisible() ? b : nullptr;
    }
    QString label(const QString& name) {
        // Does not wait, so a test calls button() first. The marker tells a missing or hidden
        // label from an empty one.
        const QLabel* l = bed_->find<QLabel>(name);
        return l && l->isVisible() ? l->text() : u"<hidden>"_s;
    }
    bool click(const QString& name) {
        QPushButton* b = button(name);
        if (!b) return false;
        QTest::mouseClick(b, Qt::LeftButton);
        return true;
    }
    static bool finished(const Running& r) {
        return QTest::qWaitFor([&] { return r.answer->has_value(); });
    }

private slots:
    void init() {
        bed_.emplace();
        QVERIFY(bed_->open());
        speech_.emplace();
        speech_->ready = false;
    }
    void cleanup() {
        speech_.reset();
        bed_.reset();
    }

    void askAndRepairAnswerTheirButtons_data() {
        QTest::addColumn<bool>("repair");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("answer");
        QTest::newRow("ask declined") << false << u"dialogCancel"_s << false;
        QTest::newRow("ask accepted") << false << u"speechModelStart"_s << true;
        QTest::newRow("repair declined") << true << u"dialogCancel"_s << false;
        QTest::newRow("repair accepted") << true << u"speechModelRepair"_s << true;
    }
    void askAndRepairAnswerTheirButtons() {
        QFETCH(bool, repair);
        QFETCH(QString, button);
        QFETCH(bool, answer);
        Running r = start(repair ? showSpeechModelRepairDialog(bed_->window())
                                 : showSpeechModelAskDialog(bed_->window()));
        // `this->` is needed because the fetched column hides the method of the same name.
        QVERIFY(this->button(button));
        QCOMPARE(label(u"dialogTitle"_s), repair ? u"语音识别模型异常"_s : u"语音识别模型"_s);
        // Neither a click outside nor Esc closes it.
        QTest::mouseClick(bed_->window(), Qt::LeftButton, {}, QPoint(5, 5));
        QTest::keyClick(bed_->find<QPushButton>(button)->window(), Qt::Key_Escape);
        // Gives a dialog that did close the chance to deliver its answer before the slot is
        // checked.
        QCoreApplication::processEvents();
        QVERIFY(!r.answer->has_value());
        QVERIFY(click(button));
        QVERIFY(finished(r));
        QCOMPARE(**r.answer, answer);
    }

    void aFailedDownloadIsRetriedFromZero() {
        // Each entry is one run: its progress steps, whether it succeeds, and its error text. The
        // first reaches one half and fails, the second succeeds without a step.
        speech_->downloads = {{{{u"model.onnx"_s, 0.5}}, false, u"模型文件下载失败：model.onnx"_s},
                              {{}, true, {}}};
        speech_->holdDownloads = true;
        Running r = start(runSpeechModelDownload(bed_->window()));
        QVERIFY(button(u"speechModelCancel"_s));
        QCOMPARE(label(u"dialogTitle"_s), u"正在下载语音识别模型"_s);
        QCOMPARE(label(u"speechModelFile"_s), u"文件：model.onnx"_s);
        QCOMPARE(label(u"speechModelPercent"_s), u"50%"_s);
        // The bar counts in thousandths: 0.5 gives 500.
        QCOMPARE(bed_->find<QProgressBar>(u"speechModelProgress"_s)->value(), 500);
        grabAndSave(bed_->window(), u"ai_voice_model_download_running.png"_s);
        speech_->release();
        QVERIFY(button(u"speechModelRetry"_s));
        QCOMPARE(label(u"dialogTitle"_s), u"下载失败"_s);
        QCOMPARE(label(u"speechModelError"_s), u"模型文件下载失败：model.onnx"_s);
        QVERIFY(!bed_->find<QPushButton>(u"speechModelCancel"_s)->isVisible());
        QVERIFY(bed_->find<QPushButton>(u"speechModelClose"_s)->isVisible());
        grabAndSave(bed_->window(), u"ai_voice_model_download_failed.png"_s);
        QVERIFY(click(u"speechModelRetry"_s));
        // The second run starts afresh: 0 % and no file.
        QTRY_COMPARE(speech_->downloadsStarted, 2);
        QVERIFY(button(u"speechModelCancel"_s));
        QCOMPARE(label(u"speechModelPercent"_s), u"0%"_s);
        QCOMPARE(label(u"speechModelFile"_s), u"文件："_s);
        speech_->release();
        QVERIFY(button(u"speechModelOk"_s));
        QCOMPARE(label(u"dialogTitle"_s), u"下载完成"_s);
        // A finished download does not close the dialog; the answer comes with the OK button.
        QVERIFY(!r.answer->has_value());
        QVERIFY(click(u"speechModelOk"_s));
        QVERIFY(finished(r));
        QCOMPARE(**r.answer, true);
    }

    void aFailureWithoutTextAndClosing() {
        // Not held, so the run fails without a release(). As its error text is empty, the dialog
        // shows its general sentence.
        speech_->downloads = {{{}, false, {}}};
        Running r = start(runSpeechModelDownload(bed_->window()));
        QVERIFY(button(u"speechModelClose"_s));
        QCOMPARE(label(u"speechModelError"_s), u"下载失败，请检查网络后重试"_s);
        QVERIFY(click(u"speechModelClose"_s));
        QVERIFY(finished(r));
        QCOMPARE(**r.answer, false);
        QCOMPARE(speech_->downloadsStarted, 1);
    }

    void cancelAsksTheDownloadToStop() {
        // The scripted run would succeed, so the false answer below comes from the cancel.
        speech_->downloads = {{{{u"tokens.txt"_s, 0.1}}, true, {}}};
        speech_->holdDownloads = true;
        Running r = start(runSpeechModelDownload(bed_->window()));
        QVERIFY(click(u"speechModelCancel"_s));
        QVERIFY(finished(r));
        QCOMPARE(**r.answer, false);
        QCOMPARE(speech_->cancels, 1);
        // The download ends after its dialog: nothing more is shown.
        speech_->release();
        QCoreApplication::processEvents();
        // Both outcomes will do: a button gone with its dialog, or one still there but hidden.
        QVERIFY(!bed_->find<QPushButton>(u"speechModelOk"_s) ||
                !bed_->find<QPushButton>(u"speechModelOk"_s)->isVisible());
    }
};

MOSS_GUI_TEST(TestAiVoiceDialogs, ui)
#include "test_ai_voice_dialogs.moc"
