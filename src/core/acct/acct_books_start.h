#pragma once

#include <QDate>
#include <QString>
#include <optional>

// The month a ledger's books start in (read from its profile, acct_profile.h), and the rule that
// nothing dated before it enters the books. Pure.
struct AcctBooksStart {
    int year = 0;
    int month = 1;
    bool operator==(const AcctBooksStart&) const = default;
};

// Why a day cannot enter the books, worded as the service refuses it ("账套自 2027 年 6 月启用，此前日期的
// 凭证不能录入"): the day lies before the start month. Nothing for a later day, an invalid day or an
// unknown start.
std::optional<QString> acctBeforeBooksStartText(const QDate& day, const std::optional<AcctBooksStart>& start);
