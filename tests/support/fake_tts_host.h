#pragma once

#include "platform/platform_channel.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPromise>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

// The host side of the channel "desktop_tts" for tests: records every call and answers as told.
// "isSpeaking" answers can be held and released one by one, so a test decides when the host has
// finished and in which order answers arrive. Installed for its own life.
class FakeTtsHost {
public:
    struct Call {
        QString method;
        QVariant arguments;
    };
    // A scripted answer: a value (an invalid QVariant is "no value"), or a failure of that kind.
    struct Answer {
        QVariant value;
        std::optional<PlatformErrorKind> failure;
        static Answer of(QVariant v) { return {std::move(v), std::nullopt}; }
        static Answer failing(PlatformErrorKind kind) { return {QVariant(), kind}; }
    };

    FakeTtsHost();
    ~FakeTtsHost();
    FakeTtsHost(const FakeTtsHost&) = delete;
    FakeTtsHost& operator=(const FakeTtsHost&) = delete;

    Answer speak = Answer::of(true);
    Answer isSpeaking = Answer::of(true);
    Answer stop = Answer::of(QVariant());
    Answer voices = Answer::of(QVariantList());
    // "isSpeaking" calls wait until released.
    bool holdIsSpeaking = false;
    // "getVoices" calls wait until releaseVoices() answers them with `voices`.
    bool holdVoices = false;

    QList<Call> calls;
    int count(const QString& method) const;
    // The arguments of the last call of `method`, as a map.
    QVariantMap lastArguments(const QString& method) const;
    // Held "isSpeaking" calls still waiting.
    int heldCount() const;
    // Answers the oldest held "isSpeaking" call with `answer`.
    void releaseOldest(Answer answer);
    // Held "getVoices" calls still waiting, and answering them all; how many there were.
    int heldVoicesCount() const { return int(heldVoices_.size()); }
    int releaseVoices();

private:
    QCoro::Task<QVariant> handle(QString method, QVariant arguments);
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    // Holds a call in the voices' queue or the isSpeaking one until it is released.
    QCoro::Task<QVariant> waitFor(bool voicesQueue);
    QList<std::shared_ptr<QPromise<Answer>>> held_;
    QList<std::shared_ptr<QPromise<Answer>>> heldVoices_;
};
