#pragma once

#include "ui/kit/app_colors.h"

#include <QColor>
#include <array>

// The colours of the statistics tab that carry meaning: the teal of an active control, the grey of
// an inactive one, light red for expense and green for income, and the pies' palette.
namespace stats_colors {

inline const QColor kAccent = AppColors::kTeal;
inline const QColor kIdle = AppColors::kBlueGrey;
inline const QColor kExpense{0xE5, 0x73, 0x73};
inline const QColor kIncome = AppColors::kIncomeGreen;
// The text of a choice that is shown, on the expense side: a darker red that stays readable on
// white at small sizes.
inline const QColor kExpenseText{0xD3, 0x2F, 0x2F};
inline const QColor kIncomeText{0x2E, 0x7D, 0x32};

// Section i of a pie takes colour i mod 15.
inline const std::array<QColor, 15> kPiePalette{
    AppColors::kAlertRed,     QColor(0x42, 0xA5, 0xF5), QColor(0x66, 0xBB, 0x6A), QColor(0xFF, 0xA7, 0x26),
    QColor(0xAB, 0x47, 0xBC), QColor(0x26, 0xC6, 0xDA), QColor(0xEC, 0x40, 0x7A), AppColors::kBrown,
    QColor(0x5C, 0x6B, 0xC0), QColor(0x9C, 0xCC, 0x65), QColor(0xFF, 0xCA, 0x28), QColor(0x26, 0xA6, 0x9A),
    AppColors::kBlueGrey,     QColor(0xFF, 0x70, 0x43), AppColors::kPurple,
};

inline QColor withAlpha(QColor color, int alpha) {
    color.setAlpha(alpha);
    return color;
}

}  // namespace stats_colors
