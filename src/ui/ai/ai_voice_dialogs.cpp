/*
 * Asks whether to fetch or re-fetch the speech model, and runs the download behind a progress
 * dialog. The two ask functions only return the user's answer; runSpeechModelDownload does the
 * work in a loop, pairing a new state and dialog with a spawned download on each pass. The
 * download writes its progress and outcome into the shared state, and the dialog redraws from that
 * state. The button pressed ends the pass: retry starts another, while success alone gives true.
 */
#include "ui/ai/ai_voice_dialogs.h"

#include "base/spawn.h"
#include "core/recognition/speech_to_text.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/ui_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Neither an outside click nor Escape closes these dialogs, so the user has to pick a button.
constexpr DialogOptions kStays{.dismissOnOutsideClick = false, .escapeDismisses = false};

// Results passed to done(), counting up from 10 to 13. The download loop singles out retry and
// success; whatever else comes back ends it with false.
enum DownloadAnswer { kAnswerCancel = 10, kAnswerRetry, kAnswerFail, kAnswerSuccess };

// What one download run shows; shared with the running download, which may outlive the dialog.
struct DownloadState {
    // A fraction as the download reports it, where 0.5 is half done.
    double progress = 0;
    QString file;
    enum class Outcome { running, success, failure } outcome = Outcome::running;
    // Filled on failure only; when empty, the dialog shows its general failure text.
    QString error;
};

// Holds no download status of its own: sync() derives each text and button from the shared state.
// The constructor calls sync() last because it touches every widget created above.
class SpeechModelDownloadDialog : public AppDialog {
public:
    SpeechModelDownloadDialog(QWidget* parent, std::shared_ptr<DownloadState> state)
        : AppDialog(parent, Placement::centered, kStays), state_(std::move(state)) {
        setObjectName(QStringLiteral("speechModelDownload"));
        setPreferredWidth(340);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(20, 20, 20, 16);
        layout->setSpacing(10);
        title_ = new QLabel();
        title_->setObjectName(QStringLiteral("dialogTitle"));
        layout->addWidget(title_);
        file_ = new QLabel();
        file_->setObjectName(QStringLiteral("speechModelFile"));
        layout->addWidget(file_);
        bar_ = new QProgressBar();
        bar_->setObjectName(QStringLiteral("speechModelProgress"));
        // A thousand steps move the bar more finely than the label: 0.4567 sets the bar to 457 and
        // the label to 46%.
        bar_->setRange(0, 1000);
        bar_->setTextVisible(false);
        bar_->setFixedHeight(6);
        layout->addWidget(bar_);
        percent_ = new QLabel();
        percent_->setObjectName(QStringLiteral("speechModelPercent"));
        layout->addWidget(percent_);
        error_ = new QLabel();
        error_->setObjectName(QStringLiteral("speechModelError"));
        error_->setWordWrap(true);
        layout->addWidget(error_);
        auto* buttons = new QHBoxLayout();
        buttons->setSpacing(12);
        buttons->addStretch(1);
        cancel_ = new QPushButton(QStringLiteral("取消"));
        cancel_->setObjectName(QStringLiteral("speechModelCancel"));
        connect(cancel_, &QPushButton::clicked, this, [this] {
            // Closes at once without waiting for the download to stop; what the run reports later
            // reaches the state but not this dialog.
            SpeechToText::instance().cancelDownload();
            done(kAnswerCancel);
        });
        close_ = new QPushButton(QStringLiteral("关闭"));
        close_->setObjectName(QStringLiteral("speechModelClose"));
        connect(close_, &QPushButton::clicked, this, [this] { done(kAnswerFail); });
        retry_ = primaryButton(QStringLiteral("重试"));
        retry_->setObjectName(QStringLiteral("speechModelRetry"));
        connect(retry_, &QPushButton::clicked, this, [this] { done(kAnswerRetry); });
        ok_ = primaryButton(QStringLiteral("确定"));
        ok_->setObjectName(QStringLiteral("speechModelOk"));
        connect(ok_, &QPushButton::clicked, this, [this] { done(kAnswerSuccess); });
        // All four sit in the row from the start, and sync() shows those that fit the outcome:
        // cancel while running, close and retry after a failure, confirm after success.
        for (QPushButton* b : {cancel_, close_, retry_, ok_}) buttons->addWidget(b);
        layout->addSpacing(4);
        layout->addLayout(buttons);
        sync();
    }

