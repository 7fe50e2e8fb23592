/*
 * Computes the current time, optionally shifted by a file's offset, and formats it as local text.
 */
#include "service/server/service_clock.h"

#include <QFile>

QDateTime ServiceClock::now() const {
    const QDateTime system = QDateTime::currentDateTime();
    if (offsetFile_.isEmpty()) return system;
    QFile file(offsetFile_);
    if (!file.open(QIODevice::ReadOnly)) return system;
    bool ok = false;
    // Empty or non-numeric content leaves ok false, giving plain system time; "-5000" gives five
    // seconds earlier.
    const qint64 offset = file.readAll().trimmed().toLongLong(&ok);
    return ok ? system.addMSecs(offset) : system;
}

QString timeText(const QDateTime& time) {
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString nowText() {
    return timeText(Clock::instance().now());
}

ServiceMoment nowMoment() {
    // Read once so both fields describe the same instant.
    const QDateTime now = Clock::instance().now();
    return {.utc = now.toUTC(), .text = timeText(now)};
}
