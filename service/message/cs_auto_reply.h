#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// The automatic acknowledgement of the customer-service conversation: a pure rule over times, so
// it is tested as a table.

struct CsAutoReply {
    QString content;
    QDateTime createdAt;
};

inline const QString kCsAutoReplyWorking =
    QStringLiteral("【自动回复】您好，已收到您的消息，人工客服会尽快回复您。");
inline const QString kCsAutoReplyOffHours = QStringLiteral(
    "【自动回复】您好，现在是非工作时间（工作时间：周一至周五 "
    "9:00–18:00），已收到您的消息，客服上班后会第一时间回复您。");

// Monday to Friday, 09:00 up to (not including) 18:00, on the calendar of UTC+8 whatever the host's
// time zone.
bool csWithinWorkingHours(const QDateTime& at);

// What the service adds after a user message stored at `userMessageAt`, given the time of the
// conversation's latest service message (none when it has none): one acknowledgement dated one
// second after the user's message, unless a service message was written at or after ten minutes
// before it.
std::optional<CsAutoReply> cs_auto_reply(const QDateTime& userMessageAt,
                                         const std::optional<QDateTime>& latestServiceMessageAt);
