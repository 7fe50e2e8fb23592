#pragma once

#include "service/server/jobs.h"

#include <QString>
#include <exception>

class Request;
struct ServiceContext;

// Reports, archive packages and backups whose client waits for the file in the reply: made within
// the request, never parked on the job runner, under one of the caller's shares of long work so
// that one user cannot take the service from the others.
namespace accounting::routes {

// A share of the caller's long work; refuses as the job runner does (429 and 5001 for a caller who
// holds their share, 503 and 5001 when the service is at capacity or has no runner).
JobRunner::Share requireWorkShare(ServiceContext& ctx, const Request& request);

// The caller's share when one is free, else none (work that may be left undone).
std::optional<JobRunner::Share> tryWorkShare(ServiceContext& ctx, const Request& request);

// Logs the failure of long work and refuses with 5001 and `failure` (HTTP 200).
[[noreturn]] void refuseFailedWork(const std::exception& error, const QString& failure);

// Does `work` (under the caller's share): an exception from it is logged and refused with 5001 and
// `failure`, as a failed job was; a refusal from within passes as it is.
template <class Work>
auto runLongWork(const QString& failure, Work work) {
    try {
        return work();
    } catch (const std::exception& error) {
        refuseFailedWork(error, failure);
    }
}

}  // namespace accounting::routes
