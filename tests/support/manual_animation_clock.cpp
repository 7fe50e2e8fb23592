#include "support/manual_animation_clock.h"

#include <QCoreApplication>

namespace {

// Animations start at the end of chains of queued calls (a chart starts its own from a queued
// call, and the animation timer starts and stops the driver from others); a few rounds of events
// run them.
constexpr int kStartRounds = 10;
constexpr int kSteps = 5;
constexpr qint64 kStepMs = 60'000;

}  // namespace

ManualAnimationClock::ManualAnimationClock() {
    install();
}

ManualAnimationClock::~ManualAnimationClock() {
    uninstall();
}

void ManualAnimationClock::start() {
    // The animation timer counts from where the driver starts.
    elapsed_ = 0;
    QAnimationDriver::start();
}

bool ManualAnimationClock::finishAll() {
    for (int step = 0; step < kSteps; ++step) {
        for (int round = 0; round < kStartRounds && !isRunning(); ++round) QCoreApplication::processEvents();
        if (!isRunning()) return true;
        elapsed_ += kStepMs;
        advance();
        // The animation timer stops the driver from a queued call too.
        for (int round = 0; round < kStartRounds && isRunning(); ++round) QCoreApplication::processEvents();
    }
    return !isRunning();
}

void ManualAnimationClock::step(qint64 ms) {
    for (int round = 0; round < kStartRounds && !isRunning(); ++round) QCoreApplication::processEvents();
    if (!isRunning()) return;
    elapsed_ += ms;
    advance();
}
