#pragma once

// The park tab's replies as the service sends them: the overview, the tasks and the achievements.

#include "base/json_util.h"
#include "core/park/park_controller.h"

#include <QList>
#include <QString>

// An overview's "data": a number truncated, a missing or null member kept as it was shown, a
// missing "enabled" or one other than true is off, no pet or config their defaults. Throws
// FormatError for a member of the wrong kind ("pet" or "config" not an object).
ParkOverview readParkOverview(const Json& data);
// The tab's rows of task and achievement objects.
ParkTaskRow readParkTaskRow(const Json& task);
ParkAchievementRow readParkAchievementRow(const Json& achievement);

namespace park_text {
// A task's status, "pending" when missing.
QString taskStatus(const Json& task);
// "20 金币 · 10 经验 · 进度 0/1": the experience part from 1 up, the progress while pending.
QString taskDetail(const Json& task);
// The task's label, else its key, else "".
QString taskTitle(const Json& task);
// Only the JSON literal true.
bool achievementUnlocked(const Json& achievement);
}  // namespace park_text
