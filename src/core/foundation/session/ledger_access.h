#pragma once

#include <QString>

// How a ledger is held, as read from the service's texts at the wire boundary; past it, code
// compares these values, never the texts. And the three ledger names that are fixed.

namespace ledger_names {
// The default ledger, taken wherever a ledger name is missing.
inline const QString kPersonal = QStringLiteral("私人");
// The preset business ledger: business by name while no kind is known.
inline const QString kBusiness = QStringLiteral("个体户");
// The view over all of the user's own ledgers: never a ledger of its own, never a write target.
inline const QString kAll = QStringLiteral("全部");
}  // namespace ledger_names

// What a user may do in a ledger another user shares with them; `none` for an own ledger.
enum class SharePermission { none, read, write };

// "write" (trimmed, any case) is write, "" is none, any other text read: a permission that cannot
// be read never allows writing.
SharePermission sharePermissionFromText(const QString& text);
// "write", "read", or "" for none.
QString sharePermissionText(SharePermission permission);

// The kind of a ledger: a business ledger keeps compliant books, everything else is personal.
enum class LedgerKind { personal, business };

// "business" (trimmed, any case) is business; every other text personal.
LedgerKind ledgerKindFromText(const QString& text);
// "business" or "personal".
QString ledgerKindText(LedgerKind kind);
