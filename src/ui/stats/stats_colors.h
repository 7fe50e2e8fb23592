#pragma once

#include "ui/kit/app_colors.h"

#include <QColor>
#include <array>

// The colours of the statistics tab that carry meaning: the teal of an active control, the grey of
// an inactive one, light red for expense and green for income, and the pies' palette.
namespace stats_colors {

inline const QColor kAccent = AppColors::kTeal;
inline const QColor kIdle = AppColors::kBlueGrey;
inline const QColor kExpense = AppColors::kStatsExpense;
inline const QColor kIncome = AppColors::kIncomeGreen;
// The text of a choice that is shown, on the expense side: a darker red that stays readable on
// white at small sizes.
inline const QColor kExpenseText = AppColors::kStatsExpenseText;
inline const QColor kIncomeText = AppColors::kStatsIncomeText;

// Section i of a pie takes colour i mod 15.
inline const std::array<QColor, 15>& kPiePalette = AppColors::kChartPalette;

using AppColors::withAlpha;

}  // namespace stats_colors
