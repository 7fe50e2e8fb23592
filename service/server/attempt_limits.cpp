/*
 * Keeps failure counts in two in-memory maps, by phone and by address, and turns a spent budget
 * into a time until which that key is locked. check() only reads those times and goes by the later
 * of the two; failed() moves them through count(), and succeeded() drops the phone's entry, lock
 * included. One mutex guards both maps, so count() and forgetStale() must run with it held.
 */
#include "service/server/attempt_limits.h"

#include "base/clock.h"
#include "base/log_names.h"
#include "base/logger.h"
#include "service/server/envelope.h"

#include <algorithm>

namespace {

// Entries kept before stale ones are swept out; bounds the memory a stream of phone numbers takes.
constexpr qsizetype kSweepAbove = 10000;

}  // namespace

void AttemptLimits::check(const QString& phone, const QString& address, int refusalCode) {
    if (!enabled_) return;
    const qint64 now = Clock::instance().nowMs();
    qint64 until = 0;
    {
        std::lock_guard lock(mutex_);
        if (const auto it = phones_.constFind(phone); it != phones_.constEnd()) until = it->lockedUntilMs;
        if (const auto it = addresses_.constFind(address); it != addresses_.constEnd()) {
            until = std::max(until, it->lockedUntilMs);
        }
    }
    if (until <= now) return;
    // Rounded up, so 1 ms left still gives 1 second; 61 seconds are shown as 2 minutes.
    const qint64 seconds = (until - now + 999) / 1000;
    Reply reply = Reply::fail(refusalCode, 429,
                              QStringLiteral("尝试次数过多，请 %1 分钟后再试").arg((seconds + 59) / 60));
    reply.headers.append({QByteArrayLiteral("Retry-After"), QByteArray::number(seconds)});
    refuse(std::move(reply));
}

void AttemptLimits::failed(const QString& phone, const QString& address) {
    if (!enabled_) return;
    const qint64 now = Clock::instance().nowMs();
    std::lock_guard lock(mutex_);
    count(phones_, phone, policy_.phoneBudget, now);
    count(addresses_, address, policy_.addressBudget, now);
}

void AttemptLimits::succeeded(const QString& phone) {
    if (!enabled_) return;
    std::lock_guard lock(mutex_);
    phones_.remove(phone);
}

void AttemptLimits::count(QHash<QString, Entry>& entries, const QString& key, int budget, qint64 now) {
    if (entries.size() > kSweepAbove) forgetStale(entries, now);
    Entry& entry = entries[key];
    // A lock may outlast the window, so the count also stays until the lock has ended.
    if (now - entry.lastFailureMs > policy_.windowMs && now >= entry.lockedUntilMs) entry.failures = 0;
    ++entry.failures;
    entry.lastFailureMs = now;
    if (entry.failures < budget) return;
    // With the default policy a phone's 5th failure locks for 60 s, the 6th for 120 s, and the
    // 11th (64 minutes) is cut to 60 minutes. The limit of 30 keeps the shift from overflowing.
    const int doublings = std::min(entry.failures - budget, 30);
    const qint64 lockMs = std::min(policy_.firstLockMs << doublings, policy_.longestLockMs);
    entry.lockedUntilMs = now + lockMs;
    Logger::logWarn(
        QStringLiteral("尝试次数过多，暂时锁定"),
        {.ctx = {{QStringLiteral("failures"), entry.failures}, {QStringLiteral("lock_ms"), lockMs}},
         .logger = log_names::kService});
}

void AttemptLimits::forgetStale(QHash<QString, Entry>& entries, qint64 now) {
    for (auto it = entries.begin(); it != entries.end();) {
        // The same test by which count() starts again from zero, so erasing such an entry loses
        // nothing.
        if (now - it->lastFailureMs > policy_.windowMs && now >= it->lockedUntilMs) {
            it = entries.erase(it);
        } else {
            ++it;
        }
    }
}
