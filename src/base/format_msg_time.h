#pragma once

#include <QDateTime>
#include <QString>

// The time line of a chat message: "2025-03-07 09:05:03 周五" (the full year, two-digit month, day,
// hour, minute and second, and the weekday 周一 … 周日). No short form for today or yesterday.
QString formatMsgTime(const QDateTime& time);
