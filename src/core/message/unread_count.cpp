#include "core/message/unread_count.h"

#include "base/life_guard.h"
#include "base/log_names.h"
#include "base/logger.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/service_result.h"
#include "core/foundation/startup/home_prewarm.h"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace {

const QString kUnreadCountOptionalFailure = QStringLiteral("首页可选数据操作失败（已忽略）：");

void unreadCountLogFailure(const QString& error) {
    Logger::logWarn(kUnreadCountOptionalFailure + error, {.logger = log_names::kApp});
}

// The "count" of one unread-count reply, a number truncated to an integer, when the status is 200
// and the code is one of `accepted`; 0 otherwise. A request that brought no readable reply, and a
// count that is not a number, are logged and count 0.
QCoro::Task<qint64> readUnreadCount(QString path, QSet<qint64> accepted) {
    const ServiceResult result =
        co_await callService(ServiceMethod::get, path, nullptr, {.reading = {.missingCode = -1}});
    if (result.isFailed() || result.isUnreadable()) {
        unreadCountLogFailure(result.error);
        co_return 0;
    }
    if (result.httpStatus != 200 || !accepted.contains(result.code)) co_return 0;
    const Json& count = json::member(result.data, "count");
    if (count.is_null()) co_return 0;
    const std::optional<double> value = count.is_number() ? json::number(count) : std::nullopt;
    if (!value || !std::isfinite(*value) || std::fabs(*value) > 1e9) {
        unreadCountLogFailure(QStringLiteral("未读数不是数字：") + path);
        co_return 0;
    }
    co_return qint64(std::trunc(*value));
}

}  // namespace

UnreadCount::UnreadCount(QString phone, QObject* parent) : QObject(parent), phone_(std::move(phone)) {}

QCoro::Task<> UnreadCount::fetchUnreadCount() {
    if (phone_.isEmpty()) co_return;
    const HomePrewarm& prewarm = HomePrewarm::instance();
    if (prewarm.hasFreshUnreadCount(phone_)) {
        setCount(prewarm.unreadTotal());
        co_return;
    }
    const LifeGuard alive = lifeGuard(this);
    const quint64 read = ++readsStarted_;
    const QString phone = phone_;
    // System messages also count with the older success codes 0 and 200; customer service only
    // with 1000.
    const qint64 system =
        co_await readUnreadCount(ApiConfig::messageUnreadCountPath(phone), {0, 200, codes::kOk});
    if (alive.gone()) co_return;
    const qint64 service =
        co_await readUnreadCount(ApiConfig::customerServiceUnreadCountPath(phone), {codes::kOk});
    if (alive.gone() || read < latestStored_) co_return;
    latestStored_ = read;
    setCount(int(system + service));
}

void UnreadCount::lower(int n) {
    setCount(int(std::clamp<qint64>(qint64(count_) - n, 0, kMaxCount)));
}

void UnreadCount::setCount(int count) {
    if (count == count_) return;
    count_ = count;
    emit countChanged(count_);
}
