#include "core/acct/archives/acct_audit_log.h"

#include "base/life_guard.h"
#include "base/result_codes.h"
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
    const quint64 generation = ++generation_;
    loading_ = true;
    // A next-page load of the rows being replaced no longer counts.
    loadingMore_ = false;
    page_ = 1;
    emit changed();
    const AcctResult result =
        co_await AcctService::auditLogs(phone_, ledgerId_, 1, kPageSize, wireFilter(filter_));
    if (!alive || generation != generation_) co_return;
    const AcctResult subjects = co_await AcctService::subjects(phone_, ledgerId_);
    if (!alive || generation != generation_) co_return;
    loading_ = false;
    error_ = result.success() ? QString() : result.message();
    logs_.clear();
    if (result.success())
        for (const Json& row : result.list()) logs_.append(acctAuditEntryOf(row));
    total_ = result.success() ? acctAuditLogTotalOf(result, qint64(logs_.size())) : 0;
    subjectLabels_.clear();
    if (subjects.success()) {
        // The first subject of a code names it.
        for (const Json& subject : subjects.list()) {
            const QString code = json::text(json::member(subject, "code"));
            if (!subjectLabels_.contains(code))
                subjectLabels_.insert(code,
                                      (code + u' ' + json::text(json::member(subject, "name"))).trimmed());
        }
    }
    if (subjects.success()) hasSubjects_ = true;
    if (subjects.code() == codes::kAcctNotEnabled) hasSubjects_ = false;
    emit changed();
}

QCoro::Task<> AcctAuditLogController::loadMore() {
    if (loadingMore_ || loading_) co_return;
    auto alive = lifeGuard(this);
    const quint64 generation = generation_;
    loadingMore_ = true;
    emit changed();
    const AcctResult result =
        co_await AcctService::auditLogs(phone_, ledgerId_, page_ + 1, kPageSize, wireFilter(filter_));
    if (!alive || generation != generation_) co_return;
    loadingMore_ = false;
    error_ = result.success() ? QString() : result.message();
    if (result.success()) {
        for (const Json& row : result.list()) logs_.append(acctAuditEntryOf(row));
        ++page_;
        total_ = acctAuditLogTotalOf(result, qint64(logs_.size()));
    } else {
        // Nothing more is offered until the next first page.
        total_ = qint64(logs_.size());
    }
    emit changed();
}
