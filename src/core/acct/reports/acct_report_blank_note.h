#pragma once

#include "base/json_util.h"

#include <QString>

// The note beside a report row that the rules keep blank ("blank" the JSON value true), by its
// "item"; "" for other rows.
QString acctReportBlankNote(const Json& row);
