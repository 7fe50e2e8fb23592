#include "service/ledger/ledgers.h"

#include "base/result_codes.h"
#include "service/core/database.h"
#include "service/core/routes.h"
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

std::optional<qint64> readScope(Database& db, const Request& request) {
    const qint64 userId = request.caller().userId;
    const QString idText = request.query(QStringLiteral("ledger_id")).trimmed();
    if (!idText.isEmpty()) {
        bool ok = false;
        const qint64 id = idText.toLongLong(&ok);
        if (!ok) refuse(codes::kInvalidInput, 400);
        if (id > 0) {
            if (!ownsLedger(db, userId, id)) refuse(codes::kLedgerNotFound);
            return id;
        }
    }
    const QString name = request.query(QStringLiteral("ledger")).trimmed();
    if (name.isEmpty() || name == kAll) return std::nullopt;
    const std::optional<qint64> id = ownIdByName(db, userId, name);
    if (!id) refuse(codes::kLedgerNotFound);
    return id;
}

Json listJson(Database& db, qint64 userId) {
    // "全部" is the client's view over all ledgers; a stored ledger of that name is never listed.
    QSqlQuery q = db.run(QStringLiteral("SELECT id, name, ledger_type, is_system FROM ledgers "
                                        "WHERE user_id = ? AND name <> ? ORDER BY is_system DESC, id"),
                         {userId, kAll});
    Json rows = Json::array();
    while (q.next()) {
        const QString name = q.value(1).toString();
        Json row = Json::object();
        row["id"] = q.value(0).toLongLong();
        row["name"] = json::str(name);
        row["ledger_type"] = json::str(q.value(2).toString());
        row["is_system"] = q.value(3).toBool();
        row["is_default"] = name == kPersonal;
        // Business information, sharing and remarks are not kept yet: empty text or 0.
        row["entity_name"] = "";
        row["address"] = "";
        row["open_year"] = 0;
        row["share_count"] = 0;
        row["is_shared"] = false;
        row["share_permission"] = "";
        row["owner_phone_masked"] = "";
        row["owner_remark"] = "";
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace ledgers
