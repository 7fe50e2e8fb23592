#pragma once

#include <QMap>
#include <QString>
#include <optional>

// Which books a business ledger must keep (double-entry "FULL", simple "SIMPLE" or the third-tier
// registers "BASIC") from its business type, monthly sales and registered capital, against
// built-in thresholds that the service may override. All pure; every bound is inclusive.

struct AcctBookTypeAdvice {
    QString bookType;
    QString reason;
    bool operator==(const AcctBookTypeAdvice&) const = default;
};

// Threshold key → amount in yuan.
using AcctThresholds = QMap<QString, double>;

// The server value when present and above 0, else the built-in default; 0 for an unknown key.
double acctThreshold(const std::optional<AcctThresholds>& thresholds, const QString& key);
// "produce" for PRODUCE, "retail" for TRADE, "service" otherwise.
double acctFullBookSalesLine(const QString& businessType, const std::optional<AcctThresholds>& thresholds);
// "simple_produce", "simple_retail" or "simple_service" likewise.
double acctSimpleBookSalesFloor(const QString& businessType, const std::optional<AcctThresholds>& thresholds);
AcctBookTypeAdvice acctJudgeBookType(const QString& businessType,
                                     const std::optional<AcctThresholds>& thresholds, double monthlySales,
                                     double registeredCapital);
// The condition line of a book-type card ("SIMPLE", "BASIC", anything else FULL).
QString acctBookTypeCondition(const QString& bookType, const QString& businessType,
                              const std::optional<AcctThresholds>& thresholds);
// The amount in units of 10 000: no decimals when whole, else one (40000 → "4", 15000 → "1.5").
QString acctWanLabel(double amount);
