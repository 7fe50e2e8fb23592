#pragma once
// QTRY_* without a time limit of their own wait up to 20 s instead of QtTest's 5 s. A condition
// that holds comes true as soon as it does, so passing tests take no longer; only a failure takes
// longer to report. On a two-core machine running four test programs and their services, a page
// has been seen to need 10 s for what takes 0.2 s alone.
#include <QTest>

#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 20000)
#undef QTRY_VERIFY2
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, 20000)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 20000)
