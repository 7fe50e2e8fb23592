/*
 * Stores a ledger's subject pairings, one row per ledger and code, with both partner lists held as
 * JSON text in their columns. Saving encodes the lists through listText and reading decodes them
 * through codesOf, so the two must agree on the format: an array of strings.
 */
#include "service/acct/store/pairing_store.h"

#include "base/json_util.h"
#include "service/server/database.h"
#include "service/server/service_clock.h"

namespace accounting::store {

namespace {

QString listText(const QStringList& codes) {
    Json list = Json::array();
    for (const QString& code : codes) list.push_back(json::str(code));
    return json::dump(list);
}

// A stored list; anything unreadable reads as no partners.
QStringList codesOf(const QString& text) {
    QStringList codes;
    const std::optional<Json> list = json::parse(text);
    if (!list || !list->is_array()) return codes;
    for (const Json& code : *list) {
        // Elements that are not strings are skipped and the rest kept: ["1001", 5, "2202"] reads
        // as 1001 and 2202.
        if (code.is_string()) codes.append(json::text(code));
    }
    return codes;
}

}  // namespace

std::vector<PairingRow> pairingsOf(Database& db, qint64 ledgerId) {
    QSqlQuery q = db.run(QStringLiteral("SELECT code, debit_partners, credit_partners, reason FROM "
                                        "acct_subject_pairings WHERE ledger_id = ? ORDER BY code"),
                         {ledgerId});
    std::vector<PairingRow> rows;
    while (q.next()) {
        rows.push_back({q.value(QStringLiteral("code")).toString(),
                        codesOf(q.value(QStringLiteral("debit_partners")).toString()),
                        codesOf(q.value(QStringLiteral("credit_partners")).toString()),
                        q.value(QStringLiteral("reason")).toString()});
    }
    return rows;
}

void savePairing(Database& db, qint64 ledgerId, const PairingRow& row) {
    // The upsert needs a unique key on (ledger_id, code). A second save of the same code
    // overwrites both lists, the reason and the time, so the caller passes the whole row. Qt binds
    // a null QString as SQL NULL, which is why the reason goes through notNull.
    db.run(QStringLiteral(
               "INSERT INTO acct_subject_pairings (ledger_id, code, debit_partners, credit_partners, "
               "reason, updated_at) VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (ledger_id, code) DO UPDATE "
               "SET debit_partners = excluded.debit_partners, credit_partners = excluded.credit_partners, "
               "reason = excluded.reason, updated_at = excluded.updated_at"),
           {ledgerId, row.code, listText(row.debitPartners), listText(row.creditPartners),
            notNull(row.reason), nowText()});
}

void removePairing(Database& db, qint64 ledgerId, const QString& code) {
    db.run(QStringLiteral("DELETE FROM acct_subject_pairings WHERE ledger_id = ? AND code = ?"),
           {ledgerId, code});
}

}  // namespace accounting::store
