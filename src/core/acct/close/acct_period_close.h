#pragma once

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

struct AcctMonth {
    int month = 0;
    int year = 0;
    bool operator==(const AcctMonth&) const = default;
};
// The month before `date` (January: December of the year before).
AcctMonth acctBankDefaultPeriod(const QDate& date);

QString acctCloseBankReconciliationWarnText(int year, int month);
QString acctCloseBankReconciliationBlockText(int year, int month);
