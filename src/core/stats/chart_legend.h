#pragma once

#include <QString>

// The texts of a chart legend row: the amount of a category and its share of the whole.

// A whole amount without decimals ("12"), any other with two ("12.50"); not a number or an
// infinite amount counts as 0.
QString chartLegendAmountText(double amount);

// "(" + value / total × 100 with one decimal + "%)"; "(0.0%)" when total is not above 0.
QString chartLegendPercentText(double value, double total);
