#pragma once
// Waits that only bound a failure wait at least a minute. A condition that holds comes true as
// soon as it does, so passing tests take no longer; only a failure takes longer to report. CI runs
// the suite on two busy cores, and a machine running other builds beside it is several times
// oversubscribed: a page has been seen to need 10 s for what takes 0.2 s alone.
//
// QTRY_* (with or without a time limit of their own), QTest::qWaitFor and
// QTest::qWaitForWindowExposed / qWaitForWindowActive take the longer of the limit they are given
// and kFailureWaitMs (support/failure_wait.h). A test that orders replies or threads does so by
// holding and releasing them, never by these limits.
#include "support/failure_wait.h"

#include <QTest>
#include <algorithm>
#include <utility>

namespace moss::testing {

// `ms`, or kFailureWaitMs when that is longer.
constexpr int failureWait(int ms) {
    return std::max(ms, kFailureWaitMs);
}

}  // namespace moss::testing

// The QtTest waits a test calls as QTest::<name>: the same with the longer limit, under the same
// qualified names (the macros below turn each call into its own of these).
namespace QTest {

template <typename Functor>
[[nodiscard]] bool mossWaitFor(Functor predicate, int timeout = moss::testing::kFailureWaitMs) {
    return qWaitFor(std::move(predicate), moss::testing::failureWait(timeout));
}

// A QWindow or a QWidget (or a class of either).
template <typename Window>
[[nodiscard]] bool mossWaitForWindowExposed(Window* window, int timeout = moss::testing::kFailureWaitMs) {
    return qWaitForWindowExposed(window, moss::testing::failureWait(timeout));
}

template <typename Window>
[[nodiscard]] bool mossWaitForWindowActive(Window* window, int timeout = moss::testing::kFailureWaitMs) {
    return qWaitForWindowActive(window, moss::testing::failureWait(timeout));
}

}  // namespace QTest

#define qWaitFor(...) mossWaitFor(__VA_ARGS__)
#define qWaitForWindowExposed(...) mossWaitForWindowExposed(__VA_ARGS__)
#define qWaitForWindowActive(...) mossWaitForWindowActive(__VA_ARGS__)

#undef QTRY_VERIFY_WITH_TIMEOUT
#define QTRY_VERIFY_WITH_TIMEOUT(expr, timeout)              \
    do {                                                     \
        QTRY_IMPL(expr, moss::testing::failureWait(timeout)) \
        QVERIFY(expr);                                       \
    } while (false)
#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, moss::testing::kFailureWaitMs)
#undef QTRY_VERIFY2_WITH_TIMEOUT
#define QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, timeout) \
    do {                                                            \
        QTRY_IMPL(expr, moss::testing::failureWait(timeout))        \
        QVERIFY2(expr, messageExpression);                          \
    } while (false)
#undef QTRY_VERIFY2
#define QTRY_VERIFY2(expr, messageExpression) \
    QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, moss::testing::kFailureWaitMs)
#undef QTRY_COMPARE_WITH_TIMEOUT
#define QTRY_COMPARE_WITH_TIMEOUT(expr, expected, timeout)                   \
    do {                                                                     \
        QTRY_IMPL((expr) == (expected), moss::testing::failureWait(timeout)) \
        QCOMPARE(expr, expected);                                            \
    } while (false)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, moss::testing::kFailureWaitMs)
