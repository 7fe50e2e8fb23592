/*
 * Reads a register row into a change-log target and later loads the audit entries for it. The
 * title and description are worked out from the row up front, so the load needs only the target
 * and uses just its id. The reply's logs are sorted before they are read into entries, because the
 * sort needs the raw "created_at" text.
 */
#include "core/acct/archives/acct_book_change_log_wire.h"

#include "core/acct/acct_book_rows.h"
#include "core/acct/acct_service.h"
#include "core/acct/archives/acct_audit_filter_wire.h"

#include <algorithm>

QString acctBookChangeLogRowTitle(const Json& row) {
    const QString date = json::text(json::member(row, "date")).trimmed();
    const QString summary = json::text(json::member(row, "summary")).trimmed();
    if (date.isEmpty()) return summary;
    if (summary.isEmpty()) return date;
    return date + QStringLiteral("　") + summary;
}

QString acctBookChangeLogDescription(const Json& row) {
    const QString origin = acctBookRowOrigin(row);
    if (origin == u"record")
        return QStringLiteral(
            "它由记账流水自动登记：改动流水后，这条账册记录会同步更新，下面按时间由新到旧列出每次变更前后的内"
            "容。");
    // An origin other than these two, an empty one included, gets the neutral text at the end.
    if (origin == u"manual")
        return QStringLiteral(
            "它是手工登记的记录：更正时系统保留原记录、另存一条更正记录（不修改、不删除），下面按时间由新到旧"
            "列出每次变更的内容。");
    return QStringLiteral("下面按时间由新到旧列出这条记录的每次变更内容。");
}

AcctBookChangeLogTarget acctBookChangeLogTargetOf(const Json& row) {
    return {.id = json::text(json::member(row, "id")),
            .title = acctBookChangeLogRowTitle(row),
            .description = acctBookChangeLogDescription(row)};
}

Json acctAuditLogsNewestFirst(const Json& logs) {
    std::vector<Json> rows;
    if (logs.is_array())
        for (const Json& log : logs)
            if (log.is_object()) rows.push_back(log);
    // Stable, so logs with equal times keep the order they were sent in. The text order matches
    // time order only for padded dates: "2024-9-30" would come ahead of "2024-10-01".
    std::stable_sort(rows.begin(), rows.end(), [](const Json& a, const Json& b) {
        return json::text(json::member(a, "created_at")) > json::text(json::member(b, "created_at"));
    });
    Json sorted = Json::array();
    for (Json& row : rows) sorted.push_back(std::move(row));
    return sorted;
}

QCoro::Task<AcctBookChangeLog> acctLoadBookChangeLog(QString phone, qint64 ledgerId,
                                                     AcctBookChangeLogTarget row) {
    AcctService::AuditFilter filter;
    filter.targetType = QStringLiteral("simple_book");
    filter.targetId = row.id;
    // The sort below orders only the rows of this one page.
    const AcctResult result = co_await AcctService::auditLogs(phone, ledgerId, 1, 200, filter);
    AcctBookChangeLog log;
    if (!result.success()) {
        log.error = result.message();
        co_return log;
    }
    // This `row` is an audit log and hides the parameter of the same name.
    for (const Json& row : acctAuditLogsNewestFirst(result.list())) log.logs.append(acctAuditEntryOf(row));
    co_return log;
}
