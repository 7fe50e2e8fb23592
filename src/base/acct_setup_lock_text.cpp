/*
 * Words a span of closed months and the set-up refusal that quotes it.
 */
#include "base/acct_setup_lock_text.h"

namespace {

// Zero padding gives year 2026 and month 3 as "2026-03", the fixed width the messages use.
QString monthText(int year, int month) {
    return QStringLiteral("%1-%2").arg(year, 4, 10, QLatin1Char('0')).arg(month, 2, 10, QLatin1Char('0'));
}

}  // namespace

QString acctClosedMonthsText(int firstYear, int firstMonth, int lastYear, int lastMonth) {
    const QString first = monthText(firstYear, firstMonth);
    const QString last = monthText(lastYear, lastMonth);
    // Equal ends collapse to a single month instead of a range from a month to itself.
    return first == last ? first : first + QStringLiteral(" 至 ") + last;
}

QString acctSetupLockedByClosesMessage(const QString& months) {
    return QStringLiteral("本账套 %1 已结账，建账设置已锁定").arg(months);
}
