/*
 * Runs speech recognition in a separate process, exchanging one JSON line per request and answer.
 * Probe, build and transcribe all go through ask, which waits for its turn, makes sure the helper
 * is started, writes the request and suspends on the promise in `pending_`. That promise is
 * completed by readLines with the answer, or by fail with nothing, after which the caller reports
 * `lastError_`. A transcription needs an earlier successful build in the same helper process, as
 * the model is lost when the process ends.
 */
#include "core/recognition/speech_engine.h"

#include "base/json_util.h"
#include "base/seam.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QPromise>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The engine in the helper process moss_speech_worker beside this program: one JSON line per
// request on its standard input, one per answer on its standard output, one request at a time.
// The helper is started on first use and kept while the recognizer lives.
class WorkerSpeechEngine : public SpeechEngine {
public:
    ~WorkerSpeechEngine() override { stopWorker(); }

    QCoro::Task<Probe> probe() override {
        const std::optional<Json> answer = co_await ask(Json{{"op", "probe"}});
        if (!answer) co_return Probe{false, lastError_};
        if (json::member(*answer, "ok") == Json(true)) co_return Probe{true, QString()};
        co_return Probe{false, json::text(*answer, "error")};
    }

    QCoro::Task<Build> build(QString modelDir) override {
        // Cleared before the request goes out, so hasRecognizer is false during a rebuild and
        // stays false if it fails.
        built_ = false;
        const std::optional<Json> answer =
            co_await ask(Json{{"op", "build"}, {"model_dir", json::toStd(modelDir)}});
        if (!answer) co_return Build{false, lastError_};
        if (json::member(*answer, "ok") != Json(true)) co_return Build{false, json::text(*answer, "error")};
        built_ = true;
        co_return Build{true, QString()};
    }

    QCoro::Task<Transcript> transcribe(QString wavPath) override {
        const std::optional<Json> answer =
            co_await ask(Json{{"op", "transcribe"}, {"wav", json::toStd(wavPath)}});
        if (!answer) co_return Transcript{std::nullopt, lastError_};
        const Json& text = json::member(*answer, "text");
        // An empty string is still a valid transcript; only a `text` that is no string turns the
        // answer into an error.
        if (!text.is_string()) co_return Transcript{std::nullopt, json::text(*answer, "error")};
        co_return Transcript{json::toQ(text.get<std::string>()), QString()};
    }

    bool hasRecognizer() const override {
        return built_ && process_ && process_->state() == QProcess::Running;
    }

    void release() override { stopWorker(); }

private:
    QString workerPath() const {
        return QDir(QCoreApplication::applicationDirPath()).filePath(u"moss_speech_worker"_s);
    }

    bool ensureWorker() {
        // A helper still starting counts as present, so a second one is not launched beside it.
        if (process_ && process_->state() != QProcess::NotRunning) return true;
        process_ = std::make_unique<QProcess>();
        // Keeps the helper's diagnostics out of standard output, where readLines would take them
        // for answers.
        process_->setProcessChannelMode(QProcess::SeparateChannels);
        process_->setStandardErrorFile(QProcess::nullDevice());
        QObject::connect(process_.get(), &QProcess::readyReadStandardOutput, process_.get(),
                         [this] { readLines(); });
        QObject::connect(process_.get(), &QProcess::finished, process_.get(), [this] {
            built_ = false;
            fail(u"语音识别进程意外退出"_s);
        });
        // QProcess does not emit finished for a program that failed to start, so that case is
        // reported here. A crash emits both signals and is left to the handler above.
        QObject::connect(process_.get(), &QProcess::errorOccurred, process_.get(),
                         [this](QProcess::ProcessError e) {
                             if (e == QProcess::FailedToStart) fail(u"语音识别进程无法启动"_s);
                         });
        process_->start(workerPath(), {});
        return true;
    }

    void stopWorker() {
        built_ = false;
        if (!process_) return;
        std::unique_ptr<QProcess> process = std::move(process_);
        // Disconnected before the kill, otherwise the finished handler would report an unexpected
        // exit instead of the reset. The wait blocks for at most 1000 ms.
        process->disconnect();
        // The model's memory goes with the helper at once.
        process->kill();
        process->waitForFinished(1000);
        fail(u"语音识别已重置"_s);
    }

    void fail(const QString& error) {
        lastError_ = error;
        if (!pending_) return;
        // `pending_` is emptied before the promise finishes, so that a resumed caller finds the
        // slot free. `lastError_` is already set by then.
        const auto promise = std::exchange(pending_, nullptr);
        promise->addResult(std::nullopt);
        promise->finish();
    }

    void readLines() {
        if (!process_) return;
        buffer_ += process_->readAllStandardOutput();
        // One read can bring half a line or several. After `{"ok":tr` nothing is handled until
        // `ue}` and the newline arrive; the rest stays in `buffer_`.
        for (qsizetype end = buffer_.indexOf('\n'); end >= 0; end = buffer_.indexOf('\n')) {
            const QByteArray line = buffer_.left(end);
            buffer_.remove(0, end + 1);
            // Answers carry no request id and belong to whichever request is pending, so a line
            // nobody waits for is dropped.
            if (!pending_) continue;
            const auto promise = std::exchange(pending_, nullptr);
            std::optional<Json> answer = json::parse(line);
            if (!answer || !answer->is_object()) {
                lastError_ = u"语音识别进程的答复无法读取"_s;
                answer.reset();
            }
            promise->addResult(answer);
            promise->finish();
        }
    }

    // The wait is a loop because another waiter may have taken the slot before this one resumes.
    QCoro::Task<std::optional<Json>> ask(Json request) {
        // One request at a time: a second caller waits for the first answer.
        while (pending_) co_await pending_->future();
        ensureWorker();
        auto promise = std::make_shared<QPromise<std::optional<Json>>>();
        promise->start();
        // Set before the write, since readLines drops an answer that finds no pending promise.
        pending_ = promise;
        QFuture<std::optional<Json>> future = promise->future();
        process_->write(json::dumpBytes(request) + '\n');
        co_await future;
        co_return future.resultCount() > 0 ? future.result() : std::nullopt;
    }

    std::unique_ptr<QProcess> process_;
    std::shared_ptr<QPromise<std::optional<Json>>> pending_;
    QByteArray buffer_;
    QString lastError_;
    bool built_ = false;
};

using SpeechEngineSlot = SeamSlot<SpeechEngine, WorkerSpeechEngine>;

}  // namespace

SpeechEngine& SpeechEngine::instance() {
    return SpeechEngineSlot::get();
}

SpeechEngine* SpeechEngine::setInstance(SpeechEngine* fake) {
    return SpeechEngineSlot::set(fake);
}
