#pragma once

#include <QAnimationDriver>

// For as long as it lives, every Qt animation of the process (Qt Charts' included) runs on a clock
// that moves only when the test moves it: the animations start and behave as in the application,
// and end when the test runs the clock past them, with no waiting for time to pass.
class ManualAnimationClock : public QAnimationDriver {
public:
    ManualAnimationClock();
    ~ManualAnimationClock() override;
    ManualAnimationClock(const ManualAnimationClock&) = delete;
    ManualAnimationClock& operator=(const ManualAnimationClock&) = delete;

    // Lets the animations that are about to start start, then moves the clock a minute on, again
    // while that ends some and starts others (a few times at most: an endless animation keeps
    // running). True when none is left running.
    bool finishAll();
    // Lets the animations that are about to start start, then moves the clock `ms` on.
    void step(qint64 ms);

    qint64 elapsed() const override { return elapsed_; }

protected:
    void start() override;

private:
    qint64 elapsed_ = 0;
};
