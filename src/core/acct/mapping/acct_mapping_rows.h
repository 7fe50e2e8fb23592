#pragma once

#include "base/json_util.h"

#include <QString>

// Changes to a ledger's category-to-subject map (the rows of AcctService::categoryMap), made on a
// copy before the whole map is saved back. Rows are JSON objects; every key these functions do
// not set, the AI marks and "auto_post" included, is kept as it is. All pure.

// A row's identity: the text of "category" as it is (not trimmed), "|", then "false" when
// "is_expense" is the number 0 and "true" for anything else (a boolean false included).
QString acctMappingRowKey(const Json& row);

// What an upsert writes into a row. Named, so a caller never swaps the two sides.
struct AcctMappingSubjects {
    // The debit side: the expense subject of an expense, the money subject of income.
    QString subjectCode;
    // The credit side: the money subject of an expense, the income subject of income.
    QString counterSubjectCode;
    // One of the tax-deductibility kinds; "" is automatic.
    QString taxDeductibility;
};

// A new list in which every row with the key of `row` has the two codes and the kind; when none
// has it, a copy of `row` with them and "auto_post" (its own, 0 when missing or null) is appended.
// Elements that are not objects are no rows: they are kept and never match.
Json acctMappingUpsertRow(const Json& rows, const Json& row, const AcctMappingSubjects& subjects);

// A new list without the rows that have the key of `row` (every row of that category and
// direction goes).
Json acctMappingRemoveRow(const Json& rows, const Json& row);
