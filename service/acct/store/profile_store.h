#pragma once

#include "base/money.h"
#include "service/acct/engine/chart.h"

#include <QStringList>
#include <optional>

class Database;

// acct_profiles: which ledgers registered compliant books, of what type, with the set-up's answers.
namespace accounting::store {

struct ProfileRow {
    BookType bookType = BookType::basic;
    bool enabled = false;
    bool chartSeeded = false;
    Money registeredCapital;
    Money monthlySales;
    bool filed = false;
    // "" or "yyyy-MM-dd HH:mm:ss".
    QString filedAt;
    QStringList basicForms;
    // 0 when not given.
    int startYear = 0;
    int startMonth = 0;
};

// The ledger's profile; none when it never registered.
std::optional<ProfileRow> profileOf(Database& db, qint64 ledgerId);

// When the ledger registered its books ("yyyy-MM-dd HH:mm:ss"); "" when it never did.
QString profileCreatedAt(Database& db, qint64 ledgerId);

// Writes the whole profile (inserted on first save). `chartSeeded` is written as given.
void saveProfile(Database& db, qint64 ledgerId, const ProfileRow& profile);

// Whether the books have started: any voucher or register row, whatever its state.
bool booksStarted(Database& db, qint64 ledgerId);

// Whether opening balances are locked, and with them the start and the book type: a posted or
// reversed voucher, any register row, or a closed month (whose close kept figures of the books as
// they stood on these openings, that start and that type).
bool openingsLocked(Database& db, qint64 ledgerId);
// The closed months when they alone lock the openings (no voucher posted or reversed, no register
// row): "yyyy-MM", or the first and the last as acctClosedMonthsText words them; none when nothing
// locks the openings or the books themselves do.
std::optional<QString> lockingClosedMonths(Database& db, qint64 ledgerId);

// What a change of book type clears.
struct ClearedBooks {
    qint64 subjects = 0;
    qint64 categoryMaps = 0;
};
// Deletes the chart, the category-to-subject map and the openings of the ledger.
ClearedBooks clearBooks(Database& db, qint64 ledgerId);

}  // namespace accounting::store
