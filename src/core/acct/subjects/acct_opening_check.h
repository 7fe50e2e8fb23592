#pragma once

#include "base/json_util.h"
#include "base/money.h"
#include "core/acct/subjects/acct_typed_amount.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Whether typed opening balances balance, which rows stand in the unusual column, which side is
// short, and the texts that explain it. Opening rows are maps with "subject_code", "debit" and
// "credit" as typed; subject rows those of AcctService::subjects. All pure.
//
// Money is exact: every typed amount is rounded to cents half away from zero (1.005 → 1.01) and
// summed as Money, so the client's check and the service's agree to the cent.

struct AcctOpeningCheck {
    Money debitTotal;
    Money creditTotal;
    // debitTotal − creditTotal.
    Money difference;
    // The totals are equal at the cent (an empty set of rows is balanced).
    bool balanced = true;
};

// Skips rows without a subject code or without any typed amount; an amount that does not parse
// counts as 0.
AcctOpeningCheck acctCheckOpening(const Json& rows);
// The explanation of an unbalanced opening.
QString acctOpeningGuidance(const AcctOpeningCheck& check);

// A row whose amount stands in the column opposite its subject's normal side.
struct AcctOpeningRowIssue {
    int rowIndex = 0;
    QString subjectLabel;
    // "DEBIT" or "CREDIT".
    QString direction;
    Money amount;
    // "debit" or "credit".
    QString filledSide;
    QString suggestedSide;
    // Of the whole check at the time.
    Money debitTotal;
    Money creditTotal;
    bool balanced = true;

    QString text() const;
};
QList<AcctOpeningRowIssue> acctOpeningRowIssues(const Json& rows, const Json& subjects);

struct AcctOpeningGapGuide {
    // ≥ 0; 0 when balanced.
    Money gap;
    // "debit" or "credit", the side that is short; "" when balanced.
    QString side;
    bool needed() const { return !side.isEmpty() && gap > Money(); }
};
// The row being edited does not change the result.
AcctOpeningGapGuide acctOpeningGapGuide(std::optional<int> rowIndex, const Json& rows, const Json& subjects);

// The trimmed code begins with "5", or the category is "PL", or the sub-category begins "PL_"
// (trimmed, upper-cased).
bool acctOpeningIsPnlSubject(const Json& subject);
// Indexes of filled rows (a code and at least one typed amount, parsable or not) whose subject,
// found by trimmed code, is a profit-and-loss subject.
QList<int> acctOpeningPnlRowIndexes(const Json& rows, const Json& subjects);
// Why profit-and-loss subjects take no opening balance; "所选科目" for no labels.
QString acctOpeningPnlGuidance(const QStringList& labels);
