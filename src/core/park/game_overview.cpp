#include "core/park/game_overview.h"

#include "base/shared_read.h"
#include "base/test_reset.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/service_result.h"

namespace {

SharedReads<ServiceResult>& overviewReads() {
    static SharedReads<ServiceResult> reads;
    return reads;
}

QCoro::Task<ServiceResult> readGameOverview(QString phone) {
    co_return co_await callService(ServiceMethod::get, ApiConfig::gameOverviewPath(phone), nullptr,
                                   {.reading = {.successFlagCounts = false}});
}

}  // namespace

QCoro::Task<ServiceResult> fetchGameOverview(QString phone) {
    co_return co_await overviewReads().run(phone, [phone] { return readGameOverview(phone); });
}

QCoro::Task<ServiceResult> joinGameOverview(QString phone, ReadMark since) {
    co_return co_await overviewReads().join(
        phone, [phone] { return readGameOverview(phone); }, since);
}

ReadMark markGameOverview(const QString& phone) {
    return overviewReads().mark(phone);
}

MOSS_TEST_RESET([] { overviewReads().reset(); })
