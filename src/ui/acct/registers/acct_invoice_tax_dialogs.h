#pragma once

#include "core/acct/registers/acct_ledger_form.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class QWidget;

// The dialogs of the invoice and tax-payment registers. None sends anything itself.

// What the add sheet offers.
enum class AcctLedgerAddChoice { manual, import };

// A sheet from the bottom edge: "直接录入发票" / "直接录入完税凭证" and the picture import entry
// ("从文件导入发票" …). Nothing when dismissed.
QCoro::Task<std::optional<AcctLedgerAddChoice>> showAcctLedgerAddSheet(QWidget* context, bool isInvoice);

// "新增发票记录" / "新增完税凭证": the form of the tab, checked after every change ("保存" stays
// disabled while there is an error, shown in red). The attachment button uploads or picks through
// the library (failures told on `messenger`). Answers the typed values, or nothing when cancelled.
QCoro::Task<std::optional<AcctLedgerForm>> showAcctLedgerFormDialog(QWidget* context, QWidget* messenger,
                                                                    bool isInvoice);

// "请确认" with the text and a plain cancel and a filled confirm button; true only when confirmed.
QCoro::Task<bool> confirmAcctRegisterEntry(QWidget* context, QString text,
                                           QString cancelText = QStringLiteral("取消"),
                                           QString confirmText = QStringLiteral("确认登记"));

// "选择常用税种": the 23 tax types with their explanation and deadline; the chosen name, or nothing.
QCoro::Task<std::optional<QString>> pickAcctTaxType(QWidget* context);

// The busy dialog of the picture import: a small progress ring and "正在识别凭证，请稍候…"; neither a
// click beside it nor Esc closes it. The caller opens it (openDialog) and closes it itself.
class AppDialog;
AppDialog* makeAcctInvoiceImportBusyDialog(QWidget* context);
