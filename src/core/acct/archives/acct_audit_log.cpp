/*
 * Loads the audit log page by page for one ledger, together with the subject choices for its
 * filter. Loading afresh starts a new query in pages_ and fetches rows, then subjects; loading
 * more asks pages_ for the next page and appends to it. After each wait both check that the
 * controller still exists and that their query is still the current one, and otherwise leave
 * without touching anything. Listeners hear changed() when a load starts and again when its result
 * is in place.
 */
#include "core/acct/archives/acct_audit_log.h"

#include "base/life_guard.h"
#include "core/acct/acct_service.h"
#include "core/acct/archives/acct_audit_filter_wire.h"

#include <algorithm>

namespace {

QString dayText(const std::optional<QDate>& day) {
    return day ? day->toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

AcctService::AuditFilter wireFilter(const AcctAuditFilter& filter) {
    AcctService::AuditFilter out;
    out.keyword = filter.keyword;
    out.action = filter.action;
    out.subjectCode = filter.subjectCode;
    out.startDate = dayText(filter.startDate);
    out.endDate = dayText(filter.endDate);
    return out;
}

// A missing total falls back to the rows loaded, and a smaller one is raised to them: a total of
// 35 with 40 rows loaded gives 40.
qint64 acctAuditLogTotalOf(const AcctResult& result, qint64 loaded) {
    const qint64 total = json::integer(json::member(result.data(), "total")).value_or(loaded);
    return std::max(total, loaded);
}

}  // namespace

AcctAuditLogController::AcctAuditLogController(QString phone, qint64 ledgerId, QObject* parent)
    : QObject(parent), phone_(std::move(phone)), ledgerId_(ledgerId) {}

QString AcctAuditLogController::subjectLabel(const QString& code) const {
    return subjectLabels_.value(code, code);
}

QCoro::Task<> AcctAuditLogController::load() {
    auto alive = lifeGuard(this);
    // A next-page load of the rows being replaced no longer counts.
    const PagedQuery asked = pages_.reload();
    started_ = true;
    emit changed();
    const AcctResult result =
        co_await AcctService::auditLogs(phone_, ledgerId_, asked.page, asked.limit, wireFilter(filter_));
    // alive has to be tested first, since pages_ is a member and gone if the controller was
    // deleted during the wait.
    if (!alive || !pages_.current(asked)) co_return;
    const AcctResult subjects = co_await AcctService::auditLogSubjects(phone_, ledgerId_);
    if (!alive || !pages_.current(asked)) co_return;
    // Results are applied after both replies are in, so rows, error and subject choices change
    // together. A failed subject request does not show in error_; it leaves the choices empty and
    // labels fall back to the code.
    error_ = result.success() ? QString() : result.message();
    if (result.success()) {
        QList<AcctAuditEntry> rows;
        for (const Json& row : result.list()) rows.append(acctAuditEntryOf(row));
        const qint64 total = acctAuditLogTotalOf(result, qint64(rows.size()));
        pages_.take(asked, std::move(rows), total);
    } else {
        pages_.fail(asked);
        pages_.setTotal(0);
    }
    // Cleared whatever the outcome, so names from an earlier load do not outlive a failed request.
    subjectLabels_.clear();
    subjectOptions_.clear();
    // An explicit false turns subjects off; a reply without the field counts as keeping them.
    // After a failed request hasSubjects_ stays as it was.
    if (subjects.success()) {
        // Whatever the chart holds, books of the third tier keep no subjects.
        hasSubjects_ = json::member(subjects.data(), "keeps_subjects") != Json(false);
        for (const Json& subject : subjects.list()) {
            const QString code = json::text(json::member(subject, "code")).trimmed();
            // The first subject with a given code wins. One without a name gets the bare code as
            // its label, because the joining blank is trimmed.
            if (code.isEmpty() || subjectLabels_.contains(code)) continue;
            subjectOptions_.append(code);
            subjectLabels_.insert(code, (code + u' ' + json::text(json::member(subject, "name"))).trimmed());
        }
        std::sort(subjectOptions_.begin(), subjectOptions_.end());
    }
    emit changed();
}

QCoro::Task<> AcctAuditLogController::loadMore() {
    const std::optional<PagedQuery> asked = pages_.more();
    if (!asked) co_return;
    auto alive = lifeGuard(this);
    emit changed();
    const AcctResult result =
        co_await AcctService::auditLogs(phone_, ledgerId_, asked->page, asked->limit, wireFilter(filter_));
    // If load() ran during the wait, this page belongs to replaced rows and is dropped.
    if (!alive || !pages_.current(*asked)) co_return;
    error_ = result.success() ? QString() : result.message();
    if (result.success()) {
        QList<AcctAuditEntry> rows;
        for (const Json& row : result.list()) rows.append(acctAuditEntryOf(row));
        // The loaded count is the rows held plus the new ones. It is worked out before take, which
        // moves rows away.
        const qint64 total = acctAuditLogTotalOf(result, qint64(logs().size() + rows.size()));
        pages_.take(*asked, std::move(rows), total);
    } else {
        pages_.fail(*asked);
        // Nothing more is offered until the next first page.
        pages_.setTotal(qint64(logs().size()));
    }
    emit changed();
}
