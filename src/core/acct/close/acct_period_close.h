#pragma once

#include "base/json_util.h"

#include <QDate>
#include <QString>
#include <optional>

// The checks before a month is closed (closing locks it for good) and the bank reconciliation
// rules that go with them. "Today" is the local date of Clock.

// "yyyy-MM".
QString acctBankPeriodKey(int year, int month);

// The month is the current one or later.
bool acctIsCurrentOrFuturePeriod(int year, int month);
// Why the month cannot be closed yet; nothing when it has ended.
std::optional<QString> acctClosePeriodBlockReason(int year, int month);
QString acctClosePeriodBlockText(int year, int month);
// December of a year whose carry forward is not done: why it must come first; nothing otherwise.
std::optional<QString> acctYearEndBeforeDecemberCloseText(int month, int year, bool carryForwardDone);

// Whether the bank reconciliation reply's data holds a statement: "saved" true, a non-empty
// "items" list, or a "book_balance" or "bank_balance" number beyond 0.004 either way. Only numbers
// count: a balance sent as text counts as absent.
bool acctBankReconciliationExists(const Json& data);

struct AcctMonth {
    int month = 0;
    int year = 0;
    bool operator==(const AcctMonth&) const = default;
};
// The month before `date` (January: December of the year before).
AcctMonth acctBankDefaultPeriod(const QDate& date);
// The latest month of `year` that has ended by `today` and is not closed in the period rows
// ({"month", "status"}; a missing status is open); nothing when there is none.
std::optional<AcctMonth> acctBankLatestUnclosedEndedPeriod(const Json& rows, const QDate& today, int year);

QString acctCloseBankReconciliationWarnText(int year, int month);
QString acctCloseBankReconciliationBlockText(int year, int month);
