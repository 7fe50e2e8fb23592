/*
 * Answers which months of a ledger are closed and takes out closes that lie before the books'
 * start. The months to take out come from two readers, the queue in acct_close_removals and a
 * comparison of acct_periods with the profile's start; both give CloseRemoval values that
 * removeCloseBeforeStart accepts one at a time.
 */
#include "service/acct/store/period_store.h"

#include "service/server/database.h"

namespace accounting::store {

std::optional<Period> earliestOpenBefore(Database& db, qint64 ledgerId, Period start, Period until) {
    // Checked before the loop because the step wraps to January at exactly 12: a start month of 13
    // would count on upwards and never reach the next year.
    if (start.year < 1 || start.month < 1 || start.month > 12) return std::nullopt;
    // `until` itself is not tested: from 2023-11 until 2024-02 the months asked are 2023-11,
    // 2023-12 and 2024-01. A start at or after `until` gives none.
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

std::vector<CloseRemoval> closeRemovals(Database& db) {
    QSqlQuery q = db.run(QStringLiteral("SELECT ledger_id, year, month FROM acct_close_removals "
                                        "ORDER BY ledger_id, year, month"));
    std::vector<CloseRemoval> out;
    while (q.next())
        out.push_back({q.value(QStringLiteral("ledger_id")).toLongLong(),
                       {q.value(QStringLiteral("year")).toInt(), q.value(QStringLiteral("month")).toInt()}});
    return out;
}

std::vector<CloseRemoval> closesBeforeStart(Database& db, qint64 ledgerId) {
    // The ledger id is bound twice, for the test against 0 and for the match. Profiles without a
    // start year are left out, as nothing can lie before an unknown start. With a start of
    // 2024-03, closed months 2023-12 and 2024-02 qualify and 2024-03 does not.
    QSqlQuery q = db.run(
        QStringLiteral("SELECT c.ledger_id, c.year, c.month FROM acct_periods c "
                       "JOIN acct_profiles p ON p.ledger_id = c.ledger_id "
                       "WHERE (? = 0 OR c.ledger_id = ?) AND c.closed <> 0 AND p.start_year > 0 AND "
                       "(c.year < p.start_year OR (c.year = p.start_year AND c.month < p.start_month)) "
                       "ORDER BY c.ledger_id, c.year, c.month"),
        {ledgerId, ledgerId});
    std::vector<CloseRemoval> out;
    while (q.next())
        out.push_back({q.value(QStringLiteral("ledger_id")).toLongLong(),
                       {q.value(QStringLiteral("year")).toInt(), q.value(QStringLiteral("month")).toInt()}});
    return out;
}

void removeCloseBeforeStart(Database& db, const CloseRemoval& removal) {
    const QVariantList key{removal.ledgerId, removal.period.year, removal.period.month};
    db.run(QStringLiteral("DELETE FROM acct_periods WHERE ledger_id = ? AND year = ? AND month = ?"), key);
    db.run(QStringLiteral("DELETE FROM acct_report_snapshots WHERE ledger_id = ? AND year = ? AND month = ?"),
           key);
    // Appended to both archive deletes, so a record with another status or one listed in a
    // handover stays.
    const QString untouched = QStringLiteral(
        " AND status = 'KEPT' AND id NOT IN (SELECT archive_id FROM acct_handover_archives)");
    db.run(QStringLiteral("DELETE FROM acct_archive_records WHERE ledger_id = ? AND year = ? AND month = ? "
                          "AND kind = 'REPORT_MONTH'") +
               untouched,
           key);
    // The year's records are stored under month 0, so the month delete above cannot reach them.
    // They go with December alone; removing 2023-11 leaves them in place.
    if (removal.period.month == 12)
        db.run(QStringLiteral("DELETE FROM acct_archive_records WHERE ledger_id = ? AND year = ? AND month = 0 "
                              "AND kind IN ('VOUCHER', 'BOOK', 'REPORT_YEAR', 'TAX', 'BANK')") +
                   untouched,
               {removal.ledgerId, removal.period.year});
    // Last, so the queue entry outlives the deletes it stands for. A month found by
    // closesBeforeStart may have no entry, and then this deletes nothing.
    db.run(QStringLiteral("DELETE FROM acct_close_removals WHERE ledger_id = ? AND year = ? AND month = ?"), key);
}

}  // namespace accounting::store
