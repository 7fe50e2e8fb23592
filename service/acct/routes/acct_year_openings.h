#pragma once

#include "service/acct/engine/acct_opening_math.h"
#include "service/acct/store/profile_store.h"

#include <vector>

class Database;

// A year's opening balances as every reader of the books takes them: saved for that year, or
// carried forward from the year before.
namespace accounting::routes {

// The years a request may name; the carry forward walks from the start year, so the span bounds
// its work.
inline constexpr qint64 kFirstBookYear = 2000;
inline constexpr qint64 kLastBookYear = 2100;

struct YearOpenings {
    std::vector<OpeningRow> rows;
    // Carried forward from `year - 1` because the year has no saved rows.
    bool derived = false;
};

// The openings the year carries in from the year before: the prior year's openings (saved, or
// themselves carried) closed with that year's movements. Only for years after the start year.
std::vector<OpeningRow> carriedInto(Database& db, qint64 ledgerId, const store::ProfileRow& profile,
                                    const Chart& chart, int year);

// The year's saved rows; for a year after the start year without any, the carried ones.
YearOpenings openingsFor(Database& db, qint64 ledgerId, const store::ProfileRow& profile, const Chart& chart,
                         int year);

}  // namespace accounting::routes
