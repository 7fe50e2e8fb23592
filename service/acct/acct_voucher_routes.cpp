#include "base/result_codes.h"
#include "service/acct/acct_routes.h"
#include "service/acct/acct_scope.h"
#include "service/core/database.h"
#include "service/core/routes.h"
#include "service/core/service_context.h"
#include "service/core/validate.h"

namespace {

constexpr qint64 kMaxPage = 1'000'000;
constexpr qint64 kMaxLimit = 500;

// An integer of the query within [low, high]; `fallback` when it is missing or blank. Refuses text
// that is no integer, and an integer outside the range, with 2003 (HTTP 400).
std::optional<qint64> queryInteger(const Request& request, const QString& key, qint64 low, qint64 high,
                                   std::optional<qint64> fallback = std::nullopt) {
    const QString text = request.query(key).trimmed();
    if (text.isEmpty()) return fallback;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < low || value > high) validate::malformed();
    return value;
}

}  // namespace

void registerAcctVoucherRoutes(Routes& routes, ServiceContext& ctx) {
    // One page of the ledger's vouchers by date and number, optionally of one year, month and
    // status; "total" counts every voucher that passes the filters.
    routes.get(QStringLiteral("/mosstally/api/acct/vouchers"), Access::owner, [&ctx](Request& request) {
        const qint64 ledgerId = accounting::requestLedger(ctx.db, request);
        const std::optional<qint64> year = queryInteger(request, QStringLiteral("year"), 1, 9999);
        const std::optional<qint64> month = queryInteger(request, QStringLiteral("month"), 1, 12);
        const QString status = request.query(QStringLiteral("status")).trimmed().toUpper();
        const qint64 page = *queryInteger(request, QStringLiteral("page"), 1, kMaxPage, 1);
        const qint64 limit = *queryInteger(request, QStringLiteral("limit"), 1, kMaxLimit, 20);
        accounting::requireEnabled(ctx.db, ledgerId);

        QString where = QStringLiteral("WHERE ledger_id = ? ");
        QVariantList binds{ledgerId};
        if (year) {
            where += QStringLiteral("AND year = ? ");
            binds.append(*year);
        }
        if (month) {
            where += QStringLiteral("AND month = ? ");
            binds.append(*month);
        }
        if (!status.isEmpty()) {
            where += QStringLiteral("AND status = ? ");
            binds.append(status);
        }
        const qint64 total =
            ctx.db.value(QStringLiteral("SELECT COUNT(*) FROM acct_vouchers ") + where, binds).toLongLong();
        QVariantList pageBinds = binds;
        pageBinds << limit << (page - 1) * limit;
        QSqlQuery q = ctx.db.run(
            QStringLiteral("SELECT id, voucher_no, voucher_date, status, source_record_id, summary "
                           "FROM acct_vouchers ") +
                where + QStringLiteral("ORDER BY voucher_date, voucher_no, id LIMIT ? OFFSET ?"),
            pageBinds);
        Json list = Json::array();
        while (q.next()) {
            Json row = Json::object();
            row["id"] = q.value(0).toLongLong();
            row["voucher_no"] = json::str(q.value(1).toString());
            row["voucher_date"] = json::str(q.value(2).toString());
            row["status"] = json::str(q.value(3).toString());
            row["source_record_id"] = q.value(4).isNull() ? Json() : Json(q.value(4).toLongLong());
            row["summary"] = json::str(q.value(5).toString());
            list.push_back(std::move(row));
        }
        Json data = Json::object();
        data["list"] = std::move(list);
        data["total"] = total;
        return Reply::ok(std::move(data));
    });
}
