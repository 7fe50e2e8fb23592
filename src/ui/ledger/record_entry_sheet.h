#pragma once

#include "base/json_util.h"
#include "base/money.h"
#include "ui/kit/dialogs.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// What the entry sheet opens with.
struct RecordEntrySheetSetup {
    // The tapped category's name.
    QString category;
    bool isExpense = true;
    // The drop-down's ledgers; the names in `readOnlySharedNames` are shown with "（只读）".
    QStringList ledgerNames;
    QSet<QString> readOnlySharedNames;
    // Preselected when the list holds it, else the list's first name.
    QString chosenLedger;
    // Money subject rows ("code", "name"): the fund row shows only when there are any.
    Json fundOptions = Json::array();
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

    bool operator==(const RecordEntryInput&) const = default;
};

// The bottom sheet of a new income or expense record: ledger, amount, the money subject of a
// business record, a description and the posted flag. "保存" checks the amount and shows its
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

private:
    void togglePosted();
    void showPosted();
    void submit();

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
};

// Opens the sheet over `parent`'s window; the input when saved, nothing when cancelled or when
// `parent` went away.
QCoro::Task<std::optional<RecordEntryInput>> showRecordEntrySheet(QWidget* parent,
                                                                  RecordEntrySheetSetup setup);
