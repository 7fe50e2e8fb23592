#pragma once

#include "base/app_error.h"
#include "base/life_guard.h"
#include "base/logger.h"

#include <QCoro/QCoroTask>

// Starts work that nobody awaits. An exception that escapes it is logged as a warning,
// "<where>可选操作失败（已忽略）：<error>", and goes no further; OwnerGone ends it quietly.
void spawn(QCoro::Task<> task, const QString& where);

namespace detail {
template <class T, class Then>
QCoro::Task<> runOwned(QCoro::Task<T> task, LifeGuard owner, QString where, Then then) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            if (!owner.gone()) then();
        } else {
            T value = co_await std::move(task);
            if (!owner.gone()) then(std::move(value));
        }
    } catch (const std::exception& e) {
        Logger::logWarn(where + QStringLiteral("可选操作失败（已忽略）：") + errorText(e));
    } catch (const OwnerGone&) {
        // The page went while the work waited: nothing is left to do.
    }
}
}  // namespace detail

// Starts a screen's un-awaited work; `then` runs with its result only while `owner` (the page)
// still exists, so a reply to a closed page changes nothing.
template <class T, class Then>
void spawn(QCoro::Task<T> task, QObject* owner, Then then) {
    const QString where = owner ? QString::fromLatin1(owner->metaObject()->className()) : QString();
    detail::runOwned(std::move(task), LifeGuard(owner), where, std::move(then));
}
