#pragma once

#include <QString>

// The size rule of custom category names, shared by the add dialog, which cuts what the user types,
// and the local service, which refuses what breaks it.

// How much room a name takes: every UTF-16 code unit up to 0xFF counts 1, every other one 2.
int categoryNameSize(const QString& name);
// The most a name may take: six Chinese characters or twelve Latin letters.
inline constexpr int kCategoryNameMaxSize = 12;
// The longest start of `text` whose size is at most kCategoryNameMaxSize (cut before the first
// code unit at which the running size passes it, or before the pair that code unit ends); `text`
// itself when it fits.
QString cutCategoryName(const QString& text);
