// Ledgers: the list and the current ledger kept for the user.

#include "service/core/modules.h"
#include "service/core/routes.h"
#include "service/core/service_context.h"
#include "service/core/validate.h"
#include "service/ledger/ledgers.h"
#include "service/user/users.h"

void registerLedgerModule(Routes& routes, ServiceContext& ctx) {
    routes.get(QStringLiteral("/mosstally/ledger/list/{phone}"), Access::owner, [&ctx](Request& request) {
        return Reply::ok(ledgers::listJson(ctx.db, request.caller().userId));
    });

    routes.get(QStringLiteral("/mosstally/ledger/current/{phone}"), Access::owner, [&ctx](Request& request) {
        Json data = Json::object();
        data["ledger"] = json::str(users::requireById(ctx.db, request.caller().userId).currentLedger);
        return Reply::ok(std::move(data));
    });

    routes.post(QStringLiteral("/mosstally/ledger/current/save"), Access::owner, [&ctx](Request& request) {
        validate::phoneField(request);
        const QString ledger = validate::string(request, "ledger").trimmed();
        if (ledger.isEmpty()) refuse(codes::kLedgerNameEmpty);
        if (!ledgers::ownIdByName(ctx.db, request.caller().userId, ledger)) refuse(codes::kLedgerNotFound);
        users::setCurrentLedger(ctx.db, request.caller().userId, ledger);
        Json data = Json::object();
        data["ledger"] = json::str(ledger);
        return Reply::ok(std::move(data));
    });
}
