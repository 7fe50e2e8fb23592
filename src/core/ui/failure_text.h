#pragma once

#include "core/foundation/net/service_status.h"

#include <QString>

// The texts a screen shows for the failures that are not a refusal. Each area keeps its own table
// (see the k…Failures constants below) where its wording differs.
struct FailureTexts {
    // No reply came (time-out or no connection).
    QString network;
    // HTTP 500 and above, where the reading makes it Kind::unavailable; the network text when empty.
    // A reply that still says what went wrong in its "message" shows that instead, where
    // refusalMessageFirst holds.
    QString unavailable;
    // A reply that is not an envelope; the network text when empty.
    QString unreadable;
    // A refusal with code 2310 (a ledger shared read-only) shows this when not empty, whatever
    // its message; otherwise it is read as any other refusal.
    QString readOnly;
    // A refusal shows its own message (trimmed) when it has one; otherwise always its code's text.
    bool refusalMessageFirst = true;
};

// What a write to a ledger shared read-only is told.
extern const QString kReadOnlySharedLedgerText;
// What a reply cut off is told, whatever the screen, and a service without room in its temporary
// folder when it sent no words of its own.
extern const QString kReplyCutOffText;
extern const QString kServiceStorageFullText;

// The error table's text of a refusal's code (its default text for a code beyond int).
QString refusalCodeText(qint64 code);

// The text of a refusal with this code and message, as `texts` says (message first or not).
QString refusalText(qint64 code, const QString& message, const FailureTexts& texts);

// What the user sees for a result that is not ok: a refusal as refusalText; a reply that did not
// come, could not be read or found the service unavailable, the matching text of `texts` (the
// service's own message first for an unavailable one, as for a refusal); a reply cut off
// kReplyCutOffText; a service without room in its temporary folder its own message.
// An ok result gets "".
QString failureText(const ServiceStatus& result, const FailureTexts& texts);

// The wordings the screens use today.
// "网络连接失败，请检查网络状态"; a refusal shows its code's text.
extern const FailureTexts kCheckNetworkFailures;
// "网络连接失败，请稍后重试"; a refusal shows its code's text.
extern const FailureTexts kRetryLaterFailures;
// "网络连接失败，请检查网络后重试", unreadable "操作失败，请稍后重试"; 2310 the read-only text; a refusal
// shows its own message first.
extern const FailureTexts kRecordWriteFailures;
// The accounting service's three texts; a refusal shows its own message first.
extern const FailureTexts kAcctFailures;
