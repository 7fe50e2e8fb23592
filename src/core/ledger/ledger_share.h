#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

// Ledger sharing as the owner's screens see it: the share texts (permissions, owners, masked phone
// numbers, the checks of a typed phone and code), the requests of the sharing and share log
// screens, and the readers of their replies. No state.

// The eight share texts. Each is pure (the readers of JSON values are in ledger_share_wire.h).

// "write" when the text, trimmed and lower-cased, is "write"; otherwise "read".
QString ledgerShareNormalizePermission(const QString& value);
bool ledgerShareCanWrite(const QString& value);
// "可写" for a write permission, otherwise "只读".
QString ledgerSharePermissionText(const QString& value);
// The badge of a share log entry: "写" when the text, trimmed and lower-cased, is "write", else "读".
QString ledgerShareActionText(const QString& value);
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

// What a change of the sharing screens came to.
struct LedgerShareReply {
    enum class Kind {
        ok,       // code 1000
        refused,  // another code (-1 when the reply had none)
        failed,   // no reply, a body that is not a JSON object, or a "code" that is not a number
    };
    Kind kind = Kind::failed;
    qint64 code = -1;
    // What the reply's "data" says that a screen shows: "target_phone_masked" (trimmed) of a new
    // share, "registered" of a registration check, "removed" of a cleared log.
    QString targetPhoneMasked;
    bool registered = false;
    std::optional<qint64> removed;
};

// One row of a ledger's share list, read once from the reply.
struct LedgerShareRow {
    // "share_id" (see ledgerShareIdOf); none when it does not parse: the row cannot be changed.
    std::optional<qint64> shareId;
    // "target_phone_masked", trimmed.
    QString targetPhoneMasked;
    // "remark", trimmed.
    QString remark;
    // The text form of "permission", as given.
    QString permission;

    bool canWrite() const { return ledgerShareCanWrite(permission); }
    bool operator==(const LedgerShareRow&) const = default;
};

// The requests of the sharing screen. Each never throws.
// The ledger's shares (kShares with "phone" and "ledger_id"); none when no readable list came.
QCoro::Task<std::optional<QList<LedgerShareRow>>> fetchLedgerShares(QString phone, qint64 ledgerId);
// The registration check of a number the owner wants to share with.
QCoro::Task<LedgerShareReply> checkLedgerShareTarget(QString targetPhone);
// kSendCode {phone, ledger_id, target_phone}.
QCoro::Task<LedgerShareReply> sendLedgerShareCode(QString phone, qint64 ledgerId, QString targetPhone);
// kShare {phone, ledger_id, target_phone, code}.
QCoro::Task<LedgerShareReply> addLedgerShare(QString phone, qint64 ledgerId, QString targetPhone,
                                             QString code);
// kPermission {phone, ledger_id, share_id, permission: "write" or "read"}.
QCoro::Task<LedgerShareReply> setLedgerSharePermission(QString phone, qint64 ledgerId, qint64 shareId,
                                                       bool canWrite);
// kRemark {phone, ledger_id, share_id, remark}.
QCoro::Task<LedgerShareReply> setLedgerShareRemark(QString phone, qint64 ledgerId, qint64 shareId,
                                                   QString remark);
// kDelete {phone, ledger_id, share_id}.
QCoro::Task<LedgerShareReply> deleteLedgerShare(QString phone, qint64 ledgerId, qint64 shareId);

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

// One page of a share target's log, typed.
struct LedgerShareLogPageData {
    QList<LedgerShareLogRow> rows;
    std::optional<qint64> total;
    QStringList modules;
};
// Asks kLogs for one page: "phone", "ledger_id", "share_id", "page", "pageSize", then `filters`.
// None when no reply came or it could not be read (ledgerShareLogDataFrom, ledger_share_wire.h).
// Never throws.
QCoro::Task<std::optional<LedgerShareLogPageData>> fetchLedgerShareLogPage(
    QString phone, qint64 ledgerId, qint64 shareId, int page, int pageSize,
    QList<QPair<QString, QString>> filters);
// Deletes one entry of the log (kLogsDelete). Never throws.
QCoro::Task<LedgerShareReply> deleteLedgerShareLog(QString phone, qint64 ledgerId, qint64 shareId,
                                                   qint64 logId);
// Clears the target's whole log (kLogsClear). Never throws.
QCoro::Task<LedgerShareReply> clearLedgerShareLogs(QString phone, qint64 ledgerId, qint64 shareId);
// How many entries a clear says it removed (LedgerShareReply::removed); none when it does not say.
std::optional<qint64> ledgerShareLogsRemoved(const LedgerShareReply& reply);
