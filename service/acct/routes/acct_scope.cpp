/*
 * Holds the checks that accounting handlers run before they touch a ledger's books. requestLedger
 * settles who is asking and which ledger is meant, and requireEnabled or BooksState then settles
 * whether that ledger keeps books. The remaining checks guard writes by month, start date and
 * year. A failed check ends in a refusal, so code after a call can rely on what was checked.
 */
#include "service/acct/routes/acct_scope.h"

#include "base/result_codes.h"
#include "service/acct/routes/acct_refusals.h"
#include "service/acct/store/chart_store.h"
#include "service/acct/store/period_store.h"
#include "service/acct/store/report_store.h"
#include "service/ledger/ledger_api.h"
#include "service/record/record_api.h"
#include "service/server/database.h"
#include "service/server/routes.h"
#include "service/server/validate.h"

namespace accounting::routes {

namespace {

qint64 queryLedgerId(const Request& request) {
    bool ok = false;
    // Surrounding spaces are accepted, so " 12 " gives 12, but an empty value or "12abc" fails the
    // conversion and is refused as malformed.
    const qint64 id = request.query(QStringLiteral("ledger_id")).trimmed().toLongLong(&ok);
    if (!ok) validate::malformed();
    return id;
}

qint64 bodyLedgerId(const Request& request) { return validate::integer(request, "ledger_id"); }

}  // namespace

qint64 requestLedger(Database& db, const Request& request) {
    const bool isGet = request.head().method == "GET";
    // The phone is checked before the ledger id is even parsed, so a wrong caller learns nothing
    // about the id.
    request.requireOwner(isGet ? request.query(QStringLiteral("phone")) : validate::string(request, "phone"));
    const qint64 ledgerId = isGet ? queryLedgerId(request) : bodyLedgerId(request);
    if (ledgerId < 1) refuse(codes::kLedgerNotFound);
    if (!ledgers::ownsLedger(db, request.caller().userId, ledgerId)) {
        // The books are the owner's alone; a write from a user the ledger is shared with read-only
        // is refused as every write to that ledger is.
        if (!isGet) ledger_access::requireWrite(db, request.caller().userId, ledgerId);
        refuse(codes::kLedgerNotFound);
    }
    return ledgerId;
}

store::ProfileRow requireEnabled(Database& db, qint64 ledgerId) {
    const std::optional<store::ProfileRow> profile = store::profileOf(db, ledgerId);
    // The dereference below relies on refuseNotEnabled not returning.
    if (!profile || !profile->enabled) refuseNotEnabled();
    return *profile;
}

namespace {

// With Kept::registered a profile row is enough, whatever its enabled flag says.
store::ProfileRow requireKept(Database& db, qint64 ledgerId, BooksState::Kept kept) {
    if (kept == BooksState::Kept::enabled) return requireEnabled(db, ledgerId);
    const std::optional<store::ProfileRow> profile = store::profileOf(db, ledgerId);
    if (!profile) refuseNotEnabled();
    return *profile;
}

}  // namespace

// Returns db so that it can stand as the constructor's argument, which makes the seeding finish
// before the snapshot is taken. The profile read here serves only the seeding; the constructor
// reads it again inside the state.
Database& BooksState::seeded(Database& db, qint64 ledgerId, Kept kept) {
    const store::ProfileRow profile = requireKept(db, ledgerId, kept);
    // Seeded at most once: a chart seeded already is left as it is.
    if (profile.bookType != BookType::basic) store::ensureChart(db, ledgerId, profile.bookType);
    return db;
}

// Members are initialised in the order they are declared, so state_ must stay declared before
// profile_; otherwise the profile would be read before the snapshot exists.
BooksState::BooksState(Database& db, qint64 ledgerId, Kept kept)
    : state_(db), profile_(requireKept(db, ledgerId, kept)) {}

void requireOpenPeriod(Database& db, qint64 ledgerId, Period period) {
    if (store::isClosed(db, ledgerId, period)) refuseClosedPeriod(period);
}

void requireOnOrAfterStart(const store::ProfileRow& profile, QDate day) {
    const Period start{profile.startYear, profile.startMonth};
    if (beforeBooksStart(day, start)) refuseBeforeStart(start);
}

void requireYearOpen(Database& db, qint64 ledgerId, int year) {
    // The presence of a closing for the year is enough to refuse; its contents are not looked at.
    if (store::yearClosingOf(db, ledgerId, year))
        refuse(Reply::fail(codes::kPeriodClosed, 200,
                           QStringLiteral("该年度已完成年末结转，%1 年的凭证不能再保存、记账或红冲").arg(year)));
}

bool ledgerHasRecord(Database& db, qint64 ledgerId, qint64 recordId) {
    return records::belongsToLedger(db, ledgerId, recordId);
}

}  // namespace accounting::routes
