#include "service/acct/store/period_store.h"

#include "service/core/database.h"

namespace accounting::store {

std::optional<Period> earliestOpenBefore(Database& db, qint64 ledgerId, Period start, Period until) {
    if (start.year < 1 || start.month < 1 || start.month > 12) return std::nullopt;
    for (Period p = start; p.year < until.year || (p.year == until.year && p.month < until.month);
         p = p.month == 12 ? Period{p.year + 1, 1} : Period{p.year, p.month + 1}) {
        if (!isClosed(db, ledgerId, p)) return p;
    }
    return std::nullopt;
}

bool isClosed(Database& db, qint64 ledgerId, Period period) {
    const QVariant closed = db.value(
        QStringLiteral("SELECT closed FROM acct_periods WHERE ledger_id = ? AND year = ? AND month = ?"),
        {ledgerId, period.year, period.month});
    return closed.isValid() && closed.toInt() != 0;
}

QSet<int> closedMonths(Database& db, qint64 ledgerId, int year) {
    QSqlQuery q = db.run(
        QStringLiteral("SELECT month FROM acct_periods WHERE ledger_id = ? AND year = ? AND closed <> 0"),
        {ledgerId, year});
    QSet<int> closed;
    while (q.next()) closed.insert(q.value(QStringLiteral("month")).toInt());
    return closed;
}

}  // namespace accounting::store
