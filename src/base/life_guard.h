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

// Thrown out of a coroutine when it resumes after the object it works for has gone (see the page
// guard of the UI kit). It unwinds the coroutine to the spawn that started it, which ends it
// quietly. Deliberately not an std::exception, so that a `catch (const std::exception&)` around a
// request never takes it for a failure of the request.
struct OwnerGone {};
