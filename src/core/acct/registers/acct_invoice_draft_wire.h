#pragma once

#include "base/json_util.h"
#include "core/acct/registers/acct_invoice_draft.h"

// The body posted to acctInvoiceKindSavePath(draft.kind()). The attachment id is sent only when the
// draft keeps its image and the id is above 0.
Json acctInvoiceSaveBody(const AcctInvoiceDraft& draft, std::optional<qint64> attachmentId, qint64 ledgerId,
                         const QString& phone);
