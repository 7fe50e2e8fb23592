#pragma once

#include "base/json_util.h"

#include <QString>
#include <optional>

// How the export reads the members of a record of the service's list: shared by the export's
// controller and the writer library (libmoss_export) that builds the workbook from the records.
namespace export_fields {

// A text of a record: the member as text, `fallback` when absent or null; another type fails.
QString textOf(const Json& record, const char* key, const QString& fallback = QString());
// A flag of a record: `fallback` when absent or null; another type fails.
bool flagOf(const Json& record, const char* key, bool fallback);
// The id of a record: none when absent or null; another type than an integer fails.
std::optional<qint64> idOf(const Json& record);

}  // namespace export_fields
