/*
 * Finds a year's opening balances: openingsFor takes the rows saved for the year, or else has
 * carriedInto roll them forward from the start year, one year's movements at a time.
 */
#include "service/acct/routes/acct_year_openings.h"

#include "service/acct/store/opening_store.h"

namespace accounting::routes {

std::vector<OpeningRow> carriedInto(Database& db, qint64 ledgerId, const store::ProfileRow& profile,
                                    const Chart& chart, int year) {
    std::vector<OpeningRow> rows = store::openingsOf(db, ledgerId, profile.startYear);
    for (int y = profile.startYear + 1; y <= year; ++y) {
        std::vector<OpeningRow> carried =
            openingsOfNextYear(profile.bookType, chart, rows, store::movementsOf(db, ledgerId, y - 1));
        if (y == year) return carried;
        std::vector<OpeningRow> saved = store::openingsOf(db, ledgerId, y);
        // Saved rows restart the chain: with a start in 2022 and rows saved for 2024, the 2025
        // openings build on those and the movements of 2024.
        rows = saved.empty() ? std::move(carried) : std::move(saved);
    }
    return {};
}

YearOpenings openingsFor(Database& db, qint64 ledgerId, const store::ProfileRow& profile, const Chart& chart,
                         int year) {
    std::vector<OpeningRow> saved = store::openingsOf(db, ledgerId, year);
    if (!saved.empty() || profile.startYear < kFirstBookYear || year <= profile.startYear)
        return {std::move(saved), false};
    return {carriedInto(db, ledgerId, profile, chart, year), true};
}

}  // namespace accounting::routes
