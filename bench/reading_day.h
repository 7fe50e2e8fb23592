#pragma once

#include "base/clock.h"

#include <QDateTime>

// The day the document reader takes for today in a bench: the last day of 2026, the year the
// drawn papers are dated in, so that the figures do not depend on the day the bench runs (the
// reader reads no day after today). Installed for the bench's run with ScopedOverride<Clock>.
class BenchReadingDay : public Clock {
public:
    QDateTime now() const override { return QDateTime(QDate(2026, 12, 31), QTime(12, 0)); }
};
