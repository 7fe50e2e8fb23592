#pragma once

#include "base/json_util.h"

#include <QString>

// Money subjects (cash, bank and the like) of a ledger's chart, so that a record whose mapping
// moves money can let the user say which money subject it really moved. Charts are the "list" of
// AcctService::subjects (rows with "code", "name", "parent_code", "is_leaf", "is_active"); mapping
// rows those of AcctService::categoryMap. All pure.

// Whether the trimmed code is a money subject: one of the roots "101", "102", "103", "01", "07",
// or a subject whose parents, followed through the chart at most three levels up, reach one.
// A code that is not in the chart counts only when it is a root itself; a subject that is its own
// parent ends the walk.
bool acctIsFundSubjectCode(const QString& code, const Json& subjects);

// The money side of a mapping row: the trimmed text of "counter_subject_code" for an expense, of
// "subject_code" for income; "" for a null row.
QString acctFundSubjectOfMapping(const Json& row, bool isExpense);

// Whether the user should confirm the money subject of a record: only in a business ledger, and
// only when the record's mapping row (null when there is none) names a money subject.
bool acctNeedsFundConfirm(bool isBusinessLedger, bool isExpense, const Json& row, const Json& subjects);

// The money subjects a user may pick: rows with a non-empty code that are leaves and active (only
// JSON false says otherwise), by code, then name, in plain character order.
Json acctFundSubjectOptions(const Json& subjects);

// The money subject a new record's entry sheet offers and preselects.
struct AcctFundChoice {
    // Subject rows to pick from; empty when the sheet shows no fund row.
    Json options = Json::array();
    // The money subject the record's draft takes; the preselected option when there are options.
    QString code;

    bool operator==(const AcctFundChoice&) const = default;
};

// The fund row of a record of `category` and direction: only when acctNeedsFundConfirm holds for
// the category's mapping row (acctFindRecordMapping of `categoryMap`). The options are then
// `fundOptions` and the code the mapping's money side (acctFundSubjectOfMapping), or the first
// option's code when there are options and none has that code. Otherwise no options and "".
AcctFundChoice acctRecordFundChoice(bool isBusinessLedger, bool isExpense, const QString& category,
                                    const Json& categoryMap, const Json& subjects, const Json& fundOptions);
