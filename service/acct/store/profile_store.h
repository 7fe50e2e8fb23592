#pragma once

#include "service/acct/engine/chart.h"

#include <optional>

class Database;

// acct_profiles: which ledgers registered compliant books, and of what type.
namespace accounting::store {

struct ProfileRow {
    BookType bookType = BookType::basic;
    bool enabled = false;
    bool chartSeeded = false;
};

// The ledger's profile; none when it never registered.
std::optional<ProfileRow> profileOf(Database& db, qint64 ledgerId);

}  // namespace accounting::store
