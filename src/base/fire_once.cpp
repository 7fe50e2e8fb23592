/*
 * Settles a wait at the first fire and resumes the waiting coroutine through the signal.
 */
#include "base/fire_once.h"

#include <QCoro/QCoroSignal>

void FireOnce::fire() {
    if (fired_) return;
    // Set before the emit, so a slot that calls fire() again returns at once.
    fired_ = true;
    emit ended();
}

QCoro::Task<> FireOnce::wait() {
    if (!fired_) co_await qCoro(this, &FireOnce::ended);
}
