#pragma once

#include "core/threshold/expense_thresholds.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

// The service work of the threshold screen: what it shows and where an edit goes. Nothing here
// fails towards its caller: what could not be read is left out (and logged where it says so).

struct LoadedExpenseThresholds {
    ExpenseThresholds thresholds;
    // The user's own expense categories; none when the list could not be read.
    std::optional<QStringList> custom;
};

// The service's map, else the account's local file, completed with the defaults and the custom
// categories of the ledger (all own ledgers for "" and "全部").
QCoro::Task<LoadedExpenseThresholds> loadExpenseThresholds(QString phone, QString ledger);

// This month's spending per category, over all of the user's records; none when it could not be
// read (a failure other than a refusal is logged).
QCoro::Task<std::optional<MonthlySpent>> loadExpenseMonthlySpent(QString phone, QDate today);

// Writes the map to the account's file, then hands it to the upload line; goes on after the
// screen has closed.
QCoro::Task<> saveExpenseThresholds(QString phone, ExpenseThresholds thresholds);
