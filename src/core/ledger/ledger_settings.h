#pragma once

#include "core/foundation/session/ledger_access.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The data of the ledger settings screen: its rows read from the ledger list, merged with the
// three system ledgers, the current-ledger test, what a card and its menu show, the open-year rule,
// and the requests of its changes. No state.

// One row of the ledger settings list; a value that never changes once built.
struct Ledger {
    // The service's id as the list gave it (0 and negative ids stand); none when absent or not an
    // integer.
    std::optional<qint64> ledgerId;
    // As the list gave it, not trimmed.
    QString name;
    bool isSystem = false;
    LedgerKind type = LedgerKind::personal;
    QString entityName;
    QString address;
    // 0 when unknown.
    qint64 openYear = 0;
    // How many users this own ledger is shared with.
    qint64 shareCount = 0;
    // Another user shares this ledger with the user.
    bool isShared = false;
    // As the list gave it, trimmed; meaningful for a shared ledger.
    QString sharePermission;
    QString ownerPhoneMasked;
    QString ownerRemark;

    // A system row: no id, the name and kind, nothing else.
    static Ledger system(const QString& name, LedgerKind kind);

    // "shared:" or "local:", then the id when it is 1 or more, else "name:" and the name.
    QString identityKey() const;
    bool isBusiness() const { return type == LedgerKind::business; }
    // "经营账本" or "私人账本".
    QString typeText() const;
    // "他人共享", "系统预置" or "自定义".
    QString sourceText() const;
    // The owner of a shared ledger, as ledgerSharedFromText names them.
    QString sharedFromText() const;
    // "可写" for "write" (any case), else "只读".
    QString sharePermissionText() const;
    // The texts trimmed, or "------" when empty; the year when above 0, else "------".
    QString entityNameText() const;
    QString addressText() const;
    QString openYearText() const;

    bool operator==(const Ledger&) const = default;
};

// "全部", "私人" and "个体户" (business), as system rows without ids, in this order.
QList<Ledger> systemLedgers();

// The rows as the screen lists them: the three system rows first, each taking the id, the business
// kind, the business information and the share count of the last own (not shared) server row of
// its name; then the server rows in reply order, without system rows that are not shared, without
// own rows whose name an own row before them (or a system row) bears, and without rows whose
// identity key is already listed. Shared rows are never merged into another row.
QList<Ledger> mergeWithSystemLedgers(const QList<Ledger>& serverRows);

// The session's current ledger as the current-ledger test reads it.
struct CurrentLedgerRef {
    std::optional<qint64> id;
    QString name = ledger_names::kPersonal;
    bool isShared = false;
};

// Whether `row` of `list` is the current ledger: by id and shared flag when the current id is 1 or
// more; otherwise by name, a shared row only when no own row of `list` bears the name.
bool isCurrentLedger(const Ledger& row, const CurrentLedgerRef& current, const QList<Ledger>& list);

// The lines of a row's card under its name, in order.
QStringList ledgerCardLines(const Ledger& row);

// One entry of a row's menu.
struct LedgerMenuEntry {
    // "share", "owner_remark", "business_info", "rename" or "delete".
    QString value;
    QString label;
    // Drawn in red.
    bool destructive = false;
    bool operator==(const LedgerMenuEntry&) const = default;
};

// The entries the menu of `row` offers, in order.
QList<LedgerMenuEntry> ledgerMenuEntries(const Ledger& row);

// The text is a decimal year from 1900 up to `currentYear`.
bool isValidOpenYear(const QString& text, int currentYear);

// The server's rows of the phone's ledger list (code 1000 only), in reply order; none when the
// read failed in any way: no reply, a reply that is not an envelope, another code, an unreadable
// "data".
QCoro::Task<std::optional<QList<Ledger>>> fetchLedgerRows(QString phone);

namespace ledger_paths {
inline const QString kAdd = QStringLiteral("/mosstally/ledger/add");
inline const QString kRename = QStringLiteral("/mosstally/ledger/rename");
inline const QString kDelete = QStringLiteral("/mosstally/ledger/delete");
inline const QString kOwnerRemark = QStringLiteral("/mosstally/api/ledger/shared/remark");
}  // namespace ledger_paths

// What the add dialog gives, each text trimmed.
struct LedgerAddInput {
    QString name;
    LedgerKind kind = LedgerKind::personal;
    QString entityName;
    QString address;
    QString openYear;
};

// What a change of the settings screen came to.
struct LedgerChangeReply {
    enum class Kind {
        done,     // code 1000
        refused,  // another code; `refusalText` tells it
        failed,   // no reply, or one that is not an envelope or whose code is no integer
    };
    Kind kind = Kind::failed;
    // The error table's text of the code (5999 when the reply had none).
    QString refusalText;
};

// The changes of the settings screen: each posts its body (ledger_settings_wire.h) and reads only
// the reply's "code". Never throws.
// ledger_paths::kAdd.
QCoro::Task<LedgerChangeReply> addLedger(QString phone, LedgerAddInput input);
// ledger_paths::kRename.
QCoro::Task<LedgerChangeReply> renameLedger(QString phone, QString oldName, QString newName);
// ledger_paths::kDelete.
QCoro::Task<LedgerChangeReply> deleteLedger(QString phone, QString name);
// ledger_paths::kOwnerRemark.
QCoro::Task<LedgerChangeReply> setLedgerOwnerRemark(QString phone, qint64 ledgerId, QString remark);
