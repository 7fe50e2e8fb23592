#pragma once

#include "base/json_util.h"
#include "core/bill/bill_import.h"

// Reads an import reply's "data" (anything but an object reads as {}). Core only.
BillImportSummary billImportSummaryFrom(const Json& data);
