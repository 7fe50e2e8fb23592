#include "service/record/record_api.h"

#include "service/core/database.h"

namespace records {

bool belongsToLedger(Database& db, qint64 ledgerId, qint64 recordId) {
    return db
        .value(QStringLiteral("SELECT 1 FROM records WHERE id = ? AND ledger_id = ?"), {recordId, ledgerId})
        .isValid();
}

PeriodSums ownPeriodSums(Database& db, qint64 userId, const QString& from, const QString& to) {
    // Whole yuan and the millionths below them are summed apart, so a large sum never overflows
    // one 64-bit total.
    QSqlQuery q = db.run(
        QStringLiteral("SELECT r.category, r.is_expense, COUNT(*), SUM(r.amount_micros / 1000000), "
                       "SUM(r.amount_micros % 1000000) FROM records r JOIN ledgers l ON l.id = r.ledger_id "
                       "WHERE r.user_id = ? AND l.user_id = ? AND r.record_date BETWEEN ? AND ? "
                       "GROUP BY r.category, r.is_expense"),
        {userId, userId, from, to});
    PeriodSums sums;
    while (q.next()) {
        const Money whole = Money::fromMicros(q.value(3).toLongLong() * 1000000);
        const Money total = whole.tryAdd(Money::fromMicros(q.value(4).toLongLong())).value_or(whole);
        sums.count += q.value(2).toLongLong();
        if (q.value(1).toBool()) {
            sums.expense = sums.expense.tryAdd(total).value_or(sums.expense);
            sums.expenseByCategory.append({q.value(0).toString(), total});
        } else {
            sums.income = sums.income.tryAdd(total).value_or(sums.income);
        }
    }
    return sums;
}

QHash<qint64, UserSums> periodSumsByUser(Database& db, const QString& from, const QString& to) {
    // A record is kept under its ledger's owner, so a user's rows are those of their own ledgers;
    // the index records_user_day_sums answers the whole query without the table.
    QSqlQuery q = db.run(QStringLiteral("SELECT user_id, is_expense, COUNT(*), SUM(amount_micros / 1000000), "
                                        "SUM(amount_micros % 1000000) FROM records WHERE record_date BETWEEN ? AND ? "
                                        "GROUP BY user_id, is_expense"),
                         {from, to});
    QHash<qint64, UserSums> sums;
    while (q.next()) {
        UserSums& user = sums[q.value(0).toLongLong()];
        const Money whole = Money::fromMicros(q.value(3).toLongLong() * 1000000);
        const Money total = whole.tryAdd(Money::fromMicros(q.value(4).toLongLong())).value_or(whole);
        user.count += q.value(2).toLongLong();
        if (q.value(1).toBool())
            user.expense = user.expense.tryAdd(total).value_or(user.expense);
        else
            user.income = user.income.tryAdd(total).value_or(user.income);
    }
    return sums;
}

}  // namespace records
