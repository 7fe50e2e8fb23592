#pragma once

#include <QCoro/QCoroTask>

// How a renewal of the stored session's tokens ended.
enum class RefreshStatus {
    success,
    invalidToken,       // no refresh token, or the service refused it
    networkError,       // the refresh request failed in transport or ran out of time
    serverUnavailable,  // the service answered with neither new tokens nor a clear refusal
};

// Renews the stored session's tokens (HttpService::refreshSession): concurrent callers share one
// refresh; never throws.
QCoro::Task<RefreshStatus> refreshStoredSession();
