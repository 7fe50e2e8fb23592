#pragma once

#include "core/acct/registers/acct_invoice_draft.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <optional>

class QWidget;

// "确认导入的发票" / "确认导入的完税凭证": one editable card per recognised entry beside its source
// picture. The user corrects fields, binds or unbinds, renames and drops entries; "确认并保存" is
// on only while every card passes its register rule, then checks the pictures' names against the
// library and the batch. Completes with the edited drafts in card order (never an empty list), or
// nothing when cancelled or dismissed. Saves nothing; the input is not changed.
QCoro::Task<std::optional<QList<AcctInvoiceDraft>>> showAcctInvoiceImportDialog(
    QWidget* context, QList<AcctInvoiceDraft> drafts, AcctInvoiceKind kind);
