#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The category a free text names or suggests for a record of one direction in one ledger: the
// ledger's own category names found in the text (longest first), then preset names of that kind
// and direction (longest first), then the preset keyword tables, then a table of merchants and
// everyday words (瑞幸 → 餐饮, 滴滴 → 交通, 淘宝 → 购物 …) whose targets are presets of that kind
// and direction. None when nothing matches.
std::optional<QString> chooseRecordCategory(const QString& text, const QStringList& ownNames, bool isBusiness,
                                            bool isExpense);
