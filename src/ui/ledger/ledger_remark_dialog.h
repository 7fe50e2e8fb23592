#pragma once

// The screens of ledgers and records. For now: the ledger settings (the ledger list with its
// cards, the operations and their dialogs), ledger sharing with its operation log, and the remark
// dialog the two share.

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class QWidget;

// What the remark dialog shows.
struct LedgerRemarkDialogOptions {
    // The object names of the text field and of the save button.
    QString fieldKey;
    QString hintText;
    QString initialText;
    QString saveKey;
    QString title;
};

// The longest remark name the field takes.
inline constexpr int kLedgerRemarkMaxLength = 20;

// Asks for one remark name (the field "备注名", at most 20 characters). Gives the text trimmed
// (empty when the user cleared it: the caller clears the remark), or nothing when the user
// cancelled or clicked beside the dialog. Sends nothing itself.
QCoro::Task<std::optional<QString>> showLedgerRemarkDialog(QWidget* context,
                                                           LedgerRemarkDialogOptions options);
