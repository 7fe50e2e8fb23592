#include "service/ledger/ledgers.h"

#include "service/core/database.h"
#include "service/core/service_clock.h"

#include <QSqlQuery>

namespace ledgers {

void createSystemLedgers(Database& db, qint64 userId) {
    const QString insert = QStringLiteral(
        "INSERT OR IGNORE INTO ledgers (user_id, name, ledger_type, is_system, created_at) VALUES (?, ?, ?, "
        "1, ?)");
    db.run(insert, {userId, kPersonal, QStringLiteral("personal"), nowText()});
    db.run(insert, {userId, kBusiness, QStringLiteral("business"), nowText()});
}

std::optional<qint64> ownIdByName(Database& db, qint64 userId, const QString& name) {
    const QVariant id =
        db.value(QStringLiteral("SELECT id FROM ledgers WHERE user_id = ? AND name = ?"), {userId, name});
    if (!id.isValid()) return std::nullopt;
    return id.toLongLong();
}

bool ownsLedger(Database& db, qint64 userId, qint64 ledgerId) {
    return db.value(QStringLiteral("SELECT 1 FROM ledgers WHERE user_id = ? AND id = ?"), {userId, ledgerId})
        .isValid();
}

Json listJson(Database& db, qint64 userId) {
    QSqlQuery q =
        db.run(QStringLiteral("SELECT id, name, ledger_type, is_system FROM ledgers WHERE user_id = ? "
                              "ORDER BY is_system DESC, id"),
               {userId});
    Json rows = Json::array();
    while (q.next()) {
        Json row = Json::object();
        row["id"] = q.value(0).toLongLong();
        row["name"] = json::str(q.value(1).toString());
        row["ledger_type"] = json::str(q.value(2).toString());
        row["is_system"] = q.value(3).toBool();
        row["is_shared"] = false;
        row["share_permission"] = "";
        row["share_count"] = 0;
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace ledgers
