#pragma once

#include <QColor>
#include <array>

// The colours of the application, by name, for what is painted in code rather than styled
// (app.qss holds the styled ones). A colour used in more than one place is named here.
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
}  // namespace AppColors
