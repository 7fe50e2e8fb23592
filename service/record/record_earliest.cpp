// The day of the caller's earliest record, the lower bound of the statistics' whole history.

#include "service/core/database.h"
#include "service/core/modules.h"
#include "service/core/routes.h"
#include "service/core/service_context.h"

void registerRecordEarliest(Routes& routes, ServiceContext& ctx) {
    // Over the records of the caller's own ledgers; "" when there are none.
    routes.get(QStringLiteral("/mosstally/record/earliest/{phone}"), Access::owner, [&ctx](Request& request) {
        const qint64 userId = request.caller().userId;
        const QVariant earliest = ctx.db.value(
            QStringLiteral("SELECT MIN(r.record_date) FROM records r JOIN ledgers l ON l.id = r.ledger_id "
                           "WHERE r.user_id = ? AND l.user_id = ?"),
            {userId, userId});
        Json data = Json::object();
        data["earliest_record_date"] = json::str(earliest.isNull() ? QString() : earliest.toString());
        return Reply::ok(std::move(data));
    });
}
