/*
 * Refuses a day by comparing year and month with the books' start; the day of the month plays no
 * part.
 */
#include "core/acct/acct_books_start.h"

#include "base/acct_books_start_text.h"

std::optional<QString> acctBeforeBooksStartText(const QDate& day,
                                                const std::optional<AcctBooksStart>& start) {
    if (!start || !day.isValid()) return std::nullopt;
    // With a start of June 2027, 1 June 2027 passes and 31 May 2027 gets the refusal text.
    if (day.year() > start->year || (day.year() == start->year && day.month() >= start->month))
        return std::nullopt;
    return acctBeforeBooksStartMessage(start->year, start->month);
}
