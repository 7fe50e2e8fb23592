#include "service/acct/store/profile_store.h"

#include "service/core/database.h"

namespace accounting::store {

std::optional<ProfileRow> profileOf(Database& db, qint64 ledgerId) {
    QSqlQuery q = db.run(
        QStringLiteral("SELECT book_type, enabled, chart_seeded FROM acct_profiles WHERE ledger_id = ?"),
        {ledgerId});
    if (!q.next()) return std::nullopt;
    // The table's CHECK admits only the three types.
    return ProfileRow{bookTypeFromText(q.value(QStringLiteral("book_type")).toString()).value_or(BookType::basic),
                      q.value(QStringLiteral("enabled")).toInt() != 0,
                      q.value(QStringLiteral("chart_seeded")).toInt() != 0};
}

}  // namespace accounting::store
