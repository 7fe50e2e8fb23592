#pragma once

#include "base/json_util.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

struct LoginSession;

// Where a system message leads: the compliance reminders or the year-end screens of a ledger.
struct MessageBizTarget {
    static inline const QString kReminders = QStringLiteral("acct_reminders");
    static inline const QString kArchive = QStringLiteral("acct_archive");
    // kReminders or kArchive.
    QString page;
    // 0 when the message names no ledger (the current one is meant).
    qint64 ledgerId = 0;
    friend bool operator==(const MessageBizTarget&, const MessageBizTarget&) = default;
};

// The target of a message's "biz_target" (an object or the JSON text of one) and "biz_type": the
// map's "page" (trimmed, lower case) wins; without one the type names the page ("acct_reminders",
// "acct_archive", or "compliance_reminder" for the reminders). None for any other page. The
// ledger id is "ledger_id": a number's whole part, a text parsed as an integer, else 0.
std::optional<MessageBizTarget> parseMessageBizTarget(const Json& target, const QString& type);
// The same from a message map.
std::optional<MessageBizTarget> messageBizTargetOf(const Json& message);

// The id of the session's current ledger: none for "全部" or an empty name; the stored id of a
// shared current ledger; otherwise the first own ledger of that name in the ledger list (read
// without looking at its code). Any failure gives none, without a log. Never throws.
QCoro::Task<std::optional<qint64>> currentMessageLedgerId(QString phone, std::optional<LoginSession> session);

// The ledger's book type as its accounting profile gives it ("FULL", "SIMPLE", "BASIC" or "");
// none when the profile could not be read. Never throws.
QCoro::Task<std::optional<QString>> messageLedgerBookType(QString phone, qint64 ledgerId);
