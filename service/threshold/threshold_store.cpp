/*
 * Keeps each user's spending limits as rows of one table, registers that table's schema, and reads
 * or replaces a user's set as a whole. The order lives in the `position` column: replacing numbers
 * the rows from 0 and reading sorts by that number.
 */
#include "service/threshold/threshold_store.h"

#include "service/server/database.h"
#include "service/server/schema.h"

#include <QSqlQuery>

namespace {

QList<QStringList> thresholdSchema() {
    return {
        // 1: one row per user and category; `position` keeps the saved order.
        {
            QStringLiteral(R"(CREATE TABLE expense_thresholds (
                user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                position INTEGER NOT NULL,
                category TEXT NOT NULL,
                threshold REAL NOT NULL,
                PRIMARY KEY (user_id, category)))"),
        },
    };
}

}  // namespace

MOSS_MODULE_SCHEMA("threshold", thresholdSchema)

namespace thresholds::store {

QList<Threshold> ofUser(Database& db, qint64 userId) {
    QSqlQuery q =
        db.run(QStringLiteral(
                   "SELECT category, threshold FROM expense_thresholds WHERE user_id = ? ORDER BY position"),
               {userId});
    QList<Threshold> found;
    while (q.next()) found.append({q.value(0).toString(), q.value(1).toDouble()});
    return found;
}

void replace(Database& db, qint64 userId, const QList<Threshold>& thresholds) {
    // The old rows go first, since a category saved again would otherwise collide with the primary
    // key. An empty list therefore just clears the user's thresholds.
    db.run(QStringLiteral("DELETE FROM expense_thresholds WHERE user_id = ?"), {userId});
    int position = 0;
    // Three entries get positions 0, 1 and 2. A category listed twice would break the primary key.
    for (const Threshold& threshold : thresholds)
        db.run(QStringLiteral("INSERT INTO expense_thresholds (user_id, position, category, threshold) "
                              "VALUES (?, ?, ?, ?)"),
               {userId, position++, threshold.category, threshold.amount});
}

}  // namespace thresholds::store
