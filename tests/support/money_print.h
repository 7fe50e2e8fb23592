#pragma once

// How QCOMPARE prints a Money when a comparison fails: its decimal text. QtTest finds it by
// argument-dependent lookup, so it lives beside Money, in the global namespace.
#include "base/money.h"

#include <QTest>

inline char* toString(const Money& money) {
    return QTest::toString(money.toDecimalText());
}
