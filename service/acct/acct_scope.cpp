#include "service/acct/acct_scope.h"

#include "base/result_codes.h"
#include "service/core/database.h"
#include "service/core/routes.h"
#include "service/core/validate.h"
#include "service/ledger/ledgers.h"

namespace accounting {

namespace {

qint64 queryLedgerId(const Request& request) {
    bool ok = false;
    const qint64 id = request.query(QStringLiteral("ledger_id")).trimmed().toLongLong(&ok);
    if (!ok) validate::malformed();
    return id;
}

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
    if (ledgerId < 1 || !ledgers::ownsLedger(db, request.caller().userId, ledgerId))
        refuse(codes::kLedgerNotFound);
    return ledgerId;
}

std::optional<Profile> profileOf(Database& db, qint64 ledgerId) {
    QSqlQuery q = db.run(QStringLiteral("SELECT book_type, enabled FROM acct_profiles WHERE ledger_id = ?"),
                         {ledgerId});
    if (!q.next()) return std::nullopt;
    return Profile{q.value(0).toString(), q.value(1).toInt() != 0};
}

Profile requireEnabled(Database& db, qint64 ledgerId) {
    const std::optional<Profile> profile = profileOf(db, ledgerId);
    if (!profile || !profile->enabled)
        refuse(
            Reply::fail(codes::kAcctNotEnabled, 200, QStringLiteral("该账本尚未启用合规记账，请先完成建账")));
    return *profile;
}

}  // namespace accounting
