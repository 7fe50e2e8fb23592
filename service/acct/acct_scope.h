#pragma once

#include <QDate>
#include <QString>
#include <optional>

class Database;
class Request;

// Compliant books of a ledger: who may reach them and whether the ledger keeps them. Every
// accounting route starts here.
namespace accounting {

// The ledger a request works on. The request's "phone" (query of a GET, body of a POST) must be
// the caller's, else HTTP 403 with 2003; "ledger_id" must be an integer (a JSON integer in a
// body), else 2003 with HTTP 400, and name a ledger the caller owns, else 3507 (a POST for a ledger
// shared with the caller read-only: 2310 with HTTP 403, as every write to it).
qint64 requestLedger(Database& db, const Request& request);

struct Profile {
    // "FULL", "SIMPLE" or "BASIC".
    QString bookType;
    bool enabled = false;
};

// The ledger's registered profile; none when it never registered.
std::optional<Profile> profileOf(Database& db, qint64 ledgerId);

// The message of 3816.
inline const QString kNotEnabledMessage = QStringLiteral("该账本尚未启用合规记账，请先完成建账");

// The profile of a ledger that keeps compliant books now; refuses with 3816 otherwise.
Profile requireEnabled(Database& db, qint64 ledgerId);

// The string member `key` as a day written "yyyy-MM-dd": refused with 2003 (HTTP 400) when it is
// missing or not a string, and with 2003 (HTTP 200) when it is not a real day ("2024-13-05").
QDate dayField(const Request& request, const char* key);

// Refuses with 3812 when the ledger's period table marks the month closed.
void requireOpenPeriod(Database& db, qint64 ledgerId, int year, int month);

// Whether the record belongs to the ledger.
bool ledgerHasRecord(Database& db, qint64 ledgerId, qint64 recordId);

// How many vouchers the ledger's books hold, whatever their state. A ledger with any may not be
// deleted (3832): the ledger delete asks this inside its transaction.
qint64 voucherCount(Database& db, qint64 ledgerId);

}  // namespace accounting
