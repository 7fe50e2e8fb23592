#pragma once

#include <QString>
#include <optional>

// Register entries are never deleted: a wrong one is marked as voided with a reason and stays
// visible as a trace. These are the client's pieces of that; the reason dialog is in the ui layer.

// The first thing wrong with a void reason (trimmed; at most 50 code points), or nothing.
std::optional<QString> acctVoidReasonError(const QString& reason);

// The number of Unicode code points of a text (a surrogate pair counts once).
int acctCodePointCount(const QString& text);
