#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

struct LoginSession;

// Where a system message leads: the compliance reminders or the year-end screens of a ledger. Read
// from the message in core/message/message_biz_target_wire.h.
struct MessageBizTarget {
    static inline const QString kReminders = QStringLiteral("acct_reminders");
    static inline const QString kArchive = QStringLiteral("acct_archive");
    // kReminders or kArchive.
    QString page;
    // 0 when the message names no ledger (the current one is meant).
    qint64 ledgerId = 0;
    friend bool operator==(const MessageBizTarget&, const MessageBizTarget&) = default;
};

// The id of the session's current ledger: none for "全部" or an empty name; the stored id of a
// shared current ledger; otherwise the first own ledger of that name in the ledger list (read
// without looking at its code). Any failure gives none, without a log. Never throws.
QCoro::Task<std::optional<qint64>> currentMessageLedgerId(QString phone, std::optional<LoginSession> session);

// The ledger's book type as its accounting profile gives it ("FULL", "SIMPLE", "BASIC" or "");
// none when the profile could not be read. Never throws.
QCoro::Task<std::optional<QString>> messageLedgerBookType(QString phone, qint64 ledgerId);
