#pragma once

// The weekly report as the service sends it, read into the typed report of park_weekly.h (core
// only: the pages take the report).

#include "base/json_util.h"
#include "core/park/park_weekly.h"

// Absent or mistyped fields read as 0, "" or none; top categories that are not objects are left out.
WeeklyReport readWeeklyReport(const Json& data);
