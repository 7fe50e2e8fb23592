// The ledger's audit log, newest first, with its filters.

#include "base/acct_audit_subjects.h"
#include "service/acct/engine/audit.h"
#include "service/acct/routes/acct_refusals.h"
#include "service/acct/routes/acct_routes.h"
#include "service/acct/routes/acct_scope.h"
#include "service/acct/store/audit_store.h"
#include "service/acct/store/chart_store.h"
#include "service/acct/store/profile_store.h"
#include "service/server/routes.h"
#include "service/server/service_context.h"
#include "service/server/validate.h"

#include <QSet>
#include <algorithm>

namespace accounting::routes {

namespace {

constexpr qint64 kAuditRoutesMaxPage = 1'000'000;
constexpr qint64 kAuditRoutesMaxLimit = 200;
// The longest filter text taken; longer ones cannot match anything the log holds.
constexpr qsizetype kMaxFilterText = 200;

QString filterText(const Request& request, const QString& key) {
    const QString text = request.query(key).trimmed();
    if (text.size() > kMaxFilterText) validate::malformed();
    return text;
}

std::optional<QDate> filterDate(const Request& request, const QString& key) {
    const QString text = filterText(request, key);
    if (text.isEmpty()) return std::nullopt;
    const QDate day = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!day.isValid()) validate::malformed();
    return day;
}

}  // namespace

// data {list: [{id, action, target_type, target_id, detail, created_at, actor_phone_masked}], total}:
// one page of the rows that pass every filter given. The keyword is found in the action, its title,
// the target, the detail and the time; a subject code only as a whole code of the target id or the
// detail; the dates are days, both included.
Reply auditLogs(ServiceContext& ctx, Request& request) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    const qint64 page = *validate::queryInteger(request, QStringLiteral("page"), 1, kAuditRoutesMaxPage, 1);
    const qint64 limit =
        *validate::queryInteger(request, QStringLiteral("limit"), 1, kAuditRoutesMaxLimit, 20);
    store::AuditFilter filter;
    filter.keyword = filterText(request, QStringLiteral("keyword"));
    filter.titledActions = auditActionsTitled(filter.keyword);
    filter.action = filterText(request, QStringLiteral("action"));
    filter.subjectCode = filterText(request, QStringLiteral("subject_code"));
    filter.startDate = filterDate(request, QStringLiteral("start_date"));
    filter.endDate = filterDate(request, QStringLiteral("end_date"));
    filter.targetType = filterText(request, QStringLiteral("target_type"));
    filter.targetId = filterText(request, QStringLiteral("target_id"));
    if (!store::profileOf(ctx.db, ledgerId)) refuseNotEnabled();

    std::vector<store::AuditRow> rows = store::auditRows(ctx.db, ledgerId, filter);
    if (!filter.subjectCode.isEmpty()) {
        std::erase_if(rows, [&filter](const store::AuditRow& row) {
            return !containsWholeCode(row.targetId, filter.subjectCode) &&
                   !containsWholeCode(row.detail, filter.subjectCode);
        });
    }
    Json list = Json::array();
    const qint64 first = (page - 1) * limit;
    for (qint64 i = first; i < qint64(rows.size()) && i < first + limit; ++i) {
        const store::AuditRow& row = rows[size_t(i)];
        Json item = Json::object();
        item["id"] = row.id;
        item["action"] = json::str(row.action);
        item["target_type"] = json::str(row.targetType);
        item["target_id"] = json::str(row.targetId);
        item["detail"] = json::str(row.detail);
        item["created_at"] = json::str(row.createdAt);
        item["actor_phone_masked"] = json::str(row.actor);
        list.push_back(std::move(item));
    }
    Json data = Json::object();
    data["list"] = std::move(list);
    data["total"] = qint64(rows.size());
    return Reply::ok(std::move(data));
}

// data {keeps_subjects, list: [{code, name}]}: every subject code that an audit row of the ledger
// names (acct_audit::subjectCodes), in text order, with its name in the chart ("" when the chart
// has no such code any more). Third-tier books keep no subjects: keeps_subjects false, an empty list.
Reply auditLogSubjects(ServiceContext& ctx, Request& request) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    const std::optional<store::ProfileRow> profile = store::profileOf(ctx.db, ledgerId);
    if (!profile) refuseNotEnabled();
    const bool keepsSubjects = profile->bookType != BookType::basic;
    Json list = Json::array();
    if (keepsSubjects) {
        QSet<QString> seen;
        for (const store::AuditTarget& row : store::auditTargetsNamingSubjects(ctx.db, ledgerId))
            for (const QString& code : acct_audit::subjectCodes(row.targetType, row.targetId, row.detail))
                seen.insert(code);
        QStringList codes(seen.begin(), seen.end());
        std::sort(codes.begin(), codes.end());
        store::ensureChart(ctx.db, ledgerId, profile->bookType);
        const Chart chart = store::chartOf(ctx.db, ledgerId);
        for (const QString& code : std::as_const(codes)) {
            const Subject* subject = chart.find(code);
            Json item = Json::object();
            item["code"] = json::str(code);
            item["name"] = json::str(subject ? subject->name : QString());
            list.push_back(std::move(item));
        }
    }
    Json data = Json::object();
    data["keeps_subjects"] = keepsSubjects;
    data["list"] = std::move(list);
    return Reply::ok(std::move(data));
}

}  // namespace accounting::routes
