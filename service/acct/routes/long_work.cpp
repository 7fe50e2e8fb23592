/*
 * Both share functions make the same per-user claim on the job runner and differ in what a failed
 * claim becomes: a refusal, or an empty optional the caller has to test. The share is moved out to
 * the caller, who holds it while working.
 */
#include "service/acct/routes/long_work.h"

#include "base/log_names.h"
#include "base/logger.h"
#include "base/result_codes.h"
#include "service/server/routes.h"
#include "service/server/service_context.h"

namespace accounting::routes {

JobRunner::Share requireWorkShare(ServiceContext& ctx, const Request& request) {
    if (!ctx.jobs) refuse(codes::kServiceUnavailable, 503);
    JobRunner::Claim claim = ctx.jobs->claim(request.caller().userId);
    if (!claim) refuse(JobRunner::claimRefusal(claim));
    return std::move(*claim.share);
}

std::optional<JobRunner::Share> tryWorkShare(ServiceContext& ctx, const Request& request) {
    if (!ctx.jobs) return std::nullopt;
    return std::move(ctx.jobs->claim(request.caller().userId).share);
}

void refuseFailedWork(const std::exception& error, const QString& failure) {
    // Logged first, because refuse does not return.
    Logger::logError(failure, {.error = QString::fromUtf8(error.what()), .logger = log_names::kService});
    refuse(Reply::fail(codes::kServiceUnavailable, 200, failure));
}

}  // namespace accounting::routes
