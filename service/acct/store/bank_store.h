#pragma once

#include "base/json_util.h"
#include "base/money.h"
#include "service/acct/engine/voucher.h"

#include <optional>

class Database;

// acct_bank_reconciliations: one statement per ledger and month, overwritten by a later save.
namespace accounting::store {

struct BankStatementRow {
    Money bookBalance;
    Money bankBalance;
    // [{type, amount}] with the amounts as sent.
    Json items = Json::array();
    QString savedAt;
};

std::optional<BankStatementRow> bankStatementOf(Database& db, qint64 ledgerId, Period period);
// Inserts or overwrites the month's statement.
void saveBankStatement(Database& db, qint64 ledgerId, Period period, const BankStatementRow& row);

}  // namespace accounting::store
