/*
 * Reads and writes the one profile row a ledger has, and answers from vouchers, register rows and
 * closed months how far its books have gone. Two levels are told apart: booksStarted counts any
 * voucher, while the locking checks share one SQL fragment that counts those in the books.
 * clearBooks empties the chart, category map and openings but tests no lock itself, so its caller
 * has to ask first.
 */
#include "service/acct/store/profile_store.h"

#include "base/acct_setup_lock_text.h"
#include "base/json_util.h"
#include "service/acct/store/in_books_sql.h"
#include "service/server/database.h"
#include "service/server/service_clock.h"

namespace accounting::store {

namespace {

// Text that does not parse, or is not an array, gives an empty list, and elements that are not
// strings are dropped. An empty result therefore does not prove that none were stored.
QStringList formsOf(const QString& text) {
    QStringList out;
    const std::optional<Json> parsed = json::parse(text.toUtf8());
    if (!parsed || !parsed->is_array()) return out;
    for (const Json& item : *parsed) {
        if (item.is_string()) out.append(json::text(item));
    }
    return out;
}

QString formsText(const QStringList& forms) {
    Json array = Json::array();
    for (const QString& form : forms) array.push_back(json::str(form));
    return QString::fromUtf8(json::dumpBytes(array));
}

// Whether the ledger's books hold a voucher posted or reversed, or a register row (two bound ledger
// ids): what locks the openings besides a closed month.
QString booksHoldEntriesSql() {
    // The status list is spliced in as SQL text and adds no placeholder. The expression has no
    // outer parentheses: it can stand as a select column or be extended with OR, but an AND after
    // it would bind to the second EXISTS alone.
    return QStringLiteral("EXISTS (SELECT 1 FROM acct_vouchers WHERE ledger_id = ? AND status IN (") +
           inBooksStatusList() +
           QStringLiteral(")) OR EXISTS (SELECT 1 FROM acct_register_rows WHERE ledger_id = ?)");
}

}  // namespace

QString profileCreatedAt(Database& db, qint64 ledgerId) {
    return db.value(QStringLiteral("SELECT created_at FROM acct_profiles WHERE ledger_id = ?"), {ledgerId})
        .toString();
}

std::optional<ProfileRow> profileOf(Database& db, qint64 ledgerId) {
    QSqlQuery q = db.run(QStringLiteral("SELECT book_type, enabled, chart_seeded, registered_capital_micros, "
                                        "monthly_sales_micros, filed, filed_at, basic_forms, start_year, "
                                        "start_month FROM acct_profiles WHERE ledger_id = ?"),
                         {ledgerId});
    if (!q.next()) return std::nullopt;
    ProfileRow row;
    // The table's CHECK admits only the three types.
    row.bookType = bookTypeFromText(q.value(QStringLiteral("book_type")).toString()).value_or(BookType::basic);
    // The flags are stored as integers, and any value other than 0 reads as true.
    row.enabled = q.value(QStringLiteral("enabled")).toInt() != 0;
    row.chartSeeded = q.value(QStringLiteral("chart_seeded")).toInt() != 0;
    row.registeredCapital = Money::fromMicros(q.value(QStringLiteral("registered_capital_micros")).toLongLong());
    row.monthlySales = Money::fromMicros(q.value(QStringLiteral("monthly_sales_micros")).toLongLong());
    row.filed = q.value(QStringLiteral("filed")).toInt() != 0;
    row.filedAt = q.value(QStringLiteral("filed_at")).toString();
    row.basicForms = formsOf(q.value(QStringLiteral("basic_forms")).toString());
    row.startYear = q.value(QStringLiteral("start_year")).toInt();
    row.startMonth = q.value(QStringLiteral("start_month")).toInt();
    return row;
}

void saveProfile(Database& db, qint64 ledgerId, const ProfileRow& p) {
    const QString now = nowText();
    // created_at is inserted but left out of the update list, so profileCreatedAt keeps answering
    // the time of the first save while updated_at moves with later ones. Values are bound by
    // position: a new column needs its place in the column list, the placeholders, the update list
    // and the bound values.
    db.run(QStringLiteral(
               "INSERT INTO acct_profiles (ledger_id, book_type, enabled, chart_seeded, created_at, "
               "registered_capital_micros, monthly_sales_micros, filed, filed_at, basic_forms, start_year, "
               "start_month, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
               "ON CONFLICT (ledger_id) DO UPDATE SET book_type = excluded.book_type, enabled = excluded.enabled, "
               "chart_seeded = excluded.chart_seeded, registered_capital_micros = "
               "excluded.registered_capital_micros, monthly_sales_micros = excluded.monthly_sales_micros, "
               "filed = excluded.filed, filed_at = excluded.filed_at, basic_forms = excluded.basic_forms, "
               "start_year = excluded.start_year, start_month = excluded.start_month, updated_at = "
               "excluded.updated_at"),
           {ledgerId, bookTypeText(p.bookType), p.enabled ? 1 : 0, p.chartSeeded ? 1 : 0, now,
            p.registeredCapital.micros(), p.monthlySales.micros(), p.filed ? 1 : 0, notNull(p.filedAt),
            formsText(p.basicForms), p.startYear, p.startMonth, now});
}

// Voucher status is not looked at, so a ledger whose sole voucher is still unposted has started
// without its openings being locked.
bool booksStarted(Database& db, qint64 ledgerId) {
    return db
        .value(QStringLiteral("SELECT EXISTS (SELECT 1 FROM acct_vouchers WHERE ledger_id = ?) OR EXISTS (SELECT 1 "
                              "FROM acct_register_rows WHERE ledger_id = ?)"),
               {ledgerId, ledgerId})
        .toInt() != 0;
}

bool openingsLocked(Database& db, qint64 ledgerId) {
    // Three ids are bound: two for the shared fragment, in its order, and one for the closed
    // months.
    return db.value(QStringLiteral("SELECT ") + booksHoldEntriesSql() +
                        QStringLiteral(
                            " OR EXISTS (SELECT 1 FROM acct_periods WHERE ledger_id = ? AND closed <> 0)"),
                    {ledgerId, ledgerId, ledgerId})
               .toInt() != 0;
}

std::optional<QString> lockingClosedMonths(Database& db, qint64 ledgerId) {
    // With MIN and MAX and no GROUP BY the query gives one row even when no month is closed; the
    // two figures are then NULL, which the check below reads as nothing closed. Packing a month as
    // year * 100 + month keeps the order across years: 202312 sorts before 202401.
    QSqlQuery q =
        db.run(QStringLiteral("SELECT ") + booksHoldEntriesSql() +
                   QStringLiteral(", MIN(year * 100 + month), MAX(year * 100 + month) FROM acct_periods "
                                  "WHERE ledger_id = ? AND closed <> 0"),
               {ledgerId, ledgerId, ledgerId});
    if (!q.next() || q.value(0).toInt() != 0 || q.value(1).isNull()) return std::nullopt;
    // Division and remainder unpack the month: 202311 gives year 2023 and month 11. The ends say
    // nothing of gaps between them, so 2023-11 and 2024-01 give the same text whether or not
    // 2023-12 is closed.
    const int first = q.value(1).toInt();
    const int last = q.value(2).toInt();
    return acctClosedMonthsText(first / 100, first % 100, last / 100, last % 100);
}

// The counts come from the rows each delete affected; the openings removed are not reported. The
// profile row stays as it was, chart_seeded included, so a caller that wants the chart seeded anew
// has to save that flag itself.
ClearedBooks clearBooks(Database& db, qint64 ledgerId) {
    ClearedBooks cleared;
    cleared.subjects =
        db.run(QStringLiteral("DELETE FROM acct_subjects WHERE ledger_id = ?"), {ledgerId}).numRowsAffected();
    cleared.categoryMaps =
        db.run(QStringLiteral("DELETE FROM acct_category_maps WHERE ledger_id = ?"), {ledgerId}).numRowsAffected();
    db.run(QStringLiteral("DELETE FROM acct_openings WHERE ledger_id = ?"), {ledgerId});
    return cleared;
}

}  // namespace accounting::store
