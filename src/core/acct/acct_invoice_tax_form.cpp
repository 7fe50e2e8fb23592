/*
 * Maps the months of one year to whether they are closed, from the period rows the service
 * answers.
 */
#include "core/acct/acct_invoice_tax_form.h"

#include "core/acct/acct_service.h"

#include <cmath>

QHash<QString, bool> acctClosedPeriodsOf(const Json& rows, int year) {
    QHash<QString, bool> closed;
    if (!rows.is_array()) return closed;
    for (const Json& row : rows) {
        if (!row.is_object()) continue;
        const Json& month = json::member(row, "month");
        if (!month.is_number()) continue;
        const double number = month.get<double>();
        // Keeps the conversion to a whole number defined; the range 1 to 12 is not checked.
        if (!std::isfinite(number) || std::fabs(number) > 1e6) continue;
        const QString key =
            QStringLiteral("%1-%2").arg(year).arg(qint64(std::trunc(number)), 2, 10, QLatin1Char('0'));
        closed.insert(key, json::text(json::member(row, "status")).trimmed().toUpper() == u"CLOSED");
    }
    return closed;
}

QCoro::Task<QHash<QString, bool>> acctFetchClosedPeriods(qint64 ledgerId, QString phone, int year) {
    const AcctResult result = co_await AcctService::periods(phone, ledgerId, year);
    // A failed request answers an empty map, which callers cannot tell from a year without rows.
    if (!result.success()) co_return QHash<QString, bool>();
    co_return acctClosedPeriodsOf(result.list(), year);
}
