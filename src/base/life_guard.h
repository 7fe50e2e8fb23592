#pragma once

#include <QObject>
#include <QPointer>

// Taken by a QObject coroutine before its first co_await; after each co_await the coroutine
// returns at once when the object is gone.
class LifeGuard {
public:
    explicit LifeGuard(QObject* object) : object_(object) {}
    bool gone() const { return object_.isNull(); }
    explicit operator bool() const { return !object_.isNull(); }

private:
    QPointer<QObject> object_;
};

inline LifeGuard lifeGuard(QObject* object) { return LifeGuard(object); }
