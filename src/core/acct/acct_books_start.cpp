#include "core/acct/acct_books_start.h"

std::optional<QString> acctBeforeBooksStartText(const QDate& day,
                                                const std::optional<AcctBooksStart>& start) {
    if (!start || !day.isValid()) return std::nullopt;
    if (day.year() > start->year || (day.year() == start->year && day.month() >= start->month))
        return std::nullopt;
    return QStringLiteral("账套自 %1 年 %2 月启用，此前日期的凭证不能录入")
        .arg(start->year)
        .arg(start->month);
}
