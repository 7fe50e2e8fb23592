#pragma once

#include "base/json_util.h"
#include "core/acct/registers/acct_invoice_tax_form.h"

// The registered invoice numbers of register rows (data "list" of "/mosstally/api/acct/invoices"):
// the number (text form, trimmed) in upper case → "date|amount". Voided rows and rows without a
// number are skipped; a later row replaces an earlier one of the same number.
QHash<QString, QString> acctInvoiceNosOf(const Json& rows);

// The closed flags of one year's period rows (data "list" of "/mosstally/api/acct/period"):
// "yyyy-MM" (the requested year, the row's "month" as an integer padded to two digits) → whether
// the row's "status", as text, trimmed and upper-cased, is "CLOSED". Rows that are not objects or
// have no numeric "month" are skipped.
QHash<QString, bool> acctClosedPeriodsOf(const Json& rows, int year);
