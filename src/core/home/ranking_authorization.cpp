/*
 * Asks the service for one user's leaderboard consent and lets callers share that read. Fetch,
 * join and mark go through one SharedReads object with the phone as key, so users do not mix.
 */
#include "core/home/ranking_authorization.h"

#include "base/json_util.h"
#include "base/shared_read.h"
#include "base/test_reset.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/service_result.h"

namespace {

SharedReads<std::optional<bool>>& rankingReads() {
    // Built on first use and kept for the whole process; the test reset below clears it.
    static SharedReads<std::optional<bool>> reads;
    return reads;
}

QCoro::Task<std::optional<bool>> readRankingAuthorization(QString phone) {
    const ServiceResult reply =
        co_await callService(ServiceMethod::get, ApiConfig::rankingAuthorizationPath(phone), nullptr,
                             {.reading = {.successFlagCounts = false}});
    if (!reply.isOk()) co_return std::nullopt;
    // Null data passes here and gives a null member below, which answers false; an array or text
    // gives no answer.
    if (!reply.data.is_null() && !reply.data.is_object()) co_return std::nullopt;
    const Json& authorized = json::member(reply.data, "authorized");
    if (authorized.is_null()) co_return false;
    if (!authorized.is_boolean()) co_return std::nullopt;
    co_return authorized.get<bool>();
}

}  // namespace

QCoro::Task<std::optional<bool>> fetchRankingAuthorization(QString phone) {
    if (phone.isEmpty()) co_return std::nullopt;
    co_return co_await rankingReads().run(phone, [phone] { return readRankingAuthorization(phone); });
}

QCoro::Task<std::optional<bool>> joinRankingAuthorization(QString phone, ReadMark since) {
    if (phone.isEmpty()) co_return std::nullopt;
    co_return co_await rankingReads().join(
        phone, [phone] { return readRankingAuthorization(phone); }, since);
}

ReadMark markRankingAuthorization(const QString& phone) {
    return rankingReads().mark(phone);
}

MOSS_TEST_RESET([] { rankingReads().reset(); })
