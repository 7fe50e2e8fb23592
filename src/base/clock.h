#pragma once

#include <QDateTime>

// Every timestamp, day boundary and countdown reads the time from here.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    qint64 nowMs() const { return now().toMSecsSinceEpoch(); }

    static Clock& instance();
    static Clock* setInstance(Clock* fake);
};

class SystemClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};
