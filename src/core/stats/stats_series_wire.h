#pragma once

// The wire shape of the statistics replies, read into the typed rows of stats_series.h (core only:
// the pages take the rows).

#include "base/json_util.h"
#include "core/stats/stats_series.h"

#include <QList>

// Reads the "data" of a stats reply: null lists nothing. A row's absent or null "date" counts as
// "", absent or null "income" and "expense" as 0. Throws FormatError for data that is not a list,
// a row that is not an object, a "date" that is not text, and an amount that is not a number or
// lies outside Money's range.
QList<StatsRow> readStatsRows(const Json& data);
