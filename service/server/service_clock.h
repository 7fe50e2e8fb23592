#pragma once

#include "base/clock.h"

#include <QString>

// The service's time. With an offset file (only tests pass --clock-offset-file) the time is the
// system time plus the whole number of milliseconds the file holds, read afresh on every call,
// so a test can let codes and tokens expire without waiting.
class ServiceClock : public Clock {
public:
    explicit ServiceClock(QString offsetFile = QString()) : offsetFile_(std::move(offsetFile)) {}
    QDateTime now() const override;

private:
    QString offsetFile_;
};

// Local time as "yyyy-MM-dd HH:mm:ss", the form every time text of the service takes.
QString timeText(const QDateTime& time);
QString nowText();

// The service's time read once, as a moment in UTC and as its text: work that waits for its turn
// at the writer reads it before, so the turn reads no clock or time zone.
struct ServiceMoment {
    QDateTime utc;
    QString text;
};
ServiceMoment nowMoment();
