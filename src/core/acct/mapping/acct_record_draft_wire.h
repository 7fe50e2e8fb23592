#pragma once

#include "base/json_util.h"
#include "core/acct/mapping/acct_record_draft.h"

// The wire side of record drafts: the mapping rows the service sends and the entries it is sent.

// The first object of the category-to-subject map whose trimmed "category" text equals `category`
// (as given) and whose "is_expense" means the same direction: a bool as it is, a number by its
// integer part, any other value by its trimmed lower-case text ("0", "false" and "income" are
// income; everything else, a missing key included, is expense). None when no row matches.
std::optional<Json> acctFindRecordMapping(const Json& rows, const QString& category, bool isExpense);

// What the two entries of a draft are made of. Named, so that no caller swaps a side.
struct AcctDraftEntryInput {
    // Replaces the money side of the mapping row when not blank: the credit side of an expense,
    // the debit side of income.
    QString fundSubjectCode;
    bool isExpense = true;
    // The category-to-subject mapping row: "subject_code" is the debit side (the expense subject of
    // an expense, the money subject of income), "counter_subject_code" the credit side (the money
    // subject of an expense, the income subject of income).
    Json row;
    QString summary;
    Money amount;
};

// The two entries of a draft, debit first: {"summary", "subject_code", "debit", "credit"}, the
// amount rounded to cents (half away from zero) on its side and 0.0 on the other. An empty array
// when either subject is blank or the amount is not above 0.
Json acctBuildDraftEntries(const AcctDraftEntryInput& input);

// The rows of the ledger's category-to-register map; empty when the read fails (not cached).
// Cached per phone and ledger beside AcctRecordDraftService's other caches, and forgotten with
// them by AcctRecordDraftService::invalidate.
QCoro::Task<Json> acctRecordDraftBookMap(QString phone, qint64 ledgerId);
