/*
 * Forwards both static accessors of Clock to one shared seam slot.
 */
#include "base/clock.h"

#include "base/seam.h"

using ClockSlot = SeamSlot<Clock, SystemClock>;

Clock& Clock::instance() { return ClockSlot::get(); }
Clock* Clock::setInstance(Clock* fake) { return ClockSlot::set(fake); }
