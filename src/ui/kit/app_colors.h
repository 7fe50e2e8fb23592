#pragma once

#include <QColor>
#include <array>

// The colours of the application, by name, for what is painted in code rather than styled
// (the style sheet in assets/style holds the styled ones). A colour used in more than one place is
// named here.
namespace AppColors {
inline const QColor kPrimary{0x2E, 0x7D, 0x4F};
inline const QColor kError{0xD9, 0x3F, 0x3F};
inline const QColor kSuccess{0x2E, 0x9D, 0x5B};
inline const QColor kText{0x1F, 0x2A, 0x22};
inline const QColor kMutedText{0x6B, 0x76, 0x6E};
inline const QColor kBackground{0xF7, 0xF8, 0xF5};
// The accent teal of headers, tabs and choices.
inline const QColor kTeal{0x00, 0x79, 0x6B};
// Expense amounts and destructive marks.
inline const QColor kExpenseRed{0xE5, 0x39, 0x35};
// Income amounts.
inline const QColor kIncomeGreen{0x43, 0xA0, 0x47};
// Card outlines.
inline const QColor kCardBorder{0xE6, 0xEB, 0xE6};
// Hints and idle icons.
inline const QColor kHintGrey{0x8A, 0x94, 0x8C};
// Idle marks.
inline const QColor kIdleGrey{0x9E, 0xA7, 0xA1};
// Unmet or disabled marks.
inline const QColor kDisabledGrey{0xA0, 0xA8, 0xA2};
// Markers and idle stats.
inline const QColor kBlueGrey{0x78, 0x90, 0x9C};
// Keyboard focus rings.
inline const QColor kFocusRing{0x2F, 0x6F, 0xD0};
// The page gradient's top and posted fills.
inline const QColor kPaleGreen{0xE8, 0xF5, 0xE9};
// The page gradient's second stop.
inline const QColor kMintGreen{0xC8, 0xE6, 0xC9};
// The page gradient's third stop.
inline const QColor kPaleTeal{0xB2, 0xDF, 0xDB};
// The page gradient's bottom.
inline const QColor kPaleSky{0xB3, 0xE5, 0xFC};
// Selected tiles.
inline const QColor kSelectedFill{0xEE, 0xF6, 0xF0};
// Icon tiles and alternate rows.
inline const QColor kTileFill{0xF0, 0xF4, 0xF0};
// Search field icons.
inline const QColor kSearchGrey{0x75, 0x7E, 0x78};
// Dark list text.
inline const QColor kDarkText{0x26, 0x32, 0x38};
// Descriptions under a title.
inline const QColor kDescriptionGrey{0x45, 0x5A, 0x64};
// Slate text of charts and lists.
inline const QColor kSlateText{0x37, 0x47, 0x4F};
// Axis and secondary text.
inline const QColor kAxisGrey{0x90, 0xA4, 0xAE};
// Warnings and tips.
inline const QColor kWarningOrange{0xF5, 0x7C, 0x00};
// Brown marks.
inline const QColor kBrown{0x8D, 0x6E, 0x63};
// Purple marks.
inline const QColor kPurple{0x7E, 0x57, 0xC2};
// Alert bars and the first chart colour.
inline const QColor kAlertRed{0xEF, 0x53, 0x50};
// Text on coloured badges.
inline const QColor kWhite{0xFF, 0xFF, 0xFF};

// Named where they are used (one place each).
inline const QColor kTooltipBorder{0xE0, 0xE4, 0xE8};
inline const QColor kTipOrange{0xEF, 0x8A, 0x1C};
inline const QColor kImagePreviewBackground{0x16, 0x18, 0x17};
inline const QColor kCoinAmber{0xFF, 0x8F, 0x00};
inline const QColor kFlameOrange{0xE6, 0x4A, 0x19};
inline const QColor kGold{0xFF, 0xD5, 0x4F};
inline const QColor kTrophyBrown{0x8D, 0x6E, 0x00};
inline const QColor kUnpostedBadge{0xB8, 0x62, 0x0B};
inline const QColor kSignInWarning{0xE8, 0x8A, 0x1A};
inline const QColor kCellGrey{0xF2, 0xF4, 0xF3};
inline const QColor kNameGrey{0x42, 0x4B, 0x45};
inline const QColor kRecordLightGrey{0x9E, 0x9E, 0x9E};
inline const QColor kRecordDivider{0xEC, 0xEF, 0xEC};
inline const QColor kDisabledText{0xB4, 0xBB, 0xB6};
inline const QColor kAttachTeal{0x00, 0x89, 0x7B};
inline const QColor kAttachGrey{0x9E, 0xA4, 0xA0};
inline const QColor kLabelGrey{0x75, 0x75, 0x75};
inline const QColor kSpentText{0x60, 0x7D, 0x8B};
inline const QColor kIconTint{0xE8, 0xF3, 0xEC};
inline const QColor kFieldBorder{0xC9, 0xD3, 0xCB};
inline const QColor kChartComparison{0x3F, 0x51, 0xB5};
inline const QColor kTabIdle{0x8A, 0x94, 0x8D};
inline const QColor kPanelBorder{0xDD, 0xE6, 0xE0};
inline const QColor kStatsExpense{0xE5, 0x73, 0x73};
inline const QColor kStatsExpenseText{0xD3, 0x2F, 0x2F};
inline const QColor kStatsIncomeText{0x2E, 0x7D, 0x32};
inline const QColor kDayText{0x00, 0x4D, 0x40};
inline const QColor kStatsLightGrey{0xB0, 0xBE, 0xC5};
inline const QColor kStatsDivider{0xEC, 0xEF, 0xF1};
inline const QColor kPostedText{0x1B, 0x5E, 0x20};
inline const QColor kUnpostedText{0xB7, 0x1C, 0x1C};
inline const QColor kUnpostedFill{0xFF, 0xEB, 0xEE};
inline const QColor kChartGrid{0xE3, 0xE7, 0xE3};
inline const QColor kChartAxisText{0x86, 0x90, 0x89};
inline const QColor kParkNightTop{0x0B, 0x3D, 0x3A};
inline const QColor kParkNightBottom{0x00, 0x69, 0x5C};
inline const QColor kSignInGradientTop{0xE4, 0xF4, 0xE8};
inline const QColor kSignInGradientBottom{0xDF, 0xEC, 0xF8};
inline const QColor kPrimaryLight{0x4C, 0xAF, 0x78};
inline const QColor kToolTipBase{0x32, 0x38, 0x33};
inline const QColor kHoverTealFill{0xE0, 0xEF, 0xEC};
inline const QColor kFilterIconGrey{0x3B, 0x4A, 0x40};

// Black and white at that alpha (0–255): shadows, veils over a page, frosted fills.
inline QColor shadow(int alpha) {
    return QColor(0, 0, 0, alpha);
}
inline QColor frost(int alpha) {
    return QColor(255, 255, 255, alpha);
}
// `color` at that alpha.
inline QColor withAlpha(QColor color, int alpha) {
    color.setAlpha(alpha);
    return color;
}

// The chart palette: section i of a pie takes colour i mod 15.
inline const std::array<QColor, 15> kChartPalette{
    kAlertRed,
    QColor(0x42, 0xA5, 0xF5),
    QColor(0x66, 0xBB, 0x6A),
    QColor(0xFF, 0xA7, 0x26),
    QColor(0xAB, 0x47, 0xBC),
    QColor(0x26, 0xC6, 0xDA),
    QColor(0xEC, 0x40, 0x7A),
    kBrown,
    QColor(0x5C, 0x6B, 0xC0),
    QColor(0x9C, 0xCC, 0x65),
    QColor(0xFF, 0xCA, 0x28),
    QColor(0x26, 0xA6, 0x9A),
    kBlueGrey,
    QColor(0xFF, 0x70, 0x43),
    kPurple,
};

// The lines and totals band of the kit's gridded tables.
inline const QColor kTableGrid{0xD5, 0xDB, 0xD7};
inline const QColor kTotalsFill{0xF5, 0xF5, 0xF5};
}  // namespace AppColors
