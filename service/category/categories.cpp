/*
 * Runs the SQL behind custom categories: reads, inserts and deletes on the categories table, plus
 * one lookup of a ledger's type. The functions keep no state of their own and work through the
 * Database passed in. Each runs a single statement, so a check and a write become one atomic
 * change only inside a Transaction the caller has opened. find and remove go by id alone, so the
 * caller's right to the ledger has to be settled before a removal.
 */
#include "service/category/categories.h"

#include "service/server/database.h"

namespace categories {

void deleteForLedger(Database& db, qint64 ledgerId) {
    db.run(QStringLiteral("DELETE FROM categories WHERE ledger_id = ?"), {ledgerId});
}

std::vector<std::pair<QString, bool>> customOfLedger(Database& db, qint64 ledgerId) {
    QSqlQuery q =
        db.run(QStringLiteral("SELECT name, type FROM categories WHERE ledger_id = ? AND is_system = 0 "
                              "ORDER BY id"),
               {ledgerId});
    std::vector<std::pair<QString, bool>> out;
    while (q.next()) out.emplace_back(q.value(0).toString(), q.value(1).toString() == u"expense");
    return out;
}

QList<CategoryRow> listed(Database& db, qint64 ownerId, std::optional<qint64> ledgerId, const QString& type) {
    QString sql = QStringLiteral(
        "SELECT c.id, c.name, c.type, c.is_system FROM categories c JOIN ledgers l ON l.id = c.ledger_id "
        "WHERE l.user_id = ? ");
    // Binds are positional: each optional condition appends its text and its value together. With
    // ledger 7 and type "income" the list is owner, 7, "income".
    QVariantList binds{ownerId};
    if (ledgerId) {
        sql += QStringLiteral("AND c.ledger_id = ? ");
        binds.append(*ledgerId);
    }
    if (!type.isEmpty()) {
        sql += QStringLiteral("AND c.type = ? ");
        binds.append(type);
    }
    sql += QStringLiteral("ORDER BY c.id");
    QSqlQuery q = db.run(sql, binds);
    QList<CategoryRow> rows;
    while (q.next()) {
        // ledgerId is not selected and stays 0 in these rows.
        rows.append({.id = q.value(0).toLongLong(),
                     .name = q.value(1).toString(),
                     .type = q.value(2).toString(),
                     .isSystem = q.value(3).toInt() != 0});
    }
    return rows;
}

std::optional<CategoryRow> find(Database& db, qint64 id) {
    QSqlQuery row = db.run(QStringLiteral("SELECT ledger_id, name, type FROM categories WHERE id = ?"), {id});
    if (!row.next()) return std::nullopt;
    // The query does not read is_system, so isSystem keeps its default of false.
    return CategoryRow{.id = id,
                       .ledgerId = row.value(0).toLongLong(),
                       .name = row.value(1).toString(),
                       .type = row.value(2).toString()};
}

bool isBusinessLedger(Database& db, qint64 ledgerId) {
    // An unknown ledger yields a null value, whose text is empty, and so counts as not business.
    return db.value(QStringLiteral("SELECT ledger_type FROM ledgers WHERE id = ?"), {ledgerId}).toString() ==
           u"business";
}

std::optional<qint64> insert(Database& db, qint64 ownerId, qint64 ledgerId, const QString& name,
                             const QString& type, const QString& createdAt) {
    QSqlQuery inserted = db.run(
        QStringLiteral("INSERT INTO categories (user_id, ledger_id, name, type, is_system, created_at) "
                       "VALUES (?, ?, ?, ?, 0, ?) ON CONFLICT (ledger_id, type, name) DO NOTHING"),
        {ownerId, ledgerId, name, type, createdAt});
    // On a duplicate, DO NOTHING raises no error and changes 0 rows; lastInsertId would then still
    // be that of an earlier insert, so the count is checked first.
    if (inserted.numRowsAffected() != 1) return std::nullopt;
    return inserted.lastInsertId().toLongLong();
}

void remove(Database& db, qint64 id) {
    db.run(QStringLiteral("DELETE FROM categories WHERE id = ?"), {id});
}

}  // namespace categories
