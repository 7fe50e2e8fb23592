#pragma once

#include "base/json_util.h"
#include "core/foundation/net/service_result.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

// Ledger sharing as the owner's screens see it: the share texts (permissions, owners, masked phone
// numbers, the checks of a typed phone and code), the requests of the sharing and share log
// screens, and the readers of their replies. No state.

// The eight share texts. Each is pure; a JSON value is read by its text form, an absent value as an
// empty text.

// "write" when the text, trimmed and lower-cased, is "write"; otherwise "read".
QString ledgerShareNormalizePermission(const QString& value);
QString ledgerShareNormalizePermission(const Json& value);
bool ledgerShareCanWrite(const QString& value);
bool ledgerShareCanWrite(const Json& value);
// "可写" for a write permission, otherwise "只读".
QString ledgerSharePermissionText(const QString& value);
QString ledgerSharePermissionText(const Json& value);
// The badge of a share log entry: "写" when the text, trimmed and lower-cased, is "write", else "读".
QString ledgerShareActionText(const QString& value);
QString ledgerShareActionText(const Json& value);
// The trimmed text; unchanged when shorter than 7 characters, otherwise its first 3 characters,
// "****" and its last 4.
QString ledgerShareMaskPhone(const QString& phone);
// The trimmed text is a mainland mobile number: "1", a digit 3 to 9, nine more digits (ASCII).
bool ledgerSharePhoneValid(const QString& text);
// The trimmed text is six ASCII digits.
bool ledgerShareCodeValid(const QString& text);
// How the owner of a ledger shared with the user is named: both texts trimmed; neither gives
// "其他用户", one alone gives that one, both give remark + "（" + phone + "）".
QString ledgerSharedFromText(const QString& ownerPhoneMasked, const QString& ownerRemark);

namespace ledger_share_paths {
inline const QString kShares = QStringLiteral("/mosstally/api/ledger/shares");
inline const QString kSendCode = QStringLiteral("/mosstally/api/send_code/ledger_share");
inline const QString kShare = QStringLiteral("/mosstally/api/ledger/share");
inline const QString kPermission = QStringLiteral("/mosstally/api/ledger/share/permission");
inline const QString kRemark = QStringLiteral("/mosstally/api/ledger/share/remark");
inline const QString kDelete = QStringLiteral("/mosstally/api/ledger/share/delete");
inline const QString kLogs = QStringLiteral("/mosstally/api/ledger/share/logs");
inline const QString kLogsDelete = QStringLiteral("/mosstally/api/ledger/share/logs/delete");
inline const QString kLogsClear = QStringLiteral("/mosstally/api/ledger/share/logs/clear");
}  // namespace ledger_share_paths

// An id of a share row ("share_id") or a log row ("id"): its text form parsed as a decimal integer;
// none when it does not parse.
std::optional<qint64> ledgerShareIdOf(const Json& row, const char* key);

// What a change of the sharing screens came to.
struct LedgerShareReply {
    enum class Kind {
        ok,       // code 1000
        refused,  // another code (-1 when the reply had none)
        failed,   // no reply, a body that is not a JSON object, or a "code" that is not a number
    };
    Kind kind = Kind::failed;
    qint64 code = -1;
    Json data;
};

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

// The modules a log screen offers after a load: those of the reply in order, then the earlier
// known ones not among them, then the module filter in force when it is not empty and not yet
// among them. Never fewer than before; no name twice.
QStringList mergeLedgerShareModules(const QStringList& fromReply, const QStringList& known,
                                    const QString& filter);

// One entry of a share target's operation log, read once from its row.
struct LedgerShareLogRow {
    // The text form of "id" as an integer of at least 1; none otherwise (the entry cannot be deleted).
    std::optional<qint64> id;
    QString action;
    QString module;
    QString at;
    QString content;
    // "ledger_name" as text; none when absent or null.
    std::optional<QString> ledgerName;
};
LedgerShareLogRow ledgerShareLogRowFrom(const Json& row);

// One page of a share target's log, typed.
struct LedgerShareLogPageData {
    QList<LedgerShareLogRow> rows;
    std::optional<qint64> total;
    QStringList modules;
};
// Asks kLogs for one page: "phone", "ledger_id", "share_id", "page", "pageSize", then `filters`.
// None when no reply came or it could not be read (ledgerShareLogDataFrom). Never throws.
QCoro::Task<std::optional<LedgerShareLogPageData>> fetchLedgerShareLogPage(
    QString phone, qint64 ledgerId, qint64 shareId, int page, int pageSize,
    QList<QPair<QString, QString>> filters);
// Deletes one entry of the log (kLogsDelete). Never throws.
QCoro::Task<LedgerShareReply> deleteLedgerShareLog(QString phone, qint64 ledgerId, qint64 shareId,
                                                   qint64 logId);
// Clears the target's whole log (kLogsClear). Never throws.
QCoro::Task<LedgerShareReply> clearLedgerShareLogs(QString phone, qint64 ledgerId, qint64 shareId);
// How many entries a clear says it removed ("removed" of its data); none when it does not say.
std::optional<qint64> ledgerShareLogsRemoved(const LedgerShareReply& reply);
