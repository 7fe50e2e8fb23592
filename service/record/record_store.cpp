#include "service/record/record_store.h"

#include "service/server/database.h"
#include "service/ledger/ledger_api.h"

#include <QSqlError>

namespace records::store {

namespace {

// The list's part from FROM on (which the count shares) with its binds.
struct ListWhere {
    QString where;
    QVariantList binds;
};

ListWhere listWhere(const ListFilter& filter) {
    ListWhere list;
    list.where = QStringLiteral(
        "FROM records r JOIN ledgers l ON l.id = r.ledger_id "
        "WHERE r.user_id = ? AND l.user_id = ? AND r.record_date BETWEEN ? AND ? ");
    list.binds = {filter.owner, filter.owner, filter.start, filter.end};
    if (filter.ledgerId) {
        list.where += QStringLiteral("AND r.ledger_id = ? ");
        list.binds.append(*filter.ledgerId);
    }
    if (filter.posted) {
        list.where += QStringLiteral("AND r.is_posted = ? ");
        list.binds.append(*filter.posted ? 1 : 0);
    }
    return list;
}

QString listSelect(const ListWhere& list) {
    return QStringLiteral(
               "SELECT r.id, r.category, r.amount_micros, r.description, r.is_expense, "
               "r.is_posted, r.has_attachment, ") +
           ledger_access::kLedgerNameSql +
           QStringLiteral(", r.record_date, r.record_time, r.client_request_id ") + list.where +
           QStringLiteral("ORDER BY r.record_date, r.record_time, r.id");
}

}  // namespace

std::optional<DeletedValues> deletedValues(Database& db, qint64 id) {
    QSqlQuery q = db.run(
        QStringLiteral("SELECT category, amount_micros, is_expense, record_date, record_time FROM records "
                       "WHERE id = ?"),
        {id});
    if (!q.next()) return std::nullopt;
    return DeletedValues{.category = q.value(0).toString(),
                         .amount = Money::fromMicros(q.value(1).toLongLong()),
                         .isExpense = q.value(2).toBool(),
                         .date = q.value(3).toString(),
                         .time = q.value(4).toString()};
}

void deleteRecord(Database& db, qint64 id, qint64 ledgerId) {
    db.run(QStringLiteral("DELETE FROM records WHERE id = ? AND ledger_id = ?"), {id, ledgerId});
}

bool requestIdHeldBy(Database& db, qint64 id, qint64 ownerId) {
    return db
        .value(QStringLiteral("SELECT 1 FROM records r JOIN records o ON o.client_request_id = "
                              "r.client_request_id WHERE r.id = ? AND o.user_id = ?"),
               {id, ownerId})
        .isValid();
}

void updateRecord(Database& db, qint64 id, qint64 ownerId, qint64 ledgerId, const NewRecord& values) {
    db.run(QStringLiteral("UPDATE records SET user_id = ?, ledger_id = ?, category = ?, amount_micros = ?, "
                          "description = ?, is_expense = ?, is_posted = ?, record_date = ?, "
                          "record_time = ? WHERE id = ?"),
           {ownerId, ledgerId, values.category, values.amount.micros(), values.description,
            values.isExpense ? 1 : 0, values.isPosted ? 1 : 0, values.date, values.time, id});
}

QSqlQuery listAll(Database& db, const ListFilter& filter) {
    const ListWhere list = listWhere(filter);
    return db.runForwardOnly(listSelect(list), list.binds);
}

qint64 countListed(Database& db, const ListFilter& filter) {
    const ListWhere list = listWhere(filter);
    QSqlQuery count = db.run(QStringLiteral("SELECT COUNT(*) ") + list.where, list.binds);
    return count.next() ? count.value(0).toLongLong() : 0;
}

QSqlQuery listPage(Database& db, const ListFilter& filter, qint64 limit, qint64 offset) {
    const ListWhere list = listWhere(filter);
    return db.run(listSelect(list) + QStringLiteral(" LIMIT ? OFFSET ?"),
                  list.binds + QVariantList{limit, offset});
}

Json rowJson(const QSqlQuery& q) {
    Json row = Json::object();
    row["id"] = q.value(0).toLongLong();
    row["category"] = json::str(q.value(1).toString());
    row["amount"] = Money::fromMicros(q.value(2).toLongLong()).toJson();
    row["description"] = json::str(q.value(3).toString());
    row["is_expense"] = q.value(4).toBool();
    row["is_posted"] = q.value(5).toBool();
    row["has_attachment"] = q.value(6).toBool();
    row["ledger"] = json::str(q.value(7).toString());
    row["record_date"] = json::str(q.value(8).toString());
    row["record_time"] = json::str(q.value(9).toString());
    row["client_request_id"] = q.value(10).isNull() ? Json() : json::str(q.value(10).toString());
    return row;
}

QList<DaySums> daySums(Database& db, const ListFilter& filter) {
    QString sql = QStringLiteral(
        "SELECT r.record_date, "
        "SUM(CASE WHEN r.is_expense = 0 THEN r.amount_micros / 1000000 ELSE 0 END), "
        "SUM(CASE WHEN r.is_expense = 0 THEN r.amount_micros % 1000000 ELSE 0 END), "
        "SUM(CASE WHEN r.is_expense = 0 THEN 0 ELSE r.amount_micros / 1000000 END), "
        "SUM(CASE WHEN r.is_expense = 0 THEN 0 ELSE r.amount_micros % 1000000 END) "
        "FROM records r JOIN ledgers l ON l.id = r.ledger_id "
        "WHERE r.user_id = ? AND l.user_id = ? AND r.record_date BETWEEN ? AND ? ");
    QVariantList binds{filter.owner, filter.owner, filter.start, filter.end};
    if (filter.posted) {
        sql += QStringLiteral("AND r.is_posted = ? ");
        binds.append(*filter.posted ? 1 : 0);
    }
    if (filter.ledgerId) {
        sql += QStringLiteral("AND r.ledger_id = ? ");
        binds.append(*filter.ledgerId);
    }
    sql += QStringLiteral("GROUP BY r.record_date ORDER BY r.record_date");
    QSqlQuery q = db.run(sql, binds);
    QList<DaySums> days;
    while (q.next()) {
        days.append({.date = q.value(0).toString(),
                     .incomeYuan = q.value(1).toLongLong(),
                     .incomeMicros = q.value(2).toLongLong(),
                     .expenseYuan = q.value(3).toLongLong(),
                     .expenseMicros = q.value(4).toLongLong()});
    }
    if (q.lastError().isValid()) throw DatabaseError(q.lastError().text().toStdString());
    return days;
}

QHash<QString, Money> categoryTotals(Database& db, const ListFilter& filter, bool isExpense) {
    QString sql = QStringLiteral(
        "SELECT r.category, r.amount_micros FROM records r JOIN ledgers l ON l.id = r.ledger_id "
        "WHERE r.user_id = ? AND l.user_id = ? AND r.is_expense = ? AND r.record_date BETWEEN ? AND "
        "? ");
    QVariantList binds{filter.owner, filter.owner, isExpense ? 1 : 0, filter.start, filter.end};
    if (filter.ledgerId) {
        sql += QStringLiteral("AND r.ledger_id = ? ");
        binds.append(*filter.ledgerId);
    }
    QSqlQuery q = db.run(sql, binds);
    QHash<QString, Money> totals;
    while (q.next()) {
        Money& total = totals[q.value(0).toString()];
        total = total.tryAdd(Money::fromMicros(q.value(1).toLongLong()))
                    .value_or(Money::fromYuan(Money::kMaxMicros / 1'000'000));
    }
    return totals;
}

QVariant earliestDay(Database& db, qint64 userId) {
    return db.value(
        QStringLiteral("SELECT MIN(r.record_date) FROM records r JOIN ledgers l ON l.id = r.ledger_id "
                       "WHERE r.user_id = ? AND l.user_id = ?"),
        {userId, userId});
}

}  // namespace records::store
