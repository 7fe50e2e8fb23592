/*
 * Joins zero-padded date and time fields with a Chinese weekday looked up by number.
 */
#include "base/format_msg_time.h"

QString formatMsgTime(const QDateTime& time) {
    static const char16_t* const weekdays[] = {u"周一", u"周二", u"周三", u"周四", u"周五", u"周六", u"周日"};
    const QDate day = time.date();
    const QTime clock = time.time();
    // Qt numbers weekdays 1 (Monday) to 7 and gives 0 for an invalid date; qBound lifts that 0 to
    // 1, so the index stays inside the array.
    return QStringLiteral("%1-%2-%3 %4:%5:%6 ")
               .arg(day.year())
               .arg(day.month(), 2, 10, QChar(u'0'))
               .arg(day.day(), 2, 10, QChar(u'0'))
               .arg(clock.hour(), 2, 10, QChar(u'0'))
               .arg(clock.minute(), 2, 10, QChar(u'0'))
               .arg(clock.second(), 2, 10, QChar(u'0')) +
           QString::fromUtf16(weekdays[qBound(1, day.dayOfWeek(), 7) - 1]);
}
