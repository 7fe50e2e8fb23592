/*
 * Asks for a remark through a one-field form and passes on the trimmed text once the dialog ends.
 */
#include "ui/ledger/ledger_remark_dialog.h"

#include "ui/kit/form_kit.h"

#include <QLineEdit>

QCoro::Task<std::optional<QString>> showLedgerRemarkDialog(QWidget* context,
                                                           LedgerRemarkDialogOptions options) {
    auto* field = new QLineEdit(options.initialText);
    field->setObjectName(options.fieldKey);
    field->setPlaceholderText(options.hintText);
    // Set after the initial text, the limit also cuts a longer initialText to its first 20
    // characters.
    field->setMaxLength(kLedgerRemarkMaxLength);
    field->setClearButtonEnabled(true);
    // The lambda holds the field, not its text, so it reads what stands there when it is called.
    auto* dialog = new FormDialog<QString>(context,
                                           {.title = options.title,
                                            .objectName = QStringLiteral("ledgerRemarkDialog"),
                                            .saveKey = options.saveKey},
                                           [field] { return field->text().trimmed(); });
    dialog->addField(QStringLiteral("备注名"), field);
    co_return co_await openValueDialog<QString>(dialog);
}
