#include "core/foundation/startup/home_prewarm.h"

#include "base/app_error.h"
#include "base/clock.h"
#include "base/log_names.h"
#include "base/logger.h"
#include "base/test_reset.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/service_result.h"
#include "core/foundation/session/login_manager.h"

#include <QSet>

namespace {

const QString& kHomePrewarmLogger = log_names::kAuto;
const QString kFailure = QStringLiteral("首页数据预热失败（已忽略）：");

// The count of one unread-count reply: data "count" when the status is 200 and the code is one of
// `accepted`; otherwise 0. A failed request is logged and counts 0.
QCoro::Task<qint64> unreadCount(QString path, QSet<qint64> accepted) {
    const ServiceResult result =
        co_await callService(ServiceMethod::get, std::move(path), nullptr, {.reading = {.missingCode = -1}});
    if (result.isFailed()) {
        Logger::logWarn(kFailure + result.error, {.logger = kHomePrewarmLogger});
        co_return 0;
    }
    if (!result.answered() || result.httpStatus != 200 || !accepted.contains(result.code)) co_return 0;
    co_return json::integer(result.data, "count").value_or(0);
}

}  // namespace

HomePrewarm& HomePrewarm::instance() {
    static HomePrewarm* prewarm = new HomePrewarm();
    return *prewarm;
}

void HomePrewarm::resetForTesting() {
    instance() = HomePrewarm();
}

QCoro::Task<> HomePrewarm::warm(LoginManager& loginManager) {
    try {
        const QString phone = loginManager.session() ? loginManager.session()->phone : QString();
        if (phone.isEmpty()) co_return;
        // System messages also count with the older success codes 0 and 200; customer service
        // only with 1000.
        const qint64 system =
            co_await unreadCount(ApiConfig::messageUnreadCountPath(phone), {0, 200, codes::kOk});
        const qint64 service =
            co_await unreadCount(ApiConfig::customerServiceUnreadCountPath(phone), {codes::kOk});
        phone_ = phone;
        unreadTotal_ = int(system + service);
        ready_ = true;
        fetchedAt_ = Clock::instance().now();
        Logger::logInfo(QStringLiteral("首页数据预热完成：未读合计 ") + QString::number(unreadTotal_),
                        {.logger = kHomePrewarmLogger});
    } catch (const std::exception& e) {
        Logger::logWarn(kFailure + errorText(e), {.logger = kHomePrewarmLogger});
    }
}

bool HomePrewarm::hasFreshUnreadCount(const QString& phone) const {
    if (!ready_ || !fetchedAt_ || phone.isEmpty() || phone != phone_) return false;
    return fetchedAt_->msecsTo(Clock::instance().now()) < kFreshForMs;
}

MOSS_TEST_RESET(HomePrewarm::resetForTesting)
