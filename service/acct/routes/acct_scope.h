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

// One state of a ledger's books, through which every route that reads the books opens its read:
// the state is taken, then the profile is read in it, so that the book type and the start the read
// goes by, and every check of the request against them, are the state's own. Nothing may be written
// while it lives. Made by one of two helpers, named for what they do:
//  - readOnly: writes nothing;
//  - seedingChart: first seeds the chart of FULL or SIMPLE books when it never was (the one write a
//    read of the books may need, made before the state is taken), then as readOnly.
// Refuses with 3816 when the ledger keeps no books of the kind asked for (enabled ones, or
// registered ones whether enabled or not), before the state or in it.
class BooksState {
public:
    enum class Kept { enabled, registered };

    static BooksState readOnly(Database& db, qint64 ledgerId, Kept kept = Kept::enabled) {
        return BooksState(db, ledgerId, kept);
    }
    static BooksState seedingChart(Database& db, qint64 ledgerId, Kept kept = Kept::enabled) {
        return BooksState(seeded(db, ledgerId, kept), ledgerId, kept);
    }

    const store::ProfileRow& profile() const { return profile_; }

private:
    BooksState(Database& db, qint64 ledgerId, Kept kept);
    // `db` once the chart is seeded, for the state taken after it.
    static Database& seeded(Database& db, qint64 ledgerId, Kept kept);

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
