#pragma once

#include "base/json_util.h"
#include "core/foundation/net/service_result.h"
#include "core/ledger/ledger_share.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

// The wire side of ledger sharing: the readers of the share replies and the requests that carry
// JSON. Core only.

// The share texts of a JSON value, read by its text form (an absent value as an empty text).
QString ledgerShareNormalizePermission(const Json& value);
bool ledgerShareCanWrite(const Json& value);
QString ledgerSharePermissionText(const Json& value);
QString ledgerShareActionText(const Json& value);

// An id of a share row ("share_id") or a log row ("id"): its text form parsed as a decimal integer;
// none when it does not parse.
std::optional<qint64> ledgerShareIdOf(const Json& row, const char* key);

// How the sharing screens read a change's reply: "code" a JSON number (anything else makes the
// reply unreadable), -1 when missing, success by code 1000 only.
inline constexpr ServiceReadOptions kLedgerShareReading = {
    .missingCode = -1, .codeForm = CodeForm::anyNumber, .strictCode = true, .successFlagCounts = false};

// Reads a reply the way the sharing screens do (read with kLedgerShareReading).
LedgerShareReply readLedgerShareReply(const ServiceResult& result);

// Posts one change and reads its reply. Never throws.
QCoro::Task<LedgerShareReply> postLedgerShare(QString path, Json body);

// The data of a read whose code the screens do not look at: "data" of a reply that is a JSON
// object (null when absent); none when no such reply came.
QCoro::Task<std::optional<Json>> getLedgerShareData(QString path, QList<QPair<QString, QString>> query);

// The rows of a share list's "data": the elements of "list" that are JSON objects, in order.
// "data" may be absent (null) and "list" absent: no rows. None when either has another type.
std::optional<QList<Json>> ledgerShareRowsFromData(const Json& data);
// One row of a share list.
LedgerShareRow ledgerShareRowFrom(const Json& row);

// One page of a share log as its "data" gives it.
struct LedgerShareLogData {
    // The elements of "list" that are JSON objects, in order.
    QList<Json> rows;
    // "total" as an integer; none when absent.
    std::optional<qint64> total;
    // The text forms of "modules", trimmed, the empty ones left out.
    QStringList modules;
};

// None when "data", "list", "modules" or "total" has the wrong type ("data", "list" and "modules"
// may be absent).
std::optional<LedgerShareLogData> ledgerShareLogDataFrom(const Json& data);

// One entry of a share target's operation log.
LedgerShareLogRow ledgerShareLogRowFrom(const Json& row);
