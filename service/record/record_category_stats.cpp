// The spending (or income) of a period per category, over the records of that direction, posted
// or not, of one ledger (the caller's own or one shared with the caller) or of all the caller's own.

#include "base/money.h"
#include "service/core/database.h"
#include "service/core/modules.h"
#include "service/core/routes.h"
#include "service/core/service_context.h"
#include "service/ledger/ledger_api.h"

#include <QDate>
#include <QHash>
#include <algorithm>

namespace {

// A day of the query as the records keep it; a missing or impossible day is refused with 2003
// (HTTP 400).
QString statsDay(const Request& request, const QString& key) {
    const QDate day = QDate::fromString(request.query(key).trimmed(), QStringLiteral("yyyy-MM-dd"));
    if (!day.isValid()) refuse(codes::kInvalidInput, 400);
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

}  // namespace

void registerRecordCategoryStats(Routes& routes, ServiceContext& ctx) {
    // "start" to "end" (both included), "type" "expense" or "income", and optionally one ledger
    // ("ledger" or "ledger_id"; neither, or "全部", is all of the caller's own ledgers). Largest
    // total first; equal totals by category. A shared user's read goes into the owner's share log.
    routes.get(
        QStringLiteral("/mosstally/record/stats/category/{phone}"), Access::owner, [&ctx](Request& request) {
            const qint64 userId = request.caller().userId;
            const QString start = statsDay(request, QStringLiteral("start"));
            const QString end = statsDay(request, QStringLiteral("end"));
            const QString type = request.query(QStringLiteral("type")).trimmed();
            if (type != u"expense" && type != u"income") refuse(codes::kInvalidInput, 400);
            const std::optional<ledger_access::Access> ledger = ledgers::readScope(ctx.db, request);
            const qint64 owner = ledger ? ledger->ownerId : userId;

            QString sql = QStringLiteral(
                "SELECT r.category, r.amount_micros FROM records r JOIN ledgers l ON l.id = r.ledger_id "
                "WHERE r.user_id = ? AND l.user_id = ? AND r.is_expense = ? AND r.record_date BETWEEN ? AND "
                "? ");
            QVariantList binds{owner, owner, type == u"expense" ? 1 : 0, start, end};
            if (ledger) {
                sql += QStringLiteral("AND r.ledger_id = ? ");
                binds.append(ledger->ledgerId);
            }
            QSqlQuery q = ctx.db.run(sql, binds);
            // Summed exactly; a total past Money's range stays at its largest whole yuan (a value
            // every reader takes back) rather than failing the whole answer.
            QHash<QString, Money> totals;
            while (q.next()) {
                Money& total = totals[q.value(0).toString()];
                total = total.tryAdd(Money::fromMicros(q.value(1).toLongLong()))
                            .value_or(Money::fromYuan(Money::kMaxMicros / 1'000'000));
            }
            QList<std::pair<QString, Money>> ordered(totals.keyValueBegin(), totals.keyValueEnd());
            std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
                return a.second != b.second ? a.second > b.second : a.first < b.first;
            });
            if (ledger) {
                ledger_access::logRead(ctx.db, *ledger, ledger_access::kRecordsModule,
                                       QStringLiteral("查看分类统计：%1 至 %2").arg(start, end));
            }
            Json rows = Json::array();
            for (const auto& [category, total] : ordered) {
                Json row = Json::object();
                row["category"] = json::str(category);
                row["total"] = total.toJson();
                rows.push_back(std::move(row));
            }
            return Reply::ok(std::move(rows));
        });
}
