#pragma once

#include "base/json_util.h"

#include <QString>

// The due date of a compliance reminder as shown: the value's trimmed text, or
// "无固定日期（见上方说明）" when it is absent, blank or only dashes ("-", "—", "–", "―").
QString acctReminderDueText(const Json& due);