    // Shows the state as it is now.
    void sync() {
        using Outcome = DownloadState::Outcome;
        const DownloadState& s = *state_;
        title_->setText(s.outcome == Outcome::running   ? QStringLiteral("正在下载语音识别模型")
                        : s.outcome == Outcome::success ? QStringLiteral("下载完成")
                                                        : QStringLiteral("下载失败"));
        file_->setText(QStringLiteral("文件：") + s.file);
        // Clamped first because QProgressBar ignores values outside its range; 1.02 therefore
        // fills the bar at 1000.
        bar_->setValue(int(std::lround(std::clamp(s.progress, 0.0, 1.0) * 1000)));
        percent_->setText(QString::number(std::lround(s.progress * 100)) + u'%');
        error_->setVisible(s.outcome == Outcome::failure);
        error_->setText(s.error.isEmpty() ? QStringLiteral("下载失败，请检查网络后重试") : s.error);
        cancel_->setVisible(s.outcome == Outcome::running);
        close_->setVisible(s.outcome == Outcome::failure);
        retry_->setVisible(s.outcome == Outcome::failure);
        ok_->setVisible(s.outcome == Outcome::success);
    }

private:
    std::shared_ptr<DownloadState> state_;
    QLabel* title_;
    QLabel* file_;
    QProgressBar* bar_;
    QLabel* percent_;
    QLabel* error_;
    QPushButton* cancel_;
    QPushButton* close_;
    QPushButton* retry_;
    QPushButton* ok_;
};

// One download run, started beside its dialog; what it reports after the dialog closed goes into
// the state only.
QCoro::Task<> runDownload(std::shared_ptr<DownloadState> state, QPointer<SpeechModelDownloadDialog> dialog) {
    // Captures copies, so the callbacks keep the state alive while the QPointer turns null once
    // the dialog is destroyed.
    auto show = [state, dialog] {
        if (dialog && !dialog->isClosed()) dialog->sync();
    };
    SpeechToText& speech = SpeechToText::instance();
    const bool ok = co_await speech.downloadModel(
        [state, show](double fraction) {
            state->progress = fraction;
            show();
        },
        [state, show](QString name) {
            state->file = name;
            show();
        });
    // A download that returns true is not enough: the model must also report ready, otherwise the
    // run counts as failed.
    const bool ready = ok && speech.modelReady();
    state->outcome = ready ? DownloadState::Outcome::success : DownloadState::Outcome::failure;
    // A missing or blank reason becomes an empty string, which sync() replaces with its general
    // text. It is set before show() so that the failure appears with its reason.
    if (!ready) state->error = speech.lastDownloadError().value_or(QString()).trimmed();
    show();
}

}  // namespace

QCoro::Task<bool> showSpeechModelAskDialog(QWidget* parent) {
    co_return co_await showConfirmDialog(
        parent, {.title = QStringLiteral("语音识别模型"),
                 .message = QStringLiteral(
                     "首次使用语音记账需要下载语音识别模型（约 230MB，仅需一次）。\n是否现在下载？"),
                 .confirmText = QStringLiteral("开始下载"),
                 .cancelText = QStringLiteral("暂不"),
                 .dismiss = kStays,
                 .confirmKey = QStringLiteral("speechModelStart")});
}

// Only asks: nothing is deleted or downloaded here, so acting on true is up to the caller.
QCoro::Task<bool> showSpeechModelRepairDialog(QWidget* parent) {
    co_return co_await showConfirmDialog(
        parent, {.title = QStringLiteral("语音识别模型异常"),
                 .message = QStringLiteral("语音识别模型加载失败，可能本地文件已损坏。\n"
                                           "重新下载将删除本地模型文件后重新下载（约 230MB）。\n是否继续？"),
                 .confirmText = QStringLiteral("重新下载"),
                 .cancelText = QStringLiteral("取消"),
                 .dismiss = kStays,
                 .confirmKey = QStringLiteral("speechModelRepair")});
}

QCoro::Task<bool> runSpeechModelDownload(QWidget* parent) {
    // The parent may be destroyed while the dialog is awaited, so each pass checks it before using
    // it as a parent again.
    QPointer<QWidget> owner(parent);
    for (;;) {
        if (!owner) co_return false;
        // A new state for each pass keeps late reports from an earlier run out of the new dialog.
        auto state = std::make_shared<DownloadState>();
        auto* dialog = new SpeechModelDownloadDialog(owner, state);
        // Spawned rather than awaited, because the next line waits for the user's answer while the
        // download reports alongside it.
        spawn(runDownload(state, dialog), QStringLiteral("语音模型下载"));
        const int answer = co_await openDialog(dialog);
        if (answer == kAnswerRetry) continue;
        co_return answer == kAnswerSuccess;
    }
}
