/*
 * Serves the process-wide clock and its replacement from one shared slot.
 */
#include "function/clock.h"

#include "function/seam.h"

using ClockSlot = SeamSlot<Clock, SystemClock>;

Clock& Clock::instance() { return ClockSlot::get(); }
Clock* Clock::setInstance(Clock* fake) { return ClockSlot::set(fake); }
