#pragma once

#include <chrono>

namespace moss::testing {

// How long a test waits for what only bounds a failure (a service's first line, a reply, a window, a
// page): a minute, which costs nothing when things go right and holds on a machine several times
// oversubscribed (CI's two busy cores, or other builds beside the suite). Tests order replies and
// threads by holding and releasing them, never by such a limit.
inline constexpr std::chrono::milliseconds kFailureWait{60000};
inline constexpr int kFailureWaitMs = int(kFailureWait.count());

}  // namespace moss::testing
