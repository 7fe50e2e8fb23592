#pragma once

#include "base/json_util.h"
#include "core/acct/acct_service.h"
#include "core/acct/registers/acct_invoice_tax.h"

// The two registers on the wire: the list request's filters, the entries of a list answer and the
// save body of a new entry.

// The query entries of the tab's set filters, in order: tax payments "tax_type" ("__blank__" for
// "（未填写）") and "period"; invoices "direction", "partner" ("__blank__" for "（未填写）") and
// "void_date"; then on both "voided" ("false" for "valid", "true" for "voided"). The other tab's
// values are never sent.
AcctQuery acctLedgerFilterQuery(const AcctLedgerFilters& filters, bool isInvoice);

// One entry of a list answer: "id" and "attachment_id" when they are numbers above 0, "date" as
// yyyy-MM-dd, "amount" and "tax" when they read as amounts, "voided" as acctRowVoided reads it, the
// texts as their text form. An empty entry for anything but an object.
AcctLedgerEntry acctLedgerEntryOf(const Json& entry);
// The objects of a list, in order; none for anything but an array.
QList<AcctLedgerEntry> acctLedgerEntriesOf(const Json& list);

// The save body of the tab's form: "phone", "ledger_id", "date", "no", "amount" (0 when it does not
// parse), then invoices "tax" (0 when blank or no number), "direction", "partner" (when not blank);
// tax payments "tax_type", "period" (when not blank); then "attachment_id" when chosen.
Json acctLedgerSaveBody(const AcctLedgerForm& form, bool isInvoice, qint64 ledgerId, const QString& phone);
