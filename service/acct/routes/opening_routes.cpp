// Opening balances: a year's rows, saved or carried forward from the year before, and their save.

#include "base/result_codes.h"
#include "service/acct/engine/acct_opening_math.h"
#include "service/acct/routes/acct_audit.h"
#include "service/acct/routes/acct_refusals.h"
#include "service/acct/routes/acct_routes.h"
#include "service/acct/routes/acct_scope.h"
#include "service/acct/routes/acct_year_openings.h"
#include "service/acct/store/chart_store.h"
#include "service/acct/store/opening_store.h"
#include "service/acct/store/period_store.h"
#include "service/acct/store/profile_store.h"
#include "service/server/database.h"
#include "service/server/routes.h"
#include "service/server/service_clock.h"
#include "service/server/service_context.h"
#include "service/server/validate.h"

#include <set>

namespace accounting::routes {

namespace {

const Money kMaxOpeningAmount = Money::fromYuan(1'000'000'000'000);

std::vector<OpeningRow> readRows(const Request& request) {
    const Json& rows = validate::objectArray(request, "rows");
    std::vector<OpeningRow> out;
    for (const Json& row : rows) {
        const Json& code = json::member(row, "subject_code");
        if (!code.is_string()) validate::malformed();
        out.push_back({json::text(code).trimmed(), Money(), Money()});
    }
    size_t index = 0;
    for (const Json& row : rows) {
        // Negative amounts are the engine's to name, so the bound below is the magnitude only.
        out[index].debit = validate::money(row, "debit_balance", -kMaxOpeningAmount, kMaxOpeningAmount);
        out[index].credit = validate::money(row, "credit_balance", -kMaxOpeningAmount, kMaxOpeningAmount);
        ++index;
    }
    return out;
}

}  // namespace

// data {year, list [{subject_code, debit_balance, credit_balance}], derived_from_prior_year, locked,
// locked_closed_months, balanced, source_year, opening_years, written_by_close}. A year after the
// start year without saved rows is carried forward from the year before; `locked` once anything is
// in the books or a month is closed; `locked_closed_months` names the closed months ("2026-03",
// "2026-01 至 2026-03") when they alone lock it, else null.
// `opening_years`: the start year and every year with rows of its own (a December close writes the
// next year's), ascending; `written_by_close`: the year's rows are those the close of the year
// before wrote, so they can only be read.
Reply getOpening(ServiceContext& ctx, Request& request) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    const std::optional<qint64> year = validate::queryInteger(request, QStringLiteral("year"), kFirstBookYear, kLastBookYear);
    if (!year) validate::malformed();
    const std::optional<store::ProfileRow> profile = store::profileOf(ctx.db, ledgerId);
    if (!profile) refuseNotEnabled();

    YearOpenings openings;
    if (profile->bookType != BookType::basic) {
        store::ensureChart(ctx.db, ledgerId, profile->bookType);
        openings = openingsFor(ctx.db, ledgerId, *profile, store::chartOf(ctx.db, ledgerId), int(*year));
    }
    Json list = Json::array();
    for (const OpeningRow& row : openings.rows) {
        Json item = Json::object();
        item["subject_code"] = json::str(row.code);
        item["debit_balance"] = row.debit.toJson();
        item["credit_balance"] = row.credit.toJson();
        list.push_back(std::move(item));
    }
    const OpeningTotals totals = totalsOf(openings.rows);
    Json data = Json::object();
    data["year"] = *year;
    data["list"] = std::move(list);
    data["derived_from_prior_year"] = openings.derived;
    data["locked"] = store::openingsLocked(ctx.db, ledgerId);
    const std::optional<QString> closedMonths = store::lockingClosedMonths(ctx.db, ledgerId);
    data["locked_closed_months"] = closedMonths ? json::str(*closedMonths) : Json();
    data["balanced"] = totals.debit == totals.credit;
    data["source_year"] = openings.derived ? Json(*year - 1) : Json();
    std::set<int> years;
    if (profile->bookType != BookType::basic) {
        if (profile->startYear >= kFirstBookYear) years.insert(profile->startYear);
        for (const int saved : store::savedOpeningYears(ctx.db, ledgerId)) years.insert(saved);
    }
    data["opening_years"] = Json(std::vector<int>(years.begin(), years.end()));
    data["written_by_close"] = profile->bookType != BookType::basic && !openings.derived &&
                               int(*year) > profile->startYear && years.contains(int(*year)) &&
                               store::isClosed(ctx.db, ledgerId, Period{int(*year) - 1, 12});
    return Reply::ok(std::move(data));
}

// Replaces the year's rows. Refused for third-tier books, once locked (3817), for a year before the
// start year and for rows that cannot stand (2003 naming the subject); a year after the start year
// must equal the carry forward (3820).
Reply saveOpening(ServiceContext& ctx, Request& request) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    const qint64 year = validate::integer(request, "year");
    const std::vector<OpeningRow> rows = readRows(request);
    if (year < kFirstBookYear || year > kLastBookYear) refuse(codes::kInvalidInput);
    const std::optional<store::ProfileRow> profile = store::profileOf(ctx.db, ledgerId);
    if (!profile) refuseNotEnabled();
    if (profile->bookType == BookType::basic) refuseBasicOpening();

    store::ensureChart(ctx.db, ledgerId, profile->bookType);
    Database::Transaction transaction(ctx.db);
    if (store::openingsLocked(ctx.db, ledgerId))
        refuseSetupLocked(store::lockingClosedMonths(ctx.db, ledgerId));
    if (year < profile->startYear) refuseOpeningBeforeStart(profile->startYear);
    const Chart chart = store::chartOf(ctx.db, ledgerId);
    if (const std::optional<OpeningIssue> issue = checkOpening(rows, chart)) refuseOpening(*issue, chart);
    const std::vector<OpeningRow> cents = roundedToCents(rows);
    if (profile->startYear >= kFirstBookYear && year > profile->startYear) {
        const std::vector<OpeningRow> carried = carriedInto(ctx.db, ledgerId, *profile, chart, int(year));
        if (const std::optional<CarryMismatch> mismatch = firstCarryMismatch(cents, carried))
            refuseCarryMismatch(*mismatch, chart);
    }
    store::replaceOpenings(ctx.db, ledgerId, int(year), cents);
    audit(ctx.db, request, ledgerId, QStringLiteral("OPENING_SAVE"), QStringLiteral("opening"), QString::number(year),
          AuditDetail().add(QStringLiteral("rows"), qint64(cents.size())));
    transaction.commit();
    return Reply::ok();
}

}  // namespace accounting::routes
