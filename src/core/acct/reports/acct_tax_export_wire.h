#pragma once

#include "base/json_util.h"
#include "core/acct/reports/acct_tax_export.h"

#include <QList>
#include <QString>

// The tax summary's rows {item, title, note, amount} and the archive export's items, read once.
// Core only.

// The divider above row `index` of the list (see AcctTaxExportDivider).
AcctTaxExportDivider acctTaxExportDividerAbove(const Json& rows, int index);
// The trimmed item code of a row.
QString acctTaxExportRowItem(const Json& row);
// A row's title, else its item; its note cleaned for users; its amount as sent.
QString acctTaxExportRowTitle(const Json& row);
QString acctTaxExportRowNote(const Json& row);
QString acctTaxExportRowAmount(const Json& row);
// The rows of a summary list; items that are no maps count as rows with nothing in them.
QList<AcctTaxExportRow> acctTaxExportRowsOf(const Json& rows);
// "1.5 MB", "2 KB", "1023 B"; "" for no positive number.
QString acctArchiveSizeText(const Json& value);
// The items of an export's "items" with an address, defaults filled ("ITEM_" + their count so far,
// "归档文件", "归档文件_" + year).
QList<AcctArchiveItem> acctArchiveItemsOf(const Json& items, int year);
