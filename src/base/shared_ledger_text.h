#pragma once

#include <QString>

// What a write to a ledger shared read-only is told, worded once for the service (its 2310
// refusal) and the client (its notices, toasts and row errors).
QString sharedLedgerReadOnlyText();
