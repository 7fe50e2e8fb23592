#pragma once

#include "service/acct/engine/voucher.h"
#include "service/acct/store/profile_store.h"
#include "service/server/database.h"

#include <QDate>

class Request;

// Who may reach a ledger's compliant books and whether the ledger keeps them. Every accounting
// route starts here.
namespace accounting::routes {

// The ledger a request works on. The request's "phone" (query of a GET, body of a POST) must be
// the caller's, else HTTP 403 with 2003; "ledger_id" must be an integer (a JSON integer in a
// body), else 2003 with HTTP 400, and name a ledger the caller owns, else 3507 (a POST for a ledger
// shared with the caller read-only: 2310 with HTTP 403, as every write to it).
qint64 requestLedger(Database& db, const Request& request);

// The profile of a ledger that keeps compliant books now; refuses with 3816 otherwise.
store::ProfileRow requireEnabled(Database& db, qint64 ledgerId);

// The same, with the chart of FULL or SIMPLE books seeded if it never was: the one write a read of
// the books may need, made before the read takes its one state of them (Database::ReadSnapshot),
// under which nothing is written.
store::ProfileRow requireEnabledWithChart(Database& db, qint64 ledgerId);

// A read of a ledger's books as one state of them, for the routes that read the books: the chart
// seeded first when it never was (requireEnabledWithChart, the one write such a read may need),
// then the state taken, then the profile read in that state, so that the book type and the start
// the read goes by are the state's own. Refuses with 3816 when the ledger keeps no enabled books,
// before the state or in it. Nothing may be written while it lives.
class OneStateOfTheBooks {
public:
    OneStateOfTheBooks(Database& db, qint64 ledgerId);
    const store::ProfileRow& profile() const { return profile_; }

private:
    // `db` once the chart is seeded, for the state taken after it.
    static Database& seeded(Database& db, qint64 ledgerId);

    Database::ReadSnapshot state_;
    store::ProfileRow profile_;
};

// Refuses with 3812 when the ledger's period table marks the month closed.
void requireOpenPeriod(Database& db, qint64 ledgerId, Period period);

// Refuses with 3812 when the day lies before the books' start month: nothing dated before the
// books start enters them.
void requireOnOrAfterStart(const store::ProfileRow& profile, QDate day);

// Refuses with 3812 once the year has been carried forward: no voucher dated in it is saved,
// posted or made by a reversal any more.
void requireYearOpen(Database& db, qint64 ledgerId, int year);

// Whether the record belongs to the ledger.
bool ledgerHasRecord(Database& db, qint64 ledgerId, qint64 recordId);

}  // namespace accounting::routes
