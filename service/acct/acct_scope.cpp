/*
 * Settles which ledger an accounting request may act on and holds the checks that go with it.
 * requestLedger turns the request into a ledger id its caller owns, and the other functions take
 * such an id and query the database without looking at ownership again. So requestLedger has to
 * come first, before profile, period, record or voucher lookups. Failed checks end in refuse() or
 * validate::malformed(), and the code after them relies on those calls not returning.
 */
#include "service/acct/acct_scope.h"

#include "base/result_codes.h"
#include "service/core/database.h"
#include "service/core/routes.h"
#include "service/core/validate.h"
#include "service/ledger/ledger_access.h"
#include "service/ledger/ledgers.h"

#include <QRegularExpression>

namespace accounting {

namespace {

qint64 queryLedgerId(const Request& request) {
    bool ok = false;
    const qint64 id = request.query(QStringLiteral("ledger_id")).trimmed().toLongLong(&ok);
    if (!ok) validate::malformed();
    return id;
}

// The dereference is valid only because malformed() does not come back when the field is absent.
qint64 bodyLedgerId(const Request& request) {
    const std::optional<qint64> id = validate::optionalInteger(request, "ledger_id");
    if (!id) validate::malformed();
    return *id;
}

}  // namespace

qint64 requestLedger(Database& db, const Request& request) {
    const bool isGet = request.head().method == "GET";
    request.requireOwner(isGet ? request.query(QStringLiteral("phone")) : validate::string(request, "phone"));
    const qint64 ledgerId = isGet ? queryLedgerId(request) : bodyLedgerId(request);
    // Ids below 1 get the same code as a ledger the caller does not own.
    if (ledgerId < 1) refuse(codes::kLedgerNotFound);
    if (!ledgers::ownsLedger(db, request.caller().userId, ledgerId)) {
        // The books are the owner's alone; a write from a user the ledger is shared with read-only
        // is refused as every write to that ledger is.
        if (!isGet) ledger_access::requireWrite(db, request.caller().userId, ledgerId);
        // Reached even when requireWrite passes, so write access alone never stands in for
        // ownership here.
        refuse(codes::kLedgerNotFound);
    }
    return ledgerId;
}

std::optional<Profile> profileOf(Database& db, qint64 ledgerId) {
    QSqlQuery q = db.run(QStringLiteral("SELECT book_type, enabled FROM acct_profiles WHERE ledger_id = ?"),
                         {ledgerId});
    if (!q.next()) return std::nullopt;
    return Profile{q.value(0).toString(), q.value(1).toInt() != 0};
}

// A missing profile row and a row with enabled = 0 are refused alike.
Profile requireEnabled(Database& db, qint64 ledgerId) {
    const std::optional<Profile> profile = profileOf(db, ledgerId);
    if (!profile || !profile->enabled) refuse(Reply::fail(codes::kAcctNotEnabled, 200, kNotEnabledMessage));
    return *profile;
}

QDate dayField(const Request& request, const char* key) {
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
    const QString text = validate::string(request, key);
    const QDate day = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    // Both tests matter: 2024-02-30 fits the pattern but is no real day.
    if (!pattern.match(text).hasMatch() || !day.isValid()) refuse(codes::kInvalidInput);
    return day;
}

void requireOpenPeriod(Database& db, qint64 ledgerId, int year, int month) {
    const QVariant closed = db.value(
        QStringLiteral("SELECT closed FROM acct_periods WHERE ledger_id = ? AND year = ? AND month = ?"),
        {ledgerId, year, month});
    // A month without a row counts as open.
    if (closed.isValid() && closed.toInt() != 0) {
        // The month is padded to two digits, so 2024 and 3 give 2024-03.
        refuse(Reply::fail(codes::kPeriodClosed, 200,
                           QStringLiteral("%1-%2 期间已结账，不能再新增或修改其中的凭证和登记")
                               .arg(year)
                               .arg(month, 2, 10, QLatin1Char('0'))));
    }
}

// Matching on both ids makes a record of another ledger count as absent.
bool ledgerHasRecord(Database& db, qint64 ledgerId, qint64 recordId) {
    return db
        .value(QStringLiteral("SELECT 1 FROM records WHERE id = ? AND ledger_id = ?"), {recordId, ledgerId})
        .isValid();
}

qint64 voucherCount(Database& db, qint64 ledgerId) {
    return db.value(QStringLiteral("SELECT COUNT(*) FROM acct_vouchers WHERE ledger_id = ?"), {ledgerId})
        .toLongLong();
}

}  // namespace accounting
