#include "service/record/record_api.h"

#include "service/server/database.h"
#include "service/server/service_clock.h"
#include "service/server/service_context.h"

#include <QDate>
#include <QTime>

namespace records {

std::optional<QString> valuesFault(const QString& category, Money amount, const QString& date,
                                   const QString& time) {
    static const Money largest = Money::fromYuan(1'000'000'000'000);
    if (category.trimmed().isEmpty()) return QStringLiteral("请选择分类");
    if (amount <= Money()) return QStringLiteral("金额需大于 0");
    if (amount > largest) return QStringLiteral("金额不能超过 1000000000000 元");
    if (!QDate::fromString(date, QStringLiteral("yyyy-MM-dd")).isValid()) return QStringLiteral("日期无效");
    if (!QTime::fromString(time, QStringLiteral("HH:mm")).isValid()) return QStringLiteral("时间无效");
    return std::nullopt;
}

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
    QSqlQuery q =
        db.run(QStringLiteral("SELECT user_id, is_expense, COUNT(*), SUM(amount_micros / 1000000), "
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

namespace records {

QString logText(const QString& action, bool isExpense, const QString& category, Money amount,
                const QString& date, const QString& time) {
    return QStringLiteral("%1%2「%3」¥%4（%5 %6）")
        .arg(action, isExpense ? QStringLiteral("支出") : QStringLiteral("收入"), category,
             formatFixed(amount, 2), date, time);
}

SaveOutcome save(ServiceContext& ctx, const ledger_access::Access& ledger, const NewRecord& record) {
    // One statement decides between concurrent saves of one request id: the first inserts, the
    // others find its row. A record is kept under its ledger's owner, whoever wrote it; the park
    // books the new record for the one who wrote it in the same transaction, so a repeated request
    // earns nothing and opens no second result.
    const ServiceMoment at = record.at ? *record.at : nowMoment();
    QSqlQuery q = ctx.db.run(
        QStringLiteral(
            "INSERT INTO records (user_id, ledger_id, category, amount_micros, description, is_expense, "
            "is_posted, record_date, record_time, client_request_id, created_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
            "ON CONFLICT (user_id, client_request_id) DO NOTHING"),
        {ledger.ownerId, ledger.ledgerId, record.category, record.amount.micros(), record.description,
         record.isExpense ? 1 : 0, record.isPosted ? 1 : 0, record.date, record.time, record.requestId,
         at.text});
    SaveOutcome outcome;
    if (q.numRowsAffected() == 1) {
        outcome.id = q.lastInsertId().toLongLong();
        outcome.gamification =
            ctx.hooks.afterRecordSaved(ctx.db, {.userId = ledger.userId,
                                                .recordId = outcome.id,
                                                .isExpense = record.isExpense,
                                                .hasNote = !record.description.trimmed().isEmpty(),
                                                .category = record.category,
                                                .amount = record.amount,
                                                .source = record.source,
                                                .at = at});
        // Only a shared ledger keeps a log; its text is not built for any other.
        if (ledger.isShared()) {
            ledger_access::logWrite(ctx.db, ledger, ledger_access::kRecordsModule,
                                    logText(QStringLiteral("新增"), record.isExpense, record.category,
                                            record.amount, record.date, record.time));
        }
        return outcome;
    }
    const QVariant existing =
        ctx.db.value(QStringLiteral("SELECT id FROM records WHERE user_id = ? AND client_request_id = ?"),
                     {ledger.ownerId, record.requestId});
    if (!existing.isValid()) throw DatabaseError("record of a repeated request id not found");
    outcome.id = existing.toLongLong();
    outcome.repeated = true;
    return outcome;
}

namespace {

const QString kStoredColumns = QStringLiteral(
    "id, ledger_id, category, amount_micros, description, is_expense, is_posted, record_date, record_time");

StoredRecord storedRow(const QSqlQuery& q) {
    StoredRecord r;
    r.id = q.value(0).toLongLong();
    r.ledgerId = q.value(1).toLongLong();
    r.category = q.value(2).toString();
    r.amount = Money::fromMicros(q.value(3).toLongLong());
    r.description = q.value(4).toString();
    r.isExpense = q.value(5).toBool();
    r.isPosted = q.value(6).toBool();
    r.date = q.value(7).toString();
    r.time = q.value(8).toString();
    return r;
}

}  // namespace

std::optional<StoredRecord> find(Database& db, qint64 ledgerId, qint64 recordId) {
    QSqlQuery q = db.run(QStringLiteral("SELECT ") + kStoredColumns +
                             QStringLiteral(" FROM records WHERE id = ? AND ledger_id = ?"),
                         {recordId, ledgerId});
    if (!q.next()) return std::nullopt;
    return storedRow(q);
}

bool remove(Database& db, const ledger_access::Access& ledger, qint64 recordId) {
    const std::optional<StoredRecord> r = find(db, ledger.ledgerId, recordId);
    if (!r) return false;
    db.run(QStringLiteral("DELETE FROM records WHERE id = ? AND ledger_id = ?"), {recordId, ledger.ledgerId});
    ledger_access::logWrite(
        db, ledger, ledger_access::kRecordsModule,
        logText(QStringLiteral("删除"), r->isExpense, r->category, r->amount, r->date, r->time));
    return true;
}

void change(Database& db, const ledger_access::Access& ledger, const StoredRecord& record) {
    db.run(
        QStringLiteral("UPDATE records SET category = ?, amount_micros = ?, description = ?, is_expense = ?, "
                       "is_posted = ?, record_date = ?, record_time = ? WHERE id = ? AND ledger_id = ?"),
        {record.category, record.amount.micros(), record.description, record.isExpense ? 1 : 0,
         record.isPosted ? 1 : 0, record.date, record.time, record.id, ledger.ledgerId});
    ledger_access::logWrite(db, ledger, ledger_access::kRecordsModule,
                            logText(QStringLiteral("修改"), record.isExpense, record.category, record.amount,
                                    record.date, record.time));
}

QList<StoredRecord> ofLedger(Database& db, const ledger_access::Access& ledger, const QString& from,
                             const QString& to) {
    QSqlQuery q =
        db.run(QStringLiteral("SELECT ") + kStoredColumns +
                   QStringLiteral(" FROM records WHERE user_id = ? AND ledger_id = ? AND record_date "
                                  "BETWEEN ? AND ? ORDER BY record_date, record_time, id"),
               {ledger.ownerId, ledger.ledgerId, from, to});
    QList<StoredRecord> rows;
    while (q.next()) rows.append(storedRow(q));
    return rows;
}

QStringList mostUsedCategories(Database& db, qint64 ledgerId, bool isExpense, int count) {
    QSqlQuery q = db.run(QStringLiteral("SELECT category FROM records WHERE ledger_id = ? AND is_expense = ? "
                                        "GROUP BY category ORDER BY COUNT(*) DESC, MAX(record_date || ' ' || "
                                        "record_time) DESC, MAX(id) DESC LIMIT ?"),
                         {ledgerId, isExpense ? 1 : 0, count});
    QStringList names;
    while (q.next()) names.append(q.value(0).toString());
    return names;
}

}  // namespace records
