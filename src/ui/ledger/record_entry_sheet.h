#pragma once

#include "base/money.h"
#include "core/attachment/record_attachments.h"
#include "core/record/record_fund_choice.h"
#include "ui/kit/dialogs.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

// What the entry sheet opens with.
struct RecordEntrySheetSetup {
    // The signed-in phone, for the attachment library ("" when none).
    QString phone;
    // The tapped category's name.
    QString category;
    bool isExpense = true;
    // The drop-down's ledgers; the names in `readOnlySharedNames` are shown with "（只读）".
    QStringList ledgerNames;
    QSet<QString> readOnlySharedNames;
    // Preselected when the list holds it, else the list's first name.
    QString chosenLedger;
    // The money subjects: the fund row shows only when there are any.
    QList<RecordFundOption> fundOptions;
    QString fundCode;
};

// What the user entered; the sheet closes with it only when the amount is valid.
struct RecordEntryInput {
    QString ledger;
    Money amount;
    // Trimmed.
    QString description;
    bool isPosted = true;
    // The picked money subject's code; "" without a fund row.
    QString fundCode;
    // Files and library attachments to attach once the record is saved.
    NewRecordAttachments attachments;

    bool operator==(const RecordEntryInput&) const = default;
};

// The bottom sheet of a new income or expense record: ledger, amount, the money subject of a
// business record, a description, the posted flag and attachments (files, whose names are settled
// against the library as they are picked, and attachments of the library; nothing is sent while
// the sheet is open). "保存" checks the amount and shows its
// error under the field, or closes with the input; "取消" closes with nothing. A click beside it
// does not close it.
class RecordEntrySheet : public ValueDialog<RecordEntryInput> {
    Q_OBJECT
public:
    RecordEntrySheet(QWidget* parent, RecordEntrySheetSetup setup);

    QComboBox* ledgerBox() const { return ledger_; }
    QLineEdit* amountEdit() const { return amount_; }
    // The amount's error; hidden while there is none.
    QLabel* amountError() const { return amountError_; }
    // Null without a fund row.
    QComboBox* fundBox() const { return fund_; }
    QPlainTextEdit* descriptionEdit() const { return description_; }
    QPushButton* postedChip() const { return posted_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }
    // The paper clip of the title row, and the badge with the attachment count on it (hidden at 0).
    QToolButton* attachButton() const { return attach_; }
    QLabel* attachBadge() const { return attachBadge_; }
    const NewRecordAttachments& attachments() const { return attachments_; }

private:
    void togglePosted();
    void showPosted();
    void submit();
    void showAttachmentCount();
    QCoro::Task<> pickAttachments();

    RecordEntrySheetSetup setup_;
    bool isPosted_ = true;
    QComboBox* ledger_ = nullptr;
    QLineEdit* amount_ = nullptr;
    QLabel* amountError_ = nullptr;
    QComboBox* fund_ = nullptr;
    QPlainTextEdit* description_ = nullptr;
    QPushButton* posted_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QToolButton* attach_ = nullptr;
    QLabel* attachBadge_ = nullptr;
    NewRecordAttachments attachments_;
    QPointer<QWidget> context_;
    bool picking_ = false;
};

// Opens the sheet over `parent`'s window; the input when saved, nothing when cancelled or when
// `parent` went away.
QCoro::Task<std::optional<RecordEntryInput>> showRecordEntrySheet(QWidget* parent,
                                                                  RecordEntrySheetSetup setup);
