#pragma once

#include "base/json_util.h"
#include "core/recognition/recognized_info.h"

// The JSON side of recognized_info.h. Core only.

namespace recognize_confirm {

// The choices a ledger list (the "data" array of the ledger list) gives; anything but an array
// gives the presets and `chosen`.
LedgerChoices ledgerChoicesOf(const Json& list, const QString& chosen);

}  // namespace recognize_confirm
