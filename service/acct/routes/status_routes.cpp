// The accounting status of every own business ledger, in one request.

#include "service/acct/routes/acct_routes.h"
#include "service/acct/store/profile_store.h"
#include "service/server/routes.h"
#include "service/server/service_context.h"
#include "service/ledger/ledger_api.h"

namespace accounting::routes {

// data {list: [{ledger_id, registered, enabled, book_type}]} of the caller's own business ledgers;
// ledgers shared with the caller are not the caller's books and are not listed.
Reply ledgerStatuses(ServiceContext& ctx, Request& request) {
    request.requireOwner(request.query(QStringLiteral("phone")));
    Json list = Json::array();
    for (const qint64 ledgerId : ledgers::ownBusinessLedgers(ctx.db, request.caller().userId)) {
        const std::optional<store::ProfileRow> profile = store::profileOf(ctx.db, ledgerId);
        Json row = Json::object();
        row["ledger_id"] = ledgerId;
        row["registered"] = profile.has_value();
        row["enabled"] = profile && profile->enabled;
        row["book_type"] = json::str(profile ? bookTypeText(profile->bookType) : QString());
        list.push_back(std::move(row));
    }
    Json data = Json::object();
    data["list"] = std::move(list);
    return Reply::ok(std::move(data));
}

}  // namespace accounting::routes
