/*
 * Answers calls on the desktop TTS channel from scripted values. The constructor installs handle()
 * as the channel's host handler; it records each call, then answers at once or parks it through
 * waitFor() in one of two queues. The release methods fulfil parked promises, which lets those
 * calls go on.
 */
#include "support/fake_tts_host.h"

#include <QCoro/QCoroFuture>
#include <utility>

namespace {

PlatformChannel& ttsChannel() {
    return PlatformChannel::named(PlatformChannel::kDesktopTts);
}

// A failure wins over a value set beside it.
QVariant answerOrThrow(const FakeTtsHost::Answer& answer) {
    if (answer.failure)
        throw PlatformChannelError(*answer.failure, QStringLiteral("fake"), QStringLiteral("语音引擎故障"));
    return answer.value;
}

}  // namespace

FakeTtsHost::FakeTtsHost() {
    ttsChannel().setHostHandler(
        [this](const QString& method, const QVariant& arguments) { return handle(method, arguments); });
}

FakeTtsHost::~FakeTtsHost() {
    // The handler captures `this`, so it goes before the held calls are ended.
    ttsChannel().setHostHandler(nullptr);
    // Finishing without a result ends the wait too; waitFor() then answers with an invalid
    // QVariant.
    for (const auto& promise : held_) promise->finish();
    for (const auto& promise : heldVoices_) promise->finish();
}

QCoro::Task<QVariant> FakeTtsHost::handle(QString method, QVariant arguments) {
    calls.append({method, arguments});
    if (method == u"speak") co_return answerOrThrow(speak);
    if (method == u"stop") co_return answerOrThrow(stop);
    if (method == u"getVoices") {
        if (!holdVoices) co_return answerOrThrow(voices);
        co_return co_await waitFor(true);
    }
    if (method == u"isSpeaking") {
        if (!holdIsSpeaking) co_return answerOrThrow(isSpeaking);
        co_return co_await waitFor(false);
    }
    throw PlatformChannelError(PlatformErrorKind::notImplemented, QStringLiteral("notImplemented"), method);
}

QCoro::Task<QVariant> FakeTtsHost::waitFor(bool voicesQueue) {
    auto promise = std::make_shared<QPromise<Answer>>();
    promise->start();
    (voicesQueue ? heldVoices_ : held_).append(promise);
    QFuture<Answer> future = promise->future();
    // Kept in the coroutine's own frame, so that after the wait it can tell whether the host still
    // exists without touching `this`.
    const std::weak_ptr<int> alive = alive_;
    co_await future;
    if (alive.expired() || future.resultCount() == 0) co_return QVariant();
    co_return answerOrThrow(future.result());
}

int FakeTtsHost::releaseVoices() {
    // Emptied before any promise finishes, so a call held meanwhile joins a new queue and waits
    // for the next release. `voices` is read now, not when the call came.
    const auto waiting = std::exchange(heldVoices_, {});
    for (const auto& promise : waiting) {
        promise->addResult(voices);
        promise->finish();
    }
    return int(waiting.size());
}

int FakeTtsHost::count(const QString& method) const {
    int n = 0;
    for (const Call& call : calls) n += call.method == method;
    return n;
}

QVariantMap FakeTtsHost::lastArguments(const QString& method) const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
        if (it->method == method) return it->arguments.toMap();
    return {};
}

int FakeTtsHost::heldCount() const {
    return int(held_.size());
}

void FakeTtsHost::releaseOldest(Answer answer) {
    if (held_.isEmpty()) return;
    // Taken out first, so heldCount() no longer includes this call once its caller resumes.
    const auto promise = held_.takeFirst();
    promise->addResult(std::move(answer));
    promise->finish();
}
