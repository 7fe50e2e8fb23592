/*
 * Decides from two times alone whether a user's message gets an automatic acknowledgement, and
 * picks its text by the working hours at UTC+8.
 */
#include "service/message/cs_auto_reply.h"

namespace {

constexpr int kUtcPlus8Seconds = 8 * 3600;
constexpr qint64 kQuietSeconds = 10 * 60;

}  // namespace

bool csWithinWorkingHours(const QDateTime& at) {
    const QDateTime local = at.toOffsetFromUtc(kUtcPlus8Seconds);
    if (local.date().dayOfWeek() > 5) return false;
    const QTime time = local.time();
    return time >= QTime(9, 0) && time < QTime(18, 0);
}

std::optional<CsAutoReply> cs_auto_reply(const QDateTime& userMessageAt,
                                         const std::optional<QDateTime>& latestServiceMessageAt) {
    // For a message at 10:30:00, a service message at 10:20:00 or later keeps it silent; one at
    // 10:19:59 does not.
    if (latestServiceMessageAt && latestServiceMessageAt->isValid() &&
        *latestServiceMessageAt >= userMessageAt.addSecs(-kQuietSeconds))
        return std::nullopt;
    return CsAutoReply{csWithinWorkingHours(userMessageAt) ? kCsAutoReplyWorking : kCsAutoReplyOffHours,
                       userMessageAt.addSecs(1)};
}
