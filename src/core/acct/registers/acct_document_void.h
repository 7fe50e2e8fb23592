#pragma once

#include "base/json_util.h"

#include <QString>
#include <optional>

// Register entries are never deleted: a wrong one is marked as voided with a reason and stays
// visible as a trace. These are the client's pieces of that; the reason dialog is in the ui layer.

// Whether a register row is voided, from its "voided" value: a bool as it is, a number when it is
// not 0, anything else when its text form, trimmed and lower-cased, is "true" or "1".
bool acctRowVoided(const Json& row);

// The first thing wrong with a void reason (trimmed; at most 50 code points), or nothing.
std::optional<QString> acctVoidReasonError(const QString& reason);

// The number of Unicode code points of a text (a surrogate pair counts once).
int acctCodePointCount(const QString& text);
