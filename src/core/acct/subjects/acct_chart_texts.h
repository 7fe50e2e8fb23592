#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The chart a ledger's books start with, by book type ("FULL", "SIMPLE" or "BASIC"; anything else
// reads as FULL), and the texts of the screens that name or count its subjects, so that every screen
// names only subjects of the ledger's own chart and counts it the same way. Pure.

struct AcctStatutorySubject {
    QString code;
    QString name;
};

// The statutory subjects of the book type in code order: 25 for FULL, 10 for SIMPLE, none for BASIC.
const QList<AcctStatutorySubject>& acctStatutorySubjects(const QString& bookType);

// The number of subjects a new chart of the book type holds: its statutory subjects and the built-in
// extension subjects for payment accounts (103 and its children, or 07 and its children); 0 for
// BASIC books, which keep no subjects.
int acctStartingChartSize(const QString& bookType);

// The code and name of a statutory subject of the book type ("504 营业费用"); the code alone when the
// chart has no such code.
QString acctStatutorySubjectLabel(const QString& bookType, const QString& code);

// The book type a chart belongs to, from its top-level codes: SIMPLE books code their subjects with
// two digits, FULL books with three. "FULL" for an empty chart.
QString acctBookTypeOfChart(const QStringList& topLevelCodes);

// The voucher editor's explanation of debit and credit, its example posted to the book type's own
// expense and money subjects.
QString acctDebitCreditTipText(const QString& bookType);

// The tax note at the top of the category map: where deductible and non-deductible spending goes in
// the book type's chart.
QString acctCategoryMapTaxNote(const QString& bookType);

// What a book type's card in the wizard says of its chart: "30 个会计科目", or for BASIC books
// "不设会计科目（只登记收支粘贴簿等）".
QString acctBookTypeChartText(const QString& bookType);
// The wizard's explanation of the book types, counting each type's starting chart.
QString acctBookTypeGuideHead();
// The openings card before any subject exists: what the drop-down will offer, by count.
QString acctOpeningNoSubjectsText();

// What wrong openings throw off in the book type's books, the last two joined by `lastJoiner`
// ("和"): "账簿、资产负债表和应税所得" for FULL books, "账簿和应税所得" for SIMPLE books (they keep no
// balance sheet).
QString acctOpeningAffectedText(const QString& bookType, const QString& lastJoiner);
