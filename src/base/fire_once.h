#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <utility>

// The end of a wait that can come several ways (a finished signal, the sender's destruction, a
// time limit): the first fire settles it, later fires are ignored, and the coroutine that waits
// resumes once. Kept as a local of that coroutine; connect the ways to fire() with it as context.
class FireOnce : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void fire();
    bool fired() const { return fired_; }
    // Completes at once when already fired, else at the fire.
    QCoro::Task<> wait();

signals:
    void ended();

private:
    bool fired_ = false;
};

// FireOnce carrying the first fire's value; `initial` until then.
template <class T>
class FireOnceWith : public FireOnce {
public:
    explicit FireOnceWith(T initial = T()) : value_(std::move(initial)) {}

    void fire(T value) {
        if (fired()) return;
        value_ = std::move(value);
        FireOnce::fire();
    }
    const T& value() const { return value_; }

private:
    T value_;
};
