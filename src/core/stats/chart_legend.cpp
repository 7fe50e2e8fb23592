#include "core/stats/chart_legend.h"

#include "base/money.h"

#include <cmath>

QString chartLegendAmountText(double amount) {
    // Zero (also -0) is written "0".
    if (!std::isfinite(amount) || amount == 0) return QStringLiteral("0");
    if (amount == std::trunc(amount)) return formatFixed(amount, 0);
    return formatFixed(amount, 2);
}

QString chartLegendPercentText(double value, double total) {
    double percent = total > 0 ? value / total * 100 : 0;
    // A value that is not a number has no share.
    if (!std::isfinite(percent)) percent = 0;
    return QStringLiteral("(") + formatFixed(percent, 1) + QStringLiteral("%)");
}
