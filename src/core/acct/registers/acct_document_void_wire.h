#pragma once

#include "base/json_util.h"
#include "core/acct/registers/acct_document_void.h"

// Whether a register row is voided, from its "voided" value: a bool as it is, a number when it is
// not 0, anything else when its text form, trimmed and lower-cased, is "true" or "1".
bool acctRowVoided(const Json& row);
